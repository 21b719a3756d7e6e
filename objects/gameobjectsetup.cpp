// The game object's setup from a class definition: the per-object
// definition, each slot applied to the object in a fixed order, and the
// child objects of the AutoChildren slot. Every random choice draws from
// the setup generator (objects/gameobjectsite.h), in the order below.
//
// Sections: setup generator | SetupFromProperties | SetProperties |
// ApplyProperty | collision mask and mesh | PFX | children
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/maths/detmath.h"
#include "base/maths/scalar.h"
#include "base/maths/seededrandom.h"
#include "content/animations/animation.h"
#include "content/materialinterface.h"
#include "content/objectcollection.h"
#include "content/properties/cmds.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodlevels.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "objects/inertiafactory.h"
#include "render/materials/material.h"
#include "scene/tree/behaviours.h"
#include "script/statemachine.h"

namespace engine {

// ---------------------------------------------------------------------------
// Setup generator

double TXSetupRandom::Next() {
  // A 32-bit key never turns negative: the seeded step stays in 0 .. 2^32 - 1.
  key_ = uint32_t(NextRandomKey(key_));
  // The divisor is 2^32, so the result runs from 0 up to but never reaching 1: a key of 2147483648
  // gives exactly 0.5.
  return double(key_) / 4294967296.0;
}

// Gives a whole number in 0 .. n - 1, or 0 when n is below 1. With n = 360 a draw of 0.5 gives
// 180.
int32_t TXSetupRandom::NextInt(int32_t n) {
  // The draw is taken before n is tested, so a call with an empty range still advances the key and
  // the later choices keep their place in the sequence.
  const double x = Next();
  if (n < 1) return 0;
  // The cast truncates to a whole number; the min holds the result at n - 1 at most, so it can be
  // used directly as an index.
  return std::min(n - 1, int32_t(x * double(n)));
}

// One generator for the whole process, created on the first call. Its callers share one key, so
// adding, dropping or moving a draw changes the choices made after it.
TXSetupRandom& SetupRandomGenerator() {
  static TXSetupRandom generator;
  return generator;
}

namespace {
// Not owned here: the setter stores the pointer and nothing in this code deletes it. It is null
// until a site is set.
IXGameObjectSite* currentSite = nullptr;
}  // namespace

IXGameObjectSite* GameObjectSite() { return currentSite; }
void SetGameObjectSite(IXGameObjectSite* site) { currentSite = site; }

// A player's own site wins over the current one; a null player, or one without a site, falls back
// to it. The result can still be null, so callers test it before use.
IXGameObjectSite* GameObjectSiteOf(const IXGamePlayer* player) {
  IXGameObjectSite* own = player ? player->OwnGameObjectSite() : nullptr;
  return own ? own : currentSite;
}

namespace {

TXSetupRandom& Random() { return SetupRandomGenerator(); }

// A missing property counts as a disabled one, so callers need no null test of their own.
bool Enabled(const TXBaseProperty* p) { return p && p->Enabled; }

// The text without the blanks and line ends around it, as a view into it.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone ends here; substr would throw if it were given npos as its start.
  if (first == std::string_view::npos) return {};
  // For " ab " first is 1 and the last kept character is at 2, so the length is 2 - 1 + 1 = 2.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What ReadString("ClassName", "") gives, without the copy.
std::string_view ClassNameOf(const TKRTParserStruct& node) {
  // The view points into the node's Value, so it may be used only while the node lives and that
  // text is unchanged.
  const TKRTParserStruct* name = node.FindPath("ClassName");
  return name ? std::string_view(name->Value) : std::string_view();
}

// The degrees of one random axis: a random whole degree (snapped down to a
// multiple of the delta when that is above 0), else the default rounded.
int32_t AxisAngle(bool random, float delta, float defaultAngle) {
  // A fixed angle takes no draw, so the random flags of a class decide how far the generator
  // advances.
  if (!random) return int32_t(FloatRound(defaultAngle));
  int32_t angle = Random().NextInt(360);
  const int32_t step = int32_t(FloatRound(delta));
  // A draw of 137 with a step of 45 gives 137 - 2 = 135. The test on step guards the remainder: a
  // small delta such as 0.3 rounds to 0 and would divide by zero.
  if (delta > 0 && step > 0) angle -= angle % step;
  return angle;
}

// The order of the arguments matters, as swapping them flips the sign: (1,0,0) with (0,1,0) gives
// (0,0,1).
TVec3f Cross(const TVec3f& a, const TVec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

// ---------------------------------------------------------------------------
// SetupFromProperties

int32_t TXGameObject::ChildDepth() const {
  // Counts the parents above this object: 0 for one without a parent, 1 for its direct child. The
  // child makers compare this with MaxChildObjectDepth.
  int32_t depth = 0;
  for (const TXGameObject* p = GetParentObject(); p; p = p->GetParentObject()) ++depth;
  return depth;
}

// Without a player nothing happens at all. Otherwise the object gets its world or child role and
// its position first, then the definition with the slots of SetProperties, then the remaining
// slots, and last the states and render pools. An override is passed in place of the object's own
// slot of that kind.
void TXGameObject::SetupFromProperties(TXProperties* definition, const TVec3f& position,
                                       const TXSetupOverrides& overrides) {
  if (!player_) return;
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  LastProgressTime = site ? site->NewTime() : 0;
  // The role must be settled before any slot is applied: the move, rotate, scale, direction,
  // offset, decal and collision mask code all branch on isWorldObject_.
  if (GetParentObject()) {
    isWorldObject_ = false;
  } else {
    isWorldObject_ = true;
    if (SpaceLink && site) site->HookSpaceChildDestroy(*this);
    SetUseNoChildrenRecTransformationChanged(true);
  }
  // This comes before SetProperties because the offset slot applied there translates the position
  // of a child; assigned later, the position would wipe out the offset.
  Position().AssignAffineSilently(position);
  // Passing the definition the object already holds skips SetProperties, so its slots are not
  // applied a second time. A null definition drops the properties, and setup ends on the next
  // line.
  if (definition != properties_.get()) SetProperties(definition);
  if (!properties_) return;
  const TXProperties& own = *properties_;

  // The order from here on carries meaning. The actor slot fixes the mesh index by which the
  // material and child lists are looked up, and the dispersion tilts the axes that the direction
  // slot has just set. The order also fixes which random draw each slot receives.
  ApplyProperty(overrides.Actor ? overrides.Actor : own.ActorProperty());
  ApplyProperty(overrides.Material ? overrides.Material : own.MaterialProperty());
  ApplyProperty(overrides.Scale ? overrides.Scale : own.ScaleProperty());
  ApplyProperty(overrides.DirectionUp ? overrides.DirectionUp : own.DirectionUpProperty());
  ApplyProperty(overrides.Dispersition ? overrides.Dispersition : own.DispersitionProperty());
  ApplyProperty(overrides.AutoChildren ? overrides.AutoChildren : own.AutoChildrenProperty());
  ApplyProperty(overrides.Decal ? overrides.Decal : own.DecalProperty());

  TXAnimationsLibrary* animations = site ? site->AnimationsLibrary() : nullptr;
  // SetProperties applies this slot too, but before the actor slot has chosen the mesh; here it is
  // applied with the actor in place.
  if (EnabledFrameAnimation()) ApplyProperty(properties_->FrameAnimationProperty());
  // Covers an object whose frame animation slot did not put a list on the controller.
  if (!controller_->AnimationCyclesList && animations) controller_->AnimationCyclesList = animations->GetDefaultList();

  // States start only after the slots are applied, so their code meets an object with its mesh,
  // scale and children. All states are compiled before one is executed.
  if (TXStateMachineProperty* sm = GetStateMachineProperty(); sm && sm->Enabled && sm->Active) {
    sm->GetStateMachine()->CompileAllStates();
    // In the editor a design-time state replaces both default states. Otherwise the init state is
    // executed first and the run state is switched to after it; an empty name skips its step.
    if (site && site->ProjectMode() == TXProjectMode::pmEdit && !sm->DesignTimeInitStateName.empty()) {
      ExecuteState(sm->DesignTimeInitStateName);
    } else {
      if (!sm->DefaultInitStateName.empty()) ExecuteState(sm->DefaultInitStateName);
      if (!sm->DefaultRunStateName.empty()) SwitchToState(sm->DefaultRunStateName);
    }
  }

  VirtualAxesChanged = true;
  // The position was assigned silently above, so the reaction to the new coordinates is triggered
  // here, once the slots have made their changes.
  AdjustToCoordinateChange(&Position());
  // Acquired anew, not only refreshed: the actor may have been set while the
  // object was not yet a world object, when its pools went to the child
  // slots and its space child got none.
  AcquireRenderPools();
  proxy_->SetBlendState(-1, -1, -1);
  proxy_->PendingFrame = -1;
}

// ---------------------------------------------------------------------------
// SetProperties

void TXGameObject::SetProperties(TXProperties* definition) {
  // A null definition is a valid request: the object loses its properties, and ApplyProperty then
  // does nothing until a new definition is set.
  if (!definition) {
    properties_.reset();
    return;
  }
  // Properties that already exist are kept and given the new definition as owner; only the first
  // call makes a new object.
  if (properties_)
    properties_->SetOwner(definition);
  else
    properties_ = TXProperties::Make(definition);
  const TXProperties& own = *properties_;
  // Fifteen slots, applied in this order. Actor, material, scale, direction, dispersion, auto
  // children and decal are missing on purpose of the split: SetupFromProperties applies them, so a
  // call to SetProperties alone leaves them unapplied.
  TXBaseProperty* const slots[] = {own.MainProperty(),      own.DebugProperty(),          own.DesignProperty(),
                                   own.StringProperty(),    own.StateMachineProperty(),   own.MoveProperty(),
                                   own.RotateProperty(),    own.CollisionMaskProperty(),  own.SoundProperty(),
                                   own.PFXProperty(),       own.FrameAnimationProperty(), own.OffsetProperty(),
                                   own.SelectionProperty(), own.CmdsProperty(),           own.CollisionMeshProperty()};
  for (TXBaseProperty* p : slots) ApplyProperty(p);
}

void TXGameObject::SetPropertiesIfPlayer(TXProperties* definition) {
  // SetProperties itself runs without a player; this variant ignores the definition in that case.
  if (player_) SetProperties(definition);
}

// ---------------------------------------------------------------------------
// ApplyProperty

namespace {

// The slot p belongs to: by identity among the object's own slots (setup
// and SetProperties pass those), else the slot of p's class; psDesign, which
// nothing applies, when no slot has it.
TXPropertySlot SlotOfProperty(const TXProperties& own, const TXBaseProperty* p) {
  for (int i = 0; i < PropertySlotCount; ++i)
    if (own.GetProperty(TXPropertySlot(i)) == p) return TXPropertySlot(i);
  // A property from outside, such as the actor override built in ApplyAutoChildren, is none of the
  // object's slots and is matched here by class. Each slot is called through without a null test,
  // so GetProperty must give an object for every index.
  for (int i = 0; i < PropertySlotCount; ++i)
    if (own.GetProperty(TXPropertySlot(i))->IsSameClass(p)) return TXPropertySlot(i);
  return TXPropertySlot::psDesign;
}

}  // namespace

// The slot kind of p picks one branch. Branches such as actor or scale pass p through intoSlot and
// then read their settings back from the slot, not from p. Nothing happens without properties.
void TXGameObject::ApplyProperty(TXBaseProperty* p) {
  if (!p || !properties_) return;
  TXProperties& own = *properties_;
  const TXPropertySlot kind = SlotOfProperty(own, p);
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  const bool world = isWorldObject_;
  // The own slot of p's class: nothing when it is disabled; p is first
  // assigned into it (a no-op for the slot itself), except for Main.
  auto intoSlot = [&](TXBaseProperty* slot) -> bool {
    // The flag is read before the assignment, so an enabled p cannot switch on a slot that is
    // disabled.
    if (!Enabled(slot)) return false;
    // A shared slot belongs to the class definition: only an own copy
    // takes the value.
    if (slot != p && slot->OwnerProperties() == &own) slot->Assign(p);
    return true;
  };

  if (kind == TXPropertySlot::psMain) {
    auto* main = static_cast<TXMainProperty*>(p);
    TXMainProperty* slot = own.MainProperty();
    // A static main slot keeps its names and owner: neither branch below touches it.
    if (!Enabled(slot) || slot->Static) return;
    // Applying the object's own slot generates its identity from the player and the site; applying
    // a foreign one copies an identity that already exists.
    if (main == slot) {
      if (!player_) return;
      const int32_t index = site ? site->PlayerIndex(player_) : -1;
      const int32_t counter = site ? site->UniqIdCounter() : 0;
      // BaseName "Tower", player index 2 and counter 57 give "Tower2.57". Without a site the index
      // is -1 and the counter 0.
      slot->CustomName = slot->BaseName + std::to_string(index) + "." + std::to_string(counter);
      slot->PlayerID = index;
      slot->PlayerName = player_->GetName();
    } else {
      slot->BaseName = main->BaseName;
      slot->Priority = main->Priority;
      slot->PlayableObject = main->PlayableObject;
      slot->TargetObject = main->TargetObject;
      slot->CustomName = main->CustomName;
      // Race, player ID and player name change together, and only when the name leads to a player;
      // otherwise the object stays with its present one.
      if (IXGamePlayer* player = site ? site->FindPlayerByName(main->PlayerName) : nullptr) {
        slot->RaceName = main->RaceName;
        slot->PlayerID = main->PlayerID;
        slot->PlayerName = main->PlayerName;
        SetPlayer(player);
      }
    }
    return;
  }
  if (kind == TXPropertySlot::psDebug) {
    if (intoSlot(own.DebugProperty())) SetShowAxes(own.DebugProperty()->DebugShowAxes);
    return;
  }
  if (kind == TXPropertySlot::psString) {
    intoSlot(own.StringProperty());
    return;
  }
  if (kind == TXPropertySlot::psCollisionMask) {
    if (intoSlot(own.CollisionMaskProperty())) ApplyCollisionMask(*own.CollisionMaskProperty());
    return;
  }
  if (kind == TXPropertySlot::psActor) {
    TXActorProperty* slot = own.ActorProperty();
    if (!intoSlot(slot)) return;
    // The actor comes first, then index 0, then the default name. That default stands when the
    // random pick below is off or finds no useable mesh.
    SetLODActorByName(slot->LODActorName);
    SetActorIndex(0);
    SetActorName(slot->DefaultMeshName);
    if (slot->RandomMeshName) {
      // The r-th useable mesh, counted without a list of them.
      int32_t usable = 0;
      // With useable flags 1, 0, 1, 1 the count is 3. A draw of r = 2 passes index 0, skips 1,
      // passes 2 and stops at 3. A count of 0 still takes its draw but sets no index.
      for (int32_t i = 0; i < slot->CountUseableMeshes(); ++i) usable += slot->GetUseableMesh(i);
      int32_t r = Random().NextInt(usable);
      for (int32_t i = 0; usable > 0 && i < slot->CountUseableMeshes(); ++i)
        if (slot->GetUseableMesh(i) && r-- == 0) {
          SetActorIndex(i);
          break;
        }
    }
    return;
  }
  if (kind == TXPropertySlot::psMaterial) {
    TXMaterialProperty* slot = own.MaterialProperty();
    if (!intoSlot(slot)) return;
    proxy_->MaterialIndex = 0;
    // Entries are held per mesh, so the actor index must be final by now; a mesh without an entry
    // keeps the material it has.
    const TXMeshMaterialProperty* entry = slot->GetMeshMaterial(GetActorIndex());
    if (!entry) return;
    SetMaterialName(entry->DefaultMaterialName);
    const TStringList* candidates = &*entry->UseableMaterials;
    const int32_t season = player_ ? player_->GetCurrentSeason() : -1;
    // Seasons 0 to 3 index the lists as summer, autumn, winter and spring, so the array must keep
    // that order. Without a player the season is -1 and the general list stays in use.
    if (entry->UseSeasonMaterial && season >= 0 && season < 4) {
      const TStringList* lists[4] = {&*entry->UseableSummerMaterials, &*entry->UseableAutumnMaterials,
                                     &*entry->UseableWinterMaterials, &*entry->UseableSpringMaterials};
      candidates = lists[season];
    }
    // A random pick replaces the default name set above. If the chosen list is empty no draw is
    // taken, and an entry with season materials goes to ApplySeasonMaterial instead.
    if (entry->RandomMaterialName && candidates->Count() > 0)
      SetMaterialName(candidates->Strings(Random().NextInt(candidates->Count())));
    else if (entry->UseSeasonMaterial)
      ApplySeasonMaterial();
    return;
  }
  if (kind == TXPropertySlot::psStateMachine) {
    TXStateMachineProperty* slot = own.StateMachineProperty();
    if (!intoSlot(slot)) return;
    // The state machine works on the object through this back pointer, so it must be set before
    // SetupFromProperties executes any state.
    slot->GetStateMachine()->OwnerObject = this;
    if (world && player_ && ProgressSection) player_->FileInProgressPartition(this);
    return;
  }
  if (kind == TXPropertySlot::psMove) {
    TXMoveProperty* slot = own.MoveProperty();
    if (!intoSlot(slot)) return;
    // Only world objects carry a track point of their own; a child gives up any it had.
    if (!world) {
      SetOwnTrackPoint(nullptr);
      return;
    }
    // Move and rotate share this track point: whichever is applied first creates it after the
    // default one, and the other only fills in its own fields.
    if (!HasOwnTrackPoint()) SetOwnTrackPoint(DefaultTrackPoint()->CreateLike(this));
    TrackPoint()->MoveStepInterval = slot->MoveStepInterval;
    TrackPoint()->MoveStep = slot->MoveStep;
    TrackPoint()->EpsilonDistance = slot->EpsilonDistance;
    VirtualDirection = slot->VirtualDirection;
    VirtualAxesChanged = true;
    return;
  }
  if (kind == TXPropertySlot::psRotate) {
    TXRotateProperty* slot = own.RotateProperty();
    if (!intoSlot(slot)) return;
    if (!world) {
      SetOwnTrackPoint(nullptr);
      return;
    }
    if (!HasOwnTrackPoint()) SetOwnTrackPoint(DefaultTrackPoint()->CreateLike(this));
    TrackPoint()->TurnStepInterval = slot->TurnStepInterval;
    TrackPoint()->TurnStep = slot->TurnStep;
    TrackPoint()->EpsilonAngle = slot->EpsilonAngle;
    VirtualUp = slot->VirtualUp;
    VirtualAxesChanged = true;
    return;
  }
  if (kind == TXPropertySlot::psSound) {
    TXSoundProperty* slot = own.SoundProperty();
    if (!intoSlot(slot)) return;
    // Both names are needed for a sound; with either one empty the slot has no audible effect.
    if (site && !slot->SoundLibraryName.empty() && !slot->SoundSourceName.empty())
      site->PlaySound(*this, slot->SoundLibraryName, slot->SoundSourceName, slot->SoundRadius, slot->SoundVolume);
    return;
  }
  if (kind == TXPropertySlot::psPFX) {
    if (intoSlot(own.PFXProperty())) ApplyPFX();
    return;
  }
  if (kind == TXPropertySlot::psFrameAnimation) {
    TXFrameAnimationProperty* fa = own.FrameAnimationProperty();
    if (!intoSlot(fa)) return;
    SetAnimationMode(fa->DefaultFrameAnimationMode);
    SwitchToAnimationByNameEx(fa->DefaultFrameAnimationName,
                              fa->RandomOffsetFrameAnimation == TXAnimationControllerSwitchAnimation::acsaRandom, true);
    TXAnimationsLibrary* animations = site ? site->AnimationsLibrary() : nullptr;
    if (animations) {
      // An unknown library name falls back to the default list. The list is put on the controller
      // before the switch below asks it for cycles by name.
      TXAnimationCyclesList* list = animations->FindList(fa->FrameAnimationCyclesLibName);
      controller_->AnimationCyclesList = list ? list : animations->GetDefaultList();
    }
    if (!fa->DefaultFrameAnimationCycles.empty())
      controller_->SwitchToAnimationCycles(fa->DefaultFrameAnimationCycles, fa->RandomOffsetFrameAnimationCycles,
                                           fa->RandomOffsetFrameAnimation);
    return;
  }
  if (kind == TXPropertySlot::psScale) {
    TXScaleProperty* slot = own.ScaleProperty();
    if (!intoSlot(slot) || !world) return;
    float factor = slot->DefaultScaleFactor;
    // The bounds may come in either order: 1.5 and 0.5 with a draw of 0.25 give 0.5 + 0.25 * 1.0 =
    // 0.75. Equal bounds take no draw and leave the default factor.
    if (slot->RandomScale && slot->MinScaleFactor != slot->MaxScaleFactor)
      factor = std::min(slot->MinScaleFactor, slot->MaxScaleFactor) +
               float(Random().Next()) * std::abs(slot->MaxScaleFactor - slot->MinScaleFactor);
    const TVec3f s = slot->DefaultScale;
    // The factor multiplies all three default axes, so their proportions stay; W is written back
    // unchanged.
    Scale().SetXYZW(s.x * factor, s.y * factor, s.z * factor, Scale().W());
    return;
  }
  if (kind == TXPropertySlot::psDirectionUp) {
    TXDirectionUpProperty* slot = own.DirectionUpProperty();
    if (!intoSlot(slot) || !world) return;
    // The base axes are set first and the angles then turn them, in the order pitch, roll, turn.
    // An angle of 0 skips only the setter: a random axis has taken its draw by then.
    SetDirection(slot->DefaultDirection);
    SetUp(slot->DefaultUp);
    const int32_t pitch = AxisAngle(slot->RandomPitchAngle, slot->DeltaPitchAngle, slot->DefaultPitchAngle);
    if (pitch != 0) SetPitchAngle(float(pitch));
    const int32_t roll = AxisAngle(slot->RandomRollAngle, slot->DeltaRollAngle, slot->DefaultRollAngle);
    if (roll != 0) SetRollAngle(float(roll));
    const int32_t turn = AxisAngle(slot->RandomTurnAngle, slot->DeltaTurnAngle, slot->DefaultTurnAngle);
    if (turn != 0) SetTurnAngle(float(turn));
    return;
  }
  if (kind == TXPropertySlot::psDispersition) {
    TXDispersitionProperty* slot = own.DispersitionProperty();
    // Written as a negated test so that a NaN maximum is turned away along with zero and negative
    // ones.
    if (!intoSlot(slot) || !world || !(slot->MaxDispersition > 0)) return;
    // A random tilt is a whole degree below the maximum: 30 gives 0 to 29. The heading on the next
    // line is drawn even when the tilt is fixed.
    const double a = slot->RandomDispersition ? double(Random().NextInt(int32_t(FloatRound(slot->MaxDispersition))))
                                              : double(slot->DefaultDispersition);
    const double h = Random().Next() * 2.0 * 3.14159265358979323846;
    const double ar = a * 3.14159265358979323846 / 180.0;
    // Our own sine and cosine: every peer must place the object alike.
    const double vx = DetSin(ar) * DetSin(h), vy = DetSin(ar) * DetCos(h), vz = -DetCos(ar);
    const TVec3f up = Up().GetAsAffine(), dir = Direction().GetAsAffine(), side = Cross(up, dir);
    Up().SetAsAffine({float(vx * up.x + vy * dir.x + vz * side.x), float(vx * up.y + vy * dir.y + vz * side.y),
                      float(vx * up.z + vy * dir.z + vz * side.z)});
    return;
  }
  if (kind == TXPropertySlot::psOffset) {
    TXOffsetProperty* slot = own.OffsetProperty();
    // The offset is meant for children only; a world object leaves here with its position
    // untouched.
    if (!intoSlot(slot) || world || !slot->AutoOffset) return;
    Position().TranslateAffine(slot->Offset);
    // A root object is set up with the no-children-change shortcut on. A child that stands off its
    // parent's origin turns that off at the topmost parent, found by walking up, and stops using
    // an identity matrix itself.
    if (slot->Offset.x != 0 || slot->Offset.y != 0 || slot->Offset.z != 0) {
      TXGameObject* root = this;
      while (TXGameObject* parent = root->GetParentObject()) root = parent;
      root->SetUseNoChildrenRecTransformationChanged(false);
      SetUseIdentityMatrix(false);
    }
    return;
  }
  if (kind == TXPropertySlot::psAutoChildren) {
    if (Enabled(own.AutoChildrenProperty())) {
      intoSlot(own.AutoChildrenProperty());
      // The child list is read from p itself rather than from the slot, so a p given from outside
      // supplies its own children even where the slot is shared and takes no value.
      ApplyAutoChildren(static_cast<TXAutoChildrenProperty*>(p));
    }
    return;
  }
  if (kind == TXPropertySlot::psSelection) {
    TXSelectionProperty* slot = own.SelectionProperty();
    if (!intoSlot(slot)) return;
    TKRTMaterial& material = slot->Material();
    // A material that already has its library is left alone, so objects sharing this slot do the
    // lookup below only until it first succeeds.
    if (material.MaterialLibrary() || slot->MaterialLibraryName.empty() || slot->MaterialName.empty()) return;
    TXMaterialLibraryInterfaceCollection* libraries = site ? site->MaterialLibraries() : nullptr;
    TXMaterialLibraryInterfaceItem* item = libraries ? libraries->FindItem(slot->MaterialLibraryName) : nullptr;
    if (!item) return;
    if (!item->MaterialLibraryInterfaceLoaded()) item->LoadInterface();
    if (TXMaterialLibraryInterface* library = item->MaterialLibraryInterface(); library && library->MaterialLibrary()) {
      material.SetMaterialLibrary(library->MaterialLibrary());
      material.SetLibMaterialName(slot->MaterialName);
    }
    return;
  }
  if (kind == TXPropertySlot::psDecal) {
    TXDecalProperty* slot = own.DecalProperty();
    if (!intoSlot(slot) || !world || !site || !site->HasSpacePartition()) return;
    // The old decal goes before a new one is requested, so the object holds one at most, and none
    // when the site makes none.
    ReleaseDecal();
    std::string name = slot->DefaultDecalName;
    if (slot->RandomDecal && slot->DecalLibraryNames.Count() > 0)
      name = slot->DecalLibraryNames.Strings(Random().NextInt(slot->DecalLibraryNames.Count()));
    decal_ = site->CreateDecal(*this, name);
    if (decal_) decal_->FollowObject();
    return;
  }
  if (kind == TXPropertySlot::psCmds) {
    intoSlot(own.CmdsProperty());
    return;
  }
  if (kind == TXPropertySlot::psCollisionMesh) {
    if (intoSlot(own.CollisionMeshProperty())) ApplyCollisionMesh(*own.CollisionMeshProperty());
    return;
  }
  // Design and any other class do nothing.
}

void TXGameObject::ReleaseDecal() {
  IXGameObjectDecal* decal = decal_;
  // The member is cleared before the decal is freed, so code reached from FreeDecal finds no decal
  // on this object.
  decal_ = nullptr;
  if (decal) decal->FreeDecal();
}

// ---------------------------------------------------------------------------
// Collision mask and mesh

void TXGameObject::ApplyCollisionMask(const TXCollisionMaskProperty& p) {
  // A child drops any collision interface of its own instead of taking the mask.
  if (!isWorldObject_) {
    SetOwnCollisionInterface(nullptr);
    return;
  }
  if (!HasOwnCollisionInterface()) SetOwnCollisionInterface(NewCollisionInterface());
  TXCollisionInterface& ci = *CollisionInterface();
  // The cells it stood in are left with the settings that entered it.
  ci.Unregister();
  ci.SetWorld(GetWorld());
  ci.GameObject = this;
  // A pointer into the property, not a copy: the property must outlive its use by the interface,
  // and objects sharing a slot share one mask.
  ci.Mask = const_cast<TXCollisionMask*>(&p.Mask);
  ci.Priority = p.Priority;
  ci.NullPriority = p.NullPriority;
  ci.Rotate = p.Rotate;
  ci.ScaleFactor = p.ScaleFactor;
  ci.TransformMaskOptions = p.TransformMaskOptions;
  ci.LayerOptions = p.LayerOptions;
  ci.Options = p.Options;
  ci.TestTypeOption = p.TestTypeOption;
  ci.TestPriorityOption = p.TestPriorityOption;
  ci.OnFailed = [](TObject*) {};
}

void TXGameObject::ApplyCollisionMesh(const TXCollisionMeshProperty& p) {
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  // Mesh collision and inertia need both a space partition and a space child of this object;
  // without them the settings are skipped and only the hook below is cleared.
  if (site && site->HasSpacePartition() && site->HasSpaceChild(*this)) {
    site->ApplyCollisionMesh(*this, p);
    // Inertia is switched before inertia_ is read on the next line. The cast gives null for a
    // missing inertia or one that takes no settings, and then nothing is passed on.
    SetInertiaEnabled(p.Detection && p.CIEnabled);
    if (auto* settings = dynamic_cast<IXInertiaSettings*>(inertia_.get())) settings->TakeSettings(p);
  }
  // Re-placing the objects that stand on this one comes with ground
  // placement; until then the handler stays clear.
  SetFrameChangedHook(TFrameChangedHook::None);
}

// ---------------------------------------------------------------------------
// PFX

void TXGameObject::ApplyPFX() {
  // Names are compared and looked up in place: the slot is usually the
  // class's own, read for every object of the class.
  const TXPFXProperty& pfx = *properties_->PFXProperty();
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  if (const std::string_view listed = Trim(pfx.LibSourceName); !listed.empty() && site) {
    // A copy: making a source may reach back into the object's slots.
    const std::string copy(listed);
    const std::string_view sources = copy;
    size_t from = 0;
    // Splits at commas: "fire, ,smoke" gives "fire" and "smoke", the blank item being dropped.
    // After the last item comma equals the size, so from moves one past it and the loop ends.
    while (from <= sources.size()) {
      const size_t comma = std::min(sources.find(',', from), sources.size());
      const std::string_view item = Trim(sources.substr(from, comma - from));
      if (!item.empty()) site->CreateEffectSource(*this, std::string(item));
      from = comma + 1;
    }
  }
  const TKRTCollectionItemClass* base = TKRTBaseBehaviour::StaticItemClass();
  auto fill = [&](TKRTCollection& collection, std::string_view className, const TKRTParserStruct* node) {
    const TKRTCollectionItemClass* cls = FindCollectionItemClass(Trim(className));
    // An unknown class, one not derived from the base behaviour, or one the collection refuses is
    // passed over silently, so one bad entry does not stop the rest.
    if (!cls || !cls->InheritsFrom(base) || !collection.CanAdd(cls)) return;
    auto* item = static_cast<TKRTBaseBehaviour*>(collection.GetOrAdd(cls));
    // A node without children holds no settings, so the item keeps the state it has.
    if (item && node && node->ChildCount() > 0) item->LoadFromParserStruct(node);
  };
  // The single behaviour and effect come first, then the effect list, then the behaviour list;
  // this is also the order in which items enter the collections.
  if (!Trim(pfx.BehaviourClass).empty()) fill(GetBehaviours(), pfx.BehaviourClass, &pfx.BehaviourStruct());
  if (!Trim(pfx.EffectClass).empty()) fill(GetEffects(), pfx.EffectClass, &pfx.EffectStruct());
  if (const TKRTParserStruct* effects = pfx.Effects())
    for (int32_t i = 0; i < effects->ChildCount(); ++i) {
      const TKRTParserStruct* node = effects->GetChild(i);
      fill(GetEffects(), ClassNameOf(*node), node);
    }
  if (const TKRTParserStruct* behaviours = pfx.Behaviours())
    for (int32_t i = 0; i < behaviours->ChildCount(); ++i) {
      const TKRTParserStruct* node = behaviours->GetChild(i);
      fill(GetBehaviours(), ClassNameOf(*node), node);
    }
  // The script runs last, when the behaviours and effects it may work on are in place.
  if (!Trim(pfx.RunCode()).empty()) properties_->PFXProperty()->RunPFXCode(this);
}

// ---------------------------------------------------------------------------
// Children

void TXGameObject::SetLODActorByName(const std::string& name) {
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  TXRaces* races = site ? site->Races() : nullptr;
  ILODActorLibrary* library = races ? races->GetLODActorLibrary() : nullptr;
  ILODActorLibItem* item = library && !name.empty() ? library->FindLibItem(name) : nullptr;
  // A failure anywhere along the chain, an empty name included, ends in a null actor, so it clears
  // the present actor instead of keeping it.
  SetLODActor(item ? item->GetLODActor() : nullptr);
}

// Gives a bare child that has its LOD actor but neither player nor setup; the two callers below
// add those. On failure it returns null and leaves the out parameters unwritten.
TXGameObject* TXGameObject::MakeChildOfClass(const std::string& baseName, const std::string& raceName,
                                             TXLODActor** actor, TXProperties** definition) {
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  TXRaces* races = site ? site->Races() : nullptr;
  TXRace* race = races ? races->FindRace(raceName) : nullptr;
  TXObjectItem* item = race ? race->FindObjectItem(baseName) : nullptr;
  if (!item) return nullptr;
  // Stops a class that leads back to itself through its children from nesting without end. The
  // deepest child allowed sits at exactly MaxChildObjectDepth.
  if (ChildDepth() + 1 > MaxChildObjectDepth) {
    LogError("Child objects of class " + baseName + " of race " + raceName + " nest deeper than " +
             std::to_string(MaxChildObjectDepth) + " levels; not made");
    return nullptr;
  }
  auto* child = static_cast<TXGameObject*>(CreateChild(&TXGameObject::NewObject));
  *actor = item->GetLODActor();
  *definition = item->GetProperties();
  child->SetLODActor(*actor);
  return child;
}

TXGameObject* TXGameObject::CreateChildObject(const std::string& baseName, const std::string& raceName,
                                              const TXSetupOverrides& overrides) {
  if (!IsSetUp()) return nullptr;
  TXLODActor* actor = nullptr;
  TXProperties* definition = nullptr;
  TXGameObject* child = MakeChildOfClass(baseName, raceName, &actor, &definition);
  if (!child) return nullptr;
  // The player must be there before the setup, which returns at once without one.
  child->SetPlayer(player_);
  child->SetupFromProperties(definition, {0, 0, 0}, overrides);
  return child;
}

// Unlike CreateChildObject, this takes no overrides, does not ask whether the parent is set up,
// and writes player_ directly instead of going through SetPlayer. Under a parent without a player
// the child is returned without being set up.
TXGameObject* TXGameObject::AddNewChild(const std::string& baseName, const std::string& raceName) {
  TXLODActor* actor = nullptr;
  TXProperties* definition = nullptr;
  TXGameObject* child = MakeChildOfClass(baseName, raceName, &actor, &definition);
  if (!child) return nullptr;
  child->player_ = player_;
  child->SetupFromProperties(definition, {0, 0, 0});
  return child;
}

void TXGameObject::ApplyAutoChildren(TXAutoChildrenProperty* p) {
  if (!p || !properties_) return;
  if (!Enabled(properties_->AutoChildrenProperty())) return;
  const TXMeshChildrenProperty* list = p->GetMeshChildren(GetActorIndex());
  // Taken over even when the present mesh has no child list.
  CustomChildren = p->Custom;
  // An empty or missing list leaves the existing children in place; only a list with entries
  // replaces them.
  if (!list || list->ChildCount() == 0) return;
  FreeChildObjects();
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  TXRaces* races = site ? site->Races() : nullptr;
  // One override serves every entry: Assign refills it from the child's definition each time, so
  // the definition itself is never changed.
  TXActorProperty actorOverride(nullptr);
  for (int32_t i = 0; i < list->ChildCount(); ++i) {
    const TXChildProperty* entry = list->GetChildProperty(i);
    if (!entry || !races) continue;
    // Option 1 makes the child one time in two; Option 2 never, but takes
    // its draw all the same so later entries see the same sequence.
    if (entry->Option != TXChildPropertyMode::achildRequered) {
      if (Random().NextInt(2) != 1) continue;
      if (entry->Option == TXChildPropertyMode::achildDisabled) continue;
    }
    TXRace* race = races->FindRace(entry->RaceName);
    TXObjectItem* item = race ? race->FindObjectItem(entry->BaseName) : nullptr;
    // An unknown race or class is skipped after its option draw but before any mesh or material
    // draw.
    if (!item) continue;
    if (ChildDepth() + 1 > MaxChildObjectDepth) {
      LogError("Child objects of class " + entry->BaseName + " of race " + entry->RaceName + " nest deeper than " +
               std::to_string(MaxChildObjectDepth) + " levels; not made");
      continue;
    }
    auto* child = static_cast<TXGameObject*>(CreateChild(&TXGameObject::NewObject));
    TXLODActor* actor = item->GetLODActor();
    child->SetLODActor(actor);
    child->SetPlayer(player_);

    std::string meshName = entry->DefaultMeshName;
    if (entry->RandomMeshName && entry->Mesh.Count() > 0)
      meshName = entry->Mesh.Strings(Random().NextInt(entry->Mesh.Count()));
    TXProperties* definition = item->GetProperties();
    actorOverride.Assign(definition->ActorProperty());
    // The mesh has been chosen above, so the override names it and asks for no second random pick.
    actorOverride.RandomMeshName = false;
    actorOverride.DefaultMeshName = meshName;

    std::unique_ptr<TXMaterialProperty> materialOverride;
    if (!entry->DefaultMaterialName.empty() || (entry->RandomMaterialName && entry->Materials.Count() > 0)) {
      const TXLODActorCollection* variant = actor ? actor->FindVariant(meshName) : nullptr;
      const TXMaterialProperty* materials = definition->MaterialProperty();
      // The variant's index in the actor says which material entry belongs to the chosen mesh.
      // Without a match the override stays null and setup uses the child's own material slot.
      if (variant && variant->CollectionIndex() >= 0 && variant->CollectionIndex() < materials->MeshMaterialsCount()) {
        materialOverride = std::make_unique<TXMaterialProperty>(nullptr);
        // The whole property is copied because only this mesh's entry changes; the material is
        // picked here, so its random flag goes off as well.
        materialOverride->Assign(materials);
        TXMeshMaterialProperty* m = materialOverride->GetMeshMaterial(variant->CollectionIndex());
        m->RandomMaterialName = false;
        m->DefaultMaterialName = entry->RandomMaterialName && entry->Materials.Count() > 0
                                     ? entry->Materials.Strings(Random().NextInt(entry->Materials.Count()))
                                     : entry->DefaultMaterialName;
      }
    }
    TXSetupOverrides overrides;
    overrides.Actor = &actorOverride;
    overrides.Material = materialOverride.get();
    // The child's setup applies its own AutoChildren slot, so this call can recurse, and the draws
    // of the whole subtree come before those of the next entry. The overrides point at locals and
    // must not be kept beyond the call.
    child->SetupFromProperties(definition, {0, 0, 0}, overrides);
    // Runs after the setup, and so after any default states the child's own definition has
    // started.
    if (!entry->StartStateName.empty()) child->ExecuteState(entry->StartStateName);
  }
}

}  // namespace engine
