// OpenGL windows and contexts on SDL2. The rendering layer sees only these
// classes and plain types; SDL itself stays inside platform/.
//
// Sharing: SDL lets a context share objects with another only when it is
// created (with the other one current). Every context made here therefore
// joins the share group of the contexts already alive in the process, so
// that any two live contexts can see each other's textures, lists and
// programs; ShareGroup() tells which group a context belongs to.
//
// Pixel formats: the window system fixes a window's format when the window
// is made, so GLContext::Create remakes a window (same title, size and
// visibility; a new Id()) when it has no context yet and the format asked
// for differs from the one it was made with.
//
// Size: under SDL's off-screen driver a window draws into a pixel buffer
// made with it at its size of that moment, and SDL never resizes it; the
// window is therefore made again when its size changes (FollowSize), and
// the context current on it moves to the new one. Events still carrying
// an earlier Id() belong to the window all the same (HadId).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::platform {

class TPlatformWindow;

// What a context asks of its pixel format. colorBits 16 gives 5/6/5, any
// value of 24 or more 8 bits per channel.
struct GLPixelFormat {
  int colorBits = 32;
  int alphaBits = 0;
  int depthBits = 0;
  int stencilBits = 0;
  int accumBits = 0;
  bool doubleBuffered = false;
  bool stereo = false;
  // -1 leaves multisampling to the driver; 0 asks for no sample buffers;
  // 2 or 4 ask for that many samples.
  int samples = -1;
  bool accelerated = true;  // ask for an accelerated visual
  bool operator==(const GLPixelFormat&) const = default;
};

// The formats GLContext::Create tries for a request, in order.
std::vector<GLPixelFormat> GLFallbackFormats(const GLPixelFormat& asked);

// Starts SDL's video subsystem once per process. False (with the reason in
// error) when no video driver can be started.
bool GLVideoAvailable(std::string* error = nullptr);

// False when the video driver that runs shows its windows on no screen
// although nobody asked for such a driver: SDL falls back to its off-screen
// driver by itself when no display can be reached (DISPLAY naming no running
// X server, or no display named at all). reason says which display was
// missed. True for drivers that show windows, and for the off-screen driver
// when SDL_VIDEODRIVER names it. Starts the video system.
bool GLVideoReachesScreen(std::string* reason = nullptr);

// The address of an OpenGL entry point by name, or nullptr. A non-null
// address does not prove that the driver implements the function: test the
// extension text and the version.
void* GLGetProcAddress(const char* name);

// A window that can carry OpenGL contexts. Hidden windows serve off-screen
// contexts (under SDL's offscreen driver every window is off-screen).
class GLWindow {
 public:
  static std::unique_ptr<GLWindow> Create(const std::string& title, int width, int height, bool visible,
                                          std::string* error = nullptr);
  // Contexts on an engine window (made with its OpenGL option). The window
  // stays the caller's and keeps its format; free the GLWindow (and with it
  // the contexts watching it) before the window.
  static std::unique_ptr<GLWindow> Attach(TPlatformWindow& window);
  // Tells the watchers (last first) that the window goes, then frees it.
  ~GLWindow();
  GLWindow(const GLWindow&) = delete;
  GLWindow& operator=(const GLWindow&) = delete;

  int Width() const;
  int Height() const;
  void SetSize(int width, int height);
  // Makes the drawable follow the window's size where the driver does not
  // (the off-screen driver's pixel buffers): the window is made again at its
  // size, with its format, title, place and flags. True when it was remade.
  bool FollowSize();
  // The window system's id of the window (changes when the window is remade).
  uint32_t Id() const;
  // The id is the window's now or was before a remake.
  bool HadId(uint32_t id) const;
  // The SDL_Window behind it, for other platform code only.
  void* Native() const { return window_; }
  int ContextCount() const { return contexts_; }
  // Called when the window goes, so that contexts on it are destroyed
  // first. One watcher per key; Unwatch removes it.
  void Watch(const void* key, std::function<void()> onDestroy);
  void Unwatch(const void* key);

 private:
  friend class GLContext;
  GLWindow() = default;
  bool Remake(const GLPixelFormat& format, std::string* error);
  // Replaces the SDL window by made (destroying the old one) and notes the
  // old id and the new drawable's size.
  void Replace(void* made);
  void* window_ = nullptr;
  int drawableWidth_ = 0, drawableHeight_ = 0;  // the size the window was made with
  std::vector<uint32_t> formerIds_;             // the latest few, newest last
  std::string title_;
  bool visible_ = false;
  bool hasFormat_ = false;
  GLPixelFormat format_;
  int contexts_ = 0;
  bool owned_ = true;
  std::vector<std::pair<const void*, std::function<void()>>> watchers_;
};

class GLContext {
 public:
  // Creates a context on window with format, trying the fallbacks in this
  // order until one succeeds: depth 32 -> 24, depth 24 -> 16, colour -> 16;
  // then with the asked depth and without multisampling, and the same
  // depth and colour steps again; last, the asked colour and depth without
  // requiring acceleration. The new context is current afterwards. nullptr
  // (reason in error) when nothing works.
  static std::unique_ptr<GLContext> Create(GLWindow& window, const GLPixelFormat& format, std::string* error = nullptr);
  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  bool MakeCurrent(std::string* error = nullptr);
  // Makes no context current on the calling thread.
  static bool ReleaseCurrent(std::string* error = nullptr);
  // The context current on the calling thread, when it is one of ours.
  static GLContext* Current();
  void SwapBuffers();
  // The swap interval (0 no sync, 1 sync); false when the driver refuses.
  bool SetSwapInterval(int interval);
  int GetSwapInterval() const;

  GLWindow& Window() const { return *window_; }
  int ShareGroup() const { return shareGroup_; }
  // The format the context was made with after fallbacks, and a number that
  // differs between different formats (entry points follow it).
  const GLPixelFormat& Format() const { return format_; }
  int FormatId() const;
  // The window-system features SDL gives, under the names the engine's
  // capability flags use: swap control, pixel-format choice, multisample.
  static std::string WindowSystemExtensions();

 private:
  GLContext() = default;
  void* context_ = nullptr;
  GLWindow* window_ = nullptr;
  GLPixelFormat format_;
  int shareGroup_ = 0;
};

}  // namespace engine::platform
