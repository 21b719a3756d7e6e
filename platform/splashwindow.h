// A borderless, always-on-top window that shows one picture, centred on the
// screen: the splash shown while the engine loads. Its shape follows a set
// of rectangles where the video driver offers shaped windows; elsewhere
// (the offscreen driver among them) it is a plain rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace engine::platform {

// A rectangle of pixels, Right and Bottom exclusive.
struct TPixelRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TPixelRect&) const = default;
};

class TSplashWindow {
 public:
  ~TSplashWindow();
  TSplashWindow(const TSplashWindow&) = delete;
  TSplashWindow& operator=(const TSplashWindow&) = delete;

  // Shows width x height pixels, 32-bit BGRA or 24-bit BGR, top row first,
  // rows packed. shape: the rectangles whose union the window keeps (none:
  // the whole rectangle). nullptr, with the reason in error, when no window
  // could be made.
  static std::unique_ptr<TSplashWindow> Create(int32_t width, int32_t height, int32_t bitsPerPixel,
                                               const uint8_t* pixels, const std::vector<TPixelRect>& shape,
                                               std::string* error);

  // True when the driver took the shape.
  bool Shaped() const { return shaped_; }
  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  bool Borderless() const;
  bool Visible() const;
  // The picture's pixel as the window shows it, 0xRRGGBB (0 when unknown).
  uint32_t PixelAt(int32_t x, int32_t y) const;

 private:
  TSplashWindow() = default;
  SDL_Window* window_ = nullptr;
  bool shaped_ = false;
};

}  // namespace engine::platform
