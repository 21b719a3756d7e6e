// Levels of detail and variants: loading through the shared mesh data,
// bounds, level choice, ray casts and the imposter builder.
//
// Sections:
//   TXLODActorItem          range, loading, bounds, ray cast
//   TXLODActorCollection    levels, level choice, octree casts, imposters
#include "objects/actors/lodlevels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/meshobjects.h"
#include "mesh/octree.h"
#include "mesh/skeleton.h"
#include "mesh/skinning.h"
#include "mesh/vectorfile.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "objects/imposters/imposter.h"
#include "render/context/opengl.h"
#include "render/images/color.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// Stands in for missing geometry: a level without mesh objects, or a variant without levels,
// reports the box from -0.5 to 0.5 on each axis, so callers get a box with volume instead of a
// degenerate one.
constexpr TVec3f kHalfUnit{0.5f, 0.5f, 0.5f};

// Forces w to 1 so that a matrix applies its translation, whatever w the caller left in the
// vector.
TVector4f Point4(const TVector4f& v) { return {v.x, v.y, v.z, 1}; }

// A hit found in the actor's local space, back in absolute space: the
// normal of unit length, turned round for inverted normals.
void ToAbsolute(TXLODActor& actor, const TVector4f& point, const TVector4f& normal, TVector4f* hitPoint,
                TVector4f* hitNormal) {
  // Both outputs are optional; a null pointer skips its conversion.
  if (hitPoint) actor.LocalToAbsolute(Point4(point), *hitPoint);
  if (hitNormal) {
    TVector4f n;
    // With w at 0 the actor's translation does not touch the normal. Its scale still does, which
    // is why the length is restored afterwards.
    actor.LocalToAbsolute({normal.x, normal.y, normal.z, 0}, n);
    n = Vec4fNormalizeXYZ(n);
    if (actor.NormalsOrientation() == TMeshNormalsOrientation::mnoInvert) n = Vec4fNegate(n);
    *hitNormal = n;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TXLODActorItem: range

TXLODActorItem::TXLODActorItem(TXLODActorCollection* variant)
    : variant_(variant), data_(TXMeshObjectsData::EmptyMeshObjectsData()) {}

// Gives up this level's reference instead of deleting the block, since other levels that loaded
// the same file may still use it.
TXLODActorItem::~TXLODActorItem() { TXMeshObjectsData::Release(data_); }

// Keeps the square in step with the distance, because the level choice compares squared distances
// and so needs no root: a minimum of 50 is stored with 2500.
void TXLODActorItem::SetDistanceMin(float value) {
  if (value == distanceMin_) return;
  distanceMin_ = value;
  distanceMin2_ = value * value;
}

// The square is what NextLevelChain compares with the next level's squared minimum, so both must
// be changed together.
void TXLODActorItem::SetDistanceMax(float value) {
  if (value == distanceMax_) return;
  distanceMax_ = value;
  distanceMax2_ = value * value;
}

TMeshObjectList& TXLODActorItem::MeshObjects() const { return data_->MeshObjects(); }

// ---------------------------------------------------------------------------
// Loading

bool TXLODActorItem::LoadMeshObjects(const std::string& fileName) {
  // Tested before anything is released, so a missing file leaves the level with the mesh and file
  // name it had.
  if (fileName.empty() || !FileStreamExists(fileName)) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!stream) return false;
  LoadMeshObjectsFromStream(fileName, *stream);
  // True means that the file could be opened. An Exception raised while reading it is logged in
  // ReadMesh and does not reach this point, so the level can be empty all the same.
  return true;
}

// Switches the level to the block of fileName: a block the library already has is shared and the
// stream stays unread, otherwise a new block is registered and filled by ReadMesh. An empty name
// changes nothing.
void TXLODActorItem::LoadMeshObjectsFromStream(const std::string& fileName, TStream& stream) {
  if (fileName.empty()) return;
  TXLODActor* actor = variant_->Actor();
  // The actor's mesh objects are this level's while it loads.
  actor->SetActorIndex(variant_->CollectionIndex());
  actor->SetLODIndex(itemIndex_);
  // Must come before the release: it frees the display lists through data_ and loader_, which
  // still describe the old block here.
  ResetCaches();
  TXMeshObjectsData::Release(data_);
  // Keeps data_ pointing at a real block from here on. An actor without a mesh library ends with
  // this empty block, though the file name is still recorded below.
  data_ = TXMeshObjectsData::EmptyMeshObjectsData();
  loader_ = false;
  if (TXMeshObjectsLibrary* library = actor->MeshObjectsLibrary) {
    // A level that finds the block leaves loader_ false, so it will not free display lists that
    // belong to the level that read the file.
    if (TXMeshObjectsData* shared = library->FindData(fileName)) {
      data_ = shared;
    } else {
      // The block is put in data_ before the read because ReadMesh works on data_->MeshObjects().
      data_ = library->AddData(actor, fileName);
      loader_ = true;
      ReadMesh(*actor, fileName, stream);
    }
  }
  // Takes the reference that the destructor or the next load gives back, on whichever block was
  // chosen above.
  TXMeshObjectsData::AddRef(data_);
  fileName_ = fileName;
  // The variant was prepared for the old mesh, so it has to be prepared again.
  variant_->Prepared = false;
}

// Fills the block in data_ from the stream, then sets up tangent space and skinning attributes. An
// Exception ends here in the log, so the caller carries on with an empty mesh list, for which the
// bounds fall back to the half-unit box.
void TXLODActorItem::ReadMesh(TXLODActor& actor, const std::string& fileName, TStream& stream) {
  TMeshObjectList& list = data_->MeshObjects();
  // Frames from vertex arrays where the actor's mesh pools take this
  // level; skinned levels always on the GPU.
  int32_t drawMode = actor.MeshPooled && actor.MeshPoolMinDist() <= distanceMin_ ? 1 : 0;
  // Skinning overrides the pool choice. With a pool distance of 100, a pooled level starting at
  // 150 gets mode 1 and one starting at 50 gets mode 0, but either gets mode 2 when its
  // interpolation is one of the two skin kinds.
  if (FrameInterpolation == TActorFrameInterpolation::afpSkin ||
      FrameInterpolation == TActorFrameInterpolation::afpLSkin)
    drawMode = 2;
  list.SkinningMode = drawMode;
  try {
    TVectorFileClass fileClass = GetVectorFileFormats().FindFromFileName(fileName);
    std::unique_ptr<TVectorFile> file = fileClass(&actor);
    file->ResourceName = fileName;
    file->SetNormalsOrientation(actor.NormalsOrientation());
    // At least 1, so a zero or negative ScaleFrames means that no frames are skipped.
    // GetFrameBounds divides by the same clamped value to find the stored frame.
    file->FrameStep = std::max(ScaleFrames, 1);
    TKRTScene* scene = actor.Scene();
    // The actor need not stand in a scene. When it does, the hold must be matched by exactly one
    // release on both ways out of the read.
    if (scene) scene->HoldChanges();
    try {
      file->ReadStream(stream);
    } catch (...) {
      // Releases the hold before the error travels on to the outer handler; without this the scene
      // would stay held after a broken file.
      if (scene) scene->ReleaseChanges();
      throw;
    }
    if (scene) scene->ReleaseChanges();
    list.Validate();
    if (TangentSpace && GLCaps.ARB_multitexture) {
      list.SetBinormalSetIndex(BinormalsTexCoordIndex);
      list.SetTangentSetIndex(TangentsTexCoordIndex);
      // Tangents are computed only for modes 1 and 2, and only when they are neither faked nor
      // named in a file of their own; the other cases just reset them.
      if (TangentSpaceFake || drawMode == 0 || !TangentSpaceFileName.empty())
        list.ResetTangentSpace();
      else
        list.ComputeTangentSpace();
    }
    if (drawMode == 2 && GLCaps.ARB_multitexture) {
      list.SetSkinAttribUnit1(WeightsTexCoordIndex);
      list.SetSkinAttribUnit2(MatIndicesTexCoordIndex);
      list.SetSkinAttribUnit3(NumBonesTexCoordIndex);
    }
  } catch (const Exception& e) {
    // The block stays, empty: other levels naming the file share the
    // failure instead of reading it again.
    list.Clear();
    LogError("LOD level " + fileName + ": " + e.what());
  }
  // Materials of the new mesh objects are looked up again at the next draw.
  if (actor.UseMeshMaterials()) actor.MarkStructureChanged();
}

// Frees the handles only from the level that read the file, since sharing levels see the same list
// through the same block. The list is cleared after the deletes so that it keeps no pointers to
// freed objects.
void TXLODActorItem::ReleaseDisplayLists() {
  if (!loader_) return;
  TPersistentObjectList& handles = data_->HandleList();
  for (int32_t i = 0; i < handles.Count(); ++i) delete handles.Get(i);
  handles.Clear();
}

// Has to run while data_ is still the block whose display lists are to go. The flags make bounds,
// half extents and barycenter be computed again on the next request.
void TXLODActorItem::ResetCaches() {
  ReleaseDisplayLists();
  halfExtentsValid_ = boundsValid_ = barycenterValid_ = false;
}

// ---------------------------------------------------------------------------
// Bounds

void TXLODActorItem::ComputeBounds(TVec3f& min, TVec3f& max) {
  TXLODActor* actor = variant_->Actor();
  // Custom extents win over everything, including the transformation frame applied at the end.
  if (actor->CustomExtents) {
    min = actor->CustomExtentsMin;
    max = actor->CustomExtentsMax;
    return;
  }
  TMeshObjectList& list = data_->MeshObjects();
  if (list.Count() == 0) {
    min = Vec3fNegate(kHalfUnit);
    max = kHalfUnit;
    return;
  }
  // Only the first mesh object is measured; further ones do not widen the box.
  TMeshObject* first = list.GetItems(0);
  auto* skinned = dynamic_cast<TSkinnedMeshObject*>(first);
  auto* morphable = dynamic_cast<TMorphableMeshObject*>(first);
  // A skinned mesh is measured in its last frame, so 40 frames give frame 39. Without frames the
  // choice falls through to the morph targets or the plain extents.
  if (skinned && skinned->FrameCount > 0) {
    skinned->ComputeFrameExtents(skinned->FrameCount - 1, min, max);
  } else if (actor->Reference == TActorAnimationReference::aarMorph && morphable &&
             morphable->MorphTargets.Count() > 0) {
    morphable->MorphTargets.GetItems(morphable->MorphTargets.Count() - 1)->ComputeExtents(min, max);
  } else {
    first->ComputeExtents(min, max);
  }
  if (actor->Reference == TActorAnimationReference::aarTransform) {
    // The placement of the last frame, before the identity frame appended
    // after the file's frames.
    const int32_t identity = actor->GetIdentityTLFFrame();
    // With the identity frame at 30, the matrix of frame 29 is used. At 0 there is no earlier
    // frame and the box stays as measured.
    if (identity > 0) {
      const TMat4f m = actor->GetTransformationFrameMatrix(identity - 1);
      min = Vec3fTransformPoint(min, m);
      max = Vec3fTransformPoint(max, m);
    }
  }
}

// The box is computed once and kept until ResetCaches, so a change to the custom extents or the
// mesh is not seen here before that.
void TXLODActorItem::GetBounds(TVec3f& min, TVec3f& max) {
  if (!boundsValid_) {
    ComputeBounds(boundsMin_, boundsMax_);
    boundsValid_ = true;
  }
  min = boundsMin_;
  max = boundsMax_;
}

TVec3f TXLODActorItem::GetMaxCorner() {
  TVec3f min, max;
  GetBounds(min, max);
  return max;
}

// Measures from the actor's origin, not from the middle of the box, by taking the larger absolute
// value on each axis: min (-1, 0, -2) and max (3, 2, 1) give (3, 2, 2).
TVec3f TXLODActorItem::GetHalfExtents() {
  if (!halfExtentsValid_) {
    TVec3f min, max;
    GetBounds(min, max);
    for (int i = 0; i < 3; ++i) halfExtents_[i] = std::max(std::fabs(min[i]), std::fabs(max[i]));
    halfExtentsValid_ = true;
  }
  return halfExtents_;
}

// Computed on each call and, unlike GetBounds, without regard to custom extents or the
// transformation frame.
void TXLODActorItem::GetFrameBounds(int32_t frame, TVec3f& min, TVec3f& max) {
  TMeshObjectList& list = data_->MeshObjects();
  if (list.Count() == 0) {
    min = Vec3fNegate(kHalfUnit);
    max = kHalfUnit;
    return;
  }
  // Turns a played frame into a frame kept from the file: with ScaleFrames 4, frame 10 becomes 10
  // / 4 = 2. An index past the stored frames or targets ends in the plain extents of the first
  // mesh object.
  const int32_t stored = frame / std::max(ScaleFrames, 1);
  TMeshObject* first = list.GetItems(0);
  auto* skinned = dynamic_cast<TSkinnedMeshObject*>(first);
  auto* morphable = dynamic_cast<TMorphableMeshObject*>(first);
  if (skinned && stored >= 0 && stored < skinned->FrameCount) {
    skinned->ComputeFrameExtents(stored, min, max);
  } else if (morphable && stored >= 0 && stored < morphable->MorphTargets.Count()) {
    TMeshMorphTarget* target = morphable->MorphTargets.GetItems(stored);
    // The target's extents are read from its cache, so the cache must be brought up to date first.
    target->UpdateExtentsCache();
    min = target->ExtentsMin;
    max = target->ExtentsMax;
  } else {
    first->ComputeExtents(min, max);
  }
}

// Averages over all mesh objects of the level, where the bounds look at the first alone. The
// result is kept until ResetCaches.
TVec3f TXLODActorItem::GetBarycenter() {
  if (!barycenterValid_) {
    TVec3f sum{};
    int32_t count = 0;
    TMeshObjectList& list = data_->MeshObjects();
    for (int32_t i = 0; i < list.Count(); ++i) list.GetItems(i)->AddToBarycenterSum(sum, count);
    // A count of 0 leaves the zero vector and avoids the division.
    barycenter_ = count > 0 ? Vec3fScale(sum, 1.0f / float(count)) : sum;
    barycenterValid_ = true;
  }
  return barycenter_;
}

TMorphableMeshObject* TXLODActorItem::FirstMorphableMeshObject() const {
  TMeshObjectList& list = data_->MeshObjects();
  for (int32_t i = 0; i < list.Count(); ++i)
    if (auto* m = dynamic_cast<TMorphableMeshObject*>(list.GetItems(i))) return m;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Ray cast against every triangle

bool TXLODActorItem::RayCastMesh(const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                                 TVector4f* hitNormal) {
  // The ray is brought into local space once, which is cheaper than moving each triangle out. The
  // second point serves only to form the direction.
  TXLODActor& actor = *variant_->Actor();
  TVector4f start, end;
  actor.AbsoluteToLocal(Point4(rayStart), start);
  actor.AbsoluteToLocal(Point4(rayEnd), end);
  const TVector4f direction = Vec4fSubAsDirection(end, start);
  // Collects the triangles anew for each cast, so the cost grows with the whole mesh; the octree
  // casts work from a list built beforehand.
  const std::unique_ptr<TAffineVectorList> triangles = data_->MeshObjects().CollectTriangles(nullptr, nullptr);
  float best = std::numeric_limits<float>::infinity();
  TVector4f bestPoint{}, bestNormal{};
  // Three list entries make one triangle; the k + 2 bound leaves out an incomplete one at the end.
  for (int32_t k = 0; k + 2 < triangles->Count(); k += 3) {
    TVector4f point, normal;
    if (!RayTriangleIntersect(start, direction, (*triangles)[k], (*triangles)[k + 1], (*triangles)[k + 2], &point,
                              &normal))
      continue;
    const float d2 = Vec3fSqrDistance(point.xyz(), start.xyz());
    // Written as a negated less-than so that a NaN distance is rejected too. Equal distances keep
    // the triangle found first.
    if (!(d2 < best)) continue;
    best = d2;
    bestPoint = point;
    bestNormal = normal;
  }
  if (best == std::numeric_limits<float>::infinity()) return false;
  ToAbsolute(actor, bestPoint, bestNormal, hitPoint, hitNormal);
  return true;
}

// ---------------------------------------------------------------------------
// TXLODActorCollection: levels

TXLODActorCollection::TXLODActorCollection(TXLODActor* actor) : actor_(actor) {}

// The levels go first because ClearLevels still uses the imposter builder to drop its imposters.
TXLODActorCollection::~TXLODActorCollection() {
  ClearLevels();
  imposterBuilder_.reset();
}

TXLODActorItem* TXLODActorCollection::AddLevel() {
  levels_.push_back(std::make_unique<TXLODActorItem>(this));
  // The index is set after the push, so the first level gets 0. Loading hands it to the actor to
  // select this level.
  levels_.back()->itemIndex_ = LevelCount() - 1;
  Prepared = false;
  return levels_.back().get();
}

TXLODActorItem* TXLODActorCollection::GetLevel(int32_t index) const {
  if (index < 0 || index >= LevelCount()) return nullptr;
  return levels_[size_t(index)].get();
}

// Compares floats exactly, so it finds a level only by the very values that were set. The maximum
// comes first in the arguments.
TXLODActorItem* TXLODActorCollection::FindLevel(float distanceMax, float distanceMin) const {
  for (const auto& level : levels_)
    if (level->DistanceMax() == distanceMax && level->DistanceMin() == distanceMin) return level.get();
  return nullptr;
}

// Drops what depends on the levels before the levels themselves: the octree built from their
// triangles, the imposters, and the level cached by each sharing actor.
void TXLODActorCollection::ClearLevels() {
  ReleaseOctree();
  if (imposterBuilder_) imposterBuilder_->ClearImposters();
  // The cached current level of each actor holding the variant may be one
  // of these.
  for (TXLODActor* actor : sharers_) actor->SetLODIndex(actor->LODIndex());
  while (!levels_.empty()) levels_.pop_back();
  Prepared = false;
}

void TXLODActorCollection::ReleaseDisplayLists() {
  for (const auto& level : levels_) level->ReleaseDisplayLists();
  Prepared = false;
}

// ---------------------------------------------------------------------------
// Level choice

int32_t TXLODActorCollection::LevelForDistance(float d2) const {
  // Searches from the far end, which relies on levels being ordered by rising minimum distance.
  // With minimums 0, 50 and 100, a distance of 60 arrives as 3600: 10000 is too large, 2500 fits,
  // so level 1 is chosen. Without a match the last index is returned, which is -1 when there are
  // no levels.
  for (int32_t i = LevelCount() - 1; i >= 0; --i)
    if (levels_[size_t(i)]->DistanceMin2() <= d2) return i;
  return LevelCount() - 1;
}

int32_t TXLODActorCollection::PoolLevelForDistance(float d2) const {
  // Applies one extra floor to all levels: below the actor's pool distance no level matches and
  // the last index is returned. Without an actor the floor is 0.
  const float poolMin2 = actor_ ? actor_->MeshPoolMinDist2() : 0;
  for (int32_t i = LevelCount() - 1; i >= 0; --i)
    if (d2 >= poolMin2 && d2 >= levels_[size_t(i)]->DistanceMin2()) return i;
  return LevelCount() - 1;
}

// Walks up to window levels past start and moves on whenever a level begins at or beyond the end
// of the current choice. For ranges 0-50, 20-60, 50-100 and 100-200, start 0 and window 3 skip the
// overlapping level 1, take level 2 and end at 3. A start outside the levels comes back unchanged.
int32_t TXLODActorCollection::NextLevelChain(int32_t start, int32_t window) const {
  if (start < 0 || start >= LevelCount()) return start;
  int32_t choice = start;
  // Added in 64 bits so that a very large window cannot overflow before it is cut to the last
  // level.
  const int32_t last = int32_t(std::min<int64_t>(int64_t(start) + window, LevelCount() - 1));
  for (int32_t i = start + 1; i <= last; ++i)
    if (levels_[size_t(i)]->DistanceMin2() >= levels_[size_t(choice)]->DistanceMax2()) choice = i;
  return choice;
}

// ---------------------------------------------------------------------------
// Bounds and picking of level 0

TVec3f TXLODActorCollection::GetHalfExtents() { return levels_.empty() ? kHalfUnit : levels_[0]->GetHalfExtents(); }

// Without levels this gives the same box as a level without mesh objects.
void TXLODActorCollection::GetBounds(TVec3f& min, TVec3f& max) {
  if (!levels_.empty()) return levels_[0]->GetBounds(min, max);
  min = Vec3fNegate(kHalfUnit);
  max = kHalfUnit;
}

void TXLODActorCollection::GetFrameBounds(int32_t frame, TVec3f& min, TVec3f& max) {
  if (!levels_.empty()) return levels_[0]->GetFrameBounds(frame, min, max);
  min = Vec3fNegate(kHalfUnit);
  max = kHalfUnit;
}

// Tests level 0 whatever CollisionLevelIndex says; that index only selects the triangles of the
// octree.
bool TXLODActorCollection::RayCastMesh(const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                                       TVector4f* hitNormal) {
  return !levels_.empty() && levels_[0]->RayCastMesh(rayStart, rayEnd, hitPoint, hitNormal);
}

// ---------------------------------------------------------------------------
// Octree

void TXLODActorCollection::BuildOctree(int32_t depth) {
  // Without levels no octree is made, and the octree casts then stop at CheckOctree.
  if (levels_.empty()) return;
  if (!octree_) octree_ = std::make_unique<TOctree>();
  TVec3f min, max;
  // The box comes from level 0 even when the triangles come from another level.
  levels_[0]->GetBounds(min, max);
  // An index outside the levels (from a file) falls back to level 0.
  TXLODActorItem* collision = GetLevel(CollisionLevelIndex);
  if (!collision) collision = levels_[0].get();
  const std::unique_ptr<TAffineVectorList> triangles = collision->MeshObjects().CollectTriangles(nullptr, nullptr);
  octree_->Build(min, max, depth, *triangles);
}

void TXLODActorCollection::ReleaseOctree() { octree_.reset(); }

// Returns the state as well as asserting, so the casts can still leave with false if the assertion
// handler returns.
bool TXLODActorCollection::CheckOctree() const {
  AssertionHandler(octree_ != nullptr, "Octree must have been prepared and setup before use.");
  return octree_ != nullptr;
}

bool TXLODActorCollection::OctreeRayCast(const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                                         TVector4f* hitNormal) {
  return OctreeRayCastTriangle(rayStart, rayEnd, hitPoint, hitNormal, nullptr);
}

// On a miss the outputs are left untouched. A non-null triangle must have room for three vertices,
// which are given in absolute space.
bool TXLODActorCollection::OctreeRayCastTriangle(const TVector4f& rayStart, const TVector4f& rayEnd,
                                                 TVector4f* hitPoint, TVector4f* hitNormal, TVec3f* triangle) {
  if (!CheckOctree()) return false;
  TVector4f start, end, point, normal;
  actor_->AbsoluteToLocal(Point4(rayStart), start);
  actor_->AbsoluteToLocal(Point4(rayEnd), end);
  TOctreeTriangleInfo info;
  if (!octree_->CastRay(start, Vec4fSubAsDirection(end, start), &point, &normal, &info)) return false;
  ToAbsolute(*actor_, point, normal, hitPoint, hitNormal);
  if (triangle)
    for (int i = 0; i < 3; ++i) triangle[i] = actor_->LocalToAbsoluteAffine(info.Vertex[i]);
  return true;
}

bool TXLODActorCollection::OctreeRayCastRange(const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                                              TVector4f* hitNormal, float minDistance, float maxDistance) {
  if (!CheckOctree()) return false;
  TVector4f start, end;
  actor_->AbsoluteToLocal(Point4(rayStart), start);
  actor_->AbsoluteToLocal(Point4(rayEnd), end);
  const TVector4f direction = Vec4fSubAsDirection(end, start);
  // Every triangle of the leaves on the ray: a nearer hit outside the
  // range must not hide one inside it.
  octree_->LeavesOnRay(octree_->RootNode.get(), start.xyz(), direction.xyz());
  const TAffineVectorList& list = octree_->TriangleList;
  float best = std::numeric_limits<float>::infinity();
  TVector4f bestPoint{}, bestNormal{};
  for (TOctreeNode* leaf : octree_->ResultList)
    for (int32_t k : leaf->TriArray) {
      TVector4f point, normal;
      // Each k is the position of a triangle's first vertex in the list, the other two following
      // it. A triangle listed in more than one leaf is harmless, as a repeat is not nearer than
      // the best.
      if (!RayTriangleIntersect(start, direction, list[k], list[k + 1], list[k + 2], &point, &normal)) continue;
      // The limits are absolute distances from rayStart, so the hit is measured in absolute space;
      // a scaled actor would give other numbers locally.
      const float d = Vec3fDistance(actor_->LocalToAbsoluteAffine(point.xyz()), rayStart.xyz());
      // Both limits are inclusive. With a range of 5 to 20 and hits at 3, 8 and 12, the 3 is
      // dropped and 8 wins.
      if (d < minDistance || d > maxDistance || !(d < best)) continue;
      best = d;
      bestPoint = point;
      bestNormal = normal;
    }
  if (best == std::numeric_limits<float>::infinity()) return false;
  ToAbsolute(*actor_, bestPoint, bestNormal, hitPoint, hitNormal);
  return true;
}

// ---------------------------------------------------------------------------
// Imposter

void TXLODActorCollection::SetImpostored(bool value) {
  // An unchanged value keeps the existing builder and its imposters.
  if (value == impostored_) return;
  impostored_ = value;
  imposterBuilder_.reset();  // clears its imposters
  if (!value) return;
  ImposterFrame = 0;
  // The variant is the builder's one owner (actors sharing it come and go).
  auto builder = std::make_unique<TKRTStaticImposterBuilder>();
  // Lends the builder the mesh library's pixel buffer, so builders of variants under one library
  // share it. Without an actor or a library the builder gets none here.
  if (actor_ && actor_->MeshObjectsLibrary) builder->SetPixelBuffer(&actor_->MeshObjectsLibrary->PixelBuffer());
  builder->SetSampleSize(64);
  builder->SetSamplingRatioBias(1.5f);
  // Relies on a new builder already having one corona, which is adjusted here instead of being
  // added.
  builder->Coronas().Items(0)->SetElevation(0);
  builder->Coronas().Items(0)->SetSamples(8);
  builder->SetLighting(TSIBLigthing::siblLocalLighting);
  builder->SetSamplesAlphaScale(1);
  builder->SetBackColor(TKRTColor(nullptr, {0, 0, 0, 0}));
  builder->BuildOffset().SetPoint(0, 0, 0);
  builder->ImposterOptions = ImposterOptionBit(impoAlphaTest) | ImposterOptionBit(impoRotated);
  builder->SetImposterReference(TImposterReference::irCenter);
  builder->AlphaTreshold = 0.3f;
  builder->Compression = tcNone;
  builder->MagFilter = maLinear;
  builder->MinFilter = miLinear;
  builder->SetMinDistance(0);
  // Stored only once fully set up, so an exception during the setup leaves the variant without a
  // builder instead of with a half-configured one.
  imposterBuilder_ = std::move(builder);
}

}  // namespace engine
