// Falling sediment (rain, snow) as particle cubes: boxes of textured quads
// that normally travel with the camera, each holding several particle
// types. A type has its own texture, size, fall, spiral and turn, and
// exists only in its months and its weather range; with weather
// interaction its particle count grows with the weather, with wind
// interaction the particles drift with the wind.
//
// Sections:
//   TXBillboardType                 how a type's quads face
//   TXParticleItem, TXParticleCollection  particle types and their file
//   TXParticleCube                  one box
//   TXParticleCubeManager           the cubes, their material library, their file
//
// Particle-type file: one type per section, keys "Name", "LibMaterialName",
// "Width", "Height", "AlphaChannel", "NoZWrite", "MirrorV", "MirrorU",
// "WindInteraction", "WeatherInteraction", "Rotation", "RotationSpeed",
// "SpiralRotatingRadius", "SpiralRotatingSpeed", "BillboardType"
// ("btyonly", "btbillboard", anything else btNone), "CreatingCubeStart",
// "CreatingCubeEnd", "MoveDirection" ("X", "Y", "Z"), "WeatherStart",
// "WeatherEnd", "MonthStart", "MonthEnd", "Speed", "Count",
// "CameraSpeedFactor"; a missing key takes the file default of
// TXParticleItem::FileDefaults.
//
// Particle-cube file: one cube per section, keys "name" (''), "visible",
// "active", "autooffsetfromcamera" (True), "width", "height", "depth" (50),
// "position" ("X", "Y", "Z"; 0), "particlecollectionfilename" (its types).
//
// Nothing of the cubes is stored in map files: positions live only while
// the game runs.
//
// Ownership: the manager owns its cubes and its material library; a cube
// owns its types; the clock and the air are only pointed to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TStream;
class TKRTParserStruct;
class TXAir;
class TXDateTimeManager;
class TXMaterialLibraryInterface;
class TXParticleCubeManager;

// ---------------------------------------------------------------------------
// TXBillboardType

enum class TXBillboardType : uint8_t {
  btNone,       // fixed quads, turned a little from one particle to the next
  btBillboard,  // facing the camera
  btYOnly       // facing the camera about the fall direction
};
ENGINE_ENUM_NAMES(TXBillboardType, 3, "btNone", "btBillboard", "btYOnly")

// ---------------------------------------------------------------------------
// TXParticleItem, TXParticleCollection

// One vertex of a particle quad.
struct TXParticleVertex {
  TVec3f Position;
  TTexPoint TexCoord;
};

// A particle type; the values are those of a new item.
struct TXParticleItem {
  // A type's particles at full weather are capped here: the count drives
  // the position lists and the drawing loop.
  static constexpr int32_t MaxCount = 100000;

  std::string Name = "ParticleDef";
  std::string LibMaterialName;  // in the manager's material library
  float Width = 1, Height = 1;  // half-extents of a quad
  float AlphaChannel = 1;
  bool NoZWrite = false;  // no depth writes while drawing
  bool MirrorU = false, MirrorV = false;
  bool WindInteraction = false;     // drift with the wind
  bool WeatherInteraction = false;  // count grows with the weather
  float Rotation = 0;               // degrees, every quad about its normal
  float RotationSpeed = 0;          // degrees per second
  float SpiralRotatingRadius = 0;
  float SpiralRotatingSpeed = 2;            // degrees per second
  TVec3f CreatingCubeStart{-15, -15, -15};  // the box particles are born in
  TVec3f CreatingCubeEnd{-10, -10, -10};
  TVec3f MoveDirection{0, -1, 0};
  TXBillboardType BillboardType = TXBillboardType::btBillboard;
  uint16_t WeatherStart = 50, WeatherEnd = 100;  // the weather range it exists in
  uint16_t MonthStart = 4, MonthEnd = 9;         // its months; MonthEnd < MonthStart wraps over the year's end
  float Speed = 10;                              // fall speed along MoveDirection
  float CameraSpeedFactor = 0.06666667f;         // share of the camera's motion set against the particles
  std::vector<TVec3f> Positions;                 // particle centres in the cube's frame
  TVec3f CurrentDirection{0, -1, 0};             // the last motion, normalised

  int32_t Count() const { return count_; }
  // Kept in 0 .. MaxCount.
  void SetCount(int32_t value);

  // The values a type of the particle-type file starts from.
  static TXParticleItem FileDefaults();
  // The file's keys; a missing one takes the file default.
  void LoadFromNode(const TKRTParserStruct& node);

  // A place in the creating box, one random share per axis.
  TVec3f NewParticlePosition() const;

 private:
  int32_t count_ = 1000;
};

class TXParticleCollection {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr out of range.
  TXParticleItem* Items(int32_t index) const;
  // A new type with the values of a new item.
  TXParticleItem* Add();
  void Clear() { items_.clear(); }
  // Only when the file exists: LoadFromStream, then FileName := name.
  void LoadFromFile(const std::string& name);
  // Cleared, then one type per section; a document that does not parse
  // leaves the types.
  void LoadFromStream(TStream& stream);
  std::string FileName;

 private:
  std::vector<std::unique_ptr<TXParticleItem>> items_;  // owned
};

// ---------------------------------------------------------------------------
// TXParticleCube

class TXParticleCube : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXParticleCube)
  // Outside the scene tree: its manager steps and draws it.
  explicit TXParticleCube(TComponent* owner = nullptr);
  ~TXParticleCube() override;

  bool Active = false;                     // stepped while set
  float Width = 0, Height = 0, Depth = 0;  // the box around the cube's centre
  // The cube travels with the camera: drawn in front of it, with the
  // camera's motion set against the particles.
  bool AutoOffsetFromCamera = false;
  double AccumulatedTime = 0;  // seconds of progress
  TVec3f PreviousCameraPosition{0, 0, 0}, LastCameraPosition{0, 0, 0};
  TXParticleCollection& ParticleCollection() const { return *particleCollection_; }
  TXParticleCubeManager* ParticleCubeManager = nullptr;  // not owned

  // Visible and active, named "Particles", 50 a side, travelling with the
  // camera, no progress yet.
  void Reset();
  // The cube-file keys of node (see the header comment); referrer names
  // the file for the name of the types' file.
  void LoadFromNode(const TKRTParserStruct& node, const std::string& referrer = "The particle-cube file");

  // Whether a type exists now: its weather range holds the air's weather
  // and its months the clock's month (each always without air or clock).
  bool TypeExists(const TXParticleItem& type) const;
  // While Active: the types that exist now fill or thin their particles to
  // the weather-scaled count, turn, and move them by wind, fall and the
  // camera's motion; a particle that leaves the box is born again inside
  // the creating box.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The quads of the types that exist now; nothing unless Visible.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The quads of one type, four vertices per particle, for the camera's
  // right and up vectors.
  void BuildQuads(const TXParticleItem& type, const TVec3f& right, const TVec3f& up,
                  std::vector<TXParticleVertex>& out) const;

 private:
  std::unique_ptr<TXParticleCollection> particleCollection_;  // owned
  std::vector<TXParticleVertex> quads_;                       // drawing scratch
};

// ---------------------------------------------------------------------------
// TXParticleCubeManager

class TXParticleCubeManager {
 public:
  // No cubes, an empty material library, visible.
  TXParticleCubeManager();
  ~TXParticleCubeManager();
  TXParticleCubeManager(const TXParticleCubeManager&) = delete;
  TXParticleCubeManager& operator=(const TXParticleCubeManager&) = delete;

  bool Visible = true;
  std::string FileName;                          // the particle-cube file last loaded
  std::string MaterialLibraryFileName;           // the file of its material library
  TXDateTimeManager* DateTimeManager = nullptr;  // not owned
  TXAir* Air = nullptr;                          // not owned
  TXMaterialLibraryInterface& MaterialLibraryInterface() const { return *materialLibraryInterface_; }
  // Loads the cubes' material library from a file.
  void LoadMaterialLibrary(const std::string& name);

  int32_t Count() const { return int32_t(cubes_.size()); }
  // nullptr out of range.
  TXParticleCube* Items(int32_t index) const;
  // The first cube of that name, ignoring ASCII case; -1 / nullptr.
  int32_t IndexOfName(std::string_view name) const;
  TXParticleCube* FindByName(std::string_view name) const;
  // A new cube, reset and tied to this manager, at the end.
  TXParticleCube* AddCube();
  // Every cube freed, the material library emptied.
  void Clear();

  // Every cube's step, visible or not.
  void Progress(const TKRTProgressTimes& times);
  // While Visible, every cube in list order.
  void Render(TRenderContextInfo& ctx);

  // Only when the file exists: LoadFromStream, then FileName := name.
  void LoadFromFile(const std::string& name);
  // Clear, then one cube per section; a document that does not parse
  // changes nothing.
  void LoadFromStream(TStream& stream);

 private:
  void Load(TStream& stream, const std::string& referrer);

  std::unique_ptr<TXMaterialLibraryInterface> materialLibraryInterface_;  // owned
  std::vector<std::unique_ptr<TXParticleCube>> cubes_;                    // owned
};

}  // namespace engine
