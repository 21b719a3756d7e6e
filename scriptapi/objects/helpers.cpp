// Helper behaviours of game objects from scripts: the list of objects a
// children-progress behaviour steps with its owner, the transformation
// frames (TLF) an actor carries and the behaviours that let other objects
// follow them, and the behaviour that runs a state of a machine at an
// interval.
//
// Behaviours reach scripts by handle (the registry's id of the item,
// withdrawn when the item is freed), so a handle never outlives its
// behaviour. A behaviour freed while a state runs (it may be the code that
// runs, through its own machine) leaves its object at once and is freed
// after the run.
//
// Sections: items | progressed children | transformation frames | state
// machine runs | rows
#include <string>

#include "behaviours/animation/tlfanimation.h"
#include "behaviours/timed/progress.h"
#include "content/properties/statemachinelibrary.h"
#include "content/races.h"
#include "mesh/skeleton.h"
#include "objects/actors/lodactor.h"
#include "scene/tree/behaviours.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_helpers {
namespace {

int32_t HandleOf(TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// Items

int32_t ItemHandle(TKRTBaseBehaviour* item) { return item ? ScriptHandles().Register(item) : 0; }

// The behaviours of exactly class T, from the last.
template <class T>
T* LastOf(TXGameObject& o) {
  if (!o.HasBehaviours()) return nullptr;
  TKRTCollection& items = o.GetBehaviours();
  for (int i = items.Count() - 1; i >= 0; --i)
    if (items.GetItem(i)->ItemClass() == T::StaticItemClass()) return static_cast<T*>(items.GetItem(i));
  return nullptr;
}
template <class T>
T* FirstOf(TXGameObject& o) {
  if (!o.HasBehaviours()) return nullptr;
  TKRTCollection& items = o.GetBehaviours();
  for (int i = 0; i < items.Count(); ++i)
    if (items.GetItem(i)->ItemClass() == T::StaticItemClass()) return static_cast<T*>(items.GetItem(i));
  return nullptr;
}

// Every behaviour of exactly class T goes, last first: out of the
// collection and its handle withdrawn at once; freed now, or after the run
// while a state runs.
template <class T>
void FreeAllOf(TXGameObject& o) {
  if (!o.HasBehaviours()) return;
  TKRTCollection& items = o.GetBehaviours();
  for (int i = items.Count() - 1; i >= 0; --i) {
    if (i >= items.Count() || items.GetItem(i)->ItemClass() != T::StaticItemClass()) continue;
    std::unique_ptr<TKRTCollectionItem> item = items.Extract(i);
    ScriptHandles().Unregister(item.get());
    if (DMScriptInstanceExists() && DMScriptInstance().StateRunning())
      DMScriptInstance().HoldWhileRunning(&o, std::move(item));
  }
}

// ---------------------------------------------------------------------------
// Progressed children: every member adds the behaviour when it is missing.

TXProgressChildrenBehaviour& Progressed(TXGameObject& o) {
  return *static_cast<TXProgressChildrenBehaviour*>(
      o.GetBehaviours().GetOrAdd(TXProgressChildrenBehaviour::StaticItemClass()));
}

void SetFullProgress(TXGameObject& o, int32_t full) { Progressed(o).FullProgress = ArgBool(full); }
bool FullProgress(TXGameObject& o) { return Progressed(o).FullProgress; }
// The entry's index; -1 when go names no game object.
int32_t AddProgressed(TXGameObject& o, int32_t go) { return Progressed(o).AddObject(CheckGameObjectHandle(go)); }
void DeleteProgressed(TXGameObject& o, int32_t index) { Progressed(o).DeleteObject(index); }
// The entry's former index; -1 when go is not listed. A listed object is
// always live, so a handle that resolves to nothing is never listed.
int32_t RemoveProgressed(TXGameObject& o, int32_t go) {
  TXProgressChildrenBehaviour& b = Progressed(o);
  TXGameObject* object = CheckGameObjectHandle(go);
  return object ? b.RemoveObject(object) : -1;
}
void ClearProgressed(TXGameObject& o) { Progressed(o).ClearObjects(); }
int32_t CountProgressed(TXGameObject& o) { return Progressed(o).ObjectCount(); }
int32_t IndexOfProgressed(TXGameObject& o, int32_t go) {
  TXProgressChildrenBehaviour& b = Progressed(o);
  TXGameObject* object = CheckGameObjectHandle(go);
  return object ? b.IndexOfObject(object) : -1;
}
int32_t ProgressedAt(TXGameObject& o, int32_t index) { return HandleOf(Progressed(o).GetObject(index)); }

// ---------------------------------------------------------------------------
// Transformation frames

bool HasTLF(TXGameObject& o) {
  const TXLODActor* actor = o.GetLODActor();
  return actor && actor->Reference == TActorAnimationReference::aarTransform &&
         actor->TransformationFrameList().TransformCount() > 0;
}
void TLFToMatrix(TXGameObject& o) { o.ApplyTLFToMatrix(); }
void StopTLF(TXGameObject& o) { o.StopTLFAnimation(); }

// The object's behaviour of class T driven by the TLF object (the last such
// one), made when missing; the animated object joins it.
template <class T>
int32_t CreateTLF(int32_t goHandle, int32_t goBehHandle, int32_t goTLFHandle) noexcept {
  TXGameObject* animated = CheckGameObjectHandle(goBehHandle);
  TXGameObject* tlf = CheckGameObjectHandle(goTLFHandle);
  return Act<int32_t>(animated && tlf ? CheckGameObjectHandle(goHandle) : nullptr, [&](TXGameObject& o) {
    T* behaviour = nullptr;
    TKRTCollection& items = o.GetBehaviours();
    for (int i = items.Count() - 1; i >= 0 && !behaviour; --i)
      if (items.GetItem(i)->ItemClass() == T::StaticItemClass())
        if (auto* b = static_cast<T*>(items.GetItem(i)); b->TLFObject() == tlf) behaviour = b;
    if (!behaviour) {
      behaviour = items.AddNew<T>();
      if (!behaviour) return 0;
      behaviour->SetTLFObject(tlf);
    }
    behaviour->AddObject(animated);
    return ItemHandle(behaviour);
  });
}
template <class T>
int32_t CountInTLF(TXGameObject& o) {
  T* behaviour = FirstOf<T>(o);
  return behaviour ? behaviour->GetCount() : 0;
}
void DestroyTLF(TXGameObject& o) {
  FreeAllOf<TXTLFAnimationBehaviour>(o);
  if (TXGameObject* root = o.GetRootObject()) root->TryRootUseNoChildrenRecTransformation();
}
void DestroyTLFChildren(TXGameObject& o) { FreeAllOf<TXTLFAnimationChildrenBehaviour>(o); }

// ---------------------------------------------------------------------------
// State machine runs

TXStateMachine* LibraryMachine(TXGameObject& o, const std::string& fileName) {
  IXGamePlayer* player = o.GetGamePlayer();
  TXRaces* races = player ? player->GetRaces() : nullptr;
  TXStateMachineLibrary* library = races ? races->GetStateMachineLibrary() : nullptr;
  return library && !fileName.empty() ? library->GetStateMachine(fileName) : nullptr;
}

// The object's behaviour when it has one (the arguments then count for
// nothing); else a new one running stateName of the file's library machine
// (the object's own machine for no file), shared when static, else a copy.
int32_t CreateMachineRuns(TXGameObject& o, TScriptStringRef fileScript, TScriptStringRef stateName, int32_t isStatic,
                          int32_t enabled, int32_t interval) {
  if (auto* existing = LastOf<TXProgressStateMachineBehaviour>(o)) return ItemHandle(existing);
  auto* behaviour = o.GetBehaviours().AddNew<TXProgressStateMachineBehaviour>();
  if (!behaviour) return 0;
  TXStateMachine* own = o.GetStateMachine();
  TXStateMachine* machine = fileScript.Length() > 0 || !own ? LibraryMachine(o, fileScript.str()) : own;
  if (ArgBool(isStatic))
    behaviour->UseStaticMachine(machine);
  else
    behaviour->UseDynamicMachine(machine);
  behaviour->SetStateName(stateName.view());
  behaviour->Interval = interval;
  behaviour->Enabled = ArgBool(enabled);
  return ItemHandle(behaviour);
}
void DestroyMachineRuns(TXGameObject& o) { FreeAllOf<TXProgressStateMachineBehaviour>(o); }

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;

const auto kRows = Places<go_order::Behaviours + 1>({
    // Progressed children
    Row<&Pair<&SetFullProgress>::ByHandle>(
        "procedure SetGameObjectPCBFullProgressByHandle(GOHandle: Integer; const FullProgress : Boolean)", kObject),
    Row<&Pair<&FullProgress>::ByHandle>("function GetGameObjectPCBFullProgressByHandle(GOHandle: Integer) : Boolean",
                                        kObject),
    Row<&Pair<&AddProgressed>::ByHandle>(
        "function GameObjectPCBAddPOByHandle(GOHandle : Integer; const go : Integer) : Integer", kObject),
    Row<&Pair<&DeleteProgressed>::ByHandle>(
        "procedure GameObjectPCBDeletePOByHandle(GOHandle: Integer; const index : Integer)", kObject),
    Row<&Pair<&RemoveProgressed>::ByHandle>(
        "function GameObjectPCBRemovePOByHandle(GOHandle: Integer; const go : Integer): Integer", kObject),
    Row<&Pair<&ClearProgressed>::ByHandle>("procedure GameObjectPCBClearPOByHandle(GOHandle: Integer)", kObject),
    Row<&Pair<&CountProgressed>::ByHandle>("function GameObjectPCBCountPOByHandle(GOHandle: Integer) : Integer",
                                           kObject),
    Row<&Twins<GameObjectOwner, &IndexOfProgressed, -1>::ByHandle>(
        "function GameObjectPCBIndexOfPOByHandle(GOHandle: Integer; const go : Integer) : Integer",
        HandleArg(THandleKind::GameObject, -1, TVarsOnFailure::Left)),
    Row<&Pair<&ProgressedAt>::ByHandle>(
        "function GameObjectPCBGetPOByHandle(GOHandle: Integer; const index : integer) : Integer", kObject),
    // Transformation frames
    Row<&Pair<&HasTLF>::ByHandle>("function IsGameObjectWithTLF(const GOHandle : Integer) : Boolean", kObject),
    Row<&Pair<&TLFToMatrix>::ByHandle>("procedure GameObjectTLFToMatrix(const GOHandle : Integer)", kObject),
    Row<&Pair<&StopTLF>::ByHandle>("procedure GameObjectTLFAnimationStop(const GOHandle : Integer)", kObject),
});

const auto kExRows = Places<go_order::BehavioursEx + 1>({
    // Registered with the Ex rows
    Row<&CreateTLF<TXTLFAnimationBehaviour>>("function GameObjectCreateTLFAnimationBehaviour(const goHandle, "
                                             "goBehHandle, goTLFHandle : Integer) : Integer",
                                             kObject),
    Row<&CreateTLF<TXTLFAnimationChildrenBehaviour>>("function GameObjectCreateTLFAnimationChildrenBehaviour(const "
                                                     "goHandle, goBehHandle, goTLFHandle : Integer) : Integer",
                                                     kObject),
    Row<&Pair<&CountInTLF<TXTLFAnimationBehaviour>>::ByHandle>(
        "function GetGameObjectCountInTLFAnimationBehaviour(const GOHandle : Integer) : Integer", kObject),
    Row<&Pair<&CountInTLF<TXTLFAnimationChildrenBehaviour>>::ByHandle>(
        "function GetGameObjectCountInTLFAnimationChildrenBehaviour(const GOHandle : Integer) : Integer", kObject),
    Row<&Pair<&DestroyTLF>::ByHandle>("procedure GameObjectDestroyTLFAnimationBehaviour(const GOHandle : Integer)",
                                      kObject),
    Row<&Pair<&DestroyTLFChildren>::ByHandle>(
        "procedure GameObjectDestroyTLFAnimationChildrenBehaviour(const GOHandle : Integer)", kObject),
    // State machine runs
    Row<&Pair<&CreateMachineRuns>::ByHandle>(
        "function GameObjectCreateProgressStateMachineBehaviour(const GOHandle : Integer; const fileScript, stateName "
        ": String; const static, enabled : Boolean; const interval : Integer) : Integer",
        kObject),
    Row<&Pair<&DestroyMachineRuns>::ByHandle>(
        "procedure GameObjectDestroyProgressStateMachineBehaviour(const GOHandle : Integer)", kObject),
});
static_assert(std::size(kRows) + std::size(kExRows) == 20, "the helper behaviours' 20 members (the pool has 3 more)");

}  // namespace
}  // namespace objects_helpers

TApiTable GameObjectHelperBehaviourRows() { return objects_helpers::kRows; }
TApiTable GameObjectHelperBehaviourExRows() { return objects_helpers::kExRows; }

}  // namespace engine::scriptapi
