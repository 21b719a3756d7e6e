/*
 * Gives a platform window its own OpenGL and ImGui contexts and draws frames into it. Window
 * events go into a queue; Render feeds part of that queue to ImGui ahead of each frame, and
 * Present swaps the buffers. The current GL and ImGui contexts are global state shared with the
 * rest of the program, so scope objects put the former ones back after a host's work. Create sets
 * up window, GL context, ImGui context and event handlers in that order, and the destructor takes
 * them down.
 */
#include "platform/imguihost.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <chrono>

#include "platform/gl_context.h"
#include "platform/keycodes.h"

namespace engine::platform {

namespace {

// A steady clock, so a change of the system time cannot make a frame's duration jump.
uint64_t NowMicroseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The ImGui context current while a host works, and the one before it.
class TImGuiScope {
 public:
  explicit TImGuiScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~TImGuiScope() { ImGui::SetCurrentContext(previous_); }

 private:
  ImGuiContext* previous_;
};

// The GL context current before a host's frame is current again after it.
class TGLScope {
 public:
  // Notes the current context without changing it. Make the scope before calling MakeCurrent; made
  // afterwards, it would find its own context and restore nothing.
  explicit TGLScope(GLContext& mine) : previous_(GLContext::Current()), mine_(mine) {}
  ~TGLScope() {
    if (previous_ == &mine_) return;
    if (previous_)
      previous_->MakeCurrent();
    else
      GLContext::ReleaseCurrent();
  }

 private:
  GLContext* previous_;
  GLContext& mine_;
};

}  // namespace

bool TImGuiHost::ReachesUser() {
  if (!GLVideoReachesScreen()) return false;
  // The name is null while SDL video is not started; that alone does not count as off-screen.
  const char* driver = SDL_GetCurrentVideoDriver();
  return !(driver && std::string(driver) == "offscreen");
}

std::unique_ptr<TImGuiHost> TImGuiHost::Create(const TWindowOptions& options, std::string* error) {
  if (!GLVideoAvailable(error)) return nullptr;
  TWindowOptions own = options;
  // Set whatever the caller's options say: the host draws with OpenGL and is never the main
  // window.
  own.OpenGL = true;
  own.MainWindow = false;
  std::unique_ptr<TImGuiHost> host(new TImGuiHost);
  host->window_ = std::make_unique<TPlatformWindow>(own);
  host->glWindow_ = GLWindow::Attach(*host->window_);
  // Noted before the new context is made, because making it changes which one is current.
  GLContext* previous = GLContext::Current();
  GLPixelFormat format;
  format.colorBits = 24;
  format.doubleBuffered = true;
  format.samples = 0;
  host->context_ = GLContext::Create(*host->glWindow_, format, error);
  // Returning null also destroys the partly built host; its destructor copes with members not yet
  // set.
  if (!host->context_) {
    if (previous) previous->MakeCurrent();
    return nullptr;
  }
  // A new context is current once made: the caller's comes back.
  if (previous)
    previous->MakeCurrent();
  else
    GLContext::ReleaseCurrent();
  host->imgui_ = ImGui::CreateContext();
  {
    TImGuiScope scope(host->imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // a tool window keeps no layout file
    io.LogFilename = nullptr;
    io.BackendPlatformName = "engine-window";
    // Double clicks are the window system's (see Render), never ImGui's
    // own guess from frame times.
    io.MouseDoubleClickTime = 0.0f;
    // Maps ImGui's keys to the virtual key codes FeedInput uses as indexes into KeysDown. The
    // letters are those of ImGui's editing shortcuts, such as copy and paste.
    const std::pair<ImGuiKey, uint16_t> keys[] = {{ImGuiKey_Tab, VK_TAB},
                                                  {ImGuiKey_LeftArrow, VK_LEFT},
                                                  {ImGuiKey_RightArrow, VK_RIGHT},
                                                  {ImGuiKey_UpArrow, VK_UP},
                                                  {ImGuiKey_DownArrow, VK_DOWN},
                                                  {ImGuiKey_PageUp, VK_PRIOR},
                                                  {ImGuiKey_PageDown, VK_NEXT},
                                                  {ImGuiKey_Home, VK_HOME},
                                                  {ImGuiKey_End, VK_END},
                                                  {ImGuiKey_Insert, VK_INSERT},
                                                  {ImGuiKey_Delete, VK_DELETE},
                                                  {ImGuiKey_Backspace, VK_BACK},
                                                  {ImGuiKey_Space, VK_SPACE},
                                                  {ImGuiKey_Enter, VK_RETURN},
                                                  {ImGuiKey_Escape, VK_ESCAPE},
                                                  {ImGuiKey_A, 'A'},
                                                  {ImGuiKey_C, 'C'},
                                                  {ImGuiKey_V, 'V'},
                                                  {ImGuiKey_X, 'X'},
                                                  {ImGuiKey_Y, 'Y'},
                                                  {ImGuiKey_Z, 'Z'}};
    for (auto [key, vk] : keys) io.KeyMap[key] = vk;
    // -1 marks a key that has no code of its own.
    io.KeyMap[ImGuiKey_KeyPadEnter] = -1;
    ImGui::StyleColorsLight();
    // Needs this host's ImGui context to be current, as the backend ties itself to it.
    ImGui_ImplOpenGL2_Init();
  }
  // The handlers keep the host's address, which stays the same when the returned pointer is moved.
  host->Hook();
  return host;
}

TImGuiHost::~TImGuiHost() {
  if (imgui_) {
    {
      TImGuiScope scope(imgui_);
      if (context_) {
        TGLScope gl(*context_);
        // The backend's objects and the textures live in this GL context, so it must be current
        // while they are deleted.
        context_->MakeCurrent();
        ImGui_ImplOpenGL2_Shutdown();
        if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
      }
    }
    // Done after the scope has ended, since the scope still switches contexts when it closes.
    ImGui::DestroyContext(imgui_);
  }
  if (window_) {
    TPlatformWindow& w = *window_;
    // The handlers hold this host's address; clearing them stops events during the window's own
    // destruction from reaching a half-destroyed host.
    w.OnMouseMove = nullptr;
    w.OnMouseDown = nullptr;
    w.OnMouseUp = nullptr;
    w.OnMouseWheel = nullptr;
    w.OnKeyDown = nullptr;
    w.OnKeyUp = nullptr;
    w.OnKeyPress = nullptr;
  }
  // Taken down in the reverse of the order Create made them: the context was made on the GL
  // window, and that was attached to the platform window.
  context_.reset();
  glWindow_.reset();
  window_.reset();
}

// Handlers merely queue what happened; ImGui gets it in FeedInput, when this host's context is
// current.
void TImGuiHost::Hook() {
  TPlatformWindow& w = *window_;
  w.OnMouseMove = [this](TShiftState, int32_t x, int32_t y) { input_.push_back({TInput::Move, x, y}); };
  auto button = [this](TMouseButton b, TShiftState shift, int32_t x, int32_t y, bool down) {
    // The position goes first, so the press or release lands where it happened even if no move
    // event came before it.
    input_.push_back({TInput::Move, x, y});
    input_.push_back({TInput::Button, int32_t(b), down ? 1 : 0, (shift & ssDouble) ? 1 : 0});
  };
  w.OnMouseDown = [button](TMouseButton b, TShiftState shift, int32_t x, int32_t y) { button(b, shift, x, y, true); };
  w.OnMouseUp = [button](TMouseButton b, TShiftState shift, int32_t x, int32_t y) { button(b, shift, x, y, false); };
  w.OnMouseWheel = [this](TShiftState, int32_t delta, int32_t, int32_t, bool& handled) {
    input_.push_back({TInput::Wheel, delta});
    handled = true;
  };
  w.OnKeyDown = [this](uint16_t& key, TShiftState shift) { input_.push_back({TInput::Key, key, 1, shift}); };
  w.OnKeyUp = [this](uint16_t& key, TShiftState shift) { input_.push_back({TInput::Key, key, 0, shift}); };
  w.OnKeyPress = [this](char& key) {
    auto code = static_cast<unsigned char>(key);
    // Control characters and 127 are left out; keys such as Backspace and Return reach ImGui
    // through the key events.
    if (code >= 32 && code != 127) input_.push_back({TInput::Char, code});
  };
}

// Hands queued input to ImGui up to and including the first change of a
// button or key: ImGui sees each state once per frame.
void TImGuiHost::FeedInput() {
  ImGuiIO& io = ImGui::GetIO();
  doubleClick_ = false;
  // A click whose press and release are both waiting takes two frames: the press ends the first
  // call, the release the second. Fed together, they would cancel out and the click would be lost.
  // Moves, wheel steps and characters do not end the call.
  while (!input_.empty()) {
    TInput in = input_.front();
    input_.pop_front();
    switch (in.kind) {
      case TInput::Move:
        io.MousePos = ImVec2(float(in.a), float(in.b));
        break;
      case TInput::Wheel:
        io.MouseWheel += float(in.a) / float(WHEEL_DELTA);
        // Wheel events fed in one frame add up; a delta of twice WHEEL_DELTA scrolls by 2.
        break;
      case TInput::Char:
        io.AddInputCharacter(unsigned(in.a));
        break;
      case TInput::Button: {
        // ImGui's order is left 0, right 1, middle 2; a button that is neither left nor right goes
        // to 2.
        int index = in.a == int32_t(TMouseButton::mbLeft) ? 0 : in.a == int32_t(TMouseButton::mbRight) ? 1 : 2;
        // This break leaves the switch, not the loop: an event that changes nothing is dropped and
        // the next one is read.
        if (io.MouseDown[index] == bool(in.b)) break;
        io.MouseDown[index] = in.b != 0;
        if (index == 0 && in.b && in.c) doubleClick_ = true;
        return;
      }
      case TInput::Key: {
        // Guards the array index below; a code outside KeysDown is dropped.
        if (in.a < 0 || in.a >= int32_t(IM_ARRAYSIZE(io.KeysDown))) break;
        // Taken from each key event before the tests below, so Ctrl+C shows both Ctrl and C in the
        // same frame.
        io.KeyShift = (in.c & ssShift) != 0;
        io.KeyCtrl = (in.c & ssCtrl) != 0;
        io.KeyAlt = (in.c & ssAlt) != 0;
        if (in.a == VK_SHIFT || in.a == VK_CONTROL || in.a == VK_MENU) break;
        // Drops the window system's repeats of a held key; ImGui makes its own from how long the
        // key stays down.
        if (io.KeysDown[in.a] == bool(in.b)) break;
        io.KeysDown[in.a] = in.b != 0;
        return;
      }
    }
  }
}

bool TImGuiHost::Render(const std::function<void()>& draw) {
  // Cleared first, so that PixelAt answers 0 after a failed frame.
  rendered_ = false;
  TGLScope gl(*context_);
  if (!context_->MakeCurrent()) return false;
  TImGuiScope scope(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  int32_t width = window_->ClientWidth(), height = window_->ClientHeight();
  io.DisplaySize = ImVec2(float(width), float(height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  uint64_t now = NowMicroseconds();
  // ImGui needs a time above zero. The first frame, or one within the same microsecond, counts as
  // 1/60 s; otherwise 16000 microseconds give 0.016.
  io.DeltaTime = lastFrame_ && now > lastFrame_ ? float(now - lastFrame_) / 1e6f : 1.0f / 60.0f;
  lastFrame_ = now;
  // Must come before NewFrame, which works out clicks and key presses from the state set here.
  FeedInput();
  ImGui_ImplOpenGL2_NewFrame();
  ImGui::NewFrame();
  // A double press as the window system counts it, not by ImGui's clock:
  // a slow frame must not split a double click.
  if (doubleClick_) {
    // Set after NewFrame, which computes these fields itself and would overwrite them.
    io.MouseDoubleClicked[0] = true;
    io.MouseClickedCount[0] = 2;
  }
  if (draw) draw();
  ImGui::Render();
  glViewport(0, 0, width, height);
  // Clears in the style's window colour, so parts that draw leaves uncovered match the panels.
  const ImVec4 back = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  glClearColor(back.x, back.y, back.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  rendered_ = true;
  return true;
}

void TImGuiHost::Present() {
  TGLScope gl(*context_);
  if (context_->MakeCurrent()) context_->SwapBuffers();
}

bool TImGuiHost::Frame(const std::function<void()>& draw) {
  if (!Render(draw)) return false;
  Present();
  return true;
}

// Returns the GL texture name for use as an ImGui texture id, or 0 on failure. The host owns the
// texture and deletes it in its destructor, so the id must not be used after that.
uintptr_t TImGuiHost::AddTexture(int32_t width, int32_t height, const uint8_t* bgra) {
  if (width <= 0 || height <= 0 || !bgra) return 0;
  TGLScope gl(*context_);
  if (!context_->MakeCurrent()) return 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  // GL's default minifying filter expects mipmaps, which this texture lacks; without this line it
  // would not be drawn properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Rows follow one another without gaps: bgra must hold width * height * 4 bytes.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
  textures_.push_back(name);
  return name;
}

// Call it between Render and Present, as a swap leaves the back buffer's contents undefined. A
// result of 0 can mean a black pixel as well as a failure.
uint32_t TImGuiHost::PixelAt(int32_t x, int32_t y) {
  if (!rendered_ || x < 0 || y < 0 || x >= window_->ClientWidth() || y >= window_->ClientHeight()) return 0;
  TGLScope gl(*context_);
  if (!context_->MakeCurrent()) return 0;
  uint8_t rgba[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts rows from the bottom: in a window 200 pixels high, y 0 reads row 199.
  glReadPixels(x, window_->ClientHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Packed as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456.
  return uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

}  // namespace engine::platform
