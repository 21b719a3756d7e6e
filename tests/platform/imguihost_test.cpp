// Tool windows drawn with Dear ImGui: real SDL events pushed into the
// queue reach the widgets through the event loop, and the frames are real
// pixels of the host's own OpenGL context.
#include "platform/imguihost.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "platform/gl_context.h"
#include "platform/imguidialogs.h"
#include "platform/window.h"

namespace engine::platform {
namespace {

void PushToHost(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event HostButton(uint32_t type, int x, int y, Uint8 clicks, uint32_t windowId) {
  SDL_Event e{};
  e.button.type = type;
  e.button.windowID = windowId;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = clicks;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event HostKey(uint32_t type, SDL_Scancode scancode, uint32_t windowId) {
  SDL_Event e{};
  e.key.type = type;
  e.key.windowID = windowId;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  return e;
}

std::unique_ptr<TImGuiHost> MakeHost(int w, int h) {
  TWindowOptions options;
  options.Caption = "Tool";
  options.Width = w;
  options.Height = h;
  std::string error;
  std::unique_ptr<TImGuiHost> host = TImGuiHost::Create(options, &error);
  EXPECT_TRUE(host) << error;
  EventLoop().ProcessMessages();
  return host;
}

// A window over the whole client area with a button at (10, 10), 80 x 30,
// and a text box below it.
struct TPanel {
  int clicks = 0, doubleClicks = 0;
  char text[32] = "";
  bool focusText = false;
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorPos(ImVec2(10, 10));
    if (ImGui::Button("OK", ImVec2(80, 30))) ++clicks;
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) ++doubleClicks;
    ImGui::SetCursorPos(ImVec2(10, 60));
    if (focusText) ImGui::SetKeyboardFocusHere();
    focusText = false;
    ImGui::InputText("##text", text, sizeof text);
    ImGui::End();
  }
};

// A press and its release that arrive between two frames still click once;
// a second press counted as double by the window system is a double click
// however slow the frames; a press outside the button clicks nothing.
TEST(ImGuiHost, PushedMouseEventsClickTheWidgets) {
  auto host = MakeHost(200, 120);
  ASSERT_TRUE(host);
  uint32_t id = host->Window().SystemId();
  TPanel panel;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(host->Frame([&] { panel.Draw(); }));
  };
  frames(2);
  PushToHost(HostButton(SDL_MOUSEBUTTONDOWN, 40, 20, 1, id));
  PushToHost(HostButton(SDL_MOUSEBUTTONUP, 40, 20, 1, id));
  EventLoop().ProcessMessages();
  frames(3);
  EXPECT_EQ(panel.clicks, 1);
  EXPECT_EQ(host->PendingInput(), 0u);

  PushToHost(HostButton(SDL_MOUSEBUTTONDOWN, 40, 20, 1, id));
  PushToHost(HostButton(SDL_MOUSEBUTTONUP, 40, 20, 1, id));
  PushToHost(HostButton(SDL_MOUSEBUTTONDOWN, 40, 20, 2, id));
  PushToHost(HostButton(SDL_MOUSEBUTTONUP, 40, 20, 2, id));
  EventLoop().ProcessMessages();
  frames(6);
  EXPECT_EQ(panel.clicks, 3);
  EXPECT_EQ(panel.doubleClicks, 1);

  PushToHost(HostButton(SDL_MOUSEBUTTONDOWN, 150, 20, 1, id));
  PushToHost(HostButton(SDL_MOUSEBUTTONUP, 150, 20, 1, id));
  EventLoop().ProcessMessages();
  frames(3);
  EXPECT_EQ(panel.clicks, 3);
}

// Typed text reaches the focused text box, and edit keys act on it.
TEST(ImGuiHost, TypedTextAndEditKeysReachTheFocusedTextBox) {
  auto host = MakeHost(200, 120);
  ASSERT_TRUE(host);
  uint32_t id = host->Window().SystemId();
  TPanel panel;
  panel.focusText = true;
  for (int i = 0; i < 2; ++i) host->Frame([&] { panel.Draw(); });
  SDL_Event text{};
  text.text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  std::snprintf(text.text.text, sizeof text.text.text, "abc");
  PushToHost(text);
  PushToHost(HostKey(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, id));
  PushToHost(HostKey(SDL_KEYUP, SDL_SCANCODE_BACKSPACE, id));
  EventLoop().ProcessMessages();
  for (int i = 0; i < 4; ++i) host->Frame([&] { panel.Draw(); });
  EXPECT_STREQ(panel.text, "ab");
}

// The frame is drawn by the host's own context, whose pixels are the
// widgets', and the context that was current before is current after it.
TEST(ImGuiHost, FramesAreRealPixelsAndLeaveTheCallersContextCurrent) {
  std::string error;
  std::unique_ptr<GLWindow> otherWindow = GLWindow::Create("other", 16, 16, false, &error);
  ASSERT_TRUE(otherWindow) << error;
  std::unique_ptr<GLContext> other = GLContext::Create(*otherWindow, GLPixelFormat{}, &error);
  ASSERT_TRUE(other) << error;
  auto host = MakeHost(100, 60);
  ASSERT_TRUE(host);
  EXPECT_EQ(GLContext::Current(), other.get());
  ASSERT_TRUE(host->Render([] {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddRectFilled(ImVec2(10, 10), ImVec2(30, 20), IM_COL32(255, 0, 0, 255));
    list->AddRectFilled(ImVec2(50, 40), ImVec2(60, 50), IM_COL32(0, 0, 255, 255));
  }));
  EXPECT_EQ(GLContext::Current(), other.get());
  EXPECT_EQ(host->PixelAt(15, 12), 0xFF0000u);
  EXPECT_EQ(host->PixelAt(55, 45), 0x0000FFu);
  EXPECT_NE(host->PixelAt(40, 30), 0xFF0000u);
  EXPECT_EQ(host->PixelAt(100, 0), 0u);  // outside
  host->Present();
  EXPECT_EQ(GLContext::Current(), other.get());
}

// The message boxes and input boxes drawn with ImGui, answered by real
// events pushed while they wait. A box of n buttons centres them, 80 pixels
// wide with 8 between, 22 pixels above the bottom edge.
void ClickBoxButton(uint32_t id, int32_t w, int32_t h, size_t index, size_t count) {
  int32_t row = int32_t(count) * 88 - 8;
  int32_t x = (w - row) / 2 + int32_t(index) * 88 + 40;
  PushToHost(HostButton(SDL_MOUSEBUTTONDOWN, x, h - 22, 1, id));
  PushToHost(HostButton(SDL_MOUSEBUTTONUP, x, h - 22, 1, id));
}

void PressKey(uint32_t id, SDL_Scancode key) {
  PushToHost(HostKey(SDL_KEYDOWN, key, id));
  PushToHost(HostKey(SDL_KEYUP, key, id));
}

TEST(ImGuiMessageBoxes, AnswerTheButtonPressedByMouseKeyOrClose) {
  const std::vector<TModalResult> yesNoCancel = {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel};
  struct Case {
    const char* name;
    std::vector<TModalResult> buttons;
    std::function<void(TImGuiHost&)> act;
    TModalResult expected;
  };
  auto click = [](size_t index, size_t count) {
    return [=](TImGuiHost& h) {
      ClickBoxButton(h.Window().SystemId(), h.Window().ClientWidth(), h.Window().ClientHeight(), index, count);
    };
  };
  for (const Case& c : {
           Case{"second of three clicked", yesNoCancel, click(1, 3), TModalResult::mrNo},
           Case{"third of three clicked", yesNoCancel, click(2, 3), TModalResult::mrCancel},
           Case{"Return presses the first", yesNoCancel,
                [](TImGuiHost& h) { PressKey(h.Window().SystemId(), SDL_SCANCODE_RETURN); }, TModalResult::mrYes},
           Case{"Escape presses Cancel", yesNoCancel,
                [](TImGuiHost& h) { PressKey(h.Window().SystemId(), SDL_SCANCODE_ESCAPE); }, TModalResult::mrCancel},
           Case{"closing answers Cancel", yesNoCancel, [](TImGuiHost& h) { h.Window().Close(); },
                TModalResult::mrCancel},
           Case{"closing a lone OK answers OK", {}, [](TImGuiHost& h) { h.Window().Close(); }, TModalResult::mrOk},
           Case{"Yes and No only: Escape does nothing, a click does",
                {TModalResult::mrYes, TModalResult::mrNo},
                [](TImGuiHost& h) {
                  PressKey(h.Window().SystemId(), SDL_SCANCODE_ESCAPE);
                  ClickBoxButton(h.Window().SystemId(), h.Window().ClientWidth(), h.Window().ClientHeight(), 1, 2);
                },
                TModalResult::mrNo},
       }) {
    SCOPED_TRACE(c.name);
    TImGuiMessageService service;
    int32_t frames = 0;
    service.OnFrame = [&](TImGuiHost& host, int32_t frame) {
      frames = frame;
      if (frame == 2) c.act(host);
      ASSERT_LT(frame, 200) << "the box never answered";
    };
    TMessageRequest request{
        "Caption", "Apply the changes?", TMsgDlgType::mtConfirmation, c.buttons, {"Ja", "Nein", "Abbrechen"}};
    EXPECT_EQ(service.ShowMessage(request), c.expected);
    EXPECT_LT(frames, 200);
  }
}

TEST(ImGuiMessageBoxes, ButtonLabelsFallBackToTheStandardTexts) {
  TMessageRequest request{
      "c", "t", TMsgDlgType::mtCustom, {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel}, {"Oui", ""}};
  EXPECT_EQ(ButtonLabel(request, 0), "Oui");
  EXPECT_EQ(ButtonLabel(request, 1), "No");
  EXPECT_EQ(ButtonLabel(request, 2), "Cancel");
  EXPECT_STREQ(StandardButtonText(TModalResult::mrOk), "OK");
}

TEST(ImGuiMessageBoxes, InputBoxesTakeTypedTextOrGiveTheDefaultWhenCancelled) {
  struct Case {
    const char* name;
    std::function<void(uint32_t id)> act;
    bool ok;
    std::string text;
  };
  auto type = [](const char* typed, SDL_Scancode end) {
    return [=](uint32_t id) {
      SDL_Event e{};
      e.text.type = SDL_TEXTINPUT;
      e.text.windowID = id;
      std::snprintf(e.text.text, sizeof e.text.text, "%s", typed);
      PushToHost(e);
      PressKey(id, end);
    };
  };
  // The default text starts selected: typing replaces it.
  for (const Case& c : {Case{"typed and Return", type("xy", SDL_SCANCODE_RETURN), true, "xy"},
                        Case{"typed and Escape", type("xy", SDL_SCANCODE_ESCAPE), false, "default"}}) {
    SCOPED_TRACE(c.name);
    TImGuiMessageService service;
    service.OnFrame = [&](TImGuiHost& host, int32_t frame) {
      if (frame == 3) c.act(host.Window().SystemId());
      ASSERT_LT(frame, 200) << "the box never answered";
    };
    std::string text;
    EXPECT_EQ(service.AskText("Address", "The server's address:", "default", text), c.ok);
    EXPECT_EQ(text, c.text);
  }
  // Nobody to answer under the off-screen driver: no box.
  TImGuiMessageService unattended;
  std::string text;
  EXPECT_FALSE(unattended.AskText("Address", "The server's address:", "default", text));
  EXPECT_EQ(text, "default");
  EXPECT_EQ(unattended.ShowMessage({"c", "t", TMsgDlgType::mtConfirmation, {TModalResult::mrNo, TModalResult::mrYes}}),
            TModalResult::mrNone);
}

}  // namespace
}  // namespace engine::platform
