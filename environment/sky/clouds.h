// The cloud layer: a pool of 1,000 textured quads that float above the
// camera, are born upwind at the rim of the layer, drift with the wind and
// are freed again once they have passed the rim on the other side.
//
// Which kinds of cloud are born depends on the season and the weather: each
// cloud type names its season and weather range, and the layer keeps for
// every season and weather value the list of types that can be born then,
// sorted by priority. The clouds are tinted by the colour tables' cloud
// colour, fogged with the layer's own exponential fog in the cloud fog
// colour the environment works out each frame, and faded toward the rim.
//
// Sections:
//   TXCloudItem, TXCloudsCollection  cloud types and their file
//   TXCloud                          one quad
//   TXCloudsBlock                    the layer
//
// Cloud-type file: one type per section, keys "name", "libmaterialname",
// "minheight", "maxheight", "minwidth", "maxwidth", "minweather",
// "maxweather", "minupheight", "maxupheight", "season", "priority",
// "billboardfactor", "alphalerpdistance", "speedfactor"; a missing key
// takes the file default of TXCloudItem::FileDefaults.
//
// Cloud-layer file (first section; a missing key takes the default in
// brackets): "visible" (True), "active" (True), "horizont" (400), "height"
// (100), "fogdensity" (0.01), "speedfactor" (100),
// "materiallibraryinterface.loadfromfile" (the clouds' material library),
// "cloudscollection.loadfromfile" (the cloud types), and the nodes
// "cloudscount" and "deltacreatetime" whose children "0" .. "9" set the
// clouds per spawn (20 when unreadable) and the spawn interval (30.0) of
// each weather band.
//
// Record (map files): Visible, Active (u8), Horizont, Height, FogDensity,
// SpeedFactor (f32), N (i32), then the N clouds in use, each: Visible,
// Active (u8), HDispersion, BillboardFactor, AlphaLerpDistance,
// SpeedFactor, SizeA, SizeB, PitchAngle (f32), Position (4 x f32), the
// material name (int32 length + bytes): at least 50 bytes.
//
// Ownership: the layer owns its types, its material library and its
// clouds (children); the air, the clock and the colour tables are only
// pointed to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "scene/tree/scenekinds.h"

namespace engine {

class TStream;
class TKRTMaterialLibrary;
class TKRTParserStruct;
class TXAir;
class TXColorTableInterface;
class TXDateTimeManager;
class TXMaterialLibraryInterface;

// ---------------------------------------------------------------------------
// TXCloudItem, TXCloudsCollection

// A kind of cloud; the values are those of a new item.
struct TXCloudItem {
  std::string Name = "DefName";
  std::string LibMaterialName;             // in the layer's material library
  float MinHeight = 500, MaxHeight = 500;  // range of the quad's first extent (SizeA)
  float MinWidth = 500, MaxWidth = 500;    // range of its second extent (SizeB)
  // Weather values for which the type can be born (0..99 once the lists are
  // built).
  uint16_t MinWeather = 0, MaxWeather = 99;
  float MinUpHeight = 0, MaxUpHeight = 50;  // range of the height above the layer
  float Priority = 1;                       // sort key of the candidate lists
  // 0 December to February, 1 March to May, 2 June to August, 3 September
  // to November; other values are never born.
  uint8_t Season = 2;
  float BillboardFactor = 5000;  // the larger, the flatter the quad lies
  float AlphaLerpDistance = 100;
  float SpeedFactor = 1;

  // The values a type of the cloud-type file starts from.
  static TXCloudItem FileDefaults();
  // The keys of the file present in node.
  void LoadFromNode(TKRTParserStruct& node);
};

class TXCloudsCollection {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr out of range.
  TXCloudItem* Items(int32_t index) const;
  // A new type with the values of a new item.
  TXCloudItem* Add();
  void Clear() { items_.clear(); }
  // Only when the file exists: LoadFromStream, then FileName := name.
  void LoadFromFile(const std::string& name);
  // Cleared, then one type per section; a document that does not parse
  // leaves the types.
  void LoadFromStream(TStream& stream);
  std::string FileName;

 private:
  std::vector<std::unique_ptr<TXCloudItem>> items_;  // owned
};

// ---------------------------------------------------------------------------
// TXCloud

class TXCloudsBlock;

class TXCloud : public TKRTCustomSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXCloud)
  explicit TXCloud(TComponent* owner = nullptr);
  ~TXCloud() override;

  bool Active = false;            // drifts while set
  float HDispersion = 0;          // height above the layer
  float BillboardFactor = 5;      // tilt of the quad toward the layer's centre
  float AlphaLerpDistance = 100;  // the distance from the centre where the fading begins
  float SpeedFactor = 1;
  float SizeA = 4, SizeB = 4;  // the quad's two extents

  // Neither active nor visible: the next spawn may take it.
  bool IsFree() const { return !Active && !Visible(); }
  // Free, the values above, at the origin; its material without culling
  // and lighting.
  void Reset();
  // The layer the cloud belongs to; nullptr outside one.
  TXCloudsBlock* Layer() const;

  // While Active in a layer: drift with the wind; freed beyond the rim;
  // raised to HDispersion and turned toward the layer's centre.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The quad at Position in the layer's frame, in the colour of
  // QuadColor; nothing unless Visible.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The corners A, B, C, D (texture coordinates (0, 0), (1, 0), (1, 1),
  // (0, 1)) of the quad.
  void QuadCorners(TVec3f corners[4]) const;
  // Places the cloud and faces it along facing (normalised here) without
  // the coordinates' change notifications: a frame moves every cloud, and
  // the quad is drawn from these two values directly. The matrices are
  // marked stale; the up vector is left as it is.
  void Place(const TVector4f& position, const TVec3f& facing);
  // White, or the tables' cloud colour; its alpha falls from 1 beyond
  // AlphaLerpDistance to 0 at the rim, less 0.1 (so -0.1 at the rim and
  // beyond).
  TVector4f QuadColor() const;

  void WriteToStream(TStream& stream) const;

 private:
  friend class TXCloudsBlock;
  TXCloudsBlock* layer_ = nullptr;  // the layer that made it; not owned
};

// ---------------------------------------------------------------------------
// TXCloudsBlock

class TXCloudsBlock : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXCloudsBlock)
  static constexpr int32_t CloudCount = 1000;
  static constexpr int32_t SeasonCount = 4, WeatherCount = 100, WeatherBands = 10;
  // A cloud record's least size.
  static constexpr int32_t CloudRecordMinBytes = 50;

  // Its material library, its types and its 1,000 free clouds.
  explicit TXCloudsBlock(TComponent* owner = nullptr);
  ~TXCloudsBlock() override;

  // --- Settings
  bool Active = false;
  float Horizont = 0;    // radius of the layer
  float Height = 0;      // above the camera
  float FogDensity = 0;  // of the layer's exponential fog
  float SpeedFactor = 0;
  std::string FileName;                 // the cloud-layer file last loaded
  std::string MaterialLibraryFileName;  // the clouds' material library file
  // Clouds per spawn and the base of the spawn interval (seconds x 10 /
  // SpeedFactor at normal clock speed), by weather band (weather div 10).
  std::array<uint16_t, WeatherBands> SpawnCount{};
  std::array<float, WeatherBands> SpawnInterval{};
  // The fog colour of the clouds, set by the environment every frame.
  TVector4f CloudFogColor{1, 1, 1, 1};
  double LastSpawnTime = 0;    // progress time of the last spawn pass
  int32_t RenderedClouds = 0;  // clouds drawn in the last frame

  // --- Parts and references
  TXMaterialLibraryInterface& MaterialLibraryInterface() const { return *materialLibraryInterface_; }
  TXCloudsCollection& CloudsCollection() const { return *cloudsCollection_; }
  TXCloud* Cloud(int32_t index) const { return clouds_.at(size_t(index)); }
  TXAir* Air = nullptr;                                  // not owned
  TXDateTimeManager* DateTimeManager = nullptr;          // not owned
  TXColorTableInterface* ColorTableInterface = nullptr;  // not owned

  // Visible and active, rim 700, height 100, fog density 0.004, speed 100,
  // 10 clouds every 3.0 in every band, white cloud fog, every cloud free,
  // unsorted; the candidate lists rebuilt.
  void Reset();

  // --- What spawns depend on
  // 0 December to February ... 3 September to November; 0 without a clock.
  int32_t Season() const;
  // The air's weather; 40 without an air.
  int32_t CurrentWeather() const;
  // The wind over the ground, normalised; (1, 0, 0) without an air or wind.
  TVec3f WindDirection() const;
  // The types that can be born in a season at a weather, by ascending
  // priority.
  const std::vector<int32_t>& CandidateList(int32_t season, int32_t weather) const;
  // Every list emptied and filled again from the types (their weather
  // ranges clamped to 0..99 on the way); types of no season (above 3) are
  // left out.
  void RebuildCandidateLists();

  // --- Frame steps
  // While Active: a spawn pass once the band's interval has passed, then
  // every cloud's step, from the last to the first.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The clouds in use inside the layer's own frustum (far plane at the
  // rim), with the layer's fog; counts them in RenderedClouds.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // Every cloud freed, then the sky filled at once for the season and
  // weather and scattered along the wind.
  void MakeRandomClouds();

  // --- Files and records
  void LoadFromFile(const std::string& name);
  void LoadFromStream(TStream& stream);
  void WriteToStream(TStream* stream) const;
  // The clouds of the record go to the clouds in order, wrapping onto the
  // first when the record holds more. The whole record is read before
  // anything changes; a count the bytes left cannot hold raises EReadError.
  void ReadFromStream(TStream* stream);

 private:
  enum class TSpawn : uint8_t { spNoType, spNoFreeCloud, spSpawned };
  TSpawn SpawnOne(const std::vector<int32_t>& candidates, const TVec3f& wind, TXCloud*& spawned);
  void Load(TStream& stream, const std::string& referrer);
  // The clouds' materials linked to the library again after it changed.
  void RelinkMaterials(const std::vector<std::string>& names);

  std::unique_ptr<TXMaterialLibraryInterface> materialLibraryInterface_;  // owned
  std::unique_ptr<TXCloudsCollection> cloudsCollection_;                  // owned
  const TKRTMaterialLibrary* usersReservedIn_ = nullptr;                  // see SpawnOne
  const TKRTMaterialLibrary* texturesPreparedIn_ = nullptr;               // see RenderContent
  std::vector<TXCloud*> clouds_;                                          // the children, owned by the child list
  std::array<std::vector<int32_t>, SeasonCount * WeatherCount> candidates_;
};

}  // namespace engine
