// Collision inertia: pushes, detours and stuck detours (see the header).
//
// Sections: helpers | roles | pushes | frame | detours
#include "movement/track/collisioninertia.h"

#include <cmath>

#include "base/maths/detmath.h"
#include "content/properties/objectproperties.h"
#include "movement/internal/groundmath.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"

namespace engine {

using namespace groundmath;

namespace {

TVec3f PositionOf(const TXGameObject* object) { return object->Position().GetAsAffine(); }

// v of length 1; false (v left) when it has no length.
bool NormaliseInPlace(TVec3f& v) {
  // The negated comparison also turns away a NaN length, so no caller ends up dividing by it.
  const float length = Length(v);
  if (!(length >= kNoLength)) return false;
  v = Scale(v, 1 / length);
  return true;
}

// The cosine between a and b; nullopt-like false when either has no length.
bool CosineOf(const TVec3f& a, const TVec3f& b, float& cosine) {
  const float la = Length(a), lb = Length(b);
  if (!(la >= kNoLength) || !(lb >= kNoLength)) return false;
  cosine = Dot(a, b) / (la * lb);
  return true;
}

// Angle settings are compared as cosines: "cosine > CosDegrees(x)" holds when the angle is smaller
// than x. For 60 degrees the limit is 0.5.
float CosDegrees(float degrees) {
  double s, c;
  DetSinCos(double(degrees) * kPiF / 180, s, c);
  return float(c);
}

bool IsMoving(const TXGameObject* object) { return object->TrackPoint() && object->TrackPoint()->IsMoving(); }

TXMovingTrackPoint* TrackOf(const TXGameObject* object) {
  return dynamic_cast<TXMovingTrackPoint*>(object->TrackPoint());
}

// The track's current point, when the index lies on the points.
bool CurrentPoint(const TXMovingTrackPoint* track, TVec3f& point) {
  // Fails without touching point when there is no track or the index is out of range at either
  // end, so callers must test the result before reading point.
  if (!track || track->CurrentPointIndex < 0 || track->CurrentPointIndex >= track->GetPointCount()) return false;
  point = track->GetPoint(track->CurrentPointIndex);
  return true;
}

// x and z written without notification: the mover notifies once it moved.
void MoveTo(TXGameObject* object, float x, float z) {
  // The height is read back and kept, so pushes only ever shift an object on the ground plane.
  const TVec3f p = PositionOf(object);
  object->Position().AssignAffineSilently({x, p.y, z});
}

}  // namespace

// Null for a null object or another kind of inertia; the callers take that as "does not take part
// in pushes".
TXMovingCollisionInertia* MovingInertiaOf(const TXGameObject* object) {
  return object ? dynamic_cast<TXMovingCollisionInertia*>(object->CollisionInertia()) : nullptr;
}

// ---------------------------------------------------------------------------
// Roles

void TXMovingCollisionInertia::Assign(const TXCollisionInertia* source) {
  // A null source or one of another kind changes nothing. Run state such as StuckCounter, Blocker
  // and the previous positions stays this object's own.
  const auto* s = dynamic_cast<const TXMovingCollisionInertia*>(source);
  if (!s) return;
  Movable = s->Movable;
  Mass = s->Mass;
  IntersectRadius = s->IntersectRadius;
  MaxDistKoef = s->MaxDistKoef;
  DeltaStep = s->DeltaStep;
  RotationSpeed = s->RotationSpeed;
  StuckAngle = s->StuckAngle;
  EpsilonAngle = s->EpsilonAngle;
  EpsilonShift = s->EpsilonShift;
  EpsilonMove = s->EpsilonMove;
  DistExtPointEpsilon = s->DistExtPointEpsilon;
  MaxCollideCounter = s->MaxCollideCounter;
  BuildExtPoints = s->BuildExtPoints;
}

void TXMovingCollisionInertia::TakeSettings(const TXCollisionMeshProperty& p) {
  Movable = p.CIMovable;
  Mass = p.CIMass;
  IntersectRadius = p.CIIntersectRadius;
  MaxDistKoef = p.CIMaxDistKoef;
  DeltaStep = p.CIDeltaStep;
  RotationSpeed = p.CIRotationSpeed;
  StuckAngle = p.CIStuckAngle;
  EpsilonAngle = p.CIEpsilonAngle;
  EpsilonShift = p.CIEpsilonShift;
  EpsilonMove = p.CIEpsilonMove;
  DistExtPointEpsilon = p.CIDistExtPointEpsilon;
  AvoidPointMaxAngle = p.CIAvoidPointMaxAngle;
  MaxCollideCounter = p.CIMaxCollideCounter;
}

TXMovingTrackPoint* TXMovingCollisionInertia::Track() const { return Owner ? TrackOf(Owner) : nullptr; }
TVec3f TXMovingCollisionInertia::Position() const { return Owner ? PositionOf(Owner) : TVec3f{0, 0, 0}; }

// Anything that is not a game object becomes null here, and Collide returns on null.
void TXMovingCollisionInertia::HandleContact(TKRTBaseSceneObject* other) {
  Collide(dynamic_cast<TXGameObject*>(other));
}

void TXMovingCollisionInertia::ClearPush() {
  LastPusher = nullptr;
  Pushed = false;
}

// The direction is the ground displacement since the previous call. The first call, or one without
// displacement, gives +X, so the result always has length 1.
void TXMovingCollisionInertia::UpdateMoveDirection() {
  const TVec3f p = Position();
  TVec3f d = Flat(Sub(p, lastPosition_));
  if (!seen_ || !NormaliseInPlace(d)) d = {1, 0, 0};
  MoveDirection = d;
  lastPosition_ = p;
  seen_ = true;
}

// ---------------------------------------------------------------------------
// Pushes

void TXMovingCollisionInertia::PushOther(TXGameObject* other, bool limit) {
  // Only the other object moves, by the whole overlap. The two must overlap already: a clearly
  // larger distance would make e negative and pull the other one closer.
  TXMovingCollisionInertia* b = MovingInertiaOf(other);
  if (!Owner || !b) return;
  const TVec3f p = Position(), q = PositionOf(other);
  TVec3f u = Sub(q, p);
  if (!(Length(u) > kNoLength) || !NormaliseInPlace(u)) u = {1, 0, 0};
  // The added kNoLength leaves the pair just beyond touching. With radii 2 and 3 at distance 4, e
  // is 1 plus that margin.
  float e = IntersectRadius + b->IntersectRadius + kNoLength - GroundDistance(p, q);
  if (limit && e > DeltaStep) e = DeltaStep;
  MoveTo(other, q.x + u.x * e, q.z + u.z * e);
  b->Pushed = true;
}

// Both objects move, each by the other's share of the mass, so the lighter one moves farther. With
// masses 3 (this) and 1 (other), the other takes 0.75 of the overlap and this one 0.25.
void TXMovingCollisionInertia::PushApart(TXGameObject* other, bool limit) {
  TXMovingCollisionInertia* b = MovingInertiaOf(other);
  if (!Owner || !b) return;
  const TVec3f p = Position(), q = PositionOf(other);
  TVec3f u = Flat(Sub(q, p));
  const float length = Length(u);
  if (!NormaliseInPlace(u)) u = {1, 0, 0};
  float overlap = IntersectRadius + b->IntersectRadius - length;
  // A soft limit: only a tenth of what exceeds DeltaStep is added. With DeltaStep 1, an overlap of
  // 3 becomes 1 + 2 * 0.1 = 1.2.
  if (limit && overlap > DeltaStep) overlap = DeltaStep + (overlap - DeltaStep) * 0.1f;
  const float masses = Mass + b->Mass;
  // Two objects without mass share the push evenly.
  const float otherShare = masses > 0 ? Mass / masses : 0.5f;
  const float ownShare = masses > 0 ? b->Mass / masses : 0.5f;
  // Both moves start from p and q read before either was written, so their order does not matter.
  MoveTo(other, q.x + u.x * overlap * otherShare, q.z + u.z * overlap * otherShare);
  MoveTo(Owner, p.x - u.x * overlap * ownShare, p.z - u.z * overlap * ownShare);
  b->Pushed = true;
}

// ---------------------------------------------------------------------------
// Frame

void TXMovingCollisionInertia::BeginFrame() {
  // Runs before the frame's first contact is handled: it ends detours that have served their
  // purpose, then clears what the contacts of one frame add up. StuckCounter, Blocked and
  // LastPusher are left alone because they carry over between frames.
  TXMovingTrackPoint* track = Track();
  if (track && track->ExtPointEnabled) {
    const TVec3f p = Position();
    if (AvoidTarget) {
      // A detour round a target ends as soon as the owner collides with nothing.
      bool end = Owner->GetCollidedObjectCount() == 0;
      const TVec3f t = PositionOf(AvoidTarget);
      if (!end && IsMoving(AvoidTarget)) {
        const TXMovingCollisionInertia* b = MovingInertiaOf(AvoidTarget);
        const float radius = b ? b->IntersectRadius : 0;
        // A moving target may have left the detour point behind. With radii 1 and 1 and
        // MaxDistKoef 2, the detour ends once they are more than 4 apart.
        end = GroundDistance(t, track->ExtPoint) > (IntersectRadius + radius) * MaxDistKoef;
      }
      if (!end) {
        // Passed it: the two last positions lie on either side of the
        // line from the target to the detour point.
        const TVec3f w = Sub(track->ExtPoint, t);
        // The cross products have opposite signs only when the line was crossed between the two
        // positions; a position exactly on the line gives 0 and does not end the detour.
        end = CrossY(w, Sub(PrevPosition, t)) * CrossY(w, Sub(PrevPrevPosition, t)) < 0;
      }
      if (end) {
        track->SetExtPointEnabled(false);
        // The blockers are forgotten too, so the next time the object is stuck it chooses them
        // afresh.
        AvoidTarget = Blocker = PreviousBlocker = nullptr;
      }
    } else if (AvoidActive) {
      TVec3f current;
      TVec3f toPoint, toExt = Flat(Sub(track->ExtPoint, p));
      // Ends the detour once the track point and the detour point lie more than 90 degrees apart
      // as seen from here. toPoint is filled only after CurrentPoint succeeded, so the order of
      // the conditions matters.
      if (CurrentPoint(track, current) && NormaliseInPlace(toPoint = Flat(Sub(current, p))) &&
          NormaliseInPlace(toExt) && Dot(toPoint, toExt) < 0) {
        track->SetExtPointEnabled(false);
        AvoidActive = false;
      }
    }
  }
  // Reached with the detour off for whatever reason, including Collide having switched it off.
  // Resetting AvoidRotation makes the next detour start unturned.
  if (!track || !track->ExtPointEnabled) {
    AvoidTarget = nullptr;
    AvoidRotation = 0;
    AvoidActive = false;
  }
  CollisionCount = 0;
  BlockerA = BlockerB = nullptr;
  PusherHitAgain = ImmovableHit = false;
  FrameStarted = true;
}

void TXMovingCollisionInertia::Collide(TXGameObject* other) {
  TXMovingCollisionInertia* b = MovingInertiaOf(other);
  if (!Owner || !b || other == Owner) return;
  if (!FrameStarted) BeginFrame();
  // Circles that merely touch do not count as a collision.
  if (IntersectRadius + b->IntersectRadius <= GroundDistance(Position(), PositionOf(other))) return;
  // EndFrame keeps LastPusher only when this flag is set.
  if (other == LastPusher) PusherHitAgain = true;
  // Only contacts with something that will not give way count towards being stuck: an immovable
  // object, or one that is stuck itself.
  if (!b->Movable || b->StuckCounter > 0) ++CollisionCount;

  // The blockers to walk round once stuck.
  if (StuckCounter >= MaxCollideCounter - 1 && (!b->Movable || b->Blocked)) {
    if (BlockerA && BlockerB) {
      const TVec3f pb = PositionOf(BlockerB);
      // With both places taken, BlockerA is replaced only by an object farther from BlockerB, so
      // the pair spans the widest part of the obstruction.
      if (GroundDistance(PositionOf(BlockerA), pb) < GroundDistance(PositionOf(other), pb)) BlockerA = other;
    } else if (other != Blocker) {
      // A new object met while Blocker is known forms a pair with it. Without a Blocker, the first
      // two objects met fill BlockerA and then BlockerB.
      if (Blocker) {
        BlockerB = Blocker;
        BlockerA = other;
      } else if (!BlockerA) {
        BlockerA = other;
      } else if (!BlockerB) {
        BlockerB = other;
      }
    }
  }

  if (other == LastPusher) {
    // The pusher meets this object again: it pushes back.
    if (Movable) {
      // A heavier object shares the push with its pusher; otherwise it alone gives way. An
      // immovable one is not moved at all.
      if (Mass > b->Mass)
        b->PushApart(Owner, true);
      else
        b->PushOther(Owner, true);
    }
    return;
  }
  if (b->Movable) {
    // A heavier opponent shares the push by mass, while one of equal or smaller mass takes all of
    // it.
    const bool apart = b->Mass > Mass;
    // The other one is held by an immovable object and this one is free, so the roles swap: the
    // blocked one does the pushing and becomes this object's LastPusher, unless one is already
    // set.
    if (!Blocked && b->Blocked) {
      apart ? b->PushApart(Owner, true) : b->PushOther(Owner, true);
      if (!LastPusher) LastPusher = other;
    } else {
      apart ? PushApart(other, true) : PushOther(other, true);
      if (!b->LastPusher) b->LastPusher = Owner;
    }
  } else {
    // No limit here: the obstacle cannot yield, so the whole overlap is removed at once.
    b->PushOther(Owner, false);
    ImmovableHit = true;
    Blocked = true;
    // PushOther has just set Pushed on this object, so clearing it has to come after that call.
    Pushed = false;
  }

  if (!IsMoving(Owner)) return;
  TXMovingTrackPoint* track = Track();
  if (!track) return;
  // Read again because the pushes above may have moved either object.
  const TVec3f p = Position(), q = PositionOf(other);
  if (IsMoving(other)) {
    TXMovingTrackPoint* otherTrack = TrackOf(other);
    if (otherTrack && !track->ExtPointEnabled && !otherTrack->ExtPointEnabled &&
        GroundDistanceSq(p, track->Target) < (IntersectRadius + DeltaStep) * (IntersectRadius + DeltaStep)) {
      const float reach = b->IntersectRadius + b->DeltaStep;
      if (GroundDistanceSq(q, otherTrack->Target) < reach * reach) {
        // Both all but there: both stop where they stand.
        track->SetTargetAndPoint(p);
        otherTrack->SetTargetAndPoint(q);
        return;
      }
      // Compares the last two frame positions: the older one being nearer to the target means the
      // object is drifting away from it. When both drift away, only this one settles where it
      // stands.
      const bool awayA =
          GroundDistanceSq(PrevPrevPosition, track->Target) < GroundDistanceSq(PrevPosition, track->Target);
      const bool awayB = GroundDistanceSq(b->PrevPrevPosition, otherTrack->Target) <
                         GroundDistanceSq(b->PrevPosition, otherTrack->Target);
      if (awayA && awayB) {
        track->SetTargetAndPoint(p);
        return;
      }
    }
    const TVec3f d = Flat(Sub(q, p));
    // Objects on the same spot have no direction between them, so the other one counts as straight
    // ahead.
    const TVec3f ahead = Length(d) < kNoLength ? MoveDirection : d;
    float cosine = 0;
    if (CosineOf(MoveDirection, ahead, cosine) && cosine > CosDegrees(EpsilonAngle)) {
      // The other object covers the detour point, so it cannot be reached and the detour is
      // dropped.
      if (track->ExtPointEnabled &&
          GroundDistance(q, track->ExtPoint) + track->EpsilonDistance < IntersectRadius + b->IntersectRadius) {
        track->SetExtPointEnabled(false);
        AvoidActive = false;
      }
      // Face to face: step aside.
      TVec3f side{d.z, 0, -d.x};
      // The side vector turns with d, so two objects facing each other step apart: d = (0, 0, 1)
      // gives (1, 0, 0), and the opposite d gives (-1, 0, 0). Without a distance between them
      // there is no step.
      if (NormaliseInPlace(side)) MoveTo(Owner, p.x + side.x * EpsilonShift, p.z + side.z * EpsilonShift);
    }
  } else if (!b->Movable) {
    // Both distances are measured against the target. With radii 1 and 2 and steps of 0.5 each, s
    // is 4, so both objects must be within 4 of it.
    const float s = IntersectRadius + DeltaStep + b->IntersectRadius + b->DeltaStep;
    // Stops in front of the obstacle its target lies at.
    if (GroundDistanceSq(p, track->Target) < s * s && GroundDistanceSq(q, track->Target) < s * s)
      track->SetTargetAndPoint(p);
  }
}

// Closes the frame after all contacts: it settles the flags Collide gathered, counts how long the
// object has been stuck, starts a detour when that lasts too long, and shifts the position
// history. The flags must have been cleared by BeginFrame for the same frame.
void TXMovingCollisionInertia::EndFrame() {
  if (!Owner) return;
  if (!ImmovableHit) Blocked = false;
  if (!PusherHitAgain) LastPusher = nullptr;
  if (CollisionCount == 0) Blocker = PreviousBlocker = nullptr;
  const TVec3f p = Position();
  const TVec3f facing = Owner->GetTransformedVirtualDirection();
  // Stuck means wanting to move, meeting something that does not yield, and getting less than
  // EpsilonMove away from the position two frames back. An object turning by StuckAngle or more is
  // still busy and resets the count.
  if (IsMoving(Owner) && CollisionCount > 0 && GroundDistance(p, PrevPrevPosition) < EpsilonMove &&
      Dot(facing, PrevFacing) > CosDegrees(StuckAngle))
    ++StuckCounter;
  else
    StuckCounter = 0;

  TXMovingTrackPoint* track = Track();
  // Collide gathers blockers from MaxCollideCounter - 1 on, so they are known when this is
  // reached. With a maximum of 5, gathering starts at 4 and the detour at 6.
  if (StuckCounter > MaxCollideCounter && track) {
    if (BlockerA) {
      // BlockerA was already dealt with before the present Blocker, so BlockerB is taken instead
      // of going back to it.
      if (BlockerA == PreviousBlocker) {
        Blocker = BlockerB;
      } else {
        // The old Blocker must be saved before the next line overwrites it.
        PreviousBlocker = Blocker;
        Blocker = BlockerA;
      }
      // A lone blocker gets no detour yet. It is kept in Blocker and StuckCounter keeps its value;
      // when it is the only one met in the next frame, Collide does not record it again and the
      // branch below handles it.
      if (BlockerB && Blocker) {
        // The far side of the blocker, away from the other one.
        TVec3f v = Flat(Sub(PositionOf(BlockerA), PositionOf(BlockerB)));
        if (Blocker == BlockerB) v = Scale(v, -1);
        const TXMovingCollisionInertia* blocker = MovingInertiaOf(Blocker);
        if (NormaliseInPlace(v)) {
          // Puts the point at touching distance on the outer side. With A at x = 4, B at x = 0 and
          // radii 1 and 1, A's point is x = 6 and B's is x = -2.
          v = Scale(v, IntersectRadius + (blocker ? blocker->IntersectRadius : 0));
          const TVec3f around = Add(PositionOf(Blocker), v);
          TVec3f point = Add(p, Turned(Sub(around, p), AvoidRotation));
          if (GroundDistance(point, LastAvoidPoint) >= DistExtPointEpsilon) {
            AvoidRotation = 0;
          } else {
            // The same place again: turn further.
            AvoidRotation += RotationSpeed;
            point = Add(p, Turned(Sub(point, p), RotationSpeed));
          }
          track->SetExtPoint(point);
          track->SetExtPointEnabled(true);
          // AvoidTarget makes BeginFrame judge this detour by the blocker, and the cleared
          // StuckCounter gives it time to work.
          AvoidTarget = Blocker;
          LastAvoidPoint = point;
          StuckCounter = 0;
        }
      }
    } else if (Blocker) {
      TVec3f t = Flat(Sub(track->Target, p));
      const TXMovingCollisionInertia* blocker = MovingInertiaOf(Blocker);
      // A moving blocker is judged by where it is heading, a standing one by where it lies.
      TVec3f d = IsMoving(Blocker) && blocker ? blocker->MoveDirection : Sub(PositionOf(Blocker), p);
      // Only a blocker close to the direction of the target is worth a detour.
      if (NormaliseInPlace(t) && NormaliseInPlace(d) && Dot(t, d) > CosDegrees(EpsilonAngle)) {
        track->SetExtPointEnabled(false);
        AvoidActive = false;
        AvoidObject(Blocker);
      }
      // Cleared even when no detour came of it, so the next attempt waits for the count to build
      // up again.
      StuckCounter = 0;
    }
  }
  // The older position must be taken over before PrevPosition is overwritten.
  PrevPrevPosition = PrevPosition;
  PrevPosition = p;
  PrevFacing = facing;
  // Makes the next contact start a new frame.
  FrameStarted = false;
}

// ---------------------------------------------------------------------------
// Detours

void TXMovingCollisionInertia::AvoidObject(TXGameObject* other) {
  // Sets a detour point beside an object lying on the way to the current track point. Movable
  // objects are considered only with BuildExtPoints; each early return leaves the track as it was.
  TXMovingCollisionInertia* b = MovingInertiaOf(other);
  TXMovingTrackPoint* track = Track();
  TVec3f current;
  if (!Owner || !b || (!BuildExtPoints && b->Movable) || !CurrentPoint(track, current)) return;
  const TVec3f p = Position(), q = PositionOf(other);
  const float h = GroundDistance(p, q);
  // The track point comes before the obstacle, so there is nothing to walk round yet.
  if (GroundDistance(p, current) < h) return;
  const float o = IntersectRadius + b->IntersectRadius + kNoLength;
  TVec3f n = Flat(Sub(current, p));
  if (!NormaliseInPlace(n)) return;
  // Off the way: farther from the line along n than the two radii.
  const TVec3f pq = Sub(q, p);
  // Subtracting the part of pq along n leaves the sideways offset. For pq = (3, 0, 4) and n = (0,
  // 0, 1) it is 3, which radii of 1 and 1 clear.
  if (Length(Sub(pq, Scale(n, Dot(pq, n)))) >= o) return;
  const bool otherMoving = IsMoving(other);
  float cosine = 0;
  // A moving object matters only when it comes the other way; one heading in a similar direction
  // or straight across is ignored.
  if (otherMoving && (!CosineOf(MoveDirection, other->GetTransformedVirtualDirection(), cosine) || cosine >= 0)) return;
  // 0.7071 is the cosine of 45 degrees: the obstacle must lie within that angle of the way.
  if (!CosineOf(n, pq, cosine) || cosine <= 0.7071f) return;
  const TVec3f f{n.z, 0, -n.x};
  const float maxCosine = CosDegrees(AvoidPointMaxAngle);
  // Rejects a point that would need a turn of AvoidPointMaxAngle or more from the given heading,
  // and a point without distance from the start.
  auto within = [maxCosine](const TVec3f& way, const TVec3f& from, const TVec3f& to) {
    float c = 0;
    return CosineOf(way, Sub(to, from), c) && c > maxCosine;
  };

  if (otherMoving) {
    // Both step to the same side of the middle.
    const TVec3f m = Scale(Add(p, q), 0.5f);
    const TVec3f plus = Add(m, Scale(f, IntersectRadius)), minus = Sub(m, Scale(f, IntersectRadius));
    // The nearer candidate wins; at equal distance minus is taken.
    const bool takePlus = GroundDistance(plus, p) < GroundDistance(minus, p);
    const TVec3f point = takePlus ? plus : minus;
    if (GroundDistance(point, p) > IntersectRadius && within(MoveDirection, p, point)) {
      track->SetExtPoint(point);
      track->SetExtPointEnabled(true);
      AvoidActive = true;
    }
    TXMovingTrackPoint* otherTrack = TrackOf(other);
    TVec3f otherCurrent;
    TVec3f n2;
    if (CurrentPoint(otherTrack, otherCurrent) && NormaliseInPlace(n2 = Flat(Sub(otherCurrent, q)))) {
      const TVec3f f2{n2.z, 0, -n2.x};
      // f2 comes from the other object's own way, so the same sign leads head-on objects apart:
      // for n = (0, 0, 1) and n2 = (0, 0, -1), f is (1, 0, 0) and f2 is (-1, 0, 0). This detour is
      // tested on its own, whether or not the first one was set.
      const TVec3f mirror = takePlus ? Add(m, Scale(f2, b->IntersectRadius)) : Sub(m, Scale(f2, b->IntersectRadius));
      if (GroundDistance(mirror, q) > b->IntersectRadius &&
          within(other->GetTransformedVirtualDirection(), q, mirror)) {
        otherTrack->SetExtPoint(mirror);
        otherTrack->SetExtPointEnabled(true);
        b->AvoidActive = true;
      }
    }
    return;
  }
  // For a standing object the offset is both radii plus a margin, so at the detour point the two
  // no longer overlap.
  const TVec3f plus = Add(q, Scale(f, o)), minus = Sub(q, Scale(f, o));
  const TVec3f point = GroundDistance(plus, p) < GroundDistance(minus, p) ? plus : minus;
  // A detour point farther away than the track point itself would not shorten anything, so the
  // detour is switched off and the track followed directly.
  if (GroundDistance(current, p) > GroundDistance(point, p) && within(MoveDirection, p, point)) {
    track->SetExtPoint(point);
    track->SetExtPointEnabled(true);
    AvoidActive = true;
  } else {
    track->SetExtPointEnabled(false);
  }
}

// Each call of the factory allocates a new inertia for the given owner and passes the raw pointer
// to the caller.
void RegisterCollisionInertia() {
  SetCollisionInertiaFactory(
      [](TXGameObject* owner) -> TXCollisionInertia* { return new TXMovingCollisionInertia(owner); });
}

}  // namespace engine
