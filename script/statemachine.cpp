/*
 * Holds ordered lists of named script states, compiles their text on demand and runs them through
 * the script host. A machine owns the states first added to it and can also list states of another
 * machine, which it drops without freeing. A run goes from a lookup by name or index through the
 * host's gate to the state, which counts nested runs so that a program or state given up during
 * its own run lives until that run ends. States, selection and variables are stored as a text tree
 * or as a binary record, whose reading expects the shared states to be in place already.
 */
#include "script/statemachine.h"

#include <algorithm>
#include <charconv>

#include "base/classes/format.h"
#include "base/exception.h"
#include "base/files/convert.h"
#include "base/files/fileio.h"
#include "base/files/floatchars.h"
#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "base/generalhelpers.h"
#include "script/codegen/dsprogram.h"
#include "script/scripthost.h"

namespace engine {

// ---------------------------------------------------------------------------
// State flags

namespace {
// Indexed by bit number: "UsedFile" at index 4 belongs to the flag value 1 << 4 = 16. The names
// are also the keys in the text form, so a changed spelling would make stored flags read as false.
constexpr const char* kFlagNames[] = {"ScenarioRecord", "LanServerRecord", "LanClientRecord", "LanClientExecute",
                                      "UsedFile"};
static_assert(std::size(kFlagNames) == kStateFlagCount, "one key per state flag");
static_assert(sfUsedFile == 1 << (kStateFlagCount - 1), "flag keys follow the bit order");

// True for empty text as well, since find_first_not_of then finds nothing either.
bool IsBlankText(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Compile flags of state code: debug compiles keep line information.
constexpr uint16_t kCompileFlags = 128;
constexpr uint16_t kDebugCompileFlags = 64;
}  // namespace

const char* StateFlagName(int bit) { return bit >= 0 && bit < kStateFlagCount ? kFlagNames[bit] : ""; }

// ---------------------------------------------------------------------------
// TXBaseState

void TXBaseState::Assign(const TXBaseState* source) {
  // OwnerMachine is left out on purpose of the copy: the target stays with the machine that lists
  // it.
  if (!source) return;
  Name = source->Name;
  Description = source->Description;
  Flags = source->Flags;
  UsedFileName = source->UsedFileName;
}

// ---------------------------------------------------------------------------
// TXScriptState

TXScriptState::TXScriptState() = default;

TXScriptState::~TXScriptState() { FreeProgram(); }

// A null source changes nothing, as the base returns at once and the cast of null gives null. A
// source that is not a script state passes on just the base fields. The old program belongs to the
// old text, so it is given up and the next Execute compiles again.
void TXScriptState::Assign(const TXBaseState* source) {
  TXBaseState::Assign(source);
  if (auto* script = dynamic_cast<const TXScriptState*>(source)) {
    Code.Assign(&script->Code);
    Modified = false;
    FreeProgram();
  }
}

void TXScriptState::SetCodeText(std::string_view text) {
  Code.SetText(text);
  Modified = true;
}

// Clearing Compiled is enough: the old program stays until the next Compile frees it, or until the
// end of the run if it is running now.
void TXScriptState::SetDebugMode(bool debug) {
  if (debug == debugMode_) return;
  debugMode_ = debug;
  Compiled = false;
}

// Gives the program up at once, or at the end of the run when the state is on the stack. In both
// cases Compiled ends false, so the next Execute outside a run starts with a compile.
void TXScriptState::FreeProgram() {
  if (program_) {
    // A program on the stack is kept until its run has ended; Execute then
    // frees it (its code block is unmapped after the outermost run anyway).
    if (runDepth_ > 0) {
      // With program_ still set, the false value is the request that the guard in Execute looks
      // for when the depth returns to 0.
      Compiled = false;
      return;
    }
    program_.reset();
    // Takes back the entry that Compile made with RememberCompiledState. Destructors come through
    // here too, so the host is addressed after a check that it exists.
    if (DMScriptInstanceExists()) DMScriptInstance().ForgetCompiledState(this);
  }
  Compiled = false;
}

// Compiled means that the text has been dealt with, not that there is a program. Blank text, or a
// null result from the host, leaves program_ null with Compiled true, so later calls of Execute
// return without compiling the same text again.
void TXScriptState::Compile() {
  FreeProgram();
  // Compiled stays false on this path, so the outermost run drops the old program as it ends and
  // the next Execute builds one from the new text.
  if (runDepth_ > 0) return;  // cannot replace the code that is running
  std::string text = Code.Text();
  if (!IsBlankText(text)) {
    TXDMScript& host = DMScriptInstance();
    program_ = host.CompileText(text, debugMode_ ? kDebugCompileFlags : kCompileFlags);
    // Noted for Execute, which compares it with the host's current generation and compiles again
    // when the two differ.
    programGeneration_ = host.CodeGeneration();
    if (program_) {
      program_->State = this;
      host.RememberCompiledState(this);
      if (host.ErrorFlag) LogErrorFmt("Compile script error: %s", Name);
    }
  }
  Compiled = true;
}

// Compiles if needed and runs the program under a depth count. If the code is changed during a run
// and the state then calls itself, Compile returns early and the nested call runs the old program
// once more.
void TXScriptState::Execute() {
  TXDMScript& host = DMScriptInstance();
  // A program from an earlier code generation must be rebuilt, but not while it is on the stack,
  // hence the test for depth 0.
  if (Compiled && program_ && programGeneration_ != host.CodeGeneration() && runDepth_ == 0) Compiled = false;
  if (!Compiled) Compile();
  if (!program_) return;
  TDSProgram* program = program_.get();
  ++runDepth_;
  // The destructor does its work on a normal return and on an exception alike. A state that calls
  // itself once goes through depths 1, 2, 1, 0, and cleanup happens at the final 0.
  struct Leave {
    TXScriptState* self;
    ~Leave() {
      if (--self->runDepth_ == 0) {
        // Code replaced while it ran: drop the old program now.
        if (!self->Compiled && self->program_) self->FreeProgram();
        // The order matters: self is gone after this line, so the replaced program is handled
        // before it and the step after it uses nothing but the host.
        if (self->orphaned_) delete self;
        if (DMScriptInstanceExists()) DMScriptInstance().CollectRetiredCode();
      }
    }
  } leave{this};
  // A state that runs too long (a loop without end) or faults is stopped
  // and logged; the engine goes on with its next state.
  const std::string& file = IsUsedFile() ? UsedFileName : OwnerMachine ? OwnerMachine->FileName : UsedFileName;
  host.RunLimited(*program, "state", file, Name);
}

namespace {

// The first section of a document whose "Name" equals name ignoring case.
TKRTParserStruct* FindNamedSection(const TKRTParserEx& document, std::string_view name) {
  for (TKRTParserStruct* section : document.Sections())
    if (SameText(section->ReadString("Name", std::string()), name)) return section;
  return nullptr;
}

}  // namespace

// The section is found by Name, so Name must be set before the call. Each return of false comes
// before the first change, which leaves the state's present description and code as they were.
bool TXScriptState::LoadFromUsedFile() {
  if (!IsUsedFile() || UsedFileName.empty() || !FileStreamExists(UsedFileName)) return false;
  TKRTParserEx document;
  if (!document.LoadFromFile(UsedFileName)) return false;
  TKRTParserStruct* section = FindNamedSection(document, Name);
  if (!section) return false;
  // A section without a description keeps the one the state already has.
  if (section->HasPath("Description")) Description = section->ReadText("Description", "", true);
  Code.Clear();
  section->ReadStringList("Code", &Code, true);
  FreeProgram();
  Modified = false;
  return true;
}

bool TXScriptState::SaveToUsedFile() {
  if (!IsUsedFile() || UsedFileName.empty()) return false;
  TKRTParserEx document;
  // One file can hold sections of several states. Reading it first keeps the others; this state's
  // section is then overwritten, or added if there is none with its name.
  if (FileStreamExists(UsedFileName)) document.LoadFromFile(UsedFileName);
  TKRTParserStruct* section = FindNamedSection(document, Name);
  if (!section) section = document.AddSection();
  section->WriteString("Name", Name);
  section->WriteText("Description", Description, true);
  section->WriteStringList("Code", &Code, true);
  if (!document.SaveToFile(UsedFileName)) return false;
  Modified = false;
  return true;
}

// ---------------------------------------------------------------------------
// TXStateMachine: states and selection

TXStateMachine::TXStateMachine() = default;

TXStateMachine::~TXStateMachine() { Clear(); }

// A state inside its own Execute cannot be deleted here, because that call still uses its members
// when the program returns. Orphan hands the deletion to the guard in Execute. The caller must see
// to it that the list no longer holds the pointer afterwards.
void TXStateMachine::FreeState(TXBaseState* state) {
  if (auto* script = dynamic_cast<TXScriptState*>(state); script && script->RunDepth() > 0) {
    script->Orphan();  // freed when its run ends
    return;
  }
  state->FreeProgram();
  delete state;
}

void TXStateMachine::ClearStates() {
  std::vector<TXBaseState*> states;
  // The list is emptied before the first state is freed, so whatever looks at States in the
  // meantime finds no dangling pointer.
  states.swap(States);
  for (TXBaseState* state : states)
    if (OwnsState(state)) FreeState(state);
  CurrentState = nullptr;
  CurrentIndex = -1;
  LastFoundIndex = -1;
  OwnerObject = nullptr;
}

void TXStateMachine::Clear() {
  ClearStates();
  Variables->Clear();
}

void TXStateMachine::ClearOwnedStates() {
  // The shared states close up in place, in their order.
  size_t kept = 0;
  // Owned A, shared B, owned C, shared D becomes B, D: B moves to place 0, D to place 1, and the
  // list is cut to 2. kept cannot pass the place being read, so no unread entry is overwritten.
  for (TXBaseState* state : States) {
    if (OwnsState(state))
      FreeState(state);
    else
      States[kept++] = state;
  }
  States.resize(kept);
  Variables->Clear();
  CurrentState = nullptr;
  CurrentIndex = -1;
  LastFoundIndex = -1;
  OwnerObject = nullptr;
}

// The first machine a state is added to becomes its owner. Adding it to a second one leaves the
// owner alone, which is how states come to be shared. Returns the new index, or -1 for null.
int TXStateMachine::AddState(TXBaseState* state) {
  if (!state) return -1;
  if (!state->OwnerMachine) state->OwnerMachine = this;
  States.push_back(state);
  return GetStateCount() - 1;
}

TXScriptState* TXStateMachine::AddScriptState(const std::string& name, std::string_view code) {
  auto* state = new TXScriptState();
  state->Name = name;
  state->SetCodeText(code);
  AddState(state);
  return state;
}

void TXStateMachine::RemoveState(TXBaseState* state) {
  auto it = std::find(States.begin(), States.end(), state);
  if (it == States.end()) return;
  States.erase(it);
  if (CurrentState == state) {
    CurrentState = nullptr;
    CurrentIndex = -1;
  } else if (CurrentState) {
    // The selected state is the same but its place may have moved: with A, B, C and C selected,
    // removing A changes the index from 2 to 1.
    CurrentIndex = int(std::find(States.begin(), States.end(), CurrentState) - States.begin());
  }
  LastFoundIndex = -1;
  // Freed last, when neither the list nor the selection refers to it any more.
  if (OwnsState(state)) FreeState(state);
}

void TXStateMachine::FreeOwnedPrograms() {
  for (TXBaseState* state : States)
    if (OwnsState(state)) state->FreeProgram();
}

// Leaves out states marked as compiled, without a look at the code generation; Execute makes that
// check.
void TXStateMachine::CompileAllStates() {
  for (int i = GetStateCount() - 1; i >= 0; --i)
    if (!States[size_t(i)]->Compiled) States[size_t(i)]->Compile();
}

TXBaseState* TXStateMachine::GetStateAt(int index) const {
  return index >= 0 && index < GetStateCount() ? States[size_t(index)] : nullptr;
}

std::string TXStateMachine::GetStateName(int index) const {
  TXBaseState* state = GetStateAt(index);
  return state ? state->Name : std::string();
}

// Finds the first state with the name, ignoring case. The last hit is tried first, and its name is
// compared again, so a stale index does no harm: index 3 in a list that has shrunk to 2 gives null
// and leads to a full search.
int TXStateMachine::FindStateIndex(std::string_view name) {
  if (TXBaseState* cached = GetStateAt(LastFoundIndex); cached && SameText(cached->Name, name)) return LastFoundIndex;
  LastFoundIndex = -1;
  for (int i = 0; i < GetStateCount(); ++i)
    if (SameText(States[size_t(i)]->Name, name)) return LastFoundIndex = i;
  return -1;
}

// A name that is not found is logged, except the empty one, which simply gives -1 if no state has
// an empty name.
int TXStateMachine::IndexOfState(std::string_view name) {
  int index = FindStateIndex(name);
  if (index < 0 && !name.empty()) LogErrorFmt("error (%s) : TXStateMachine.IndexOfState(%s)", FileName, name);
  return index;
}

TXBaseState* TXStateMachine::StateByName(std::string_view name) {
  int index = FindStateIndex(name);
  if (index < 0 && !name.empty()) LogErrorFmt("error (%s) : TXStateMachine.StateByName(%s)", FileName, name);
  return GetStateAt(index);
}

// Keeps CurrentState and CurrentIndex in step: an index outside the list clears both, to null and
// -1.
void TXStateMachine::SetCurrentIndex(int index) {
  CurrentState = GetStateAt(index);
  CurrentIndex = CurrentState ? index : -1;
}

// Shares the states of the other machine instead of copying them: they already have an owner, so
// AddState just lists them, and that owner must keep them alive while they are used here.
// Assigning to itself is refused because Clear would empty the source.
void TXStateMachine::AssignFrom(const TXStateMachine* other) {
  if (!other || other == this) return;
  Clear();
  OwnerObject = other->OwnerObject;
  SaveVariables = other->SaveVariables;
  States.reserve(States.size() + other->States.size());
  for (TXBaseState* state : other->States) AddState(state);
  Variables->AssignFrom(*other->Variables);
  FileName = other->FileName;
  // Selecting by name needs the states in the list, so it comes after they are added.
  if (other->CurrentState)
    SelectStateByName(other->CurrentState->Name);
  else
    SetCurrentIndex(-1);
}

// ---------------------------------------------------------------------------
// Running

void TXStateMachine::RunState(TXBaseState* state) {
  TXDMScript& host = DMScriptInstance();
  TXStateMachine* previous = host.CurrentStateMachine;
  host.CurrentStateMachine = this;
  // Puts the former machine back even after an exception, so a state that runs a state of another
  // machine continues with its own machine as the current one.
  struct Restore {
    TXDMScript& host;
    TXStateMachine* previous;
    ~Restore() { host.CurrentStateMachine = previous; }
  } restore{host, previous};
  state->Execute();
}

// Returns -1 if there is no such state, 0 if the gate refuses and 1 if the state was started; 1
// says nothing about how the script ended. Without a gate every state may run.
int TXStateMachine::GatedRun(int index) {
  TXBaseState* state = GetStateAt(index);
  if (!state) return -1;
  IStateExecutionGate* gate = DMScriptInstance().StateExecutionGate();
  if (gate && !gate->AllowStateExecution(this, index)) return 0;
  RunState(state);
  return 1;
}

int TXStateMachine::ExecuteStateByName(std::string_view name) {
  int index = IndexOfState(name);
  return index < 0 ? -1 : GatedRun(index);
}

int TXStateMachine::ExecuteStateIndex(int index) { return GatedRun(index); }

int TXStateMachine::ExecuteCurrentState() { return CurrentState ? GatedRun(CurrentIndex) : -1; }

// Runs the selected state without asking the gate.
void TXStateMachine::RunCurrentStateDirect() {
  if (CurrentState) RunState(CurrentState);
}

// ---------------------------------------------------------------------------
// Typed variables

namespace {

// The whole text must be a decimal number that fits 32 bits, otherwise the result is 0: "12" gives
// 12, while "12a", " 5", "+5", "3000000000" and empty text give 0.
int32_t TextToInt(std::string_view text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// "-1" is how Boolean globals are stored in a variable stack: true too.
bool TextToBool(std::string_view text) { return text == "1" || text == "-1" || SameText(text, "true"); }

// Decimal digits of a 32-bit number, written into the caller's buffer.
std::string_view IntChars(int32_t value, char (&buf)[16]) {
  // The longest number, -2147483648, takes 11 characters, so 16 are enough and the error code
  // needs no test. The view points into buf and is valid as long as buf is.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return {buf, size_t(r.ptr - buf)};
}

}  // namespace

int32_t TXStateMachine::GetIntValueByName(std::string_view name) const {
  return TextToInt(Variables->ValueTextByName(name));
}
void TXStateMachine::SetIntValueByName(std::string_view name, int32_t value) {
  char buf[16];
  SetValueByName(name, IntChars(value, buf));
}
float TXStateMachine::GetFloatValueByName(std::string_view name) const {
  return float(TextToFloatDef(Variables->ValueTextByName(name), 0));
}
void TXStateMachine::SetFloatValueByName(std::string_view name, float value) {
  // The temporary holding the digits lives to the end of this statement, so the view is valid
  // throughout the call.
  SetValueByName(name, FloatToChars(value).view());
}
bool TXStateMachine::GetBoolValueByName(std::string_view name) const {
  return TextToBool(Variables->ValueTextByName(name));
}
void TXStateMachine::SetBoolValueByName(std::string_view name, bool value) { SetValueByName(name, value ? "1" : "0"); }

int32_t TXStateMachine::GetIntValueByIndex(int index) const { return TextToInt(GetValueByIndex(index)); }
void TXStateMachine::SetIntValueByIndex(int index, int32_t value) {
  char buf[16];
  SetValueByIndex(index, IntChars(value, buf));
}
float TXStateMachine::GetFloatValueByIndex(int index) const { return float(TextToFloatDef(GetValueByIndex(index), 0)); }
void TXStateMachine::SetFloatValueByIndex(int index, float value) {
  SetValueByIndex(index, FloatToChars(value).view());
}
bool TXStateMachine::GetBoolValueByIndex(int index) const { return TextToBool(GetValueByIndex(index)); }
void TXStateMachine::SetBoolValueByIndex(int index, bool value) { SetValueByIndex(index, value ? "1" : "0"); }

// Shrinks from the end, so the remaining variables keep their indexes: going from 5 to 3 deletes
// index 4, then 3. Growing adds variables with empty name and value. A negative count is taken as
// 0.
int TXStateMachine::SetVarsCount(int count) {
  count = std::max(count, 0);
  while (Variables->GetCount() > count) Variables->DeleteByIndex(Variables->GetCount() - 1);
  while (Variables->GetCount() < count) Variables->AddValue({}, {});
  return Variables->GetCount();
}

// ---------------------------------------------------------------------------
// Tree forms

namespace {

// Tells the settings node from a state node. The loaders ask this of the last node alone, and a
// last node with neither path is read as a state.
bool IsSettingsNode(const TKRTParserStruct& node) {
  return node.FindPath("Variables") || node.FindPath("CurrentState");
}

}  // namespace

TXScriptState* TXStateMachine::ReadStateNode(const TKRTParserStruct& node, const std::string& defaultName) {
  auto* state = new TXScriptState();
  state->Name = node.ReadString("Name", defaultName);
  state->Description = node.ReadText("Description", "", true);
  state->Flags = 0;
  for (int bit = 0; bit < kStateFlagCount; ++bit)
    if (node.ReadBoolean(kFlagNames[bit], false)) state->Flags |= uint8_t(1 << bit);
  state->UsedFileName = node.ReadString("UsedFileName", std::string());
  AddState(state);
  // LoadFromUsedFile tests the flag and the file name and searches by Name, so those are read
  // above. If it fails, the state stays in the list without code, and the indexes of the states
  // after it do not shift.
  if (state->IsUsedFile())
    state->LoadFromUsedFile();
  else
    node.ReadStringList("Code", &state->Code, true);
  state->Modified = false;
  return state;
}

// The name is kept even if there is no such file; in that case the present states and variables
// stay as they are.
void TXStateMachine::LoadFromFile(const std::string& fileName) {
  FileName = fileName;
  if (!FileStreamExists(fileName)) return;
  auto stream = CreateFileStream(fileName);
  if (stream) LoadFromStream(*stream);
}

void TXStateMachine::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  document.LoadFromStream(&stream);
  LoadFromDocument(document);
}

void TXStateMachine::LoadFromDocument(const TKRTParserEx& document) {
  Clear();
  std::string current;
  bool haveSettings = false;
  const int count = document.SectionCount();
  for (int i = 0; i < count; ++i) {
    const TKRTParserStruct& section = *document.GetSection(i);
    if (i == count - 1 && IsSettingsNode(section)) {
      haveSettings = true;
      current = section.ReadString("CurrentState", std::string());
      SaveVariables = section.ReadBoolean("SaveVariables", true);
      // With SaveVariables false, the variables remain empty from the Clear above.
      if (SaveVariables) Variables->ReadFromParser(section.FindPath("Variables"));
    } else {
      ReadStateNode(section, "NewState");
    }
  }
  if (haveSettings)
    SelectStateByName(current);
  else
    SetCurrentIndex(-1);
}

// With append, the nodes are added behind the present states, but a settings node still sets the
// selection and reads the variables. Without append, a null node or a missing "States" leaves the
// machine empty.
void TXStateMachine::LoadFromParser(const TKRTParserStruct* node, bool append) {
  if (!append) Clear();
  const TKRTParserStruct* states = node ? node->FindPath("States") : nullptr;
  if (!states) return;
  const int count = states->ChildCount();
  for (int i = 0; i < count; ++i) {
    const TKRTParserStruct& child = *states->GetChild(i);
    if (i == count - 1 && IsSettingsNode(child)) {
      Variables->ReadFromParser(child.FindPath("Variables"));
      SelectStateByName(child.ReadString("CurrentState", std::string()));
    } else {
      ReadStateNode(child, std::string());
    }
  }
}

void TXStateMachine::SaveToParser(TKRTParserStruct* node) {
  if (!node) return;
  TKRTParserStruct* states = node->ForcePath("States");
  for (TXBaseState* state : States) {
    TKRTParserStruct* child = states->ForcePath("*");
    child->WriteString("Name", state->Name);
    if (!state->IsUsedFile()) child->WriteText("Description", state->Description, true);
    for (int bit = 0; bit < kStateFlagCount; ++bit)
      if (state->Flags & (1 << bit)) child->WriteBoolean(kFlagNames[bit], true);
    child->WriteString("UsedFileName", state->UsedFileName);
    auto* script = dynamic_cast<TXScriptState*>(state);
    // A state with a used file has its text and description written there, and just when modified;
    // the tree gets its name, flags and file name.
    if (!state->IsUsedFile()) {
      if (script) child->WriteStringList("Code", &script->Code, true);
    } else if (state->Modified) {
      state->SaveToUsedFile();
    }
    state->Modified = false;
  }
  // Must be written after the states, because the loader looks for settings in the last child.
  TKRTParserStruct* settings = states->ForcePath("*");
  settings->WriteString("CurrentState", GetCurrentStateName());
  Variables->WriteToParser(settings->ForcePath("Variables"));
}

// ---------------------------------------------------------------------------
// Binary form

void TXStateMachine::WriteToStream(TStream& stream) {
  stream.WriteValue<int32_t>(GetStateCount());
  for (TXBaseState* state : States) {
    if (!OwnsState(state)) {
      stream.WriteValue<int32_t>(0);
      continue;
    }
    stream.WriteValue<int32_t>(1);
    StreamWriteString(&stream, state->Name);
    StreamWriteString(&stream, state->Description);
    auto* script = dynamic_cast<TXScriptState*>(state);
    StreamWriteString(&stream, script ? script->Code.Text() : std::string());
    stream.WriteValue<uint8_t>(state->Flags);
    // The file name is present just for this flag, so the flags have to come before it in the
    // record.
    if (state->IsUsedFile()) {
      StreamWriteString(&stream, state->UsedFileName);
      if (state->Modified) state->SaveToUsedFile();
    }
    state->Modified = false;
  }
  StreamWriteString(&stream, GetCurrentStateName());
  Variables->WriteToStream(stream);
}

void TXStateMachine::ReadFromStream(TStream& stream) {
  ClearOwnedStates();
  const int32_t count = stream.ReadValue<int32_t>();
  // Every entry takes at least its marker.
  if (count < 0 || int64_t(count) * 4 > stream.Remaining())
    throw EReadError(Format("State machine record: bad state count %d", count));
  // Shared states keep their places; owned states go back into the places
  // they were stored at, since recorded runs address states by index.
  // Shared states the record did not mention stay, after the stored ones.
  // Up to the first owned state the list stands as it is (a record of
  // shared states only, as most objects have, changes nothing in it).
  size_t kept = 0;
  int32_t i = 0;
  int32_t marker = 0;
  for (; i < count; ++i) {
    marker = stream.ReadValue<int32_t>();
    if (marker != 0) break;
    // A record may count more shared states than the list has now; the surplus markers are passed
    // over.
    if (kept < States.size()) ++kept;
  }
  if (i < count) {
    // From here the shared states not yet placed stand aside.
    std::vector<TXBaseState*> shared(States.begin() + std::ptrdiff_t(kept), States.end());
    // Example: shared S, T and the markers 0, 1, 0. The loop above keeps S and stops at the 1, T
    // stands aside, the new state A is appended, and the last 0 brings T back: S, A, T, each at
    // its recorded index.
    States.resize(kept);
    States.reserve(std::max(size_t(count), kept + shared.size()));
    size_t nextShared = 0;
    auto keepRest = [&] {
      for (; nextShared < shared.size(); ++nextShared) States.push_back(shared[nextShared]);
    };
    try {
      for (;;) {
        if (marker == 0) {
          if (nextShared < shared.size()) States.push_back(shared[nextShared++]);
        } else {
          auto* state = new TXScriptState();
          // Added before its fields are read, so that if the stream throws halfway, the state is
          // already owned by the machine and gets freed with it.
          AddState(state);
          state->Name = StreamReadString(&stream);
          state->Description = StreamReadString(&stream);
          state->Code.SetText(StreamReadString(&stream));
          state->Flags = stream.ReadValue<uint8_t>();
          if (state->IsUsedFile()) {
            state->UsedFileName = StreamReadString(&stream);
            // If the file or its section cannot be read, the code and description from the record
            // stay in use.
            state->LoadFromUsedFile();
          }
          state->Modified = false;
        }
        // A further marker is read just when another entry follows; otherwise the read would eat
        // into the selected name.
        if (++i == count) break;
        marker = stream.ReadValue<int32_t>();
      }
    } catch (...) {
      // The states standing aside are listed nowhere but in the local vector, so they are put back
      // before the exception goes on.
      keepRest();
      throw;
    }
    keepRest();
  }
  // The name can be looked up now that the list is complete, and it precedes the variables in the
  // record.
  SelectStateByName(StreamReadString(&stream));
  Variables->ReadFromStream(stream);
}

}  // namespace engine
