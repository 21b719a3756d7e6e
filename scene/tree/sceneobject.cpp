// The scene object: tree structure, matrices, bounds, motion, rendering,
// progress.
//
// Sections:
//   helpers (change-flag masks, affine inverse, orthogonalisation)
//   construction (destruction, Loaded, Assign)
//   change notification (coordinate changes, orthogonalisation, dirty marks)
//   simple slots and published values
//   tree structure
//   matrices
//   absolute vectors and distances
//   bounds
//   relative motion and rotations
//   rendering (CullAndRender, RenderContent, RenderChildRange, display list)
//   progress, behaviours and effects
//   TKRTSceneRootObject
#include "scene/tree/sceneobject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/files/persistent.h"
#include "base/maths/bounds.h"
#include "base/maths/detmath.h"
#include "base/maths/geometry.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// Each change flag is a bit in changes_ whose position is the enumerator's value, and a set bit
// means the value is out of date. The absolute matrix and its inverse are marked together, because
// the inverse is derived from the absolute matrix and goes stale with it.
constexpr uint8_t kAbsAndInverse =
    (1u << unsigned(TKRTObjectChange::ocAbsoluteMatrix)) | (1u << unsigned(TKRTObjectChange::ocInverseMatrix));
constexpr uint8_t kTransformation = 1u << unsigned(TKRTObjectChange::ocTransformation);
constexpr uint8_t kAbsolute = 1u << unsigned(TKRTObjectChange::ocAbsoluteMatrix);
constexpr uint8_t kInverse = 1u << unsigned(TKRTObjectChange::ocInverseMatrix);
constexpr uint8_t kStructure = 1u << unsigned(TKRTObjectChange::ocStructure);

constexpr float kDegToRad = float(std::numbers::pi / 180.0);

// With w at 0 the translation in row 3 of a matrix has no effect on the vector, and the same 0
// fills the last column when the result is used as a matrix row.
TVector4f Direction4(const TVec3f& v) { return {v.x, v.y, v.z, 0}; }

// Inverse of a matrix whose upper 3x3 is a rotation/scale and whose column
// 3 is (0, 0, 0, 1); identity when the 3x3 part is singular.
TMat4f AffineInverse(const TMat4f& m) {
  // The cofactors are worked out in double, so that the subtractions of nearly equal products lose
  // less precision before the results are narrowed to float.
  const double a = m[0][0], b = m[0][1], c = m[0][2];
  const double d = m[1][0], e = m[1][1], f = m[1][2];
  const double g = m[2][0], h = m[2][1], i = m[2][2];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (std::fabs(det) < EPSILON) return IdentityMat4f;
  const double r = 1.0 / det;
  TMat4f out = IdentityMat4f;
  out[0] = {float((e * i - f * h) * r), float((c * h - b * i) * r), float((b * f - c * e) * r), 0};
  out[1] = {float((f * g - d * i) * r), float((a * i - c * g) * r), float((c * d - a * f) * r), 0};
  out[2] = {float((d * h - e * g) * r), float((b * g - a * h) * r), float((a * e - b * d) * r), 0};
  const TVec3f t{m[3][0], m[3][1], m[3][2]};
  // With row vectors, p' = p * R + t, so the inverse is p = p' * R^-1 - t * R^-1. The translation
  // therefore has to go through the inverted 3x3 part in out before it is negated: a pure shift of
  // (5, 0, 0) gives (-5, 0, 0).
  const TVec3f ti = Vec3fTransformDirection(t, out);
  out[3] = {-ti.x, -ti.y, -ti.z, 1};
  return out;
}

// The side vector for orthogonalisation: a x b, falling back to Z x b and
// then X x b when a and b are (nearly) parallel.
TVec3f SideVector(const TVec3f& a, const TVec3f& b) {
  // The result isn't unit length; the caller normalises after its second cross product. When a and
  // b are both (0, 0, 1), a x b and Z x b vanish and X x b gives (0, -1, 0). X works as the last
  // resort because a nonzero b that is parallel to Z can't be parallel to X as well.
  TVec3f right = Vec3fCross(a, b);
  if (Vec3fLength(right) < 1e-5f) {
    right = Vec3fCross(ZAxis, b);
    if (Vec3fLength(right) < 1e-5f) right = Vec3fCross(XAxis, b);
  }
  return right;
}

// The stored angle derived from a vector after a relative rotation:
// -deg(atan2(a, sqrt(b1^2 + b2^2))), mirrored into the back half when the
// x component is negative (decided by the sign of y).
float DerivedAngle(float a, float b1, float b2, float x, float y) {
  // The arctangent with a non-negative second argument covers just -90 to 90 degrees, so the sign
  // of x is needed to tell front from back. For a = y = 0.5, b1 = x = -0.866 and b2 = 0, v is
  // first -30 and then becomes -180 + 30 = -150.
  float v = -float(DetArcTan2(a, std::sqrt(double(b1) * b1 + double(b2) * b2)) * 180.0 / std::numbers::pi);
  if (x < 0) v = y >= 0 ? -180 - v : 180 - v;
  return v;
}

// Writes all four components, w included, through the silent setter. Callers that change
// Direction, Up or Position this way run the change handling themselves, normally by
// MarkTransformationChanged once the whole set is consistent.
void SetSilently(TKRTCoordinates& c, const TVector4f& v) { c.SetXYZWSilently(v.x, v.y, v.z, v.w); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TKRTBaseSceneObject::TKRTBaseSceneObject(TComponent* owner) : TKRTUpdateAbleComponent(owner) {}

// The order matters. Cameras go first, while their children can still move up to this object; the
// parent link is cut next, while scene_ is still set; the remaining children are freed after that.
// The matrix storage goes last, because children with osParentMatrix may hold pointers into it.
TKRTBaseSceneObject::~TKRTBaseSceneObject() {
  RemoveCameras();
  effects_.reset();
  behaviours_.reset();
  displayList_.reset();
  // The parent's list gives up its ownership: this object is already
  // being freed by whoever called delete.
  if (parent_) parent_->DetachChild(this, false);
  FreeChildren();
  ownAbsolute_.reset();
}

// BuildLocalMatrixEx copies the position into matrix row 3 with its w, so w must be 1 for the
// matrix to be affine. Loading may have left another value there, hence the rewrite before
// behaviours and effects are told that loading is done.
void TKRTBaseSceneObject::Loaded() {
  position_.SetXYZWSilently(position_.X(), position_.Y(), position_.Z(), 1);
  if (behaviours_) behaviours_->NotifyItemsLoaded();
  if (effects_) effects_->NotifyItemsLoaded();
}

// Makes this object a deep copy of the source, with its subtree, behaviours, effects and event
// handlers. A source that isn't a scene object is passed to the base class. Copying onto itself
// has to stop early, because FreeChildren would destroy the very children that are to be copied.
void TKRTBaseSceneObject::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TKRTBaseSceneObject*>(source);
  if (!src) {
    TKRTUpdateAbleComponent::Assign(source);
    return;
  }
  if (src == this) return;
  // The source is logically unchanged, but LocalMatrixRef may have to rebuild its cached matrix,
  // which needs a non-const object.
  auto* s = const_cast<TKRTBaseSceneObject*>(src);
  ReleaseSubtreeGLResources();
  if (visible_ != s->visible_) {
    visible_ = s->visible_;
    if (parent_) parent_->ChildVisibilityChanged(*this);
  }
  // This one call also sets Direction, Up, Scale and Position, which are recovered from the matrix
  // rows. The angles can't be recovered that way and are copied separately below.
  SetLocalMatrix(s->LocalMatrixRef());
  showAxes_ = s->showAxes_;
  objectsSorting_ = s->objectsSorting_;
  visibilityCulling_ = s->visibilityCulling_;
  angles_.Assign(&s->angles_);
  // The old children must go before the scene is switched, because FreeChildren withdraws their
  // lights from the scene in scene_. The new scene must be in place before the clones are created,
  // so that AppendChild hands it to them and registers their lights there.
  FreeChildren();
  SetScene(s->scene_);
  if (scene_) scene_->HoldChanges();
  // ObjectClass supplies the factory of the source child's own class, so a derived child is cloned
  // as its own type. The nested Assign repeats the whole process and copies the subtree depth
  // first.
  for (const auto& child : s->children_) CreateChild(child->ObjectClass())->Assign(child.get());
  if (scene_) scene_->ReleaseChanges();
  OnProgress = s->OnProgress;
  OnTransformationChanged = s->OnTransformationChanged;
  OnStructureChanged = s->OnStructureChanged;
  if (s->behaviours_)
    GetBehaviours().Assign(s->behaviours_.get());
  else
    behaviours_.reset();
  if (s->effects_)
    GetEffects().Assign(s->effects_.get());
  else
    effects_.reset();
  UserValue = s->UserValue;
}

// ---------------------------------------------------------------------------
// Change notification

void TKRTBaseSceneObject::NotifyChange(TObject* sender) {
  (void)sender;
  // A change made while updateCount_ is above zero isn't queued; it is dropped here, and
  // ReleaseChanges makes up for it with a single notification at the end.
  if (scene_ && updateCount_ == 0) scene_->NotifyChange(this);
}

void TKRTBaseSceneObject::ReleaseChanges() {
  // Holds nest, and just the release that brings the count from 1 to 0 notifies, whether or not
  // anything changed in between. A release without a matching hold does nothing, so the count
  // can't go negative.
  if (updateCount_ > 0 && --updateCount_ == 0) NotifyChange(this);
}

void TKRTBaseSceneObject::AdjustToCoordinateChange(TKRTCoordinates* sender) {
  // inRotation_ has two uses: it stops the handling from re-entering itself, and the rotation
  // methods set it while they write several vectors, so that a half-turned pair isn't
  // orthogonalised in between.
  if (inRotation_) return;
  inRotation_ = true;
  if (sender == &direction_) {
    OrthogonaliseFrom(true);
  } else if (sender == &up_) {
    OrthogonaliseFrom(false);
  }
  // Position and scale need no repair, so for them this mark is all that happens.
  MarkTransformationChanged();
  inRotation_ = false;
}

// Makes Direction and Up unit length and orthogonal, keeping the one that
// was just written (Direction when fromDirection) and repairing a zero one.
void TKRTBaseSceneObject::OrthogonaliseFrom(bool fromDirection) {
  // The double cross product removes from the second vector its part along the kept one. With
  // Direction (0, 0, 1) and Up (0, 1, 1), right is (-1, 0, 0) and right x Direction gives (0, 1,
  // 0). In the other branch the factors are swapped, so that Direction keeps its sense instead of
  // flipping.
  TVec3f dir = direction_.GetAsAffine(), up = up_.GetAsAffine();
  if (fromDirection) {
    if (Vec3fIsZero(dir)) dir = ZAxis;
    dir = Vec3fNormalize(dir);
    const TVec3f right = SideVector(dir, up);
    up = Vec3fNormalize(Vec3fCross(right, dir));
  } else {
    if (Vec3fIsZero(up)) up = YAxis;
    up = Vec3fNormalize(up);
    const TVec3f right = SideVector(dir, up);
    dir = Vec3fNormalize(Vec3fCross(up, right));
  }
  // Both vectors are written silently, since this method runs inside the handling of a coordinate
  // change. BuildLocalMatrixEx relies on the outcome, two perpendicular unit vectors, and doesn't
  // normalise again.
  SetSilently(direction_, Direction4(dir));
  SetSilently(up_, Direction4(up));
}

// Marks this object and the descendants whose matrices depend on it. The rule behind it is that a
// child with an up-to-date matrix stands in its parent's cleanChildren_. With osIdentityChild set
// the walk stops here, and the children keep the matrices they have.
void TKRTBaseSceneObject::MarkAbsoluteDirty() {
  changes_ |= kAbsAndInverse;
  if (cleanChildren_.empty() || HasStyle(TKRTObjectStyle::osIdentityChild)) return;
  // Only the children that built a matrix since the last marking can be
  // clean: the others (and their subtrees) are dirty already. Walking the
  // list, not the children, keeps a change of a parent of many O(changed).
  std::vector<TKRTBaseSceneObject*> clean;
  // The list is swapped out first, so the loop runs over a vector that nothing else refers to, and
  // each child's cleanIndex_ is reset to match its removal from the list.
  clean.swap(cleanChildren_);
  for (TKRTBaseSceneObject* child : clean) {
    child->cleanIndex_ = -1;
    child->MarkAbsoluteDirty();
  }
  clean.clear();
  if (cleanChildren_.empty()) cleanChildren_.swap(clean);  // keep the capacity
}

// Visits the complete subtree instead of the clean lists. The style setters need this, because
// they change the very rules by which MarkAbsoluteDirty passes marks on and by which matrices are
// shared with the parent.
void TKRTBaseSceneObject::MarkSubtreeMatricesDirty() {
  changes_ |= kAbsAndInverse;
  for (TKRTBaseSceneObject* child : cleanChildren_) child->cleanIndex_ = -1;
  cleanChildren_.clear();
  for (const auto& child : children_) child->MarkSubtreeMatricesDirty();
}

void TKRTBaseSceneObject::ListClean() {
  // A cleanIndex_ of -1 means not listed, so a child is entered once even though both the absolute
  // and the inverse getter call this.
  if (parent_ && cleanIndex_ < 0) {
    cleanIndex_ = int32_t(parent_->cleanChildren_.size());
    parent_->cleanChildren_.push_back(this);
  }
}

void TKRTBaseSceneObject::UnlistClean(TKRTBaseSceneObject* child) {
  if (child->cleanIndex_ < 0) return;
  // Removal in constant time: the last entry fills the gap. Taking A out of [A, B, C] leaves [C,
  // B], with C's index now 0. The child's own index is reset last, because the child may itself be
  // the last entry and would otherwise keep its old index.
  TKRTBaseSceneObject* last = cleanChildren_.back();
  cleanChildren_[size_t(child->cleanIndex_)] = last;
  last->cleanIndex_ = child->cleanIndex_;
  cleanChildren_.pop_back();
  child->cleanIndex_ = -1;
}

void TKRTBaseSceneObject::MarkTransformationChanged() {
  // A set flag means the local matrix hasn't been rebuilt since the last change, and then the
  // absolute marks are still set too. Ten moves before the next matrix access thus cost one walk
  // over the clean children and raise OnTransformationChanged once.
  if (changes_ & kTransformation) return;
  changes_ |= kTransformation;
  MarkAbsoluteDirty();
  if (OnTransformationChanged) OnTransformationChanged(this);
}

void TKRTBaseSceneObject::MarkStructureChanged() {
  // The flag stays set until ObtainDisplayList compiles the list again, so further changes before
  // that need no new notification. An osDirectDraw object is drawn without a list and its flag may
  // never be cleared, so it has to notify each time.
  if (!(changes_ & kStructure)) {
    changes_ |= kStructure;
    NotifyChange(this);
  } else if (HasStyle(TKRTObjectStyle::osDirectDraw)) {
    NotifyChange(this);
  }
  if (OnStructureChanged) OnStructureChanged(this);
}

// ---------------------------------------------------------------------------
// Simple slots and published values

void TKRTBaseSceneObject::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  // The parent is told separately from the scene, after the new value is stored, so that it reads
  // the current state from the child.
  if (parent_) parent_->ChildVisibilityChanged(*this);
  NotifyChange(this);
}

void TKRTBaseSceneObject::ReleaseGLResources() {
  if (displayList_) displayList_->Release();
}

void TKRTBaseSceneObject::ReleaseSubtreeGLResources() {
  for (const auto& child : children_) child->ReleaseSubtreeGLResources();
  ReleaseGLResources();
}

void TKRTBaseSceneObject::SetPosition(const TVector4f& v) { position_.SetPoint(v.x, v.y, v.z); }

void TKRTBaseSceneObject::SetDirection(const TVector4f& v) {
  // A zero vector has no direction, so the call is ignored and the present orientation stays.
  // SetUp does the same.
  if (v.x == 0 && v.y == 0 && v.z == 0) return;
  direction_.SetVector(v.x, v.y, v.z);
}

void TKRTBaseSceneObject::SetUp(const TVector4f& v) {
  if (v.x == 0 && v.y == 0 && v.z == 0) return;
  up_.SetVector(v.x, v.y, v.z);
}

void TKRTBaseSceneObject::SetScale(const TVector4f& v) {
  scale_.SetAsVector4(v);
  // The explicit mark costs little if the coordinate object has already reported the change:
  // MarkTransformationChanged returns at once when the flag is set.
  MarkTransformationChanged();
}

void TKRTBaseSceneObject::SetShowAxes(bool value) {
  if (showAxes_ == value) return;
  showAxes_ = value;
  NotifyChange(this);
}

void TKRTBaseSceneObject::SetObjectsSorting(TKRTObjectsSorting value) {
  if (objectsSorting_ == value) return;
  objectsSorting_ = value;
  NotifyChange(this);
}

void TKRTBaseSceneObject::SetVisibilityCulling(TKRTVisibilityCulling value) {
  if (visibilityCulling_ == value) return;
  visibilityCulling_ = value;
  NotifyChange(this);
}

void TKRTBaseSceneObject::IncludeStyle(int value) {
  // The value is a bit number, not a mask: 3 sets 0x08. ObjectStyle holds eight bits, so numbers
  // outside 0 to 7 are ignored.
  if (value >= 0 && value <= 7) ObjectStyle |= uint8_t(1u << value);
}

void TKRTBaseSceneObject::ExcludeStyle(int value) {
  if (value >= 0 && value <= 7) ObjectStyle &= uint8_t(~(1u << value));
}

// Switches osParentMatrix, under which the object uses its parent's absolute matrices, or the
// identity if it has no parent.
void TKRTBaseSceneObject::SetUseIdentityMatrix(bool value) {
  if (value == GetUseIdentityMatrix()) return;
  value ? IncludeStyle(int(TKRTObjectStyle::osParentMatrix)) : ExcludeStyle(int(TKRTObjectStyle::osParentMatrix));
  // Descendants may share the storage that is freed next. Marking the subtree first makes their
  // getters fetch the pointers again instead of following the old ones. Clearing both pointers
  // here does the same for this object.
  MarkSubtreeMatricesDirty();
  ownAbsolute_.reset();
  absolute_ = inverse_ = nullptr;
}

void TKRTBaseSceneObject::SetUseNoChildrenRecTransformationChanged(bool value) {
  if (value == GetUseNoChildrenRecTransformationChanged()) return;
  value ? IncludeStyle(int(TKRTObjectStyle::osIdentityChild)) : ExcludeStyle(int(TKRTObjectStyle::osIdentityChild));
  // While the style is set, changes of this object don't reach its children, so their matrices may
  // be out of date by the time it is cleared. Marking the whole subtree brings them back in step.
  MarkSubtreeMatricesDirty();
}

// ---------------------------------------------------------------------------
// Tree structure

int TKRTBaseSceneObject::GetIndexInParent() const {
  if (!parent_) return -1;
  return parent_->children_.IndexOf(this);
}

// The comparison ignores case. The direct match is only remembered at first: unless
// ownChildrenOnly is set, the subtrees are searched next and a match inside them wins over the
// direct child. A null result means that no match was found.
TKRTBaseSceneObject* TKRTBaseSceneObject::FindChild(std::string_view name, bool ownChildrenOnly) const {
  TKRTBaseSceneObject* direct = nullptr;
  for (const auto& child : children_)
    if (SameText(child->Name, name)) {
      direct = child.get();
      break;
    }
  if (!ownChildrenOnly)
    for (const auto& child : children_)
      if (TKRTBaseSceneObject* found = child->FindChild(name, false)) return found;
  return direct;
}

void TKRTBaseSceneObject::MoveToIndex(int index) {
  TKRTBaseSceneObject* parent = parent_;
  if (!parent) return;
  // The index is the final position. Because the object is detached before it is inserted, no
  // correction for its old place is needed: moving A to 2 in A, B, C, D leaves B, C, D and then
  // gives B, C, A, D.
  index = std::clamp(index, 0, parent->GetChildCount() - 1);
  if (index == GetIndexInParent()) return;
  TKRTScene* scene = scene_;
  if (scene) scene->HoldChanges();
  // Detaching leaves the object's scene_ untouched, so InsertChild finds the same scene and keeps
  // the display lists of the subtree. Lights are withdrawn and registered again on the way.
  parent->DetachChild(this, false);
  parent->InsertChild(index, this);
  if (scene) scene->ReleaseChanges();
}

TKRTBaseSceneObject* TKRTBaseSceneObject::CreateChild(TKRTSceneObjectClass objectClass) {
  // The class value is a factory function that returns a new object. Once appended, the child
  // belongs to this object, and the returned pointer is just for access.
  TKRTBaseSceneObject* child = objectClass();
  AppendChild(child);
  return child;
}

TKRTBaseSceneObject* TKRTBaseSceneObject::CreateChildFirst(TKRTSceneObjectClass objectClass) {
  TKRTBaseSceneObject* child = objectClass();
  InsertChild(0, child);
  return child;
}

void TKRTBaseSceneObject::RegisterLights(TKRTScene* scene, bool doRegister) {
  if (!scene) return;
  // Withdrawing from a scene whose light slots are all free changes nothing:
  // the walk over the subtree (every object of a map leaving the partition,
  // with its proxy and children) is skipped.
  if (!doRegister && !scene->GetFirstLightSource()) return;
  if (IsLightSource()) doRegister ? scene->RegisterLight(this) : scene->UnregisterLight(this);
  for (const auto& child : children_) child->RegisterLights(scene, doRegister);
}

int TKRTBaseSceneObject::ChildList::IndexOf(const TKRTBaseSceneObject* child) const {
  // Finds the index without a search, from the slot the child remembers. That slot can be left
  // over from another list or from before a removal, so the entry found there is compared with the
  // child before it is believed.
  const size_t slot = child->slot_;
  if (slot < head_ || slot >= Count() || Data()[slot].get() != child) return -1;
  return int(slot - head_);
}

void TKRTBaseSceneObject::ChildList::Renumber(size_t from, size_t to) {
  // A slot counts from the start of items_, including the unused entries before head_. The index
  // seen by callers is the slot minus head_.
  for (size_t i = from; i < to; ++i) items_[i]->slot_ = i;
}

void TKRTBaseSceneObject::ChildList::Insert(size_t index, TKRTBaseSceneObject* child) {
  // An only child is kept in first_ without a vector allocation. The list changes to the vector
  // when a second child arrives.
  if (!InVector()) {
    if (!first_) {
      first_.reset(child);
      child->slot_ = 0;
      return;
    }
    // A second child: both go to the vector, the first keeping slot 0.
    items_.reserve(2);
    items_.push_back(std::move(first_));
  }
  // Earlier removals near the front leave empty slots, which a child inserted at the front can
  // reuse without moving the others. With head_ at 2, the new child takes slot 1 and head_ becomes
  // 1.
  if (index == 0 && head_ > 0) {
    --head_;
    items_[head_].reset(child);
    child->slot_ = head_;
    return;
  }
  const size_t at = head_ + index;
  items_.emplace(items_.begin() + ptrdiff_t(at), child);
  Renumber(at, items_.size());
}

// Hands ownership to the caller; the released child keeps its old slot number, which IndexOf copes
// with. The shorter side is moved: for A to E, releasing index 1 moves A to slot 1 and sets head_
// to 1, while releasing index 3 moves E back by one.
TKRTBaseSceneObject* TKRTBaseSceneObject::ChildList::Release(size_t index) {
  if (!InVector()) return first_.release();
  const size_t at = head_ + index;
  TKRTBaseSceneObject* child = items_[at].release();
  if (index < size() - 1 - index) {
    // Nearer the front: the children before it move back one slot.
    std::move_backward(items_.begin() + ptrdiff_t(head_), items_.begin() + ptrdiff_t(at),
                       items_.begin() + ptrdiff_t(at) + 1);
    ++head_;
    Renumber(head_, at + 1);
  } else {
    items_.erase(items_.begin() + ptrdiff_t(at));
    Renumber(at, items_.size());
  }
  // The empty front slots are removed once they make up at least half of the vector. The move is
  // thus paid for by the many cheap removals before it, and the unused space stays bounded.
  if (head_ > 0 && head_ * 2 >= items_.size()) {
    items_.erase(items_.begin(), items_.begin() + ptrdiff_t(head_));
    head_ = 0;
    Renumber(0, items_.size());
  }
  return child;
}

void TKRTBaseSceneObject::PlaceChild(size_t index, TKRTBaseSceneObject* child) {
  children_.Insert(index, child);
  child->parent_ = this;
  // A child may arrive with a matrix that is still marked as current. It has to be listed, or the
  // next MarkAbsoluteDirty of this object would pass it by. The parent must be set first, since
  // ListClean enters the child in its parent's list.
  if ((child->changes_ & kAbsAndInverse) != kAbsAndInverse) child->ListClean();
}

// Takes ownership of the child. Unlike InsertChild, it doesn't detach the child from an earlier
// parent, so the child must not be in another list at this point; Reparent sees to that before
// calling.
void TKRTBaseSceneObject::AppendChild(TKRTBaseSceneObject* child) {
  if (!child) return;
  if (scene_) child->RegisterLights(scene_, true);
  PlaceChild(children_.size(), child);
  child->SetScene(scene_);
  MarkTransformationChanged();
  child->MarkTransformationChanged();
}

void TKRTBaseSceneObject::InsertChild(int index, TKRTBaseSceneObject* child) {
  if (!child) return;
  // The detachment comes before the clamping, because a child that is already in this list
  // shortens it by one when it leaves, and the highest valid index drops with it.
  if (child->parent_) child->parent_->DetachChild(child, false);
  index = std::clamp(index, 0, GetChildCount());
  PlaceChild(size_t(index), child);
  // Display lists belong to the scene the subtree comes from, so they are released before the new
  // scene is set.
  if (child->scene_ != scene_) child->ReleaseSubtreeGLResources();
  child->SetScene(scene_);
  if (scene_) child->RegisterLights(scene_, true);
  child->MarkTransformationChanged();
}

TKRTBaseSceneObject* TKRTBaseSceneObject::TakeChild(TKRTBaseSceneObject* child) {
  // Returns null for an object that isn't in this list. On success the caller owns the child, and
  // the caller also has to clear parent_, which is still set here.
  const int index = child->parent_ == this ? children_.IndexOf(child) : -1;
  if (index < 0) return nullptr;
  UnlistClean(child);
  return children_.Release(size_t(index));
}

// Unlinks the child without freeing it: from here on the caller owns it. The child keeps its
// scene_, which Reparent clears when there is no new parent. With keepGrandChildren, the child's
// own children are appended to this object in their existing order.
void TKRTBaseSceneObject::DetachChild(TKRTBaseSceneObject* child, bool keepGrandChildren) {
  if (!child || child->parent_ != this) return;
  // The lights are withdrawn while this object's scene is at hand; the walk covers the child's
  // whole subtree.
  if (scene_) child->RegisterLights(scene_, false);
  if (!TakeChild(child)) return;
  child->parent_ = nullptr;
  if (keepGrandChildren) {
    HoldChanges();
    while (child->GetChildCount() > 0) child->GetChild(0)->Reparent(this);
    ReleaseChanges();
  } else {
    NotifyChange(this);
  }
}

// Moves the object to the end of the new parent's children. With a null parent it becomes the root
// of its own tree, leaves the scene and belongs to the caller.
void TKRTBaseSceneObject::Reparent(TKRTBaseSceneObject* newParent) {
  if (parent_) parent_->DetachChild(this, false);
  if (newParent)
    newParent->AppendChild(this);
  else
    SetScene(nullptr);
}

void TKRTBaseSceneObject::RemoveCameras() {
  size_t i = 0;
  while (i < children_.size()) {
    // The subtree is cleared of cameras first, so the grandchildren that move up from a removed
    // camera contain none. They are appended at the end, where the loop still passes them. The
    // index stays put after a removal, because the next child has slid into its place.
    TKRTBaseSceneObject* child = children_[i].get();
    child->RemoveCameras();
    if (child->IsCamera()) {
      // The camera's own children move up to this object first.
      DetachChild(child, true);
      delete child;
    } else {
      ++i;
    }
  }
}

// Frees the subtree. The lights are withdrawn and the clean list is emptied up front, because the
// loop takes children straight from the list and bypasses DetachChild and TakeChild.
void TKRTBaseSceneObject::FreeChildren() {
  RemoveCameras();
  if (scene_)
    for (const auto& child : children_) child->RegisterLights(scene_, false);
  for (TKRTBaseSceneObject* child : cleanChildren_) child->cleanIndex_ = -1;
  cleanChildren_.clear();
  // Removing from the back avoids moving the remaining children. parent_ is cleared before the
  // child is destroyed, so that its destructor doesn't try to detach it from this list again.
  while (!children_.empty()) {
    std::unique_ptr<TKRTBaseSceneObject> child(children_.Release(children_.size() - 1));
    child->parent_ = nullptr;
  }
}

void TKRTBaseSceneObject::SetScene(TKRTScene* scene) {
  // Stopping here relies on the subtree having the same scene as its top. Otherwise the GL
  // resources are released before scene_ changes, and the new scene is passed down.
  if (scene == scene_) return;
  if (scene_) ReleaseSubtreeGLResources();
  scene_ = scene;
  for (const auto& child : children_) child->SetScene(scene);
}

// ---------------------------------------------------------------------------
// Matrices

void TKRTBaseSceneObject::RebuildLocalMatrix() {
  // Direction, Up, Scale and Position are the source and localMatrix_ is a cache of them. Clearing
  // one flag sets the other two, since both absolute matrices are built on the local one.
  BuildLocalMatrixEx(false, false, false, localMatrix_);
  changes_ &= uint8_t(~kTransformation);
  changes_ |= kAbsAndInverse;
}

const TMat4f& TKRTBaseSceneObject::LocalMatrixRef() {
  if (changes_ & kTransformation) RebuildLocalMatrix();
  return localMatrix_;
}

void TKRTBaseSceneObject::BuildLocalMatrixEx(bool unitScale, bool defaultAxes, bool atOrigin, TMat4f& m) const {
  const TVec3f dir = defaultAxes ? ZAxis : direction_.GetAsAffine();
  const TVec3f up = defaultAxes ? YAxis : up_.GetAsAffine();
  const TVec3f scale = unitScale ? TVec3f{1, 1, 1} : scale_.GetAsAffine();
  // The order Up x Direction gives the default pose the identity: Y x Z = X. GetRightVector uses
  // the opposite order and therefore points the other way from matrix row 0.
  const TVec3f right = Vec3fCross(up, dir);
  m[0] = Direction4(Vec3fScale(right, scale.x));
  m[1] = Direction4(Vec3fScale(up, scale.y));
  m[2] = Direction4(Vec3fScale(dir, scale.z));
  m[3] = atOrigin ? TVector4f{0, 0, 0, 1} : position_.AsVector();
}

// Computes the product up the tree from the vectors, without reading or filling the cached
// matrices. The three options apply to each ancestor too, so atOrigin drops the position of the
// whole chain. A transform root contributes nothing. The child stands on the left because vectors
// are rows.
void TKRTBaseSceneObject::BuildAbsoluteMatrixEx(bool unitScale, bool defaultAxes, bool atOrigin, TMat4f& m) const {
  BuildLocalMatrixEx(unitScale, defaultAxes, atOrigin, m);
  if (parent_ && !parent_->IsTransformRoot()) {
    TMat4f pm;
    parent_->BuildAbsoluteMatrixEx(unitScale, defaultAxes, atOrigin, pm);
    m = Mat4fMultiply(m, pm);
  }
}

// Splits the matrix into the published vectors: rows (2, 0, 0), (0, 3, 0) and (0, 0, 1) give scale
// (2, 3, 1), Up along Y and Direction along Z. The mark at the end causes a rebuild from those
// vectors, so shear or mirroring in the matrix doesn't survive.
void TKRTBaseSceneObject::SetLocalMatrix(const TMat4f& m) {
  localMatrix_ = m;
  SetSilently(direction_, Vec4fNormalizeXYZ(m[2]));
  SetSilently(up_, Vec4fNormalizeXYZ(m[1]));
  scale_.SetVector(Vec3fLengthXYZ(m[0]), Vec3fLengthXYZ(m[1]), Vec3fLengthXYZ(m[2]));
  SetSilently(position_, m[3]);
  MarkTransformationChanged();
}

// Stores the matrix as it is and leaves Direction, Up, Scale and Position alone. Clearing the flag
// keeps the matrix from being rebuilt at once, but the next coordinate change will replace it with
// one made from the vectors.
void TKRTBaseSceneObject::SetLocalMatrixRaw(const TMat4f& m) {
  localMatrix_ = m;
  changes_ &= uint8_t(~kTransformation);
  // The children's absolute matrices depend on this one as well.
  MarkAbsoluteDirty();
}

// Evaluated on demand, with the recursion going up through parents whose own caches are out of
// date. The returned reference points to a cache, either this object's or an ancestor's, so its
// contents change with later moves.
const TMat4f& TKRTBaseSceneObject::GetAbsoluteMatrix() {
  if (!(changes_ & kAbsolute) && absolute_) return *absolute_;
  if (changes_ & kTransformation) RebuildLocalMatrix();
  if (HasStyle(TKRTObjectStyle::osParentMatrix) && parent_) {
    absolute_ = const_cast<TMat4f*>(&parent_->GetAbsoluteMatrix());
  } else {
    // One allocation holds both matrices: entry 0 is the absolute matrix, entry 1 its inverse.
    if (!ownAbsolute_) ownAbsolute_ = std::make_unique<TMat4f[]>(2);
    absolute_ = &ownAbsolute_[0];
    inverse_ = &ownAbsolute_[1];
    if (HasStyle(TKRTObjectStyle::osParentMatrix))
      *absolute_ = IdentityMat4f;  // nothing to share: no parent
    else if (!parent_ || parent_->IsTransformRoot())
      *absolute_ = localMatrix_;
    else
      *absolute_ = Mat4fMultiply(localMatrix_, parent_->GetAbsoluteMatrix());
  }
  changes_ &= uint8_t(~kAbsolute);
  // A new absolute matrix makes an older inverse wrong. ListClean then enters the object with its
  // parent, so that the parent's next change reaches it.
  changes_ |= kInverse;
  ListClean();
  return *absolute_;
}

const TMat4f& TKRTBaseSceneObject::GetInverseAbsoluteMatrix() {
  if (!(changes_ & kInverse) && inverse_) return *inverse_;
  // This call comes first because it brings the local and absolute matrices up to date and sets
  // the inverse flag itself; the flag must not be cleared before it.
  const TMat4f& absolute = GetAbsoluteMatrix();
  if (HasStyle(TKRTObjectStyle::osParentMatrix) && parent_) {
    inverse_ = const_cast<TMat4f*>(&parent_->GetInverseAbsoluteMatrix());
  } else {
    if (!ownAbsolute_) ownAbsolute_ = std::make_unique<TMat4f[]>(2);
    inverse_ = &ownAbsolute_[1];
    if (HasStyle(TKRTObjectStyle::osParentMatrix)) {
      *inverse_ = IdentityMat4f;
    } else if (Vec4fEquals(scale_.AsVector(), TVector4f{1, 1, 1, 0})) {
      // Without own scale the inverse of local * parent is parentInverse * localInverse, so the
      // parent's cached inverse can be reused and just the simple local matrix is inverted. Any
      // other scale takes the general inversion of the absolute matrix below.
      const TMat4f li = AffineInverse(LocalMatrixRef());
      // A child of a transform root has its local matrix as absolute
      // matrix, so its inverse is the local inverse alone.
      if (!parent_ || parent_->IsTransformRoot())
        *inverse_ = li;
      else
        *inverse_ = Mat4fMultiply(parent_->GetInverseAbsoluteMatrix(), li);
    } else {
      *inverse_ = absolute;
      Mat4fInvertInPlace(*inverse_);
    }
  }
  changes_ &= uint8_t(~kInverse);
  ListClean();
  return *inverse_;
}

void TKRTBaseSceneObject::GetAbsoluteMatrixUnscaled(TMat4f& m) {
  TVector4f s;
  GetAbsoluteScale(s);
  m = Mat4fApplyInverseScale(GetAbsoluteMatrix(), s.xyz());
}

// ---------------------------------------------------------------------------
// Absolute vectors and distances

void TKRTBaseSceneObject::GetAbsoluteDirection(TVector4f& out) { out = Vec4fNormalizeXYZ(GetAbsoluteMatrix()[2]); }
void TKRTBaseSceneObject::GetAbsoluteUp(TVector4f& out) { out = Vec4fNormalizeXYZ(GetAbsoluteMatrix()[1]); }
void TKRTBaseSceneObject::GetAbsoluteRight(TVector4f& out) { out = Vec4fNormalizeXYZ(GetAbsoluteMatrix()[0]); }

// Unlike GetAbsoluteUp, this keeps the length of the row, and with it the scale along that axis.
void TKRTBaseSceneObject::CopyAbsoluteUpRow(TVector4f& out) {
  out = GetAbsoluteMatrix()[1];
  out.w = 0;
}

void TKRTBaseSceneObject::CopyAbsoluteDirectionRow(TVector4f& out) {
  out = GetAbsoluteMatrix()[2];
  out.w = 0;
}

void TKRTBaseSceneObject::SetAbsolutePosition(const TVector4f& p) {
  TVector4f v = p;
  // The stored position is relative to the parent, so the parent's inverse is used, not the
  // object's own. The w of the argument decides whether translation counts: a position should
  // carry 1, and the vectors given to the two setters below 0.
  if (parent_) parent_->AbsoluteToLocal(p, v);
  position_.SetAsVector4(v);
}

void TKRTBaseSceneObject::SetAbsoluteDirection(const TVector4f& d) {
  TVector4f v = d;
  if (parent_) parent_->AbsoluteToLocal(d, v);
  direction_.SetAsVector4(v);
}

void TKRTBaseSceneObject::SetAbsoluteUp(const TVector4f& u) {
  TVector4f v = u;
  if (parent_) parent_->AbsoluteToLocal(u, v);
  up_.SetAsVector4(v);
}

void TKRTBaseSceneObject::AbsoluteToLocal(const TVector4f& v, TVector4f& out) {
  // v and out may be the same variable, as in PointTo, because the result is complete before it is
  // assigned.
  out = Vec4fTransform(v, GetInverseAbsoluteMatrix());
}

TVec3f TKRTBaseSceneObject::AbsoluteToLocalAffine(const TVec3f& v) {
  return Vec3fTransformPoint(v, GetInverseAbsoluteMatrix());
}

void TKRTBaseSceneObject::LocalToAbsolute(const TVector4f& v, TVector4f& out) {
  out = Vec4fTransform(v, GetAbsoluteMatrix());
}

TVec3f TKRTBaseSceneObject::LocalToAbsoluteAffine(const TVec3f& v) {
  return Vec3fTransformPoint(v, GetAbsoluteMatrix());
}

// Multiplies the scales component by component up to the transform root: 2 under a parent of 3
// gives 6. Rotations between the levels aren't taken into account.
void TKRTBaseSceneObject::GetAbsoluteScale(TVector4f& out) const {
  out = scale_.AsVector();
  if (parent_ && !parent_->IsTransformRoot()) {
    TVector4f ps;
    parent_->GetAbsoluteScale(ps);
    out = Vec4fMul(out, ps);
  }
}

void TKRTBaseSceneObject::GetRightVector(TVector4f& out) const {
  // Direction x Up, the axis that Slide and PitchBy work with. In the default pose it is Z x Y =
  // (-1, 0, 0), the reverse of the first row of the local matrix.
  out = Vec4fCross(direction_.AsVector(), up_.AsVector());
}

float TKRTBaseSceneObject::DistanceTo(TKRTBaseSceneObject* other) {
  if (!other) return 0;
  return Vec3fDistanceXYZ(AbsolutePosition(), other->AbsolutePosition());
}

float TKRTBaseSceneObject::SqrDistanceTo(TKRTBaseSceneObject* other) {
  if (!other) return 0;
  return Vec3fSqrDistanceXYZ(AbsolutePosition(), other->AbsolutePosition());
}

float TKRTBaseSceneObject::SqrDistanceToPoint(const TVector4f& p) { return Vec3fSqrDistanceXYZ(AbsolutePosition(), p); }

float TKRTBaseSceneObject::SqrDistanceFromCenter(const TVector4f& p) {
  TVector4f c;
  GetCenterAbsolutePosition(c);
  return Vec3fSqrDistanceXYZ(c, p);
}

// ---------------------------------------------------------------------------
// Bounds

void TKRTBaseSceneObject::GetHalfExtentsScaled(TVector4f& out) const {
  TVector4f half, scale;
  GetHalfExtentsUnscaled(half);
  GetAbsoluteScale(scale);
  out = Vec4fMul(half, scale);
  out.w = 0;
}

float TKRTBaseSceneObject::GetBoundingRadius() const {
  TVector4f e;
  GetHalfExtentsScaled(e);
  // The half diagonal of the scaled box, so the sphere around the centre encloses the box: half
  // extents of 3, 4 and 0 give a radius of 5.
  return Vec3fLengthXYZ(e);
}

float TKRTBaseSceneObject::GetBoundingRadiusUnscaled() const {
  TVector4f half;
  GetHalfExtentsUnscaled(half);
  return Vec3fLengthXYZ(half);
}

float TKRTBaseSceneObject::GetBoundingRadiusSum() const {
  // A plain sum of the radii in the subtree. How far the children stand from this object isn't
  // part of it.
  float sum = GetBoundingRadius();
  for (const auto& child : children_) sum += child->GetBoundingRadiusSum();
  return sum;
}

// The result is in this object's space, without its own scale. Each child's box goes through that
// child's local matrix, which brings in the child's scale, rotation and position, before it is
// merged.
void TKRTBaseSceneObject::GetBoundingBoxUnscaled(TAxisBox& box) {
  TVector4f half;
  GetHalfExtentsUnscaled(half);
  box = AxisBoxFromHalfExtents(half.xyz());
  for (const auto& child : children_) {
    TAxisBox cb;
    child->GetBoundingBoxUnscaled(cb);
    AxisBoxTransform(cb, child->LocalMatrixRef());
    AxisBoxInclude(box, cb);
  }
}

void TKRTBaseSceneObject::GetBoundingBox(TAxisBox& box) {
  GetBoundingBoxUnscaled(box);
  AxisBoxScale(box, scale_.GetAsAffine());
}

bool TKRTBaseSceneObject::ContainsPoint(const TVector4f& point) {
  const TVector4f p = Vec4fTransform(point, GetInverseAbsoluteMatrix());
  TVector4f half;
  GetHalfExtentsScaled(half);
  const TVector4f& s = scale_.AsVector();
  return std::fabs(p.x * s.x) <= half.x && std::fabs(p.y * s.y) <= half.y && std::fabs(p.z * s.z) <= half.z;
}

void TKRTBaseSceneObject::GetAxisAlignedDimensionsUnscaled(float out[6]) {
  TAxisBox box;
  GetBoundingBoxUnscaled(box);
  for (int i = 0; i < 3; ++i) {
    // The maximum comes before the minimum for each axis: an x range from -1 to 2 gives out[0] = 2
    // and out[1] = -1.
    out[2 * i] = box.max[i];
    out[2 * i + 1] = box.min[i];
  }
}

bool TKRTBaseSceneObject::IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                       TVector4f* normal) {
  const TVector4f center = AbsolutePosition();
  TVector4f i1, i2;
  // The test is made against the bounding sphere around the absolute position, not the geometry.
  // The first intersection is reported, with a normal pointing from the centre to it. Both output
  // pointers may be null.
  if (RaySphereIntersect(rayStart, rayVector, center, GetBoundingRadius(), i1, i2) == 0) return false;
  if (point) *point = i1;
  if (normal) *normal = Vec4fNormalizeXYZ(Vec4fSubAsDirection(i1, center));
  return true;
}

// ---------------------------------------------------------------------------
// Relative motion and rotations

void TKRTBaseSceneObject::Lift(float distance) {
  // Up has unit length, so the distance is measured in the parent's units, whatever the object's
  // own scale. Move and Slide work the same way along their axes.
  position_.AddScaledVector(up_.AsVector(), distance);
  MarkTransformationChanged();
}

void TKRTBaseSceneObject::Move(float distance) {
  position_.AddScaledVector(direction_.AsVector(), distance);
  MarkTransformationChanged();
}

void TKRTBaseSceneObject::Slide(float distance) {
  TVector4f right;
  GetRightVector(right);
  position_.AddScaledVector(right, distance);
  MarkTransformationChanged();
}

void TKRTBaseSceneObject::Translate(float tx, float ty, float tz) { position_.Translate({tx, ty, tz, 0}); }

void TKRTBaseSceneObject::PitchBy(float angle) {
  // Direction and Up turn by the same angle around the same axis, which is computed before either
  // changes, so they stay perpendicular. The flag holds off the orthogonalisation until both are
  // written.
  inRotation_ = true;
  const float theta = -angle * kDegToRad;
  const TVec3f right = Vec3fCross(direction_.GetAsAffine(), up_.GetAsAffine());
  SetSilently(up_, Vec4fNormalizeXYZ(Vec4fRotateAround(up_.AsVector(), right, theta)));
  SetSilently(direction_, Vec4fNormalizeXYZ(Vec4fRotateAround(direction_.AsVector(), right, theta)));
  const TVector4f& d = direction_.AsVector();
  // The angle is read back from the new direction instead of being added up: a direction of (0,
  // 0.5, 0.866) gives -30.
  angles_.SetX(DerivedAngle(d.y, d.x, d.z, d.x, d.y));
  inRotation_ = false;
  MarkTransformationChanged();
}

void TKRTBaseSceneObject::TurnBy(float angle) {
  inRotation_ = true;
  const float theta = angle * kDegToRad;
  const TVec3f axis = up_.GetAsAffine();
  // Up is the axis itself and doesn't move, so Direction is the one vector to turn.
  SetSilently(direction_, Vec4fNormalizeXYZ(Vec4fRotateAround(direction_.AsVector(), axis, theta)));
  const TVector4f& d = direction_.AsVector();
  angles_.SetY(DerivedAngle(d.x, d.y, d.z, d.x, d.y));
  inRotation_ = false;
  MarkTransformationChanged();
}

void TKRTBaseSceneObject::RollBy(float angle) {
  inRotation_ = true;
  const float theta = angle * kDegToRad;
  const TVec3f axis = direction_.GetAsAffine();
  SetSilently(up_, Vec4fNormalizeXYZ(Vec4fRotateAround(up_.AsVector(), axis, theta)));
  // Rolling leaves Direction unchanged, so the angle has to come from the side vector, recomputed
  // with the turned Up.
  const TVec3f r = Vec3fCross(direction_.GetAsAffine(), up_.GetAsAffine());
  angles_.SetZ(DerivedAngle(r.y, r.x, r.z, r.x, r.y));
  inRotation_ = false;
  MarkTransformationChanged();
}

// axisIndex 0: pitch about Direction x Up; 1: turn about Up; 2: roll about
// Direction.
void TKRTBaseSceneObject::SetAngleByMatrix(int axisIndex, float value) {
  // The value is absolute, while the rotation applied is the difference to the stored angle: going
  // from 10 to 30 rotates by 10 - 30 = -20 degrees. Setting the stored value again therefore does
  // nothing.
  const float stored = angles_.AsVector()[axisIndex];
  if (value == stored) return;
  inRotation_ = true;
  const TVec3f axis = axisIndex == 0   ? Vec3fCross(direction_.GetAsAffine(), up_.GetAsAffine())
                      : axisIndex == 1 ? up_.GetAsAffine()
                                       : direction_.GetAsAffine();
  const TMat4f m = Mat4fMakeRotation(axis, (stored - value) * kDegToRad);
  SetSilently(up_, Vec4fNormalizeXYZ(Vec4fTransform(up_.AsVector(), m)));
  SetSilently(direction_, Vec4fNormalizeXYZ(Vec4fTransform(direction_.AsVector(), m)));
  MarkTransformationChanged();
  inRotation_ = false;
  TVector4f a = angles_.AsVector();
  a[axisIndex] = WrapAngleDeg(value);
  // The requested angle is stored, wrapped, and isn't derived from the vectors. The silent write
  // avoids a second round of change handling.
  SetSilently(angles_, a);
}

void TKRTBaseSceneObject::SetPitchAngle(float value) { SetAngleByMatrix(0, value); }
void TKRTBaseSceneObject::SetTurnAngle(float value) { SetAngleByMatrix(1, value); }
void TKRTBaseSceneObject::SetRollAngle(float value) { SetAngleByMatrix(2, value); }

void TKRTBaseSceneObject::ResetRotations() {
  const TVector4f& s = scale_.AsVector();
  localMatrix_ = ZeroMat4f;
  localMatrix_[0][0] = s.x;
  localMatrix_[1][1] = s.y;
  localMatrix_[2][2] = s.z;
  localMatrix_[3] = position_.AsVector();
  SetSilently(angles_, {0, 0, 0, 0});
  SetSilently(direction_, {0, 0, 1, 0});
  SetSilently(up_, {0, 1, 0, 0});
  // The mark is needed for the absolute matrices, the children and the event. The local matrix was
  // filled in directly above, so its flag is cleared again afterwards; in the reverse order the
  // mark would cause a needless rebuild.
  MarkTransformationChanged();
  changes_ &= uint8_t(~kTransformation);
}

void TKRTBaseSceneObject::ResetAndPitchTurnRoll(float degX, float degY, float degZ) {
  ResetRotations();
  // Each step turns Up and Direction together and then lets the change
  // handling repair them once: turning one, repairing the other from it and
  // then turning that one too would apply every angle twice.
  auto turn = [this](const TVec3f& axis, float deg) {
    const TMat4f m = Mat4fMakeRotation(axis, deg * kDegToRad);
    SetSilently(up_, Vec4fNormalizeXYZ(Vec4fTransform(up_.AsVector(), m)));
    direction_.SetAsVector4(Vec4fNormalizeXYZ(Vec4fTransform(direction_.AsVector(), m)));
  };
  // Each axis is read when its turn starts, so the turn is about the already pitched Up and the
  // roll about the already turned Direction. Changing the order of the three calls changes the
  // resulting pose.
  turn(Vec3fCross(direction_.GetAsAffine(), up_.GetAsAffine()), degX);
  turn(up_.GetAsAffine(), degY);
  turn(direction_.GetAsAffine(), degZ);
  SetSilently(angles_, {WrapAngleDeg(degX), WrapAngleDeg(degY), WrapAngleDeg(degZ), 0});
  MarkTransformationChanged();
  NotifyChange(this);
}

void TKRTBaseSceneObject::RotateAbsolute(float rx, float ry, float rz) {
  TMat4f m = LocalMatrixRef();
  const float angles[3] = {rx, ry, rz};
  const TVec3f axes[3] = {XAxis, YAxis, ZAxis};
  // The reference stays valid through the loop because the turns are gathered in m and the object
  // isn't touched until the end. All three axes are thus taken from the orientation before the
  // call.
  const TMat4f& inverse = GetInverseAbsoluteMatrix();
  for (int i = 0; i < 3; ++i) {
    if (angles[i] == 0) continue;
    // A world axis is a direction: only the rotation part takes it into
    // the object's space.
    const TVec3f axis = Vec3fTransformDirection(axes[i], inverse);
    // Standing on the left, the rotation acts in the object's own space before the existing
    // matrix. Its row 3 is (0, 0, 0, 1), so the position in m[3] isn't changed.
    m = Mat4fMultiply(Mat4fMakeRotation(axis, -angles[i] * kDegToRad), m);
  }
  SetLocalMatrix(m);
}

// Builds a perpendicular pair in world space, with the new Up as close to worldUp as the view
// direction allows, and then takes it into the parent's space. worldUp must not be parallel to the
// line to the target, because the cross product would vanish.
void TKRTBaseSceneObject::PointTo(const TVector4f& target, const TVector4f& worldUp) {
  TVector4f dir = Vec4fNormalizeXYZ(Vec4fSubAsDirection(target, AbsolutePosition()));
  const TVector4f right = Vec4fNormalizeXYZ(Vec4fCross(dir, worldUp));
  TVector4f up = Vec4fCross(right, dir);
  if (parent_) {
    parent_->AbsoluteToLocal(dir, dir);
    parent_->AbsoluteToLocal(up, up);
  }
  // Both writes go through the change handling, and the later one decides: if a parent's scaling
  // has left the pair slightly off a right angle, Up is kept and Direction is adjusted.
  direction_.SetAsVector4(dir);
  up_.SetAsVector4(up);
  MarkTransformationChanged();
}

// ---------------------------------------------------------------------------
// Rendering

void TKRTBaseSceneObject::CullAndRender(TRenderContextInfo& ctx) {
  const bool noCulling = HasStyle(TKRTObjectStyle::osNoVisibilityCulling);
  const bool hasChildren = !children_.empty();
  bool visible = true, renderChildren = hasChildren;
  switch (ctx.VisibilityCulling) {
    case TKRTVisibilityCulling::vcObjectBased:
      // This mode tests the object's own sphere and leaves renderChildren alone, since children
      // may be in view when their parent isn't. The hierarchical mode tests the whole subtree and
      // drops the children with it.
      visible = noCulling || SphereFrustumTest(AbsolutePosition(), ctx.Clipping, GetBoundingRadius()) != 0;
      break;
    case TKRTVisibilityCulling::vcHierarchical:
      if (!noCulling) {
        // The subtree's box is taken into world space before it is tested
        // against the (world-space) frustum.
        TAxisBox box;
        // The box is taken without the object's scale because the absolute matrix applied next
        // already contains it.
        GetBoundingBoxUnscaled(box);
        AxisBoxTransform(box, GetAbsoluteMatrix());
        // The frustum test takes a sphere, so the box is replaced by the one around it: a box from
        // -1 to 1 on each axis gives a radius of about 1.73.
        const TVec3f center = Vec3fScale(Vec3fAdd(box.min, box.max), 0.5f);
        visible = SphereFrustumTest(center, ctx.Clipping, Vec3fDistance(box.min, box.max) * 0.5f) != 0;
      }
      renderChildren = visible && hasChildren;
      break;
    default:
      break;
  }
  if (!visible && !renderChildren) return;

  glPushMatrix();
  // The matrix is multiplied onto that of the parent, so children drawn before the pop inherit it.
  // Rows with the translation last have the memory layout OpenGL expects, so no transposition is
  // needed.
  glMultMatrixf(LocalMatrixRef().data());
  if (visible) {
    if (showAxes_) DrawAxes(ctx);
    if (!effects_ || effects_->Count() == 0) {
      RenderContentWithStyle(ctx, renderChildren);
    } else {
      TKRTSceneBuffer* buffer = scene_ ? scene_->CurrentBuffer : nullptr;
      // When BeginRender returns false, the content, the children and the effects' closing pass
      // are all skipped for this object.
      if (effects_->BeginRender(buffer, ctx)) {
        RenderContentWithStyle(ctx, renderChildren);
        effects_->RenderPostAll(buffer, ctx);
      }
    }
  } else {
    TKRTSceneBuffer* buffer = scene_ ? scene_->CurrentBuffer : nullptr;
    // The object itself is out of view, but its children still draw under its depth setting. The
    // test is switched off only if the buffer uses it, so switching it on afterwards restores the
    // earlier state.
    const bool wrap = HasStyle(TKRTObjectStyle::osIgnoreDepthBuffer) && ctx.StateCache && buffer && buffer->DepthTest();
    if (wrap) ctx.StateCache->DisableState(TKRTGLState::DepthTest);
    RenderContent(ctx, false, renderChildren);
    if (wrap) ctx.StateCache->EnableState(TKRTGLState::DepthTest);
  }
  glPopMatrix();
}

// The children are drawn inside the same bracket, so switching off the depth test for this object
// covers its whole subtree.
void TKRTBaseSceneObject::RenderContentWithStyle(TRenderContextInfo& ctx, bool renderChildren) {
  const bool wrap = HasStyle(TKRTObjectStyle::osIgnoreDepthBuffer) && ctx.StateCache;
  if (wrap) ctx.StateCache->DisableState(TKRTGLState::DepthTest);
  RenderContent(ctx, true, renderChildren);
  if (wrap) ctx.StateCache->EnableState(TKRTGLState::DepthTest);
  if (HasStyle(TKRTObjectStyle::osDoesTemperWithColorsOrFaceWinding) && ctx.StateCache)
    ctx.StateCache->ResetCachedState();
}

void TKRTBaseSceneObject::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    // The children are never part of the display list; they are rendered separately, so moving a
    // child doesn't require a recompile here. If no list can be obtained, the object draws nothing
    // itself, but its children still follow.
    if (HasStyle(TKRTObjectStyle::osDirectDraw) || ctx.IgnoreDisplayLists)
      DrawGeometry(ctx);
    else if (const GLuint list = ObtainDisplayList(ctx))
      glCallList(list);
  }
  if (renderChildren) RenderChildRange(0, GetChildCount() - 1, ctx);
}

void TKRTBaseSceneObject::RenderChildRange(int first, int last, TRenderContextInfo& ctx) {
  if (children_.empty()) return;
  first = std::max(first, 0);
  last = std::min(last, GetChildCount() - 1);
  // The culling and sorting modes in the context are inherited down the tree. They are overridden
  // just for this range and restored at the end, so that siblings of this object don't see them.
  const TKRTVisibilityCulling savedCulling = ctx.VisibilityCulling;
  if (visibilityCulling_ != TKRTVisibilityCulling::vcInherited) ctx.VisibilityCulling = visibilityCulling_;
  // A single child needs no sorting, so it is rendered directly. Both bounds are inclusive, and a
  // range that is empty after clamping renders nothing.
  if (first == last) {
    TKRTBaseSceneObject* child = children_[size_t(first)].get();
    if (child->visible_) child->RenderObject(ctx);
  } else if (first < last) {
    const TKRTObjectsSorting savedSorting = ctx.ObjectsSorting;
    if (objectsSorting_ != TKRTObjectsSorting::osInherited) ctx.ObjectsSorting = objectsSorting_;
    const TKRTObjectsSorting mode = ctx.ObjectsSorting;
    if (mode == TKRTObjectsSorting::osNone) {
      for (int i = first; i <= last && i < GetChildCount(); ++i)
        if (children_[size_t(i)]->visible_) children_[size_t(i)]->RenderObject(ctx);
    } else if (mode == TKRTObjectsSorting::osRenderFarthestFirst || mode == TKRTObjectsSorting::osRenderBlendedLast ||
               mode == TKRTObjectsSorting::osRenderNearestFirst) {
      // The sorted children by distance: on the stack for the usual few
      // (every frame sorts them), in a vector for more.
      using TByDistance = std::pair<float, TKRTBaseSceneObject*>;
      constexpr size_t kSortedOnStack = 32;
      std::array<TByDistance, kSortedOnStack> onStack;
      std::vector<TByDistance> onHeap;
      TByDistance* sorted = onStack.data();
      if (size_t(last - first + 1) > kSortedOnStack) {
        onHeap.resize(size_t(last - first + 1));
        sorted = onHeap.data();
      }
      size_t count = 0;
      for (int i = first; i <= last && i < GetChildCount(); ++i) {
        TKRTBaseSceneObject* child = children_[size_t(i)].get();
        if (!child->visible_) continue;
        // Squared distances give the same order as real ones and save the square roots.
        const float d = child->SqrDistanceFromCenter(ctx.CameraPosition);
        // The array is sorted upwards and drawn from its end, so the largest key comes first.
        // Squared distances 1, 4 and 9 become 2, 5 and 10 for farthest first, which draws 9 first,
        // and -2, -5 and -10 for nearest first, which draws 1 first. In blended-last mode, opaque
        // children are drawn at once and the blended ones afterwards, farthest first.
        if (mode == TKRTObjectsSorting::osRenderNearestFirst)
          sorted[count++] = {-(d + 1), child};
        else if (mode == TKRTObjectsSorting::osRenderFarthestFirst || child->HasBlending())
          sorted[count++] = {d + 1, child};
        else
          child->RenderObject(ctx);
      }
      if (count >= 2) std::sort(sorted, sorted + count, [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t k = count; k-- > 0;) sorted[k].second->RenderObject(ctx);
    }
    ctx.ObjectsSorting = savedSorting;
  }
  ctx.VisibilityCulling = savedCulling;
}

GLuint TKRTBaseSceneObject::ObtainDisplayList(TRenderContextInfo& ctx) {
  if (displayList_ && displayList_->Name() != 0 && !(changes_ & kStructure)) return displayList_->Name();
  // The flag is cleared before the geometry is drawn, so a structure change reported during
  // drawing sets it again and leads to a new compile at the next request.
  changes_ &= uint8_t(~kStructure);
  if (!displayList_) displayList_ = std::make_unique<TKRTListHandle>();
  if (displayList_->Name() == 0) displayList_->Allocate();
  const GLuint name = displayList_->Name();
  if (name == 0) return 0;  // no current context: nothing to compile into
  // GL_COMPILE records the commands without running them; the caller draws the result with
  // glCallList.
  glNewList(name, GL_COMPILE);
  try {
    DrawGeometry(ctx);
  } catch (...) {
    // OpenGL stays in recording mode until the list is closed, so it has to be closed on the way
    // out as well, before the exception travels on.
    glEndList();
    throw;
  }
  glEndList();
  return name;
}

bool TKRTBaseSceneObject::HasCompiledList() const {
  return displayList_ && displayList_->Name() != 0 && !(changes_ & kStructure);
}

void TKRTBaseSceneObject::DrawAxes(TRenderContextInfo& ctx) {
  TKRTSceneBuffer* buffer = scene_ ? scene_->CurrentBuffer : nullptr;
  const float depth = buffer && buffer->Camera() ? buffer->Camera()->CameraDepthOfView() : 0;
  TVector4f scale;
  GetAbsoluteScale(scale);
  // Written as a negation, the test also rejects a depth that isn't a number. The scale check
  // keeps the division below from dividing by zero.
  if (!(depth > 0) || scale.x == 0) return;  // no camera to size the axes by
  // The object's matrix is already applied, so the length is divided by the scale to cancel it: a
  // depth of 100 at scale 2 gives 50 local units, which appear as 100.
  DrawAxesMarker(ctx, 0xCCCC, depth / scale.x);
}

void TKRTBaseSceneObject::DrawAxesMarker(TRenderContextInfo& ctx, uint16_t pattern, float l) {
  // These GL calls bypass the state cache. Saving and restoring the attributes puts the driver
  // back into the state the cache believes in.
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_LINE_STIPPLE);
  if (!ctx.NoBlending) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glLineWidth(1);
  glLineStipple(1, pattern);
  glBegin(GL_LINES);
  const float ends[6][3] = {{-l, 0, 0}, {l, 0, 0}, {0, -l, 0}, {0, l, 0}, {0, 0, -l}, {0, 0, l}};
  // The negative half of each axis has half the brightness of the positive one, which shows its
  // sense: red for X, green for Y and blue for Z.
  const float colours[6][3] = {{0.5f, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}, {0, 1, 0}, {0, 0, 0.5f}, {0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    glColor3fv(colours[i]);
    glVertex3f(0, 0, 0);
    glVertex3fv(ends[i]);
  }
  glEnd();
  glPopAttrib();
}

// ---------------------------------------------------------------------------
// Progress, behaviours and effects

void TKRTBaseSceneObject::ProgressFrame(const TKRTProgressTimes& times) {
  // From the last child to the first; a child may free itself or others.
  for (int i = GetChildCount() - 1; i >= 0; --i)
    if (i < GetChildCount()) children_[size_t(i)]->ProgressFrame(times);
  // The children have finished the frame by now. The object's own behaviours and effects follow,
  // and OnProgress comes last, so the handler sees their results.
  ProgressBehavioursAndEffects(times);
  if (OnProgress) OnProgress(this, times.DeltaTime, times.NewTime);
}

void TKRTBaseSceneObject::ProgressBehavioursAndEffects(const TKRTProgressTimes& times) {
  if (behaviours_) behaviours_->ProgressBehaviours(times);
  if (effects_) effects_->ProgressEffects(times);
}

TKRTBehaviours& TKRTBaseSceneObject::GetBehaviours() {
  // Created at the first request. Code that merely wants to know whether there are any should use
  // HasBehavioursData, which creates nothing.
  if (!behaviours_) behaviours_ = std::make_unique<TKRTBehaviours>(this);
  return *behaviours_;
}

TKRTObjectEffects& TKRTBaseSceneObject::GetEffects() {
  if (!effects_) effects_ = std::make_unique<TKRTObjectEffects>(this);
  return *effects_;
}

// Ownership passes to the caller, and null is returned if nothing was created. A later
// GetBehaviours starts a new, separate collection.
std::unique_ptr<TKRTBehaviours> TKRTBaseSceneObject::TakeBehaviours() { return std::move(behaviours_); }
std::unique_ptr<TKRTObjectEffects> TKRTBaseSceneObject::TakeEffects() { return std::move(effects_); }

bool TKRTBaseSceneObject::HasEffects() const { return effects_ && effects_->Count() > 0; }
bool TKRTBaseSceneObject::HasBehavioursData() const { return behaviours_ && behaviours_->Count() > 0; }
bool TKRTBaseSceneObject::HasEffectsData() const { return effects_ && effects_->Count() > 0; }

void TKRTBaseSceneObject::WriteBehavioursData(TStream& stream) const {
  TBinaryWriter writer(stream);
  // An object without a collection writes the integer 0 in place of the items, so saving doesn't
  // create one.
  if (behaviours_)
    behaviours_->SaveItems(writer);
  else
    writer.WriteIntValue(0);
}

void TKRTBaseSceneObject::ReadBehavioursData(TStream& stream) {
  TBinaryReader reader(stream);
  // Reading goes through the getter, so the collection is created if it doesn't exist yet.
  GetBehaviours().LoadItems(reader);
}

void TKRTBaseSceneObject::WriteEffectsData(TStream& stream) const {
  TBinaryWriter writer(stream);
  if (effects_)
    effects_->SaveItems(writer);
  else
    writer.WriteIntValue(0);
}

void TKRTBaseSceneObject::ReadEffectsData(TStream& stream) {
  TBinaryReader reader(stream);
  GetEffects().LoadItems(reader);
}

// ---------------------------------------------------------------------------
// TKRTSceneRootObject

TKRTSceneRootObject::TKRTSceneRootObject(TComponent* owner) : TKRTBaseSceneObject(owner) {
  // With this style RenderContent calls DrawGeometry directly, so no display list is compiled for
  // the root, and MarkStructureChanged passes on each change.
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
}

}  // namespace engine
