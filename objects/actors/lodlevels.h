// Levels of detail and the variants of a LOD actor.
//
// A TXLODActor holds one or more variants (TXLODActorCollection: the same
// unit in different equipment); each variant holds its levels of detail
// (TXLODActorItem) in order of increasing DistanceMin, each level one mesh
// file shown from its DistanceMin on. A level takes its mesh objects from
// the actor's mesh-data library, shared by file name (the first level to
// name a file loads it and is its loader), decides how they are drawn
// (0 ordinary, 1 frames from vertex arrays in mesh pools, 2 GPU skinning),
// prepares tangent-space and bone attributes for shaders and answers
// bounds and ray casts. A variant may be drawn as an imposter at distance:
// it then owns a static imposter builder.
//
// Ray casts take two absolute points, the ray's start and a second point
// along it, and answer absolute points and unit normals.
//
// Sections:
//   TXLODActorItem          one level
//   TXLODActorCollection    one variant: its levels, level choice by
//                           distance, bounds, picking, imposter builder
//
// Ownership: a variant owns its levels, its octree and its imposter
// builder; a level holds one reference of its mesh-data block. The actors
// sharing a variant hold it together (objects/actors/lodactor.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TKRTParserStruct;
class TKRTStaticImposterBuilder;
class TMorphableMeshObject;
class TMeshObjectList;
class TOctree;
class TStream;
class TXLODActor;
class TXLODActorCollection;
class TXMeshObjectsData;

// ---------------------------------------------------------------------------
// TXLODActorItem

class TXLODActorItem : public TObject {
 public:
  ENGINE_CLASS(TXLODActorItem)
  // With the empty mesh data; DistanceMin 0, DistanceMax 1000.
  explicit TXLODActorItem(TXLODActorCollection* variant);
  // Releases its mesh data.
  ~TXLODActorItem() override;
  TXLODActorItem(const TXLODActorItem&) = delete;
  TXLODActorItem& operator=(const TXLODActorItem&) = delete;

  TXLODActorCollection* Variant() const { return variant_; }
  int32_t ItemIndex() const { return itemIndex_; }
  const std::string& FileName() const { return fileName_; }

  // --- Range (squares kept beside the values)
  float DistanceMin() const { return distanceMin_; }
  float DistanceMin2() const { return distanceMin2_; }
  void SetDistanceMin(float value);
  float DistanceMax() const { return distanceMax_; }
  float DistanceMax2() const { return distanceMax2_; }
  void SetDistanceMax(float value);

  // --- Mesh data
  TXMeshObjectsData* MeshObjectsData() const { return data_; }
  TMeshObjectList& MeshObjects() const;
  // This level made the data block (the file was new to the library).
  bool IsLoader() const { return loader_; }
  // Nothing unless the file exists.
  bool LoadMeshObjects(const std::string& fileName);
  // The library's block of that file, loaded by this level when the
  // library has none yet; nothing for an empty name. A model that cannot
  // be read leaves the level with an empty block (logged).
  void LoadMeshObjectsFromStream(const std::string& fileName, TStream& stream);
  // The compiled frames of the data, when this level is its loader.
  void ReleaseDisplayLists();
  // ReleaseDisplayLists; bounds, half extents and barycentre computed again.
  void ResetCaches();

  // --- Settings
  int32_t ScaleFrames = 1;  // animation frames per stored frame
  bool TangentSpace = false, TangentSpaceFake = false;
  // The texture-coordinate sets that carry shader attributes.
  int32_t BinormalsTexCoordIndex = 1, TangentsTexCoordIndex = 2, WeightsTexCoordIndex = 4, MatIndicesTexCoordIndex = 5,
          NumBonesTexCoordIndex = 6;
  std::string TangentSpaceFileName;
  bool GPUSkinningAllowed = false;  // the shaders can skin this level
  TActorFrameInterpolation FrameInterpolation = TActorFrameInterpolation::afpNone;

  // --- Bounds (local space, cached until ResetCaches)
  // The actor's custom extents; else +-0.5 without mesh objects; else mesh
  // object 0 in its last frame (skinned) or last morph target (aarMorph),
  // or as it is; for aarTransform moved by the last TLF frame.
  void GetBounds(TVec3f& min, TVec3f& max);
  TVec3f GetMaxCorner();
  // Per axis the larger of |min| and |max|.
  TVec3f GetHalfExtents();
  // Mesh object 0 in stored frame frame / ScaleFrames; +-0.5 without mesh
  // objects.
  void GetFrameBounds(int32_t frame, TVec3f& min, TVec3f& max);
  // The mean of all vertices of all mesh objects.
  TVec3f GetBarycenter();
  TMorphableMeshObject* FirstMorphableMeshObject() const;

  // The triangle of this level's mesh objects hit nearest to rayStart.
  bool RayCastMesh(const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint, TVector4f* hitNormal);

 private:
  friend class TXLODActorCollection;
  void ComputeBounds(TVec3f& min, TVec3f& max);
  void ReadMesh(TXLODActor& actor, const std::string& fileName, TStream& stream);

  TXLODActorCollection* variant_;  // the owner
  int32_t itemIndex_ = 0;
  std::string fileName_;
  TVec3f halfExtents_{}, boundsMin_{}, boundsMax_{}, barycenter_{};
  bool halfExtentsValid_ = false, boundsValid_ = false, barycenterValid_ = false;
  float distanceMin_ = 0, distanceMin2_ = 0, distanceMax_ = 1000, distanceMax2_ = 1000000;
  TXMeshObjectsData* data_;  // one reference held (none on the empty data)
  bool loader_ = false;
};

// ---------------------------------------------------------------------------
// TXLODActorCollection

class TXLODActorCollection : public TObject {
 public:
  ENGINE_CLASS(TXLODActorCollection)
  explicit TXLODActorCollection(TXLODActor* actor);
  // ClearLevels; the imposter builder goes with its imposters.
  ~TXLODActorCollection() override;
  TXLODActorCollection(const TXLODActorCollection&) = delete;
  TXLODActorCollection& operator=(const TXLODActorCollection&) = delete;

  TXLODActor* Actor() const { return actor_; }
  int32_t CollectionIndex() const { return collectionIndex_; }
  std::string ActorName;

  // --- Levels
  TXLODActorItem* AddLevel();
  // nullptr outside 0..LevelCount-1.
  TXLODActorItem* GetLevel(int32_t index) const;
  int32_t LevelCount() const { return int32_t(levels_.size()); }
  // The first level with exactly this range; nullptr.
  TXLODActorItem* FindLevel(float distanceMax, float distanceMin) const;
  // The octree, the imposters and every level go.
  void ClearLevels();
  void ReleaseDisplayLists();

  // --- Level choice (d2: squared camera distance); -1 without levels.
  // The last level whose DistanceMin^2 <= d2, else the last level.
  int32_t LevelForDistance(float d2) const;
  // The last level that d2 reaches and that the actor's mesh pools reach
  // (d2 >= MeshPoolMinDist^2), else the last level.
  int32_t PoolLevelForDistance(float d2) const;
  // From level start, each of the next `window` levels whose range starts
  // where the chosen one's ends (DistanceMin^2 >= its DistanceMax^2)
  // becomes the choice; the last chosen is the result.
  int32_t NextLevelChain(int32_t start, int32_t window) const;

  // --- Bounds and picking: level 0's; without levels (0.5, 0.5, 0.5),
  // -0.5..0.5 and no hit.
  TVec3f GetHalfExtents();
  void GetBounds(TVec3f& min, TVec3f& max);
  void GetFrameBounds(int32_t frame, TVec3f& min, TVec3f& max);
  bool RayCastMesh(const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint, TVector4f* hitNormal);

  // --- Octree over the collision level's triangles, in level 0's bounds
  void BuildOctree(int32_t depth);
  void ReleaseOctree();
  TOctree* Octree() const { return octree_.get(); }
  // Without an octree each reports "Octree must have been prepared and
  // setup before use." to the assertion handler and answers false.
  bool OctreeRayCast(const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint, TVector4f* hitNormal);
  // Also the hit triangle's corners (absolute) in triangle[0..2].
  bool OctreeRayCastTriangle(const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                             TVector4f* hitNormal, TVec3f* triangle);
  // The nearest hit at an absolute distance from rayStart within
  // minDistance..maxDistance.
  bool OctreeRayCastRange(const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint, TVector4f* hitNormal,
                          float minDistance, float maxDistance);

  // --- Imposter
  bool Impostored() const { return impostored_; }
  TKRTStaticImposterBuilder* ImposterBuilder() const { return imposterBuilder_.get(); }
  // On: a new builder with the actors' imposter settings (an existing one
  // is cleared and replaced); off: the builder goes with its imposters.
  // Nothing when unchanged.
  void SetImpostored(bool value);
  int32_t ImposterFrame = 0;  // the animation frame the imposter shows

  bool Prepared = false;            // the compiled frames were prepared; cleared by level changes
  int32_t CollisionLevelIndex = 0;  // the level whose triangles fill the octree

  // --- The actor file's level and imposter keys (lodactorfile.cpp)
  // Each level node with both distances fills the level of that exact
  // range (made when missing) and loads its mesh; then the imposter node.
  void LoadLevels(const TKRTParserStruct& variantNode);
  void SaveLevels(TKRTParserStruct& variantNode) const;

 private:
  friend class TXLODActor;
  bool CheckOctree() const;
  void LoadImposterBuilder(const TKRTParserStruct* node);
  void SaveImposterBuilder(TKRTParserStruct& node) const;
  // The actor that loaded the variant, or the next one sharing it once that
  // actor is gone.
  TXLODActor* actor_;
  std::vector<TXLODActor*> sharers_;  // the actors holding the variant (Assign shares it)
  int32_t collectionIndex_ = 0;
  std::vector<std::unique_ptr<TXLODActorItem>> levels_;
  std::unique_ptr<TOctree> octree_;
  std::unique_ptr<TKRTStaticImposterBuilder> imposterBuilder_;
  bool impostored_ = false;
};

}  // namespace engine
