// Named-state machines: the unit of scripted behaviour. A machine holds an
// ordered list of named states (one of them current), a variable stack and
// the object it acts for (game object, group, player, GUI root, trigger).
// A script state carries script text, compiled through the script host on
// its first run and run whenever the state is executed. Before a gated run
// the record manager is asked whether the state runs now (replays and LAN
// peers address states by their index, so the order of States matters).
//
// Sections: state flags | record-manager gate | TXBaseState |
//           TXScriptState | TXMachineVariables | TXStateMachine
//
// Forms a machine persists in:
//   machine file  a tree document, one section per state; the last section
//                 may carry the settings ("CurrentState", "SaveVariables",
//                 "Variables")
//   node form     "States" with one "*" child per state, the last child
//                 possibly the settings ("CurrentState", "Variables")
//   binary        int32 state count; per state int32 marker (1 owned,
//                 0 shared: nothing follows), Name, Description, Code
//                 (lines + CR LF), byte Flags, UsedFileName when flag
//                 UsedFile; current state name; the variable stack record
//
// Ownership: a machine frees exactly the states whose OwnerMachine is
// itself. A state added to a machine is claimed only when it has no owner,
// so states shared by AssignFrom stay owned by the source, which must
// outlive its copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "script/symbols/handles.h"
#include "script/varstack.h"

namespace engine {

class TDSProgram;
class TXStateMachine;

// ---------------------------------------------------------------------------
// State flags (the file keys are the names)

enum TXStateFlag : uint8_t {
  sfScenarioRecord = 1,    // stored and copied; the gate does not test it
  sfLanServerRecord = 2,   // runs are recorded (record, LAN host) or replayed
  sfLanClientRecord = 4,   // a LAN client sends runs to the host
  sfLanClientExecute = 8,  // a LAN client and a replay also run it locally
  sfUsedFile = 16,         // Description and Code live in UsedFileName
};
constexpr int kStateFlagCount = 5;
// The key of flag bit i (value 1 << i).
const char* StateFlagName(int bit);

// ---------------------------------------------------------------------------
// Record-manager gate

// Whether a state may run now; the recording subsystem may instead record
// the run for a peer or a replay. Without a gate every state runs now.
class IStateExecutionGate {
 public:
  virtual ~IStateExecutionGate() = default;
  virtual bool AllowStateExecution(TXStateMachine* machine, int stateIndex) = 0;
};

// The gate that answers "run now" for every state.
class TXRunNowGate : public IStateExecutionGate {
 public:
  bool AllowStateExecution(TXStateMachine*, int) override { return true; }
};

// ---------------------------------------------------------------------------
// TXBaseState

class TXBaseState : public TObject {
 public:
  ENGINE_CLASS(TXBaseState)
  TXBaseState() = default;
  ~TXBaseState() override = default;
  TXBaseState(const TXBaseState&) = delete;
  TXBaseState& operator=(const TXBaseState&) = delete;

  // Copies Name, Description, Flags and UsedFileName from a source.
  virtual void Assign(const TXBaseState* source);
  virtual void Execute() {}
  virtual void FreeProgram() {}
  virtual void Compile() {}
  virtual bool LoadFromUsedFile() { return false; }
  virtual bool SaveToUsedFile() { return false; }
  bool IsUsedFile() const { return (Flags & sfUsedFile) != 0; }
  bool HasFlag(uint8_t flag) const { return (Flags & flag) != 0; }

  TXStateMachine* OwnerMachine = nullptr;  // owns and frees this state; not owned
  std::string Name = "NewState";
  std::string Description;
  bool Compiled = false;
  uint8_t Flags = 0;
  std::string UsedFileName;
  bool Modified = true;
};

// ---------------------------------------------------------------------------
// TXScriptState

class TXScriptState : public TXBaseState {
 public:
  ENGINE_CLASS(TXScriptState)
  TXScriptState();
  ~TXScriptState() override;

  // Base copy; from a script state also its Code, then not modified and
  // the program freed.
  void Assign(const TXBaseState* source) override;
  // Compiles when not compiled (or when the code it was compiled against
  // has been replaced by a newer global declaration set), then runs.
  void Execute() override;
  void FreeProgram() override;
  void Compile() override;
  bool LoadFromUsedFile() override;
  bool SaveToUsedFile() override;

  void SetDebugMode(bool debug);
  bool DebugMode() const { return debugMode_; }
  // The code as one text (lines joined with CR LF after each line).
  std::string CodeText() const { return Code.Text(); }
  // Replaces the code and marks the state modified.
  void SetCodeText(std::string_view text);

  TDSProgram* Program() const { return program_.get(); }
  // The global code generation this state's program was compiled against.
  uint32_t ProgramGeneration() const { return programGeneration_; }
  // Runs of this state's program on the stack now.
  int RunDepth() const { return runDepth_; }
  // Its machine let it go while it ran: it frees itself when its last run
  // ends (a script may clear or free the machine that runs it).
  void Orphan() {
    OwnerMachine = nullptr;
    orphaned_ = true;
  }

  TStringList Code;                  // script lines; change through SetCodeText
  std::vector<int32_t> Breakpoints;  // line numbers kept for the debugger window

 private:
  std::unique_ptr<TDSProgram> program_;  // owned
  uint32_t programGeneration_ = 0;
  int runDepth_ = 0;
  bool debugMode_ = false;
  bool orphaned_ = false;
};

// ---------------------------------------------------------------------------
// TXMachineVariables

// The variables of a machine, part of the machine itself (one allocation
// less for each machine made). Reached as through an owning pointer:
// machine.Variables->GetCount(), *machine.Variables, the stack writable
// from a const machine too.
class TXMachineVariables {
 public:
  TXStateMachineStack* operator->() const { return &stack_; }
  TXStateMachineStack& operator*() const { return stack_; }

 private:
  mutable TXStateMachineStack stack_;
};

// ---------------------------------------------------------------------------
// TXStateMachine

class TXStateMachine : public TObject {
 public:
  ENGINE_CLASS(TXStateMachine)
  TXStateMachine();
  ~TXStateMachine() override;
  TXStateMachine(const TXStateMachine&) = delete;
  TXStateMachine& operator=(const TXStateMachine&) = delete;

  // ---- states
  // Frees the programs of owned states and the owned states, empties the
  // list and the variables; no current state, no owner object.
  void Clear();
  // As Clear, but the variables stay.
  void ClearStates();
  // Removes and frees only owned states; shared ones stay in place.
  void ClearOwnedStates();
  // Appends; claims ownership when the state has no owner. Gives the index.
  int AddState(TXBaseState* state);
  // Appends a new owned script state.
  TXScriptState* AddScriptState(const std::string& name, std::string_view code = {});
  // Removes it from the list; frees it when owned.
  void RemoveState(TXBaseState* state);
  void FreeOwnedPrograms();
  // Compiles every state not compiled yet (shared ones too), last first.
  void CompileAllStates();
  int GetStateCount() const { return int(States.size()); }
  TXBaseState* GetStateAt(int index) const;
  std::string GetStateName(int index) const;
  // Case-insensitive; the first match wins and is cached. An unknown
  // non-empty name is logged. -1 when absent.
  int IndexOfState(std::string_view name);
  TXBaseState* StateByName(std::string_view name);
  bool OwnsState(const TXBaseState* state) const { return state && state->OwnerMachine == this; }

  // ---- selection
  void SetCurrentIndex(int index);
  void SelectStateByName(std::string_view name) { SetCurrentIndex(IndexOfState(name)); }
  void SelectStateIndex(int index) { SetCurrentIndex(index); }
  void SelectFirstState() { SetCurrentIndex(0); }
  std::string GetCurrentStateName() const { return CurrentState ? CurrentState->Name : std::string(); }
  // Clears this machine and shares the other's states; copies owner,
  // SaveVariables, variables, file name and the current state's name.
  void AssignFrom(const TXStateMachine* other);

  // ---- running
  // Negative for an unknown name, 0 when the gate withheld the run,
  // positive when the state ran.
  int ExecuteStateByName(std::string_view name);
  // Nothing outside the range; else a gated run. Gives as above.
  int ExecuteStateIndex(int index);
  int ExecuteCurrentState();
  // Runs the current state without asking the gate (per-frame steps).
  void RunCurrentStateDirect();

  // ---- variables (forward to Variables)
  std::string GetValueByName(std::string_view name) const { return Variables->GetValueByName(name); }
  void SetValueByName(std::string_view name, std::string_view value) { Variables->SetValueByName(name, value); }
  // The typed forms read the stored text in place and write a present
  // variable's text over its old one.
  int32_t GetIntValueByName(std::string_view name) const;
  void SetIntValueByName(std::string_view name, int32_t value);
  float GetFloatValueByName(std::string_view name) const;
  void SetFloatValueByName(std::string_view name, float value);
  bool GetBoolValueByName(std::string_view name) const;
  void SetBoolValueByName(std::string_view name, bool value);
  std::string GetValueByIndex(int index) const { return Variables->GetValueByIndex(index); }
  void SetValueByIndex(int index, std::string_view value) { Variables->SetValueByIndex(index, value); }
  int32_t GetIntValueByIndex(int index) const;
  void SetIntValueByIndex(int index, int32_t value);
  float GetFloatValueByIndex(int index) const;
  void SetFloatValueByIndex(int index, float value);
  bool GetBoolValueByIndex(int index) const;
  void SetBoolValueByIndex(int index, bool value);
  std::string GetNameByIndex(int index) const { return Variables->GetNameByIndex(index); }
  void SetNameByIndex(int index, const std::string& name) { Variables->SetNameByIndex(index, name); }
  int GetVarsCount() const { return Variables->GetCount(); }
  bool ValueExists(std::string_view name) const { return Variables->ValueExists(name); }
  bool IsValidVarIndex(int index) const { return Variables->IsValidIndex(index); }
  // Deletes the last variables or appends unnamed empty ones; gives the count.
  int SetVarsCount(int count);

  // ---- persistence
  // Only an existing file is read; a missing one changes nothing.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& stream);
  void LoadFromDocument(const TKRTParserEx& document);
  void LoadFromParser(const TKRTParserStruct* node, bool append);
  void SaveToParser(TKRTParserStruct* node);
  // Shared states are written as a marker 0 only and stay in place on
  // reading; owned states are read back into their stored places.
  void WriteToStream(TStream& stream);
  void ReadFromStream(TStream& stream);

  TXBaseState* CurrentState = nullptr;  // not owned
  int CurrentIndex = -1;
  TObject* OwnerObject = nullptr;    // the object the machine acts for; not owned
  std::vector<TXBaseState*> States;  // owned when OwnerMachine == this
  TXMachineVariables Variables;
  std::string FileName;
  int LastFoundIndex = -1;
  bool SaveVariables = true;
  TScriptObjectId ScriptId{this};

 private:
  // The index of the first state of that name (cached), -1; logs nothing.
  int FindStateIndex(std::string_view name);
  int GatedRun(int index);
  void RunState(TXBaseState* state);
  TXScriptState* ReadStateNode(const TKRTParserStruct& node, const std::string& defaultName);
  void FreeState(TXBaseState* state);
};

}  // namespace engine
