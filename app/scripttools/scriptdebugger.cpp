// Sections: hooks and the stop | run control | breakpoints | watches and
// stack | refresh | registration | the window
#include "app/scripttools/scriptdebugger.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "app/scripttools/scriptconsole.h"
#include "app/scripttools/toolwindow.h"
#include "base/classes/classes.h"
#include "base/files/log.h"
#include "platform/events.h"
#include "platform/imguihost.h"
#include "platform/keycodes.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scene/tree/cadencer.h"
#include "script/codegen/dsprogram.h"
#include "script/codegen/faults.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine::app {

namespace {

// A string of blanks gives an empty result. Once a first non-blank is found, a last one exists
// too, so the second search needs no check.
std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

void ShowText(const std::string& text) {
  platform::TMessageRequest request;
  request.Caption = "Script Debuger";
  request.Text = text;
  request.Kind = platform::TMsgDlgType::mtInformation;
  request.Buttons = {platform::TModalResult::mrOk};
  platform::MessageService().ShowMessage(request);
}

bool AskText(const std::string& caption, const std::string& prompt, const std::string& value, std::string& text) {
  return platform::MessageService().AskText(caption, prompt, value, text);
}

// One share of the debugger is kept here and another is handed to the script engine. The slot is
// empty until RegisterScriptDebugger fills it.
std::shared_ptr<TFormScriptDebugger>& DebuggerSlot() {
  static std::shared_ptr<TFormScriptDebugger> debugger;
  return debugger;
}

}  // namespace

// ---- hooks and the stop ---------------------------------------------------------

TFormScriptDebugger::TFormScriptDebugger() { Editor.ReadOnly = true; }

// Defined here rather than in the header because the unique_ptr to TToolWindow needs the complete
// type to delete it, and the header only declares the class.
TFormScriptDebugger::~TFormScriptDebugger() = default;

// Programs can nest. Only the outermost entry sets Running; a nested one leaves it alone, so a
// Step Into that enters another program still stops at its first statement. StateOf's cache is
// keyed by the block's address alone, so it is dropped at each change of program.
void TFormScriptDebugger::EnterProgram(TDSWatcher&) {
  cachedBlock_ = nullptr;
  if (++Depth == 1) Running = true;
}

void TFormScriptDebugger::LeaveProgram(TDSWatcher& watcher) {
  cachedBlock_ = nullptr;
  // A leave without a matching enter must not take Depth below 0, or the next outermost entry
  // would not bring it to 1 and would leave Running unset.
  if (Depth <= 0) return;
  --Depth;
  // When Step Over was chosen on the last statement of a frame, no later statement carries that
  // frame, so the wait has to end here.
  if (watcher.Frame == StepOverFrame) Running = false;  // the caller's next statement stops
  // The outermost program is left: the pointers to it and its state are not owned and may not
  // outlive the run, so they go now, and the window has nothing more to show.
  if (Depth == 0) {
    Watcher = nullptr;
    program_ = nullptr;
    state_ = nullptr;
    Resume = false;
    if (window_) window_->Hide();
  }
}

// Breakpoints belong to the script state of the outermost program, so a nested program is first
// traced outwards. The lookup is saved per block because a running script asks before each
// statement. A null block is looked up afresh; the result is nullptr when there is no program or
// its state is not a TXScriptState.
TXScriptState* TFormScriptDebugger::StateOf(const TDSWatcher& watcher) {
  if (watcher.Block != cachedBlock_ || !cachedBlock_) {
    cachedBlock_ = watcher.Block;
    TDSProgram* program = watcher.Program();
    TDSProgram* outer = program ? program->OutermostProgram() : nullptr;
    cachedState_ = outer ? dynamic_cast<TXScriptState*>(outer->State) : nullptr;
  }
  return cachedState_;
}

// Called before each statement, so the running case comes first and returns quickly. Otherwise the
// stop is set up in order: context, window, caption, refreshed lists and source, caret. Then the
// loop waits until a run control action sets Resume. Running and StepOverFrame, as that action
// leaves them, decide where the next stop falls.
void TFormScriptDebugger::Step(TDSWatcher& watcher) {
  if (Running) {
    // Statements of a function called from the stepped line have another frame and are passed
    // over. Their breakpoints are still looked up in the other branch, so a Step Over can stop
    // early inside the call.
    if (watcher.Frame == StepOverFrame) {
      Running = false;
    } else {
      TXScriptState* state = StateOf(watcher);
      if (state && !state->Breakpoints.empty() &&
          std::find(state->Breakpoints.begin(), state->Breakpoints.end(), watcher.Line) != state->Breakpoints.end())
        Running = false;
    }
    if (Running) return;
  }
  // From here on the script stands: no frame (and so no other state) runs
  // inside this one, and neither showing the window nor the wait is the
  // script's time.
  TKRTCadencerHold clocks;
  TScriptRunTimeHold runTime;
  Watcher = &watcher;
  program_ = watcher.Program();
  state_ = StateOf(watcher);
  // A stop ends a pending Step Over, even when a breakpoint caused the stop. Otherwise a later Run
  // would halt again on returning to the old frame.
  StepOverFrame = 0;
  // A run without a user (no screen) has nobody to answer a stop.
  const bool shown = (OnWait || platform::TImGuiHost::ReachesUser()) && ShowWindow();
  if (!shown && !OnWait) {
    // Nobody can answer a stop: the script runs on.
    Watcher = nullptr;
    // Without this the next statement would try to stop again; now the next attempt comes at a
    // breakpoint.
    Running = true;
    return;
  }

  // The caption.
  TDSProgram* outer = program_ ? program_->OutermostProgram() : nullptr;
  const std::string programName = program_ ? program_->Name : std::string();
  if (outer && dynamic_cast<TXScriptState*>(outer->State))
    caption_ = "Script Debuger: State = " + static_cast<TXScriptState*>(outer->State)->Name + "  Prog = " + programName;
  else
    caption_ = "Script Debuger: Prog = " + programName;
  // ShowWindow may just have made the window with the previous caption, so the new one is set
  // afterwards.
  if (window_) window_->SetCaption(caption_);

  // The current line, in view.
  Tag = watcher.Line;
  // Refresh comes before the caret is placed, since it may load another program's source and put
  // the old caret position back. It needs Watcher, which was set above.
  Refresh();
  Editor.SetCaret(watcher.Column, watcher.Line);
  const int32_t visible = std::max(1, Editor.VisibleLines);
  const int32_t caretLine = watcher.Line + 1, topLine = Editor.TopLine + 1;
  if (caretLine - topLine + 2 > visible || caretLine < topLine) {
    Editor.TopLine = std::max(0, caretLine - (visible - 1) / 2 - 1);
    Editor.ScrollPending = true;
  }

  // The stop.
  SetDebugging(true);
  Running = false;
  // Closing the window between stops also sets Resume, so a value left over from then must be
  // cleared or this stop would end at once.
  Resume = false;
  // The debugger window is drawn and its buttons work through the messages served here, so the
  // actions change Resume from inside ProcessMessages. OnWait can set it as well, and then the
  // loop ends before serving messages.
  while (!Resume) {
    if (OnWait) OnWait(*this);
    if (Resume) break;
    platform::TEventLoop& loop = platform::EventLoop();
    loop.ProcessMessages();
    if (loop.Terminated()) {
      // The program ends: the script runs to its end without stopping.
      Resume = true;
      Running = true;
      StepOverFrame = 0;
      break;
    }
    // The pause keeps a waiting stop from using a whole processor core. It is left out when OnWait
    // drives the loop, so the turns follow without delay.
    if (!Resume && !OnWait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  SetDebugging(false);
  // The watcher lives only during this call.
  Watcher = nullptr;
}

// The flag enables the stop's buttons and short cuts, while the main window is switched the
// opposite way. Each call with true needs a later one with false, or the main window stays without
// input.
void TFormScriptDebugger::SetDebugging(bool value) {
  debugging_ = value;
  if (platform::TPlatformWindow* main = platform::FindMainWindow()) main->SetEnabled(!value);
}

// The window is made once and then shown again at later stops. A failed show is remembered in
// windowFailed_, so later stops return false without trying again.
bool TFormScriptDebugger::ShowWindow() {
  if (!window_) {
    if (windowFailed_) return false;
    window_ = std::make_unique<TToolWindow>(caption_, kWidth, kHeight);
    // Both callbacks capture this, which holds because the debugger owns the window. The close
    // button must go through FormClose, since hiding the window alone would leave the script
    // waiting.
    window_->Draw = [this] { DrawToolForm("##debugger", [this] { DrawScriptDebugger(*this); }); };
    window_->OnCloseButton = [this] { FormClose(); };
  }
  if (window_->Show()) return true;
  windowFailed_ = true;
  window_.reset();
  return false;
}

// ---- run control ------------------------------------------------------------------

void TFormScriptDebugger::ActionDebugStepOver() {
  // The frame is taken from Watcher, which exists only during a stop. The next halt is at the next
  // statement of this frame, in the caller once this frame is left, or at a breakpoint on the way.
  if (!Watcher) return;
  Resume = true;
  Running = true;
  StepOverFrame = Watcher->Frame;
}

void TFormScriptDebugger::ActionDebugStepInto() {
  if (!Watcher) return;
  Resume = true;
  // With Running off, the very next statement stops, whichever function or program it is in.
  Running = false;
}

void TFormScriptDebugger::ActionDebugRun() {
  if (!Watcher) return;
  // StepOverFrame was already set to 0 when this stop began, so from here only a breakpoint halts
  // the script.
  Running = true;
  Resume = true;
}

void TFormScriptDebugger::FormClose() {
  // Unlike the run control actions this has no check for a stop, so the window can also be closed
  // while the script runs. The Resume left behind is cleared when the next stop starts.
  if (window_) window_->Hide();
  Resume = true;
  Running = true;
}

// ---- breakpoints -------------------------------------------------------------------

TXScriptState* TFormScriptDebugger::CurrentState() const { return program_ ? state_ : nullptr; }

bool TFormScriptDebugger::HasBreakpoint(int32_t line) const {
  TXScriptState* state = CurrentState();
  return state && std::find(state->Breakpoints.begin(), state->Breakpoints.end(), line) != state->Breakpoints.end();
}

// A line is listed at most once, so one removal is enough. The order of the list has no meaning
// and is not kept: taking 3 out of {3, 8, 12} leaves {12, 8}.
void TFormScriptDebugger::SetBreakpoint(int32_t line, bool on) {
  TXScriptState* state = CurrentState();
  if (!state) return;
  std::vector<int32_t>& list = state->Breakpoints;
  auto it = std::find(list.begin(), list.end(), line);
  if (on) {
    if (it == list.end()) list.push_back(line);
  } else if (it != list.end()) {
    *it = list.back();  // the last entry takes its place
    list.pop_back();
  }
}

void TFormScriptDebugger::GutterClick(int32_t line) {
  SetBreakpoint(line, !HasBreakpoint(line));
  Refresh();
}

void TFormScriptDebugger::DeleteAllBreakpoints() {
  if (TXScriptState* state = CurrentState()) state->Breakpoints.clear();
  Refresh();
}

void TFormScriptDebugger::ToggleEnableDebugger() {
  if (TXScriptState* state = CurrentState()) state->SetDebugMode(!state->DebugMode());
}

bool TFormScriptDebugger::DebuggerEnabledShown() const {
  TXScriptState* state = CurrentState();
  return state && state->DebugMode();
}

// ---- watches and stack ---------------------------------------------------------------

std::string TFormScriptDebugger::WatchValueText(const TDSWatchValue& value, const TDSVariable* variable) const {
  if (auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (auto* u = std::get_if<uint64_t>(&value)) return std::to_string(*u);
  if (auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* d = std::get_if<double>(&value)) {
    char text[64];
    // A four-byte variable is turned back into a float before printing, so that the shortest text
    // for that type is used. A single holding 0.1 arrives as the double 0.10000000149011612 and
    // shows as 0.1, not with all those digits.
    const bool single = variable && variable->DataType && variable->DataType->DataSize == 4;
    auto r = single ? std::to_chars(text, text + sizeof text, float(*d)) : std::to_chars(text, text + sizeof text, *d);
    return std::string(text, r.ptr);
  }
  return {};
}

void TFormScriptDebugger::ActionAddWatch() {
  std::string name;
  if (AskText("Add new watch variable", "Name", "", name))
    AddWatch(name);
  else
    Refresh();
}

// Blank names and names that SameText finds in the list are dropped. A name added outside a stop
// is kept, and gets its entry at the next one, because Refresh does nothing until then.
void TFormScriptDebugger::AddWatch(const std::string& name) {
  const std::string trimmed = Trimmed(name);
  if (!trimmed.empty() &&
      std::none_of(Watches.begin(), Watches.end(), [&](const std::string& w) { return SameText(w, trimmed); }))
    Watches.push_back(trimmed);
  Refresh();
}

void TFormScriptDebugger::ActionDeleteWatch() {
  // WatchIndex is a position in WatchList, but fits Watches too because Refresh builds one entry
  // per name in the same order. Refresh then pulls the index back: deleting the last of three,
  // index 2, selects index 1.
  if (WatchIndex >= 0 && WatchIndex < int32_t(Watches.size())) Watches.erase(Watches.begin() + WatchIndex);
  Refresh();
}

void TFormScriptDebugger::ActionEditWatch() {
  // Variable is set only for an entry whose value could be read at the last refresh, so other
  // symbols and unknown names cannot be edited.
  if (Watcher && WatchIndex >= 0 && WatchIndex < int32_t(WatchList.size()) && WatchList[size_t(WatchIndex)].Variable) {
    TDSVariable* variable = WatchList[size_t(WatchIndex)].Variable;
    bool found = false;
    TDSWatchValue value;
    Watcher->ReadValue(variable->Name, found, value);
    std::string text;
    // The stop may have ended while the question was open, so Watcher is tested again before
    // writing. A cancelled question skips the write and shows no message.
    if (AskText("Edit '" + variable->Describe() + "'", "Enter new value", WatchValueText(value, variable), text) &&
        (!Watcher || !Watcher->WriteValue(variable->Name, text)))
      ShowText("Can't set value");
  }
  Refresh();
}

void TFormScriptDebugger::WatchesDoubleClick(int32_t index) {
  if (index >= 0 && index < int32_t(WatchList.size())) {
    WatchIndex = index;
    ActionEditWatch();
  } else {
    ActionAddWatch();
  }
}

void TFormScriptDebugger::ActionAddStackVariable() {
  TXStateMachine* machine = DMScriptInstanceExists() ? DMScriptInstance().CurrentStateMachine : nullptr;
  std::string text;
  if (machine && AskText("Add new stack variable", "Name = value", "", text)) {
    // The text is split at the first equals sign, so "Path = a=b" gives Path the value "a=b". A
    // text such as "=5" has no name and is refused here, and one with just blanks before the sign
    // is refused after trimming.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
      ShowText("Invalid format");
    } else {
      // Blanks around the name are no part of it ("Count = 3" sets Count).
      const std::string name = Trimmed(text.substr(0, equals));
      if (name.empty())
        ShowText("Invalid format");
      else
        machine->SetValueByName(name, Trimmed(text.substr(equals + 1)));
    }
  }
  Refresh();
}

void TFormScriptDebugger::ActionDeleteStackVariable() {
  TXStateMachine* machine = DMScriptInstanceExists() ? DMScriptInstance().CurrentStateMachine : nullptr;
  // StackIndex can serve as the machine's own index because Refresh lists the variables in index
  // order without leaving any out.
  if (machine && machine->IsValidVarIndex(StackIndex)) machine->Variables->DeleteByIndex(StackIndex);
  Refresh();
}

void TFormScriptDebugger::ListBoxStackDblClick() {
  TXStateMachine* machine = DMScriptInstanceExists() ? DMScriptInstance().CurrentStateMachine : nullptr;
  // The index is checked before the name and value are read and once more after the question, as
  // the variables may have changed while it was open.
  if (machine && machine->IsValidVarIndex(StackIndex)) {
    std::string text;
    if (AskText("Edit '" + machine->GetNameByIndex(StackIndex) + "' stack variable", "Enter new value",
                machine->GetValueByIndex(StackIndex), text) &&
        machine->IsValidVarIndex(StackIndex))
      machine->SetValueByIndex(StackIndex, text);
  }
  Refresh();
}

std::string TFormScriptDebugger::HintFor(const std::string& word, int32_t& lines) const {
  lines = 0;
  if (!Watcher || word.empty() || !Watcher->Block) return {};
  TDSBaseObject* symbol = Watcher->Block->Find(word, skNone, false);
  if (!symbol) return {};
  // This test is what permits the cast to TDSVariable below. The line count is set after the value
  // has been read, so a failed read returns an empty hint with lines still 0.
  if (IsVariableSymbol(symbol)) {
    bool found = false;
    TDSWatchValue value;
    if (!Watcher->ReadValue(word, found, value)) return {};
    lines = 2;
    return WatchValueText(value, static_cast<TDSVariable*>(symbol)) + "\n" + symbol->Describe();
  }
  lines = 1;
  return symbol->Describe();
}

void TFormScriptDebugger::ActionEvaluateScript() {
  // The main window takes input again while the console is being shown, and is disabled again at
  // the end because the script still stands.
  SetDebugging(false);
  TFormScriptEvaluate& console = ScriptEvaluateForm();
  console.Show();
  // Setting an empty handler fires the console's current OnExit first, so a handler set earlier
  // gets its call before it is dropped.
  console.SetOnEnter(nullptr);
  console.SetOnExit(nullptr);
  SetDebugging(true);
}

// ---- refresh ----------------------------------------------------------------------------

void TFormScriptDebugger::Refresh() {
  // The lists are rebuilt from the stopped program, and without Watcher there is nothing to read
  // them from. The last lists then stay as they are.
  if (!Watcher) return;
  // The texts before, to mark what changed.
  previousWatches_.clear();
  for (const TWatchEntry& e : WatchList) previousWatches_.emplace_back(e.Text, e.Variable);
  previousStack_.clear();
  for (const TStackEntry& e : StackList) previousStack_.push_back(e.Text);

  WatchList.clear();
  for (const std::string& name : Watches) {
    TWatchEntry entry;
    TDSBaseObject* symbol = Watcher->Block ? Watcher->Block->Find(name, skNone, false) : nullptr;
    bool found = false;
    TDSWatchValue value;
    if (symbol && IsVariableSymbol(symbol) && Watcher->ReadValue(name, found, value)) {
      auto* variable = static_cast<TDSVariable*>(symbol);
      const std::string typeName = variable->DataType ? variable->DataType->Name : std::string();
      // The entry starts with the first letter of the type: an Integer variable Count holding 3
      // becomes "i: Count = 3". A variable without a type, or with an unnamed one, starts with
      // "?".
      entry.Text = (typeName.empty() ? std::string("?") : LowerCase(typeName.substr(0, 1))) + ": " + variable->Name +
                   " = " + WatchValueText(value, variable);
      entry.Variable = variable;
      // The old text is looked up by variable and not by position, so adding or deleting a watch
      // does not mark its neighbours. A variable that was not listed before stays unmarked.
      for (const auto& [text, before] : previousWatches_)
        if (before == variable) {
          entry.Changed = text != entry.Text;
          break;
        }
    } else if (symbol && !IsVariableSymbol(symbol)) {
      entry.Text = "*: " + symbol->Describe();
    } else {
      // Reached by names the block does not know and by variables whose value could not be read.
      entry.Text = name + " = <nil>";
    }
    WatchList.push_back(std::move(entry));
  }
  // The selection is held within the new list; an empty list gives -1, which means none.
  WatchIndex = std::min(WatchIndex, int32_t(WatchList.size()) - 1);

  StackList.clear();
  TXStateMachine* machine = DMScriptInstanceExists() ? DMScriptInstance().CurrentStateMachine : nullptr;
  if (machine) {
    for (int i = 0; i < machine->GetVarsCount(); ++i) {
      TStackEntry entry;
      entry.Text = std::to_string(i) + ": " + machine->GetNameByIndex(i) + " = " + machine->GetValueByIndex(i);
      // Stack entries are compared by position, and a new position counts as changed. Deleting
      // entry 0 therefore marks those that moved up, since the index is part of the text.
      entry.Changed = size_t(i) >= previousStack_.size() || previousStack_[size_t(i)] != entry.Text;
      StackList.push_back(std::move(entry));
    }
  }
  StackIndex = std::min(StackIndex, int32_t(StackList.size()) - 1);

  // The program's source, keeping the caret and the first line shown.
  if (program_ && program_->SourceText && Editor.Text() != *program_->SourceText) {
    const int32_t x = Editor.CaretX, y = Editor.CaretY, top = Editor.TopLine;
    Editor.SetText(*program_->SourceText);
    Editor.SetCaret(x, y);
    Editor.TopLine = std::min(top, Editor.LineCount() - 1);
  }
}

// ---- registration -----------------------------------------------------------------------

void RegisterScriptDebugger() {
  auto& slot = DebuggerSlot();
  // A repeated call keeps the debugger already made, with its watches, and hands it over again.
  if (!slot) slot = std::make_shared<TFormScriptDebugger>();
  SetScriptDebugger(slot);
}

void UnregisterScriptDebugger() {
  // If another debugger has been set in the meantime it stays in place. Resetting the slot then
  // gives up this share, and the object is freed once no other holder is left.
  if (GetScriptDebugger() == DebuggerSlot()) SetScriptDebugger(nullptr);
  DebuggerSlot().reset();
}

TFormScriptDebugger* ScriptDebugger() { return DebuggerSlot().get(); }

// ---- the window ---------------------------------------------------------------------------

namespace {

// The red, green and blue bytes are taken from the top down and made opaque: 0x102030 gives 16,
// 32, 48.
ImU32 Colour(uint32_t rgb) { return IM_COL32((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255); }

// One owner-drawn list entry, 14 pixels high: sky blue when selected (with
// a navy frame), the change mark at the left, the text 18 pixels in.
bool ListEntry(const std::string& text, bool selected, bool changed, bool grey, bool& doubleClicked) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 end(at.x + width, at.y + 14);
  ImGui::PushID(text.c_str());
  // Dear ImGui does not accept an invisible button of zero width, hence the least width of 1 when
  // the list has no room. The button goes first and the entry is then painted over the position
  // saved before it.
  const bool clicked = ImGui::InvisibleButton("##entry", ImVec2(std::max(1.0f, width), 14));
  // The double click is reported at the second press, while the returned click comes with a
  // release. The first click has thus normally selected the entry before its double click is
  // handled.
  doubleClicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0);
  ImGui::PopID();
  if (selected) {
    list->AddRectFilled(at, end, Colour(kClSkyBlue));
    list->AddRect(at, end, Colour(kClNavy));
  }
  if (changed)
    list->AddTriangleFilled(ImVec2(at.x + 4, at.y + 3), ImVec2(at.x + 4, at.y + 11), ImVec2(at.x + 11, at.y + 7),
                            Colour(kClRed));
  list->AddText(ImVec2(at.x + 18, at.y), grey ? IM_COL32(128, 128, 128, 255) : IM_COL32(0, 0, 0, 255), text.c_str());
  return clicked;
}

}  // namespace

void DrawScriptDebugger(TFormScriptDebugger& d) {
  TToolWindow* window = d.Window();
  // Actions may open a question or rebuild the very lists being drawn below, so they are handed to
  // the window's Defer instead of running in mid-frame. Without a window they run at once.
  auto later = [window](std::function<void()> action) {
    if (window)
      window->Defer(std::move(action));
    else
      action();
  };
  // Read once for the whole frame, so that the short cuts, buttons and lists agree on whether the
  // script is stopped.
  const bool on = d.Debugging();
  const ImGuiIO& io = ImGui::GetIO();
  using namespace platform;
  // Short cuts of the actions.
  if (on) {
    // Function keys are counted from VK_F1, so + 9 is F10, + 10 is F11, + 4 is F5 and, with Ctrl,
    // + 8 is F9. The false argument ignores key repeat, so holding F10 down makes one step.
    if (ImGui::IsKeyPressed(VK_F1 + 9, false)) later([&d] { d.ActionDebugStepOver(); });
    if (ImGui::IsKeyPressed(VK_F1 + 10, false)) later([&d] { d.ActionDebugStepInto(); });
    if (ImGui::IsKeyPressed(VK_F1 + 4, false)) later([&d] { d.ActionDebugRun(); });
    if (io.KeyCtrl && ImGui::IsKeyPressed(VK_F1 + 8, false)) later([&d] { d.ActionEvaluateScript(); });
    // Ctrl+Insert is tested first, otherwise it would add a watch as well as a stack variable.
    if (io.KeyCtrl && ImGui::IsKeyPressed(VK_INSERT, false))
      later([&d] { d.ActionAddStackVariable(); });
    else if (ImGui::IsKeyPressed(VK_INSERT, false))
      later([&d] { d.ActionAddWatch(); });
  }

  // The tool bar.
  ImGui::BeginDisabled(!on);
  if (ImGui::Button("Step Over")) later([&d] { d.ActionDebugStepOver(); });
  ImGui::SameLine();
  if (ImGui::Button("Step Into")) later([&d] { d.ActionDebugStepInto(); });
  ImGui::SameLine();
  if (ImGui::Button("Run ")) later([&d] { d.ActionDebugRun(); });
  ImGui::SameLine();
  ImGui::Button("Set breakpoint");  // toggled in the gutter
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Delete all")) later([&d] { d.DeleteAllBreakpoints(); });
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Delete all breakpoints");
  ImGui::SameLine();
  // The check box flips this copy; the state itself changes through the action. The next frame
  // reads it again, so without a current program the box goes back to unchecked.
  bool enabled = d.DebuggerEnabledShown();
  if (ImGui::Checkbox("Debug", &enabled)) later([&d] { d.ToggleEnableDebugger(); });
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Disable / Enable debugger");
  ImGui::SameLine();
  ImGui::BeginDisabled(!on);
  if (ImGui::Button("Evaluate")) later([&d] { d.ActionEvaluateScript(); });
  ImGui::EndDisabled();

  // The source on the left, watches and stack on the right.
  const float right = std::max(200.0f, ImGui::GetContentRegionAvail().x * 0.32f);
  // A negative width leaves that much room at the right edge. With 1000 pixels available the right
  // side gets 320 and the editor ends 324 before the edge; below 625 the right side stays at 200.
  ImGui::BeginChild("PanelEditor", ImVec2(-right - 4, 0), false);
  TSourceViewOptions options;
  // Lines are numbered from 0 in the view, matching Tag and the numbers kept in Breakpoints.
  options.FirstLineNumber = 0;
  options.LineColors = [&d](int32_t line, TLineColors& colors) {
    const bool breakpoint = d.HasBreakpoint(line);
    // The current line is tested first and keeps its navy even with a breakpoint, which then shows
    // as red in the second colour.
    if (line == d.Tag) {
      colors = {kClNavy, breakpoint ? kClRed : kClWhite};
      return true;
    }
    if (breakpoint) {
      colors = {kClRed, kClWhite};
      return true;
    }
    return false;
  };
  const TSourceViewEvents events = DrawSourceView("Editor", d.Editor, options);
  ImGui::EndChild();
  if (events.GutterClickLine >= 0) {
    const int32_t line = events.GutterClickLine;
    later([&d, line] { d.GutterClick(line); });
  }
  if (events.CtrlClick && events.HoverLine >= 0) {
    // Ctrl+click on a word watches it.
    const std::string& text = d.Editor.Line(events.HoverLine);
    // Both ends start at the mouse and spread over letters, digits and underscores. In "Count :=
    // 3;" position 2 gives 0 to 5, "Count"; so does position 5, as the character to the left
    // counts too.
    int32_t a = events.HoverX, b = events.HoverX;
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (a > 0 && word(text[size_t(a - 1)])) --a;
    while (b < int32_t(text.size()) && word(text[size_t(b)])) ++b;
    if (b > a) {
      const std::string name = text.substr(size_t(a), size_t(b - a));
      // The name is captured by value, because the editor's line may be gone by the time the
      // action runs.
      later([&d, name] { d.AddWatch(name); });
    }
  } else if (events.HoverLine >= 0) {
    const std::string& text = d.Editor.Line(events.HoverLine);
    int32_t a = events.HoverX, b = events.HoverX;
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (a > 0 && word(text[size_t(a - 1)])) --a;
    while (b < int32_t(text.size()) && word(text[size_t(b)])) ++b;
    int32_t lines = 0;
    const std::string hint = b > a ? d.HintFor(text.substr(size_t(a), size_t(b - a)), lines) : std::string();
    // The hint goes through "%s" because a script string may contain percent signs, which would
    // otherwise be read as formats.
    if (!hint.empty()) ImGui::SetTooltip("%s", hint.c_str());
  }

  ImGui::SameLine();
  ImGui::BeginChild("PanelWatches", ImVec2(0, 0), false);
  const float half = ImGui::GetContentRegionAvail().y * 0.6f;
  ImGui::TextUnformatted("  Local variables");
  ImGui::SameLine();
  if (ImGui::SmallButton("+##watch")) later([&d] { d.ActionAddWatch(); });
  ImGui::SameLine();
  if (ImGui::SmallButton("-##watch")) later([&d] { d.ActionDeleteWatch(); });
  ImGui::BeginChild("ListBoxWatches", ImVec2(0, half), true);
  for (int32_t i = 0; i < int32_t(d.WatchList.size()); ++i) {
    const TWatchEntry& e = d.WatchList[size_t(i)];
    bool dbl = false;
    // ListEntry takes its identity from the text, so the index keeps two entries with the same
    // text apart.
    ImGui::PushID(i);
    if (ListEntry(e.Text, i == d.WatchIndex, e.Changed, !e.Variable, dbl)) d.WatchIndex = i;
    ImGui::PopID();
    if (dbl) later([&d, i] { d.WatchesDoubleClick(i); });
  }
  // A double click on the empty part of the list passes -1, which WatchesDoubleClick takes as a
  // wish to add a watch.
  if (ImGui::IsWindowHovered() && ImGui::IsMouseDoubleClicked(0) && !ImGui::IsAnyItemHovered())
    later([&d] { d.WatchesDoubleClick(-1); });
  if (on && ImGui::IsWindowFocused() && ImGui::IsKeyPressed(VK_RETURN, false)) later([&d] { d.ActionEditWatch(); });
  ImGui::EndChild();
  ImGui::TextUnformatted("  Stack variables");
  ImGui::SameLine();
  if (ImGui::SmallButton("+##stack")) later([&d] { d.ActionAddStackVariable(); });
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add stack variable");
  ImGui::SameLine();
  if (ImGui::SmallButton("-##stack")) later([&d] { d.ActionDeleteStackVariable(); });
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove selected variable from stack");
  ImGui::BeginChild("ListBoxStack", ImVec2(0, 0), true);
  for (int32_t i = 0; i < int32_t(d.StackList.size()); ++i) {
    const TStackEntry& e = d.StackList[size_t(i)];
    bool dbl = false;
    ImGui::PushID(i);
    if (ListEntry(e.Text, i == d.StackIndex, e.Changed, false, dbl)) d.StackIndex = i;
    ImGui::PopID();
    // No index is passed on: the action works on StackIndex, which the first click of the pair has
    // set.
    if (dbl) later([&d] { d.ListBoxStackDblClick(); });
  }
  ImGui::EndChild();
  ImGui::EndChild();
}

}  // namespace engine::app
