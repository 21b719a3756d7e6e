// The intro videos' window: a borderless black window as large as the
// screen, shown modally while the play list runs. A 55 ms timer steps the
// list (which notices each video's end); a key press or a click skips the
// current video where its entry allows; the list's end closes the window.
// The player's picture is drawn as an OpenGL texture at the player's
// rectangle whenever the play clock reaches a new frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/shellroles.h"
#include "app/video/videoplayer.h"

namespace engine::platform {
class GLContext;
class GLWindow;
class TPlatformWindow;
}  // namespace engine::platform

namespace engine::app {

// The interval of the timer that steps the list, in milliseconds.
inline constexpr uint32_t kVideoTimerInterval = 55;

class TIntroVideoForm : public IXIntroVideos {
 public:
  TIntroVideoForm();
  ~TIntroVideoForm() override;

  // Shows the window, plays the list and returns once the window closed
  // (at the list's end, when the window system closes it, or on a stop
  // signal). Nothing when no window can be made. The OpenGL context that
  // was current before is current again afterwards.
  void Play(const std::string& listFile) override;

  TXVideoPlayList& PlayList() { return *playList_; }
  // While Play runs: the window and its context.
  platform::TPlatformWindow* Window() const { return window_.get(); }
  // The times the shown window was closed, and the list's end events.
  int32_t CloseCount() const { return closeCount_; }
  int32_t ListEndCount() const { return listEndCount_; }
  // The colour (0xRRGGBB) of a pixel of the frame just drawn (the window's
  // coordinates, top-left origin); for OnFrameDrawn.
  uint32_t DrawnPixel(int32_t x, int32_t y) const;

  // After each frame drawn with a picture, before it is shown.
  std::function<void(TIntroVideoForm&)> OnFrameDrawn;

 private:
  void Close();
  void Draw();

  std::unique_ptr<TXVideoPlayList> playList_;
  std::unique_ptr<platform::GLWindow> glWindow_;
  std::unique_ptr<platform::TPlatformWindow> window_;
  std::unique_ptr<platform::GLContext> context_;
  uint32_t texture_ = 0;
  int32_t textureWidth_ = 0, textureHeight_ = 0;
  bool modal_ = false, closed_ = false;
  int32_t closeCount_ = 0, listEndCount_ = 0;
};

}  // namespace engine::app
