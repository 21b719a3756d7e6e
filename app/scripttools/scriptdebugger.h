// The script debugger: debug-compiled script code calls it before every
// statement (script/codegen/debughooks.h). Running, it lets the code go on except
// at a breakpoint or where a Step Over waits; stopped, it shows the
// program's source with the current line, the watched variables and the
// current state machine's stack variables, and waits in a loop of its own
// that serves the program's messages (paints, tool windows) until the
// developer chooses Step Over, Step Into or Run. Breakpoints are line
// numbers (from 0) kept in the script state that owns the program.
//
// While it waits, the main window takes no input and every frame clock is
// held, so no other script runs inside the stopped one; the time it waits
// counts neither against the script's run time limit nor on the clocks.
//
// TFormScriptDebugger is the model (tests drive it directly through
// OnWait); its window draws it with Dear ImGui.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scripttools/sourceeditor.h"
#include "script/codegen/debughooks.h"

namespace engine {
class TDSVariable;
class TXScriptState;
}  // namespace engine

namespace engine::app {

class TToolWindow;

struct TWatchEntry {
  std::string Text;
  TDSVariable* Variable = nullptr;  // the variable shown; nullptr for other symbols and unknown names
  bool Changed = false;             // its text differs from the one before the last refresh
};
struct TStackEntry {
  std::string Text;
  bool Changed = false;
};

class TFormScriptDebugger : public IDSDebugger {
 public:
  static constexpr int32_t kWidth = 719, kHeight = 546;

  TFormScriptDebugger();
  ~TFormScriptDebugger() override;
  TFormScriptDebugger(const TFormScriptDebugger&) = delete;
  TFormScriptDebugger& operator=(const TFormScriptDebugger&) = delete;

  // ---- the hooks
  void EnterProgram(TDSWatcher& watcher) override;
  void BeforeStatement(TDSWatcher& watcher) override { Step(watcher); }
  void LeaveProgram(TDSWatcher& watcher) override;
  // Stops (and waits) unless running past this statement.
  void Step(TDSWatcher& watcher);

  // ---- run control (each only while stopped)
  void ActionDebugStepOver();
  void ActionDebugStepInto();
  void ActionDebugRun();
  // The window's close: hidden; a stop runs on, stopping only at breakpoints.
  void FormClose();

  // ---- breakpoints of the current program's script state
  bool HasBreakpoint(int32_t line) const;
  void SetBreakpoint(int32_t line, bool on);
  // A click in the gutter of editor line `line` (from 0) toggles its
  // breakpoint.
  void GutterClick(int32_t line);
  void DeleteAllBreakpoints();
  // Flips the state's debug compile (it compiles again at its next run).
  void ToggleEnableDebugger();
  bool DebuggerEnabledShown() const;

  // ---- watches and stack variables (each ends with Refresh)
  void ActionAddWatch();  // asks for a name
  void AddWatch(const std::string& name);
  void ActionDeleteWatch();
  void ActionEditWatch();  // asks for the selected variable's new value
  // A double click in the watch list: on an entry edits it, elsewhere adds.
  void WatchesDoubleClick(int32_t index);
  void ActionAddStackVariable();  // asks "Name = value"
  void ActionDeleteStackVariable();
  void ListBoxStackDblClick();  // asks for the selected variable's value

  // The hint for the word under the mouse: a variable's value and its
  // description (lines 2), another symbol's description (lines 1); empty
  // when the word cannot be read.
  std::string HintFor(const std::string& word, int32_t& lines) const;
  // The console, opened from a stop.
  void ActionEvaluateScript();

  // Rebuilds the lists and the source view (only while stopped).
  void Refresh();

  // ---- state
  bool Stopped() const { return Watcher != nullptr; }
  bool Debugging() const { return debugging_; }  // the stop's actions are enabled
  std::string Caption() const { return caption_; }
  // The current program's script state, nullptr when none.
  TXScriptState* CurrentState() const;

  int32_t Depth = 0;              // programs entered and not yet left
  uintptr_t StepOverFrame = 0;    // the frame at which Step Over was chosen, 0 for none
  TDSWatcher* Watcher = nullptr;  // the stop's context; only during a stop
  std::vector<std::string> Watches;
  bool Resume = false;   // the stop's loop ends
  bool Running = false;  // do not stop except at a breakpoint or the step-over frame
  int32_t Tag = -1;      // the current line (from 0)

  std::vector<TWatchEntry> WatchList;
  int32_t WatchIndex = -1;
  std::vector<TStackEntry> StackList;
  int32_t StackIndex = -1;
  TSourceEditor Editor;

  // Called at every turn of a stop's loop, before the messages are served
  // (tests choose the run control here). With it set, a stop waits even
  // when no window can be shown.
  std::function<void(TFormScriptDebugger& debugger)> OnWait;

  TToolWindow* Window() const { return window_.get(); }

 private:
  void SetDebugging(bool value);
  // The script state of the watcher's outermost program (cached per block
  // until the next enter or leave).
  TXScriptState* StateOf(const TDSWatcher& watcher);
  bool ShowWindow();
  std::string WatchValueText(const TDSWatchValue& value, const TDSVariable* variable) const;

  bool debugging_ = false;
  std::string caption_ = "FormScriptDebugger";
  // The current program and its state: kept from a stop until the
  // outermost program is left (the programs cannot go while they run).
  TDSProgram* program_ = nullptr;   // not owned
  TXScriptState* state_ = nullptr;  // not owned
  // StateOf's cache.
  TDSBaseObject* cachedBlock_ = nullptr;
  TXScriptState* cachedState_ = nullptr;
  std::vector<std::pair<std::string, TDSVariable*>> previousWatches_;
  std::vector<std::string> previousStack_;
  std::unique_ptr<TToolWindow> window_;  // owned; made at the first stop
  bool windowFailed_ = false;
};

// The program's debugger: made and handed to the script engine by
// RegisterScriptDebugger (the program's start), withdrawn and freed by
// UnregisterScriptDebugger; nullptr when none is registered.
void RegisterScriptDebugger();
void UnregisterScriptDebugger();
TFormScriptDebugger* ScriptDebugger();

void DrawScriptDebugger(TFormScriptDebugger& debugger);

}  // namespace engine::app
