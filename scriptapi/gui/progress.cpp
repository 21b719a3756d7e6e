// Screens and interface rows: the loading and saving screens (which of the
// resource's definitions the map shows while it loads or saves, the
// screen's full-screen switch, reloading it by hand), the stretch brush and
// the formation logic of clicked orders, the command list of the current
// selection, the frame's time step and the player the interface serves.
// Every row acts on the bound project and does nothing (or reads 0, False
// or "") without one.
#include "content/properties/cmds.h"
#include "environment/rendertree.h"
#include "gui/guiresources.h"
#include "gui/progress/progressbar.h"
#include "gui/progress/progressbarcollection.h"
#include "gui/root/basecontrol.h"
#include "movement/brush/stretchbrush.h"
#include "movement/stretch/stretchgroups.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/gui/guicontrols.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace gui_progress {
namespace {

// ---------------------------------------------------------------------------
// Loading and saving screens

TXProgressBarCollection* Definitions(TXProject& project) {
  // A project without GUI resources gives a null list. The callers treat that as a list with no
  // entries, so NameAt and Reload end in an empty string and IndexOfName in -1.
  TXGuiResources* resources = GuiResourcesOf(project);
  return resources ? &resources->ProgressBarCollection() : nullptr;
}
TXProgressBar* Screen() { return BoundProgressBar(); }
// Without a list the result is -1, which SetActiveName then stores in the map as it is. NameAt and
// Reload test the range before they use an index, so a stored -1 reads as no definition.
int32_t IndexOfName(TXProject& project, const std::string& name) {
  TXProgressBarCollection* list = Definitions(project);
  return list ? list->IndexOfName(name) : -1;
}
// The lower and the upper bound are both tested because the index comes from the map, where
// SetActiveIndex may have stored any number. With 3 definitions, 0 to 2 give a name; -1 and 3 give
// "".
std::string NameAt(int32_t index) {
  TXProject* project = BoundProject();
  TXProgressBarCollection* list = project ? Definitions(*project) : nullptr;
  return list && index >= 0 && index < list->Count() ? list->GetName(index) : std::string();
}

// The template argument is a pointer to the TXMap field, so one body serves the loading and the
// saving index. The number is stored without a range check; the readers do the checking.
template <int32_t TXMap::*Index>
void SetActiveIndex(int32_t index) {
  if (TXProject* project = BoundProject()) project->Map().*Index = index;
}
// The name is turned into an index once, at the time of the call, and only the index is kept. If
// the list is reordered later, the map goes on pointing at the same position, not at the same
// name.
template <int32_t TXMap::*Index>
void SetActiveName(TScriptStringRef name) {
  if (TXProject* project = BoundProject()) project->Map().*Index = IndexOfName(*project, name.str());
}
// 0 without a project is also the index of the first definition, so a script can't tell the two
// apart by this value. ActiveName can: NameAt looks for the project again and gives "".
template <int32_t TXMap::*Index>
int32_t ActiveIndex() {
  TXProject* project = BoundProject();
  return project ? project->Map().*Index : 0;
}
// The lambda needs no capture, since the field is a template argument and not a local variable.
template <int32_t TXMap::*Index>
void ActiveName(TScriptString* result) {
  Text(result, [] { return NameAt(ActiveIndex<Index>()); });
}
// With no screen bound, GuiHandleOf receives null and returns 0.
int32_t ScreenHandle() { return GuiHandleOf(Screen()); }
void SetFullScreen(int32_t value) {
  if (TXProgressBar* screen = Screen()) screen->FullScreenMode = ArgBool(value);
}
// False means either that the switch is off or that there is no screen.
bool FullScreen() {
  TXProgressBar* screen = Screen();
  return screen && screen->FullScreenMode;
}
// A definition outside the list gives no file: the screen is emptied.
template <int32_t TXMap::*Index>
void Reload() {
  TXProject* project = BoundProject();
  TXProgressBar* screen = Screen();
  // The project holds the index and the screen takes the file, so nothing happens unless both
  // exist.
  if (!project || !screen) return;
  const int32_t index = project->Map().*Index;
  TXProgressBarCollection* list = Definitions(*project);
  // The same range test as in NameAt, made before GetFileName. With 3 definitions and index 3 the
  // screen gets an empty name; with index 2 it gets the third definition's file.
  screen->LoadFromFile(list && index >= 0 && index < list->Count() ? list->GetFileName(index) : std::string());
}

// ---------------------------------------------------------------------------
// Stretch brush and the formation logic of clicks

// A handle that names no player hides the brush (with its fade).
void SetBrushVisualizer(int32_t player, int32_t useTarget) {
  TXProject* project = BoundProject();
  // While the stretch state is on, the whole call is dropped, the useTarget flag included. A
  // script that wants the new values has to call again afterwards.
  if (!project || project->GameManager().StretchStateOn()) return;
  TXPlayer* p = CheckPlayerHandle(player);
  TXStretchBrush* brush = BoundStretchBrush();
  if (brush) {
    if (p)
      brush->Show();
    else
      brush->Hide(false);
  }
  // The flag belongs to the game manager, so it is set even when there is no brush or the handle
  // named no player.
  project->GameManager().SetUseTargetBrush(ArgBool(useTarget));
  // The groups are handed over last, after the brush is shown and the target flag is set, and only
  // for a real player.
  if (brush && p) brush->ShowCollection(StretchGroupsOf(*p));
}
bool BrushVisualizer() {
  TXStretchBrush* brush = BoundStretchBrush();
  return brush && brush->Visible();
}
// This flag sits in the game manager and is separate from the brush's own Show and Hide.
// BrushVisualizer reads the brush, so it doesn't report what is set here.
void SetBrushRender(int32_t value) {
  if (TXProject* project = BoundProject()) project->GameManager().ShowStretchBrush = ArgBool(value);
}
void SetBrushAddMode(int32_t value) {
  if (TXStretchBrush* brush = BoundStretchBrush()) brush->AddMode = ArgBool(value);
}

// Index 1..10 of the click logics; 0 (and every other value) the point
// logic.
constexpr TXFormationLogicKind kClickLogics[] = {
    TXFormationLogicKind::flkPoint,
    TXFormationLogicKind::flkRightFlankDefence,
    TXFormationLogicKind::flkLeftFlankDefence,
    TXFormationLogicKind::flkClassicDefence,
    TXFormationLogicKind::flkDeepDefence,
    TXFormationLogicKind::flkRightFlankAttack,
    TXFormationLogicKind::flkLeftFlankAttack,
    TXFormationLogicKind::flkClassicAttack,
    TXFormationLogicKind::flkDeepAttack,
    TXFormationLogicKind::flkLine,
    TXFormationLogicKind::flkPointDot,
};

void SetClickLogic(int32_t index) {
  TXProject* project = BoundProject();
  if (!project) return;
  // This must come before the table is read. The table has 11 entries, so 10 is the last valid
  // index; 11 and -1 both become 0, the point logic.
  if (index < 0 || index >= int32_t(std::size(kClickLogics))) index = 0;
  // The manager receives the address of the logic object that Players returns by reference.
  // ClickLogic later recognises the choice by comparing that address, so both must go through
  // FormationLogic.
  project->GameManager().SetFormationSLogic(&project->Players().FormationLogic(kClickLogics[index]));
}
int32_t ClickLogic() {
  TXProject* project = BoundProject();
  if (!project) return 0;
  const IXFormationLogic* logic = project->GameManager().FormationSLogic();
  // The search starts at 1 because 0 is also the answer for a logic that isn't in the table. After
  // SetClickLogic(9) the manager points at the flkLine logic, the loop matches at i = 9 and
  // returns 9; after SetClickLogic(11) nothing matches and 0 comes back.
  for (int32_t i = 1; i < int32_t(std::size(kClickLogics)); ++i)
    if (logic == &project->Players().FormationLogic(kClickLogics[i])) return i;
  return 0;
}

// ---------------------------------------------------------------------------
// Command list

TXCmd* Command(int32_t index) {
  // The command is looked up anew on each call and isn't kept between calls. The range of the
  // index is left to GetCmd, and the callers in this block test the result for null.
  TXProject* project = BoundProject();
  return project ? project->GameManager().GUICommands().GetCmd(index) : nullptr;
}
int32_t CommandCount() {
  TXProject* project = BoundProject();
  return project ? project->GameManager().GUICommands().Count() : 0;
}
// Only a button under the middle layer counts.
int32_t CommandButton(int32_t index) {
  TXCmd* command = Command(index);
  TXBaseControl* root = ScriptGuiRoot();
  // The layer is resolved only when the command exists, so a non-null layer also proves that
  // command may be dereferenced on the next line. A button name that leads nowhere ends as handle
  // 0.
  TKRTBaseGuiControl* layer = command ? ResolveLiveGuiHandle(root, GuiMiddleLayerHandle) : nullptr;
  return layer ? GuiHandleOf(root, layer->FindByPath(command->ButtonName)) : 0;
}
// Without a project the answer is -1 and not 0, because 0 is the index of a command.
int32_t CommandIndex(TScriptStringRef name) {
  TXProject* project = BoundProject();
  return project ? project->GameManager().GUICommands().IndexOfCmd(name.str()) : -1;
}
// Field is a pointer to one of TXCmd's string members, so the name, the button name and the state
// name share this body. A missing command gives an empty string.
template <auto Field>
void CommandText(TScriptString* result, int32_t index) {
  Text(result, [&] {
    TXCmd* command = Command(index);
    return command ? command->*Field : std::string();
  });
}
// The counterpart of CommandText for the members read as switches. False stands for a missing
// command as well as for a switch that is off.
template <auto Field>
bool CommandSwitch(int32_t index) {
  TXCmd* command = Command(index);
  return command && command->*Field;
}
// Only StateName is written. StateRun, which scripts read through CommandSwitch, isn't touched
// here.
void SetCommandState(int32_t index, TScriptStringRef name) {
  if (TXCmd* command = Command(index)) command->StateName = name.str();
}

// ---------------------------------------------------------------------------
// Frame time and the interface player

float DeltaTime() {
  TXProject* project = BoundProject();
  return project ? float(project->DeltaTime) : 0.0f;
}
// 0 sets no player; another handle that names no player changes nothing.
void SetPlayer(int32_t handle) {
  TXProject* project = BoundProject();
  if (!project) return;
  // 0 has to be tested before CheckPlayerHandle, whose null result can't tell a deliberate "no
  // player" from a bad handle. The first clears the player, the second leaves the current one in
  // place.
  if (handle == 0)
    project->GameManager().SetPlayer(nullptr);
  else if (TXPlayer* player = CheckPlayerHandle(handle))
    project->GameManager().SetPlayer(player);
}

// Each row ties a function to its script declaration, and the parameters must agree in order and
// type. A String result is the leading TScriptString pointer, which the declaration doesn't list,
// and a Boolean argument arrives as int32_t and goes through ArgBool.
const auto kRows = Places<gui_order::Screens + 1>({
    // Loading and saving screens.
    Row<&SetActiveIndex<&TXMap::PBarActiveLoadIndex>>("procedure SetGUILoadProgressBarActiveIndex(Index: Integer)"),
    Row<&SetActiveName<&TXMap::PBarActiveLoadIndex>>("procedure SetGUILoadProgressBarActiveName(const Name: String)"),
    Row<&SetActiveIndex<&TXMap::PBarActiveSaveIndex>>("procedure SetGUISaveProgressBarActiveIndex(Index: Integer)"),
    Row<&SetActiveName<&TXMap::PBarActiveSaveIndex>>("procedure SetGUISaveProgressBarActiveName(const Name: String)"),
    Row<&ActiveIndex<&TXMap::PBarActiveSaveIndex>>(" function GetGUISaveProgressBarActiveIndex(): Integer"),
    Row<&ActiveName<&TXMap::PBarActiveSaveIndex>>(" function GetGUISaveProgressBarActiveName(): String"),
    Row<&ActiveIndex<&TXMap::PBarActiveLoadIndex>>(" function GetGUILoadProgressBarActiveIndex(): Integer"),
    Row<&ActiveName<&TXMap::PBarActiveLoadIndex>>(" function GetGUILoadProgressBarActiveName(): String"),
    Row<&ScreenHandle>(" function GetGUIProgressBarElementHandle(): Integer"),
    Row<&SetFullScreen>("procedure SetGUPProgressBarFullScreen(Value: Boolean)"),
    Row<&FullScreen>(" function GetGUPProgressBarFullScreen(): Boolean"),
    Row<&Reload<&TXMap::PBarActiveLoadIndex>>("procedure ReloadGUILoadProgressBar()"),
    Row<&Reload<&TXMap::PBarActiveSaveIndex>>("procedure ReloadGUISaveProgressBar()"),
    // Stretch brush and the click formation logic.
    Row<&SetBrushVisualizer>("procedure SetGUIVisibleStretchBrushVisualizer(PlHandle: Integer; bUseTarget: Boolean)",
                             HandleArg(THandleKind::Player)),
    Row<&BrushVisualizer>(" function GetGUIVisibleStretchBrushVisualizer(): Boolean"),
    Row<&SetBrushRender>("procedure SetGUIVisibleStretchBrushRender(bRender: Boolean)"),
    Row<&SetBrushAddMode>("procedure SetGUIStretchBrushRenderAddMode(bValue: Boolean)"),
    Row<&SetClickLogic>("procedure SetGUIClickStretchLogicByIndex(LogicIndex: Integer)"),
    Row<&ClickLogic>(" function GetGUIClickStretchLogicIndex(): Integer"),
    // Command list.
    Row<&CommandCount>(" function GetGUICmdCount(): Integer"),
    Row<&CommandButton>(" function GetGUICmdButtonHandleByCmdIndex(CmdIndex: Integer): Integer"),
    Row<&CommandIndex>(" function GetGUICmdIndexByCmdName(const CmdName: String): Integer"),
    Row<&CommandText<&TXCmd::Name>>(" function GetGUICmdNameByCmdIndex(CmdIndex: Integer): String"),
    Row<&CommandText<&TXCmd::ButtonName>>(" function GetGUICmdButtonNameByCmdIndex(CmdIndex: Integer): String"),
    Row<&CommandSwitch<&TXCmd::Visible>>(" function GetGUICmdVisibleByCmdIndex(CmdIndex: Integer): Boolean"),
    Row<&CommandSwitch<&TXCmd::Enable>>(" function GetGUICmdEnabledByCmdIndex(CmdIndex: Integer): Boolean"),
    Row<&CommandText<&TXCmd::StateName>>(" function GetGUICmdStateNameByCmdIndex(CmdIndex: Integer): String"),
    Row<&CommandSwitch<&TXCmd::StateRun>>(" function GetGUICmdStateRunByCmdIndex(CmdIndex: Integer): Boolean"),
    Row<&SetCommandState>("procedure SetGUICmdStateNameByCmdIndex(CmdIndex: Integer; const Value: String)"),
    // Frame time and the interface player.
    Row<&DeltaTime>("function  GetGUIDeltaTime:Float"),
    Row<&SetPlayer>("procedure SetGUIPlayerByHandle(PlHandle: Integer)", HandleArg(THandleKind::Player)),
});
// Adding or removing a row stops the build until this number is changed too.
static_assert(std::size(kRows) == 31, "the family's screens block: loading screens, stretch brush, commands, player");

}  // namespace
}  // namespace gui_progress

TApiTable GuiScreenRows() { return gui_progress::kRows; }

}  // namespace engine::scriptapi
