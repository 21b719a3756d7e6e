// The game object's binary record: its run-time state and, recursively, its
// non-static child objects, written into map, saved-game and replay
// streams. The record carries no lengths: which optional parts it holds
// follows the class definition, so it reads back only into an object set
// up from the same definition.
//
// Records come from other players' maps, saves and replays, so reading
// checks what it takes from them: counts against the bytes left, child
// records at most MaxChildObjectDepth deep, positions, directions, scales
// and times finite, indices and enumeration bytes in their ranges.
//
// Sections: helpers | writing | reading
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/format.h"
#include "base/generalhelpers.h"
#include "content/animations/animation.h"
#include "content/objectcollection.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "core/exception.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "render/materials/materiallibrary.h"
#include "render/shaders/customshader.h"
#include "scene/tree/behaviours.h"
#include "script/statemachine.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Helpers

constexpr int32_t RecordVersion = 3;
// These bounds are tested on reading only: an id outside 1 to 32766, such as 0 or 32767, is passed
// over without an error and the object keeps the id it has.
constexpr int32_t MinUniqueId = 1, MaxUniqueId = 32766;

void WriteString(TStream& s, const std::string& text) { StreamWriteString(&s, text); }
std::string ReadString(TStream& s) {
  // A text starts with a four-byte length, so fewer than four bytes left cannot hold even an empty
  // one. The check covers the length alone; the characters are left to StreamReadString.
  if (s.Remaining() < 4) throw EReadError("Game object record ends before a text");
  return StreamReadString(&s);
}
void WriteByte(TStream& s, bool value) { s.WriteValue(uint8_t(value ? 1 : 0)); }
// A negative zero is written as zero: the axes an object gets back from a
// record are re-orthogonalised, which may turn a 0 into -0, and a record
// read and written again is to give the same bytes.
void WriteVector(TStream& s, const TVec3f& v) {
  // Under the default rounding mode -0.0f + 0.0f gives +0.0f and every other value stays as it is.
  // Building with signed zeros ignored would let the compiler drop the addition.
  s.WriteValue(v.x + 0.0f);
  s.WriteValue(v.y + 0.0f);
  s.WriteValue(v.z + 0.0f);
}
// The components are read in separate statements because their order in the stream matters; as
// arguments of one call they could be evaluated in any order.
TVec3f ReadVector(TStream& s) {
  TVec3f v;
  v.x = s.ReadValue<float>();
  v.y = s.ReadValue<float>();
  v.z = s.ReadValue<float>();
  return v;
}
bool Finite(const TVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The collision-mesh slot when enabled.
const TXCollisionMeshProperty* CollisionMesh(const TXProperties* p) {
  const TXCollisionMeshProperty* mesh = p ? p->CollisionMeshProperty() : nullptr;
  return mesh && mesh->Enabled ? mesh : nullptr;
}

// Writer and reader both use this test to decide whether the behaviour and effect sections exist,
// so a change here changes the record layout on both sides at once.
const TXPFXProperty* EnabledPFX(const TXProperties* p) {
  const TXPFXProperty* pfx = p ? p->PFXProperty() : nullptr;
  return pfx && pfx->Enabled ? pfx : nullptr;
}

// The part of a frame range a frame stands at, mapped onto another range.
int32_t MapFrame(int32_t frame, int32_t start, int32_t end, int32_t newStart, int32_t newEnd) {
  // Frame 15 of 10 to 20 mapped onto 100 to 200 gives 100 * 5 / 10 + 100 = 150. Working in double
  // keeps the differences and the product from overflowing 32 bits, and trunc drops the fraction
  // toward zero.
  const double mapped =
      std::trunc((double(newEnd) - newStart) * (double(frame) - start) / (double(end) - start)) + newStart;
  // The test is written as a negated "inside" check so that NaN fails it too. An empty source
  // range divides by zero and gives NaN or an infinity, and both end up at newStart.
  if (!(mapped >= -2147483648.0 && mapped <= 2147483647.0)) return newStart;
  return int32_t(mapped);
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing

void TXGameObject::WriteToStream(TStream* stream) {
  if (!stream) return;
  TStream& s = *stream;
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  const TXProperties* props = properties_.get();
  const TXMainProperty* main = props ? props->MainProperty() : nullptr;
  const TXStateMachineProperty* sm = GetStateMachineProperty();
  const TXLODActor* actor = GetLODActor();

  // The id has to be assigned before the record is written, as it is stored further down. An
  // object without a group or site, or one that is not a world object, writes whatever id it
  // already has.
  if (Group && site && isWorldObject_) UniqueId = site->GetOrAssignUniqueId(*this);

  // The custom name counts only while the main slot is enabled, whereas the base and race names
  // are written even when it is disabled.
  WriteString(s, main && main->Enabled ? main->CustomName : std::string());
  WriteString(s, main ? main->BaseName : std::string());
  WriteString(s, main ? main->RaceName : std::string());
  WriteString(s, GetPlayerName());
  const bool playable = main && main->PlayableObject;
  WriteByte(s, playable);
  // No flag in the stream announces this section. The reader makes the same test on its own state
  // machine slot, and if the two disagreed every later field would be read from the wrong place.
  if (sm && sm->Enabled) sm->GetStateMachine()->WriteToStream(s);
  // The time since the last progress is stored, not the moment itself, because the clock may stand
  // elsewhere on loading. Written at 100 with progress at 97 it is 3; read back at 20 it gives 17.
  s.WriteValue(double((site ? site->NewTime() : 0.0) - LastProgressTime));

  // The class name tells the reader how many texts follow: four for a game object, one for a
  // player or a group, none for the empty name. A new kind of target needs a matching skip in
  // ReadFromStream.
  TObject* target = GetStateTargetObject();
  if (auto* object = dynamic_cast<TXGameObject*>(target)) {
    WriteString(s, "TXGameObject");
    WriteString(s, object->GetPlayerName());
    WriteString(s, object->GetBaseName());
    WriteString(s, object->GetRaceName());
    WriteString(s, object->GetCustomName());
  } else if (auto* player = dynamic_cast<IXGamePlayer*>(target)) {
    WriteString(s, "TXPlayer");
    WriteString(s, player->GetName());
  } else if (target && SameText(target->ClassName(), "TXGroup")) {
    WriteString(s, "TXGroup");
    const auto* named = dynamic_cast<TComponent*>(target);
    WriteString(s, named ? named->Name : std::string());
  } else {
    WriteString(s, std::string());
  }

  WriteVector(s, AuxPoint);
  s.WriteValue(StateMachineAccumulator);
  WriteByte(s, Picked);
  WriteString(s, GetActorName());
  s.WriteValue(proxy_->ActorIndex);
  s.WriteValue(proxy_->LODIndex);
  // These two bytes fill the place the reader skips as one 16-bit value; the flag it restores is
  // the single byte written near the start. Dropping either one would shift the rest of the
  // record.
  WriteByte(s, playable);
  WriteByte(s, playable);
  s.WriteValue(proxy_->StartFrame());
  s.WriteValue(proxy_->EndFrame());
  s.WriteValue(uint8_t(actor ? actor->Reference : TActorAnimationReference::aarNone));
  s.WriteValue(proxy_->CurrentFrame());
  s.WriteValue(proxy_->CurrentFrameDelta);
  s.WriteValue(uint8_t(actor ? actor->FrameInterpolation : TActorFrameInterpolation::afpNone));
  s.WriteValue(int32_t(actor ? actor->Interval : 0));
  s.WriteValue(uint8_t(proxy_->AnimationMode));
  WriteString(s, GetAnimationName());
  s.WriteValue(proxy_->AnimationIndex);
  // The name is asked for only when the index is valid. The reader looks the material up by this
  // name and ignores the index, so a library in a different order still yields the right material.
  const bool materialInRange =
      proxy_->GetMaterialLibrary() && proxy_->MaterialIndex >= 0 && proxy_->MaterialIndex < proxy_->MaterialCount();
  WriteString(s, materialInRange ? GetMaterialName() : std::string());
  s.WriteValue(proxy_->MaterialIndex);
  // 0 stands for no enabled machine, 1 for an active one and 2 for an enabled but inactive one.
  // The reader leaves interval and activity alone on 0.
  const uint8_t smFlag = !(sm && sm->Enabled) ? 0 : sm->Active ? 1 : 2;
  s.WriteValue(smFlag);
  s.WriteValue(int32_t(smFlag ? sm->StateMachineInterval : 0));
  // Twelve bytes of zeros that the reader skips; they must stay to keep the later fields in place.
  for (int i = 0; i < 3; ++i) s.WriteValue(int32_t(0));
  WriteString(s, actor ? actor->LibActorName : std::string());
  WriteVector(s, Direction().GetAsAffine());
  s.WriteValue(int32_t(UniqueId));
  WriteVector(s, Position().GetAsAffine());
  s.WriteValue(DelayTime);
  WriteVector(s, Scale().GetAsAffine());
  WriteByte(s, ShowAxes());
  s.WriteValue(DelayStateIndex);
  WriteVector(s, Up().GetAsAffine());
  WriteByte(s, Visible());
  WriteVector(s, VirtualUp);
  WriteVector(s, VirtualDirection);
  controller_->WriteToStream(&s);
  WriteString(s, decal_ ? decal_->GetName() : std::string());
  if (decal_) decal_->WriteToStream(s);
  CollisionInterface()->WriteToStream(s);
  TrackPoint()->WriteToStream(s);
  for (int i = 0; i < CollisionResponseGroupCount; ++i) {
    const TXCollisionResponse& r = CollisionResponses[size_t(i)];
    s.WriteValue(uint8_t(r.Response));
    s.WriteValue(r.Angle);
    WriteByte(s, r.SkipIfMoving);
    // One group alone carries this extra byte, so its response takes one byte more than the
    // others. The reader tests for the same group.
    if (i == crgFriendSeparate) WriteByte(s, r.Always);
  }
  const TXCollisionMeshProperty* mesh = CollisionMesh(props);
  WriteString(s, mesh ? mesh->CollidedStateName : std::string());
  WriteString(s, mesh ? mesh->UncollidedStateName : std::string());
  // Like the state machine section, this one has no flag in the stream: the reading site must have
  // a space child for the object exactly when the writing one did.
  if (site && site->HasSpaceChild(*this)) site->WriteSpaceChild(*this, s);
  s.WriteValue(StatesTag);
  s.WriteValue(PrevStatesTag);
  s.WriteValue(StatesTagFlags);
  s.WriteValue(CollidedTag);
  s.WriteValue(int32_t(0));  // the object holds no uniforms of its own
  // The version comes this late in the record, so it can only govern what follows it. A field
  // added before this point could not be told apart by version when an older record is read.
  s.WriteValue(RecordVersion);
  WriteByte(s, CustomChildren);
  WriteByte(s, GetUseIdentityMatrix());
  WriteByte(s, GetUseNoChildrenRecTransformationChanged());

  // The children to be written are gathered first because their number precedes the records, and
  // static ones must not be counted. A child without properties or a main slot counts as
  // non-static.
  std::vector<TXGameObject*> children;
  for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i) {
    TXGameObject* child = GetChildObject(i);
    const TXMainProperty* childMain = child->properties_ ? child->properties_->MainProperty() : nullptr;
    if (!(childMain && childMain->StaticObject)) children.push_back(child);
  }
  s.WriteValue(int32_t(children.size()));
  for (TXGameObject* child : children) {
    const TXMainProperty* childMain = child->properties_ ? child->properties_->MainProperty() : nullptr;
    // The class names stand in front of the child's own record, which repeats them, because the
    // reader must find or create the right object before it can read that record.
    WriteString(s, childMain ? childMain->RaceName : std::string());
    WriteString(s, childMain ? childMain->BaseName : std::string());
    WriteString(s, child->GetCustomName());
    child->WriteToStream(&s);
  }

  if (const TXPFXProperty* pfx = EnabledPFX(props)) {
    if (pfx->BehavioursStored) {
      // The count is written even when it is 0, as long as the definition stores the collection;
      // the data follows only for a count above 0. The reader relies on both rules.
      const int32_t count = HasBehaviours() ? GetBehaviours().Count() : 0;
      s.WriteValue(count);
      if (count > 0) WriteBehavioursData(s);
    }
    if (pfx->EffectsStored) {
      const int32_t count = HasEffects() ? GetEffects().Count() : 0;
      s.WriteValue(count);
      if (count > 0) WriteEffectsData(s);
    }
  }
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// How deep the record being read nests; reset by the outermost read.
thread_local int32_t readDepth = 0;

// Counts one level for each ReadFromStream call on this thread, so that a record nested too deeply
// is refused before it can exhaust the stack. The outermost object takes a level itself, hence the
// + 1 in the limit.
struct DepthGuard {
  DepthGuard() {
    if (++readDepth > MaxChildObjectDepth + 1) {
      // A constructor that throws never gets its destructor run, so the level has to be given back
      // here; otherwise each refused record would leave the count one too high for later reads on
      // the thread.
      --readDepth;
      throw EReadError(Format("Game object record nests child records deeper than %d levels", MaxChildObjectDepth));
    }
  }
  ~DepthGuard() { --readDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

// Returns false when a child's class cannot be created, at any depth, and throws EReadError on
// data it refuses. Nothing is rolled back in either case: the sections read so far have been
// applied, while the stored collision responses have not. Values are mostly read into locals
// first, since the order they must be applied in differs from the order in the stream.
bool TXGameObject::ReadFromStream(TStream* stream) {
  if (!stream) return true;
  TStream& s = *stream;
  DepthGuard depth;
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  TXProperties* props = properties_.get();

  // 1. No collision response fires while the object is moved into place.
  for (TXCollisionResponse& r : CollisionResponses) r.Response = 4;
  CollidedMySTOCountCache = -1;
  CollidedFrontFriendsCountCache = -1;

  // 2. Identity and the state machine.
  const std::string customName = ReadString(s);
  // The class and player names are read only to move past them; the object already has its class
  // and player from whoever set it up.
  ReadString(s);  // BaseName
  ReadString(s);  // RaceName
  ReadString(s);  // PlayerName
  const bool playable = s.ReadValue<uint8_t>() != 0;
  TXStateMachineProperty* sm = GetStateMachineProperty();
  if (sm && sm->Enabled) sm->GetStateMachine()->ReadFromStream(s);
  TXCollisionMaskProperty* maskProperty = props ? props->CollisionMaskProperty() : nullptr;
  // The interface receives a pointer to the mask inside the object's own properties, so the mask
  // must live as long as the interface uses it. Objects on the shared interface are left out,
  // since the change would reach all of them.
  if (HasOwnCollisionInterface())
    CollisionInterface()->Mask = maskProperty && maskProperty->Enabled ? &maskProperty->Mask : nullptr;

  const double sinceProgress = s.ReadValue<double>();
  const std::string targetClass = ReadString(s);
  // The target's names are skipped and not resolved; the state target is cleared further down.
  if (SameText(targetClass, "TXGameObject")) {
    for (int i = 0; i < 4; ++i) ReadString(s);
  } else if (SameText(targetClass, "TXGroup") || SameText(targetClass, "TXPlayer")) {
    ReadString(s);
  }
  const TVec3f auxPoint = ReadVector(s);
  const float accumulator = s.ReadValue<float>();
  s.ReadValue<uint8_t>();  // Picked
  ReadString(s);           // ActorName
  // The two indices are not const because applyIndices corrects them once the actor is known.
  int32_t actorIndex = s.ReadValue<int32_t>();
  int32_t lodIndex = s.ReadValue<int32_t>();
  s.ReadValue<uint16_t>();  // reserved
  const int32_t storedStart = s.ReadValue<int32_t>();
  const int32_t storedEnd = s.ReadValue<int32_t>();
  s.ReadValue<uint8_t>();  // animation reference
  const int32_t storedCurrent = s.ReadValue<int32_t>();
  const float frameDelta = s.ReadValue<float>();
  s.ReadValue<uint8_t>();  // frame interpolation
  s.ReadValue<int32_t>();  // animation interval
  const uint8_t modeByte = s.ReadValue<uint8_t>();
  const std::string animationName = ReadString(s);
  s.ReadValue<int32_t>();  // AnimationIndex
  const std::string materialName = ReadString(s);
  s.ReadValue<int32_t>();  // MaterialIndex
  const uint8_t smFlag = s.ReadValue<uint8_t>();
  const int32_t smInterval = s.ReadValue<int32_t>();
  for (int i = 0; i < 3; ++i) s.ReadValue<int32_t>();
  const std::string libActorName = ReadString(s);
  const TVec3f direction = ReadVector(s);
  const int32_t uniqueId = s.ReadValue<int32_t>();
  const TVec3f position = ReadVector(s);
  const float delayTime = s.ReadValue<float>();
  const TVec3f scale = ReadVector(s);
  const bool showAxes = s.ReadValue<uint8_t>() != 0;
  const int32_t delayStateIndex = s.ReadValue<int32_t>();
  const TVec3f up = ReadVector(s);
  const bool visible = s.ReadValue<uint8_t>() != 0;
  const TVec3f virtualUp = ReadVector(s);
  const TVec3f virtualDirection = ReadVector(s);
  // All of these values are checked before the first of them is applied. Infinities are refused as
  // well as NaN, since either would spread through every later calculation with the object's axes
  // and placement.
  if (!std::isfinite(sinceProgress) || !std::isfinite(accumulator) || !std::isfinite(frameDelta) ||
      !std::isfinite(delayTime) || !Finite(auxPoint) || !Finite(direction) || !Finite(position) || !Finite(scale) ||
      !Finite(up) || !Finite(virtualUp) || !Finite(virtualDirection))
    throw EReadError("Game object record with a position, direction, scale or time that is not a number");
  if (uniqueId >= MinUniqueId && uniqueId <= MaxUniqueId && uniqueId != UniqueId && site && site->HasSpacePartition())
    site->SetUniqueId(*this, uniqueId);
  controller_->ReadFromStream(&s);

  // 3. Decal: a removed one ("" or "null") leaves the object's decal.
  const std::string decalName = ReadString(s);
  if (!decalName.empty() && !SameText(decalName, "null")) {
    // A decal the object already has is reused and renamed; one is created only when there is
    // none.
    if (!decal_ && site) decal_ = site->CreateDecal(*this, decalName);
    if (decal_) {
      decal_->ReadFromStream(s);
      decal_->SetName(decalName);
    } else {
      // No decal manager to take it: the record has to be skipped all
      // the same, which only a decal can do.
      throw EReadError("Game object record holds decal " + decalName + " that nothing can read");
    }
  }

  // 4. Collision interface, track point, responses, state names, wrapper.
  // An object on the shared defaults reads their records aside: the
  // defaults belong to every such object.
  if (HasOwnCollisionInterface()) {
    CollisionInterface()->ReadFromStream(s);
  } else {
    TXCollisionInterface aside;
    aside.ReadFromStream(s);
  }
  if (HasOwnTrackPoint()) {
    TrackPoint()->ReadFromStream(s);
  } else {
    // The scratch track point exists only to consume its bytes; the unique_ptr deletes it at the
    // end of the block, also when the read throws.
    std::unique_ptr<TXTrackPoint> aside(DefaultTrackPoint()->CreateLike(nullptr));
    aside->ReadFromStream(s);
  }
  // The responses are collected here and assigned as the very last step, so the value 4 set at the
  // start stays in force while states run and the object is moved.
  std::array<TXCollisionResponse, CollisionResponseGroupCount> responses;
  for (int i = 0; i < CollisionResponseGroupCount; ++i) {
    TXCollisionResponse& r = responses[size_t(i)];
    r.Response = s.ReadValue<uint8_t>();
    r.Angle = s.ReadValue<float>();
    r.SkipIfMoving = s.ReadValue<uint8_t>() != 0;
    if (i == crgFriendSeparate) r.Always = s.ReadValue<uint8_t>() != 0;
    if (!std::isfinite(r.Angle)) throw EReadError("Game object record with a response angle that is not a number");
  }
  const std::string collidedState = ReadString(s);
  const std::string uncollidedState = ReadString(s);
  // Both names are read whatever the definition says, as the writer always puts them there, but
  // they are kept only when the mesh slot is enabled.
  if (TXCollisionMeshProperty* mesh = props ? props->CollisionMeshProperty() : nullptr; mesh && mesh->Enabled) {
    mesh->CollidedStateName = collidedState;
    mesh->UncollidedStateName = uncollidedState;
  }
  if (site && site->HasSpaceChild(*this)) {
    site->ReadSpaceChild(*this, s);
    const TXCollisionMeshProperty* mesh = CollisionMesh(props);
    if (mesh && mesh->Detection && mesh->CIEnabled && !mesh->CIMovable && InertiaEnabled())
      site->ApplyCollisionMesh(*this, *mesh);
  }

  // 5. Tags, uniforms, version.
  StatesTag = s.ReadValue<int32_t>();
  PrevStatesTag = s.ReadValue<int32_t>();
  StatesTagFlags = s.ReadValue<uint8_t>();
  CollidedTag = s.ReadValue<int32_t>();
  if (s.ReadValue<int32_t>() == 1) {
    // The object keeps no uniforms of its own: the values are read aside.
    TXDynamicUniforms uniforms;
    uniforms.ReadFromStream(s);
  }
  const int32_t version = s.ReadValue<int32_t>();
  // Each version adds to the end of this block: a version 0 record has none of the three bytes,
  // version 1 has the first, and version 2 or later has them all.
  if (version >= 1) {
    CustomChildren = s.ReadValue<uint8_t>() != 0;
    // With custom children the record describes the whole set, so the present children go and the
    // loop below creates every one anew without looking for a match.
    if (CustomChildren) FreeChildObjects();
  }
  if (version >= 2) {
    SetUseIdentityMatrix(s.ReadValue<uint8_t>() != 0);
    SetUseNoChildrenRecTransformationChanged(s.ReadValue<uint8_t>() != 0);
  }

  // 6. Identity.
  SetCustomName(customName);
  SetPlayableObject(playable);
  LastProgressTime = (site ? site->NewTime() : 0.0) - sinceProgress;
  AuxPoint = auxPoint;
  StateMachineAccumulator = accumulator;
  Picked = false;
  // The record names the target but it is not looked up, so the object starts without one.
  stateTarget_ = 0;
  stateCollision_ = 0;

  // 7, 8. Actor, variant and level.
  if (TXLODActor* current = GetLODActor();
      !libActorName.empty() && (!current || !SameText(libActorName, current->LibActorName))) {
    // The actor is changed before the indices are applied because their valid ranges come from it.
    // When the name already matches, the switch is skipped.
    SetLODActorByName(libActorName);
    // (A change of animation group re-files the render pools with drawing.)
  }
  // Puts an index that does not fit the present actor back to 0: with three levels, 0 to 2 stand
  // and 3 becomes 0. Without an actor both end at 0. The correction is kept in the captured
  // variables, so the second call starts from the corrected values.
  auto applyIndices = [&] {
    const TXLODActor* actor = GetLODActor();
    const int32_t count = actor ? actor->ActorCount() : 0;
    if (actorIndex < 0 || actorIndex > count - 1) actorIndex = 0;
    SetActorIndex(actorIndex);
    const TXLODActorCollection* variant = actor ? actor->GetVariant(actorIndex) : nullptr;
    const int32_t levels = variant ? variant->LevelCount() : 0;
    if (lodIndex < 0 || lodIndex > levels - 1) lodIndex = 0;
    proxy_->LODIndex = lodIndex;
  };
  applyIndices();
  proxy_->CurrentFrameDelta = frameDelta;
  // The byte is compared before the cast, so a value past the last accepted mode becomes aamNone
  // and never reaches SetAnimationMode.
  SetAnimationMode(modeByte <= uint8_t(TActorAnimationMode::aamExternal) ? TActorAnimationMode(modeByte)
                                                                         : TActorAnimationMode::aamNone);
  SetCurrentFrameBlend(-1);
  proxy_->PendingFrame = -1;

  // 9. The in-load state of a world object, the current state kept.
  if (TXStateMachine* machine = GetStateMachine(); machine && isWorldObject_ && sm->InLoadStateIndex() >= 0) {
    // Running the in-load state moves the machine away from the state read in step 2, so the index
    // is saved and put back. The steps that follow then lay the stored animation, frame and
    // placement over whatever that state did.
    const int32_t remembered = machine->CurrentIndex;
    ExecuteStateIndexNow(sm->InLoadStateIndex());
    machine->SetCurrentIndex(remembered);
  }

  // 10. Children.
  const int32_t childCount = s.ReadValue<int32_t>();
  // Each child record takes its three name lengths at least.
  if (childCount < 0 || int64_t(childCount) * 12 > s.Remaining())
    throw EReadError(
        Format("Game object record of %d children does not fit the %d bytes left", childCount, int(s.Remaining())));
  // Holds the children already paired with a record, both found and newly created, so none is read
  // into twice. The pointers are not owned here.
  std::vector<TXGameObject*> taken;
  for (int32_t i = 0; i < childCount; ++i) {
    const std::string raceName = ReadString(s);
    const std::string baseName = ReadString(s);
    ReadString(s);  // CustomName
    TXGameObject* child = nullptr;
    // Children are matched by race and base name only; the custom name is ignored, as the child's
    // own record restores it. If there are two wheels of one class, the first record goes to the
    // first and the second to the second.
    if (!CustomChildren)
      for (int32_t k = 0, n = GetChildObjectCount(); k < n && !child; ++k) {
        TXGameObject* candidate = GetChildObject(k);
        // Each child takes one record: two children of one class take the
        // records in order.
        if (std::find(taken.begin(), taken.end(), candidate) == taken.end() &&
            SameText(candidate->GetRaceName(), raceName) && SameText(candidate->GetBaseName(), baseName))
          child = candidate;
      }
    if (!child) {
      TXLODActor* actor = nullptr;
      TXProperties* definition = nullptr;
      child = MakeChildOfClass(baseName, raceName, &actor, &definition);
      // Without an object of the right class the child's record cannot be passed over, because its
      // length is not stored, so reading stops here.
      if (!child) return false;
      child->SetPlayer(player_);
      // The definition has to be in place before the child reads its record, since it decides
      // which optional parts the child expects there.
      child->SetupFromProperties(definition, {0, 0, 0});
    }
    taken.push_back(child);
    if (!child->ReadFromStream(&s)) return false;
  }

  // 11. Behaviours and effects.
  if (const TXPFXProperty* pfx = EnabledPFX(props); pfx && version >= 2) {
    // When the definition does not store the collection there is no count in the stream either, so
    // nothing may be read. The count serves only to reject impossible sizes and to tell whether
    // data follows; it is not passed to the reading call.
    auto readCollection = [&](bool stored, auto&& read) {
      if (!stored) return;
      const int32_t count = s.ReadValue<int32_t>();
      if (count < 0 || count > s.Remaining())
        throw EReadError(
            Format("Game object record of %d behaviours does not fit the %d bytes left", count, int(s.Remaining())));
      if (count > 0) read();
    };
    readCollection(pfx->BehavioursStored, [&] { ReadBehavioursData(s); });
    readCollection(pfx->EffectsStored, [&] { ReadEffectsData(s); });
  }

  // 12. A delayed state, when its index names a state of the machine.
  if (delayTime > 0 && player_) {
    const TXStateMachine* machine = GetStateMachine();
    // The stored index counts from 1 and AddDelayedState takes one from 0: a machine of four
    // states accepts 1 to 4 and passes on 0 to 3. Any other value drops the delayed state without
    // an error.
    if (machine && delayStateIndex >= 1 && delayStateIndex <= machine->GetStateCount()) {
      // A delay already waiting is cancelled first, so that the object does not end up with two.
      if (DelayTime > 0) player_->CancelDelayedState(this);
      player_->AddDelayedState(this, delayStateIndex - 1, delayTime);
    }
  }

  // 13, 14. Animation and frames.
  SwitchToAnimationByNameEx(animationName,
                            GetRandomOffsetFrameAnimation() == TXAnimationControllerSwitchAnimation::acsaRandom, false);
  // Applied a second time so that the stored variant and level hold whatever the switch of
  // animation did to them.
  applyIndices();
  // The animation may have other frame bounds now than when the record was written, so the frame
  // keeps its relative place: frame 10 of 0 to 40 becomes 120 in 100 to 180. With an empty stored
  // range there is no such place, and the number is used as it stands.
  if (storedEnd > storedStart)
    SetCurrentFrame(MapFrame(storedCurrent, storedStart, storedEnd, GetStartFrame(), GetEndFrame()));
  else
    SetCurrentFrame(storedCurrent);
  // Static children have no record, so their frame is not restored by the loop above. Those
  // synchronised with the parent's animation get the parent's relative place in their own range;
  // the end > start tests keep both ranges from being empty.
  if (isWorldObject_ && GetEndFrame() > GetStartFrame() && GetAnimationMode() == TActorAnimationMode::aamNone)
    for (int32_t i = 0, n = GetChildObjectCount(); i < n; ++i) {
      TXGameObject* child = GetChildObject(i);
      const TXMainProperty* childMain = child->properties_ ? child->properties_->MainProperty() : nullptr;
      const TXFrameAnimationProperty* fa = child->EnabledFrameAnimation();
      if (childMain && childMain->StaticObject && fa &&
          fa->FrameAnimationSynchronizeOption == TXFrameAnimationSynchronizeOption::fasoAnimation &&
          child->GetEndFrame() > child->GetStartFrame())
        child->SetCurrentFrame(
            MapFrame(GetCurrentFrame(), GetStartFrame(), GetEndFrame(), child->GetStartFrame(), child->GetEndFrame()));
    }

  // 15. Material.
  if (TKRTMaterialLibrary* library = proxy_->GetMaterialLibrary()) {
    const int32_t index = library->Materials().IndexOfName(materialName);
    // A name the library does not have leaves the current material in place.
    if (index >= 0 && index < proxy_->MaterialCount()) SetMaterialIndex(index);
  }

  // 16. Axes and placement, silently.
  SetShowAxes(showAxes);
  SetVisible(visible);
  // The four vectors go in without notice so that nothing reacts to a mix of new axes and old
  // position; AdjustToCoordinateChange is called in step 18, when all of them hold their new
  // values.
  Direction().AssignAffineSilently(direction);
  Up().AssignAffineSilently(up);
  Position().AssignAffineSilently(position);
  Scale().AssignAffineSilently(scale);
  VirtualDirection = virtualDirection;
  VirtualUp = virtualUp;
  VirtualAxesChanged = true;

  // 17. The machine's interval and activity.
  if (smFlag > 0) {
    SetStateMachineInterval(smInterval);
    // Any value above 0 other than 1 leaves the machine inactive.
    SetStateMachineActive(smFlag == 1);
  }

  // 18. Season material and the position rules.
  if (isWorldObject_) ApplySeasonMaterial();
  AdjustToCoordinateChange(&Direction());
  AdjustToCoordinateChange(&Position());
  UpdateRenderPools();

  // 20. The responses take effect.
  CollisionResponses = responses;
  return true;
}

}  // namespace engine
