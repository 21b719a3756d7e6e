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
//   ScriptObjectHandle  a registered object's id (script/handles.h), 0 none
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

#include "base/classes.h"
#include "base/tree.h"
#include "base/typedlists.h"
#include "script/compiler.h"
#include "script/handles.h"

namespace engine {

class TXDMScript;
class TXStateMachine;

// ---------------------------------------------------------------------------
// Binding families: the groups of native functions, registered in this
// order when the host is made. Each later script API fills its family's
// entry point before the host is first used.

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
  // Compiles the text, runs it once and frees the program.
  void EvaluateCode(const std::string& text);

  // Project access; each answers none when no project is bound.
  void SetProject(IScriptProjectLink* project) { Project = project; }
  IScriptProjectLink* Project = nullptr;  // not owned

  // The machine whose state runs now; nested runs save and restore it.
  TXStateMachine* CurrentStateMachine = nullptr;  // not owned

  // Handle checks: the object when the handle denotes a live T, else none.
  template <class T>
  T* CheckHandle(ScriptObjectHandle handle) const {
    return CheckScriptHandle<T>(handle);
  }
  // The class name of the object a handle denotes, "" for none.
  std::string GetHandleClass(ScriptObjectHandle handle) const { return ScriptHandles().ClassNameOf(handle); }
  // The group a group handle denotes, through the bound project; none on
  // any failure.
  TObject* ResolveGroupHandle(int32_t handle) const;

  // GUI handles: the root and its three fixed layers, set by the GUI.
  void SetGuiControls(TObject* root, TObject* first, TObject* second, TObject* third);
  // -4..-1: the fixed control (no class test); 0: none; else the id when it
  // denotes a live Control.
  template <class Control>
  Control* CheckGuiHandle(int32_t handle) const {
    if (handle >= -4 && handle <= -1) return static_cast<Control*>(FixedGuiControl(handle));
    return CheckScriptHandle<Control>(handle);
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

  // Fills FileList with the data files matching mask (disk first, then
  // pack entries). A mask that leaves the data tree lists nothing.
  int RefreshFileList(const std::string& mask);

 private:
  void RegisterConsoleFunctions();
  std::array<TObject*, 4> guiControls_{};  // root, first, second, third; not owned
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
