/*
 * Loads, saves, measures, ray-tests and draws a scene object made of a list of mesh objects and a
 * skeleton. Loading picks a vector file class by file name, lets it fill the list, validates the
 * result and ends in MarkStructureChanged. That method is the centre of invalidation: it resets
 * the stored half extents, drops the material cache and notifies the face groups, so changes to
 * geometry or libraries must reach it. RenderContent rebuilds the cache on demand and passes both
 * libraries on through the render context. The libraries are referenced, not owned, and
 * Notification clears the pointers when one goes away.
 */
#include "mesh/basemesh.h"

#include <cmath>
#include <limits>

#include "base/files/fileio.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/silhouette.h"
#include "mesh/skeleton.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/scene.h"

namespace engine {

TKRTBaseMesh::TKRTBaseMesh(TComponent* owner)
    : TKRTSceneObject(owner),
      scaling_(std::make_unique<TKRTCoordinates>(this, TVector4f{1, 1, 1, 1})),
      meshObjects_(std::make_unique<TMeshObjectList>(this)),
      skeleton_(std::make_unique<TSkeleton>(this)) {
  IncludeStyle(int(TKRTObjectStyle::osDoesTemperWithColorsOrFaceWinding));
}

TKRTBaseMesh::~TKRTBaseMesh() {
  // The connectivity goes while the mesh data still exists. The material cache must also be
  // dropped before the mesh objects, since dropping it calls into them.
  connectivity_.reset();
  DropMaterialCache();
  // The component base unlinks the libraries' free notifications.
  skeleton_.reset();
  meshObjects_.reset();
}

// ---------------------------------------------------------------------------
// Properties

void TKRTBaseMesh::SetNormalsOrientation(TMeshNormalsOrientation value) {
  // The orientation decides the winding when drawing and is handed to readers before a load.
  // Normals already loaded are not recomputed here.
  if (value == normalsOrientation_) return;
  normalsOrientation_ = value;
  MarkStructureChanged();
}

void TKRTBaseMesh::SetMaterialLibrary(TKRTMaterialLibrary* value) {
  if (value == materialLibrary_) return;
  // The cached materials belong to the old library, so they are let go before its textures are
  // freed and the pointer changes.
  DropMaterialCache();
  if (materialLibrary_) {
    materialLibrary_->FreeTextureHandles();
    RemoveFreeNotification(materialLibrary_);
  }
  materialLibrary_ = value;
  if (value) FreeNotification(value);
  MarkStructureChanged();
}

void TKRTBaseMesh::SetLightmapLibrary(TKRTMaterialLibrary* value) {
  if (value == lightmapLibrary_) return;
  if (lightmapLibrary_) {
    lightmapLibrary_->FreeTextureHandles();
    // One library may serve both roles. While it is still the material library its free
    // notification has to stay, or materialLibrary_ would dangle after the library's destruction.
    if (lightmapLibrary_ != materialLibrary_) RemoveFreeNotification(lightmapLibrary_);
  }
  lightmapLibrary_ = value;
  if (value) FreeNotification(value);
  MarkStructureChanged();
}

void TKRTBaseMesh::SetUseMeshMaterials(bool value) {
  if (value == useMeshMaterials_) return;
  useMeshMaterials_ = value;
  if (!value) DropMaterialCache();
  MarkStructureChanged();
}

// Takes ownership and frees the former connectivity. BuildSilhouette uses the one set here; with
// null it goes back to building a temporary one per call.
void TKRTBaseMesh::SetConnectivity(std::unique_ptr<TKRTBaseMeshConnectivity> value) {
  connectivity_ = std::move(value);
}

void TKRTBaseMesh::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) {
    if (component == materialLibrary_) {
      // The library is going: its materials are no longer to be touched.
      DropMaterialCache();
      materialLibrary_ = nullptr;
      MarkStructureChanged();
    } else if (component == lightmapLibrary_) {
      lightmapLibrary_ = nullptr;
      MarkStructureChanged();
    }
  }
  TKRTSceneObject::Notification(component, operation);
}

void TKRTBaseMesh::ReleaseGLResources() {
  if (materialLibrary_) materialLibrary_->FreeTextureHandles();
  if (lightmapLibrary_) lightmapLibrary_->FreeTextureHandles();
  TKRTSceneObject::ReleaseGLResources();
}

// Called from RenderContent when no cache is valid. An existing cache is dropped first, so the
// mesh objects never hold materials from two builds.
void TKRTBaseMesh::BuildMaterialCache() {
  DropMaterialCache();
  GetMeshObjects().CacheMaterials(materialLibrary_);
  materialsCached_ = true;
}

// The flag makes repeated calls cheap, which matters because nearly every change to the mesh comes
// through here. The list may already be null during destruction.
void TKRTBaseMesh::DropMaterialCache() {
  if (!materialsCached_) return;
  if (meshObjects_) GetMeshObjects().DropCachedMaterials();
  materialsCached_ = false;
}

void TKRTBaseMesh::MarkStructureChanged() {
  // A negative x marks the half extents as stale. Computed values are maxima of absolute values
  // and cannot be negative, so GetHalfExtentsUnscaled can tell the two apart.
  halfExtents_.x = -1;
  DropMaterialCache();
  if (meshObjects_) GetMeshObjects().NotifyFaceGroups();
  TKRTSceneObject::MarkStructureChanged();
}

// ---------------------------------------------------------------------------
// Slots

void TKRTBaseMesh::PrepareVectorFile(TVectorFile& file) { file.SetNormalsOrientation(normalsOrientation_); }

void TKRTBaseMesh::MeshDataLoaded() { MarkStructureChanged(); }

void TKRTBaseMesh::PrepareForDrawing(TRenderContextInfo& ctx) {
  GetMeshObjects().PrepareMaterials(ctx);
  if (lightmapLibrary_) lightmapLibrary_->Materials().PrepareMaterials();
}

TMeshObjectList& TKRTBaseMesh::GetMeshObjects() { return *meshObjects_; }

// The cache must go before the list is replaced, as it refers to the mesh objects that Assign
// discards.
void TKRTBaseMesh::AssignMeshObjects(const TMeshObjectList& source) {
  DropMaterialCache();
  GetMeshObjects().Assign(&source);
  MarkStructureChanged();
}

void TKRTBaseMesh::PerformAutoCentering() {
  TVec3f offset{};
  // The barycentre flag takes precedence over the axis flags. Otherwise bits 0, 1 and 2 each
  // centre one axis: an extent from 2 to 6 gives the offset -4 and ends up as -2 to 2. Without
  // flags the offset stays zero.
  if (AutoCentering & (1u << unsigned(TMeshAutoCentering::macUseBarycenter))) {
    GetBarycenter(offset);
    offset = Vec3fNegate(offset);
  } else if (AutoCentering) {
    TVec3f min, max;
    ComputeExtents(min, max);
    for (int k = 0; k < 3; ++k)
      if (AutoCentering & (1u << k)) offset[k] = -(min[k] + max[k]) * 0.5f;
  }
  GetMeshObjects().OffsetVertices(offset);
}

// Writes the scale into the vertices themselves, so each call multiplies again. It must run once
// per load, on freshly read data.
void TKRTBaseMesh::PerformAutoScaling() {
  const TVector4f& s = scaling_->AsVector();
  if (s.x == 1 && s.y == 1 && s.z == 1) return;
  TMeshObjectList& list = GetMeshObjects();
  for (int32_t i = 0; i < list.Count(); ++i) list.GetItems(i)->Vertices.ScaleComponents({s.x, s.y, s.z});
}

// ---------------------------------------------------------------------------
// Loading and saving

void TKRTBaseMesh::ReadWithFormat(const std::string& fileName, TStream& stream) {
  TVectorFileClass fileClass = GetVectorFileFormats().FindFromFileName(fileName);
  std::unique_ptr<TVectorFile> file = fileClass(this);
  file->ResourceName = fileName;
  PrepareVectorFile(*file);
  TKRTScene* scene = Scene();
  // The hold has to be released on both ways out. A reader that throws would otherwise leave the
  // scene's changes held.
  if (scene) scene->HoldChanges();
  try {
    file->ReadStream(stream);
  } catch (...) {
    if (scene) scene->ReleaseChanges();
    throw;
  }
  if (scene) scene->ReleaseChanges();
}

namespace {

// What the readers produced must index only inside its own lists.
void CheckLoadedData(const std::string& fileName, const TMeshObjectList& list, const TSkeleton& skeleton) {
  try {
    list.Validate();
    skeleton.Validate();
  } catch (const EInvalidVectorFile& e) {
    // Puts the file name in front of the message; the type stays the same, so callers can catch it
    // as before. Other exceptions pass unchanged.
    throw EInvalidVectorFile(fileName + ": " + e.what());
  }
}

}  // namespace

// False means an empty name or a stream that could not be opened, and the mesh is then untouched.
// Bad content is reported by an exception from LoadFromStream instead.
bool TKRTBaseMesh::LoadFromFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!stream) return false;
  LoadFromStream(fileName, *stream);
  return true;
}

// Replaces the whole content. Validation comes before scaling and centring, and centring measures
// the vertices already scaled: with a scale of 2, an x extent of 1 to 3 becomes 2 to 6 and is
// moved by -4.
void TKRTBaseMesh::LoadFromStream(const std::string& fileName, TStream& stream) {
  if (fileName.empty()) return;
  DropMaterialCache();
  GetMeshObjects().Clear();
  skeleton_->Clear();
  try {
    ReadWithFormat(fileName, stream);
    CheckLoadedData(fileName, GetMeshObjects(), *skeleton_);
  } catch (...) {
    // A refused model leaves nothing half-read behind.
    GetMeshObjects().Clear();
    skeleton_->Clear();
    MarkStructureChanged();
    throw;
  }
  PerformAutoScaling();
  PerformAutoCentering();
  MeshDataLoaded();
}

bool TKRTBaseMesh::SaveToFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
  if (!stream) return false;
  SaveToStream(fileName, *stream);
  return true;
}

void TKRTBaseMesh::SaveToStream(const std::string& fileName, TStream& stream) {
  if (fileName.empty()) return;
  TVectorFileClass fileClass = GetVectorFileFormats().FindFromFileName(fileName);
  std::unique_ptr<TVectorFile> file = fileClass(this);
  file->ResourceName = fileName;
  PrepareVectorFile(*file);
  file->WriteStream(stream);
}

bool TKRTBaseMesh::AddDataFromFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!stream) return false;
  AddDataFromStream(fileName, *stream);
  return true;
}

void TKRTBaseMesh::AddDataFromStream(const std::string& fileName, TStream& stream) {
  if (fileName.empty()) return;
  DropMaterialCache();
  TMeshObjectList& list = GetMeshObjects();
  // Readers append to the list, so everything from this index on came from the current read and
  // can be removed if it fails.
  const int32_t kept = list.Count();
  try {
    ReadWithFormat(fileName, stream);
    CheckLoadedData(fileName, list, *skeleton_);
  } catch (...) {
    // The mesh objects that were there stay; the refused ones go.
    while (list.Count() > kept) {
      TMeshObject* m = list.GetItems(list.Count() - 1);
      // An empty slot has no object whose destructor could take it off the list, so it is removed
      // by index. Either way the count falls and the loop ends.
      if (m)
        delete m;  // leaves the list
      else
        list.Delete(list.Count() - 1);
    }
    MarkStructureChanged();
    throw;
  }
  // No scaling or centring here: both work on the whole list and would change the objects loaded
  // earlier a second time.
  MeshDataLoaded();
}

// ---------------------------------------------------------------------------
// Queries

void TKRTBaseMesh::ComputeExtents(TVec3f& min, TVec3f& max) {
  // Starting from reversed infinities lets the first object set both bounds. With no objects they
  // stay reversed, min above max.
  constexpr float inf = std::numeric_limits<float>::infinity();
  min = {inf, inf, inf};
  max = {-inf, -inf, -inf};
  TMeshObjectList& list = GetMeshObjects();
  for (int32_t i = 0; i < list.Count(); ++i) {
    TVec3f lo, hi;
    list.GetItems(i)->ComputeExtents(lo, hi);
    for (int k = 0; k < 3; ++k) min[k] = std::min(min[k], lo[k]), max[k] = std::max(max[k], hi[k]);
  }
}

void TKRTBaseMesh::GetBarycenter(TVec3f& point) {
  TVec3f sum{};
  int32_t count = 0;
  TMeshObjectList& list = GetMeshObjects();
  for (int32_t i = 0; i < list.Count(); ++i) list.GetItems(i)->AddToBarycenterSum(sum, count);
  // The division happens once, over the total count of all mesh objects, so an object weighs by
  // what it adds to the count. With nothing counted the point is the origin.
  point = count > 0 ? Vec3fScale(sum, 1.0f / float(count)) : TVec3f{};
}

void TKRTBaseMesh::GetHalfExtentsUnscaled(TVector4f& out) const {
  // Computed on first use after a change. The box is symmetric about the local origin, not about
  // the mesh's middle: an x extent from -1 to 3 gives 3.
  if (halfExtents_.x < 0) {
    TVec3f min, max;
    meshObjects_->ComputeExtents(min, max);
    for (int k = 0; k < 3; ++k) halfExtents_[k] = std::max(std::fabs(min[k]), std::fabs(max[k]));
    halfExtents_.w = 0;
  }
  out = halfExtents_;
}

// Tests every triangle in local space and returns the hit nearest to the ray's start in absolute
// coordinates. The triangles are collected anew for each call, so the cost grows with the mesh.
// point and normal may be null, and are left alone when nothing is hit.
bool TKRTBaseMesh::IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                TVector4f* normal) {
  std::unique_ptr<TAffineVectorList> tris = GetMeshObjects().CollectTriangles(nullptr, nullptr);
  TVector4f localStart, localVector;
  // The start is a point (w = 1) and the ray a direction (w = 0), so only the start is moved by
  // the object's translation. The way back follows the same rule.
  AbsoluteToLocal({rayStart.x, rayStart.y, rayStart.z, 1}, localStart);
  AbsoluteToLocal({rayVector.x, rayVector.y, rayVector.z, 0}, localVector);
  bool found = false;
  float best = 0;
  TVector4f bestPoint{}, bestNormal{};
  for (int32_t k = 0; k + 2 < tris->Count(); k += 3) {
    TVector4f hit, hitNormal;
    if (!RayTriangleIntersect(localStart, localVector, (*tris)[k], (*tris)[k + 1], (*tris)[k + 2], &hit, &hitNormal))
      continue;
    // Squared distances order the hits the same way and save a root. On equal distance the earlier
    // triangle stays.
    const float d = Vec3fSqrDistance(hit.xyz(), localStart.xyz());
    if (!found || d < best) found = true, best = d, bestPoint = hit, bestNormal = hitNormal;
  }
  if (!found) return false;
  if (point) LocalToAbsolute({bestPoint.x, bestPoint.y, bestPoint.z, 1}, *point);
  if (normal) {
    LocalToAbsolute({bestNormal.x, bestNormal.y, bestNormal.z, 0}, *normal);
    if (normalsOrientation_ == TMeshNormalsOrientation::mnoInvert) *normal = Vec4fNegate(*normal);
  }
  return true;
}

std::unique_ptr<TKRTSilhouette> TKRTBaseMesh::BuildSilhouette(const TKRTSilhouetteParameters& params) {
  std::unique_ptr<TKRTSilhouette> result;
  if (connectivity_) {
    connectivity_->CreateSilhouette(params, result, false);
  } else {
    TKRTBaseMeshConnectivity temporary(this);
    temporary.CreateSilhouette(params, result, false);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Drawing

void TKRTBaseMesh::DrawGeometry(TRenderContextInfo& ctx) { GetMeshObjects().DrawMeshObjects(ctx); }

void TKRTBaseMesh::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (lightmapLibrary_) BlockSecondUnit();
  if (renderSelf) {
    const bool invert = normalsOrientation_ == TMeshNormalsOrientation::mnoInvert;
    // Paired with the same call after drawing, so that children and later objects see the original
    // winding.
    if (invert && ctx.StateCache) ctx.StateCache->InvertFrontFace();
    if (Scene()) Scene()->CurrentObject = this;
    if (ctx.IgnoreMaterials) {
      DrawSelf(ctx);
    } else {
      if (useMeshMaterials_ && materialLibrary_) {
        if (!materialsCached_) BuildMaterialCache();
        ctx.MaterialLibrary = materialLibrary_;
      } else {
        ctx.MaterialLibrary = nullptr;
      }
      ctx.LightmapLibrary = lightmapLibrary_;
      const bool compiling = !HasStyle(TKRTObjectStyle::osDirectDraw) && !HasCompiledList();
      // Material preparation is needed only when the geometry is really issued: while a display
      // list is being compiled, or when lists are ignored. A finished list is drawn without it.
      if (ctx.IgnoreDisplayLists || compiling) PrepareForDrawing(ctx);
      Material().BindForRender(ctx);
      // The material may ask for several passes; the geometry is drawn again for as long as
      // UnbindAfterRender returns true.
      do {
        DrawSelf(ctx);
      } while (Material().UnbindAfterRender(ctx));
      // Cleared so that the children drawn below, and later objects, do not pick up this mesh's
      // libraries from the shared context.
      ctx.MaterialLibrary = nullptr;
      ctx.LightmapLibrary = nullptr;
    }
    if (invert && ctx.StateCache) ctx.StateCache->InvertFrontFace();
  }
  if (lightmapLibrary_) UnblockSecondUnit();
  if (renderChildren && GetChildCount() > 0) RenderChildRange(0, GetChildCount() - 1, ctx);
}

// ---------------------------------------------------------------------------
// Copies

void TKRTBaseMesh::Assign(const TPersistent* source) {
  // Assigning a mesh to itself skips this block, which would otherwise clear the very skeleton it
  // copies from. The libraries go through their setters, which keep the free notifications right,
  // and end up shared by both meshes.
  if (auto* src = dynamic_cast<const TKRTBaseMesh*>(source); src && src != this) {
    skeleton_->Clear();
    SetNormalsOrientation(src->normalsOrientation_);
    SetMaterialLibrary(src->materialLibrary_);
    SetLightmapLibrary(src->lightmapLibrary_);
    halfExtents_ = src->halfExtents_;
    SetUseMeshMaterials(src->useMeshMaterials_);
    SubclassFlag1 = src->SubclassFlag1;
    SubclassFlag2 = src->SubclassFlag2;
    AutoCentering = src->AutoCentering;
    scaling_->Assign(src->scaling_.get());
    skeleton_->Assign(src->skeleton_.get());
    // Needs the bones just copied, so it has to follow the skeleton's Assign.
    skeleton_->RootBones.PrepareGlobalMatrices();
    // Deep: each mesh frees only its own mesh objects.
    AssignMeshObjects(*src->meshObjects_);
  }
  TKRTSceneObject::Assign(source);
}

}  // namespace engine
