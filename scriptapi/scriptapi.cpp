/*
 * Joins the separate families of native functions into one table and registers them on a script
 * host. InstallScriptApi hands RegisterScriptApi to the host side as a callback; when it runs, it
 * sets two hooks on the host and then walks the family table in its written order. For each family
 * the rows of its tables are merged by Order and registered one by one, and then its optional
 * Declarations function runs. The family table is built once and shared by later hosts.
 */
#include "scriptapi/scriptapi.h"

#include <algorithm>

#include "scriptapi/behaviours/behaviours.h"
#include "scriptapi/camera/camera.h"
#include "scriptapi/control/control.h"
#include "scriptapi/editor/editor.h"
#include "scriptapi/environment/environment.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/groups/groups.h"
#include "scriptapi/gui/gui.h"
#include "scriptapi/gui/images.h"
#include "scriptapi/lan/lan.h"
#include "scriptapi/machines/machines.h"
#include "scriptapi/map/map.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/objects/objects.h"
#include "scriptapi/parser/parser.h"
#include "scriptapi/players/players.h"
#include "scriptapi/profiles/profiles.h"
#include "scriptapi/quests/quests.h"
#include "scriptapi/sound/sound.h"
#include "scriptapi/tools/achievements.h"
#include "scriptapi/tools/debugdraw.h"
#include "scriptapi/triggers/triggers.h"

namespace engine::scriptapi {

// The table is a function-local static, so the table functions of the families run at the first
// call and not during program start-up.
std::span<const TApiFamily> ScriptApiFamilies() {
  // Functions: the number of places in the family's registration order;
  // the tables hold the rows that fill them.
  static const std::vector<TApiFamily> families = {
      {TScriptBindingFamily::sbfCamera, "RegisterCameraFunctions", 146, CameraTables()},
      {TScriptBindingFamily::sbfEnvironment, "RegisterEnvironmentFunctions", 90, EnvironmentTables()},
      {TScriptBindingFamily::sbfGameObjects, "RegisterGameObjectFunctions", 716 + 142, GameObjectTables()},
      {TScriptBindingFamily::sbfGroups, "RegisterGroupFunctions", 338, GroupTables(), &ResetGroupList},
      {TScriptBindingFamily::sbfGUI, "RegisterGuiFunctions", 615, GuiTables(), &ResetGuiImages},
      {TScriptBindingFamily::sbfLAN, "RegisterLanFunctions", 107, LanTables(), &DeclareLanValues},
      {TScriptBindingFamily::sbfMap, "RegisterMapFunctions", 124, MapTables()},
      {TScriptBindingFamily::sbfMiscUtilities, "RegisterMiscFunctions", 175, MiscTables(), &DeclareMiscValues},
      {TScriptBindingFamily::sbfPlayers, "RegisterPlayerFunctions", 224, PlayerTables()},
      {TScriptBindingFamily::sbfProject, "RegisterProjectFunctions", 374, ProjectTables()},
      {TScriptBindingFamily::sbfSound, "RegisterSoundFunctions", 101, SoundTables()},
      {TScriptBindingFamily::sbfStateMachines, "RegisterStateMachineFunctions", 106, StateMachineTables(),
       &ResetScriptArrays},
      {TScriptBindingFamily::sbfTriggers, "RegisterTriggerFunctions", 15, TriggerTables()},
      {TScriptBindingFamily::sbfUserProfiles, "RegisterUserFunctions", 59, UserProfileTables()},
      {TScriptBindingFamily::sbfBehavioursAndEffects, "RegisterBehaviourFunctions", 169, BehaviourTables(),
       &WatchBehaviourItems},
      {TScriptBindingFamily::sbfQuestMachine, "RegisterQueryMachineFunctions", 210, QueryMachineTables()},
      {TScriptBindingFamily::sbfTreeParser, "RegisterParserFunctions", 85, ParserTables(), &WatchParserNodes},
      {TScriptBindingFamily::sbfEditor, "RegisterEditorFunctions", 35, EditorTables()},
      {TScriptBindingFamily::sbfDebugDrawing, "RegisterDebugFunctions", 6, DebugDrawTables()},
      {TScriptBindingFamily::sbfAchievementsBridge, "RegisterAchievementFunctions", 6, AchievementTables()},
  };
  // The span looks into the static vector, so it stays valid after the return.
  return families;
}

// The result points at the rows themselves. The loop copies each TApiTable, which works because a
// table is a view: the rows must outlive both that copy and the result.
std::vector<const TApiRow*> FamilyRows(const TApiFamily& family) {
  std::vector<const TApiRow*> rows;
  for (TApiTable table : family.Tables)
    for (const TApiRow& row : table) rows.push_back(&row);
  // Tables of one family may interleave: the sound tables arrive as places 1 to 33, 94 to 100, 34
  // to 93 and 101, and leave here as 1 to 101. Rows of equal Order keep their table order.
  std::stable_sort(rows.begin(), rows.end(), [](const TApiRow* a, const TApiRow* b) { return a->Order < b->Order; });
  return rows;
}

TDSFunction* RegisterRow(TXDMScript& host, const TApiRow& row) {
  TDSFunction* f = host.CreateFunction(row.Declaration, row.Routine);
  return AcceptNativeShape(host, f, row.Shape(), row.Declaration);
}

// A null Declarations means the family has rows alone.
void RegisterFamily(TXDMScript& host, const TApiFamily& family) {
  for (const TApiRow* row : FamilyRows(family)) RegisterRow(host, *row);
  if (family.Declarations) family.Declarations(host);
}

// The hooks are set before the first family registers.
void RegisterScriptApi(TXDMScript& host) {
  host.WithdrawOwnedHandles = &WithdrawOwnedHandles;
  host.GuiResolver = &ResolveGuiHandle;
  for (const TApiFamily& family : ScriptApiFamilies()) RegisterFamily(host, family);
}

void InstallScriptApi() { SetScriptApiRegistration(&RegisterScriptApi); }

}  // namespace engine::scriptapi
