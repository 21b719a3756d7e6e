#include "scriptapi/frame/owners.h"

#include <typeinfo>

#include "base/classes/typecast.h"
#include "base/files/log.h"
#include "effects/collection/pfxcollection.h"
#include "mapgen/generator/mapgenerator.h"
#include "movement/brush/stretchbrush.h"
#include "project/managers/gamemanager.h"
#include "project/project.h"
#include "project/resource.h"
#include "script/statemachine.h"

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
  if (TXProject* project = BoundProject()) return dynamic_cast<TXPFXCollection*>(&project->Resource().PFXCollection());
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

void ReleaseAllItems(TKRTCollection& items) {
  while (items.Count() > 0) ReleaseItem(items, items.Count() - 1);
}

namespace {
TObject* Owner() { return DMScriptInstanceExists() ? DMScriptInstance().GetCurrentOwner() : nullptr; }
}  // namespace

// Asked by every routine on the running machine's own object (an init
// state asks it a few times for each object a map makes): the class test's
// answer is kept per class.
TXGameObject* MyGameObject() { return CachedCast<TXGameObject>(Owner()); }
TXGroup* CurrentGroup() { return CachedCast<TXGroup>(Owner()); }
TXPlayer* CurrentPlayer() { return CachedCast<TXPlayer>(Owner()); }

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

int32_t SceneObjectHandle(TKRTBaseSceneObject* object) {
  if (!object) return 0;
  if (const int32_t handle = ScriptHandleOf(object)) return handle;
  static THandleWatch watch;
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

TXPlayers* BoundPlayers() {
  if (TXProject* project = BoundProject()) return &project->Players();
  IScriptProjectLink* link = DMScriptInstanceExists() ? DMScriptInstance().GetProject() : nullptr;
  auto* first = link && link->PlayerCount() > 0 ? dynamic_cast<TXPlayer*>(link->Player(0)) : nullptr;
  return first ? first->Players() : nullptr;
}

TXPlayer* PlayerNamed(std::string_view name) {
  TXPlayers* players = BoundPlayers();
  return players ? players->FindPlayerByName(std::string(name)) : nullptr;
}

TXMapGenerator* BoundMapGenerator() {
  TXProject* project = BoundProject();
  return project ? dynamic_cast<TXMapGenerator*>(&project->MapGen()) : nullptr;
}

TXStretchBrush* BoundStretchBrush() {
  TXProject* project = BoundProject();
  return project ? dynamic_cast<TXStretchBrush*>(project->GameManager().StretchBrush()) : nullptr;
}

TXGroup* ByGroup(int32_t handle) {
  if (handle >= 0 || !DMScriptInstanceExists()) return nullptr;
  return dynamic_cast<TXGroup*>(DMScriptInstance().ResolveGroupHandle(handle));
}

void SetScriptVarsCount(TXStateMachine& machine, int32_t count) {
  if (count > kMaxScriptVarsCount) {
    LogErr("Script variable count refused: " + std::to_string(count));
    return;
  }
  machine.SetVarsCount(count < 0 ? 0 : count);
}

TObject* ByGui(int32_t handle) {
  if (handle < -4 || handle > -1 || !DMScriptInstanceExists()) return nullptr;
  return DMScriptInstance().FixedGuiControl(handle);
}

}  // namespace engine::scriptapi
