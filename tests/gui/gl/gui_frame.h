// A GUI frame on an offscreen GL context (128 x 128 pixels unless a test
// asks for another size): a scene with one buffer, the render context record
// the buffer fills, a material library, and textures of plain colours or of
// a sideways ramp.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "../../render/gl_fixture.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "scene/tree/scene.h"

namespace engine::test {

template <int Width, int Height = Width>
class GuiFrameGLOf : public GLTest {
 protected:
  static constexpr int kWidth = Width, kHeight = Height;
  void SetUp() override {
    MakeContext(kWidth, kHeight);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    ctx.Scene = &scene;
    ctx.Buffer = &buffer;
    ctx.StateCache = &buffer.StateCache;
    ctx.ViewportWidth = kWidth;
    ctx.ViewportHeight = kHeight;
    ctx.ObjectsSorting = TKRTObjectsSorting::osNone;
    ctx.VisibilityCulling = TKRTVisibilityCulling::vcNone;
    scene.CurrentBuffer = &buffer;
  }
  void TearDown() override {
    scene.ObjectRoot().FreeChildren();
    GLTest::TearDown();
  }

  // An unlit library material of a colour; with a size, textured w x h by
  // a texture whose texel in column x has red and blue x * 8 and green 255
  // (the ramp), or is white.
  TKRTLibMaterial* AddMaterial(const std::string& name, const TVector4f& colour, int w = 0, int h = 0,
                               bool ramp = false) {
    TKRTLibMaterial* m = library.Materials().AddItem();
    m->SetName(name);
    m->Material().FrontProperties().Diffuse.SetColor(colour);
    m->Material().SetMaterialOptions(1 << moNoLighting);
    if (w > 0) {
      TBitmapPixels pixels;
      pixels.Width = w;
      pixels.Height = h;
      pixels.Pixels.assign(size_t(w * h * 4), 255);
      if (ramp)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            for (int channel : {0, 2}) pixels.Pixels[size_t((y * w + x) * 4 + channel)] = uint8_t(x * 8);
      TKRTTexture& t = m->Material().Texture();
      t.AssignPixels(pixels);
      t.SetMinFilter(miNearest);
      t.SetMagFilter(maNearest);
      t.SetTextureMode(tmModulate);
      t.SetDisabled(false);
    }
    return m;
  }

  // The frame's pixels, drawn from the object root.
  std::vector<uint8_t> Frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    scene.ObjectRoot().RenderObject(ctx);
    glFinish();
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // The pixel in column x of row (from the top).
  static std::tuple<int, int, int> At(const std::vector<uint8_t>& px, int x, int row) {
    const uint8_t* p = &px[size_t(((kHeight - 1 - row) * kWidth + x) * 4)];
    return {p[0], p[1], p[2]};
  }
  // The box (left, top, right, bottom; right and bottom just outside) of
  // the pixels for which keep is true, with their count.
  struct Box {
    int left = kWidth, top = kHeight, right = 0, bottom = 0, count = 0;
    bool operator==(const Box&) const = default;
  };
  template <typename Keep>
  static Box BoxOf(const std::vector<uint8_t>& px, Keep keep) {
    Box b;
    for (int row = 0; row < kHeight; ++row)
      for (int x = 0; x < kWidth; ++x) {
        const auto [r, g, bl] = At(px, x, row);
        if (!keep(r, g, bl)) continue;
        ++b.count;
        b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
        b.top = std::min(b.top, row), b.bottom = std::max(b.bottom, row + 1);
      }
    return b;
  }

  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TRenderContextInfo ctx;
  TKRTMaterialLibrary library;
};

// The square frame most GUI tests draw in.
class GuiFrameGL : public GuiFrameGLOf<128> {
 protected:
  static constexpr int kSize = 128;
};

}  // namespace engine::test
