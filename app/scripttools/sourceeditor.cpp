// Sections: the text model | Pascal colouring | the widget
#include "app/scripttools/sourceeditor.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/classes/classes.h"
#include "platform/keycodes.h"

namespace engine::app {

// ---- the text model -----------------------------------------------------------

std::string TSourceEditor::Text() const {
  // The break goes before each line but the first, so a text set with other line ends comes back
  // with CR LF and no extra break at the end.
  std::string text;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i) text += "\r\n";
    text += Lines[i];
  }
  return text;
}

void TSourceEditor::SetText(std::string_view text) {
  // Starts from one empty line, so even an empty text leaves a line for the caret; the editing
  // code indexes Lines[CaretY] without asking. "a\r\nb\n" becomes three lines: "a", "b" and an
  // empty one.
  Lines.assign(1, std::string());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // A CR LF pair counts as one break; a lone CR or LF counts as one too.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      Lines.emplace_back();
    } else {
      Lines.back() += c;
    }
  }
  CaretX = CaretY = TopLine = 0;
  hasSelection_ = false;
  Modified = false;
}

const std::string& TSourceEditor::Line(int32_t y) const {
  // A static string, because the method returns a reference that must stay valid after a call with
  // y out of range.
  static const std::string none;
  return y >= 0 && y < LineCount() ? Lines[size_t(y)] : none;
}

void TSourceEditor::SetCaret(int32_t x, int32_t y, bool select) {
  // The anchor is the caret's place before this move, and it is taken only when a selection
  // starts; further selecting moves keep it and shift the other end.
  if (select && !hasSelection_) {
    hasSelection_ = true;
    anchorX_ = CaretX;
    anchorY_ = CaretY;
  } else if (!select) {
    hasSelection_ = false;
  }
  // The line is settled first, since the limit for x is the length of that line.
  CaretY = std::clamp(y, 0, LineCount() - 1);
  CaretX = std::clamp(x, 0, int32_t(Lines[size_t(CaretY)].size()));
}

void TSourceEditor::SelectRange(int32_t y, int32_t from, int32_t to) {
  SetCaret(from, y, false);
  SetCaret(to, y, true);
}

void TSourceEditor::SelectionBounds(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const {
  x0 = anchorX_, y0 = anchorY_, x1 = CaretX, y1 = CaretY;
  if (y1 < y0 || (y1 == y0 && x1 < x0)) std::swap(x0, x1), std::swap(y0, y1);
}

std::string TSourceEditor::SelectedText() const {
  if (!HasSelection()) return {};
  int32_t x0, y0, x1, y1;
  SelectionBounds(x0, y0, x1, y1);
  if (y0 == y1) return Lines[size_t(y0)].substr(size_t(x0), size_t(x1 - x0));
  std::string text = Lines[size_t(y0)].substr(size_t(x0));
  for (int32_t y = y0 + 1; y < y1; ++y) text += "\r\n" + Lines[size_t(y)];
  return text + "\r\n" + Lines[size_t(y1)].substr(0, size_t(x1));
}

void TSourceEditor::DeleteSelection() {
  if (!HasSelection()) {
    // Dropping the flag here lets the next selecting move take a fresh anchor at the caret.
    hasSelection_ = false;
    return;
  }
  int32_t x0, y0, x1, y1;
  SelectionBounds(x0, y0, x1, y1);
  // Joins what precedes the selection to what follows it, then removes the lines in between. With
  // "abcd" and "efgh" selected from x 2 to x 1 of the next line, "abfgh" remains. Within one line
  // the erased range is empty.
  Lines[size_t(y0)] = Lines[size_t(y0)].substr(0, size_t(x0)) + Lines[size_t(y1)].substr(size_t(x1));
  Lines.erase(Lines.begin() + y0 + 1, Lines.begin() + y1 + 1);
  CaretX = x0, CaretY = y0;
  hasSelection_ = false;
  Modified = true;
}

void TSourceEditor::InsertText(std::string_view text) {
  if (ReadOnly) return;
  DeleteSelection();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // NewLine drops trailing spaces of the line it leaves, so inserted text of several lines
      // loses them before each break.
      NewLine();
      continue;
    }
    Lines[size_t(CaretY)].insert(size_t(CaretX), 1, c);
    ++CaretX;
  }
  Modified = true;
}

void TSourceEditor::InsertTab() {
  if (ReadOnly) return;
  // The selection goes first because the width depends on where the caret ends up. With a tab
  // width of 4, a caret at column 5 gets 3 spaces, and one at column 8 gets 4.
  DeleteSelection();
  InsertText(std::string(size_t(kTabWidth - CaretX % kTabWidth), ' '));
}

void TSourceEditor::Backspace() {
  if (ReadOnly) return;
  if (HasSelection()) return DeleteSelection();
  hasSelection_ = false;
  if (CaretX > 0) {
    Lines[size_t(CaretY)].erase(size_t(CaretX - 1), 1);
    --CaretX;
  } else if (CaretY > 0) {
    // The old length of the line above is read before the join, since it is where the caret
    // belongs afterwards.
    CaretX = int32_t(Lines[size_t(CaretY - 1)].size());
    Lines[size_t(CaretY - 1)] += Lines[size_t(CaretY)];
    Lines.erase(Lines.begin() + CaretY);
    --CaretY;
  }
  Modified = true;
}

void TSourceEditor::DeleteForward() {
  if (ReadOnly) return;
  if (HasSelection()) return DeleteSelection();
  hasSelection_ = false;
  std::string& line = Lines[size_t(CaretY)];
  if (CaretX < int32_t(line.size())) {
    line.erase(size_t(CaretX), 1);
  } else if (CaretY + 1 < LineCount()) {
    line += Lines[size_t(CaretY + 1)];
    // Erasing a later element leaves the reference to the caret's line valid.
    Lines.erase(Lines.begin() + CaretY + 1);
  }
  Modified = true;
}

void TSourceEditor::NewLine() {
  if (ReadOnly) return;
  DeleteSelection();
  std::string& line = Lines[size_t(CaretY)];
  // The tail is copied out before the line is cut. The insert below may move all the lines in
  // memory, so the reference must not be used after it.
  std::string rest = line.substr(size_t(CaretX));
  line.erase(size_t(CaretX));
  // Trailing blanks of the line left behind are dropped.
  line.erase(line.find_last_not_of(' ') == std::string::npos ? 0 : line.find_last_not_of(' ') + 1);
  Lines.insert(Lines.begin() + CaretY + 1, rest);
  ++CaretY;
  CaretX = 0;
  Modified = true;
}

void TSourceEditor::MoveCaret(int32_t dx, int32_t dy, bool select) {
  int32_t x = CaretX, y = CaretY;
  // A purely horizontal step crosses line ends: Left at column 0 goes to the end of the line
  // above, Right at the end goes to the start of the next. Other moves are left to SetCaret to
  // clamp, so Down from column 40 onto a line of 10 characters lands on column 10, and the 40 is
  // not remembered.
  if (dx < 0 && x == 0 && y > 0 && dy == 0) {
    --y;
    x = int32_t(Lines[size_t(y)].size());
  } else if (dx > 0 && x >= int32_t(Lines[size_t(y)].size()) && y + 1 < LineCount() && dy == 0) {
    ++y;
    x = 0;
  } else {
    x += dx;
    y += dy;
  }
  SetCaret(x, y, select);
}

void TSourceEditor::Home(bool select) { SetCaret(0, CaretY, select); }
void TSourceEditor::End(bool select) { SetCaret(int32_t(Lines[size_t(CaretY)].size()), CaretY, select); }

void TSourceEditor::ScrollToCaret() {
  const int32_t visible = std::max(1, VisibleLines);
  if (CaretY < TopLine) TopLine = CaretY;
  if (CaretY >= TopLine + visible) TopLine = CaretY - visible + 1;
  TopLine = std::clamp(TopLine, 0, std::max(0, LineCount() - 1));
  ScrollPending = true;
}

// ---- Pascal colouring ---------------------------------------------------------

namespace {

bool IsKeyword(std::string_view word) {
  static const char* const kWords[] = {
      "and",  "array", "begin",     "break",  "case",     "const",       "continue",   "div",   "do",   "downto",
      "else", "end",   "exit",      "for",    "function", "goto",        "if",         "label", "mod",  "not",
      "of",   "or",    "procedure", "repeat", "shl",      "shr",         "then",       "to",    "type", "until",
      "var",  "while", "xor",       "class",  "record",   "constructor", "destructor", "nil",   "true", "false"};
  for (const char* k : kWords)
    if (SameText(word, k)) return true;
  return false;
}

// The casts matter because isalpha and its kin are undefined for negative char values, which bytes
// above 127 can be.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Splits one line into coloured runs that cover it without gaps. The comment argument carries
// state between lines: 0 for none, 1 for an open brace comment, 2 for an open (* comment. Lines
// must therefore be passed in order from the top, with the same variable.
std::vector<TPascalSpan> PascalSpans(std::string_view line, int32_t& comment) {
  std::vector<TPascalSpan> spans;
  const int32_t n = int32_t(line.size());
  int32_t i = 0;
  auto push = [&](int32_t start, int32_t end, TPascalTokenKind kind) {
    if (end <= start) return;
    // Touching runs of one kind are merged, so "a + b" gives one plain span of length 5 instead of
    // five.
    if (!spans.empty() && spans.back().Kind == kind && spans.back().Start + spans.back().Length == start)
      spans.back().Length += end - start;
    else
      spans.push_back({start, end - start, kind});
  };
  // Runs to the end of the open comment (or of the line) from i.
  auto scanComment = [&](int32_t start) {
    while (i < n) {
      if (comment == 1 && line[size_t(i)] == '}') {
        ++i;
        comment = 0;
        break;
      }
      if (comment == 2 && line[size_t(i)] == '*' && i + 1 < n && line[size_t(i + 1)] == ')') {
        i += 2;
        comment = 0;
        break;
      }
      ++i;
    }
    push(start, i, TPascalTokenKind::Comment);
  };
  if (comment != 0) scanComment(0);
  while (i < n) {
    const int32_t start = i;
    const char c = line[size_t(i)];
    // Reached only outside comments and strings, so slashes inside those do not count. Such a
    // comment ends with its line and leaves the state alone.
    if (c == '/' && i + 1 < n && line[size_t(i + 1)] == '/') {
      push(start, n, TPascalTokenKind::Comment);
      break;
    }
    if (c == '{') {
      comment = 1;
      ++i;
      scanComment(start);
      continue;
    }
    if (c == '(' && i + 1 < n && line[size_t(i + 1)] == '*') {
      comment = 2;
      // Both opening characters are skipped before the search for the end, so the star in "(*)"
      // cannot also serve as the closing one.
      i += 2;
      scanComment(start);
      continue;
    }
    if (c == '\'' || c == '#') {
      // 'text' (a doubled quote stays inside), #13 character codes.
      while (i < n && (line[size_t(i)] == '\'' || line[size_t(i)] == '#')) {
        if (line[size_t(i)] == '#') {
          ++i;
          while (i < n && (IsDigit(line[size_t(i)]) || line[size_t(i)] == '$')) ++i;
          continue;
        }
        // A quoted part ends at the next quote, and the outer loop goes on if another quote or #
        // follows. So 'it''s'#13 is read as 'it', 's' and #13 but pushed as one span. A string
        // without a closing quote stops at the line's end and does not run on into the next.
        ++i;
        while (i < n && line[size_t(i)] != '\'') ++i;
        if (i < n) ++i;
      }
      push(start, i, TPascalTokenKind::String);
      continue;
    }
    if (IsDigit(c) || (c == '$' && i + 1 < n && std::isxdigit(static_cast<unsigned char>(line[size_t(i + 1)])))) {
      ++i;
      // Dots are taken in as well, so a range such as 1..10 is coloured as one number.
      while (i < n && (std::isxdigit(static_cast<unsigned char>(line[size_t(i)])) || line[size_t(i)] == '.' ||
                       line[size_t(i)] == 'e' || line[size_t(i)] == 'E'))
        ++i;
      push(start, i, TPascalTokenKind::Number);
      continue;
    }
    if (IsIdentStart(c)) {
      while (i < n && IsIdentChar(line[size_t(i)])) ++i;
      // The whole identifier is read before the lookup, so "format" is not taken for "for".
      push(start, i,
           IsKeyword(line.substr(size_t(start), size_t(i - start))) ? TPascalTokenKind::Keyword
                                                                    : TPascalTokenKind::Plain);
      continue;
    }
    // Blanks, operators and other characters go one at a time, which guarantees that the loop
    // advances.
    ++i;
    push(start, i, TPascalTokenKind::Plain);
  }
  return spans;
}

// ---- the widget --------------------------------------------------------------

namespace {

ImU32 Colour(uint32_t rgb) { return IM_COL32((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255); }

// Text drawn twice one pixel apart stands for bold.
void DrawText(ImDrawList* list, ImVec2 at, ImU32 colour, const char* begin, const char* end, bool bold) {
  list->AddText(at, colour, begin, end);
  if (bold) list->AddText(ImVec2(at.x + 1, at.y), colour, begin, end);
}

}  // namespace

// Handles one frame in a fixed order: keys, scroll position, mouse, then drawing, so that edits
// and caret moves show in the same frame. The editor is changed directly; what the caller may want
// to react to is returned as events.
TSourceViewEvents DrawSourceView(const char* id, TSourceEditor& editor, const TSourceViewOptions& options) {
  TSourceViewEvents events;
  ImGuiIO& io = ImGui::GetIO();
  const float lineHeight = ImGui::GetTextLineHeight() + 1;
  // Columns are placed by multiplying with the width of one letter, which relies on a fixed-pitch
  // font.
  const float charWidth = ImGui::CalcTextSize("M").x;
  events.LineHeight = lineHeight;
  const int32_t digits = int32_t(std::to_string(editor.LineCount() + options.FirstLineNumber).size());
  // Leaves room for one character more than the largest number plus 6 pixels. With 120 lines
  // numbered from 1 that is four characters, and never less than 20 pixels.
  const float gutter = std::max(20.0f, charWidth * float(digits + 1) + 6);

  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(255, 255, 255, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild(id, ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNav);
  // Done before the focus is read, so keys already work in the frame that asks for it.
  if (options.Focus) ImGui::SetWindowFocus();
  const bool focused = ImGui::IsWindowFocused();
  ImDrawList* list = ImGui::GetWindowDrawList();
  // This position already includes the scroll offset, so subtracting it from a screen position
  // gives a place in the whole text.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float viewHeight = ImGui::GetWindowHeight();
  editor.VisibleLines = std::max(1, int32_t(viewHeight / lineHeight));

  // Keys while focused.
  if (focused) {
    const bool shift = io.KeyShift, ctrl = io.KeyCtrl;
    bool moved = false;
    using namespace platform;
    if (ImGui::IsKeyPressed(VK_SPACE) && ctrl && !shift && !io.KeyAlt) events.CtrlSpace = true;
    if (ImGui::IsKeyPressed(VK_LEFT)) editor.MoveCaret(-1, 0, shift), moved = true;
    if (ImGui::IsKeyPressed(VK_RIGHT)) editor.MoveCaret(1, 0, shift), moved = true;
    if (ImGui::IsKeyPressed(VK_UP)) editor.MoveCaret(0, -1, shift), moved = true;
    if (ImGui::IsKeyPressed(VK_DOWN)) editor.MoveCaret(0, 1, shift), moved = true;
    if (ImGui::IsKeyPressed(VK_PRIOR)) editor.MoveCaret(0, -editor.VisibleLines, shift), moved = true;
    if (ImGui::IsKeyPressed(VK_NEXT)) editor.MoveCaret(0, editor.VisibleLines, shift), moved = true;
    if (ImGui::IsKeyPressed(VK_HOME)) editor.Home(shift), moved = true;
    if (ImGui::IsKeyPressed(VK_END)) editor.End(shift), moved = true;
    for (int key : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN})
      if (ImGui::IsKeyReleased(key)) events.ArrowKeyUp = true;
    if (!editor.ReadOnly) {
      if (ImGui::IsKeyPressed(VK_BACK)) editor.Backspace(), events.Edited = true;
      if (ImGui::IsKeyPressed(VK_DELETE)) editor.DeleteForward(), events.Edited = true;
      if (ImGui::IsKeyPressed(VK_RETURN)) editor.NewLine(), events.Edited = true;
      if (ImGui::IsKeyPressed(VK_TAB)) editor.InsertTab(), events.Edited = true;
      for (ImWchar c : io.InputQueueCharacters) {
        // A space typed with Ctrl held is the pick list's key, not text.
        if (c == ' ' && ctrl) continue;
        // Enter, Tab and Backspace are handled as keys above; their control characters are kept
        // out here. What passes fits in one byte.
        if (c >= 32 && c < 256 && c != 127) {
          const char ch = char(c);
          editor.InsertText(std::string_view(&ch, 1));
          events.Edited = true;
        }
      }
      // Emptied so that no widget drawn later in the frame takes the same characters again.
      io.InputQueueCharacters.resize(0);
    }
    if (moved || events.Edited) editor.ScrollToCaret();
  }
  // The scroll position follows the model's top line when that was set
  // (the caret moved out of view, the debugger's current line); otherwise
  // the model follows the scroll bar.
  if (editor.ScrollPending) {
    // ImGui applies this at the window's next Begin, so the present frame is still drawn at the
    // old position. Reading the scroll back now would overwrite TopLine with the old value.
    ImGui::SetScrollY(float(editor.TopLine) * lineHeight);
    editor.ScrollPending = false;
  } else {
    editor.TopLine = int32_t(ImGui::GetScrollY() / lineHeight);
  }

  // Mouse.
  const ImVec2 mouse = io.MousePos;
  events.MouseX = mouse.x;
  events.MouseY = mouse.y;
  const bool hovered = ImGui::IsWindowHovered();
  int32_t mouseLine = -1, mouseX = -1;
  bool inGutter = false;
  if (hovered) {
    mouseLine = int32_t((mouse.y - origin.y) / lineHeight);
    inGutter = mouse.x - (origin.x - ImGui::GetScrollX()) < gutter;
    mouseX = int32_t((mouse.x - origin.x - gutter) / charWidth + 0.5f);
    if (mouseLine >= 0 && mouseLine < editor.LineCount()) {
      // Truncated to find the character under the pointer, while mouseX is rounded to the nearest
      // gap between characters. At 3.7 characters the hover is on 3 and a click puts the caret at
      // 4.
      const int32_t under = int32_t((mouse.x - origin.x - gutter) / charWidth);
      if (!inGutter && under >= 0 && under < int32_t(editor.Line(mouseLine).size())) {
        events.HoverLine = mouseLine;
        events.HoverX = under;
      }
    }
    for (int b = 0; b < 3; ++b) {
      if (!ImGui::IsMouseClicked(b)) continue;
      if (inGutter) {
        // A gutter click is only reported; it neither moves the caret nor counts as MouseDown.
        if (b == 0 && mouseLine >= 0 && mouseLine < editor.LineCount()) events.GutterClickLine = mouseLine;
        continue;
      }
      events.MouseDown = true;
      if (b == 0 && mouseLine >= 0) {
        // A click below the text goes to the last line. Holding Shift extends the selection from
        // its anchor.
        editor.SetCaret(std::max(0, mouseX), std::min(mouseLine, editor.LineCount() - 1), io.KeyShift);
        events.CtrlClick = io.KeyCtrl;
      }
    }
    if (ImGui::IsMouseDragging(0) && !inGutter && mouseLine >= 0)
      editor.SetCaret(std::max(0, mouseX), std::min(mouseLine, editor.LineCount() - 1), true);
  }

  // Lines.
  int32_t comment = 0;
  const int32_t first = std::max(0, int32_t(ImGui::GetScrollY() / lineHeight));
  // The 2 covers the lines cut off at the top and bottom edges. A view 100 pixels high with lines
  // of 15 draws up to 8 lines.
  const int32_t last = std::min(editor.LineCount(), first + int32_t(viewHeight / lineHeight) + 2);
  // Only the comment state is wanted here and the spans are dropped. Without this pass, a comment
  // opened above the view would be coloured as code.
  for (int32_t y = 0; y < first; ++y) PascalSpans(editor.Line(y), comment);  // comments opened above
  // A fixed room of 400 characters stands in for measuring every line.
  const float width = std::max(ImGui::GetWindowWidth(), gutter + charWidth * 400);
  int32_t sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
  const bool selection = editor.HasSelection();
  if (selection) editor.SelectionBounds(sx0, sy0, sx1, sy1);
  for (int32_t y = first; y < last; ++y) {
    const ImVec2 at(origin.x, origin.y + float(y) * lineHeight);
    TLineColors colors{0xFFFFFF, kClBlack};
    const bool special = options.LineColors && options.LineColors(y, colors);
    if (special)
      list->AddRectFilled(ImVec2(at.x + gutter, at.y), ImVec2(at.x + width, at.y + lineHeight),
                          Colour(colors.Background));
    // Gutter.
    list->AddRectFilled(at, ImVec2(at.x + gutter, at.y + lineHeight), IM_COL32(240, 240, 240, 255));
    const std::string number = std::to_string(y + options.FirstLineNumber);
    list->AddText(ImVec2(at.x + gutter - 4 - charWidth * float(number.size()), at.y), IM_COL32(128, 128, 128, 255),
                  number.c_str());
    const std::string& line = editor.Line(y);
    // Selection.
    if (selection && y >= sy0 && y <= sy1) {
      const int32_t from = y == sy0 ? sx0 : 0;
      // One column past the end marks the selected line break, so empty lines inside a selection
      // show too.
      const int32_t to = y == sy1 ? sx1 : int32_t(line.size()) + 1;
      list->AddRectFilled(ImVec2(at.x + gutter + 2 + charWidth * float(from), at.y),
                          ImVec2(at.x + gutter + 2 + charWidth * float(to), at.y + lineHeight),
                          IM_COL32(166, 202, 240, 255));
    }
    // Text.
    for (const TPascalSpan& span : PascalSpans(line, comment)) {
      uint32_t rgb = kClBlack;
      bool bold = false;
      switch (span.Kind) {
        case TPascalTokenKind::Comment:
          rgb = kClGreen;
          break;
        case TPascalTokenKind::Number:
          rgb = kClMaroon, bold = true;
          break;
        case TPascalTokenKind::String:
          rgb = kClNavy, bold = true;
          break;
        case TPascalTokenKind::Keyword:
          bold = true;
          break;
        default:
          break;
      }
      // A special line's own text colour replaces the token colours, but bold stays.
      if (special) rgb = colors.Text;
      const char* begin = line.c_str() + span.Start;
      DrawText(list, ImVec2(at.x + gutter + 2 + charWidth * float(span.Start), at.y), Colour(rgb), begin,
               begin + span.Length, bold);
    }
  }
  // The caret blinks: shown for the first 0.6 of each second, and only with the focus.
  if (focused && std::fmod(ImGui::GetTime(), 1.0) < 0.6) {
    const ImVec2 c(origin.x + gutter + 2 + charWidth * float(editor.CaretX),
                   origin.y + float(editor.CaretY) * lineHeight);
    list->AddLine(c, ImVec2(c.x, c.y + lineHeight), IM_COL32(0, 0, 0, 255), 1.5f);
  }
  // The content's size, so that the scroll bars know it.
  ImGui::Dummy(ImVec2(width, float(editor.LineCount()) * lineHeight));
  // EndChild is due whatever BeginChild returned, so that result is not tested.
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  return events;
}

}  // namespace engine::app
