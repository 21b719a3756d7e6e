/*
 * Goes through one player's game objects, picks those with a certain base name and sets to work a
 * behaviour they already carry. Both entry points look players up by name, skip objects that lack
 * the behaviour and return how many objects they changed. They keep no state of their own: the
 * results live in the behaviours and track points of the project's objects. The map's players and
 * objects must therefore be there before either is called, and neither depends on the other having
 * run.
 */
#include "samplegame/sampleaims.h"

#include <limits>

#include "base/maths/vectorgeometry.h"
#include "behaviours/animation/tlfanimation.h"
#include "behaviours/turning/rotation.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "project/project.h"
#include "scene/tree/behaviours.h"

namespace engine::samplegame {

namespace {

// The nearest playable object of the player to the point; nullptr when it
// has none.
TXGameObject* NearestPlayable(const TXPlayer& player, const TVec3f& from) {
  TXGameObject* nearest = nullptr;
  // Starting from the largest float lets the first playable object win. The strict comparison
  // keeps the earlier of two equally near ones: distances 5, 3, 3 give the second object.
  float best = std::numeric_limits<float>::max();
  for (int32_t i = 0; i < player.GetGameObjectCount(); ++i) {
    TXGameObject* object = player.GetGameObjectAt(i);
    if (!object || !object->IsPlayableObject()) continue;
    const float d = Vec3fDistance(object->AbsolutePosition().xyz(), from);
    if (d < best) best = d, nearest = object;
  }
  return nearest;
}

}  // namespace

int32_t AimSampleStandards(TXProject& project) {
  const TXPlayer* men = project.Players().FindPlayerByName("Aldric");
  const TXPlayer* elves = project.Players().FindPlayerByName("Sylva");
  if (!men || !elves) return 0;
  int32_t aimed = 0;
  for (int32_t i = 0; i < men->GetGameObjectCount(); ++i) {
    TXGameObject* standard = men->GetGameObjectAt(i);
    if (!standard || standard->GetBaseName() != "Standard" || !standard->HasBehaviours()) continue;
    auto* rotation = dynamic_cast<TXRotationBehaviour*>(
        standard->GetBehaviours().GetByClass(TXRotationBehaviour::StaticItemClass()));
    // The nearest elf is chosen once, from where everything stands at this call. The behaviour
    // then keeps that object as its target, even if another elf comes nearer later.
    TXGameObject* elf = NearestPlayable(*elves, standard->AbsolutePosition().xyz());
    if (!rotation || !elf) continue;
    rotation->Mode = TXRotationBehaviourMode::rbmTargetObject;
    rotation->SetTargetObj(elf);
    // One turner at a time: the behaviour takes over from the track.
    if (auto* track = dynamic_cast<TXMovingTrackPoint*>(standard->TrackPoint()); track && standard->HasOwnTrackPoint())
      track->SetTargetRotatingMode(TXTargetRotatingMode::trmNone);
    ++aimed;
  }
  return aimed;
}

int32_t HangSampleLanterns(TXProject& project) {
  const TXPlayer* men = project.Players().FindPlayerByName("Aldric");
  if (!men) return 0;
  int32_t hung = 0;
  for (int32_t i = 0; i < men->GetGameObjectCount(); ++i) {
    TXGameObject* gate = men->GetGameObjectAt(i);
    if (!gate || gate->GetBaseName() != "Gate" || !gate->HasBehaviours()) continue;
    auto* follower = dynamic_cast<TXTLFAnimationChildrenBehaviour*>(
        gate->GetBehaviours().GetByClass(TXTLFAnimationChildrenBehaviour::StaticItemClass()));
    if (!follower) continue;
    follower->SetTLFObject(gate);
    for (int32_t c = 0; c < gate->GetChildObjectCount(); ++c) {
      TXGameObject* lantern = gate->GetChildObject(c);
      // A lantern the follower already lists is passed over, so a second call adds no duplicates
      // and counts only lanterns that are new.
      if (!lantern || lantern->GetBaseName() != "Lantern" || follower->IndexOfObject(lantern) >= 0) continue;
      // Its own place on the leaf, not the gate's matrix.
      lantern->SetUseIdentityMatrix(false);
      follower->AddObject(lantern);
      ++hung;
    }
  }
  return hung;
}

}  // namespace engine::samplegame
