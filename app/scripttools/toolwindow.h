// A modeless tool window drawn with Dear ImGui (the script tools' forms).
//
// The window and its ImGui host are made at the first Show and kept until
// the tool window goes. While shown it draws itself about thirty times a
// second from a timer of its own, in whichever loop processes the
// program's messages (the main loop, a modal box's, the debugger's while a
// script stands), and whenever it is asked to (Render).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::platform {
class TImGuiHost;
}

namespace engine::app {

class TToolWindow {
 public:
  TToolWindow(std::string caption, int32_t width, int32_t height);
  ~TToolWindow();
  TToolWindow(const TToolWindow&) = delete;
  TToolWindow& operator=(const TToolWindow&) = delete;

  // Shows the window (made on first use); false when no window can be made
  // (logged once).
  bool Show();
  void Hide();
  bool Visible() const;
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }
  // Draws one frame now when shown; false when it could not.
  bool Render();

  // The window's contents: ImGui calls, the host's ImGui context current.
  // The whole client area is the draw's to fill.
  std::function<void()> Draw;
  // The window system's close button; hides the window when unset.
  std::function<void()> OnCloseButton;
  // Called before each frame (tests push input from here); frame counts
  // the frames drawn since the window was made.
  std::function<void(platform::TImGuiHost& host, int32_t frame)> OnFrame;

  // Runs action after the frame being drawn (at once outside a frame):
  // actions that show modal boxes or run scripts never run inside a draw.
  void Defer(std::function<void()> action);

  // The host; nullptr before the first Show.
  platform::TImGuiHost* Host() const { return host_.get(); }
  int32_t Frames() const { return frames_; }

 private:
  void RunDeferred();

  std::string caption_;
  int32_t width_, height_;
  std::unique_ptr<platform::TImGuiHost> host_;  // owned
  int32_t frames_ = 0;
  std::vector<std::function<void()>> deferred_;
  bool failed_ = false;
  bool rendering_ = false;
};

// Draws the client area as one borderless ImGui window (the form itself)
// and calls contents inside it.
void DrawToolForm(const char* id, const std::function<void()>& contents);

}  // namespace engine::app
