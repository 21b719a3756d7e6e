#include "scriptapi/frame/owners.h"

#include <typeinfo>

#include "base/classes/typecast.h"
#include "base/files/log.h"
#include "content/properties/properties.h"
#include "effects/collection/pfxcollection.h"
#include "environment/rendertree.h"
#include "gui/root/basecontrol.h"
#include "objects/actors/lodactor.h"
#include "objects/world/tracknodes.h"
#include "project/managers/gamemanager.h"
#include "project/managers/questqueries.h"
#include "project/map/airegions.h"
#include "project/project.h"
#include "project/resource.h"
#include "script/statemachine.h"
#include "scriptapi/frame/roles.h"
#include "terrain/decals/decal.h"

namespace engine::scriptapi {

const char* HandleKindName(THandleKind kind) {
  static const char* const names[] = {"none",
                                      "game object",
                                      "player",
                                      "group",
                                      "GUI element",
                                      "state machine",
                                      "track node",
                                      "AI region",
                                      "decal",
                                      "library actor",
                                      "quest item",
                                      "live object",
                                      "regular expression",
                                      "scene object",
                                      "sound emitter",
                                      "ambient thread",
                                      "thread sound",
                                      "tree node",
                                      "profiler section",
                                      "behaviour"};
  static_assert(std::size(names) == size_t(THandleKind::Behaviour) + 1, "one name per handle kind");
  return names[size_t(kind)];
}

TXPFXCollection* ScriptPFXCollection() {
  if (TXProject* project = BoundProject()) return PFXCollectionOf(*project);
  return CurrentPFXCollection();
}

void ReleaseItem(TKRTCollection& items, int index) {
  std::unique_ptr<TKRTCollectionItem> item = items.Extract(index);
  if (!item) return;
  ScriptHandles().Unregister(item.get());
  // A particle effect also leaves its manager, whose renderer would draw it.
  if (auto* effect = dynamic_cast<TXPFXEffect*>(item.get())) effect->SetManager(nullptr);
  if (!DMScriptInstanceExists() || !DMScriptInstance().StateRunning()) return;
  TObject* owner = dynamic_cast<TXGameObject*>(items.GetOwner());
  DMScriptInstance().HoldWhileRunning(owner, std::move(item));
}

void WithdrawOwnedHandles(TObject& object) {
  auto withdraw = [](TObject* owned) {
    if (!owned) return;
    ScriptHandles().Unregister(owned);
    WithdrawOwnedHandles(*owned);
  };
  if (auto* scene = dynamic_cast<TKRTBaseSceneObject*>(&object))
    for (int i = 0; i < scene->GetChildCount(); ++i) withdraw(scene->GetChild(i));
  if (auto* o = dynamic_cast<TXGameObject*>(&object)) {
    // Only a machine of its own: a shared one lives on with its class.
    TXProperties* own = o->Properties();
    if (own && own->OwnsProperty(TXPropertySlot::psStateMachine)) withdraw(o->GetStateMachine());
  } else if (auto* player = dynamic_cast<TXPlayer*>(&object)) {
    withdraw(&player->GlobalStateMachine());
    withdraw(&player->GroupsStateMachine());
    for (int32_t i = 0; i < player->Groups().GetCount(); ++i) withdraw(player->Groups().GetGroup(i));
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) withdraw(player->GetGameObjectAt(i));
  } else if (auto* group = dynamic_cast<TXGroup*>(&object)) {
    withdraw(group->GetStateMachine());
  }
}

void ReleaseAllItems(TKRTCollection& items) {
  while (items.Count() > 0) ReleaseItem(items, items.Count() - 1);
}

namespace frame_owners {
namespace {
TObject* Owner() { return DMScriptInstanceExists() ? DMScriptInstance().GetCurrentOwner() : nullptr; }

// The running machine's object as a T while its handle stands: one freed
// inside its own run (its memory waits for the run's end) is gone for the
// My and Current forms as it is for the handle forms. A live answer holds
// while no handle has been withdrawn since, so the registry is asked again
// only after a free.
template <class T>
T* LiveOwner() {
  T* owner = CachedCast<T>(Owner());
  if (!owner) return nullptr;
  static const TObject* checked = nullptr;
  static uint64_t checkedAt = 0;
  const uint64_t withdrawn = ScriptHandles().WithdrawnCount();
  if (owner == checked && withdrawn == checkedAt) return owner;
  if (ScriptHandleOf(owner) == 0) return nullptr;
  checked = owner;
  checkedAt = withdrawn;
  return owner;
}
}  // namespace
}  // namespace frame_owners

// Asked by every routine on the running machine's own object (an init
// state asks it a few times for each object a map makes): the class test's
// answer is kept per class, and the last live answer per kind.
TXGameObject* MyGameObject() { return frame_owners::LiveOwner<TXGameObject>(); }
TXGroup* CurrentGroup() { return frame_owners::LiveOwner<TXGroup>(); }
TXPlayer* CurrentPlayer() { return frame_owners::LiveOwner<TXPlayer>(); }

namespace frame_owners {
namespace {
// Withdraws the handles given out on demand when their objects are freed.
class THandleWatch final : public TComponent {
 public:
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove) ScriptHandles().Unregister(component);
    TComponent::Notification(component, operation);
  }
};
}  // namespace
}  // namespace frame_owners

int32_t SceneObjectHandle(TKRTBaseSceneObject* object) {
  if (!object) return 0;
  if (const int32_t handle = ScriptHandleOf(object)) return handle;
  static frame_owners::THandleWatch watch;
  const int32_t handle = ScriptHandles().Register(object);
  if (handle) watch.FreeNotification(object);
  return handle;
}

// Asked by most rows, some twice a call: the project's own class is told by
// its type, and only another link pays for the cast across the classes.
TXProject* BoundProject() {
  IScriptProjectLink* link = DMScriptInstanceExists() ? DMScriptInstance().GetProject() : nullptr;
  if (!link) return nullptr;
  if (typeid(*link) == typeid(TXProject)) return static_cast<TXProject*>(link);
  return dynamic_cast<TXProject*>(link);
}

TXPlayers* GetProjectPlayers() {
  if (TXProject* project = BoundProject()) return &project->Players();
  IScriptProjectLink* link = DMScriptInstanceExists() ? DMScriptInstance().GetProject() : nullptr;
  auto* first = link && link->PlayerCount() > 0 ? dynamic_cast<TXPlayer*>(link->Player(0)) : nullptr;
  return first ? first->Players() : nullptr;
}

TXPlayer* PlayerNamed(std::string_view name) {
  TXPlayers* players = GetProjectPlayers();
  return players ? players->FindPlayerByName(std::string(name)) : nullptr;
}

TXMapGenerator* BoundMapGenerator() {
  TXProject* project = BoundProject();
  return project ? MapGeneratorOf(*project) : nullptr;
}

TXStretchBrush* BoundStretchBrush() {
  TXProject* project = BoundProject();
  return project ? StretchBrushOf(project->GameManager()) : nullptr;
}

TXGroup* ResolveGroupHandle(int32_t handle) {
  if (handle >= 0 || !DMScriptInstanceExists()) return nullptr;
  return dynamic_cast<TXGroup*>(DMScriptInstance().ResolveGroupHandle(handle));
}

TXGameObject* CheckGameObjectHandle(int32_t handle) { return ByHandle<TXGameObject>(handle); }
TXPlayer* CheckPlayerHandle(int32_t handle) { return ByHandle<TXPlayer>(handle); }
TXStateMachine* CheckStateMachineHandle(int32_t handle) { return ByHandle<TXStateMachine>(handle); }
TXTrackNode* CheckTrackNodeHandle(int32_t handle) { return ByHandle<TXTrackNode>(handle); }
TXAIRegion* CheckAIRegionHandle(int32_t handle) { return ByHandle<TXAIRegion>(handle); }
TXDecal* CheckDecalHandle(int32_t handle) { return ByHandle<TXDecal>(handle); }
TXLODActor* CheckLODActorHandle(int32_t handle) { return ByHandle<TXLODActor>(handle); }
TXQueries* CheckQueriesHandle(int32_t handle) { return ByHandle<TXQueries>(handle); }
TXQuery* CheckQueryHandle(int32_t handle) { return ByHandle<TXQuery>(handle); }
TXResults* CheckResultsHandle(int32_t handle) { return ByHandle<TXResults>(handle); }
TXResult* CheckResultHandle(int32_t handle) { return ByHandle<TXResult>(handle); }

void SetScriptVarsCount(TXStateMachine& machine, int32_t count) {
  if (count > kMaxScriptVarsCount) {
    LogErr("Script variable count refused: " + std::to_string(count));
    return;
  }
  machine.SetVarsCount(count < 0 ? 0 : count);
}

// ---------------------------------------------------------------------------
// GUI handles

namespace frame_owners {
namespace {

// Every row asks for the root, often twice: the exact class is told by its
// type, and only another class (one derived from the root) pays for the
// search through the class tree.
template <class From>
TXBaseControl* AsRoot(From* object) {
  if (!object) return nullptr;
  if (typeid(*object) == typeid(TXBaseControl)) return static_cast<TXBaseControl*>(object);
  return dynamic_cast<TXBaseControl*>(object);
}

// The live control a handle names. Ids are never given twice, so an entry
// whose object is still the one the registry finds under its id is that
// control: the cast through the class tree is paid once per element, not
// on every call (a state that moves thousands of elements makes two calls
// for each).
struct CachedHandle {
  int32_t Handle = 0;
  const TObject* Object = nullptr;
  TKRTBaseGuiControl* Control = nullptr;
};
constexpr size_t kHandleCacheSize = 4096;  // a power of two
CachedHandle handleCache[kHandleCacheSize];

TKRTBaseGuiControl* CachedControl(int32_t handle) {
  TObject* object = FindScriptObject(handle);
  if (!object) return nullptr;
  CachedHandle& entry = handleCache[uint32_t(handle) & (kHandleCacheSize - 1)];
  if (entry.Handle != handle || entry.Object != object) {
    entry.Handle = handle;
    entry.Object = object;
    entry.Control = dynamic_cast<TKRTBaseGuiControl*>(object);
  }
  return entry.Control;
}

bool InLoadingScreen(const TKRTBaseSceneObject* object) {
  const TKRTBaseSceneObject* screen = GuiLoadingScreen();
  if (!screen) return false;
  for (; object; object = object->Parent())
    if (object == screen) return true;
  return false;
}

}  // namespace
}  // namespace frame_owners

bool IsFixedGuiHandle(int32_t handle) { return handle >= GuiRootHandle && handle <= GuiTopLayerHandle; }

TXBaseControl* ScriptGuiRoot() {
  if (TXProject* project = BoundProject()) return frame_owners::AsRoot(project->GuiBaseControl());
  return DMScriptInstanceExists() ? frame_owners::AsRoot(DMScriptInstance().FixedGuiControl(GuiRootHandle)) : nullptr;
}

const TKRTBaseSceneObject* GuiLoadingScreen() {
  TXProject* project = BoundProject();
  return project ? project->RenderTree().ProgressBar() : nullptr;
}

TObject* ResolveGuiHandle(int32_t handle) {
  if (handle == 0 || !DMScriptInstanceExists()) return nullptr;
  if (IsFixedGuiHandle(handle)) return DMScriptInstance().FixedGuiControl(handle);
  return ResolveLiveGuiHandle(ScriptGuiRoot(), handle);
}

TKRTBaseGuiControl* ResolveLiveGuiHandle(int32_t handle) {
  return handle ? ResolveLiveGuiHandle(ScriptGuiRoot(), handle) : nullptr;
}

TKRTBaseGuiControl* ResolveLiveGuiHandle(TXBaseControl* root, int32_t handle) {
  if (handle == 0 || !DMScriptInstanceExists()) return nullptr;
  if (IsFixedGuiHandle(handle)) return dynamic_cast<TKRTBaseGuiControl*>(DMScriptInstance().FixedGuiControl(handle));
  if (!root) return nullptr;
  // The root's own elements and the loading screen's: the engine's other
  // controls (overlays) are owned by code that a script must not pull them
  // from.
  TKRTBaseGuiControl* control = frame_owners::CachedControl(handle);
  return control && (root->HoldsElement(control) || frame_owners::InLoadingScreen(control)) ? control : nullptr;
}

}  // namespace engine::scriptapi
