// Object trees from scripts: the library actor an object's proxy draws (by
// name or index in the races' LOD actor library, renamed down the tree by
// text replacement), its actor variant, child game objects found by index
// and by names, a new child of a class, the auto children made again,
// parents and roots, and another class's look.
//
// Sections: library actors | children | parents | looks | rows
#include <algorithm>
#include <utility>

#include "base/classes/classes.h"
#include "content/objectcollection.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobjectsite.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/behaviours.h"
#include "script/statemachine.h"
#include "scriptapi/frame/arrays.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"
#include "terrain/space/spacepartition.h"

namespace engine::scriptapi {

namespace objects_hierarchy {
namespace {

int32_t HandleOf(TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// Library actors

ILODActorLibrary* LibraryOf(const TXGameObject& o) {
  IXGameObjectSite* site = GameObjectSiteOf(o.GetGamePlayer());
  TXRaces* races = site ? site->Races() : nullptr;
  return races ? races->GetLODActorLibrary() : nullptr;
}

// The proxy's blend ends (a queued animation starts), the object leaves
// the render pools, draws the entry's actor from the frame, blend, fraction
// and mode it had, and joins the pools again. Nothing without an entry.
void ShowEntry(TXGameObject& o, ILODActorLibItem* entry) {
  TXLODActor* actor = entry ? entry->GetLODActor() : nullptr;
  if (!actor) return;
  if (!entry->GetLODActorLoaded()) entry->SetLODActorLoaded(true);
  TXLODProxyActor& proxy = *o.ProxyActor();
  proxy.ApplyPendingAnimation();
  o.ReleaseRenderPools();
  o.SetLODActor(actor);
  actor->SetDirectCurrentFrame(proxy.CurrentFrame());
  actor->CurrentFrameBlend = proxy.CurrentFrameBlend();
  actor->CurrentFrameDelta = proxy.CurrentFrameDelta;
  actor->AnimationMode = proxy.AnimationMode;
  o.AcquireRenderPools();
}

std::string ActorName(TXGameObject& o) { return o.GetLODActor() ? o.GetLODActor()->LibActorName : std::string(); }
void ShowNamed(TXGameObject& o, std::string_view name) {
  ILODActorLibrary* library = LibraryOf(o);
  if (library && !name.empty()) ShowEntry(o, library->FindLibItem(name));
}
void SetActorName(TXGameObject& o, TScriptStringRef name) { ShowNamed(o, name.view()); }
void SetActorIndex(TXGameObject& o, int32_t index) {
  auto* library = dynamic_cast<TXLODActorLibrary*>(LibraryOf(o));
  if (library && index >= 0 && index < library->Count())
    ShowEntry(o, dynamic_cast<ILODActorLibItem*>(library->Items(index)));
}

// Where text occurs in name, ASCII case ignored; npos when it does not (an
// empty text never occurs).
size_t Find(std::string_view name, std::string_view text, size_t from = 0) {
  return text.empty() ? std::string::npos : UpperCase(name).find(UpperCase(text), from);
}
bool NameHas(TXGameObject& o, TScriptStringRef text) { return Find(ActorName(o), text.view()) != std::string::npos; }

// Every occurrence of from replaced by to; the object switches to the
// actor of the new name, then its children do, last first. A name without
// from leaves the object and its subtree alone.
void RenameActors(TXGameObject& o, std::string_view from, std::string_view to) {
  std::string name = ActorName(o);
  size_t at = Find(name, from);
  if (at == std::string::npos) return;
  for (; at != std::string::npos; at = Find(name, from, at + to.size())) name.replace(at, from.size(), to);
  ShowNamed(o, name);
  for (int32_t i = o.GetChildObjectCount() - 1; i >= 0; --i) RenameActors(*o.GetChildObject(i), from, to);
}
void ReloadActors(TXGameObject& o, TScriptStringRef from, TScriptStringRef to) {
  RenameActors(o, from.view(), to.view());
}

int32_t VariantIndex(TXGameObject& o) { return o.GetActorIndex(); }
void SetVariantIndex(TXGameObject& o, int32_t index) { o.SetActorIndex(index); }

// ---------------------------------------------------------------------------
// Children

int32_t ChildCount(TXGameObject& o) { return o.GetChildObjectCount(); }
int32_t ChildAt(TXGameObject& o, int32_t index) { return HandleOf(o.GetChildObject(index)); }
int32_t ChildByCustomName(TXGameObject& o, TScriptStringRef name) {
  return HandleOf(o.FindChildByCustomName(name.str(), true));
}
int32_t ChildByBaseName(TXGameObject& o, TScriptStringRef race, TScriptStringRef base) {
  return HandleOf(o.FindChildByRaceAndBaseName(race.str(), base.str(), true));
}
// The last child whose base name holds text.
int32_t ChildWithBaseNamePart(TXGameObject& o, TScriptStringRef text) {
  for (int32_t i = o.GetChildObjectCount() - 1; i >= 0; --i)
    if (Find(o.GetChildObject(i)->GetBaseName(), text.view()) != std::string::npos)
      return HandleOf(o.GetChildObject(i));
  return 0;
}
void SetChildVisible(TXGameObject& o, TScriptStringRef base, int32_t visible) {
  for (int32_t i = 0, n = o.GetChildObjectCount(); i < n; ++i)
    if (TXGameObject* child = o.GetChildObject(i); SameText(child->GetBaseName(), base.view())) {
      child->SetVisible(ArgBool(visible));
      return;
    }
}
// A set-up child of the class at (0, 0, 0); 0 for an unknown race or class.
int32_t AddChild(TXGameObject& o, TScriptStringRef race, TScriptStringRef base) {
  return HandleOf(o.AddNewChild(base.str(), race.str()));
}
// The host's integer array: the direct children of that custom name, in
// child order. Emptied first, also for a bad handle.
int32_t ChildrenByCustomNameToArray(int32_t handle, TScriptStringRef name) noexcept {
  std::vector<int32_t>& array = ScriptIntegerArray();
  array.clear();
  return Act<int32_t>(CheckGameObjectHandle(handle), [&](TXGameObject& o) {
    for (int32_t i = 0, n = o.GetChildObjectCount(); i < n; ++i)
      if (TXGameObject* child = o.GetChildObject(i); SameText(child->GetCustomName(), name.view()))
        array.push_back(HandleOf(child));
    return int32_t(array.size());
  });
}

// Every scene child but the proxy goes, last first. A child whose state
// runs now (or one below it) leaves the tree at once and is freed after
// the run.
void FreeChildrenSafely(TXGameObject& o) {
  for (int i = o.GetChildCount() - 1; i >= 0; --i) {
    if (i >= o.GetChildCount()) continue;
    TKRTBaseSceneObject* child = o.GetChild(i);
    if (child == o.ProxyActor()) continue;
    if (auto* object = dynamic_cast<TXGameObject*>(child); object && RunsInside(*object))
      HoldUntilRunEnds(*object);
    else
      delete child;
  }
}

// The slot makes the children of the current variant anew when it is
// enabled and lists some; those now running a state are freed after it.
void RestartAutoChildren(TXGameObject& o) {
  TXAutoChildrenProperty* p = o.Properties() ? o.Properties()->AutoChildrenProperty() : nullptr;
  if (!p || !p->Enabled) return;
  const TXMeshChildrenProperty* list = p->GetMeshChildren(o.GetActorIndex());
  if (list && list->ChildCount() > 0) FreeChildrenSafely(o);
  o.ApplyAutoChildren(p);
}

// ---------------------------------------------------------------------------
// Parents

// The scene parent whatever its class: a game object, or for a world
// object the partition's node (which gets a handle when first asked).
int32_t ParentHandle(TXGameObject& o) { return SceneObjectHandle(o.Parent()); }
bool IsWorldObject(TXGameObject& o) { return o.IsWorldObject(); }
int32_t RootHandle(TXGameObject& o) { return HandleOf(o.GetRootObject()); }
// Both must be world objects.
void AttachKeepingPlace(int32_t child, int32_t parent) noexcept {
  TXGameObject* p = CheckGameObjectHandle(parent);
  Act<void>(CheckGameObjectHandle(child), [&](TXGameObject& o) {
    if (p && o.IsWorldObject() && p->IsWorldObject()) o.AttachToParentKeepingPlace(p);
  });
}

// How many levels of child objects hang below o (0 for none).
int32_t Height(TXGameObject& o) {
  int32_t height = 0;
  for (int32_t i = 0, n = o.GetChildObjectCount(); i < n; ++i)
    height = std::max(height, 1 + Height(*o.GetChildObject(i)));
  return height;
}
bool IsWithin(const TXGameObject* o, const TXGameObject* tree) {
  for (; o; o = o->GetParentObject())
    if (o == tree) return true;
  return false;
}

// A child object stands where its parent stands and becomes a world object
// of the project's partition: its machine compiled, its init state run, its
// run state selected, filed with its player.
void ChildToWorld(TXGameObject& o) {
  TXGameObject* parent = o.GetParentObject();
  TXProject* project = BoundProject();
  TXSpacePartition* space = project ? project->SpacePartition() : nullptr;
  if (o.IsWorldObject() || !parent || !space) return;
  o.ReleaseRenderPools();
  for (auto [to, from] : {std::pair{&o.Position(), &parent->Position()},
                          {&o.Direction(), &parent->Direction()},
                          {&o.Up(), &parent->Up()},
                          {&o.Scale(), &parent->Scale()}}) {
    const TVector4f v = from->AsVector();
    to->SetXYZWSilently(v.x, v.y, v.z, v.w);
  }
  o.SetUseIdentityMatrix(false);
  o.Reparent(space);
  o.SetIsWorldObject(true);
  o.MarkTransformationChanged();
  o.AdjustToCoordinateChange(&o.Position());
  if (TXStateMachineProperty* sm = o.GetStateMachineProperty(); sm && sm->Enabled && sm->Active) {
    if (TXStateMachine* machine = o.GetStateMachine()) machine->CompileAllStates();
    if (!sm->DefaultInitStateName.empty()) o.ExecuteState(sm->DefaultInitStateName);
    if (!sm->DefaultRunStateName.empty()) o.SwitchToState(sm->DefaultRunStateName);
  }
  if (IXGamePlayer* player = o.GetGamePlayer()) player->FileInProgressPartition(&o);
  o.AcquireRenderPools();
}

// A world object moves under another object, keeping its unique id when
// that slot is still free. Never onto itself or into its own subtree (the
// scene tree would close a cycle), nor deeper than MaxChildObjectDepth.
void WorldToChild(TXGameObject& o, TXGameObject* parent) {
  if (!parent || IsWithin(parent, &o)) return;
  if (parent->ChildDepth() + 1 + Height(o) > MaxChildObjectDepth) return;
  TXProject* project = BoundProject();
  TXSpacePartition* space = project ? project->SpacePartition() : nullptr;
  o.ReleaseRenderPools();
  const int32_t id = o.UniqueId;
  IXGamePlayer* owner = o.GetGamePlayer();
  o.Reparent(parent);
  if (space && id > 0 && !space->GetObjectByUniqueId(id)) space->SetUniqueId(&o, id);
  o.SetIsWorldObject(false);
  o.MarkTransformationChanged();
  if (owner) owner->DetachGameObject(&o);
  o.SpaceLink = nullptr;
  o.AcquireRenderPools();
  o.TakeShaderLODListOf(*parent);
  o.SetUseIdentityMatrix(true);
  if (TXGameObject* root = parent->GetRootObject()) root->TryRootUseNoChildrenRecTransformation();
}
void MyWorldToChild(int32_t parent) noexcept {
  TXGameObject* p = CheckGameObjectHandle(parent);
  Act<void>(MyGameObject(), [&](TXGameObject& o) { WorldToChild(o, p); });
}
void WorldToChildByHandle(int32_t child, int32_t parent) noexcept {
  TXGameObject* p = CheckGameObjectHandle(parent);
  Act<void>(CheckGameObjectHandle(child), [&](TXGameObject& o) { WorldToChild(o, p); });
}

// ---------------------------------------------------------------------------
// Looks

// The class of a look: newBase in the race named newRace among the
// project's races (the object's own race when newRace is empty).
TXObjectItem* LookClass(TXGameObject& o, TScriptStringRef newRace, TScriptStringRef newBase) {
  TXRace* race = o.GetRace();
  if (newRace.Length() > 0) {
    TXProject* project = BoundProject();
    TXRaces* races = project ? &project->Resource().Races() : nullptr;
    if (!races)
      if (IXGameObjectSite* site = GameObjectSiteOf(o.GetGamePlayer())) races = site->Races();
    race = races ? races->FindRace(newRace.view()) : nullptr;
  }
  return race ? race->FindObjectItem(newBase.view()) : nullptr;
}

// The object takes another class's look and keeps its logic: its names,
// player and machine stay, its behaviours, effects and children go (held
// until the run is over where a state of theirs runs now), the class's
// actor and these twelve slots apply in order, and one short step puts the
// new look in place before the next frame is drawn.
void TakeLook(TXGameObject& o, TScriptStringRef newRace, TScriptStringRef newBase) {
  TXObjectItem* item = LookClass(o, newRace, newBase);
  TXProperties* definition = item ? item->GetProperties() : nullptr;
  if (!definition) return;
  const TVector4f direction = o.Direction().AsVector(), up = o.Up().AsVector();
  if (o.HasBehaviours() || o.HasEffects()) DropBehavioursAndEffects(o);
  FreeChildrenSafely(o);
  o.ReleaseRenderPools();
  o.SetLODActor(item->GetLODActor());
  TXBaseProperty* const slots[] = {
      definition->ActorProperty(),       definition->MaterialProperty(),      definition->AutoChildrenProperty(),
      definition->ScaleProperty(),       definition->CollisionMeshProperty(), definition->FrameAnimationProperty(),
      definition->DirectionUpProperty(), definition->MoveProperty(),          definition->RotateProperty(),
      definition->SoundProperty(),       definition->PFXProperty(),           definition->SelectionProperty()};
  for (TXBaseProperty* slot : slots) o.ApplyProperty(slot);
  o.AcquireRenderPools();
  o.Direction().SetXYZWSilently(direction.x, direction.y, direction.z, direction.w);
  o.Up().SetAsVector4(up);
  TXProject* project = BoundProject();
  o.ProgressFrame({0.001, project ? project->NewTime : 0.0});
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;

const auto kRows = Places<go_order::Hierarchy + 1>({
    // Library actors
    Row<&Pair<&ActorName>::My>("function GetGameObjectMyLODActorName(): String"),
    Row<&Pair<&ActorName>::ByHandle>("function GetGameObjectLODActorNameByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetActorName>::My>("procedure SetGameObjectMyLODActorName(const LODActorName: String)"),
    Row<&Pair<&SetActorName>::ByHandle>(
        "procedure SetGameObjectLODActorNameByHandle(GOHandle: Integer; const LODActorName: String)", kObject),
    Row<&Pair<&SetActorIndex>::My>("procedure SetGameObjectMyLODActorIndex(Index: Integer)"),
    Row<&Pair<&SetActorIndex>::ByHandle>(
        "procedure SetGameObjectLODActorIndexByHandle(GOHandle: Integer; Index: Integer)", kObject),
    Row<&Pair<&NameHas>::My>("function GetGameObjectMyLODActorNameExists(const InputStr: String): Boolean"),
    Row<&Pair<&NameHas>::ByHandle>(
        "function GetGameObjectLODActorNameExistsByHandle(GOHandle: Integer; const InputStr: String): Boolean",
        kObject),
    Row<&Pair<&ReloadActors>::ByHandle>(
        "procedure ReloadGameObjectLodActorByHandle(GOHandle: Integer; const aSubFrom, aSubNew: String)", kObject),
    Row<&Pair<&VariantIndex>::ByHandle>("function GetGameObjectActorIndexByHandle(GOHandle: Integer): Integer",
                                        kObject),
    Row<&Pair<&SetVariantIndex>::ByHandle>(
        "procedure SetGameObjectActorIndexByHandle(GOHandle: Integer; aIndex: Integer)", kObject),
    // Children
    Row<&Pair<&ChildCount>::My>("function GetGameObjectMyCountChild(): Integer"),
    Row<&Pair<&ChildCount>::ByHandle>("function GetGameObjectCountChildByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&ChildAt>::ByHandle>(
        "function GetGameObjectGOHandleChildByHandle(GOHandle: Integer; Index: Integer): Integer", kObject),
    Row<&Pair<&ChildByCustomName>::ByHandle>(
        "function GetGameObjectGOHandleChildByCustomName(GOHandle: Integer; const aName: String): Integer", kObject),
    Row<&Pair<&ChildByBaseName>::ByHandle>("function GetGameObjectGOHandleChildByBaseName(GOHandle: Integer; const "
                                           "aRace: String; const aBase: String): Integer",
                                           kObject),
    Row<&ChildrenByCustomNameToArray>(
        "function GetGameObjectAllChildByCustomNameToArrayByHandle(GOHandle: Integer; const sCustom: String): Integer",
        kObject),
    Row<&Pair<&SetChildVisible>::My>(
        "procedure SetGameObjectMyChildVisibleByBaseName(const BaseName: String; Visible: Boolean)"),
    // Parents
    Row<&Pair<&RootHandle>::ByHandle>("function GetGameObjectRootHandleByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&ChildToWorld>::My>("procedure GameObjectMyChildToParent"),
    Row<&Pair<&ChildToWorld>::ByHandle>("procedure GameObjectChildToParent(const GOHandle : Integer)", kObject),
    Row<&MyWorldToChild>("procedure GameObjectMyParentToChild(const toGOHandle : Integer)"),
    Row<&WorldToChildByHandle>("procedure GameObjectParentToChild(const GOHandle, toGOHandle : Integer)", kObject),
    Row<&AttachKeepingPlace>("procedure GameObjectParentToChildAbsolute(const goChild, goParent : Integer)", kObject),
});

const auto kExRows = Places<go_order::HierarchyEx + 1>({
    // Registered with the Ex rows
    Row<&Pair<&IsWorldObject>::ByHandle>("function GetGameObjectIsParent(const GOHandle: Integer): Boolean", kObject),
    Row<&Pair<&AddChild>::ByHandle>(
        "function GameObjectAddNewChild(const goHandle : integer; const RaceName : string; const BaseName : string) : "
        "Integer",
        kObject),
    Row<&Pair<&RestartAutoChildren>::ByHandle>(
        "procedure GameObjectRestartAutoChildrenProperty(const GOHandle : Integer)", kObject),
    Row<&Pair<&ParentHandle>::ByHandle>("function GetGameObjectParentHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&TakeLook>::ByHandle>(
        "procedure SetGameObjectVisualPropertiesByHandle(const GOHandle : Integer; const newRace, newBase: String)",
        kObject),
    Row<&Pair<&ChildWithBaseNamePart>::ByHandle>("function GetGameObjectChildStrExistsBaseNameByHandle(const GOHandle "
                                                 ": Integer; const cSubBaseName : String) : Integer",
                                                 kObject),
    Row<&Pair<&ChildWithBaseNamePart>::My>(
        "function GetGameObjectMyChildStrExistsBaseName(const cSubBaseName : String) : Integer"),
});
static_assert(std::size(kRows) + std::size(kExRows) == 31, "the hierarchy topic has 31 members");

}  // namespace
}  // namespace objects_hierarchy

TApiTable GameObjectHierarchyRows() { return objects_hierarchy::kRows; }
TApiTable GameObjectHierarchyExRows() { return objects_hierarchy::kExRows; }

}  // namespace engine::scriptapi
