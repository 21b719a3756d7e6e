// Real OpenGL for the render tests: hidden windows with contexts made
// through the context manager, on Mesa under SDL's offscreen driver.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gl_context.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/context/sdl_context.h"

namespace engine::test {

class GLTest : public ::testing::Test {
 protected:
  // A hidden window and a created context on it (current afterwards).
  TKRTContext* MakeContext(int width = 64, int height = 64) {
    auto window = platform::GLWindow::Create("test", width, height, false);
    EXPECT_NE(window, nullptr);
    auto context = KRTContextManager().NewContext();
    EXPECT_NE(context, nullptr);
    context->SetDepthBits(24);
    context->CreateOnDevice(window.get());
    windows_.push_back(std::move(window));
    contexts_.push_back(std::move(context));
    return contexts_.back().get();
  }
  void TearDown() override {
    // Contexts before their windows.
    while (!contexts_.empty()) contexts_.pop_back();
    windows_.clear();
  }
  void Destroy(TKRTContext* c) {
    for (auto& p : contexts_)
      if (p.get() == c) p.reset();
  }
  std::vector<std::unique_ptr<platform::GLWindow>> windows_;
  std::vector<std::unique_ptr<TKRTContext>> contexts_;
};

}  // namespace engine::test
