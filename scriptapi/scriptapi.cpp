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

std::span<const TApiFamily> ScriptApiFamilies() {
  using F = TScriptBindingFamily;
  // Functions: the number of places in the family's registration order;
  // the tables hold the rows that fill them.
  static const std::vector<TApiFamily> families = {
      {F::sbfCamera, "RegisterCameraFunctions", 146, CameraTables()},
      {F::sbfEnvironment, "RegisterEnvironmentFunctions", 90, EnvironmentTables()},
      {F::sbfGameObjects, "RegisterGameObjectFunctions", 716 + 142, GameObjectTables()},
      {F::sbfGroups, "RegisterGroupFunctions", 338, GroupTables(), &ResetGroupList},
      {F::sbfGUI, "RegisterGuiFunctions", 615, GuiTables(), &ResetGuiImages},
      {F::sbfLAN, "RegisterLanFunctions", 107, LanTables(), &DeclareLanValues},
      {F::sbfMap, "RegisterMapFunctions", 124, MapTables()},
      {F::sbfMiscUtilities, "RegisterMiscFunctions", 175, MiscTables(), &DeclareMiscValues},
      {F::sbfPlayers, "RegisterPlayerFunctions", 224, PlayerTables()},
      {F::sbfProject, "RegisterProjectFunctions", 374, ProjectTables()},
      {F::sbfSound, "RegisterSoundFunctions", 101, SoundTables()},
      {F::sbfStateMachines, "RegisterStateMachineFunctions", 106, StateMachineTables(), &ResetScriptArrays},
      {F::sbfTriggers, "RegisterTriggerFunctions", 15, TriggerTables()},
      {F::sbfUserProfiles, "RegisterUserFunctions", 59, UserProfileTables()},
      {F::sbfBehavioursAndEffects, "RegisterBehaviourFunctions", 169, BehaviourTables(), &WatchBehaviourItems},
      {F::sbfQuestMachine, "RegisterQueryMachineFunctions", 210, QueryMachineTables()},
      {F::sbfTreeParser, "RegisterParserFunctions", 85, ParserTables(), &WatchParserNodes},
      {F::sbfEditor, "RegisterEditorFunctions", 35, EditorTables()},
      {F::sbfDebugDrawing, "RegisterDebugFunctions", 6, DebugDrawTables()},
      {F::sbfAchievementsBridge, "RegisterAchievementFunctions", 6, AchievementTables()},
  };
  return families;
}

std::vector<const TApiRow*> FamilyRows(const TApiFamily& family) {
  std::vector<const TApiRow*> rows;
  for (TApiTable table : family.Tables)
    for (const TApiRow& row : table) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(), [](const TApiRow* a, const TApiRow* b) { return a->Order < b->Order; });
  return rows;
}

TDSFunction* RegisterRow(TXDMScript& host, const TApiRow& row) {
  TDSFunction* f = host.CreateFunction(row.Declaration, row.Routine);
  return AcceptNativeShape(host, f, row.Shape(), row.Declaration);
}

void RegisterFamily(TXDMScript& host, const TApiFamily& family) {
  for (const TApiRow* row : FamilyRows(family)) RegisterRow(host, *row);
  if (family.Declarations) family.Declarations(host);
}

void RegisterScriptApi(TXDMScript& host) {
  host.WithdrawOwnedHandles = &WithdrawOwnedHandles;
  host.GuiResolver = &ResolveGuiHandle;
  for (const TApiFamily& family : ScriptApiFamilies()) RegisterFamily(host, family);
}

void InstallScriptApi() { SetScriptApiRegistration(&RegisterScriptApi); }

}  // namespace engine::scriptapi
