// The script console: a tool window in which a developer types, loads or
// saves a piece of script text and runs it at once as a temporary script
// state. Ctrl+Space opens the pick list of the host's symbols filtered by
// the word at the caret (the choice replaces it); moving the caret shows
// the declaration of the function under it in the hint line.
//
// TFormScriptEvaluate is the model (tests drive it directly); its window
// draws it with Dear ImGui. The file dialogs are a path field.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/scripttools/sourceeditor.h"

namespace engine::app {

class TToolWindow;

class TFormScriptEvaluate {
 public:
  static constexpr int32_t kWidth = 612, kHeight = 354;
  using TNotify = std::function<void(TFormScriptEvaluate& sender)>;

  TFormScriptEvaluate();
  ~TFormScriptEvaluate();
  TFormScriptEvaluate(const TFormScriptEvaluate&) = delete;
  TFormScriptEvaluate& operator=(const TFormScriptEvaluate&) = delete;

  // The word around the character after the caret, within delimiters on
  // both sides (a word touching the line's start or end is not found, nor
  // is any with the caret on the line's last character or beyond); empty
  // when none. select: a non-empty word is selected.
  std::string CaretWord(bool select);

  // The editor's events: Ctrl+Space; a typed character (false: dropped,
  // as a space typed with Ctrl held); the caret moved by an arrow key's
  // release or a mouse press (the hint line shows the declaration of the
  // function under the caret, when there is one).
  void EditorCtrlSpace();
  bool EditorKeyPress(char key, bool ctrl);
  void EditorCaretMoved();
  // The pick list's choice: name replaces the selection, the editor takes
  // the focus, the hint line shows the description.
  void InsertSymbol(const std::string& name, const std::string& description);

  // "Execute script": the editor's text runs as a new script state (not
  // debug-compiled), which is freed afterwards; a compile error is logged
  // by the state. With "Auto Close" the window then closes.
  void ActionExecute();
  // Loads FilePath through the engine's file access (loose file or pack
  // entry) into the editor; false, and the editor as it was, when it
  // cannot be read.
  bool ActionLoadFile();
  // Saves the editor's text to FilePath on disk; false on failure.
  bool ActionSaveFile();

  // Handlers with the window as sender. Setting an empty handler first
  // fires OnExit; a set OnEnter fires at once when the window is active,
  // a set OnExit when it is not.
  void SetOnEnter(TNotify handler);
  void SetOnExit(TNotify handler);
  // The window gains / loses the focus.
  void FormActivate();
  void FormDeactivate();
  bool Active() const { return active_; }

  void Show();
  // Fires OnExit, hides the window and forgets the single instance (the
  // next ScriptEvaluateForm makes a new one).
  void Close();
  bool Visible() const { return visible_; }
  bool Closed() const { return closed_; }

  TSourceEditor Editor;
  std::string LabelHint = "hint message";
  bool AutoClose = false;    // "Auto Close"
  bool StayOnTop = false;    // "#"
  std::string FilePath;      // the file to load or save
  bool FocusEditor = false;  // the view focuses the editor at its next frame

  TToolWindow* Window() const { return window_.get(); }

 private:
  TNotify onEnter_, onExit_;
  bool active_ = false;
  bool visible_ = false;
  bool closed_ = false;
  std::unique_ptr<TToolWindow> window_;  // owned; made on first show
};

// The process-wide console, made on first use; a closed one is freed and
// replaced at the next call. FreeScriptEvaluateForm frees it (the
// program's end).
TFormScriptEvaluate& ScriptEvaluateForm();
bool ScriptEvaluateFormExists();
void FreeScriptEvaluateForm();

void DrawScriptEvaluate(TFormScriptEvaluate& form);

}  // namespace engine::app
