// The script host: the engine's one script unit ("DMScript"). It holds
// every native function the engine offers to scripts, knows which state
// machine runs a state right now, turns the integers scripts pass into
// engine objects (with class checks that never fault), and keeps the small
// state that native functions share between calls (result lists, a value
// array, the current tree node, one open file).
//
// Sections: binding families | handles | TXDMScript | singleton |
//           console | script file names
//
// Handles scripts use:
//   ScriptObjectHandle  a registered object's id (script/symbols/handles.h), 0 none
//   ScriptGroupHandle   low 16 bits player index | 0x8000, high 16 bits
//                       group index | 0x8000: negative with bit 15 set
//   ScriptGuiHandle     0 none; -4 the GUI root; -2, -3, -1 its first,
//                       second and third fixed layer; else a control's id
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "base/files/typedlists.h"
#include "script/compiler/compiler.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"
#include "script/symbols/scriptstring.h"

namespace engine {

class TXDMScript;

// ---------------------------------------------------------------------------
// Binding families: the groups of native functions, in the order the
// script API registers them. A procedure installed for a family here runs
// after the script API (test programs register natives of their own this
// way); an existing host is not changed.

enum class TScriptBindingFamily : uint8_t {
  sbfCamera,
  sbfEnvironment,
  sbfGameObjects,
  sbfGroups,
  sbfGUI,
  sbfLAN,
  sbfMap,
  sbfMiscUtilities,
  sbfPlayers,
  sbfProject,
  sbfSound,
  sbfStateMachines,
  sbfTriggers,
  sbfUserProfiles,
  sbfBehavioursAndEffects,
  sbfQuestMachine,
  sbfTreeParser,
  sbfEditor,
  sbfDebugDrawing,
  sbfAchievementsBridge,
};
constexpr int kScriptBindingFamilyCount = 20;
const char* ScriptBindingFamilyName(TScriptBindingFamily family);

using TScriptRegistrationProc = void (*)(TXDMScript& host);
// Installs the registration procedure of a family (none removes it). A host
// made afterwards calls it; an existing host is not changed.
void SetScriptBindingRegistration(TScriptBindingFamily family, TScriptRegistrationProc proc);

// ---------------------------------------------------------------------------
// Registers: program-wide values that native code and scripts share. The
// script API declares them as the globals "IntRegister0".."IntRegister7",
// "BoolRegister0".., "FloatRegister0".., "StringRegister0"..,
// "IntStateMachineResult", "IntSafeSleepTime" and "gLanEvent"; engine code hands values
// to the states it runs through them. They live for the whole run and
// survive hosts made again (the strings are released at program end).

struct TScriptRegisters {
  static constexpr int kCount = 8;
  int32_t Int[kCount] = {};
  bool Bool[kCount] = {};
  float Float[kCount] = {};
  TScriptString String[kCount];
  int32_t StateMachineResult = 0;  // a state's answer to the code that ran it
  int32_t SafeSleepTime = 1;       // milliseconds the Safe log functions sleep
  int32_t LanEvent = 0;            // "gLanEvent": the code of the LAN event the GUI's LAN state runs for
};
TScriptRegisters& ScriptRegisters();

// ---------------------------------------------------------------------------
// Hook of the whole script API: a procedure installed by the program (and
// by test programs) before the first host is made. The host calls it from
// its constructor after its console functions, then every binding family
// installed above (test natives).

using TScriptApiInstaller = void (*)(TXDMScript& host);
void SetScriptApiRegistration(TScriptApiInstaller installer);
TScriptApiInstaller ScriptApiRegistration();

// ---------------------------------------------------------------------------
// The project as the host sees it: filled in by the project, so this layer
// needs none of the game's classes. Players and groups are engine objects
// whose classes the project knows.

class IScriptProjectLink {
 public:
  virtual ~IScriptProjectLink() = default;
  virtual int PlayerCount() const = 0;
  virtual TObject* Player(int index) const = 0;  // none outside the range
  virtual int GroupCount(TObject* player) const = 0;
  virtual TObject* Group(TObject* player, int index) const = 0;
  // The parts the host hands to native functions; none when missing.
  virtual IStateExecutionGate* RecordManager() const { return nullptr; }
  virtual TObject* DateTimeManager() const { return nullptr; }
  virtual TObject* TriggerManager() const { return nullptr; }
  virtual TObject* AIRegionManager() const { return nullptr; }
  virtual TObject* CameraTrackList() const { return nullptr; }
  virtual TObject* Environment() const { return nullptr; }
  // The group of the named player with that name, none when absent.
  virtual TObject* FindGroupByNames(std::string_view /*player*/, std::string_view /*group*/) const { return nullptr; }
};

// Splits a group handle; false unless it is negative with bit 15 set.
bool DecodeScriptGroupHandle(int32_t handle, int& playerIndex, int& groupIndex);
// The handle a group of a player has (both indices below 0x8000).
int32_t EncodeScriptGroupHandle(int playerIndex, int groupIndex);

// ---------------------------------------------------------------------------
// TXDMScript

class TXDMScript : public TDSManager {
 public:
  // Makes the unit "name", then the shared state, the console functions
  // and every installed binding family, in family order.
  explicit TXDMScript(std::string name = "DMScript");
  ~TXDMScript() override;

  // The inherited registration; a refused declaration is logged
  // ("TXDMScript.CreateFunction(<text>)") and registration goes on.
  TDSFunction* CreateFunction(const std::string& declaration, const void* address) override;

  // Compiles a script text with no header (flags 128 for ordinary texts).
  std::unique_ptr<TDSProgram> CompileText(const std::string& text, uint16_t flags = 128) {
    return TDSManager::Compile(text, flags);
  }
  std::unique_ptr<TDSProgram> CompileProgram(const std::string& text) { return CompileText(text, 128); }
  // Compiles the text, runs it once (RunLimited: `file` names where the
  // text came from in the log) and frees the program.
  void EvaluateCode(const std::string& text, std::string_view file = {});
  // Runs a program with the scratch machine standing as the current
  // machine, acting for object; the previous current machine comes back.
  // The run is limited as RunLimited's, logged under `where` and `file`.
  void RunProgramFor(TDSProgram* program, TObject* object, std::string_view where = "RunProgramFor",
                     std::string_view file = {});
  // Reads a whole script file (loose or packed) and evaluates it; false
  // when the file is missing, empty or its name is refused.
  bool RunScriptFile(const std::string& fileName);

  // Every script the engine runs goes through here: the program runs under
  // the time limit below (and the program's stop request, faults.h). A run
  // that ends early (the limit, the stop request, a fault in its code) ends
  // only itself: the log says why with style ERROR, naming what ran (where,
  // then name when there is one) and the file, as "Script stopped: ran too
  // long (state Spin, file data\scripts\unit.txt)", and the answer is
  // false. Other exceptions (the debugger's) pass on to the caller.
  bool RunLimited(TDSProgram& program, std::string_view where, std::string_view file, std::string_view name = {});

  // Values a host hands the script it is about to run (the resource
  // configuration's on-load script gets its tree's handle): the first
  // registers of ScriptRegisters(), which scripts see as "IntRegister0"
  // and "StringRegister0".
  int32_t& IntRegister0;
  TScriptString& StringRegister0;

  // Project access; each answers none when no project is bound.
  void SetProject(IScriptProjectLink* project) { Project = project; }
  IScriptProjectLink* Project = nullptr;  // not owned
  IScriptProjectLink* GetProject() const { return Project; }
  TObject* GetDateTimeManager() const { return Project ? Project->DateTimeManager() : nullptr; }
  TObject* GetTriggerManager() const { return Project ? Project->TriggerManager() : nullptr; }
  TObject* GetAIRegionManager() const { return Project ? Project->AIRegionManager() : nullptr; }
  TObject* GetCameraTrackList() const { return Project ? Project->CameraTrackList() : nullptr; }
  TObject* GetEnvironment() const { return Project ? Project->Environment() : nullptr; }
  TObject* FindGroupByNames(std::string_view player, std::string_view group) const {
    return Project ? Project->FindGroupByNames(player, group) : nullptr;
  }
  // Scene objects are not looked up by name: always none.
  TObject* FindSceneObjectByName(std::string_view) const { return nullptr; }

  // The record manager's gate that every gated state run asks: the bound
  // project's, else the one set here; none means "run now".
  IStateExecutionGate* StateExecutionGate() const;
  void SetStateExecutionGate(IStateExecutionGate* gate) { gate_ = gate; }

  // Seconds any script run (a state, the global program, evaluated code,
  // a class's run code) may last before it is stopped with the fault
  // "Script stopped: ran too long" (faults.h); 0 for no limit. The engine
  // goes on with what follows the run.
  double StateRunTimeLimit = kDefaultStateRunTimeLimit;
  static constexpr double kDefaultStateRunTimeLimit = 10.0;

  // The machine whose state runs now; nested runs save and restore it.
  TXStateMachine* CurrentStateMachine = nullptr;  // not owned
  // Stands as the current machine while RunProgramFor runs a program.
  std::unique_ptr<TXStateMachine> ProgramMachine;
  // The object the current machine acts for, none outside any run.
  TObject* GetCurrentOwner() const { return CurrentStateMachine ? CurrentStateMachine->OwnerObject : nullptr; }
  template <class T>
  T* CurrentOwnerAs() const {
    return dynamic_cast<T*>(GetCurrentOwner());
  }
  bool StateRunning() const { return CurrentStateMachine != nullptr; }

  // What a native function takes out of an object while a state runs (a
  // class reload's old behaviours and effects, one of which may be running
  // that state): it lives on until the players' next frame, or until its
  // owner goes, so that the run and the code around it return into live
  // objects. For scripts it is freed now: its handle is withdrawn at once,
  // and WithdrawOwnedHandles withdraws those of what it owns.
  void HoldWhileRunning(TObject* owner, std::unique_ptr<TObject> object);
  // Withdraws the handles of what an object owns (its children, members and
  // machines); set by the script API, which knows the kinds that own.
  void (*WithdrawOwnedHandles)(TObject& object) = nullptr;
  // Frees what is held for owner; nullptr frees everything.
  void ReleaseHeld(TObject* owner = nullptr);
  size_t HeldCount() const { return held_.size(); }

  // Handle checks: the object when the handle denotes a live T, else none.
  template <class T>
  T* CheckHandle(ScriptObjectHandle handle) const {
    return CheckScriptHandle<T>(handle);
  }
  TXStateMachine* CheckStateMachineHandle(ScriptObjectHandle handle) const {
    return CheckHandle<TXStateMachine>(handle);
  }
  // The class name of the object a handle denotes, "" for none.
  std::string GetHandleClass(ScriptObjectHandle handle) const { return ScriptHandles().ClassNameOf(handle); }
  // The group a group handle denotes, through the bound project; none on
  // any failure.
  TObject* ResolveGroupHandle(int32_t handle) const;

  // GUI handles: the root and its three fixed layers, set by the GUI.
  void SetGuiControls(TObject* root, TObject* first, TObject* second, TObject* third);
  // The object a GUI handle names, through GuiResolver, which the script
  // API sets to its one GUI resolver; without it -4..-1 give the fixed
  // control and any other value a live registered object. 0: none.
  TObject* ResolveGuiHandle(int32_t handle) const;
  TObject* (*GuiResolver)(int32_t handle) = nullptr;
  template <class Control>
  Control* CheckGuiHandle(int32_t handle) const {
    return dynamic_cast<Control*>(ResolveGuiHandle(handle));
  }
  TObject* FixedGuiControl(int32_t handle) const;

  // Shared scratch state of the native functions.
  std::vector<TObject*> ValueArray;  // references only
  TAffineVectorList VectorArray;
  std::vector<TObject*> RayCastList;
  std::vector<TObject*> GroupList;
  std::vector<TObject*> ObjectList;
  TStringList FileList;
  bool PlayingScenario = false;
  std::unique_ptr<TKRTParserStruct> ParserRoot;  // owned; scripts build trees under it
  TKRTParserStruct* CurrentParser = nullptr;     // the node tree functions act on
  std::unique_ptr<TStream> FileStream;           // the one file scripts may open
  // The quest machine's keeper, filled by the quest family when a script
  // first reaches the machine; freed first when the host ends.
  std::unique_ptr<TObject> QueryMachineSlot;

  // Fills FileList with the data files matching mask (disk first, then
  // pack entries). A mask that leaves the data tree lists nothing.
  int RefreshFileList(const std::string& mask);

  // ---- global declarations (globals.cpp)
  //
  // The declarations file: section 0 constants (name = constant text),
  // section 1 variables (name = type text) and record types (a node with
  // one child per member), section 2 the global code ("code", "files",
  // "protected", "private"). Everything becomes part of this unit, so
  // every state compiled afterwards sees it.
  //
  // Code generations: each load starts a new generation. A state program
  // compiled against an older one is compiled again before its next run,
  // and the replaced declarations, their storage and the old global
  // program are kept until no run is on the stack and no program compiled
  // against them is left, so no compiled code can reach freed code or
  // storage.
  void LoadGlobalDeclarations(const std::string& fileName);
  void LoadGlobalDeclarations(const TKRTParserEx& document);
  void UnloadGlobalDeclarations();
  void LoadGlobalCode(const TKRTParserStruct* node);
  void UnloadGlobalCode();
  // Resolves "Name", "Name[d]", "Name[d1,d2]" or "Name[d1][d2]" (a
  // dimension is a number or the name of a numeric constant), creating
  // the array types it needs in the unit or in classScope.
  TDSTypeBase* ResolveDeclaredType(const std::string& text, TDSTypeClass* classScope);
  // The first dimension (0 without one) and the rest of the type text.
  int32_t ParseTypeDimensions(const std::string& text, std::string& rest);

  void GlobalVariablesSaveToParser(TKRTParserStruct* node, const std::string& justKey, bool addChild,
                                   bool excludePrivate, bool expandArrays);
  void GlobalVariablesLoadFromParser(const TKRTParserStruct* node, const std::string& justKey, bool findKey,
                                     bool excludePrivate);
  void GlobalVariablesLoadFromStack(const TXStateMachineStack& stack, const std::string& recordName,
                                    const std::string& name);
  void GlobalVariablesSaveToStack(TXStateMachineStack& stack, const std::string& recordName, const std::string& name);
  bool IsProtectedName(std::string_view name) const { return ProtectedNames.IndexOf(name) >= 0; }
  bool IsPrivateName(std::string_view name) const { return PrivateNames.IndexOf(name) >= 0; }

  // The generation state programs are compiled in.
  uint32_t CodeGeneration() const { return generation_; }
  // Kept by script states: which states hold a compiled program.
  void RememberCompiledState(TXScriptState* state);
  void ForgetCompiledState(TXScriptState* state);
  // Frees replaced declarations that nothing can reach any more.
  void CollectRetiredCode();
  // Replaced declaration sets still waiting to be freed.
  size_t RetiredCount() const { return retired_.size(); }

  std::vector<TDSConstant*> GlobalConstants;  // owned by the unit
  std::vector<TDSTypeBase*> GlobalTypes;      // owned by the unit
  std::vector<TDSVariable*> GlobalVariables;  // owned by the unit; storage in globalBlocks_
  std::unique_ptr<TDSProgram> GlobalProgram;
  std::string GlobalCode;
  std::string GlobalFileName;  // the declarations file loaded last, for the log
  TStringList GlobalFiles;
  TStringList ProtectedNames;
  TStringList PrivateNames;

 private:
  void RegisterConsoleFunctions();
  // Makes a new generation: states not running drop their programs now.
  void NewGeneration();
  void LoadGlobalConstants(const TKRTParserStruct& section);
  void LoadGlobalVariablesAndTypes(const TKRTParserStruct& section);
  TDSTypeArray* FindOrCreateArrayType(TDSTypeBase* element, int32_t count, TDSTypeClass* classScope);

  std::array<TObject*, 4> guiControls_{};  // root, first, second, third; not owned
  IStateExecutionGate* gate_ = nullptr;    // not owned

  // The storage of a global variable; the values it holds are released
  // (Strings) before it is freed.
  struct GlobalBlock {
    TDSTypeBase* type = nullptr;  // not owned
    std::unique_ptr<uint64_t[]> memory;
  };
  static void FreeGlobalBlock(GlobalBlock& block);
  // A replaced declaration set: freed by CollectRetiredCode.
  struct Retired {
    uint32_t generation = 0;                              // programs compiled before this one may reach it
    std::vector<std::unique_ptr<TDSBaseObject>> symbols;  // taken from the unit's lists
    std::vector<GlobalBlock> blocks;
    std::unique_ptr<TDSProgram> program;
  };
  std::vector<Retired> retired_;
  std::vector<std::pair<TObject*, std::unique_ptr<TObject>>> held_;  // owner (not owned), the object held
  std::vector<GlobalBlock> globalBlocks_;                            // storage of GlobalVariables, zero-filled
  std::vector<TDSBaseObject*> globalExports_;                        // symbols of GlobalProgram lent to the unit
  std::vector<TXScriptState*> compiledStates_;                       // not owned
  uint32_t generation_ = 1;
};

// ---------------------------------------------------------------------------
// Singleton

// The host, made on the first call.
TXDMScript& DMScriptInstance();
// Frees the host (program end) and empties the console text.
void FreeDMScriptInstance();
bool DMScriptInstanceExists();

// ---------------------------------------------------------------------------
// Console

// Everything the console functions wrote and read in this run.
std::string& ScriptConsoleText();

// ---------------------------------------------------------------------------
// Script file names

// A file name chosen by a script, checked before any file is touched: a
// relative name inside the data tree, or a name inside the save folder.
// Absolute names elsewhere, drive letters and ".." parts are refused (the
// refusal is logged); gives the name to open, "" when refused.
std::string ScriptSafeFileName(const std::string& name);

}  // namespace engine
