// Skinned mesh objects: weights, bone matrices, CPU skinning and the CPU
// and GPU draws; and the mesh-object list's operations over them.
//
// Sections:
//   weight table
//   bone matrices and CPU skinning
//   CPU draw, GPU draw
//   frame entry points, extents, appended triangles
//   lifecycle, checks, copies
//   TMeshObjectList skinning operations
#include "mesh/skinning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/maths/vectorgeometry.h"
#include "mesh/vectorfile.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/shader.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"

namespace engine {

// Running totals. Skin adds one to SkinPasses, and the frame draws add to SkinnedDraws and
// BonesUsed on entry, so a draw that then fails on a bad frame is still counted.
TSkinningStatistics SkinningStatistics;

namespace {

// The comma expression registers the class during static initialization and yields true; the
// constant exists for that side effect, hence maybe_unused.
[[maybe_unused]] const bool registeredSkinning = (RegisterPersistentClass<TSkinnedMeshObject>(), true);

// Slots per row a stream or caller may ask for.
constexpr int32_t kMaxBonesPerVertex = 64;
// Influences the GPU path sends.
constexpr int kGPUInfluences = 4;

}  // namespace

// Per-vertex and per-corner weights and bone indices (as floats) for the
// skinning shader, with the unskinned corner lists.
struct TSkinnedMeshObject::TGPUArrays {
  // The vertex lists run parallel to Vertices and serve indexed draws. The corner lists hold one
  // entry per triangle corner, because there normals and texture coordinates may have index lists
  // of their own.
  std::vector<TVector4f> vertexWeights, vertexBones, cornerWeights, cornerBones;
  std::vector<int32_t> vertexInfluences, cornerInfluences;
  TAffineVectorList cornerPositions, cornerNormals, cornerBinormals, cornerTangents;
};

TSkinnedMeshObject::TSkinnedMeshObject(TMeshObjectList* owner) : TMeshObject(owner) {}

// Defined here, where TGPUArrays is a complete type, since destroying the owned gpu_ needs its
// full definition.
TSkinnedMeshObject::~TSkinnedMeshObject() = default;

// ---------------------------------------------------------------------------
// Weight table

void TSkinnedMeshObject::RebuildTable(int32_t oldRows, int32_t oldBones) {
  // Lays the table out again after the row capacity or the slots per row have changed. The table
  // is row-major, so a new slot count moves each row but the first: with 2 slots, row 3 starts at
  // entry 6, with 4 slots at entry 12. The caller sets the new sizes first and passes the old
  // ones, which are needed to index the old layout. If either size is zero the table ends up
  // empty.
  std::vector<TVertexBoneWeight> old;
  old.swap(weights_);
  if (rowCapacity_ > 0 && bonesPerVertex_ > 0) {
    weights_.assign(size_t(rowCapacity_) * size_t(bonesPerVertex_), TVertexBoneWeight{});
    // Copies the overlap of both layouts. Entries outside it keep the default weight, and slots
    // beyond a smaller new count are dropped.
    const int32_t rows = std::min(oldRows, weightCount_), cols = std::min(oldBones, bonesPerVertex_);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        weights_[size_t(r) * size_t(bonesPerVertex_) + size_t(c)] = old[size_t(r) * size_t(oldBones) + size_t(c)];
  }
}

void TSkinnedMeshObject::SetWeightCount(int32_t n) {
  if (n == weightCount_) return;
  if (n < 0) throw EInvalidVectorFile("Negative weight count " + std::to_string(n));
  // Taken before weightCount_ changes, as this is the number of rows that hold data to carry over.
  const int32_t oldRows = std::min(rowCapacity_, weightCount_);
  weightCount_ = n;
  if (rowCapacity_ < n) {
    // Sixteen spare rows keep a caller that adds vertices one by one from rebuilding each time:
    // going from 0 to 100 rows allocates 116, so the next rebuild comes at 117. Shrinking keeps
    // the capacity.
    rowCapacity_ = n + 16;
    RebuildTable(oldRows, bonesPerVertex_);
  }
}

void TSkinnedMeshObject::SetBonesPerVertex(int32_t n) {
  if (n == bonesPerVertex_) return;
  // The upper limit stops a damaged stream from asking for a huge table, as the allocation is rows
  // times slots.
  if (n < 0 || n > kMaxBonesPerVertex) throw EInvalidVectorFile(std::to_string(n) + " bones per vertex");
  const int32_t oldBones = bonesPerVertex_;
  bonesPerVertex_ = n;
  RebuildTable(weightCount_, oldBones);
}

// Writes one influence. The row and slot must lie inside the current table, so SetWeightCount and
// SetBonesPerVertex come first. The bone number is stored unchecked; Validate compares it with the
// bone tracks later.
void TSkinnedMeshObject::SetVertexWeight(int32_t vertex, int32_t slot, int32_t bone, float weight) {
  if (vertex < 0 || vertex >= weightCount_ || slot < 0 || slot >= bonesPerVertex_)
    throw EInvalidVectorFile("Weight slot (" + std::to_string(vertex) + ", " + std::to_string(slot) +
                             ") outside the weight table");
  weights_[size_t(vertex) * size_t(bonesPerVertex_) + size_t(slot)] = {bone, weight};
}

void TSkinnedMeshObject::NormalizeWeights() {
  for (int32_t v = 0; v < weightCount_; ++v) {
    TVertexBoneWeight* row = &weights_[size_t(v) * size_t(bonesPerVertex_)];
    float sum = 0;
    for (int32_t s = 0; s < bonesPerVertex_; ++s) sum += row[s].Weight;
    if (sum == 0) {
      // Nothing to divide by: the first bone carries the vertex alone.
      if (bonesPerVertex_ > 0) row[0].Weight = 1;
      continue;
    }
    // Scales the row to a sum of 1: weights 2, 1, 1 become 0.5, 0.25, 0.25. SkinOne relies on
    // this, as it does not divide by the sum itself.
    for (int32_t s = 0; s < bonesPerVertex_; ++s) row[s].Weight /= sum;
  }
}

void TSkinnedMeshObject::SetAttribUnit(int index, int32_t unit) {
  // An unchanged unit returns early, which keeps the compiled lists.
  if (attribUnits_[index] == unit) return;
  attribUnits_[index] = unit;
  // The compiled lists have the texture unit numbers baked in, so they must be built again. The
  // arrays in gpu_ do not depend on the units and stay.
  DropDisplayLists();
}

void TSkinnedMeshObject::DropDisplayLists() {
  for (auto& list : displayLists_) list.reset();
}

// ---------------------------------------------------------------------------
// Bone matrices and CPU skinning

bool TSkinnedMeshObject::ComputeBoneMatrices(int32_t frame) {
  // Fills boneMatrices_ with the stored matrices of one frame, one per bone track. It returns
  // false as soon as a track lacks that frame; by then earlier entries may be overwritten, so
  // callers must give up and not skin with the result. A mesh without tracks succeeds with an
  // empty list.
  const int32_t bones = BoneTracks.Count();
  boneMatrices_.resize(size_t(bones));
  for (int32_t n = 0; n < bones; ++n) {
    const std::vector<TMat4f>& m = BoneTracks.GetItems(n)->GetLocalMatrices();
    if (frame < 0 || frame >= int32_t(m.size())) return false;
    boneMatrices_[size_t(n)] = m[size_t(frame)];
  }
  return true;
}

// Same contract as the single-frame version, but each bone is interpolated between frames a and b.
// Both frames are checked against each track before LerpMatrix reads them.
bool TSkinnedMeshObject::ComputeBoneMatrices(int32_t a, int32_t b, float t) {
  const int32_t bones = BoneTracks.Count();
  boneMatrices_.resize(size_t(bones));
  for (int32_t n = 0; n < bones; ++n) {
    const int32_t count = BoneTracks.GetItems(n)->TransformCount();
    if (a < 0 || a >= count || b < 0 || b >= count) return false;
    BoneTracks.LerpMatrix(boneMatrices_[size_t(n)], n, a, b, t);
  }
  return true;
}

namespace {

// Sums the row's influences on v (as a point or a direction) in order up
// to the first zero weight. A row whose weights sum to zero would collapse
// the vertex: its first bone then carries it with weight 1.
template <bool Point>
TVec3f SkinOne(const TVec3f& v, const TVertexBoneWeight* row, int32_t slots, const std::vector<TMat4f>& m) {
  const int32_t bones = int32_t(m.size());
  float sum = 0;
  int32_t used = 0;
  while (used < slots && row[used].Weight != 0) sum += row[used++].Weight;
  auto transform = [&](int32_t bone) {
    const TMat4f& b = m[size_t(bone)];
    return Point ? Vec3fTransformPoint(v, b) : Vec3fTransformDirection(v, b);
  };
  // Also reached when nonzero weights cancel out, such as 0.5 and -0.5. Without a valid first bone
  // the vector comes back unskinned.
  if (sum == 0) {
    if (slots == 0 || row[0].BoneID < 0 || row[0].BoneID >= bones) return v;
    return transform(row[0].BoneID);
  }
  TVec3f r{};
  for (int32_t s = 0; s < used; ++s) {
    const int32_t bone = row[s].BoneID;
    // A bone without a matrix adds nothing, and the remaining weights are not scaled up to make
    // good for it.
    if (bone < 0 || bone >= bones) continue;
    // The weighted results are added without a final division, so a point keeps its proper scale
    // when the row sums to 1: weights 0.75 and 0.25 place it a quarter of the way from the first
    // bone's result to the second's.
    r = Vec3fAddScaled(r, transform(bone), row[s].Weight);
  }
  return r;
}

}  // namespace

// Transforms the bind-pose vertices, and on request the normals, into the skinned lists.
// boneMatrices_ must already hold the wanted pose. With normals false, skinnedNormals_ keeps what
// an earlier pass left there.
void TSkinnedMeshObject::Skin(bool normals) {
  ++SkinningStatistics.SkinPasses;
  const int32_t n = Vertices.Count();
  skinnedPositions_.SetItemCount(n);
  // Positions are skinned all or none: a table with fewer rows than vertices leaves the whole mesh
  // in its bind pose, so parts of it cannot tear away from the rest.
  const bool weighted = bonesPerVertex_ > 0 && weightCount_ >= n;
  for (int32_t v = 0; v < n; ++v)
    skinnedPositions_[v] = weighted ? SkinOne<true>(Vertices[v], &weights_[size_t(v) * size_t(bonesPerVertex_)],
                                                    bonesPerVertex_, boneMatrices_)
                                    : Vertices[v];
  if (!normals) return;
  const int32_t nn = Normals.Count();
  skinnedNormals_.SetItemCount(nn);
  // Normal i uses weight row i, which assumes normals are stored in vertex order. Normals beyond
  // the table are copied as they are.
  for (int32_t i = 0; i < nn; ++i)
    skinnedNormals_[i] =
        bonesPerVertex_ > 0 && i < weightCount_
            ? SkinOne<false>(Normals[i], &weights_[size_t(i) * size_t(bonesPerVertex_)], bonesPerVertex_, boneMatrices_)
            : Normals[i];
}

// Skins binormals and tangents as directions with the matrices Skin has just used, so it runs
// after them. Entry i uses weight row i. The lists are created on first use, so meshes drawn
// without tangents do not pay for them.
void TSkinnedMeshObject::SkinTangents() {
  if (!skinnedBinormals_) skinnedBinormals_ = std::make_unique<TAffineVectorList>();
  if (!skinnedTangents_) skinnedTangents_ = std::make_unique<TAffineVectorList>();
  for (auto [from, to] :
       {std::pair{&Binormals(), skinnedBinormals_.get()}, std::pair{&Tangents(), skinnedTangents_.get()}}) {
    const int32_t n = from->Count();
    to->SetItemCount(n);
    for (int32_t i = 0; i < n; ++i)
      (*to)[i] = bonesPerVertex_ > 0 && i < weightCount_
                     ? SkinOne<false>((*from)[i], &weights_[size_t(i) * size_t(bonesPerVertex_)], bonesPerVertex_,
                                      boneMatrices_)
                     : (*from)[i];
  }
}

// The skinned draws use face group 0 alone. A mesh without groups, or whose first group is of
// another type, yields nullptr and draws nothing.
const TFGVertexNormalTexIndexList* TSkinnedMeshObject::DrawGroup() const {
  return FaceGroups.Count() > 0 ? dynamic_cast<const TFGVertexNormalTexIndexList*>(FaceGroups.GetItems(0)) : nullptr;
}

// An empty normal index list means that normals share the vertex indices. A non-empty one must be
// as long as the vertex index list, since k is not checked here.
int32_t TSkinnedMeshObject::NormalIndexAt(const TFGVertexNormalTexIndexList& g, int32_t k) const {
  return g.NormalIndexList.Count() > 0 ? g.NormalIndexList[k] : g.VertexIndexList[k];
}

int32_t TSkinnedMeshObject::TexIndexAt(const TFGVertexNormalTexIndexList& g, int32_t k) const {
  return g.TexCoordIndexList.Count() > 0 ? g.TexCoordIndexList[k] : g.VertexIndexList[k];
}

int32_t TSkinnedMeshObject::CornerCount() const {
  const TFGVertexNormalTexIndexList* g = DrawGroup();
  // Rounds down to whole triangles: 8 indices give 2 triangles and thus 6 corners.
  return g ? g->VertexIndexList.Count() / 3 * 3 : 0;
}

// ---------------------------------------------------------------------------
// CPU draw

void TSkinnedMeshObject::FillCorners(bool tangents) {
  // Expands the skinned lists to one entry per corner. OpenGL applies a single index to all
  // enabled arrays, while here a corner may use different numbers for its vertex and its normal.
  // DrawGroup must be non-null, and DrawCPU must have sized the position and normal corner lists.
  const TFGVertexNormalTexIndexList& g = *DrawGroup();
  const int32_t corners = CornerCount();
  for (int32_t k = 0; k < corners; ++k) {
    const int32_t vi = g.VertexIndexList[k], ni = NormalIndexAt(g, k);
    cornerPositions_[k] = skinnedPositions_[vi];
    // A normal index out of range falls back to the z axis, so the array stays complete.
    cornerNormals_[k] = ni >= 0 && ni < skinnedNormals_.Count() ? skinnedNormals_[ni] : TVec3f{0, 0, 1};
  }
  if (!tangents || !skinnedBinormals_ || !skinnedTangents_) return;
  if (!cornerBinormals_) cornerBinormals_ = std::make_unique<TAffineVectorList>();
  if (!cornerTangents_) cornerTangents_ = std::make_unique<TAffineVectorList>();
  cornerBinormals_->SetItemCount(corners);
  cornerTangents_->SetItemCount(corners);
  for (int32_t k = 0; k < corners; ++k) {
    // Binormals and tangents have no index list of their own and follow the vertex index.
    const int32_t vi = g.VertexIndexList[k];
    (*cornerBinormals_)[k] = vi < skinnedBinormals_->Count() ? (*skinnedBinormals_)[vi] : TVec3f{0, 0, 1};
    (*cornerTangents_)[k] = vi < skinnedTangents_->Count() ? (*skinnedTangents_)[vi] : TVec3f{1, 0, 0};
  }
}

// Skins on the CPU and draws the result. With cacheable set, the bone matrices for the frame are
// computed here and the skinned lists are reused while the same frame is drawn again. Otherwise
// the caller has already filled boneMatrices_ and each call skins anew.
void TSkinnedMeshObject::DrawCPU(TRenderContextInfo& ctx, int32_t frame, bool cacheable, bool tangents) {
  const TFGVertexNormalTexIndexList* group = DrawGroup();
  if (!group) return;
  const TFGVertexNormalTexIndexList& g = *group;
  const bool noColor = ctx.IgnoreMaterials;
  const int32_t corners = CornerCount();
  const int32_t n = Vertices.Count();
  // Detects that the mesh has changed size since the last draw. The corner lists matter just for
  // vertex arrays, so immediate mode does not test them.
  if (skinnedPositions_.Count() != n || skinnedNormals_.Count() != Normals.Count() ||
      (UseVertexArrays && cornerPositions_.Count() != corners)) {
    skinnedPositions_.SetItemCount(n);
    skinnedNormals_.SetItemCount(Normals.Count());
    cornerPositions_.SetItemCount(corners);
    cornerNormals_.SetItemCount(corners);
    cornerTexCoords_.SetItemCount(corners);
    for (int32_t k = 0; k < corners; ++k) {
      const int32_t ti = TexIndexAt(g, k);
      // Texture coordinates are not affected by skinning, so they are expanded here once and not
      // per frame.
      cornerTexCoords_[k] = ti >= 0 && ti < TexCoords.Count() ? TexCoords[ti] : TVec3f{};
    }
    // The resized lists no longer hold the cached frame, so it must be skinned again.
    ForgetCache();
  }
  // A pass without materials skins positions alone. Reusing its lists for a pass with materials
  // would draw stale normals.
  if (noColor != cachedNoColor_) ForgetCache();
  if (!cacheable || frame != cachedFrame_) {
    if (cacheable && !ComputeBoneMatrices(frame)) return;
    Skin(!noColor);
    if (tangents && !noColor) SkinTangents();
  }
  // Reported extensions are used when their entry points were loaded too.
  const bool lock = GLCaps.EXT_compiled_vertex_array && glLockArraysEXT && glUnlockArraysEXT;
  const bool multi = GLCaps.ARB_multitexture && glClientActiveTextureARB && glMultiTexCoord3fvARB;
  if (UseVertexArrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    if (noColor) {
      // Positions are the one attribute here, so the vertex index list can drive the draw directly
      // without expanding corners.
      glVertexPointer(3, GL_FLOAT, 0, skinnedPositions_.List());
      if (lock) glLockArraysEXT(0, n);
      glDrawElements(GL_TRIANGLES, corners, GL_UNSIGNED_INT, g.VertexIndexList.List());
      if (lock) glUnlockArraysEXT();
    } else {
      FillCorners(tangents);
      glVertexPointer(3, GL_FLOAT, 0, cornerPositions_.List());
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, cornerNormals_.List());
      MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
      // Sends the first two floats of each three-float entry; the stride steps over the third.
      MappedTexCoordPointer(2, GL_FLOAT, sizeof(TVec3f), cornerTexCoords_.List());
      const bool tangentArrays = tangents && multi && cornerBinormals_ && cornerTangents_;
      if (tangentArrays) {
        glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + BinormalSetIndex));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, cornerBinormals_->List());
        glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + TangentSetIndex));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, cornerTangents_->List());
        // The active client unit is global state that later texture coordinate calls depend on, so
        // it returns to unit 0.
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
      }
      if (lock) glLockArraysEXT(0, corners);
      glDrawArrays(GL_TRIANGLES, 0, corners);
      if (lock) glUnlockArraysEXT();
      if (tangentArrays) {
        for (int32_t unit : {BinormalSetIndex, TangentSetIndex}) {
          glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
          glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
      }
      MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_NORMAL_ARRAY);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
  } else {
    const bool tangentCoords = tangents && multi && skinnedBinormals_ && skinnedTangents_;
    glBegin(GL_TRIANGLES);
    for (int32_t k = 0; k < corners; ++k) {
      // glVertex emits the corner with the current attributes, so the normal and texture
      // coordinates must be set before it.
      const int32_t vi = g.VertexIndexList[k];
      if (!noColor) {
        const int32_t ni = NormalIndexAt(g, k), ti = TexIndexAt(g, k);
        if (ni >= 0 && ni < skinnedNormals_.Count()) glNormal3fv(&skinnedNormals_[ni].x);
        if (ti >= 0 && ti < TexCoords.Count()) MappedTexCoord2fv(&TexCoords[ti].x);
        if (tangentCoords && vi < skinnedBinormals_->Count() && vi < skinnedTangents_->Count()) {
          glMultiTexCoord3fvARB(GLenum(GL_TEXTURE0_ARB + BinormalSetIndex), &(*skinnedBinormals_)[vi].x);
          glMultiTexCoord3fvARB(GLenum(GL_TEXTURE0_ARB + TangentSetIndex), &(*skinnedTangents_)[vi].x);
        }
      }
      glVertex3fv(&skinnedPositions_[vi].x);
    }
    glEnd();
  }
  // Interpolated poses have no frame number. They store -1, which equals no valid frame, so the
  // next cacheable draw skins again.
  cachedFrame_ = cacheable ? frame : -1;
  cachedNoColor_ = noColor;
}

// ---------------------------------------------------------------------------
// GPU draw

void TSkinnedMeshObject::BuildGPUArrays(bool) {
  // Copies bind-pose geometry, weights and bone numbers into arrays the shader can read. None of
  // it depends on the frame, as the pose arrives through the bone matrix uniform. DrawGPU builds
  // this once and reuses it; Clear and Assign drop it.
  gpu_ = std::make_unique<TGPUArrays>();
  const int32_t n = Vertices.Count();
  const int32_t slots = std::min(bonesPerVertex_, kGPUInfluences);
  // Packs one weight row into two four-component vectors and returns the slots used. Bone 3 at 0.7
  // and bone 5 at 0.3 give w = (0.7, 0.3, 0, 0) and b = (3, 5, 0, 0). Vertices beyond the table
  // get zeros.
  auto row = [&](int32_t v, TVector4f& w, TVector4f& b) {
    w = b = {};
    int32_t used = 0;
    if (v >= weightCount_ || bonesPerVertex_ == 0) return used;
    const TVertexBoneWeight* r = &weights_[size_t(v) * size_t(bonesPerVertex_)];
    float sum = 0;
    // Stops at the first zero weight, as SkinOne does, but after four influences at the latest.
    // Weights past the fourth are dropped and the rest are not rescaled.
    while (used < slots && r[used].Weight != 0) {
      w[used] = r[used].Weight, b[used] = float(r[used].BoneID), sum += r[used].Weight;
      ++used;
    }
    // A row without a bone sends bone 0 with weight 0, so the shader never
    // indexes outside its matrices.
    if (sum == 0 && bonesPerVertex_ > 0)
      w = {r[0].BoneID >= 0 ? 1.0f : 0.0f, 0, 0, 0}, b = {float(std::max(r[0].BoneID, 0)), 0, 0, 0}, used = 1;
    return used;
  };
  gpu_->vertexWeights.resize(size_t(n));
  gpu_->vertexBones.resize(size_t(n));
  gpu_->vertexInfluences.resize(size_t(n));
  for (int32_t v = 0; v < n; ++v)
    gpu_->vertexInfluences[size_t(v)] = row(v, gpu_->vertexWeights[size_t(v)], gpu_->vertexBones[size_t(v)]);
  const TFGVertexNormalTexIndexList& g = *DrawGroup();
  const int32_t corners = CornerCount();
  gpu_->cornerWeights.resize(size_t(corners));
  gpu_->cornerBones.resize(size_t(corners));
  gpu_->cornerInfluences.resize(size_t(corners));
  gpu_->cornerPositions.SetItemCount(corners);
  gpu_->cornerNormals.SetItemCount(corners);
  // Tangent data is taken when there is exactly one entry per vertex, because the loop below reads
  // it by vertex index without a range check.
  const bool tangents = TangentSpaceBuilt && Binormals().Count() == n && Tangents().Count() == n;
  if (tangents) gpu_->cornerBinormals.SetItemCount(corners), gpu_->cornerTangents.SetItemCount(corners);
  // This list is shared with the CPU draw, which fills it by the same rule.
  if (cornerTexCoords_.Count() != corners) cornerTexCoords_.SetItemCount(corners);
  for (int32_t k = 0; k < corners; ++k) {
    const int32_t vi = g.VertexIndexList[k], ni = NormalIndexAt(g, k), ti = TexIndexAt(g, k);
    gpu_->cornerWeights[size_t(k)] = gpu_->vertexWeights[size_t(vi)];
    gpu_->cornerBones[size_t(k)] = gpu_->vertexBones[size_t(vi)];
    gpu_->cornerInfluences[size_t(k)] = gpu_->vertexInfluences[size_t(vi)];
    gpu_->cornerPositions[k] = Vertices[vi];
    gpu_->cornerNormals[k] = ni >= 0 && ni < Normals.Count() ? Normals[ni] : TVec3f{0, 0, 1};
    cornerTexCoords_[k] = ti >= 0 && ti < TexCoords.Count() ? TexCoords[ti] : TVec3f{};
    if (tangents) gpu_->cornerBinormals[k] = Binormals()[vi], gpu_->cornerTangents[k] = Tangents()[vi];
  }
}

// Sends the bone matrices to the active shader and draws the bind-pose geometry, through a
// compiled list where possible. With matricesOnly the matrices are computed but not uploaded, so
// no shader is needed. With matricesReady the caller has already filled boneMatrices_.
void TSkinnedMeshObject::DrawGPU(TRenderContextInfo& ctx, int32_t frame, bool matricesOnly, bool tangents,
                                 bool matricesReady) {
  const TFGVertexNormalTexIndexList* group = DrawGroup();
  if (!group) return;
  const bool noColor = ctx.IgnoreMaterials;
  if (matricesOnly) {
    if (!matricesReady && !ComputeBoneMatrices(frame)) return;
  } else {
    TKRTStateCache* cache = ctx.StateCache;
    TKRTShader* shader = cache ? cache->GetTopShader() : nullptr;
    // The vertices move in the shader, so without an enabled one nothing is drawn.
    if (!shader || !shader->Enabled()) return;
    // A location supplied by the state cache wins. Otherwise the name is looked up and kept, and a
    // failed lookup is tried again on the next draw.
    if (cache->ShaderUniformLocation >= 0)
      uniformLocation_ = cache->ShaderUniformLocation;
    else if (uniformLocation_ < 0)
      uniformLocation_ = shader->GetUniformLocation(BoneMatrixUniformName);
    if (uniformLocation_ < 0 || !glUniformMatrix4fvARB) return;
    if (noColor != cachedNoColor_) ForgetCache();
    // Drawing the same frame again skips the matrix computation. The upload below still takes
    // place, since another object may have filled the shader's uniform meanwhile.
    if (!matricesReady && frame != cachedFrame_ && !ComputeBoneMatrices(frame)) return;
    if (!boneMatrices_.empty())
      glUniformMatrix4fvARB(uniformLocation_, GLsizei(boneMatrices_.size()), GL_FALSE,
                            reinterpret_cast<const GLfloat*>(boneMatrices_.data()));
  }
  // One list for each set of attributes: 0 with materials, 1 with tangents as well, 2 for
  // positions and skinning data alone.
  const int slot = noColor ? 2 : (tangents ? 1 : 0);
  auto remember = [&] {
    // Matrices supplied by the caller belong to no single frame, so they must not be taken for a
    // cached one.
    cachedFrame_ = matricesReady ? -1 : frame;
    cachedNoColor_ = noColor;
  };
  std::unique_ptr<TKRTListHandle>& list = displayLists_[slot];
  // The list holds no matrices, so one list serves all frames; the uniform set above supplies the
  // pose.
  if (CompileDisplayLists && list && list->Name() != 0) {
    glCallList(list->Name());
    remember();
    return;
  }
  GLuint listName = 0;
  // A list cannot be compiled while another is: inside one, draw directly.
  GLint compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &compiling);
  if (CompileDisplayLists && compiling == 0) {
    list = std::make_unique<TKRTListHandle>();
    list->Allocate();
    listName = list->Name();
    // If no name could be allocated, listName stays 0 and the code below draws directly instead of
    // recording.
    if (listName) glNewList(listName, GL_COMPILE);
  }
  if (!gpu_) BuildGPUArrays(CompileDisplayLists);
  const TFGVertexNormalTexIndexList& g = *group;
  const int32_t corners = CornerCount();
  // Weights and bone numbers travel as four-component texture coordinates. Without multitexture
  // there is no channel for them, and neither branch below draws.
  const bool multi = GLCaps.ARB_multitexture && glClientActiveTextureARB && glMultiTexCoord4fvARB;
  const GLenum unitW = GLenum(GL_TEXTURE0_ARB + attribUnits_[0]), unitB = GLenum(GL_TEXTURE0_ARB + attribUnits_[1]);
  const bool tangentData = tangents && gpu_->cornerBinormals.Count() == corners && corners > 0;
  // While a list is being compiled, pointer and enable calls on client arrays take effect at once,
  // and the draw call copies the array contents into the list. The arrays are therefore not needed
  // when the list is replayed.
  if (UseVertexArrays && multi) {
    auto attribArray = [&](GLenum unit, GLint size, const void* data) {
      glClientActiveTextureARB(unit);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(size, GL_FLOAT, 0, data);
    };
    auto disable = [&](GLenum unit) {
      glClientActiveTextureARB(unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    };
    glEnableClientState(GL_VERTEX_ARRAY);
    // The vertex, weight and bone arrays all run parallel to Vertices here, so the index list can
    // be used as it is.
    if (noColor) {
      glVertexPointer(3, GL_FLOAT, 0, Vertices.List());
      attribArray(unitW, 4, gpu_->vertexWeights.data());
      attribArray(unitB, 4, gpu_->vertexBones.data());
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      glDrawElements(GL_TRIANGLES, corners, GL_UNSIGNED_INT, g.VertexIndexList.List());
      disable(unitW), disable(unitB);
    } else {
      glVertexPointer(3, GL_FLOAT, 0, gpu_->cornerPositions.List());
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, gpu_->cornerNormals.List());
      MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
      MappedTexCoordPointer(2, GL_FLOAT, sizeof(TVec3f), cornerTexCoords_.List());
      attribArray(unitW, 4, gpu_->cornerWeights.data());
      attribArray(unitB, 4, gpu_->cornerBones.data());
      if (tangentData) {
        attribArray(GLenum(GL_TEXTURE0_ARB + BinormalSetIndex), 3, gpu_->cornerBinormals.List());
        attribArray(GLenum(GL_TEXTURE0_ARB + TangentSetIndex), 3, gpu_->cornerTangents.List());
      }
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      glDrawArrays(GL_TRIANGLES, 0, corners);
      disable(unitW), disable(unitB);
      if (tangentData)
        disable(GLenum(GL_TEXTURE0_ARB + BinormalSetIndex)), disable(GLenum(GL_TEXTURE0_ARB + TangentSetIndex));
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_NORMAL_ARRAY);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
  } else if (multi) {
    glBegin(GL_TRIANGLES);
    for (int32_t k = 0; k < corners; ++k) {
      const int32_t vi = g.VertexIndexList[k];
      if (!noColor) {
        glNormal3fv(&gpu_->cornerNormals[k].x);
        MappedTexCoord2fv(&cornerTexCoords_[k].x);
        if (tangentData) {
          glMultiTexCoord3fvARB(GLenum(GL_TEXTURE0_ARB + BinormalSetIndex), &gpu_->cornerBinormals[k].x);
          glMultiTexCoord3fvARB(GLenum(GL_TEXTURE0_ARB + TangentSetIndex), &gpu_->cornerTangents[k].x);
        }
      }
      // The per-vertex entries equal the corner entries for the same corner, so immediate mode
      // reads them through the vertex index.
      glMultiTexCoord4fvARB(unitW, &gpu_->vertexWeights[size_t(vi)].x);
      glMultiTexCoord4fvARB(unitB, &gpu_->vertexBones[size_t(vi)].x);
      glVertex3fv(&Vertices[vi].x);
    }
    glEnd();
  }
  if (listName) {
    glEndList();
    // GL_COMPILE records without drawing, so the new list has to be called once for this draw to
    // appear.
    glCallList(listName);
  }
  remember();
}

// ---------------------------------------------------------------------------
// Frame entry points

namespace {

// Bit 1 (value 2) of the shader features selects GPU skinning and bit 0 asks for tangents. Without
// a state cache both are off, which leads to the CPU draw.
bool UsesGPU(const TRenderContextInfo& ctx) { return ctx.StateCache && (ctx.StateCache->ShaderFeatures & 2); }
bool UsesTangents(const TRenderContextInfo& ctx) { return ctx.StateCache && (ctx.StateCache->ShaderFeatures & 1); }

}  // namespace

void TSkinnedMeshObject::Draw(TRenderContextInfo& ctx) {
  if (DrawInterpolate)
    DrawFrames(DrawFrameA, DrawFrameB, DrawLerp, ctx);
  else
    DrawFrame(DrawFrameA, ctx);
}

void TSkinnedMeshObject::DrawFrame(int32_t frame, TRenderContextInfo& ctx) {
  ++SkinningStatistics.SkinnedDraws;
  SkinningStatistics.BonesUsed += BoneTracks.Count();
  if (UsesGPU(ctx))
    DrawGPU(ctx, frame, false, UsesTangents(ctx), false);
  else
    DrawCPU(ctx, frame, true, UsesTangents(ctx));
}

// Draws a pose between two frames. The matrices are computed up front, so the draw gets frame -1
// and is told not to compute or cache them.
void TSkinnedMeshObject::DrawFrames(int32_t a, int32_t b, float t, TRenderContextInfo& ctx) {
  ++SkinningStatistics.SkinnedDraws;
  SkinningStatistics.BonesUsed += BoneTracks.Count();
  if (!ComputeBoneMatrices(a, b, t)) return;
  if (UsesGPU(ctx))
    DrawGPU(ctx, -1, false, UsesTangents(ctx), true);
  else
    DrawCPU(ctx, -1, false, UsesTangents(ctx));
}

// Takes the two frames in the opposite order to DrawFrames: DrawBlended(5, 4, 0.25, ctx) draws
// frames 4 to 5 at 0.25.
void TSkinnedMeshObject::DrawBlended(int32_t b, int32_t a, float t, TRenderContextInfo& ctx) {
  DrawFrames(a, b, t, ctx);
}

// Blends two interpolated poses bone by bone. Both frame pairs use the same t; blend then mixes
// the two results.
void TSkinnedMeshObject::DrawBlended2(int32_t a1, int32_t b1, int32_t a2, int32_t b2, float t, float blend,
                                      TRenderContextInfo& ctx) {
  ++SkinningStatistics.SkinnedDraws;
  SkinningStatistics.BonesUsed += BoneTracks.Count();
  const int32_t bones = BoneTracks.Count();
  std::vector<TMat4f> q;
  if (!ComputeBoneMatrices(a1, b1, t)) return;
  // The second computation overwrites boneMatrices_, so the first pose has to be saved.
  q = boneMatrices_;
  if (!ComputeBoneMatrices(a2, b2, t)) return;
  for (int32_t n = 0; n < bones; ++n)
    boneMatrices_[size_t(n)] = Mat4fLerp(boneMatrices_[size_t(n)], q[size_t(n)], blend);
  if (UsesGPU(ctx))
    DrawGPU(ctx, -1, false, UsesTangents(ctx), true);
  else
    DrawCPU(ctx, -1, false, UsesTangents(ctx));
}

// Draws the frame once with and once without materials, so that the GPU path compiles a list for
// each case when lists are enabled. These are real draw calls and need a current context. The
// caller's IgnoreMaterials flag is put back afterwards.
void TSkinnedMeshObject::PrecompileFrame(TRenderContextInfo& ctx, int32_t frame, bool matricesOnly) {
  const bool saved = ctx.IgnoreMaterials;
  for (bool noColor : {false, true}) {
    ctx.IgnoreMaterials = noColor;
    if (UsesGPU(ctx))
      DrawGPU(ctx, frame, matricesOnly, UsesTangents(ctx), false);
    else
      DrawCPU(ctx, frame, true, UsesTangents(ctx));
  }
  ctx.IgnoreMaterials = saved;
}

void TSkinnedMeshObject::AppendSkinnedTriangles(int32_t frame, const TMat4f& m, TVec3f* positions, TVec3f* normals,
                                                TVec3f* texCoords, int32_t& index) {
  if (!ComputeBoneMatrices(frame)) return;
  // Frame -1 tells the other overload to use the matrices just computed.
  AppendSkinnedTriangles(-1, -1, 0, m, positions, normals, texCoords, index);
}

// Writes the skinned triangles, transformed by m, into the caller's arrays from index on, and
// advances index by the corner count, so several meshes can be appended in turn. The arrays need
// room for CornerCount() more entries. Normals and texture coordinates may be null. If a frame is
// invalid or there is no drawable group, index stays unchanged.
void TSkinnedMeshObject::AppendSkinnedTriangles(int32_t a, int32_t b, float t, const TMat4f& m, TVec3f* positions,
                                                TVec3f* normals, TVec3f* texCoords, int32_t& index) {
  // a = -1: the bone matrices are already computed.
  if (a >= 0 && !ComputeBoneMatrices(a, b, t)) return;
  const TFGVertexNormalTexIndexList* group = DrawGroup();
  if (!group) return;
  // The lists being overwritten are those the CPU draw caches, and boneMatrices_ has changed too.
  // Without this the next draw of the cached frame would show the wrong pose.
  ForgetCache();
  Skin(normals != nullptr);
  const int32_t corners = CornerCount();
  for (int32_t k = 0; k < corners; ++k, ++index) {
    const int32_t vi = group->VertexIndexList[k];
    positions[index] = Vec3fTransformPoint(skinnedPositions_[vi], m);
    if (normals) {
      const int32_t ni = NormalIndexAt(*group, k);
      normals[index] =
          ni >= 0 && ni < skinnedNormals_.Count() ? Vec3fTransformDirection(skinnedNormals_[ni], m) : TVec3f{0, 0, 1};
    }
    if (texCoords) {
      const int32_t ti = TexIndexAt(*group, k);
      texCoords[index] = ti >= 0 && ti < TexCoords.Count() ? TexCoords[ti] : TVec3f{};
    }
  }
}

// Bounds all skinned vertices of one frame, including those no triangle uses. For an invalid frame
// the box stays inverted, with min at plus and max at minus infinity, so merging it into another
// box changes nothing.
void TSkinnedMeshObject::ComputeFrameExtents(int32_t frame, TVec3f& min, TVec3f& max) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  min = {inf, inf, inf};
  max = {-inf, -inf, -inf};
  if (!ComputeBoneMatrices(frame)) return;
  // Skinning here replaces the pose the draws may have cached.
  ForgetCache();
  Skin(false);
  skinnedPositions_.ComputeBounds(min, max);
}

// ---------------------------------------------------------------------------
// Lifecycle, checks, copies

void TSkinnedMeshObject::ComputeTangentSpace() {
  // Creates the lists empty, without skinning anything. SkinTangents sizes the skinned pair and
  // FillCorners the corner pair when a draw asks for tangents.
  TMeshObject::ComputeTangentSpace();
  if (!skinnedBinormals_) skinnedBinormals_ = std::make_unique<TAffineVectorList>();
  if (!skinnedTangents_) skinnedTangents_ = std::make_unique<TAffineVectorList>();
  if (!cornerBinormals_) cornerBinormals_ = std::make_unique<TAffineVectorList>();
  if (!cornerTangents_) cornerTangents_ = std::make_unique<TAffineVectorList>();
}

void TSkinnedMeshObject::ResetTangentSpace() {
  TMeshObject::ResetTangentSpace();
  if (!skinnedBinormals_) skinnedBinormals_ = std::make_unique<TAffineVectorList>();
  if (!skinnedTangents_) skinnedTangents_ = std::make_unique<TAffineVectorList>();
  if (!cornerBinormals_) cornerBinormals_ = std::make_unique<TAffineVectorList>();
  if (!cornerTangents_) cornerTangents_ = std::make_unique<TAffineVectorList>();
}

void TSkinnedMeshObject::Clear() {
  TMeshObject::Clear();
  // The sizes must be reset together with the table. A capacity left over would let SetWeightCount
  // accept rows that have no storage.
  weightCount_ = bonesPerVertex_ = rowCapacity_ = 0;
  weights_.clear();
  BoneTracks.Clear();
  // The last four lists exist once tangents have been used, so their pointers may be null.
  for (TAffineVectorList* l :
       {&skinnedPositions_, &skinnedNormals_, &cornerPositions_, &cornerNormals_, &cornerTexCoords_,
        skinnedBinormals_.get(), skinnedTangents_.get(), cornerBinormals_.get(), cornerTangents_.get()})
    if (l) l->RemoveAllItems();
  ForgetCache();
  boneMatrices_.clear();
  // The lists and gpu_ hold copies of the old geometry and would go on drawing it.
  DropDisplayLists();
  gpu_.reset();
}

// Throws EInvalidVectorFile when weights or bone tracks do not fit the mesh. A mesh without
// weights or vertices skips the weight checks, but its tracks are still checked.
void TSkinnedMeshObject::Validate() const {
  TMeshObject::Validate();
  const auto fail = [this](const std::string& what) {
    throw EInvalidVectorFile("Mesh object \"" + Name + "\": " + what);
  };
  const int32_t n = Vertices.Count(), bones = BoneTracks.Count();
  if (bonesPerVertex_ > 0 && n > 0) {
    if (weightCount_ < n) fail(std::to_string(weightCount_) + " weight rows for " + std::to_string(n) + " vertices");
    for (int32_t v = 0; v < weightCount_; ++v)
      for (int32_t s = 0; s < bonesPerVertex_; ++s) {
        const TVertexBoneWeight& w = VertexWeight(v, s);
        // The first slot carries a vertex whose weights sum to zero; a row
        // that starts with no bone is a vertex without weights (skinning
        // leaves it where it is).
        if (s > 0 && w.Weight == 0) break;
        if (s == 0 && w.BoneID == -1 && w.Weight == 0) break;
        // Bone numbers index boneMatrices_, which has one entry per track: with 20 tracks, 0 to 19
        // are valid.
        if (w.BoneID < 0 || w.BoneID >= bones)
          fail("vertex " + std::to_string(v) + " weighs bone " + std::to_string(w.BoneID) + " of " +
               std::to_string(bones));
      }
  }
  // Each track must cover all FrameCount frames, because computing a pose fails as soon as one
  // track is short.
  for (int32_t b = 0; b < bones; ++b)
    if (BoneTracks.GetItems(b)->TransformCount() < FrameCount)
      fail("bone track " + std::to_string(b) + " holds " + std::to_string(BoneTracks.GetItems(b)->TransformCount()) +
           " of " + std::to_string(FrameCount) + " frames");
}

void TSkinnedMeshObject::Assign(const TPersistent* source) {
  TMeshObject::Assign(source);
  const auto* src = dynamic_cast<const TSkinnedMeshObject*>(source);
  // The base class has copied the common part by now. A source that is not skinned has nothing
  // more to give, and existing skinning data stays.
  if (!src || src == this) return;
  weights_ = src->weights_;
  weightCount_ = src->weightCount_;
  // The capacity goes with the table, whose size is capacity times slots.
  rowCapacity_ = src->rowCapacity_;
  bonesPerVertex_ = src->bonesPerVertex_;
  BoneTracks.Assign(&src->BoneTracks);
  FrameCount = src->FrameCount;
  UseVertexArrays = src->UseVertexArrays;
  CompileDisplayLists = src->CompileDisplayLists;
  BoneMatrixUniformName = src->BoneMatrixUniformName;
  std::copy(std::begin(src->attribUnits_), std::end(src->attribUnits_), attribUnits_);
  // Cached poses, display lists and gpu_ are derived data. They are dropped here and not copied,
  // and the next draw builds them from the new contents.
  ForgetCache();
  DropDisplayLists();
  gpu_.reset();
}

// ---------------------------------------------------------------------------
// TMeshObjectList skinning operations

void TMeshObjectList::SetSkinAttribUnit1(int32_t unit) {
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* s = dynamic_cast<TSkinnedMeshObject*>(GetItems(i))) s->SetSkinAttribUnit1(unit);
}

void TMeshObjectList::SetSkinAttribUnit2(int32_t unit) {
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* s = dynamic_cast<TSkinnedMeshObject*>(GetItems(i))) s->SetSkinAttribUnit2(unit);
}

void TMeshObjectList::SetSkinAttribUnit3(int32_t unit) {
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* s = dynamic_cast<TSkinnedMeshObject*>(GetItems(i))) s->SetSkinAttribUnit3(unit);
}

// Adds up the bone tracks of the skinned objects; other mesh objects count as zero.
int32_t TMeshObjectList::TotalBoneCount() const {
  int32_t sum = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* s = dynamic_cast<const TSkinnedMeshObject*>(GetItems(i))) sum += s->BoneTracks.Count();
  return sum;
}

// Looks at item 0 alone. The result is nullptr for an empty list and also when item 0 is not
// skinned, even if a later item is.
TSkinnedMeshObject* FirstSkinned(TMeshObjectList& list) {
  return list.Count() > 0 ? dynamic_cast<TSkinnedMeshObject*>(list.GetItems(0)) : nullptr;
}

}  // namespace engine
