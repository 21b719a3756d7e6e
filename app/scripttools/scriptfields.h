// The completion list of the script console: a small tool window listing
// the functions, constants, variables and types the script host declares,
// filtered by the text in its edit box; Enter or a double click chooses
// one. It also gives the console a function's declaration by name.
//
// TFrmScriptFields is the model (tests drive it directly); the window
// draws it with Dear ImGui.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class TDSBaseObject;
class TDSUnit;
}  // namespace engine

namespace engine::app {

class TToolWindow;

struct TScriptFieldLine {
  std::string Text;                 // a symbol's description, or a heading
  TDSBaseObject* Symbol = nullptr;  // nullptr on headings; owned by its unit
};

class TFrmScriptFields {
 public:
  static constexpr int32_t kWidth = 478, kHeight = 201;

  // Lists the units given; none: the script host's unit.
  explicit TFrmScriptFields(std::vector<TDSUnit*> units = {});
  ~TFrmScriptFields();
  TFrmScriptFields(const TFrmScriptFields&) = delete;
  TFrmScriptFields& operator=(const TFrmScriptFields&) = delete;

  // Shows the window with Text in the edit box (selected, focused) and
  // fills the list.
  void ShowFiltered(const std::string& text);
  // The description of the first function named so (letter case ignored,
  // the name trimmed); empty for none or an empty name. Only functions.
  std::string Declaration(const std::string& name) const;
  // Hands a choice to OnChoose when one is set.
  void Choose(const std::string& name, const std::string& description);
  // Rebuilds the list from the units for the edit's text.
  void Fill();
  // A change of the edit's text (typing): the list is filled again.
  void SetEditText(const std::string& text);
  const std::string& EditText() const { return editText_; }

  // Enter, Escape, Up and Down in the edit box (virtual-key codes); true
  // for those four, which the box never sees.
  bool EditKeyDown(uint16_t key);
  // A double click on a line: a symbol's line chooses it; the window hides.
  void LineDoubleClick(int32_t index);
  // The window lost the focus, or its close button: it hides.
  void Hide();
  bool Visible() const { return visible_; }

  std::vector<TScriptFieldLine> Lines;
  int32_t ItemIndex = -1;       // the selected line, -1 for none
  std::vector<TDSUnit*> Units;  // not owned
  // The chooser's handler and the object it acts for.
  std::function<void(const std::string& name, const std::string& description)> OnChoose;
  void* Target = nullptr;  // not owned

  // The window; nullptr until first shown.
  TToolWindow* Window() const { return window_.get(); }
  // Set by ShowFiltered: the view focuses the edit box and selects its text.
  bool FocusEdit = false;

 private:
  std::string editText_;
  bool visible_ = false;
  std::unique_ptr<TToolWindow> window_;  // owned; made on first show
};

// The process-wide list, made on first use with the script host's unit;
// FreeScriptFieldsForm frees it (the program's end).
TFrmScriptFields& ScriptFieldsForm();
bool ScriptFieldsFormExists();
void FreeScriptFieldsForm();

// Draws the list's window contents (edit box over the list).
void DrawScriptFields(TFrmScriptFields& form);

}  // namespace engine::app
