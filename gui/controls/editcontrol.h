// The GUI's text field: an image control whose caption the player edits
// with the keyboard while it has the focus, single-line or multi-line
// (lines end with a carriage return).
//
// Sections: caret blinking | TXEditControl
//
// A caret character (EditChar) is drawn inside the text before position
// SelStart, and the text scrolls sideways (TextScrollX) so that the caret
// stays inside the control: the bitmap font tells where each character
// ended, and the next frame draws with the corrected offset. An outline
// font reports no characters, so its text never scrolls. Typing obeys
// MaxLength and EditFilter; Ctrl+V pastes the system's clipboard past both.
// The background switches between the NormalMat and HoverMat library
// materials as the pointer enters and leaves.
//
// Positions count from 1: the caret stands before character SelStart; 0
// and 1 both mean before the first character, length + 1 after the last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/gui/guiimage.h"

namespace engine {

// ---------------------------------------------------------------------------
// Caret blinking

// Shared by every edit control of the program: only the focused control
// draws a caret, and only one control has the focus, so a control that
// gains it goes on with the phase where the last one stopped (after the
// quarter-second restart of the focus entry).
struct TXCaretBlink {
  bool Visible = true;  // in the shown phase
  float TimeLeft = 0;   // seconds left in the phase
};
TXCaretBlink& CaretBlink();

// The seconds the caret shows after a key or a focus entry, and the length
// of each blink phase after that.
inline constexpr float CaretKeyShowTime = 0.25f, CaretBlinkPhase = 0.5f;
// The most UTF-8 bytes a paste takes from the clipboard.
inline constexpr size_t MaxPasteBytes = 64 * 1024;

// ---------------------------------------------------------------------------
// TXEditControl

class TXEditControl : public TKRTImageGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TXEditControl)
  // Takes the mouse, keys and the focus; the bar caret, no filter.
  explicit TXEditControl(TComponent* owner = nullptr);

  std::string NormalMat;  // library material while the pointer is elsewhere
  std::string HoverMat;   // library material while the pointer is over the control
  // The caret's position (see the header); stored as given by records,
  // clamped by SetSelStart.
  int32_t SelStart = 0;
  char EditChar = '|';
  int32_t MaxLength = 0;   // the most characters typing makes; 0: no limit
  std::string EditFilter;  // the characters that may be typed; empty: every printable one
  // Added to the drawn text's x so that the caret stays in view; 0
  // whenever SelStart is 1 or less.
  float TextScrollX = 0;
  bool MultiLineMode = false;  // Enter (13) is typed like a printable character

  // Clamped to 0 .. length + 1.
  void SetSelStart(int32_t value);
  // A limit below the text's length cuts the text; SelStart stays.
  void SetMaxLength(int32_t value);
  // Stores the name; applied at once unless the pointer is over the
  // control (normal), or only while it is (hover).
  void SetNormalMat(const std::string& name);
  void SetHoverMat(const std::string& name);
  // The first character of a non-empty text; an empty one changes nothing.
  void SetEditChar(std::string_view text);

  // The text cut to MaxLength, the caret after it. The caption is always
  // the drawn text (never the wide text).
  void SetText(std::string_view text) override;

  // --- Input
  // Typing: after the base step (whose event may change the character).
  void DoKeyPress(char& key) override;
  // The editing keys, on the press and every repeat.
  void DoKeyRepeat(uint16_t& key, platform::TShiftState shift) override;
  // The caret shows for a quarter second.
  void DoEnter() override;
  void DoMouseEnter(platform::TShiftState shift, int32_t x, int32_t y) override;
  void DoMouseLeave(platform::TShiftState shift, int32_t x, int32_t y) override;

  // --- Frame and drawing
  // The caret's blink step while focused, then the base step.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The image at once (never through an instance pool), then the text with
  // the caret, clipped to the logic rectangle.
  void RenderContent2D(TRenderContextInfo& ctx) override;

  // --- Records: EditChar (1 byte), SelStart and MaxLength (int32) lead the
  // stream before the base fields; a text read is not cut to MaxLength.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) const override;
  // Keys "SelStart", "EditChar", "MaxLength", "EditFilter", "NormalMat",
  // "HoverMat"; a reset leaves the two materials.
  void LoadFromParser(const TKRTParserStruct* node, bool reset) override;
  void SaveToParser(TKRTParserStruct* node) const override;
  // From another edit control also SelStart, EditChar, MaxLength, the
  // filter and the materials (not MultiLineMode, not the scroll).
  void Assign(const TPersistent* source) override;

 private:
  void InsertAt(std::string_view text);
  void Paste();
  void ResetScrollAtStart();
  // The per-character step of the bitmap font while drawing: the pen back
  // over a drawn caret, and TextScrollX moved so that the caret lies inside
  // the control next frame.
  void TrackCaret(TKRTCustomBitmapFont* font, int32_t textPos, float& x, const TKRTCharInfo* info);

  bool loading_ = false;  // records set the caption without SetText's cut
};

}  // namespace engine
