/*
 * Puts a picture on screen in an SDL window and reads that window's state back. Creation checks
 * the input, makes a shaped or a plain window, shows it, then copies the picture once onto the
 * window surface. The temporary surfaces free themselves, while the window belongs to the returned
 * object and goes with it. The getters ask SDL on each call, so they rely on Create handing out an
 * object only once its window exists.
 */
#include "platform/splashwindow.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>

#include "platform/window_internal.h"

namespace engine::platform {

namespace {

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The picture as a surface of its own (the pixels copied).
SurfacePtr PictureSurface(int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* pixels) {
  // The 32-bit and 24-bit cases differ only in format and bytes per pixel; Create has already
  // refused other depths.
  const bool alpha = bitsPerPixel == 32;
  const Uint32 format = alpha ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_BGR24;
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, alpha ? 32 : 24, format));
  if (!surface) return nullptr;
  const int rowBytes = width * (alpha ? 4 : 3);
  SDL_LockSurface(surface.get());
  // Copied row by row because the source rows are packed while SDL may pad its own: 5 pixels of 24
  // bits take 15 bytes, but the pitch can be 16.
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(pixels + size_t(y) * size_t(rowBytes), size_t(rowBytes),
                static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch));
  SDL_UnlockSurface(surface.get());
  return surface;
}

// The shape as a mask: opaque inside the rectangles, clear elsewhere.
SurfacePtr ShapeMask(int32_t width, int32_t height, const std::vector<TPixelRect>& shape) {
  SurfacePtr mask(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
  if (!mask) return nullptr;
  // Clear everything first, so that only the rectangles end up opaque; overlapping ones simply
  // merge.
  SDL_FillRect(mask.get(), nullptr, SDL_MapRGBA(mask->format, 0, 0, 0, 0));
  for (const TPixelRect& r : shape) {
    // Right and Bottom are exclusive, so a plain difference gives the size: Left 10 and Right 30
    // make 20 pixels.
    SDL_Rect rect{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
    SDL_FillRect(mask.get(), &rect, SDL_MapRGBA(mask->format, 255, 255, 255, 255));
  }
  return mask;
}

}  // namespace

TSplashWindow::~TSplashWindow() {
  if (window_) SDL_DestroyWindow(window_);
}

std::unique_ptr<TSplashWindow> TSplashWindow::Create(int32_t width, int32_t height, int32_t bitsPerPixel,
                                                     const uint8_t* pixels, const std::vector<TPixelRect>& shape,
                                                     std::string* error) {
  const auto fail = [&](const std::string& why) -> std::unique_ptr<TSplashWindow> {
    if (error) *error = why + ": " + SDL_GetError();
    return nullptr;
  };
  if (width <= 0 || height <= 0 || !pixels || (bitsPerPixel != 24 && bitsPerPixel != 32))
    return fail("The splash picture is empty");
  if (!detail::EnsureVideo()) return fail("No video");
  SDL_DisplayMode desktop{};
  SDL_GetDesktopDisplayMode(0, &desktop);
  // Centres on the first display: a desktop 1920 wide and a picture 400 wide give x = 960 - 200 =
  // 760.
  const int x = desktop.w / 2 - width / 2, y = desktop.h / 2 - height / 2;
  const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
  // Owned from here on, so a failing return below also cleans up; the destructor accepts a null
  // window.
  std::unique_ptr<TSplashWindow> splash(new TSplashWindow);
  // A shaped window where the driver has them; else a plain one.
  if (!shape.empty())
    splash->window_ = SDL_CreateShapedWindow("", unsigned(x), unsigned(y), unsigned(width), unsigned(height), flags);
  // Null here means either that no shape was asked for or that SDL refused a shaped window; both
  // take the plain path.
  if (splash->window_) {
    SurfacePtr mask = ShapeMask(width, height, shape);
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeBinarizeAlpha;
    // The mask's alpha is only ever 0 or 255, so a cutoff in the middle separates the two cleanly.
    mode.parameters.binarizationCutoff = 128;
    // If the mask or the shaping fails, the window is still used and Shaped() reports false.
    splash->shaped_ = mask && SDL_SetWindowShape(splash->window_, mask.get(), &mode) == 0;
    SDL_SetWindowPosition(splash->window_, x, y);
  } else {
    splash->window_ = SDL_CreateWindow("", x, y, width, height, flags);
    if (!splash->window_) return fail("The splash window could not be made");
  }
  SDL_ShowWindow(splash->window_);
  // The picture onto the window's own surface.
  if (SDL_Surface* target = SDL_GetWindowSurface(splash->window_)) {
    if (SurfacePtr picture = PictureSurface(width, height, bitsPerPixel, pixels)) {
      // Copies pixels as they are; with blending, a 32-bit picture's transparent pixels would let
      // the old surface content through.
      SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_NONE);
      SDL_BlitSurface(picture.get(), nullptr, target, nullptr);
      SDL_UpdateWindowSurface(splash->window_);
    }
  }
  return splash;
}

int32_t TSplashWindow::Left() const {
  int x = 0;
  SDL_GetWindowPosition(window_, &x, nullptr);
  return x;
}

int32_t TSplashWindow::Top() const {
  int y = 0;
  SDL_GetWindowPosition(window_, nullptr, &y);
  return y;
}

int32_t TSplashWindow::Width() const {
  int w = 0;
  SDL_GetWindowSize(window_, &w, nullptr);
  return w;
}

int32_t TSplashWindow::Height() const {
  int h = 0;
  SDL_GetWindowSize(window_, nullptr, &h);
  return h;
}

bool TSplashWindow::Borderless() const { return SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS; }
bool TSplashWindow::Visible() const { return SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN; }

uint32_t TSplashWindow::PixelAt(int32_t x, int32_t y) const {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // Outside the surface the result is 0, which a caller can't tell from a black pixel.
  if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
  Uint32 pixel = 0;
  SDL_LockSurface(surface);
  const uint8_t* at = static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch) +
                      size_t(x) * size_t(surface->format->BytesPerPixel);
  std::copy_n(at, surface->format->BytesPerPixel, reinterpret_cast<uint8_t*>(&pixel));
  SDL_UnlockSurface(surface);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(pixel, surface->format, &r, &g, &b);
  // Red 18, green 52 and blue 86 pack to 0x123456, whatever the surface's own format.
  return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

}  // namespace engine::platform
