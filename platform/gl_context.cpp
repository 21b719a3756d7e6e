/*
 * Creates SDL windows and OpenGL contexts, and remakes a window when its pixel format or
 * off-screen drawable no longer fits. GLContext::Create walks the fallback list: for each format
 * GLWindow::Remake prepares the window, ApplyAttributes sets SDL's global attributes, and SDL then
 * makes the context. One list of live contexts supplies the context to share with and lets Current
 * turn SDL's handle back into an object. A window counts its contexts, and a count above zero
 * keeps Remake from replacing it. Contexts hold a plain pointer to their window, so the window
 * must outlive them.
 */
#include "platform/gl_context.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/gldriver.h"
#include "platform/window_internal.h"

namespace engine::platform {

namespace {

// Every live context, oldest first: a new context shares with one of them.
std::vector<GLContext*>& LiveContexts() {
  // The pointers are not owned: GLContext::Create adds each one and the destructor removes it.
  static std::vector<GLContext*> list;
  return list;
}

// Counts from 1, so the 0 a GLContext starts with is no group's number.
int nextShareGroup = 1;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// SDL keeps these attributes globally and reads them when the next window or context is made, so
// they must be set before either. The reset also clears the sharing flag, which is why Create sets
// that flag after calling this.
void ApplyAttributes(const GLPixelFormat& f) {
  SDL_GL_ResetAttributes();
  int r = 8, g = 8, b = 8;
  if (f.colorBits < 24) r = 5, g = 6, b = 5;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, std::max(0, f.alphaBits));
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, std::max(0, f.depthBits));
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, std::max(0, f.stencilBits));
  // The request is a total over four channels: 32 accumulation bits ask for 8 in each.
  int accum = std::max(0, f.accumBits) / 4;
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, f.doubleBuffered ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_STEREO, f.stereo ? 1 : 0);
  if (f.samples >= 0) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, f.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, f.samples);
  }
  // The fixed-function pipeline: a compatibility context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  // When not set, the reset leaves SDL free to take either an accelerated or a software visual.
  if (f.accelerated) SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
}

}  // namespace

std::vector<GLPixelFormat> GLFallbackFormats(const GLPixelFormat& asked) {
  std::vector<GLPixelFormat> list{asked};
  GLPixelFormat f = asked;
  // The steps are not exclusive and each keeps the reductions before it. A request for colour 32,
  // depth 32 and samples -1 adds depth 24, then depth 16, then colour 16 with depth 16; with the
  // request itself and the unaccelerated entry at the end, the list has five formats.
  auto lower = [&] {
    if (f.depthBits >= 32) f.depthBits = 24, list.push_back(f);
    if (f.depthBits >= 24) f.depthBits = 16, list.push_back(f);
    if (f.colorBits >= 24) f.colorBits = 16, list.push_back(f);
  };
  lower();
  if (asked.samples >= 0) {
    f.depthBits = asked.depthBits;
    f.samples = -1;
    list.push_back(f);
    lower();
  }
  // samples is -1 by now on either path, so the last entry leaves both multisampling and
  // acceleration open while asking for the full colour and depth again.
  f.colorBits = asked.colorBits;
  f.depthBits = asked.depthBits;
  f.accelerated = false;
  list.push_back(f);
  return list;
}

bool GLVideoAvailable(std::string* error) {
  if (detail::EnsureVideo()) return true;
  SetError(error, SDL_GetError());
  return false;
}

bool GLVideoReachesScreen(std::string* reason) {
  if (!GLVideoAvailable(reason)) return false;
  const char* running = SDL_GetCurrentVideoDriver();
  const std::string driver = running ? running : "";
  if (driver != "offscreen" && driver != "dummy") return true;
  // SDL_VIDEODRIVER may list several drivers, separated by commas.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  // A substring search finds the driver anywhere in such a list; a driver that was asked for by
  // name counts as intended, even if it shows nothing.
  if (asked && SDL_strcasestr(asked, driver.c_str())) return true;
  const char* display = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  std::string why;
  // A variable that is set but empty counts as unset. DISPLAY is looked at first, so it is the one
  // reported when both are set.
  if (display && *display)
    why = std::string("no X server answers at DISPLAY=") + display;
  else if (wayland && *wayland)
    why = std::string("no Wayland compositor answers at WAYLAND_DISPLAY=") + wayland;
  else
    why = "neither DISPLAY nor WAYLAND_DISPLAY names a display";
  SetError(reason, why + "; SDL fell back to its " + driver + " video driver, whose windows show on no screen");
  return false;
}

void* GLGetProcAddress(const char* name) {
  // SDL can look up entry points only while its video subsystem is running.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

// ---------------------------------------------------------------------------
// GLWindow

std::unique_ptr<GLWindow> GLWindow::Create(const std::string& title, int width, int height, bool visible,
                                           std::string* error) {
  if (!GLVideoAvailable(error)) return nullptr;
  std::unique_ptr<GLWindow> w(new GLWindow);
  w->title_ = title;
  w->visible_ = visible;
  Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, std::max(1, width),
                                std::max(1, height), flags);
  if (!w->window_) {
    SetError(error, SDL_GetError());
    return nullptr;
  }
  // FollowSize later compares the window's size with this one to see whether the drawable is out
  // of date.
  SDL_GetWindowSize(static_cast<SDL_Window*>(w->window_), &w->drawableWidth_, &w->drawableHeight_);
  return w;
}

std::unique_ptr<GLWindow> GLWindow::Attach(TPlatformWindow& window) {
  std::unique_ptr<GLWindow> w(new GLWindow);
  w->window_ = detail::SdlWindowOf(window);
  // A borrowed window is never remade or destroyed here: Remake, FollowSize and the destructor all
  // test owned_. The recorded drawable size can therefore stay 0.
  w->owned_ = false;
  return w;
}

GLWindow::~GLWindow() {
  // Each watcher leaves the list before it is called, so a callback may call Unwatch, even for its
  // own key, without disturbing this loop. The SDL window is still there while the callbacks run,
  // which the contexts they destroy depend on.
  while (!watchers_.empty()) {
    auto watcher = std::move(watchers_.back());
    watchers_.pop_back();
    watcher.second();
  }
  if (window_ && owned_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

void GLWindow::Watch(const void* key, std::function<void()> onDestroy) {
  // Registering a key again replaces its callback and moves it to the end, so it is then called
  // first.
  Unwatch(key);
  watchers_.emplace_back(key, std::move(onDestroy));
}

void GLWindow::Unwatch(const void* key) {
  watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(), [key](const auto& w) { return w.first == key; }),
                  watchers_.end());
}

int GLWindow::Width() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
  return w;
}

int GLWindow::Height() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
  return h;
}

void GLWindow::SetSize(int width, int height) {
  SDL_SetWindowSize(static_cast<SDL_Window*>(window_), std::max(1, width), std::max(1, height));
  FollowSize();
}

uint32_t GLWindow::Id() const { return SDL_GetWindowID(static_cast<SDL_Window*>(window_)); }

bool GLWindow::HadId(uint32_t id) const {
  // SDL's ids start at 1 and 0 means no window, so 0 must not match even if SDL_GetWindowID fails
  // and returns it.
  return id != 0 && (id == Id() || std::find(formerIds_.begin(), formerIds_.end(), id) != formerIds_.end());
}

void GLWindow::Replace(void* made) {
  auto* old = static_cast<SDL_Window*>(window_);
  // The id has to be read before the old window is destroyed. At most eight are kept; a ninth
  // pushes out the oldest.
  formerIds_.push_back(SDL_GetWindowID(old));
  // Events queued for a window long replaced are gone by now.
  if (formerIds_.size() > 8) formerIds_.erase(formerIds_.begin());
  SDL_DestroyWindow(old);
  window_ = made;
  SDL_GetWindowSize(static_cast<SDL_Window*>(made), &drawableWidth_, &drawableHeight_);
}

// Works in the order create, move the context, restore fullscreen, replace, so that a failure in
// the first two steps leaves the old window in use. The recorded size is then unchanged too, and a
// later call tries again.
bool GLWindow::FollowSize() {
  auto* old = static_cast<SDL_Window*>(window_);
  if (!old || !owned_) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SDL_strcmp(driver, "offscreen") != 0) return false;
  int w = 1, h = 1;
  SDL_GetWindowSize(old, &w, &h);
  if (w == drawableWidth_ && h == drawableHeight_) return false;
  // Without a format nor a context yet, the first context's remake takes
  // the size of that moment.
  if (!hasFormat_) return false;
  const Uint32 oldFlags = SDL_GetWindowFlags(old);
  const Uint32 kept = SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE;
  int x = 0, y = 0;
  SDL_GetWindowPosition(old, &x, &y);
  const std::string title = SDL_GetWindowTitle(old);
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  // Only a context that is current on this window, on this thread, is moved; one current on
  // another window stays where it is.
  const bool currentHere = current && SDL_GL_GetCurrentWindow() == old;
  ApplyAttributes(format_);
  SDL_Window* made = SDL_CreateWindow(title.c_str(), x, y, w, h, SDL_WINDOW_OPENGL | (oldFlags & kept));
  if (!made) return false;
  // The context must take the new drawable (same attributes: same
  // configuration); where it does not, the old window stays.
  if (currentHere && SDL_GL_MakeCurrent(made, current) != 0) {
    SDL_DestroyWindow(made);
    SDL_GL_MakeCurrent(old, current);
    return false;
  }
  // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so this mask catches
  // both kinds. Equality with the plain flag below means a real mode change, the only case where
  // the display mode has to be copied.
  if (const Uint32 full = oldFlags & SDL_WINDOW_FULLSCREEN_DESKTOP) {
    SDL_DisplayMode mode;
    if (full == SDL_WINDOW_FULLSCREEN && SDL_GetWindowDisplayMode(old, &mode) == 0)
      SDL_SetWindowDisplayMode(made, &mode);
    SDL_SetWindowFullscreen(made, full);
  }
  Replace(made);
  return true;
}

// True means that Create may go on with the window, not that the window has this format: a window
// that is borrowed or already carries contexts is left alone. An owned window is remade for its
// first context even if the size is unchanged, since hasFormat_ is still false. On failure the old
// window and its recorded format stay.
bool GLWindow::Remake(const GLPixelFormat& format, std::string* error) {
  if (hasFormat_ && format_ == format) return true;
  if (contexts_ > 0 || !owned_) {
    // Contexts already live on this window, or it is not ours: keep its format.
    return true;
  }
  auto* old = static_cast<SDL_Window*>(window_);
  int x = 0, y = 0, w = 1, h = 1;
  SDL_GetWindowPosition(old, &x, &y);
  SDL_GetWindowSize(old, &w, &h);
  ApplyAttributes(format);
  Uint32 flags = SDL_WINDOW_OPENGL | (visible_ ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  SDL_Window* made = SDL_CreateWindow(title_.c_str(), x, y, w, h, flags);
  if (!made) {
    SetError(error, SDL_GetError());
    return false;
  }
  Replace(made);
  hasFormat_ = true;
  format_ = format;
  return true;
}

// ---------------------------------------------------------------------------
// GLContext

std::unique_ptr<GLContext> GLContext::Create(GLWindow& window, const GLPixelFormat& format, std::string* error) {
  if (!GLVideoAvailable(error)) return nullptr;
  KeepGLDriverModulesLoaded();
  // Share with a live context: it must be current while the new one is made.
  GLContext* share = LiveContexts().empty() ? nullptr : LiveContexts().front();
  std::string reason = "no pixel format";
  for (const GLPixelFormat& f : GLFallbackFormats(format)) {
    if (!window.Remake(f, &reason)) continue;
    // Needed even after Remake, which returns early without touching the attributes when the
    // window can stay.
    ApplyAttributes(f);
    if (share) {
      SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
      if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(share->window_->window_), share->context_) != 0) {
        reason = SDL_GetError();
        continue;
      }
    }
    SDL_GLContext made = SDL_GL_CreateContext(static_cast<SDL_Window*>(window.window_));
    if (!made) {
      reason = SDL_GetError();
      continue;
    }
    std::unique_ptr<GLContext> c(new GLContext);
    c->context_ = made;
    c->window_ = &window;
    c->format_ = f;
    // Sharing with the oldest live context keeps all live ones in one group. Two contexts alive
    // together both get 1; if both are destroyed, the next one finds nothing to share with and
    // starts group 2.
    c->shareGroup_ = share ? share->shareGroup_ : nextShareGroup++;
    window.contexts_++;
    LiveContexts().push_back(c.get());
    return c;
  }
  // Nothing worked: leave no context current (the share context was made
  // current for the attempts).
  if (share) SDL_GL_MakeCurrent(nullptr, nullptr);
  // Each failed attempt overwrites reason, so the caller gets the error of the last format tried.
  SetError(error, reason);
  return nullptr;
}

GLContext::~GLContext() {
  auto& live = LiveContexts();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // Only the calling thread's current context is seen here; it is released before the handle is
  // deleted.
  if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  window_->contexts_--;
}

bool GLContext::MakeCurrent(std::string* error) {
  if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_->window_), context_) != 0) {
    SetError(error, SDL_GetError());
    return false;
  }
  return true;
}

bool GLContext::ReleaseCurrent(std::string* error) {
  // Without the video subsystem no context can be current, so there is nothing to release and this
  // counts as success.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr) != 0) {
    SetError(error, SDL_GetError());
    return false;
  }
  return true;
}

GLContext* GLContext::Current() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  SDL_GLContext now = SDL_GL_GetCurrentContext();
  if (!now) return nullptr;
  // A context made by other code is not in the list and gives nullptr.
  for (GLContext* c : LiveContexts())
    if (c->context_ == now) return c;
  return nullptr;
}

void GLContext::SwapBuffers() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_->window_)); }

// SDL applies the interval to the context current on the calling thread, not to this object, so
// call MakeCurrent first; the getter below reads it the same way.
bool GLContext::SetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

int GLContext::GetSwapInterval() const { return SDL_GL_GetSwapInterval(); }

int GLContext::FormatId() const {
  const GLPixelFormat& f = format_;
  uint32_t id = uint32_t(f.colorBits);
  id = id * 31 + f.alphaBits;
  id = id * 31 + f.depthBits;
  id = id * 31 + f.stencilBits;
  id = id * 31 + f.accumBits;
  // The three flags share one number from 0 to 7: double-buffered and accelerated without stereo
  // gives 1 + 4 = 5. The arithmetic is unsigned, so overflow wraps, and the returned int may be
  // negative.
  id = id * 31 + (f.doubleBuffered ? 1 : 0) + (f.stereo ? 2 : 0) + (f.accelerated ? 4 : 0);
  // The added 1 shifts the samples value of -1 to 0.
  id = id * 31 + f.samples + 1;
  return id;
}

std::string GLContext::WindowSystemExtensions() {
  // SDL chooses pixel formats by attribute, sets the swap interval and asks
  // for sample buffers on every driver it supports.
  return "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_multisample WGL_EXT_swap_control ";
}

}  // namespace engine::platform
