// Shader levels of detail: which light-shader program a model's objects
// are drawn with inside a band of camera distances, for normal drawing and
// for drawing while the render context ignores materials ("IM" mode). A
// TXRenderShaderLODList binds one list to the render pools and sorts objects
// into them by squared distance; at binding it picks the cheapest of four
// lookup variants for its list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/files/gametypes.h"
#include "base/files/persistent.h"

namespace engine {

class TKRTParserStruct;
class TKRTLibMaterial;
class TXShaderPoolItem;
class TXRenderPoolItem;

// How an owner pools the objects of its children.
enum class TXPoolOption : uint8_t { poNone, poLibMat, poFull };
ENGINE_ENUM_NAMES(TXPoolOption, 3, "poNone", "poLibMat", "poFull")

// A distance with its square, kept in step by Set.
struct TXDistance {
  float Value = 0, Sqr = 0;
  void Set(float v) {
    if (v != Value) Value = v, Sqr = v * v;
  }
};

class TXShaderLOD : public TObject {
 public:
  ENGINE_CLASS(TXShaderLOD)
  int32_t ShaderID = -1;
  int32_t ShaderIDNoBones = -1;  // for the model's non-skinned meshes
  int32_t ShaderIDIM = -2;       // -2: no program
  bool MatDisableInIMMode = false;
  bool NoRenderInIMMode = false;
  TXDistance MinDist, MaxDist, MinDistIM, MaxDistIM;
  void SetMinDist(float v) { MinDist.Set(v); }
  void SetMaxDist(float v) { MaxDist.Set(v); }
  void SetMinDistIM(float v) { MinDistIM.Set(v); }
  void SetMaxDistIM(float v) { MaxDistIM.Set(v); }

  void Assign(const TXShaderLOD& source) {
    ShaderID = source.ShaderID, ShaderIDNoBones = source.ShaderIDNoBones, ShaderIDIM = source.ShaderIDIM;
    MatDisableInIMMode = source.MatDisableInIMMode, NoRenderInIMMode = source.NoRenderInIMMode;
    MinDist = source.MinDist, MaxDist = source.MaxDist, MinDistIM = source.MinDistIM, MaxDistIM = source.MaxDistIM;
  }
  void LoadFromNode(const TKRTParserStruct* node);
  void SaveToNode(TKRTParserStruct* node) const;
};

class TXShaderLODList : public TObject {
 public:
  ENGINE_CLASS(TXShaderLODList)
  TXDistance MinDist, MaxDist, MinDistIM, MaxDistIM;  // the overall bands
  bool Enabled = false;
  TXPoolOption ChildPooled = TXPoolOption::poNone;
  TXDistance ChildPoolMax;
  void SetChildPoolMax(float v) { ChildPoolMax.Set(v); }

  void Clear() { lods_.clear(); }
  TXShaderLOD* AddLOD();
  TXShaderLOD* GetLOD(int32_t index) const { return lods_[size_t(index)].get(); }
  int32_t LODCount() const { return int32_t(lods_.size()); }
  // The overall bands from the LODs (all 0 without LODs).
  void UpdateRange();
  // The last LOD with that id, else -1.
  int32_t IndexOfShaderID(int32_t id) const;
  // The LOD whose band holds the squared distance, else nullptr.
  TXShaderLOD* FindLOD(float distSqr) const {
    return FindIndex(distSqr, false) >= 0 ? GetLOD(FindIndex(distSqr, false)) : nullptr;
  }
  TXShaderLOD* FindLODIM(float distSqr) const {
    return FindIndex(distSqr, true) >= 0 ? GetLOD(FindIndex(distSqr, true)) : nullptr;
  }
  // The index of that LOD, else -1.
  int32_t FindIndex(float distSqr, bool im) const;
  // The LOD scan alone (inside the overall band): -1 when none qualifies.
  int32_t ScanIndex(float distSqr, bool im) const;
  bool InBand(float distSqr, bool im) const {
    const TXDistance& lo = im ? MinDistIM : MinDist;
    const TXDistance& hi = im ? MaxDistIM : MaxDist;
    return distSqr >= lo.Sqr && distSqr < hi.Sqr;
  }
  void Assign(const TXShaderLODList& source);
  void LoadFromNode(const TKRTParserStruct* node);
  void SaveToNode(TKRTParserStruct* node) const;

 private:
  std::vector<std::unique_ptr<TXShaderLOD>> lods_;
};

// The pools of one LOD; filled by the pool collection.
class TXRenderShaderLOD : public TObject {
 public:
  ENGINE_CLASS(TXRenderShaderLOD)
  TXShaderPoolItem* ShaderPool = nullptr;    // not owned
  TXShaderPoolItem* ShaderPoolIM = nullptr;  // not owned
  TXRenderPoolItem* RenderPool = nullptr;    // not owned
  TXRenderPoolItem* RenderPoolIM = nullptr;  // not owned
};

class TXRenderShaderLODList : public TObject {
 public:
  ENGINE_CLASS(TXRenderShaderLODList)
  TXRenderShaderLODList();

  TXShaderLODList* ShaderLODList() const { return list_; }
  // Entries for every LOD of list and the lookup variants for it; True when
  // some LOD has NoRenderInIMMode.
  bool Bind(TXShaderLODList* list);
  TXRenderShaderLOD* Entry(int32_t index) const { return entries_[size_t(index)].get(); }
  int32_t LODCount() const { return list_ ? list_->LODCount() : 0; }
  TXShaderLOD* GetLOD(int32_t index) const { return list_->GetLOD(index); }
  // The material of entry 0's render pool.
  TKRTLibMaterial* Material() const;
  TXShaderLOD* FindLOD(float distSqr) const { return list_ ? list_->FindLOD(distSqr) : nullptr; }
  TXShaderLOD* FindLODIM(float distSqr) const { return list_ ? list_->FindLODIM(distSqr) : nullptr; }
  float LastMinDistSqr() const;
  // Appends to the last LOD's render pool; its index.
  int32_t AddToLastLOD(TObject* object);

  // The variants chosen by Bind: the LOD index the object went to (or -1),
  // and the object list of the LOD's pool for a distance (or nullptr).
  int32_t AddObject(TObject* object, float distSqr) { return (this->*addObject_)(object, distSqr); }
  int32_t AddObjectIM(TObject* object, float distSqr) { return (this->*addObjectIM_)(object, distSqr); }
  TPersistentObjectList* GetObjects(float distSqr) { return (this->*getObjects_)(distSqr); }
  TPersistentObjectList* GetObjectsIM(float distSqr) { return (this->*getObjectsIM_)(distSqr); }

 private:
  using AddFn = int32_t (TXRenderShaderLODList::*)(TObject*, float);
  using GetFn = TPersistentObjectList* (TXRenderShaderLODList::*)(float);
  template <bool Multi, bool IM, bool NoRenderTest>
  int32_t Add(TObject* object, float distSqr);
  template <bool Multi, bool IM, bool NoRenderTest>
  TPersistentObjectList* Get(float distSqr);
  template <bool Multi, bool IM, bool NoRenderTest>
  int32_t Lookup(float distSqr, TXRenderPoolItem*& pool) const;

  TXShaderLODList* list_ = nullptr;  // not owned
  std::vector<std::unique_ptr<TXRenderShaderLOD>> entries_;
  AddFn addObject_, addObjectIM_;
  GetFn getObjects_, getObjectsIM_;
};

}  // namespace engine
