// The source view of the script tools: a text of lines with a caret and a
// selection (TSourceEditor, the model tests drive), the Pascal colouring of
// its lines, and an ImGui widget that draws it with line numbers in a
// gutter, edits it (unless read-only) and reports clicks, hovers and the
// keys its window acts on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::app {

class TSourceEditor {
 public:
  static constexpr int32_t kTabWidth = 3;

  TSourceEditor() : Lines{std::string()} {}

  // The lines joined by CR LF (no line end after the last).
  std::string Text() const;
  // Replaces the text (any line ends); the caret goes to the start.
  void SetText(std::string_view text);
  int32_t LineCount() const { return int32_t(Lines.size()); }
  const std::string& Line(int32_t y) const;

  // The caret before character x (0-based) of line y, kept inside the
  // text; select keeps the selection's anchor (or starts one).
  void SetCaret(int32_t x, int32_t y, bool select = false);
  // Selects characters [from, to) of line y; the caret at to.
  void SelectRange(int32_t y, int32_t from, int32_t to);
  bool HasSelection() const { return hasSelection_ && (anchorX_ != CaretX || anchorY_ != CaretY); }
  void ClearSelection() { hasSelection_ = false; }
  std::string SelectedText() const;
  // Selection bounds in text order (anchor and caret sorted).
  void SelectionBounds(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;

  // Editing at the caret: text replaces the selection (line ends split
  // lines); Tab fills up to the next tab stop with blanks.
  void InsertText(std::string_view text);
  void InsertTab();
  void Backspace();
  void DeleteForward();
  void NewLine();
  // Caret moves; select extends the selection.
  void MoveCaret(int32_t dx, int32_t dy, bool select);
  void Home(bool select);
  void End(bool select);

  // The first line shown moves so that the caret's line is in view.
  void ScrollToCaret();

  std::vector<std::string> Lines;  // never empty
  int32_t CaretX = 0, CaretY = 0;
  int32_t TopLine = 0;         // the first line shown
  bool ScrollPending = false;  // TopLine was set: the view scrolls to it
  int32_t VisibleLines = 20;   // lines the view shows (set by the view)
  bool ReadOnly = false;
  bool Modified = false;

 private:
  void DeleteSelection();
  bool hasSelection_ = false;
  int32_t anchorX_ = 0, anchorY_ = 0;
};

// ---- Pascal colouring

enum class TPascalTokenKind : uint8_t { Plain, Keyword, Comment, Number, String };
struct TPascalSpan {
  int32_t Start = 0, Length = 0;
  TPascalTokenKind Kind = TPascalTokenKind::Plain;
};
// The spans of one line. comment carries an open "{ }" (1) or "(* *)" (2)
// comment from the line before to the next.
std::vector<TPascalSpan> PascalSpans(std::string_view line, int32_t& comment);

// ---- the widget

// Colours as 0xRRGGBB.
struct TLineColors {
  uint32_t Background = 0, Text = 0;
};

struct TSourceViewOptions {
  int32_t FirstLineNumber = 1;  // the number the gutter shows for line 0
  // Special colours of a line (0-based): true with the colours to use.
  std::function<bool(int32_t line, TLineColors& colors)> LineColors;
  bool Focus = false;  // take the keyboard focus this frame
};

// What happened in the widget this frame.
struct TSourceViewEvents {
  int32_t GutterClickLine = -1;  // 0-based line whose gutter was clicked
  bool MouseDown = false;        // any button pressed in the text
  bool CtrlClick = false;        // a Ctrl+left click placed the caret
  bool CtrlSpace = false;        // Space pressed with exactly Ctrl
  bool ArrowKeyUp = false;       // an arrow key released while focused
  bool Edited = false;
  // The character under the mouse (line, x) and the mouse position; -1
  // when the mouse is not over text.
  int32_t HoverLine = -1, HoverX = -1;
  float MouseX = 0, MouseY = 0;
  float LineHeight = 0;
};

TSourceViewEvents DrawSourceView(const char* id, TSourceEditor& editor, const TSourceViewOptions& options);

// Delphi's standard colours.
constexpr uint32_t kClGreen = 0x008000, kClMaroon = 0x800000, kClNavy = 0x000080, kClRed = 0xFF0000,
                   kClWhite = 0xFFFFFF, kClBlack = 0x000000, kClSkyBlue = 0xA6CAF0;

}  // namespace engine::app
