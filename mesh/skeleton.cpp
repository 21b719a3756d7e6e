/*
 * Implements skeletal poses, from stored transforms to global bone matrices, together with their
 * archive form. A frame turns its rotations and positions into cached local matrices; a bone picks
 * the one at its BoneID from the skeleton's current frame, multiplies it with its parent's global
 * matrix and passes the call on to its children. Frames and bones hold a back pointer to the list
 * that owns them and leave that list when destroyed, so the lists cut these pointers before
 * freeing items. The skeleton also keeps a table of raw bone pointers by ID, which a dying bone
 * discards.
 */
#include "mesh/skeleton.h"

#include <cmath>
#include <string>

#include "base/files/texthelpers.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/vectorfile.h"
#include "render/context/opengl.h"

namespace engine {

namespace {

// The comma expression registers the classes as a side effect of initializing this constant; its
// value is not needed.
[[maybe_unused]] const bool registeredSkeleton =
    (RegisterPersistentClass<TSkeletonFrame>(), RegisterPersistentClass<TSkeletonFrameList>(),
     RegisterPersistentClass<TSkeletonBoneList>(), RegisterPersistentClass<TSkeletonRootBoneList>(),
     RegisterPersistentClass<TSkeletonBone>(), RegisterPersistentClass<TSkeletonCollider>(),
     RegisterPersistentClass<TSkeletonColliderList>(), RegisterPersistentClass<TSkeleton>(), true);

// Bone IDs index a table: a stored ID beyond this is damage, not data.
constexpr int32_t kMaxBoneID = 1 << 16;

// Frees every item of an owning list after clearing its back pointer.
template <class T, class Field>
void FreeOwned(TPersistentObjectList& list, Field T::*owner) {
  // The back pointer is cut first because the item's destructor would otherwise call Remove on the
  // list being walked. The slots dangle afterwards, so callers must empty the list at once with
  // TPersistentObjectList::Clear.
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    auto* item = dynamic_cast<T*>(list.Get(i));
    if (item) item->*owner = nullptr;
    delete list.Get(i);
  }
}

// Every item of a list just read must be of class T.
template <class T>
void RequireItems(TPersistentObjectList& list, const char* listName) {
  // A null item counts as wrong too, since the cast yields null for it.
  for (int32_t i = 0; i < list.Count(); ++i)
    if (!dynamic_cast<T*>(list.Get(i))) {
      // Before the throw, every wrong item is freed and its slot set to null, not just item i.
      // Items of the right class stay in the list, which still owns them.
      for (int32_t k = 0; k < list.Count(); ++k)
        if (!dynamic_cast<T*>(list.Get(k))) {
          TObject* other = list.Get(k);
          list.Put(k, nullptr);
          delete other;
        }
      throw EFilerException(std::string(listName) + ": item " + std::to_string(i) + " has the wrong class");
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TSkeletonFrame

TSkeletonFrame::TSkeletonFrame(TSkeletonFrameList* owner) : Owner(owner) {
  // From here on the list owns this frame and deletes it, so it must come from new.
  if (owner) owner->Add(this);
}

TSkeletonFrame::~TSkeletonFrame() {
  // Lets a frame be deleted directly without leaving a dangling pointer in its list.
  if (Owner) Owner->Remove(this);
}

// The cache does not notice writes to the public lists or to RotationKind: whoever changes them
// must call DropMatrixCache. The returned reference is the cache itself and changes with the next
// rebuild.
const std::vector<TMat4f>& TSkeletonFrame::GetLocalMatrices() {
  if (matricesValid_) return matrices_;
  const int32_t n = TransformCount();
  matrices_.assign(size_t(n), IdentityMat4f);
  for (int32_t i = 0; i < n; ++i) {
    TMat4f m = IdentityMat4f;
    if (RotationKind == rkQuaternion) {
      // Normalizes a copy, so the stored quaternion keeps its values.
      TQuatf q = Quaternions[i];
      QuatNormalizeInPlace(q);
      m = QuatToMat4f(q);
    } else {
      // The angles combine in the order X, Y, Z. A zero angle would only multiply by the identity
      // and is skipped.
      const TVec3f& r = Rotations[i];
      if (r.x != 0) m = Mat4fMakeRotationX(std::sin(r.x), std::cos(r.x));
      if (r.y != 0) m = Mat4fMultiply(m, Mat4fMakeRotationY(std::sin(r.y), std::cos(r.y)));
      if (r.z != 0) m = Mat4fMultiply(m, Mat4fMakeRotationZ(std::sin(r.z), std::cos(r.z)));
    }
    const TVec3f p = i < Positions.Count() ? Positions[i] : TVec3f{};
    // Row 3 holds the translation, so a local matrix stands to the left of its parent's in a
    // product.
    m[3] = {p.x, p.y, p.z, 1};
    matrices_[size_t(i)] = m;
  }
  matricesValid_ = true;
  return matrices_;
}

void TSkeletonFrame::Clear() {
  Positions.RemoveAllItems();
  Rotations.RemoveAllItems();
  Quaternions.RemoveAllItems();
  DropMatrixCache();
}

void TSkeletonFrame::LoadFromStrings(const TStringList& lines) {
  RotationKind = rkQuaternion;
  Clear();
  // Up to four numbers separated by single blanks; a line without a blank
  // gives zeros.
  auto numbers = [](const std::string& line, float out[4]) {
    // "1 2 3" gives 1, 2, 3, 0. Each single blank ends a piece, so in "1  2" with two blanks the 2
    // lands in the third place.
    out[0] = out[1] = out[2] = out[3] = 0;
    if (line.find(' ') == std::string::npos) return;
    size_t start = 0;
    for (int k = 0; k < 4 && start <= line.size(); ++k) {
      size_t end = line.find(' ', start);
      if (end == std::string::npos) end = line.size();
      out[k] = float(TextToFloatDef(std::string_view(line).substr(start, end - start), 0));
      start = end + 1;
    }
  };
  // Line k is a position and line k + 1 its rotation. A last line without a partner is ignored: 5
  // lines give 2 transforms.
  for (int k = 0; k + 1 < lines.Count(); k += 2) {
    float p[4], q[4];
    numbers(lines[k], p);
    numbers(lines[k + 1], q);
    Positions.AppendXYZ(p[0], p[1], p[2]);
    // For a unit quaternion, negating x, y and z gives the opposite rotation.
    Quaternions.AppendXYZW(-q[0], -q[1], -q[2], q[3]);
  }
}

void TSkeletonFrame::StoreToWriter(TVirtualWriter& writer) const {
  // The version comes first; RestoreFromReader must read the fields in exactly this order.
  writer.WriteIntValue(1);
  writer.WriteStrValue(Name);
  Positions.StoreToWriter(writer);
  Rotations.StoreToWriter(writer);
  Quaternions.StoreToWriter(writer);
  writer.WriteIntValue(RotationKind);
}

void TSkeletonFrame::RestoreFromReader(TVirtualReader& reader) {
  const int32_t version = reader.ReadIntValue();
  if (version < 0 || version > 1) RaiseUnknownArchiveVersion(version);
  Name = reader.ReadStrValue();
  Positions.RestoreFromReader(reader);
  Rotations.RestoreFromReader(reader);
  // Version 0 data ends after the Euler angles, so reading further would consume what follows the
  // frame.
  if (version == 1) {
    Quaternions.RestoreFromReader(reader);
    // Checked as an integer before the cast, so that RotationKind holds one of its two named
    // values.
    const int32_t kind = reader.ReadIntValue();
    if (kind != rkEulerAngles && kind != rkQuaternion)
      throw EFilerException("TSkeletonFrame: unknown rotation kind " + std::to_string(kind));
    RotationKind = TSkeletonRotationKind(kind);
  }
  // The lists were replaced, so matrices built from the old ones must not be served again.
  DropMatrixCache();
}

// ---------------------------------------------------------------------------
// TSkeletonFrameList

TSkeletonFrameList::~TSkeletonFrameList() { Clear(); }

void TSkeletonFrameList::Clear() {
  FreeOwned<TSkeletonFrame>(*this, &TSkeletonFrame::Owner);
  TPersistentObjectList::Clear();
}

// Frame i supplies both matrices: t = 0 gives a, t = 1 gives b. Blending elements does not keep
// rotations rigid: halfway between 0 and 90 degrees about Z, the first row is (0.5, 0.5, 0), about
// 0.71 long.
void TSkeletonFrameList::LerpMatrix(TMat4f& out, int32_t i, int32_t a, int32_t b, float t) {
  out = IdentityMat4f;
  if (i < 0 || i >= Count()) return;
  const std::vector<TMat4f>& m = GetItems(i)->GetLocalMatrices();
  const int32_t n = int32_t(m.size());
  if (a < 0 || a >= n || b < 0 || b >= n) return;
  out = Mat4fLerp(m[size_t(a)], m[size_t(b)], t);
}

void TSkeletonFrameList::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TSkeletonFrameList*>(source);
  if (!src) {
    TPersistentObjectList::Assign(source);
    return;
  }
  // Without this test, Clear would free the very frames about to be copied.
  if (src == this) return;
  Clear();
  // Each new frame enters this list through its constructor, then takes over the source frame's
  // data, so the two lists share no frames.
  for (int32_t i = 0; i < src->Count(); ++i) (new TSkeletonFrame(this))->Assign(src->GetItems(i));
}

bool TSkeletonFrameList::AcceptsItem(const TPersistentObject* object) const {
  return dynamic_cast<const TSkeletonFrame*>(object) != nullptr;
}

void TSkeletonFrameList::RestoreFromReader(TVirtualReader& reader) {
  Clear();
  try {
    TPersistentObjectList::RestoreFromReader(reader);
  } catch (...) {
    Clear();  // none of a half-read list stays
    throw;
  }
  RequireItems<TSkeletonFrame>(*this, "TSkeletonFrameList");
  // Owner is not part of the archive. Without it, a frame deleted later would not leave this list.
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->Owner = this;
}

// ---------------------------------------------------------------------------
// Bones

TSkeletonBoneList::~TSkeletonBoneList() { Clear(); }

// Deleting a bone also runs its own list destructor, so whole subtrees go, not just the direct
// children.
void TSkeletonBoneList::Clear() {
  FreeOwned<TSkeletonBone>(*this, &TSkeletonBone::Parent);
  TPersistentObjectList::Clear();
}

// Searches depth first, a bone before its children, and returns the first match if an ID occurs
// twice.
TSkeletonBone* TSkeletonBoneList::BoneByID(int32_t id) {
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonBone* b = GetItems(i)->BoneByID(id)) return b;
  return nullptr;
}

TSkeletonBone* TSkeletonBoneList::BoneByName(const std::string& name) {
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonBone* b = GetItems(i)->BoneByName(name)) return b;
  return nullptr;
}

void TSkeletonBoneList::DebugDraw(TRenderContextInfo&) {}

void TSkeletonBoneList::PrepareGlobalMatrices() {
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->PrepareGlobalMatrices();
}

// Neither link is stored in the archive. Skeleton gives the bone access to the current frame and
// lets its destructor drop the ID table.
void TSkeletonBoneList::AfterObjectRead(TPersistentObject* object) {
  if (auto* bone = dynamic_cast<TSkeletonBone*>(object)) {
    bone->Parent = this;
    bone->Skeleton = Skeleton;
  }
}

void TSkeletonBoneList::StoreToWriter(TVirtualWriter& writer) const {
  TPersistentObjectList::StoreToWriter(writer);
  // This version number follows the items instead of preceding them, and RestoreFromReader reads
  // it there.
  writer.WriteIntValue(0);
}

bool TSkeletonBoneList::AcceptsItem(const TPersistentObject* object) const {
  return dynamic_cast<const TSkeletonBone*>(object) != nullptr;
}

void TSkeletonBoneList::RestoreFromReader(TVirtualReader& reader) {
  Clear();
  try {
    TPersistentObjectList::RestoreFromReader(reader);
  } catch (...) {
    Clear();  // none of a half-read list stays
    throw;
  }
  // ClassName is used because bones and the root list share this method, so the message can name
  // the actual list.
  RequireItems<TSkeletonBone>(*this, ClassName());
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->Parent = this;
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
}

void TSkeletonRootBoneList::DebugDraw(TRenderContextInfo& ctx) {
  // Saves the enable switches, so that glPopAttrib restores colour material and lighting. With
  // lighting off, points and lines show the plain glColor values.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);
  glColor3f(1, 1, 1);
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->DebugDraw(ctx);
  glPopAttrib();
}

void TSkeletonRootBoneList::StoreToWriter(TVirtualWriter& writer) const {
  TSkeletonBoneList::StoreToWriter(writer);
  // A second version number, after the one of the base class: a root list ends with two zeros.
  writer.WriteIntValue(0);
}

void TSkeletonRootBoneList::RestoreFromReader(TVirtualReader& reader) {
  TSkeletonBoneList::RestoreFromReader(reader);
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
}

// The bone takes its skeleton from the parent. With a parent it must come from new, since the
// parent's Clear deletes it.
TSkeletonBone::TSkeletonBone(TSkeletonBoneList* parent, int32_t boneID, const std::string& name)
    : TSkeletonBoneList(parent ? parent->Skeleton : nullptr), Parent(parent), BoneID(boneID), BoneName(name) {
  if (parent) parent->Add(this);
}

// The ID table may hold a raw pointer to this bone, so it is dropped as a whole and rebuilt on the
// next lookup. The child bones are freed after this body, by the base destructor.
TSkeletonBone::~TSkeletonBone() {
  if (Parent) Parent->Remove(this);
  if (Skeleton) Skeleton->DropBoneTable();
}

TSkeletonBone* TSkeletonBone::BoneByID(int32_t id) { return id == BoneID ? this : TSkeletonBoneList::BoneByID(id); }

TSkeletonBone* TSkeletonBone::BoneByName(const std::string& name) {
  return name == BoneName ? this : TSkeletonBoneList::BoneByName(name);
}

void TSkeletonBone::DebugDraw(TRenderContextInfo& ctx) {
  // The unsigned cast keeps the shifts free of sign bits. The default -1 becomes 0xFFFFFFFF, so
  // all four parts are 255 / 255 = 1: opaque white.
  const uint32_t c = uint32_t(DebugColor);
  glColor4f(float(c & 255) / 255, float((c >> 8) & 255) / 255, float((c >> 16) & 255) / 255,
            float((c >> 24) & 255) / 255);
  glPointSize(5);
  glBegin(GL_POINTS);
  // Row 3 is the bone's global position, which is current only after PrepareGlobalMatrices.
  glVertex3fv(&GlobalMatrix[3].x);
  glEnd();
  glPointSize(1);
  // A root bone's parent is the root list, not a bone, so it gets a point but no connecting line.
  if (auto* parentBone = dynamic_cast<TSkeletonBone*>(Parent)) {
    glBegin(GL_LINES);
    glVertex3fv(&parentBone->GlobalMatrix[3].x);
    glVertex3fv(&GlobalMatrix[3].x);
    glEnd();
  }
  for (int32_t i = 0; i < Count(); ++i) GetItems(i)->DebugDraw(ctx);
}

void TSkeletonBone::PrepareGlobalMatrices() {
  // Without a skeleton, without a frame or with a BoneID outside the frame, the local matrix stays
  // the identity and the bone takes its parent's pose.
  TMat4f local = IdentityMat4f;
  if (TSkeletonFrame* frame = Skeleton ? Skeleton->GetCurrentFrame() : nullptr) {
    const std::vector<TMat4f>& m = frame->GetLocalMatrices();
    if (BoneID >= 0 && BoneID < int32_t(m.size())) local = m[size_t(BoneID)];
  }
  // A local translation (0, 1, 0) under a parent translated by (2, 0, 0) ends at (2, 1, 0). For a
  // root bone the parent matrix is that of the root list, the identity unless it was set.
  GlobalMatrix = Parent ? Mat4fMultiply(local, Parent->GlobalMatrix) : local;
  // Must come last, because the children multiply with the GlobalMatrix just computed.
  TSkeletonBoneList::PrepareGlobalMatrices();
}

// The bone stays in its parent's list and keeps its colour; its children are freed.
void TSkeletonBone::Clean() {
  BoneID = 0;
  BoneName.clear();
  Clear();
}

void TSkeletonBone::StoreToWriter(TVirtualWriter& writer) const {
  // The children are written before the bone's own fields, so on reading a bone learns its name
  // and ID after its whole subtree.
  TSkeletonBoneList::StoreToWriter(writer);
  writer.WriteIntValue(0);
  writer.WriteStrValue(BoneName);
  writer.WriteIntValue(BoneID);
  writer.WriteIntValue(DebugColor);
}

void TSkeletonBone::RestoreFromReader(TVirtualReader& reader) {
  TSkeletonBoneList::RestoreFromReader(reader);
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
  BoneName = reader.ReadStrValue();
  BoneID = reader.ReadIntValue();
  DebugColor = reader.ReadIntValue();
}

// ---------------------------------------------------------------------------
// Colliders

void TSkeletonCollider::StoreToWriter(TVirtualWriter& writer) const {
  writer.WriteIntValue(0);
  // The Bone pointer is not stored; TSkeletonColliderList finds it again from this ID.
  writer.WriteIntValue(BoneID);
}

void TSkeletonCollider::RestoreFromReader(TVirtualReader& reader) {
  const int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
  BoneID = reader.ReadIntValue();
}

TSkeletonColliderList::~TSkeletonColliderList() { Clear(); }

void TSkeletonColliderList::Clear() {
  // No back pointers need cutting here, unlike for frames and bones: TSkeletonCollider declares no
  // destructor that would leave the list.
  FreeItems();
  TPersistentObjectList::Clear();
}

bool TSkeletonColliderList::AcceptsItem(const TPersistentObject* object) const {
  return dynamic_cast<const TSkeletonCollider*>(object) != nullptr;
}

void TSkeletonColliderList::RestoreFromReader(TVirtualReader& reader) {
  Clear();
  try {
    TPersistentObjectList::RestoreFromReader(reader);
  } catch (...) {
    Clear();  // none of a half-read list stays
    throw;
  }
  RequireItems<TSkeletonCollider>(*this, "TSkeletonColliderList");
  for (int32_t i = 0; i < Count(); ++i) {
    auto* c = static_cast<TSkeletonCollider*>(Get(i));
    c->Owner = this;
    // An ID of -1 means no bone, and an ID missing from the skeleton gives a null Bone. The bones
    // must have been read before the colliders.
    if (c->BoneID != -1 && Skeleton) c->Bone = Skeleton->BoneByIDCached(c->BoneID);
  }
}

// ---------------------------------------------------------------------------
// TSkeleton

TSkeleton::TSkeleton(TKRTBaseMesh* owner) : Owner(owner) {}

// The bones must go in this body: boneTable_ is destroyed before RootBones, and a bone's
// destructor still calls DropBoneTable.
TSkeleton::~TSkeleton() { Clear(); }

// The frame made here has no Owner, so it is not part of Frames. It does not follow later changes
// to frame 0; it stays until SetCurrentFrame or Clear.
TSkeletonFrame* TSkeleton::GetCurrentFrame() {
  if (!currentFrame_ && Frames.Count() > 0) {
    currentFrame_ = std::make_unique<TSkeletonFrame>();
    currentFrame_->Assign(Frames.GetItems(0));
  }
  return currentFrame_.get();
}

// Takes ownership and frees the previous frame. Passing null makes the next GetCurrentFrame start
// again from frame 0.
void TSkeleton::SetCurrentFrame(std::unique_ptr<TSkeletonFrame> frame) { currentFrame_ = std::move(frame); }

// Bones added or renumbered after the table was built are found only after DropBoneTable. If two
// bones share an ID, the one visited last holds the slot, whereas BoneByID returns the first.
TSkeletonBone* TSkeleton::BoneByIDCached(int32_t id) {
  if (!boneTableBuilt_) {
    boneTable_.clear();
    // Depth first, each bone at its ID.
    auto walk = [this](auto&& self, TSkeletonBoneList& list) -> void {
      for (int32_t i = 0; i < list.Count(); ++i) {
        TSkeletonBone* b = list.GetItems(i);
        // IDs outside 0 to 65535 are left out, which bounds the table size.
        if (b->BoneID >= 0 && b->BoneID < kMaxBoneID) {
          // Gaps are filled with null: bones 0 and 5 make a table of 6 with slots 1 to 4 empty.
          if (int32_t(boneTable_.size()) <= b->BoneID) boneTable_.resize(size_t(b->BoneID) + 1, nullptr);
          boneTable_[size_t(b->BoneID)] = b;
        }
        self(self, *b);
      }
    };
    walk(walk, RootBones);
    boneTableBuilt_ = true;
  }
  return id >= 0 && id < int32_t(boneTable_.size()) ? boneTable_[size_t(id)] : nullptr;
}

void TSkeleton::Clear() {
  DropBoneTable();
  RootBones.Clear();
  Frames.Clear();
  currentFrame_.reset();
  Colliders.Clear();
}

// Stops at the first bone that fails. A frame with 20 transforms allows the IDs 0 to 19; without
// frames just the general range is checked. The current frame is not looked at.
void TSkeleton::Validate() const {
  auto walk = [this](auto&& self, const TSkeletonBoneList& list) -> void {
    for (int32_t i = 0; i < list.Count(); ++i) {
      const TSkeletonBone* b = list.GetItems(i);
      if (b->BoneID < 0 || b->BoneID >= kMaxBoneID)
        throw EInvalidVectorFile("bone \"" + b->BoneName + "\" has the ID " + std::to_string(b->BoneID));
      for (int32_t f = 0; f < Frames.Count(); ++f)
        if (b->BoneID >= Frames.GetItems(f)->TransformCount())
          throw EInvalidVectorFile("bone \"" + b->BoneName + "\" (ID " + std::to_string(b->BoneID) +
                                   ") is outside the " + std::to_string(Frames.GetItems(f)->TransformCount()) +
                                   " transforms of frame " + std::to_string(f));
      self(self, *b);
    }
  };
  walk(walk, RootBones);
}

void TSkeleton::StoreToWriter(TVirtualWriter& writer) const {
  // Without colliders the data is written as version 0, which has no collider section.
  const bool colliders = Colliders.Count() > 0;
  writer.WriteIntValue(colliders ? 1 : 0);
  RootBones.StoreToWriter(writer);
  Frames.StoreToWriter(writer);
  if (colliders) Colliders.StoreToWriter(writer);
}

void TSkeleton::RestoreFromReader(TVirtualReader& reader) {
  const int32_t version = reader.ReadIntValue();
  if (version < 0 || version > 1) RaiseUnknownArchiveVersion(version);
  // Comes after the version check, so an unknown version is reported before the present contents
  // are freed.
  Clear();
  // Bones come before colliders because reading the colliders looks up their bones by ID.
  RootBones.RestoreFromReader(reader);
  Frames.RestoreFromReader(reader);
  if (version == 1) Colliders.RestoreFromReader(reader);
}

}  // namespace engine
