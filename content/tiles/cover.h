// Terrain cover: grass, bushes and small plants drawn as many instances of a
// few small meshes. The cover file lists the meshes (each with levels of
// detail, a distance limit, optional fading and waving), for every ground
// tile the cover kinds that grow on it, and the cover's material file. The
// terrain decides where instances stand and draws them between the
// manager's BeginCoverDraw and EndCoverDraw.
//
// Sections:
//   TXLODData, TXLODDataList   the levels of detail of a cover mesh
//   TXCoverMesh                one mesh: levels, fading, waving, instance drawing
//   TXCoverMeshLibrary         the meshes, the waving time, the pass counters
//   TXCoverObj                 one cover kind on a tile
//   TXCoverObjLibrary          the kinds of one tile
//   TXCoverLibrary             the tiles, indexed by the tile material index
//   TXCoverManager             the cover file, the cover materials, the draw pass
//
// Indices read from the file (mesh, material and tile indices) are checked
// where they are used: every getter answers nullptr outside its list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/typedlists.h"
#include "base/maths/vectortypes.h"
#include "mesh/basemesh.h"

namespace engine {

class TKRTLibMaterial;
class TKRTListHandle;
class TKRTMaterialLibrary;
class TKRTParserStruct;
class TXCoverMeshLibrary;

// ---------------------------------------------------------------------------
// TXLODData, TXLODDataList

// One level of detail: from which squared distance on it is used, and the
// model file it was read from.
class TXLODData : public TObject {
 public:
  ENGINE_CLASS(TXLODData)
  float DMin() const { return dMin_; }
  float DMax() const { return dMax_; }
  float DMin2() const { return dMin2_; }
  float DMax2() const { return dMax2_; }
  // Each keeps the distance and its square.
  void SetLODDMin(float value) { dMin_ = value, dMin2_ = value * value; }
  void SetLODDMax(float value) { dMax_ = value, dMax2_ = value * value; }
  int32_t Index = 0;  // its position in the list
  std::string File;

 private:
  float dMin_ = 0, dMax_ = 0, dMin2_ = 0, dMax2_ = 0;
};

class TXLODDataList {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr outside 0..Count-1.
  TXLODData* GetItem(int32_t index) const;
  // A new level, appended.
  TXLODData* Add();
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TXLODData>> items_;
};

// ---------------------------------------------------------------------------
// TXCoverMesh

// A cover mesh. Level i is mesh object i; the mesh's Scale holds the
// instance scale. Instances are drawn in immediate mode into a triangle
// batch the caller has opened, with the transform made on the processor;
// the scene-object path (RenderContent) calls a display list per level.
// Cover meshes are never drawn by the scene tree: they start invisible.
class TXCoverMesh : public TKRTBaseMesh {
 public:
  ENGINE_SCENE_OBJECT(TXCoverMesh)
  explicit TXCoverMesh(TComponent* owner = nullptr);
  ~TXCoverMesh() override;

  TXCoverMeshLibrary* Library = nullptr;  // the owning library; not owned
  TXLODDataList& Levels() { return levels_; }
  const TXLODDataList& Levels() const { return levels_; }
  int32_t LODIndex = 0;  // the level the next draw uses; set by the caller

  float DMax() const { return dMax_; }
  float DMax2() const { return dMax2_; }
  void SetDMax(float value) { dMax_ = value, dMax2_ = value * value; }
  float FadeDMin() const { return fadeDMin_; }
  float FadeDMin2() const { return fadeDMin2_; }
  void SetFadeDMin(float value) { fadeDMin_ = value, fadeDMin2_ = value * value; }
  bool FadeScale = false;
  float FadePower = 2;
  // Scale factors at FadeDMin (Max) and at DMax (Min).
  float FadeMaxScaleX = 1.3f, FadeMinScaleX = 0;
  float FadeMaxScaleY = 1.3f, FadeMinScaleY = 0;
  float FadeMaxScaleZ = 2, FadeMinScaleZ = 0;
  float WavingFreq = 0, WavingAmp = 0;
  TVec3f Translate{0, 0, 0};

  // One entry of the cover file's "meshes" node: replaces the levels and
  // the mesh objects, then reads the settings. A level whose model file
  // does not exist (or does not load) adds no mesh object.
  void LoadFromNode(const TKRTParserStruct* node);
  // The last level whose DMin squared is at most distanceSq, else the last
  // level; -1 without levels.
  int32_t SelectLOD(float distanceSq) const;
  // The triangle count of mesh object LODIndex; 0 outside the objects.
  int32_t CurrentLODTriangleCount();

  // One instance at position, turned to direction and up (w ignored), of
  // level LODIndex; nothing for a level without mesh object. The faded
  // ones scale it by the squared distance when FadeScale is on; the waving
  // ones hand each vertex its wind parameters on texture unit 1. Each
  // counts the instance and its triangles in the library.
  void DrawInstance(const TVector4f& position, const TVector4f& direction, const TVector4f& up);
  void DrawInstanceFaded(const TVector4f& position, const TVector4f& direction, const TVector4f& up,
                         float fadeDistanceSq);
  void DrawInstanceWaving(const TVector4f& position, const TVector4f& direction, const TVector4f& up);
  void DrawInstanceFadedWaving(const TVector4f& position, const TVector4f& direction, const TVector4f& up,
                               float fadeDistanceSq);
  // The instance scale (x, y, z) the faded draws use at that squared
  // distance: the mesh's Scale times the fade factors.
  TVec3f FadedScale(float fadeDistanceSq) const;

  // --- Scene object slots
  void ReleaseGLResources() override;
  // The display list of level LODIndex, compiled on first use; 0 outside
  // the mesh objects or without a context.
  GLuint ObtainDisplayList(TRenderContextInfo& ctx) override;
  // Mesh object LODIndex only.
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // Calls the current level's display list (front face inverted around it
  // for inverted normals) and counts the instance.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  void MarkStructureChanged() override;

 private:
  // One corner of a level's triangles, flattened from its face group 0 at
  // the level's first instance draw; MarkStructureChanged (which every load
  // calls) drops them, so a caller that edits the mesh objects calls it.
  struct TCorner {
    float u, v;
    TVec3f normal, vertex;
    int32_t vertexIndex;  // k, handed to the waving program
  };
  struct TLevelCorners {
    bool built = false;
    std::vector<TCorner> corners;
  };
  void DrawTransformed(const TVector4f& position, const TVector4f& direction, const TVector4f& up, const TVec3f& scale,
                       bool waving);
  // The corners of level i, built on first use.
  const std::vector<TCorner>* LevelCorners(int32_t i);
  void ReleaseDisplayLists();

  TXLODDataList levels_;
  std::vector<std::unique_ptr<TKRTListHandle>> displayLists_;  // one per mesh object, made on first use
  std::vector<TLevelCorners> corners_;                         // one per mesh object; dropped on change
  float dMax_ = 0, dMax2_ = 0;
  float fadeDMin_ = 0, fadeDMin2_ = 0;
};

// ---------------------------------------------------------------------------
// TXCoverMeshLibrary

class TXCoverMeshLibrary : public TObject {
 public:
  ENGINE_CLASS(TXCoverMeshLibrary)
  TXCoverMeshLibrary();
  ~TXCoverMeshLibrary() override;

  int32_t Count() const { return int32_t(meshes_.size()); }
  // A new mesh without owner component, appended, its library set.
  TXCoverMesh* Add();
  // nullptr outside 0..Count-1.
  TXCoverMesh* GetItem(int32_t index) const;
  void Clear();
  // Clears, then one mesh per child of "meshes" below node.
  void LoadFromNode(const TKRTParserStruct* node);

  float Time = 0;  // seconds; the terrain sets it each frame for waving
  // What the current pass drew; BeginCoverDraw resets them.
  int32_t InstanceCount = 0;
  int32_t TriangleCount = 0;
  // Set while a pass could not open (no cover material): the draw
  // operations then draw and count nothing.
  bool DrawingBlocked = false;

 private:
  std::vector<std::unique_ptr<TXCoverMesh>> meshes_;
};

// ---------------------------------------------------------------------------
// TXCoverObj

// One cover kind on a tile: which meshes (with relative frequencies) and
// materials it draws, how densely, how far and in which season. The
// terrain's cover pass gives the numbers their effect.
class TXCoverObj : public TObject {
 public:
  ENGINE_CLASS(TXCoverObj)
  TIntegerList MeshIndices;      // into the cover mesh library
  TSingleList MeshFreqs;         // per entry of MeshIndices
  TIntegerList MaterialIndices;  // into the manager's material library
  float MaxFreq = 0, AverageFreq = 0, MinFreq = 0;
  float LerpPower = 1;
  float Depth = 0;
  float AverageDist = 0;
  float Rand = 1;
  int32_t Season = 0;  // a TXSeasonType value
  int32_t NumCells = 1;
  // The sum of MeshFreqs, or 1 when that is below 1e-40.
  float TotalFreq() const { return totalFreq_; }

  // Clears the lists, then reads every key (absent ones take defaults).
  void LoadFromNode(const TKRTParserStruct* node);

 private:
  float totalFreq_ = 1;
};

// ---------------------------------------------------------------------------
// TXCoverObjLibrary, TXCoverLibrary

class TXCoverObjLibrary : public TObject {
 public:
  ENGINE_CLASS(TXCoverObjLibrary)
  int32_t Count() const { return int32_t(items_.size()); }
  TXCoverObj* Add();
  // nullptr outside 0..Count-1.
  TXCoverObj* GetItem(int32_t index) const;
  void Clear() { items_.clear(); }
  // Clears, then one kind per child of "objects" below node.
  void LoadFromNode(const TKRTParserStruct* node);

 private:
  std::vector<std::unique_ptr<TXCoverObj>> items_;
};

class TXCoverLibrary : public TObject {
 public:
  ENGINE_CLASS(TXCoverLibrary)
  int32_t Count() const { return int32_t(items_.size()); }
  TXCoverObjLibrary* Add();
  // The kinds of a tile by its tile material index; nullptr outside
  // 0..Count-1 (a tile block without material has index -1).
  TXCoverObjLibrary* GetItem(int32_t index) const;
  void Clear() { items_.clear(); }
  // Clears, then one tile per child of "tiles" below node, in file order.
  void LoadFromNode(const TKRTParserStruct* node);

 private:
  std::vector<std::unique_ptr<TXCoverObjLibrary>> items_;
};

// ---------------------------------------------------------------------------
// TXCoverManager

class TXCoverManager : public TObject {
 public:
  ENGINE_CLASS(TXCoverManager)
  TXCoverManager();
  ~TXCoverManager() override;

  TKRTMaterialLibrary* MatLib() const { return matLib_.get(); }
  std::string MatLibFile;
  float DepthMax() const { return depthMax_; }
  float DepthMax2() const { return depthMax2_; }
  void SetDepthMax(float value) { depthMax_ = value, depthMax2_ = value * value; }
  TXCoverLibrary& CoverLibrary() { return *coverLibrary_; }
  TXCoverMeshLibrary& CoverMeshLibrary() { return *coverMeshLibrary_; }
  // Blend the material's front colours toward its back colours for the
  // pass (BackLightLerpFactor 0: both faces take the back colours).
  bool TwoSideLightLerp = false;
  float BackLightLerpFactor = 0;
  bool AdvanceMode = false;  // the terrain's second placement pass

  // Safe lookups for the cover pass: entry i of a kind's mesh or material
  // list, nullptr when the entry or the index it holds names nothing.
  TXCoverMesh* KindMesh(const TXCoverObj& kind, int32_t entry) const;
  TKRTLibMaterial* KindMaterial(const TXCoverObj& kind, int32_t entry) const;
  // nullptr outside the material library.
  TKRTLibMaterial* GetMaterial(int32_t index) const;

  // A missing file (or one without sections) changes nothing.
  void LoadFromFile(const std::string& fileName);
  // Meshes, tiles, "MatLibFile" (loaded into MatLib), "DepthMax",
  // "TwoSideLightLerp", "AdvanceMode". A material file without materials
  // is logged once: the cover is then not drawn.
  void LoadFromNode(const TKRTParserStruct* node);

  // Opens the pass: resets the counters, applies material 0 (its colours
  // blended first under TwoSideLightLerp) and opens a triangle batch.
  // Without a material nothing is bound, the draw operations are blocked
  // until EndCoverDraw, and the answer is false.
  bool BeginCoverDraw(TRenderContextInfo& ctx);
  // Closes the batch, unapplies the material and gives its colours back.
  void EndCoverDraw(TRenderContextInfo& ctx);

 private:
  std::unique_ptr<TKRTMaterialLibrary> matLib_;
  float depthMax_ = 0, depthMax2_ = 0;
  std::unique_ptr<TXCoverLibrary> coverLibrary_;
  std::unique_ptr<TXCoverMeshLibrary> coverMeshLibrary_;
  TKRTLibMaterial* currentMaterial_ = nullptr;  // applied by the open pass; not owned
  // Front ambient, diffuse, emission, specular, then the same of the back.
  TVector4f savedColors_[8]{};
  bool colorsSaved_ = false;
};

}  // namespace engine
