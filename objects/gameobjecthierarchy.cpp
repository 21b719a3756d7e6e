// The game object's children and player: what a child takes from its
// parent, the searches among children, moving an object under another one
// where it stands, the identity-matrix shortcut of children, and the
// change of owner.
#include <cmath>

#include "base/classes/typecast.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"

namespace engine {

namespace {

bool IsIdentity(const TMat4f& m) { return Mat4fEquals(m, IdentityMat4f); }

// Depth first: each child, then its subtree.
template <class Match>
TXGameObject* FindChildWhere(const TXGameObject& object, bool recursive, const Match& match) {
  for (int32_t i = 0; i < object.GetChildObjectCount(); ++i) {
    TXGameObject* child = object.GetChildObject(i);
    // The object the search starts from is never matched itself, only what lies below it.
    if (match(*child)) return child;
    if (recursive)
      if (TXGameObject* found = FindChildWhere(*child, true, match)) return found;
  }
  return nullptr;
}

// Every descendant game object keeps its parent's frame exactly.
bool DescendantsHaveIdentity(TXGameObject& object) {
  for (int32_t i = 0; i < object.GetChildObjectCount(); ++i) {
    TXGameObject* child = object.GetChildObject(i);
    if (!IsIdentity(child->LocalMatrixRef()) || !DescendantsHaveIdentity(*child)) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Adding children

void TXGameObject::AppendChild(TKRTBaseSceneObject* child) {
  if (!child) return;
  child->SetUseIdentityMatrix(true);
  TKRTBaseSceneObject::AppendChild(child);
  // Children that are not game objects stop here, with only the identity flag set.
  if (auto* object = CachedCast<TXGameObject>(child)) AdoptChildObject(object);
}

void TXGameObject::InsertChild(int index, TKRTBaseSceneObject* child) {
  if (!child) return;
  child->SetUseIdentityMatrix(true);
  TKRTBaseSceneObject::InsertChild(index, child);
  if (auto* object = CachedCast<TXGameObject>(child)) AdoptChildObject(object);
}

void TXGameObject::AdoptChildObject(TXGameObject* child) {
  // The child's former local matrix is lost and it sits exactly on the parent's frame.
  // AttachToParentKeepingPlace is the way to keep its place.
  child->SetLocalMatrix(IdentityMat4f);
  // A child that is not set up yet takes only the matrix; its animation, player and isWorldObject_
  // stay untouched.
  if (!child->IsSetUp()) return;
  child->SwitchToAnimationByNameEx(child->GetAnimationName(), false, true);
  child->SetPlayer(player_);
  child->isWorldObject_ = false;
}

bool TXGameObject::GetEffectiveVisibility() const {
  // A world object answers from its own flag alone. A child is visible only if it and its parents
  // are, up to the first world object.
  if (isWorldObject_) return Visible();
  if (!Visible()) return false;
  const TKRTBaseSceneObject* parent = Parent();
  return parent ? parent->GetEffectiveVisibility() : true;
}

// ---------------------------------------------------------------------------
// Searches

TXGameObject* TXGameObject::FindChildByCustomName(const std::string& name, bool recursive) const {
  return FindChildWhere(*this, recursive, [&](const TXGameObject& c) { return SameText(c.GetCustomName(), name); });
}

TXGameObject* TXGameObject::FindChildByRaceAndBaseName(const std::string& raceName, const std::string& baseName,
                                                       bool recursive) const {
  return FindChildWhere(*this, recursive, [&](const TXGameObject& c) {
    // An empty race name matches any race, while the base name is always compared.
    return (raceName.empty() || SameText(c.GetRaceName(), raceName)) && SameText(c.GetBaseName(), baseName);
  });
}

TXGameObject* TXGameObject::GetRootObject() {
  TXGameObject* root = this;
  while (TXGameObject* parent = root->GetParentObject()) root = parent;
  return root;
}

// ---------------------------------------------------------------------------
// Player

void TXGameObject::SetPlayer(IXGamePlayer* player) {
  // The players move the object between their lists and progress
  // partitions (they detach it, set it and file it in that order); here
  // the object takes its new owner.
  if (player == player_) return;
  player_ = player;
  // Friendship is judged through the player, so the counts made for the old owner no longer hold.
  CollidedMySTOCountCache = CollidedFrontFriendsCountCache = -1;
  // Losing the player leaves the last name and ID in the main property.
  if (!player || !properties_) return;
  if (TXMainProperty* main = properties_->MainProperty(); main && !main->Static) {
    main->PlayerName = player->GetName();
    main->PlayerID = player->GetIndex();
  }
}

// ---------------------------------------------------------------------------
// Moving under another object

void TXGameObject::AttachToParentKeepingPlace(TXGameObject* parent) {
  // Only a world object can be the new parent, so an object cannot be hung under another's child.
  if (!parent || !parent->isWorldObject_ || parent == this) return;
  ReleaseRenderPools();
  TVector4f scale, right, up, direction;
  // The absolute axes and position must be read before Reparent, since afterwards they would
  // follow from the new parent.
  GetAbsoluteScale(scale);
  GetAbsoluteRight(right);
  GetAbsoluteUp(up);
  GetAbsoluteDirection(direction);
  const TVector4f position = AbsolutePosition();
  // The player whose lists hold the object (the move may give it the
  // parent's).
  IXGamePlayer* owner = player_;

  Reparent(parent);
  isWorldObject_ = false;
  VirtualAxesChanged = true;
  if (owner) owner->DetachGameObject(this);
  SpaceLink = nullptr;
  AcquireRenderPools();

  auto toParent = [&](TVector4f v, float w) {
    // With w = 0 a direction ignores the parent's translation; the position needs w = 1.
    v.w = w;
    TVector4f out;
    parent->AbsoluteToLocal(v, out);
    return out;
  };
  const TVector4f s4 = toParent(scale, 0);
  // The scale becomes uniform: components 1, 2 and 3 give 2. The absolute values keep components
  // turned negative by the parent's rotation from cancelling the others.
  const float s = (std::fabs(s4.x) + std::fabs(s4.y) + std::fabs(s4.z)) / 3;
  TMat4f m;
  m[0] = Vec4fScale(toParent(right, 0), s);
  m[1] = Vec4fScale(toParent(up, 0), s);
  m[2] = Vec4fScale(toParent(direction, 0), s);
  m[3] = toParent(position, 1);
  m[0].w = m[1].w = m[2].w = 0;
  m[3].w = 1;
  // The flag must be off, because the matrix set next normally differs from the parent's frame.
  SetUseIdentityMatrix(false);
  SetLocalMatrix(m);
  SetScale({s, s, s, 0});
  // One descendant off the identity matrix is enough to rule out the root's shortcut, so it is
  // worked out again.
  parent->TryRootUseNoChildrenRecTransformation();
}

// ---------------------------------------------------------------------------
// Identity-matrix shortcut of children

bool TXGameObject::TryRootUseNoChildrenRecTransformation() {
  TXGameObject* root = GetRootObject();
  const bool identity = DescendantsHaveIdentity(*root);
  root->SetUseNoChildrenRecTransformationChanged(identity);
  return root->GetUseNoChildrenRecTransformationChanged();
}

void TXGameObject::SetupIdentityRecTransformation(int32_t& count) {
  if (isWorldObject_) {
    // A world object starts the count afresh, so its own matrix adds nothing and the result covers
    // only its descendants.
    count = 0;
  } else if (IsIdentity(LocalMatrixRef()) && GetUseIdentityMatrix()) {
    SetUseIdentityMatrix(true);
  } else {
    SetUseIdentityMatrix(false);
    ++count;
  }
  // The subtree is counted apart from the object itself. A moved child with two identity children
  // has own = 0 and keeps its shortcut, but adds 1 to the count, which turns its parent's shortcut
  // off.
  int32_t own = 0;
  for (int32_t i = 0; i < GetChildObjectCount(); ++i) GetChildObject(i)->SetupIdentityRecTransformation(own);
  SetUseNoChildrenRecTransformationChanged(own == 0);
  count += own;
}

// ---------------------------------------------------------------------------
// Moves and track points

void TXGameObject::SetPositionWithoutPlacement(const TVec3f& point) {
  // PlaceOnGround returns at once while this flag is set, so the height given here survives the
  // position rules. Clearing it afterwards lets the next move place the object again.
  PlacedThisFrame = true;
  SetPosition({point.x, point.y, point.z, 1});
  PlacedThisFrame = false;
}

void TXGameObject::AssignTrackPointFromParent() {
  TXGameObject* parent = GetParentObject();
  if (!parent) return;
  // A parent without its own track point makes the child give up its own as well.
  if (!parent->HasOwnTrackPoint()) {
    SetOwnTrackPoint(nullptr);
    return;
  }
  // An existing own track point is kept and only refilled from the parent's.
  if (!HasOwnTrackPoint()) SetOwnTrackPoint(parent->TrackPoint()->CreateLike(this));
  TrackPoint()->Assign(parent->TrackPoint());
}

TXTrackPoint* TXGameObject::MakeOwnTrackPoint() {
  if (!HasOwnTrackPoint()) SetOwnTrackPoint(DefaultTrackPoint()->CreateLike(this));
  // The object keeps ownership; the pointer is good only until the own track point is replaced.
  return ownTrackPoint_.get();
}

}  // namespace engine
