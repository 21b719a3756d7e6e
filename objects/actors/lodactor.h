// The LOD actor: an animated mesh actor whose mesh objects are those of the
// current level of its current variant (objects/actors/lodlevels.h).
//
// One LOD actor is the shared, loaded form of one library entry
// (objects/actors/lodactorlibrary.h): every game object showing that entry draws
// through it. Each object's proxy (objects/actors/lodproxyactor.h) writes its own
// animation state, variant and level into the actor, lets it progress or
// draw, and reads the state back; between the two the proxy is the actor's
// ProxyOwner. The actor adds to the animated mesh actor: the choice of
// variant and level, the distance beyond which nothing is drawn, compiled
// frames prepared per variant, mesh pools (many instances of one level
// transformed on the CPU into one vertex array and drawn with one call),
// distance bands of shader levels of detail and the check of GPU skinning
// against them, imposters per variant, bounds and ray casts for picking,
// and the actors of the other animation groups (AAGroups).
//
// Sections:
//   TXLODActor
//     variants, current level, distances          (lodactor.cpp)
//     drawing for proxies, compiled frames, imposters, mesh pools
//     the actor file                               (lodactorfile.cpp)
//
// Ownership: variants are shared by the actors that Assign links (each
// actor holds one reference, the last frees the variant with its levels,
// octree and imposter builder); so are the named animation ranges, which
// the actor makes at creation. The shader-LOD list and the dynamic
// uniforms are the actor's own. The mesh-data library, the library entry,
// the AAGroups actors and the proxy owner are only pointed to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/actors/baseactor.h"
#include "objects/actors/lodlevels.h"
#include "render/shaderlod.h"

namespace engine {

class TImposter;
class TKRTLibMaterial;
class TXDynamicUniforms;
class TXLightShader;
class TXLODActorLibItem;
class TXLODProxyActor;
class TXMeshObjectsData;
class TXMeshObjectsLibrary;

class TXLODActor : public TXBaseActor {
 public:
  ENGINE_SCENE_OBJECT(TXLODActor)
  // No variants; AAGroup -1; ResetLODState; its own animation ranges.
  explicit TXLODActor(TComponent* owner = nullptr);
  // The variants go first (their levels release the mesh data).
  ~TXLODActor() override;

  // --- Variants
  // A new variant appended, its CollectionIndex set.
  TXLODActorCollection* AddVariant();
  // This actor's reference of every variant dropped (a variant shared
  // through Assign lives on in the other actors); no current level.
  void ClearVariants();
  int32_t ActorCount() const { return int32_t(variants_.size()); }
  // nullptr outside 0..ActorCount-1.
  TXLODActorCollection* GetVariant(int32_t index) const;
  bool IsValidVariant(int32_t index) const { return GetVariant(index) != nullptr; }
  bool IsValidLevel(int32_t variant, int32_t level) const { return GetLevelOf(variant, level) != nullptr; }
  TXLODActorItem* GetLevelOf(int32_t variant, int32_t level) const;
  // The first variant of that name (ASCII case ignored), or nullptr.
  TXLODActorCollection* FindVariant(const std::string& name) const;
  // That level's mesh objects; GetMeshObjects for invalid indices.
  TMeshObjectList& GetLevelMeshObjects(int32_t variant, int32_t level);
  // The current level's data block; nullptr without a current level.
  TXMeshObjectsData* CurrentMeshObjectsData();

  // --- Current variant and level (stored without range checks)
  int32_t ActorIndex() const { return actorIndex_; }
  int32_t LODIndex() const { return lodIndex_; }
  void SetActorIndex(int32_t index);
  void SetLODIndex(int32_t index);
  // The fields alone: the cached level is kept (proxies and the level
  // loader use the setters above).
  int32_t& DirectActorIndex() { return actorIndex_; }
  int32_t& DirectLODIndex() { return lodIndex_; }
  TXLODActorCollection* CurrentLODActorCollection() const { return GetVariant(actorIndex_); }
  // The level of the indices (cached); the actor takes its ScaleFrames
  // when it becomes current. nullptr for invalid indices.
  TXLODActorItem* GetCurrentLODActorItem();
  int32_t LODCount() const;
  // The current variant's name; '' without one.
  std::string GetActorName() const;
  // ActorIndex := the first variant of that name; unchanged when none.
  void SetActorName(const std::string& name);
  // The current level := the current variant's NextLevelChain(LODIndex,
  // window); ScaleFrames follows it.
  void SelectChainLevel(int32_t window);

  // --- Distances (values with their squares; setters act on a change)
  float SqrDistanceToCamera = 0;  // of the instance being drawn; written by the proxy
  float DistanceMax() const { return distanceMax_; }
  float DistanceMax2() const { return distanceMax2_; }
  void SetDistanceMax(float value);
  bool MeshPooled = false;
  TXPoolOption MeshChildPooled = TXPoolOption::poNone;
  float MeshPoolMinDist() const { return meshPoolMinDist_; }
  float MeshPoolMinDist2() const { return meshPoolMinDist2_; }
  void SetMeshPoolMinDist(float value);
  float MeshPoolMaxDist() const { return meshPoolMaxDist_; }
  float MeshPoolMaxDist2() const { return meshPoolMaxDist2_; }
  void SetMeshPoolMaxDist(float value);
  float MeshChildPoolMaxDist() const { return meshChildPoolMaxDist_; }
  float MeshChildPoolMaxDist2() const { return meshChildPoolMaxDist2_; }
  void SetMeshChildPoolMaxDist(float value);
  // The pools' range for passes into intermediate targets (squared).
  float MeshPoolMinDistIM2 = 0, MeshPoolMaxDistIM2 = 0;

  // --- Settings
  std::string LibActorName;                            // the library's name of the actor
  std::string FileNameTransformationFrameList;         // the TLF file loaded
  TXMeshObjectsLibrary* MeshObjectsLibrary = nullptr;  // the library's; not owned
  float HorizonRadiusFactor = 1;                       // stored for the horizon renderer
  int32_t SortID = 0;                                  // order key of the actor's render-pool entries
  bool IgnoreMissingTextures = true;                   // stored for the model readers' materials
  bool CustomExtents = false;
  TVec3f CustomExtentsMin{-0.5f, -0.5f, -0.5f}, CustomExtentsMax{0.5f, 0.5f, 0.5f};
  TXShaderLODList& ShaderLODList() const { return *shaderLODList_; }
  TXDynamicUniforms& DynamicUniforms() const { return *dynamicUniforms_; }
  bool ShaderBonesChecked = false;  // CheckShaderBones ran

  // --- Library links
  int32_t AAGroup = -1;  // the actor's animation group; -1 none
  // Per animation group the library's actor of that group (nullptr where
  // none); filled by the library's LinkAnimationGroups.
  std::vector<TXLODActor*> AAGroups;
  TXLODActorLibItem* LibItemOwner = nullptr;  // the entry that owns the actor
  TXLODProxyActor* ProxyOwner = nullptr;      // the proxy between its push and its pull

  // Everything a load starts from: indices 0, no current level, distance
  // 0, DistanceMax 50, HorizonRadiusFactor 1, SortID 0, pools off with all
  // pool distances 0, the shader-LOD list and uniforms emptied, the shader
  // check to run again.
  void ResetLODState();

  // --- Drawing for proxies (the proxy has pushed its state)
  // Prepares the variant's compiled frames on first use; nothing at or
  // beyond DistanceMax (unless printing), nor for a Tag 300 shadow beyond
  // TagFloat; shadows take the next coarser level when it continues the
  // current one; then the level's interpolation and the material rules.
  void RenderForProxy(TRenderContextInfo& ctx);
  // Compiles the frames of the current variant's levels that are drawn
  // from compiled frames; marks the variant prepared.
  void PrepareDisplayLists(TRenderContextInfo& ctx);
  // Every variant's frames, and every impostored variant's imposters that
  // lack a texture or no longer match the scene's light.
  void PrepareAllImposters(TRenderContextInfo& ctx);
  // The GL names of every imposter of every variant (rebuilt on demand).
  void DestroyImposterHandles();

  // --- Imposters (one per variant and library material)
  // nullptr for an invalid variant or one that is not impostored; else the
  // builder's imposter, drawn by this actor (one more user).
  TImposter* RequestImposter(int32_t variant, TKRTLibMaterial* material);
  // One user less; freed at 0.
  void ReleaseImposter(TImposter* imposter);
  // The subject variant's half extents scaled by the actor's Scale: length.
  float ImposterSize(TImposter& imposter);
  // The variant's level 0 in its imposter frame, drawn in the actor's local
  // frame; the actor's state is restored afterwards.
  void RenderIntoImposter(TRenderContextInfo& ctx, TImposter& imposter);

  // --- Mesh pools: instances of the pool level in one vertex array
  void BeginMeshPool(TRenderContextInfo& ctx, int32_t instances);
  // One instance in its absolute matrix m, in the current animation state;
  // flushes first when the pool holds more than 64999 vertices.
  void AppendToMeshPool(TRenderContextInfo& ctx, const TMat4f& m);
  // One draw call for what the pool holds; the pool restarts empty.
  void FlushMeshPool(TRenderContextInfo& ctx);
  // The mesh data of the batch being filled (nullptr outside one): effects
  // of pooled instances write the batch's vertex colours there.
  static TXMeshObjectsData* CurrentPoolData();

  // --- After loading
  // The intermediate-target pool range from the pool range, Tag 300's
  // TagFloat and the pooled level.
  void ComputeImposterPoolRanges();
  // DistanceMax raised to the imposters', pools' and shader levels' reach.
  void ComputeDistanceMax();
  // GotColors from the levels' colour lists; missing lists become white.
  void DetectVertexColors();
  // Shader levels whose bone count the GPU cannot take fall back to their
  // program without bones; GPU-skinned levels the shaders can skin are
  // marked. Runs once.
  void CheckShaderBones(TXLightShader& shader);

  // --- Picking (the variant's level 0; the octree ones build it with depth 3)
  bool RayCastMesh(int32_t variant, const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                   TVector4f* hitNormal);
  bool OctreeRayCastTriangle(int32_t variant, const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                             TVector4f* hitNormal, TVec3f* triangle);
  bool OctreeRayCast(int32_t variant, const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                     TVector4f* hitNormal);
  bool OctreeRayCastRange(int32_t variant, const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                          TVector4f* hitNormal, float minDistance, float maxDistance);

  // --- The actor file (lodactorfile.cpp)
  // Nothing unless the file exists.
  bool LoadFromFile(const std::string& fileName) override;
  // Rebuilds the actor from the file's tree; nothing for an empty name.
  // File names inside the file are taken only inside the data tree.
  void LoadFromStream(const std::string& fileName, TStream& stream) override;
  bool SaveToFile(const std::string& fileName) override;
  // The tree in its text form.
  void SaveToStream(const std::string& fileName, TStream& stream) override;
  // The TLF lines of the file; the identity frame is appended again on
  // request.
  void LoadTransformationFrames(const std::string& fileName);

  // --- Scene-object and mesh slots
  // From another LOD actor also the variants (shared), indices, distances,
  // pool settings, links and extents; the ranges shared, the shader-LOD
  // list and uniforms copied.
  void Assign(const TPersistent* source) override;
  void ReleaseGLResources() override;
  // "LibActorName(LODIndex)".
  void GetDescription(std::string& text) const override;
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  void PerformAutoCentering() override;
  void PerformAutoScaling() override;
  // The current level's mesh objects and compiled frames; the actor's own
  // without a current level.
  TMeshObjectList& GetMeshObjects() override;
  TPersistentObjectList* GetHandleList() const override;
  // The current level's frames, compiled into its shared data block.
  GLuint ObtainDisplayList(TRenderContextInfo& ctx) override;

 private:
  void DropVariant(std::shared_ptr<TXLODActorCollection>& variant);
  TXLODActorCollection* VariantWithOctree(int32_t variant);
  void AppendSkinnedToPool(TMeshObject& object, const TMat4f& m, bool ignoreMaterials);
  void AppendMorphedToPool(TMeshObject& object, const TMat4f& m, bool ignoreMaterials);

  std::vector<std::shared_ptr<TXLODActorCollection>> variants_;  // shared with assigned actors
  int32_t actorIndex_ = 0, lodIndex_ = 0;
  TXLODActorItem* currentLevel_ = nullptr;  // cache; a level of variants_
  float distanceMax_ = 50, distanceMax2_ = 2500;
  float meshPoolMinDist_ = 0, meshPoolMinDist2_ = 0, meshPoolMaxDist_ = 0, meshPoolMaxDist2_ = 0,
        meshChildPoolMaxDist_ = 0, meshChildPoolMaxDist2_ = 0;
  std::unique_ptr<TXShaderLODList> shaderLODList_;      // owned
  std::unique_ptr<TXDynamicUniforms> dynamicUniforms_;  // owned
  std::shared_ptr<TXAnimations> ownAnimations_;         // shared with assigned actors
};

}  // namespace engine
