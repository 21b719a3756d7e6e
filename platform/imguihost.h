// Tool windows drawn with Dear ImGui.
//
// A host owns one engine window (platform/window.h) with an OpenGL context
// of its own and one ImGui context. Input reaches it as the window's events
// while the event loop processes messages; the host queues them and hands
// them to ImGui at the next frame, one button or key change per frame, so a
// press and its release that arrive together still make a click. A frame
// makes the host's GL context current, runs the caller's drawing between
// ImGui's new frame and its render, and puts the previous context back.
//
// Index:
//   TImGuiHost::Create      window, context, ImGui context and renderer
//   TImGuiHost::Render      one frame into the back buffer
//   TImGuiHost::Present     shows it (Frame = Render + Present)
//   TImGuiHost::PixelAt     a pixel of the frame rendered last
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

struct ImGuiContext;

namespace engine::platform {

class GLContext;

class TImGuiHost {
 public:
  // A window of options' client size and caption (it carries OpenGL; a
  // tool window is not the main window). nullptr, the reason in error,
  // when no window or context can be made.
  static std::unique_ptr<TImGuiHost> Create(const TWindowOptions& options, std::string* error = nullptr);
  ~TImGuiHost();
  // True when a tool window can reach a user: the video driver shows its
  // windows on a screen (not the off-screen driver, asked for or fallen
  // back to). Starts the video system.
  static bool ReachesUser();
  TImGuiHost(const TImGuiHost&) = delete;
  TImGuiHost& operator=(const TImGuiHost&) = delete;

  // The window: show, hide, caption and close handling are the caller's.
  // Its input handlers belong to the host.
  TPlatformWindow& Window() { return *window_; }

  // Draws one frame: draw issues the ImGui calls (the ImGui context is
  // current while it runs). False when the context cannot be made current.
  bool Render(const std::function<void()>& draw);
  // Shows the frame rendered last.
  void Present();
  bool Frame(const std::function<void()>& draw);

  // The colour of a client pixel of the frame rendered last, 0xRRGGBB
  // (y from the top); valid between Render and Present.
  uint32_t PixelAt(int32_t x, int32_t y);

  // A texture of the host's context for ImGui::Image, from width x height
  // pixels of 32-bit BGRA, top row first; 0 when none can be made. It lives
  // as long as the host.
  uintptr_t AddTexture(int32_t width, int32_t height, const uint8_t* bgra);

  // The number of input events queued for the next frames.
  size_t PendingInput() const { return input_.size(); }

 private:
  struct TInput {
    enum Kind : uint8_t { Move, Button, Key, Char, Wheel } kind;
    int32_t a = 0, b = 0, c = 0;  // Move: x, y; Button: button, down, double; Key: vk, down; Char: code; Wheel: notches
  };
  TImGuiHost() = default;
  void Hook();
  void FeedInput();

  std::unique_ptr<TPlatformWindow> window_;  // owned; destroyed last
  std::unique_ptr<GLWindow> glWindow_;       // owned: the contexts' view of window_
  std::unique_ptr<GLContext> context_;       // owned
  ImGuiContext* imgui_ = nullptr;            // owned
  std::deque<TInput> input_;
  std::vector<uint32_t> textures_;  // GL names, owned
  uint64_t lastFrame_ = 0;
  bool doubleClick_ = false;
  bool rendered_ = false;
};

}  // namespace engine::platform
