// Keys typed from a text, in the classic SendKeys grammar:
//
//   text    := { item }
//   item    := modifier | "(" { item } ")" | "~" | "{" name [ " " count ] "}" | character
//   modifier:= "+" (Shift) | "^" (Ctrl) | "%" (Alt)
//
// A modifier stays down for the next key only; modifiers written just
// before a group stay down until the group closes. "~" types Enter. A name
// in braces (up to 20 characters, upper-cased) of one character types that
// character, a longer one a key of the table below; "{{}" and "{}}" type
// the braces themselves; a count repeats the key (cut to 100). A brace
// left open shows "No Close" and stops; an unknown name shows "Invalid Key
// Name" and types nothing for it. Any other character is typed with the
// key and Shift state the keyboard layout gives it ("Invalid KeyName" when
// none does). NUMLOCK flips Num Lock instead of sending a key.
//
// Every key goes down and up into the engine's own event queue
// (platform/inputsynth.h); printable characters without Ctrl or Alt also
// arrive as typed text.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "base/files/log.h"
#include "platform/events.h"
#include "platform/inputsynth.h"
#include "platform/keycodes.h"
#include "platform/messages.h"
#include "scriptapi/editor/editor.h"

namespace engine::scriptapi {

namespace editor_sendkeys {
namespace {

using namespace engine::platform;

struct TKeyName {
  const char* Name;
  uint8_t Code;
};
// Sorted for the binary search.
constexpr std::array<TKeyName, 41> kKeyNames = {{
    {"BACKSPACE", 8}, {"BKSP", 8},    {"BREAK", 3},        {"BS", 8},        {"CAPSLOCK", 20}, {"CLEAR", 12},
    {"DEL", 46},      {"DELETE", 46}, {"DOWN", 40},        {"END", 35},      {"ENTER", 13},    {"ESC", 27},
    {"ESCAPE", 27},   {"F1", 112},    {"F10", 121},        {"F11", 122},     {"F12", 123},     {"F13", 124},
    {"F14", 125},     {"F15", 126},   {"F16", 127},        {"F2", 113},      {"F3", 114},      {"F4", 115},
    {"F5", 116},      {"F6", 117},    {"F7", 118},         {"F8", 119},      {"F9", 120},      {"HELP", 47},
    {"HOME", 36},     {"INS", 45},    {"LEFT", 37},        {"NUMLOCK", 144}, {"PGDN", 34},     {"PGUP", 33},
    {"PRTSC", 42},    {"RIGHT", 39},  {"SCROLLLOCK", 145}, {"TAB", 9},       {"UP", 38},
}};

constexpr bool Sorted() {
  for (size_t i = 1; i < kKeyNames.size(); ++i)
    if (std::string_view(kKeyNames[i - 1].Name) >= std::string_view(kKeyNames[i].Name)) return false;
  return true;
}
static_assert(Sorted(), "the key names are binary-searched: keep them sorted");

constexpr size_t kMaxNameLength = 20;

void Show(const char* text) {
  LogInfo(std::string("SendKeys: ") + text);
  TMessageRequest request;
  request.Caption = "SendKeys";
  request.Text = text;
  request.Kind = TMsgDlgType::mtError;
  MessageService().ShowMessage(request);
}

class TTyper {
 public:
  explicit TTyper(bool wait) : wait_(wait) {}
  ~TTyper() {
    // Whatever a text left held goes up.
    for (uint8_t m : pending_) Key(m, false);
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
      for (uint8_t m : *it) Key(m, false);
  }

  void Modifier(uint8_t code) {
    if (Held(code)) return;
    Key(code, true);
    pending_.push_back(code);
  }
  void OpenGroup() {
    groups_.push_back(std::move(pending_));
    pending_.clear();
  }
  void CloseGroup() {
    ReleasePending();
    if (groups_.empty()) return;
    for (uint8_t m : groups_.back()) Key(m, false);
    groups_.pop_back();
  }
  // One key down and up; printable characters also as text. Then the
  // modifiers for the next key only go up.
  void Type(uint8_t code, char text, int32_t times = 1) {
    for (int32_t i = 0; i < times; ++i) {
      Key(code, true);
      if (text && !Held(VK_CONTROL) && !Held(VK_MENU)) Text(text);
      Key(code, false);
    }
    ReleasePending();
  }
  // A character by the layout: Shift added around it when it needs one.
  bool TypeChar(char c, int32_t times = 1) {
    uint8_t code = 0;
    bool shift = false;
    if (!CharToVirtualKey(c, code, shift)) return false;
    const bool addShift = shift && !Held(VK_SHIFT);
    if (addShift) Key(VK_SHIFT, true);
    uint8_t states[256];
    std::memset(states, 0, sizeof states);
    if (Held(VK_SHIFT)) states[VK_SHIFT] = 0x80;
    const char typed = VirtualKeyToChar(code, states);
    Type(code, typed >= 32 ? typed : 0, times);
    if (addShift) Key(VK_SHIFT, false);
    return true;
  }

 private:
  bool Held(uint8_t code) const { return SynthesizedModifierDown(code); }
  void Key(uint8_t code, bool down) {
    SynthesizeKey(code, down);
    Pump();
  }
  void Text(char c) {
    SynthesizeText(c);
    Pump();
  }
  void Pump() {
    if (wait_) EventLoop().ProcessMessages();
  }
  void ReleasePending() {
    for (uint8_t m : pending_) Key(m, false);
    pending_.clear();
  }

  bool wait_;
  std::vector<uint8_t> pending_;              // down for the next key only
  std::vector<std::vector<uint8_t>> groups_;  // down until their group closes
};

}  // namespace
}  // namespace editor_sendkeys

int32_t SendKeysKeyCode(std::string_view name) {
  auto it = std::lower_bound(
      editor_sendkeys::kKeyNames.begin(), editor_sendkeys::kKeyNames.end(), name,
      [](const editor_sendkeys::TKeyName& k, std::string_view n) { return std::string_view(k.Name) < n; });
  return it != editor_sendkeys::kKeyNames.end() && name == it->Name ? it->Code : 0;
}

bool SendKeys(std::string_view text, bool wait) {
  editor_sendkeys::TTyper typer(wait);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '+':
        typer.Modifier(platform::VK_SHIFT);
        continue;
      case '^':
        typer.Modifier(platform::VK_CONTROL);
        continue;
      case '%':
        typer.Modifier(platform::VK_MENU);
        continue;
      case '(':
        typer.OpenGroup();
        continue;
      case ')':
        typer.CloseGroup();
        continue;
      case '~':
        typer.Type(platform::VK_RETURN, 0);
        continue;
      case '{':
        break;
      default:
        if (!typer.TypeChar(c)) editor_sendkeys::Show("Invalid KeyName");
        continue;
    }
    // A braced name: "{{}" and "{}}" type the braces.
    if (text.substr(i, 3) == "{{}" || text.substr(i, 3) == "{}}") {
      typer.TypeChar(text[i + 1]);
      i += 2;
      continue;
    }
    const size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) {
      editor_sendkeys::Show("No Close");
      return false;
    }
    std::string inside(text.substr(i + 1, close - i - 1));
    i = close;
    int32_t times = 1;
    if (const size_t blank = inside.find(' '); blank != std::string::npos) {
      const std::string count = inside.substr(blank + 1);
      int32_t n = 0;
      const auto [at, error] = std::from_chars(count.data(), count.data() + count.size(), n);
      if (error == std::errc() && at == count.data() + count.size()) times = std::clamp(n, 0, kMaxSendKeysRepeat);
      if (error == std::errc::result_out_of_range) times = kMaxSendKeysRepeat;
      inside.resize(blank);
    }
    if (inside.empty() || inside.size() > editor_sendkeys::kMaxNameLength) {
      editor_sendkeys::Show("Invalid Key Name");
      continue;
    }
    if (inside.size() == 1) {
      if (!typer.TypeChar(inside[0], times)) editor_sendkeys::Show("Invalid Key Name");
      continue;
    }
    for (char& ch : inside) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const int32_t code = SendKeysKeyCode(inside);
    if (!code) {
      editor_sendkeys::Show("Invalid Key Name");
      continue;
    }
    if (code == platform::VK_NUMLOCK) {
      for (int32_t k = 0; k < times; ++k) platform::ToggleNumLock();
      continue;
    }
    typer.Type(uint8_t(code), 0, times);
  }
  return true;
}

}  // namespace engine::scriptapi
