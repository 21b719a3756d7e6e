// Light patterns: named presets of the whole look of the world (colour
// table, sky-dome picture and bands, stars, lens flare, lights, game date
// and time, clouds and weather).
//
// TXLightPatterns holds the patterns of the project, read from one file. A
// pattern is applied at once (ApplyPattern, SetPatternByID,
// SetPatternByIndex), or the environment blends toward it over an interval
// of game-speed time: StartBlendTo captures the running look as the blend
// source, and each environment frame BlendStep moves the lights, sky,
// stars, clouds, air and sun flares from the source toward the target; at
// the end the target is applied exactly. Reals move linearly, integers
// take the nearest integer (halves to even), Booleans flip just past one
// half. The colour tables read the target and the progress themselves
// (IXLightPatternsView).
//
// Sections:
//   TXLightSourceData, TXLightSourceDataList   the lights of a pattern
//   TXLensFlareData, TXLensFlareDataList       flares loaded for blends
//   TXLightPatternLook                         what a blend moves
//   TXLightPattern
//   TXLightPatterns
//
// Light-pattern file (structured tree): the first section's node
// "LightPatterns" holds one child per pattern. Keys of a pattern: "ID",
// "HDRIndex" (0), "ColorTableIndex" (0), "SkyDome" (a material of the sky
// dome's library), "LensFlareFile" (a definition file inside the data
// tree), "LightSourceManager" (below), then the look's keys by their field
// names ("SkyVisible" .. "AirWindIntervalTarget"). Missing sky, band, star
// and lens keys keep the environment's present values; missing date, cloud
// and air keys give 0 or False. Colours and vectors have the sub-keys "X",
// "Y", "Z", "W" (red, green, blue, alpha for colours), a missing one 0.
// "LightSourceManager": "MainIndex", "ShadowIndex", "LensFlareIndex",
// "MoonIndex", "Attached", and the node "lights" with one child per light:
// "Position", "SpotDirection", "SpotExponent", "SpotCutOff",
// "ConstAttenuation", "LinearAttenuation", "QuadraticAttenuation",
// "Shining", "Ambient", "Diffuse", "Specular", "LightStyle" (a value name).
//
// Ownership: the patterns own their items, the lens-flare list and the
// blend source's lights; the environment is only pointed to (each tells
// the other when it goes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/maths/vectortypes.h"
#include "environment/sky/colortables.h"
#include "scene/tree/lights.h"

namespace engine {

class TKRTLensFlare;
class TKRTParserStruct;
class TKRTTextureLensFlare;
class TStream;
class TXEnvironment;
class TXLightSourceManager;
class TXPHDRCollection;

// ---------------------------------------------------------------------------
// TXLightSourceData, TXLightSourceDataList

struct TXLightSourceData {
  TVector4f Position{0, 0, 0, 0};
  TVector4f SpotDirection{0, 0, -1, 0};
  float SpotExponent = 0;
  float SpotCutOff = 180;
  float ConstAttenuation = 1;
  float LinearAttenuation = 0;
  float QuadraticAttenuation = 0;
  bool Shining = true;
  TVector4f Ambient{0, 0, 0, 1};
  TVector4f Diffuse{1, 1, 1, 1};
  TVector4f Specular{0, 0, 0, 1};
  TLightStyle LightStyle = TLightStyle::lsParallel;
};

class TXLightSourceDataList {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr out of range.
  TXLightSourceData* Items(int32_t index);
  const TXLightSourceData* Items(int32_t index) const;
  // A new item with the defaults.
  TXLightSourceData& Add();
  void Clear() { items_.clear(); }

  // The roles, as the light-source manager's.
  int32_t MainIndex = 0;
  int32_t ShadowIndex = 0;
  int32_t LensFlareIndex = -1;
  int32_t MoonIndex = -1;
  bool Attached = true;

  // Every light of the manager (in slot order) and its role indices.
  void CaptureFromScene(const TXLightSourceManager& manager);
  // The manager gets as many lights as the list holds (freed and made
  // anew when the count differs; the scene has 8 slots, items beyond them
  // are dropped), light i item i's values, and the list's roles.
  void ApplyToScene(TXLightSourceManager& manager) const;
  // This list as a blend source toward target at t: the manager takes the
  // lights and roles of the target past one half (or when this list is
  // empty), else this list's; then the lights of the four roles move from
  // this list's role light toward the target's (either standing in for a
  // missing other). Nothing for an empty target.
  void BlendToward(TXLightSourceManager& manager, const TXLightSourceDataList& target, float t) const;
  // The "LightSourceManager" node of a pattern (see the header comment);
  // the list is replaced only when the node has "lights", the roles keep
  // their values when their keys are missing.
  void LoadFromNode(const TKRTParserStruct& node);

 private:
  std::vector<TXLightSourceData> items_;
};

// ---------------------------------------------------------------------------
// TXLensFlareData, TXLensFlareDataList

// The flares of one lens-flare definition file, kept for blends.
class TXLensFlareData {
 public:
  TXLensFlareData();
  ~TXLensFlareData();
  std::unique_ptr<TKRTLensFlare> Flare;                 // owned; nullptr until loaded
  std::unique_ptr<TKRTTextureLensFlare> TexturedFlare;  // owned; nullptr until loaded
  std::string FileName;
  bool Loaded() const { return Flare != nullptr; }
  // The file (a name inside the data tree) into the flares (made when
  // missing), and FileName := name; a missing or unreadable file changes
  // nothing.
  void LoadFromFile(const std::string& name);
};

class TXLensFlareDataList {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  TXLensFlareData* Items(int32_t index) const;  // nullptr out of range
  TXLensFlareData& Add();
  void Clear() { items_.clear(); }
  // By file name, ignoring ASCII case; -1 or nullptr for none.
  int32_t IndexOfFile(std::string_view name) const;
  TXLensFlareData* FindByFile(std::string_view name) const;
  // The item of that file, or a new unloaded one named so.
  TXLensFlareData& FindOrAdd(std::string_view name);

 private:
  std::vector<std::unique_ptr<TXLensFlareData>> items_;  // owned
};

// ---------------------------------------------------------------------------
// TXLightPatternLook

// The part of a pattern that a blend moves, in the environment's terms:
// the sky dome and its bands, the stars, the sky's scale and lens, the
// game date and time, the cloud layer and the air. A blend captures the
// running environment's values into one of these as its source.
struct TXLightPatternLook {
  bool SkyVisible = true, SkyActive = true;
  float SkyUpStartAngle = 0, SkyUpStopAngle = 90;
  TVector4f SkyUpStartColor{1, 1, 1, 1}, SkyUpStopColor{0, 0, 1, 1};
  int32_t SkyUpSlices = 16, SkyUpStacks = 4;
  float SkyUpStartAngleUV = 256, SkyUpStopAngleUV = 90;
  float SkyDownStartAngle = -35, SkyDownStopAngle = 0;
  TVector4f SkyDownStartColor{0, 0, 1, 1}, SkyDownStopColor{1, 1, 1, 1};
  int32_t SkyDownSlices = 16, SkyDownStacks = 4;
  float SkyDownStartAngleUV = 270, SkyDownStopAngleUV = 256;
  bool SkyStarsVisible = true, SkyStarsActive = true, SkyStarsTwinkle = true;
  float SkyStarsRadius = 1;
  int32_t SkyStarsMaxStarsCount = 1000, SkyStarsStartHour = 21, SkyStarsEndHour = 7;
  TVec3f SkyScaleFactor{1, 0.8f, 1};
  float SkyFocalLength = 0, SkySceneScaleX = 0, SkySceneScaleY = 0;
  int32_t DateTimeYear = 0, DateTimeMonth = 0, DateTimeDay = 0;
  int32_t DateTimeHour = 0, DateTimeMinute = 0, DateTimeSecond = 0;
  bool DateTimeEnable = false;
  float CloudsBlockHorizon = 0, CloudsBlockHeight = 0, CloudsBlockSpeedFactor = 0, CloudsBlockFogDensity = 0;
  bool CloudsBlockVisible = false, CloudsBlockActive = false;
  bool AirActive = false;
  int32_t AirWeather = 0, AirWeatherTarget = 0, AirWeatherIntervalTarget = 0;
  bool AirWeatherRandom = false;
  int32_t AirWeatherRandomStart = 0, AirWeatherRandomEnd = 0;
  bool AirWindRandom = false;
  TVector4f AirWindVector{0, 0, 0, 0}, AirWindVectorTarget{0, 0, 0, 0};
  int32_t AirWindIntervalTarget = 0;
};

// ---------------------------------------------------------------------------
// TXLightPattern

class TXLightPattern : public TXLightPatternLook {
 public:
  std::string ID;
  int32_t HDRIndex = -1;         // the HDR settings of the map's collection; -1 none
  int32_t ColorTableIndex = -1;  // a static colour table; -1 the clock's tables
  std::string SkyDome;           // a material of the sky dome's library
  std::string LensFlareFile;     // a lens-flare definition file
  TXLightSourceDataList LightSources;

  // The keys of a pattern node; the missing sky keys take current's values.
  void LoadFromNode(const TKRTParserStruct& node, const TXLightPatternLook& current);
};

// ---------------------------------------------------------------------------
// TXLightPatterns

class TXLightPatterns : public IXLightPatternsView {
 public:
  // No patterns, no target, an interval of 10 s.
  TXLightPatterns();
  // Leaves its environment.
  ~TXLightPatterns() override;
  TXLightPatterns(const TXLightPatterns&) = delete;
  TXLightPatterns& operator=(const TXLightPatterns&) = delete;

  // The environment the patterns act on (not owned); setting it also
  // hands it (and its colour tables) these patterns.
  TXEnvironment* Environment() const { return environment_; }
  void SetEnvironment(TXEnvironment* environment);
  // The map's HDR settings, whose current item a pattern selects (not
  // owned; set by the collection, which tells us when it goes).
  TXPHDRCollection* PHDRCollection() const { return phdrCollection_; }
  void SetPHDRCollection(TXPHDRCollection* collection) { phdrCollection_ = collection; }

  // --- Items
  int32_t Count() const { return int32_t(items_.size()); }
  TXLightPattern* Items(int32_t index) const;  // nullptr out of range
  TXLightPattern& Add();
  void Clear() { items_.clear(); }
  // The first pattern whose ID equals id ignoring ASCII case; -1 / nullptr.
  int32_t IndexOfID(std::string_view id) const;
  TXLightPattern* FindByID(std::string_view id) const;
  // FileName, the blend's target, interval and progress, and the items.
  void Assign(const TXLightPatterns& source);

  // --- Files
  std::string FileName;
  // Only when the file exists: LoadFromStream, then FileName := name.
  void LoadFromFile(const std::string& name);
  // A document without sections or without "LightPatterns" changes
  // nothing; else the patterns are replaced by the node's children.
  void LoadFromStream(TStream& stream);

  // --- Applying
  // The pattern's look at once (see the .cpp); nullptr does nothing.
  void ApplyPattern(const TXLightPattern* pattern);
  void SetPatternByID(std::string_view id) { ApplyPattern(FindByID(id)); }
  void SetPatternByIndex(int32_t index) { ApplyPattern(Items(index)); }

  // --- Blending
  // Ignored while a blend runs; else the target becomes the pattern of id
  // (an unknown id keeps the old target), the progress 0, and with a
  // target the running look is captured as the source, the sky dome
  // starts cross-fading into the target's sky and both lens-flare files
  // are loaded into the list.
  void StartBlendTo(std::string_view id);
  // One environment frame of the blend (nothing unless blending): the
  // progress grows by the clock's interval factor x elapsed ms / interval;
  // everything moves toward the target; at 1 or beyond the target is
  // applied exactly and the blend ends.
  void BlendStep(const TKRTProgressTimes& times) override;
  // A target and a positive interval.
  bool IsBlending() const override;
  // The target applied exactly, the blend ended; nothing unless blending.
  void FinishBlend();

  int32_t BlendToPatternIndex() const { return blendToPatternIndex_; }
  // Only an index in range is taken.
  void SetBlendToPatternIndex(int32_t index);
  // The target's ID; empty without a target.
  std::string BlendToPatternID() const;
  void SetBlendToPatternID(std::string_view id) { SetBlendToPatternIndex(IndexOfID(id)); }
  TXLightPattern* BlendToPattern() const { return Items(blendToPatternIndex_); }
  int32_t BlendToPatternInterval = 10000;  // milliseconds
  float BlendToPatternLerp() const override { return blendToPatternLerp_; }
  TXLensFlareDataList& LensFlareDataList() { return lensFlareDataList_; }
  // The blend source's lights and look.
  TXLightSourceDataList& LightSourceDataList() { return lightSourceDataList_; }
  const TXLightPatternLook& BlendSource() const { return blendSource_; }

  // --- What the environment and its colour tables read
  bool GetBlendTarget(TXBlendTarget& target) const override;
  const TXLensFlareData* FindLensFlareData(std::string_view fileName) const override;
  void EnvironmentFreed(const TXEnvironment* environment) override;

 private:
  // The environment's sky, stars, clock, clouds and air as a look.
  void CaptureLook(TXLightPatternLook& look) const;
  void ApplyLook(const TXLightPatternLook& look);
  void BlendLook(const TXLightPatternLook& from, const TXLightPatternLook& to, float t);

  std::vector<std::unique_ptr<TXLightPattern>> items_;  // owned
  TXEnvironment* environment_ = nullptr;                // not owned; tells us when it goes
  TXPHDRCollection* phdrCollection_ = nullptr;          // not owned; tells us when it goes
  int32_t blendToPatternIndex_ = -1;
  float blendToPatternLerp_ = 0;
  TXLensFlareDataList lensFlareDataList_;
  TXLightSourceDataList lightSourceDataList_;
  TXLightPatternLook blendSource_;
};

}  // namespace engine
