#include "gui/controls/editcontrol.h"

#include <algorithm>

#include "base/classes/classes.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"
#include "platform/desktop.h"
#include "platform/keycodes.h"
#include "scene/text/bitmapfont.h"
#include "scene/text/widestrings.h"

namespace engine {

using platform::TShiftState;

// ---------------------------------------------------------------------------
// Caret blinking

TXCaretBlink& CaretBlink() {
  static TXCaretBlink blink;
  return blink;
}

namespace {

// Holds the object's change notices for a scope.
class ChangesHeld {
 public:
  explicit ChangesHeld(TKRTBaseSceneObject& object) : object_(object) { object_.HoldChanges(); }
  ~ChangesHeld() { object_.ReleaseChanges(); }
  ChangesHeld(const ChangesHeld&) = delete;
  ChangesHeld& operator=(const ChangesHeld&) = delete;

 private:
  TKRTBaseSceneObject& object_;
};

// Sets a flag for a scope.
class FlagSet {
 public:
  explicit FlagSet(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagSet() { flag_ = false; }
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

 private:
  bool& flag_;
};

void RestartCaret() {
  CaretBlink().Visible = true;
  CaretBlink().TimeLeft = CaretKeyShowTime;
}

// Index of position pos (from 1) in a text of length n: 0 and below insert
// before the first character, past the end after the last.
size_t InsertIndex(int32_t pos, size_t n) { return size_t(std::clamp<int64_t>(int64_t(pos) - 1, 0, int64_t(n))); }

}  // namespace

// ---------------------------------------------------------------------------
// TXEditControl

TXEditControl::TXEditControl(TComponent* owner) : TKRTImageGuiControl(owner) {
  Events |= ControlEventBit(TKRTControlEvent::ceMouse) | ControlEventBit(TKRTControlEvent::ceKeyPress) |
            ControlEventBit(TKRTControlEvent::ceFocuseAble);
}

void TXEditControl::ResetScrollAtStart() {
  if (SelStart <= 1) TextScrollX = 0;
}

void TXEditControl::SetSelStart(int32_t value) {
  SelStart = std::clamp<int32_t>(value, 0, int32_t(Caption().size()) + 1);
  ResetScrollAtStart();
}

void TXEditControl::SetMaxLength(int32_t value) {
  MaxLength = value;
  if (value > 0 && Caption().size() > size_t(value))
    TKRTImageGuiControl::SetText(std::string_view(Caption()).substr(0, size_t(value)));
}

void TXEditControl::SetNormalMat(const std::string& name) {
  NormalMat = name;
  const TKRTGuiState* state = GuiState();
  if (!state || state->HoverControl != this) SetLibMaterialName(name);
}

void TXEditControl::SetHoverMat(const std::string& name) {
  HoverMat = name;
  const TKRTGuiState* state = GuiState();
  if (state && state->HoverControl == this) SetLibMaterialName(name);
}

void TXEditControl::SetEditChar(std::string_view text) {
  if (!text.empty()) EditChar = text[0];
}

void TXEditControl::SetText(std::string_view text) {
  if (loading_) {
    TKRTImageGuiControl::SetText(text);
    return;
  }
  if (MaxLength > 0 && text.size() > size_t(MaxLength)) text = text.substr(0, size_t(MaxLength));
  TKRTImageGuiControl::SetText(text);
  SelStart = int32_t(text.size()) + 1;
  ResetScrollAtStart();
}

// The caret ends up after the inserted text, also from 0 (before the first
// character, where it would otherwise stay and put each key in front).
void TXEditControl::InsertAt(std::string_view text) {
  std::string caption = Caption();
  const size_t index = InsertIndex(SelStart, caption.size());
  caption.insert(index, text);
  TKRTImageGuiControl::SetText(caption);
  SelStart = int32_t(index + text.size()) + 1;
}

// Text from other programs: up to its first zero byte and at most
// MaxPasteBytes, converted to the engine's 8-bit text as every wide text
// of the GUI is. Neither the filter nor the limit applies.
void TXEditControl::Paste() {
  const std::string text = WideToAnsi(Utf8ToWide(platform::ClipboardText(MaxPasteBytes)));
  if (!text.empty()) InsertAt(text);
}

// --- Input

void TXEditControl::DoKeyPress(char& key) {
  TKRTImageGuiControl::DoKeyPress(key);
  RestartCaret();
  const auto code = static_cast<unsigned char>(key);
  const bool enter = code == 13 && MultiLineMode;
  if (code <= 31 && !enter) return;
  if (MaxLength > 0 && Caption().size() >= size_t(MaxLength)) return;
  if (!EditFilter.empty() && EditFilter.find(key) == std::string::npos && !enter) return;
  InsertAt(std::string_view(&key, 1));
}

void TXEditControl::DoKeyRepeat(uint16_t& key, TShiftState shift) {
  TKRTImageGuiControl::DoKeyRepeat(key, shift);
  RestartCaret();
  std::string caption = Caption();
  const int32_t length = int32_t(caption.size());
  switch (key) {
    case platform::VK_BACK:
      if (SelStart > 1) {
        if (SelStart - 1 <= length) {
          caption.erase(size_t(SelStart - 2), 1);
          TKRTImageGuiControl::SetText(caption);
        }
        --SelStart;
      }
      break;
    case platform::VK_END:
      SelStart = length + 1;
      break;
    case platform::VK_HOME:
      if (SelStart > 1) SelStart = 1;
      break;
    case platform::VK_LEFT:
      if (SelStart > 1) --SelStart;
      break;
    case platform::VK_UP: {
      // To the end of the line before the nearest carriage return at or
      // before the caret; the start when there is none.
      int32_t found = 0;
      for (int32_t k = std::min(SelStart, length); k >= 1 && !found; --k)
        if (caption[size_t(k - 1)] == 13) found = k;
      SelStart = found ? found - 1 : 1;
      break;
    }
    case platform::VK_RIGHT:
      if (SelStart < length + 1) ++SelStart;
      break;
    case platform::VK_DOWN: {
      // Past the nearest carriage return at or after the caret, but not
      // past the text's last character; the end when there is none.
      int32_t found = 0;
      for (int32_t k = std::max(SelStart, 1); k <= length && !found; ++k)
        if (caption[size_t(k - 1)] == 13) found = k;
      SelStart = found ? std::min(found + 1, length) : length + 1;
      break;
    }
    case platform::VK_DELETE:
      if (SelStart >= 1 && length >= SelStart) {
        caption.erase(size_t(SelStart - 1), 1);
        TKRTImageGuiControl::SetText(caption);
      }
      break;
    case 'V':
      if (shift & platform::ssCtrl) Paste();
      break;
    default:
      break;
  }
  ResetScrollAtStart();
}

void TXEditControl::DoEnter() {
  TKRTImageGuiControl::DoEnter();
  RestartCaret();
}

void TXEditControl::DoMouseEnter(TShiftState shift, int32_t x, int32_t y) {
  TKRTImageGuiControl::DoMouseEnter(shift, x, y);
  SetLibMaterialName(HoverMat);
}

void TXEditControl::DoMouseLeave(TShiftState shift, int32_t x, int32_t y) {
  TKRTImageGuiControl::DoMouseLeave(shift, x, y);
  SetLibMaterialName(NormalMat);
}

// --- Frame and drawing

void TXEditControl::ProgressFrame(const TKRTProgressTimes& times) {
  if (IsFocused()) {
    TXCaretBlink& blink = CaretBlink();
    blink.TimeLeft -= float(times.DeltaTime);
    if (blink.TimeLeft <= 0) {
      blink.Visible = !blink.Visible;
      blink.TimeLeft = CaretBlinkPhase;
    }
  }
  TKRTImageGuiControl::ProgressFrame(times);
}

void TXEditControl::TrackCaret(TKRTCustomBitmapFont* font, int32_t textPos, float& x, const TKRTCharInfo* info) {
  if (textPos != SelStart || LogicWidth() <= 0) return;
  // With the caret drawn the character at SelStart is the caret itself:
  // the pen goes back to its left edge, so that the caret lies over the
  // text instead of pushing the rest to the right.
  if (CaretBlink().Visible && info) x -= float(info->Width + font->HSpace());
  if (x > float(LogicWidth()))
    TextScrollX = float(LogicWidth()) - (x - TextScrollX);
  else if (x < 0)
    TextScrollX -= x;
}

void TXEditControl::RenderContent2D(TRenderContextInfo& ctx) {
  if (!GetMaterialName().empty()) RenderImage(ctx);
  if (!BitmapFont() && !SpaceText()) return;
  TRect previous{};
  bool clipped = false;
  if (!PushLogicClipRect(ctx, previous, clipped)) return;
  const bool focused = IsFocused();
  std::string text = Caption();
  if (focused && CaretBlink().Visible) text.insert(InsertIndex(SelStart, text.size()), 1, EditChar);
  TKRTFontCharEvent onGlyph;
  if (focused)
    onGlyph = [this](TKRTCustomBitmapFont* font, int32_t textPos, float& x, float, const TKRTCharInfo* info) {
      TrackCaret(font, textPos, x, info);
    };
  DrawText(ctx, CurrentTextColor(), TextScrollX, 0, text, LogicWidth(), LogicHeight(), onGlyph);
  if (clipped) PopGuiClipRect(ctx, previous);
}

// --- Records

void TXEditControl::LoadFromStream(TStream* stream) {
  if (!stream) return;
  ChangesHeld held(*this);
  EditChar = char(stream->ReadValue<uint8_t>());
  SelStart = stream->ReadValue<int32_t>();
  MaxLength = stream->ReadValue<int32_t>();
  FlagSet loading(loading_);
  TKRTImageGuiControl::LoadFromStream(stream);
}

void TXEditControl::SaveToStream(TStream* stream) const {
  if (!stream) return;
  stream->WriteValue(uint8_t(EditChar));
  stream->WriteValue(SelStart);
  stream->WriteValue(MaxLength);
  TKRTImageGuiControl::SaveToStream(stream);
}

void TXEditControl::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  if (!node) return;
  ChangesHeld held(*this);
  if (reset) {
    SelStart = 0;
    EditChar = '|';
    MaxLength = 0;
    EditFilter.clear();
  }
  SelStart = node->ReadInteger("SelStart", SelStart);
  SetEditChar(node->ReadString("EditChar", ""));
  MaxLength = node->ReadInteger("MaxLength", MaxLength);
  EditFilter = node->ReadString("EditFilter", EditFilter);
  NormalMat = node->ReadString("NormalMat", NormalMat);
  HoverMat = node->ReadString("HoverMat", HoverMat);
  FlagSet loading(loading_);
  TKRTImageGuiControl::LoadFromParser(node, reset);
}

void TXEditControl::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  node->WriteInteger("SelStart", SelStart);
  node->WriteString("EditChar", std::string(1, EditChar));
  node->WriteInteger("MaxLength", MaxLength);
  node->WriteString("EditFilter", EditFilter);
  node->WriteString("NormalMat", NormalMat);
  node->WriteString("HoverMat", HoverMat);
  TKRTImageGuiControl::SaveToParser(node);
}

void TXEditControl::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TXEditControl*>(source);
  if (!src || src == this) {
    TKRTImageGuiControl::Assign(source);
    return;
  }
  ChangesHeld held(*this);
  SelStart = src->SelStart;
  EditChar = src->EditChar;
  MaxLength = src->MaxLength;
  EditFilter = src->EditFilter;
  NormalMat = src->NormalMat;
  HoverMat = src->HoverMat;
  TKRTImageGuiControl::Assign(source);
}

}  // namespace engine
