// The message loop, windows, key codes and display modes, driven by real
// SDL events under the off-screen video driver.
#include "platform/events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/exception.h"
#include "platform/display.h"
#include "platform/gl_context.h"
#include "platform/keycodes.h"
#include "platform/window.h"

using namespace engine::platform;

namespace {

struct Received {
  TWindowHandle target;
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const Received&) const = default;
};

// A message target that records what reaches it.
struct Recorder {
  std::vector<Received> log;
  TWindowHandle handle = AllocateHWnd([this](TMessage& m) { log.push_back({handle, m.Msg, m.WParam, m.LParam}); });
  ~Recorder() { DeallocateHWnd(handle); }
};

void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event KeyEvent(uint32_t type, SDL_Scancode scancode, Uint16 mods, uint32_t windowId) {
  SDL_Event e{};
  e.key.type = type;
  e.key.windowID = windowId;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  e.key.keysym.mod = mods;
  return e;
}

SDL_Event ButtonEvent(uint32_t type, Uint8 button, Uint8 clicks, int x, int y, uint32_t windowId) {
  SDL_Event e{};
  e.button.type = type;
  e.button.windowID = windowId;
  e.button.button = button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = clicks;
  e.button.x = x;
  e.button.y = y;
  return e;
}

class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EventLoop().ProcessMessages();  // nothing left over from other tests
    EventLoop().ResetTerminated();
  }
  void TearDown() override {
    EventLoop().OnException = nullptr;
    EventLoop().OnIdle = nullptr;
    EventLoop().ResetTerminated();
  }
};

}  // namespace

TEST_F(EventLoopTest, RegisteredMessagesAreNumberedByName) {
  uint32_t tick = RegisterWindowMessage("TickKRTCadencer");
  EXPECT_GE(tick, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("tickkrtcadencer"), tick);
  EXPECT_NE(RegisterWindowMessage("SomeOtherMessage"), tick);
}

// Posted messages arrive in order with their parameters; one posted while
// messages are processed waits for the next round; a freed target gets
// nothing.
TEST_F(EventLoopTest, PostedMessagesReachTheirTargetInOrder) {
  Recorder a, b;
  TWindowHandle gone = AllocateHWnd([](TMessage&) { ADD_FAILURE() << "message reached a freed target"; });
  DeallocateHWnd(gone);
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_FALSE(PostMessage(0, WM_USER));

  ASSERT_TRUE(PostMessage(a.handle, WM_USER + 1, 10, -20));
  ASSERT_TRUE(PostMessage(b.handle, WM_USER + 2, 0xFFFFFFFFu, 7));
  ASSERT_TRUE(PostMessage(gone, WM_USER + 3));
  ASSERT_TRUE(PostMessage(a.handle, WM_USER + 4, 1, 2));
  int reposted = 0;
  TWindowHandle self = AllocateHWnd([&](TMessage& m) {
    ++reposted;
    PostMessage(m.WParam, WM_USER + 9);  // handle passed in WParam
  });
  PostMessage(self, WM_USER, self);

  EventLoop().ProcessMessages();
  EXPECT_EQ(a.log, (std::vector<Received>{{a.handle, WM_USER + 1, 10, -20}, {a.handle, WM_USER + 4, 1, 2}}));
  EXPECT_EQ(b.log, (std::vector<Received>{{b.handle, WM_USER + 2, 0xFFFFFFFFu, 7}}));
  EXPECT_EQ(reposted, 1);  // the repost is not handled in the same round
  EventLoop().ProcessMessages();
  EXPECT_EQ(reposted, 2);
  DeallocateHWnd(self);
  EventLoop().ProcessMessages();

  // Sent messages run at once and give their result.
  TWindowHandle answer = AllocateHWnd([](TMessage& m) { m.Result = static_cast<intptr_t>(m.WParam) * 2; });
  EXPECT_EQ(SendMessage(answer, WM_USER, 21), 42);
  EXPECT_EQ(SendMessage(gone, WM_USER, 21), 0);
  DeallocateHWnd(answer);
}

TEST_F(EventLoopTest, MessagesFromWorkerThreadsKeepEachThreadsOrder) {
  Recorder r;
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) PostMessage(r.handle, WM_USER, t, i);
    });
  for (auto& t : threads) t.join();
  EventLoop().ProcessMessages();
  ASSERT_EQ(r.log.size(), size_t(kThreads * kEach));
  std::vector<intptr_t> next(kThreads, 0);
  for (const Received& m : r.log) EXPECT_EQ(m.lParam, next[m.wParam]++);
}

// A worker's synchronised call runs on the main thread while it processes
// messages; its exception comes back to the worker. Queued calls run
// without the worker waiting; their exceptions go to the loop's handler.
TEST_F(EventLoopTest, WorkerCallsRunOnTheMainThread) {
  std::string shown;
  EventLoop().OnException = [&](const std::exception& e) { shown = e.what(); };
  std::atomic<bool> finished{false};
  bool ranOnMain = false;
  std::string workerCaught;
  Recorder wake;
  std::thread worker([&] {
    EventLoop().Synchronize([&] { ranOnMain = IsMainThread(); });
    try {
      EventLoop().Synchronize([] { throw engine::Exception("synchronised failure"); });
    } catch (const engine::Exception& e) {
      workerCaught = e.what();
    }
    EventLoop().Queue([] { throw engine::Exception("queued failure"); });
    finished = true;
    PostMessage(wake.handle, WM_USER);
  });
  while (!finished) EventLoop().HandleMessage();
  worker.join();
  EventLoop().ProcessMessages();
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(workerCaught, "synchronised failure");
  EXPECT_EQ(shown, "queued failure");
  EXPECT_TRUE(IsMainThread());
}

TEST_F(EventLoopTest, TimersPostUntilKilled) {
  Recorder r;
  EXPECT_FALSE(SetTimer(0, 1, 1));
  ASSERT_TRUE(SetTimer(r.handle, 7, 1));
  while (r.log.empty()) EventLoop().HandleMessage();
  EXPECT_EQ(r.log.front(), (Received{r.handle, WM_TIMER, 7, 0}));
  EXPECT_TRUE(KillTimer(r.handle, 7));
  EXPECT_FALSE(KillTimer(r.handle, 7));
  // Freeing a target stops its timers.
  ASSERT_TRUE(SetTimer(r.handle, 8, 1));
  TWindowHandle h = r.handle;
  DeallocateHWnd(h);
  EXPECT_FALSE(KillTimer(h, 8));
}

TEST_F(EventLoopTest, IdleHandlerRunsWhenNothingWaits) {
  int idle = 0;
  EventLoop().OnIdle = [&](bool& done) {
    done = ++idle >= 3;  // ask for more idle time twice
    if (done) EventLoop().Terminate();
  };
  EventLoop().Run();
  EXPECT_EQ(idle, 3);
}

// The one table: message codes for SDL scancodes, the way back, and the
// characters keys type.
TEST(KeyCodes, ScancodesMapToVirtualKeys) {
  const std::pair<SDL_Scancode, uint8_t> cases[] = {
      {SDL_SCANCODE_A, 'A'},          {SDL_SCANCODE_Z, 'Z'},         {SDL_SCANCODE_0, '0'},
      {SDL_SCANCODE_9, '9'},          {SDL_SCANCODE_F1, 112},        {SDL_SCANCODE_F10, 121},
      {SDL_SCANCODE_F24, 135},        {SDL_SCANCODE_RETURN, 13},     {SDL_SCANCODE_KP_ENTER, 13},
      {SDL_SCANCODE_ESCAPE, 27},      {SDL_SCANCODE_SPACE, 32},      {SDL_SCANCODE_PAGEUP, 33},
      {SDL_SCANCODE_DOWN, 40},        {SDL_SCANCODE_DELETE, 46},     {SDL_SCANCODE_KP_0, 96},
      {SDL_SCANCODE_KP_9, 105},       {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_LSHIFT, 16},
      {SDL_SCANCODE_RCTRL, 17},       {SDL_SCANCODE_RALT, 18},       {SDL_SCANCODE_CAPSLOCK, 20},
      {SDL_SCANCODE_SEMICOLON, 186},  {SDL_SCANCODE_GRAVE, 192},     {SDL_SCANCODE_LEFTBRACKET, 219},
      {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_LGUI, 91},       {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (auto [scancode, code] : cases) EXPECT_EQ(ScancodeToVirtualKey(scancode), code) << scancode;
  EXPECT_EQ(ScancodeToSidedVirtualKey(SDL_SCANCODE_RCTRL), VK_RCONTROL);
  EXPECT_EQ(ScancodeToSidedVirtualKey(SDL_SCANCODE_A), 'A');
  EXPECT_EQ(ScancodeToVirtualKey(-1), 0);
  EXPECT_EQ(ScancodeToVirtualKey(100000), 0);
  for (int code = 1; code < 256; ++code) {
    int scancode = VirtualKeyToScancode(static_cast<uint8_t>(code));
    if (scancode) {
      EXPECT_TRUE(ScancodeToVirtualKey(scancode) == code || ScancodeToSidedVirtualKey(scancode) == code) << code;
    }
  }
  EXPECT_EQ(VirtualKeyToScancode(VK_RETURN), SDL_SCANCODE_RETURN);
}

TEST(KeyCodes, KeysTypeTheLayoutsCharacters) {
  uint8_t none[256] = {}, shift[256] = {}, caps[256] = {}, capsShift[256] = {}, ctrl[256] = {};
  shift[VK_SHIFT] = capsShift[VK_SHIFT] = 0x80;
  caps[VK_CAPITAL] = capsShift[VK_CAPITAL] = 0x01;
  ctrl[VK_CONTROL] = 0x80;
  const std::tuple<uint8_t, const uint8_t*, char> cases[] = {
      {'A', none, 'a'},
      {'A', shift, 'A'},
      {'A', caps, 'A'},
      {'A', capsShift, 'a'},
      {'1', none, '1'},
      {'1', shift, '!'},
      {'1', caps, '1'},
      {VK_OEM_2, shift, '?'},
      {'C', ctrl, 3},
      {'1', ctrl, 0},
      {VK_NUMPAD0 + 5, none, '5'},
      {VK_RETURN, none, 13},
      {VK_SPACE, shift, ' '},
      {VK_F1, none, 0},
      {VK_LEFT, none, 0},
      {VK_DELETE, none, 0},
  };
  for (auto [code, states, expected] : cases) EXPECT_EQ(VirtualKeyToChar(code, states), expected) << int(code);
}

// SDL input events become the window's form events.
TEST_F(EventLoopTest, WindowGetsKeysMouseAndPaints) {
  TPlatformWindow window({.Caption = "events", .Width = 320, .Height = 200, .OpenGL = false});
  uint32_t id = window.SystemId();
  std::vector<std::string> log;
  window.OnKeyDown = [&](uint16_t& key, TShiftState s) {
    log.push_back("down " + std::to_string(key) + " " + std::to_string(s));
  };
  window.OnKeyUp = [&](uint16_t& key, TShiftState s) {
    log.push_back("up " + std::to_string(key) + " " + std::to_string(s));
  };
  window.OnKeyPress = [&](char& c) { log.push_back("press " + std::to_string(int(c))); };
  window.OnMouseDown = [&](TMouseButton b, TShiftState s, int x, int y) {
    log.push_back("mdown " + std::to_string(int(b)) + " " + std::to_string(s) + " " + std::to_string(x) + "," +
                  std::to_string(y));
  };
  window.OnMouseUp = [&](TMouseButton b, TShiftState, int, int) { log.push_back("mup " + std::to_string(int(b))); };
  window.OnClick = [&] { log.push_back("click"); };
  window.OnDblClick = [&] { log.push_back("dblclick"); };
  window.OnMouseWheel = [&](TShiftState, int delta, int, int, bool&) {
    log.push_back("wheel " + std::to_string(delta));
  };
  int paints = 0;
  window.OnPaint = [&] { ++paints; };
  EventLoop().ProcessMessages();
  EXPECT_EQ(paints, 1);  // shown windows paint once
  log.clear();

  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, id));
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F10, KMOD_LSHIFT | KMOD_LCTRL, id));
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_C, KMOD_LCTRL, id));
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0, id));
  Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_LSHIFT, 0, id));
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN, 0, id));  // no code: not passed on
  SDL_Event text{};
  text.text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  std::snprintf(text.text.text, sizeof text.text.text, "a\xC3\xA9\xE2\x82\xAC");  // a, e-acute, euro sign
  Push(text);
  Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 6, id));
  Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 5, 6, id));
  Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 5, 6, id));
  Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, 5, 6, id));
  Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 7, 8, id));
  Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 6, id));
  Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 500, 6, id));  // released outside: no click
  SDL_Event wheel{};
  wheel.wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = id;
  wheel.wheel.y = -2;
  Push(wheel);
  EventLoop().ProcessMessages();
  const std::vector<std::string> expected = {"down 16 1",      "down 121 5", "down 67 4",      "press 3",
                                             "down 13 0",      "press 13",   "up 16 0",        "press 97",
                                             "press -23",  // 0xE9 as a signed char; the euro sign has no 8-bit code
                                             "mdown 0 8 5,6",  "click",      "mup 0",          "dblclick",
                                             "mdown 0 72 5,6", "mup 0",      "mdown 1 16 7,8", "mdown 0 8 5,6",
                                             "mup 0",          "wheel -240"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(paints, 1);

  window.Invalidate();
  window.Invalidate();
  EventLoop().ProcessMessages();
  EXPECT_EQ(paints, 2);
  int width = 0, height = 0;
  window.OnResize = [&](int w, int h) { width = w, height = h; };
  PostMessage(window.Handle(), WM_SIZE, 0, 640 | (480 << 16));
  EventLoop().ProcessMessages();
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

// A close request (window close box, posted WM_CLOSE, quit event) asks the
// close query; closing the main window ends the loop, another one hides.
TEST_F(EventLoopTest, ClosingAsksTheCloseQuery) {
  TPlatformWindow main({.Caption = "main", .Width = 64, .Height = 64, .OpenGL = false, .MainWindow = true});
  TPlatformWindow tool({.Caption = "tool", .Width = 64, .Height = 64, .OpenGL = false});
  bool allow = false;
  int closes = 0;
  main.OnCloseQuery = [&](bool& canClose) { canClose = allow; };
  main.OnClose = [&](TCloseAction&) { ++closes; };
  SDL_Event closeBox{};
  closeBox.window.type = SDL_WINDOWEVENT;
  closeBox.window.event = SDL_WINDOWEVENT_CLOSE;
  closeBox.window.windowID = main.SystemId();
  Push(closeBox);
  EventLoop().ProcessMessages();
  EXPECT_FALSE(EventLoop().Terminated());
  EXPECT_EQ(closes, 0);

  allow = true;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  EventLoop().ProcessMessages();
  EXPECT_TRUE(EventLoop().Terminated());
  EXPECT_EQ(closes, 1);

  ASSERT_TRUE(tool.Visible());
  PostMessage(tool.Handle(), WM_CLOSE);
  EventLoop().ProcessMessages();
  EXPECT_FALSE(tool.Visible());
}

// Supported means listed. Changing the mode affects full-screen windows and
// reports honestly when the mode is not available.
TEST_F(EventLoopTest, DisplayModesAreListedAndChosen) {
  std::vector<TDisplayMode> modes = ListDisplayModes();
  ASSERT_FALSE(modes.empty());
  TDisplayMode desktop = DesktopDisplayMode();
  EXPECT_GT(desktop.Width, 0);
  EXPECT_EQ(desktop.BitsPerPixel, 32);
  for (const TDisplayMode& m : modes) EXPECT_TRUE(IsDisplayModeSupported(m));
  EXPECT_FALSE(IsDisplayModeSupported({42, 37, 8, 0}));

  EXPECT_FALSE(ChangeDisplayMode({42, 37, 8, 0}));
  EXPECT_FALSE(DisplayModeChanged());
  EXPECT_EQ(CurrentDisplayMode(), desktop);

  TPlatformWindow window({.Caption = "full", .Width = 64, .Height = 64, .OpenGL = false});
  EXPECT_TRUE(window.SetFullScreen(true));
  TDisplayMode wanted = modes.back();
  wanted.RefreshRate = 0;  // any refresh rate
  ASSERT_TRUE(ChangeDisplayMode(wanted));
  EXPECT_TRUE(DisplayModeChanged());
  EXPECT_EQ(CurrentDisplayMode().Width, wanted.Width);
  RestoreDisplayMode();
  EXPECT_FALSE(DisplayModeChanged());
  EXPECT_TRUE(window.SetFullScreen(false));
  EXPECT_FALSE(window.FullScreen());
}

// The events of an OpenGL window reach the window object that follows it,
// also after the window was remade for its context's pixel format.
TEST_F(EventLoopTest, OpenGLWindowEventsFollowTheRemadeWindow) {
  std::unique_ptr<GLWindow> gl = GLWindow::Create("gl", 64, 64, false);
  ASSERT_TRUE(gl);
  TPlatformWindow window(*gl, false);
  std::vector<uint16_t> keys;
  window.OnKeyDown = [&](uint16_t& key, TShiftState) { keys.push_back(key); };
  uint32_t firstId = gl->Id();
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, 0, firstId));
  EventLoop().ProcessMessages();

  GLPixelFormat format;
  format.depthBits = 24;
  std::string error;
  std::unique_ptr<GLContext> context = GLContext::Create(*gl, format, &error);
  ASSERT_TRUE(context) << error;
  ASSERT_NE(gl->Id(), firstId);  // remade for the format
  EXPECT_EQ(window.SystemId(), gl->Id());
  Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_B, 0, gl->Id()));
  EventLoop().ProcessMessages();
  EXPECT_EQ(keys, (std::vector<uint16_t>{'A', 'B'}));
  EXPECT_EQ(window.ClientWidth(), 64);
}
