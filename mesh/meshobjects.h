// Mesh objects: the geometry of one part of a model in parallel per-vertex
// lists (positions, normals, texture coordinates, colours), drawn as a
// triangle list, one strip, or through face groups that index those lists
// and name materials; morph-animated mesh objects with one position and
// normal set per frame; and the owning lists of both.
//
// Sections:
//   enumerations
//   TBaseMeshObject                  name, positions, normals, extents
//   TFaceGroup and its three kinds, TFaceGroups
//   TMeshObject                      the drawable mesh object
//   TMeshMorphTarget(List), TMorphableMeshObject
//   TMeshObjectList                  the mesh objects of a base mesh
//   validation of loaded data
//
// Ownership: a list owns its items (mesh objects, face groups, morph
// targets); an item created with an owner list adds itself there and leaves
// it when freed. All classes are persistent objects stored through the
// tagged binary filer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "base/files/typedlists.h"
#include "base/maths/vectortypes.h"

namespace engine {

struct TRenderContextInfo;
class TKRTBaseMesh;
class TKRTLibMaterial;
class TKRTMaterialLibrary;
class TMeshObject;
class TMeshObjectList;
class TMorphableMeshObject;

// ---------------------------------------------------------------------------
// Enumerations

enum TMeshObjectDrawMode : uint8_t { odmTriangles, odmTriangleStrip, odmFaceGroups };
ENGINE_ENUM_NAMES(TMeshObjectDrawMode, 3, "odmTriangles", "odmTriangleStrip", "odmFaceGroups")

// DrawOptions bits.
enum TMeshObjectDrawOption : uint8_t { dopGroupByMaterial };
ENGINE_ENUM_NAMES(TMeshObjectDrawOption, 1, "dopGroupByMaterial")

enum TFaceGroupMode : uint8_t { fgTriangles, fgTriangleStrip, fgFlatTriangles, fgTriangleFan, fgQuads };
ENGINE_ENUM_NAMES(TFaceGroupMode, 5, "fgTriangles", "fgTriangleStrip", "fgFlatTriangles", "fgTriangleFan", "fgQuads")

// ---------------------------------------------------------------------------
// TBaseMeshObject

class TBaseMeshObject : public TPersistentObject {
 public:
  ENGINE_CLASS(TBaseMeshObject)
  TBaseMeshObject() = default;
  TBaseMeshObject(const TBaseMeshObject&) = delete;
  TBaseMeshObject& operator=(const TBaseMeshObject&) = delete;

  std::string Name;
  TAffineVectorList Vertices;
  TAffineVectorList Normals;  // one per vertex, or indexed by face groups
  bool Visible = true;
  // Filled once by UpdateExtentsCache.
  TVec3f ExtentsMin{}, ExtentsMax{};

  virtual void ComputeTangentSpace() {}
  virtual void ResetTangentSpace() {}
  virtual void Clear();
  virtual void ComputeExtents(TVec3f& min, TVec3f& max) const;
  // Fills the cache when it still holds zeros.
  void UpdateExtentsCache();
  void AddToBarycenterSum(TVec3f& sum, int32_t& count) const;
  virtual void OffsetVertices(const TVec3f& delta);
  // A copy of Vertices when their count is a multiple of 3 (else empty);
  // normals, when given, receives a copy of Normals.
  virtual std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* texCoords,
                                                              TAffineVectorList* normals) const;
  virtual void ConvertToUnindexed() {}
  // Face normals of the triangles that vertexIndices describe (triangles or
  // a strip), summed per vertex. Without normalIndices Normals becomes one
  // normal per vertex; with it, new normals are appended and their indices
  // appended to normalIndices (three per triangle).
  void ComputeNormals(const TIntegerList& vertexIndices, TMeshObjectDrawMode mode, TIntegerList* normalIndices);
  void SetVertices(const TAffineVectorList& list) { Vertices.Assign(&list); }
  void SetNormals(const TAffineVectorList& list) { Normals.Assign(&list); }

  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;
};

// ---------------------------------------------------------------------------
// Face groups

class TFaceGroups;

class TFaceGroup : public TPersistentObject {
 public:
  ENGINE_CLASS(TFaceGroup)
  explicit TFaceGroup(TFaceGroups* owner = nullptr);
  ~TFaceGroup() override;
  TFaceGroup(const TFaceGroup&) = delete;
  TFaceGroup& operator=(const TFaceGroup&) = delete;

  TFaceGroups* Owner = nullptr;  // not owned
  std::string MaterialName;
  TKRTLibMaterial* MaterialCache = nullptr;  // looked up by name; not owned
  int32_t LightmapMaterialIndex = -1;
  int32_t DrawTag = 0;

  // The mesh object whose lists the group indexes (nullptr when free).
  TMeshObject* MeshObject() const;

  virtual void Draw(TRenderContextInfo& ctx) = 0;
  virtual void AppendTriangles(TAffineVectorList* vertices, TAffineVectorList* texCoords,
                               TAffineVectorList* normals) const {
    (void)vertices, (void)texCoords, (void)normals;
  }
  virtual int32_t GetTriangleCount() const = 0;
  virtual void Reverse() {}
  virtual void Notify() {}
  virtual void ConvertToUnindexed() = 0;
  virtual void GetTriangleVertices(int32_t t, TVec3f& a, TVec3f& b, TVec3f& c) const = 0;
  virtual void GetTriangleTexCoords(int32_t t, TVec3f& a, TVec3f& b, TVec3f& c) const = 0;
  virtual void GetTriangleNormals(int32_t t, TVec3f& a, TVec3f& b, TVec3f& c) const = 0;
  virtual void GetTriangleVertexRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) = 0;
  virtual void GetTriangleTexCoordRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) = 0;
  virtual void GetTriangleNormalRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) = 0;
  // Raises EInvalidVectorFile naming the first index outside the lists of
  // mesh object m.
  virtual void Validate(const TMeshObject& m) const = 0;

  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;
};

// Indices into all the mesh object's lists at once.
class TFGVertexIndexList : public TFaceGroup {
 public:
  ENGINE_PERSISTENT_CLASS(TFGVertexIndexList)
  explicit TFGVertexIndexList(TFaceGroups* owner = nullptr) : TFaceGroup(owner) {}

  TIntegerList VertexIndexList;
  TFaceGroupMode Mode = fgTriangles;

  void Add(int32_t index) { VertexIndexList.AppendValue(index); }
  // Positions in the index list of triangle t's corners; false for a mode
  // that draws nothing.
  bool CornerPositions(int32_t t, int32_t out[3]) const;
  // Positions of every triangle's corners in the order AppendTriangles
  // hands them out (strips keep their winding).
  virtual void AppendCornerPositions(std::vector<int32_t>& out) const;

  void Draw(TRenderContextInfo& ctx) override;
  void AppendTriangles(TAffineVectorList* vertices, TAffineVectorList* texCoords,
                       TAffineVectorList* normals) const override;
  int32_t GetTriangleCount() const override;
  void Reverse() override { VertexIndexList.Reverse(); }
  void ConvertToUnindexed() override;
  void GetTriangleVertices(int32_t t, TVec3f& a, TVec3f& b, TVec3f& c) const override;
  void GetTriangleTexCoords(int32_t t, TVec3f& a, TVec3f& b, TVec3f& c) const override;
  void GetTriangleNormals(int32_t t, TVec3f& a, TVec3f& b, TVec3f& c) const override;
  void GetTriangleVertexRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) override;
  void GetTriangleTexCoordRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) override;
  void GetTriangleNormalRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) override;
  void Validate(const TMeshObject& m) const override;

  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  // The index (into the mesh object's list) of the attribute at index-list
  // position k: the vertex index in this class.
  virtual int32_t TexCoordIndexAt(int32_t k) const { return VertexIndexList[k]; }
  virtual int32_t NormalIndexAt(int32_t k) const { return VertexIndexList[k]; }
  // The texture coordinate and normal of index-list position k, or
  // nullptr when the mesh object has none there.
  virtual const TVec3f* TexCoordAt(int32_t k) const;
  const TVec3f* NormalAt(int32_t k) const;
  void SetUpLightmap(TRenderContextInfo& ctx);
  // Immediate-mode drawing; perCorner is the corner-texture-coordinate
  // kind (colours and per-vertex normals only when they cover every vertex).
  void DrawImmediate(TRenderContextInfo& ctx, bool perCorner);
  // Rewrites the mesh object's lists to one entry per index-list position.
  void ConvertLists(bool separateIndices, bool cornerTexCoords);
};

// Separate index lists for positions, normals and texture coordinates; an
// empty list means the vertex indices serve that attribute.
class TFGVertexNormalTexIndexList : public TFGVertexIndexList {
 public:
  ENGINE_PERSISTENT_CLASS(TFGVertexNormalTexIndexList)
  explicit TFGVertexNormalTexIndexList(TFaceGroups* owner = nullptr) : TFGVertexIndexList(owner) {}

  TIntegerList NormalIndexList;
  TIntegerList TexCoordIndexList;

  void Add(int32_t vertex, int32_t normal, int32_t texCoord);
  void Draw(TRenderContextInfo& ctx) override;
  void ConvertToUnindexed() override;
  void Validate(const TMeshObject& m) const override;
  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  int32_t TexCoordIndexAt(int32_t k) const override;
  int32_t NormalIndexAt(int32_t k) const override;
};

// Position indices, with one texture coordinate per index-list position
// kept in the group.
class TFGIndexTexCoordList : public TFGVertexIndexList {
 public:
  ENGINE_PERSISTENT_CLASS(TFGIndexTexCoordList)
  explicit TFGIndexTexCoordList(TFaceGroups* owner = nullptr) : TFGVertexIndexList(owner) {}

  TAffineVectorList CornerTexCoords;

  void Add(int32_t index, float u, float v) {
    VertexIndexList.AppendValue(index);
    CornerTexCoords.AppendXYZ(u, v, 0);
  }
  void Draw(TRenderContextInfo& ctx) override;
  void ConvertToUnindexed() override;
  void Validate(const TMeshObject& m) const override;
  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  const TVec3f* TexCoordAt(int32_t k) const override;
};

class TFaceGroups : public TPersistentObjectList {
 public:
  ENGINE_PERSISTENT_CLASS(TFaceGroups)
  explicit TFaceGroups(TMeshObject* owner = nullptr) : Owner(owner) {}
  ~TFaceGroups() override;

  TMeshObject* Owner;  // not owned
  TFaceGroup* GetItems(int32_t i) const { return GetAs<TFaceGroup>(i); }
  // Frees every group.
  void Clear() override;
  void CacheMaterials(TKRTMaterialLibrary* library);
  void DropCachedMaterials();
  void AppendTriangles(TAffineVectorList* vertices, TAffineVectorList* texCoords, TAffineVectorList* normals) const;
  void ConvertToUnindexed();
  // Opaque groups before blended ones, then by material name (ordinal),
  // then by lightmap index; materials from the owning base mesh's library.
  void SortByMaterial();
  // A deep copy of every group of source.
  void Assign(const TPersistent* source) override;
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  // Only face groups; never nil.
  bool AcceptsItem(const TPersistentObject* object) const override;
};

// ---------------------------------------------------------------------------
// TMeshObject

class TMeshObject : public TBaseMeshObject {
 public:
  ENGINE_PERSISTENT_CLASS(TMeshObject)
  TMeshObject() : TMeshObject(nullptr) {}
  // Adds itself to owner when given.
  explicit TMeshObject(TMeshObjectList* owner);
  ~TMeshObject() override;

  TMeshObjectList* Owner = nullptr;  // not owned
  TAffineVectorList TexCoords;       // (u, v) in x, y
  TTexPointList LightmapUVs;
  TVectorList Colors;
  TFaceGroups FaceGroups{this};
  TMeshObjectDrawMode Mode = odmTriangles;
  uint8_t DrawOptions = 0;  // bit dopGroupByMaterial
  std::vector<std::unique_ptr<TAffineVectorList>> ExtraTexCoordSets;
  int32_t BinormalSetIndex = 2;
  int32_t TangentSetIndex = 1;
  bool TangentSpaceBuilt = false;

  bool HasDrawOption(TMeshObjectDrawOption o) const { return (DrawOptions >> o) & 1; }
  void SetColors(const TVectorList& list) { Colors.Assign(&list); }
  // Appends empty sets until set i exists; i runs from 0 to 31.
  TAffineVectorList& GetExtraTexCoordSet(int32_t i);
  TAffineVectorList& Binormals() { return GetExtraTexCoordSet(BinormalSetIndex); }
  TAffineVectorList& Tangents() { return GetExtraTexCoordSet(TangentSetIndex); }
  void SetBinormalSetIndex(int32_t i) { BinormalSetIndex = i; }
  void SetTangentSetIndex(int32_t i) { TangentSetIndex = i; }
  // The base mesh the object belongs to through its list, or nullptr.
  TKRTBaseMesh* BaseMesh() const;

  virtual int32_t GetTriangleCount() const;
  virtual void PrepareMaterials(TRenderContextInfo& ctx);
  virtual void Draw(TRenderContextInfo& ctx);
  virtual void NotifyFaceGroups();
  virtual bool ContainsPoint(const TVec3f& point) const;
  // Raises EInvalidVectorFile for an index outside the lists.
  virtual void Validate() const;

  void BindArrays(TRenderContextInfo& ctx, bool force);
  void UnbindArrays(TRenderContextInfo& ctx);

  void ComputeTangentSpace() override;
  void ResetTangentSpace() override;
  void Clear() override;
  void ComputeExtents(TVec3f& min, TVec3f& max) const override;
  std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* texCoords,
                                                      TAffineVectorList* normals) const override;
  void ConvertToUnindexed() override;
  // Another mesh object of the same class: a deep copy of every list and
  // face group (the owner stays).
  void Assign(const TPersistent* source) override;

  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 private:
  friend class TFGVertexIndexList;
  void DrawImmediate(TRenderContextInfo& ctx);
  void DrawFaceGroups(TRenderContextInfo& ctx);

  bool arraysDeclared_ = false;
  bool lightmapUnitEnabled_ = false;
  int32_t lastLightmapIndex_ = -1;
  int32_t texMappingMask_ = 0;
  bool arraysLocked_ = false;
  uint32_t enabledArrays_ = 0;  // bits of the client arrays BindArrays enabled
};

// ---------------------------------------------------------------------------
// Morph targets

class TMeshMorphTargetList;

class TMeshMorphTarget : public TBaseMeshObject {
 public:
  ENGINE_PERSISTENT_CLASS(TMeshMorphTarget)
  explicit TMeshMorphTarget(TMeshMorphTargetList* owner = nullptr);
  ~TMeshMorphTarget() override;
  TMeshMorphTargetList* Owner = nullptr;  // not owned
  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;
};

class TMeshMorphTargetList : public TPersistentObjectList {
 public:
  ENGINE_PERSISTENT_CLASS(TMeshMorphTargetList)
  explicit TMeshMorphTargetList(TMorphableMeshObject* owner = nullptr) : Owner(owner) {}
  ~TMeshMorphTargetList() override;
  TMorphableMeshObject* Owner;  // not owned
  TMeshMorphTarget* GetItems(int32_t i) const { return GetAs<TMeshMorphTarget>(i); }
  void Clear() override;
  void OffsetVertices(const TVec3f& delta);
  void Assign(const TPersistent* source) override;
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  // Only morph targets; never nil.
  bool AcceptsItem(const TPersistentObject* object) const override;
};

class TMorphableMeshObject : public TMeshObject {
 public:
  ENGINE_PERSISTENT_CLASS(TMorphableMeshObject)
  TMorphableMeshObject() : TMorphableMeshObject(nullptr) {}
  explicit TMorphableMeshObject(TMeshObjectList* owner) : TMeshObject(owner) {}

  TMeshMorphTargetList MorphTargets{this};

  // Copies target i's positions and normals (those it has) into the own
  // lists. An index outside the targets does nothing.
  void MorphToTarget(int32_t i);
  // Positions and normals interpolated from target a to target b by t.
  void BlendTargets(int32_t a, int32_t b, float t);

  void Clear() override;
  void OffsetVertices(const TVec3f& delta) override;
  void Validate() const override;
  void Assign(const TPersistent* source) override;
  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;
};

// ---------------------------------------------------------------------------
// TMeshObjectList

class TMeshObjectList : public TPersistentObjectList {
 public:
  ENGINE_PERSISTENT_CLASS(TMeshObjectList)
  explicit TMeshObjectList(TKRTBaseMesh* owner = nullptr) : Owner(owner) {}
  ~TMeshObjectList() override;

  TKRTBaseMesh* Owner;  // not owned
  // Set by the actor library (0, 1 or 2); read by nothing here.
  int32_t SkinningMode = 0;

  TMeshObject* GetItems(int32_t i) const { return GetAs<TMeshObject>(i); }
  void CacheMaterials(TKRTMaterialLibrary* library);
  void DropCachedMaterials();
  void PrepareMaterials(TRenderContextInfo& ctx);
  void DrawMeshObjects(TRenderContextInfo& ctx);
  void NotifyFaceGroups();
  void MorphToTarget(int32_t i);
  void BlendTargets(int32_t a, int32_t b, float t);
  // The smallest morph-target count of the morphable objects (0 without
  // any), cached until Clear; readers may set it.
  int32_t TargetFrameCount();
  void SetTargetFrameCount(int32_t n) { morphTargetCount_ = n; }
  void ComputeTangentSpace();
  void ResetTangentSpace();
  void SetBinormalSetIndex(int32_t i);
  void SetTangentSetIndex(int32_t i);
  void SetSkinAttribUnit1(int32_t unit);
  void SetSkinAttribUnit2(int32_t unit);
  void SetSkinAttribUnit3(int32_t unit);
  int32_t TotalBoneCount() const;
  void ComputeExtents(TVec3f& min, TVec3f& max) const;
  void OffsetVertices(const TVec3f& delta);
  std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* texCoords, TAffineVectorList* normals) const;
  int32_t CountTriangles() const;
  // Target `frame` of the first mesh object through its first face group.
  void DrawMorphFrameDirect(TRenderContextInfo& ctx, int32_t frame);
  // Validate of every mesh object.
  void Validate() const;

  // Frees every mesh object.
  void Clear() override;
  // A deep copy of every mesh object of source (never shared references,
  // so each list frees only its own objects).
  void Assign(const TPersistent* source) override;
  // Reads the objects, makes this list their owner and validates them.
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  // Only mesh objects; never nil.
  bool AcceptsItem(const TPersistentObject* object) const override;

 private:
  int32_t morphTargetCount_ = -1;
  std::unique_ptr<TAffineVectorList> scratch_;
};

}  // namespace engine
