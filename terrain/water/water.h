// Water in the terrain. Each cell of the terrain grid may hold water (a
// water type and a level); the terrain stands a TXWaterProxy in such a
// cell, a child of the space partition, and the partition draws all of
// them in one batch through its water pool. The water manager holds the
// game's water types (read from one structured-text file), the water
// shader and the map's current type, and feeds the shader with the current
// type's settings, the reflection quality and the frame time.
//
// Sections:
//   TXWaterQuality, IXWaterTerrain, IXWaterMap
//   TXWaterItem        one water type
//   TXWaterCollection  the types of the game, with their material library
//   TXWaterManager     quality, current type, water shader, water pass
//   TXWaterProxy       the scene object of one water cell
//
// Ownership: the map owns the manager; the manager owns its collection and
// its shader; the collection owns its items and material library. The
// manager's pool item lives in the space partition, the terrain and the
// map are reached through the interfaces below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "scene/tree/sceneobject.h"
#include "terrain/space/childkeepers.h"
#include "terrain/space/worldviews.h"

namespace engine {

class TKRTMaterialLibrary;
class TKRTParserStruct;
class TStream;
class TXDynamicUniforms;
class TXRenderPoolItem;
class TXSpacePartition;
class TXWaterManager;
class TXWaterShader;

// The reflection quality: from wrmHigh on the water reflects the world.
enum class TXWaterQuality : uint8_t { wrmLow, wrmMedium, wrmHigh, wrmUltra };
ENGINE_ENUM_NAMES(TXWaterQuality, 4, "wrmLow", "wrmMedium", "wrmHigh", "wrmUltra")

// What the water asks of the terrain.
class IXWaterTerrain {
 public:
  virtual ~IXWaterTerrain() = default;
  // The ground height at the world point (x, z), asked as (x, -z).
  virtual float GetHeightAt(float x, float negZ) const = 0;
  // The lowest ground height of the map.
  virtual float MinGroundHeight() const = 0;
  virtual TXWaterManager* GetWaterManager() const = 0;
};

// What the water manager asks of the map it belongs to: the parts of the
// render tree by the tree's slot names ("Environment", "ShadowMap",
// "HorizonRender", "Terrain", "SpacePartition", "TracerFXRenderer", ...).
class IXWaterMap {
 public:
  virtual ~IXWaterMap() = default;
  virtual TKRTBaseSceneObject* RenderTreePart(std::string_view name) = 0;
};

// ---------------------------------------------------------------------------
// TXWaterItem: the constructor's values are those of a type made in code;
// a type read from a file takes 0 for most missing keys (see LoadFromNode).

class TXWaterItem {
 public:
  TXWaterItem();
  ~TXWaterItem();
  TXWaterItem(const TXWaterItem&) = delete;
  TXWaterItem& operator=(const TXWaterItem&) = delete;

  std::string Name;
  float MaxDepth = 1, MinDepth = 0, MaxAlpha = 1, MinAlpha = 0;
  TVector4f DeepColor{0, 0, 0, 0.5f}, ShallowColor{0, 0, 0, 0.5f};
  float ReflectionAmount = 0.4f, WaterAmount = 0.3f, FresnelPower = 4, FresnelBias = 0.1f, HDRMultiplier = 0.5f,
        WaveFreq = 1, WaveAmp = 0.05f, DistFactor = 2, BumpFactor = 0.02f, TexScaleS = 0.4f, TexScaleT = 0.8f;
  TTexPoint WaveDir0{-1, 0}, WaveDir1{-0.7f, 0.7f};
  float Speed = 1;
  std::string NormalMapLibMaterialName, DiffuseMapLibMaterialName;
  float Width = 1, Height = 1, Offset = 0.5f;
  int32_t LayerCount = 1;
  bool CustomEnable = false;
  int32_t CustomShaderID = 0;
  TXDynamicUniforms& CustomDynamicUniforms() const { return *customUniforms_; }
  bool CustomReflection = false;
  // Texture units; values at or above what the driver (and the state
  // cache) offers are refused when read.
  int32_t CustomReflectionUnit = 0;
  std::string CustomLibMaterialName;
  bool CustomTexCoord = true;
  float CustomTexCoordScale = 1;
  bool CustomTexReflectMatrix = false;
  int32_t CustomTexReflectMatrixUnit = 0;

  // Reads the keys of the node; the custom keys change a value only when
  // present.
  void LoadFromNode(const TKRTParserStruct& node);
  // Copies the settings the shader draws with (not Width, Height, Offset
  // and LayerCount, which stay with the manager).
  void ApplyToShader(TXWaterShader& shader) const;

 private:
  std::unique_ptr<TXDynamicUniforms> customUniforms_;
};

// The texture units a water type may name: fewer than the driver's
// GL_MAX_TEXTURE_UNITS (asked when a context is current) and than the
// state cache keeps.
int32_t WaterTextureUnitLimit();
// "Tag" as a reflection texture size: 0 or a power of two up to the
// driver's GL_MAX_TEXTURE_SIZE (16384 without a context); anything else
// gives 512.
int32_t WaterTextureSize(int32_t tag);

// ---------------------------------------------------------------------------
// TXWaterCollection

class TXWaterCollection {
 public:
  TXWaterCollection();
  ~TXWaterCollection();
  TXWaterCollection(const TXWaterCollection&) = delete;
  TXWaterCollection& operator=(const TXWaterCollection&) = delete;

  std::string MaterialLibraryFileName;
  int32_t DefaultWaterIndex = 0;
  // The reflection texture size at the lowest quality.
  int32_t Tag = 0;
  // Program files; names outside the game's data tree are refused (empty).
  std::string VertexProgramFileName, FragmentProgramFileName, VertexProgramLODFileName, FragmentProgramLODFileName;
  TKRTMaterialLibrary& MaterialLibrary() const { return *library_; }

  // Nothing when the file does not exist; else LoadFrom its first section.
  void LoadFromFile(const std::string& fileName);
  // The items of the child "waters", then the collection's keys.
  void LoadFrom(const TKRTParserStruct& node);
  TXWaterItem* AddItem();
  int32_t Count() const { return int32_t(items_.size()); }
  void Clear() { items_.clear(); }
  int32_t IndexOf(const TXWaterItem* item) const;
  // Names compare ignoring ASCII case; -1 when absent.
  int32_t IndexOfName(std::string_view name) const;
  // nullptr outside 0 .. Count - 1.
  TXWaterItem* GetItem(int32_t index) const;
  TXWaterItem* FindItem(std::string_view name) const { return GetItem(IndexOfName(name)); }

 private:
  std::vector<std::unique_ptr<TXWaterItem>> items_;
  std::unique_ptr<TKRTMaterialLibrary> library_;
  std::string fileName_;  // the file being read, for the log
};

// ---------------------------------------------------------------------------
// TXWaterManager

class TXWaterManager : public TObject, public IXSpaceWater {
 public:
  ENGINE_CLASS(TXWaterManager)
  TXWaterManager();
  ~TXWaterManager() override;
  TXWaterManager(const TXWaterManager&) = delete;
  TXWaterManager& operator=(const TXWaterManager&) = delete;

  TXWaterCollection& Collection() const { return *collection_; }
  TXWaterShader& Shader() const { return *shader_; }
  // The shader draws the GLSL water (else the fixed-function fallback).
  bool ShaderActive() const override;

  // Loads the types file (the program files given to the shader when both
  // are named), then ResetToDefault; the reflection flag.
  bool LoadWaters(const std::string& fileName);
  bool ResetToDefault();
  // The item's settings go to the shader (nullptr resets the shader to its
  // defaults); the shader's reflection switch (its reflection is clipped at
  // the water, where the world shows in it) follows ReflectionActive, which
  // is returned.
  bool SetCurrentItem(TXWaterItem* item);
  TXWaterItem* CurrentItem() const { return current_; }
  std::string GetCurrentWaterName() const;
  // Ignoring ASCII case; an unknown name leaves no current type.
  bool SetCurrentWaterName(std::string_view name);
  int32_t GetCurrentWaterIndex() const;
  // An index outside the collection leaves no current type.
  bool SetCurrentWaterIndex(int32_t index);
  // The current type's values; the defaults without one.
  float GetCurrentWidth() const;
  float GetCurrentHeight() const;
  float GetCurrentWaterOffset() const;
  float GetCurrentAlphaSpan() const;

  TXWaterQuality Quality() const { return quality_; }
  // The pool item's size, the reflection switch and the reflected objects
  // follow the quality.
  void SetQuality(TXWaterQuality quality);
  // The world (terrain and objects) shows in the reflection; below that
  // only the environment does.
  bool ReflectionActive() const override { return quality_ >= TXWaterQuality::wrmHigh; }
  bool LowQuality() const override { return quality_ == TXWaterQuality::wrmLow; }
  bool ReflectsMeshes() const override { return quality_ == TXWaterQuality::wrmUltra; }
  // 512, or the collection's Tag (as a texture size) at wrmLow.
  int32_t ReflectionSize() const;
  // How far the water cells are drawn: the reflection size, 512 while that
  // is 0 (a collection without "Tag" at wrmLow).
  float DrawDistance() const;
  // The water pool item of the space partition; not owned.
  // The mesh pool the water cells draw through: the one of the map's space
  // partition when the map has one, else the one given.
  TXRenderPoolItem* PoolItem() const;
  void SetPoolItem(TXRenderPoolItem* item);
  // Makes (or finds) the water pool item in the partition's mesh pools,
  // keyed by this manager and drawn by the partition's water pool as hook
  // 100 up to DrawDistance, and files the proxy's wrapper into it.
  void AddWaterProxy(TXSpacePartition& partition, TKRTBaseSceneObject* proxy);

  IXWaterMap* Map() const { return map_; }
  void SetMap(IXWaterMap* map);
  // The shader's light shader and reflected objects by quality; nothing
  // without a map.
  void UpdateReflectedObjects();
  void SetWaterTime(double time);
  // Around the water proxies' batch: clip plane at the lowest ground, far
  // distance, shader pushed; and popped.
  void BeginWaterPass(TXSpacePartition& partition, TRenderContextInfo& ctx) override;
  void EndWaterPass(TXSpacePartition& partition, TRenderContextInfo& ctx) override;
  // The shader's reflection pass, unless it ran for this frame already.
  void UpdateReflection(TRenderContextInfo& ctx, int32_t frame) override;
  // The frame of the last texture update (SpaceFrameStatistics().Frame).
  int32_t LastUpdateFrame = -1;

  // The water part of the map section: the current index (-1 for none).
  void WriteToStream(TStream* stream) const;
  void ReadFromStream(TStream* stream);

 private:
  std::unique_ptr<TXWaterCollection> collection_;
  std::unique_ptr<TXWaterShader> shader_;
  TXWaterItem* current_ = nullptr;                // an item of the collection
  mutable TXRenderPoolItem* poolItem_ = nullptr;  // not owned
  IXWaterMap* map_ = nullptr;                     // not owned
  TXWaterQuality quality_ = TXWaterQuality::wrmLow;
  bool pushed_ = false;
};

// ---------------------------------------------------------------------------
// TXWaterProxy

class TXWaterProxy : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXWaterProxy)
  explicit TXWaterProxy(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {}
  // Tells the cell slot that holds it, whoever frees it.
  ~TXWaterProxy() override { Slot.Leave(this); }

  // The terrain it stands on; not owned.
  IXWaterTerrain* Terrain = nullptr;
  // The cell slot that holds it (set by the slot's keeper).
  TXCellProxySlot Slot;
  TXWaterManager* GetWaterManager() const { return Terrain ? Terrain->GetWaterManager() : nullptr; }
  // The corner ground heights below have been sampled; the map clears it
  // when the ground of the proxy's sector is rebuilt.
  bool RayCastIntersected = false;
  float GetWaterOffset() const;
  // The ground heights under the corners (x0, z0), (x0, z0 + 1),
  // (x0 + 1, z0), (x0 + 1, z0 + 1).
  const float* CornerHeights() const { return corners_; }

  bool HasBlending() const override { return false; }
  void GetHalfExtentsUnscaled(TVector4f& out) const override { out = {0.5f, 0.5f, 0.5f, 0}; }
  // Two triangles of the cell's surface, inside the batch the caller has
  // opened (separate triangles); nothing in depth-only passes or without a
  // manager.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;

 private:
  float corners_[4] = {0, 0, 0, 0};
};

}  // namespace engine
