// The environment: the scene object that carries the world's sky, light
// and weather.
//
// The render tree creates it by class name as its first child. It owns the
// game clock, the colour tables by time of day and the light-source
// manager, and ties them together: every frame it advances the clock and a
// running light-pattern blend; every render it turns the game time into the
// scene's ambient colour, the sun's and the Moon's places on their orbits
// around the camera, the main light's colours and place, the fog and the
// back-light factor (UpdateSkyLight). It also owns the sky dome with its
// stars, the air (weather and wind), the cloud layer, the falling
// sediment's particle cubes, the sun's two lens flares (one procedural, one
// textured; one of them shows) and the Moon, drawn as a textured flare.
//
// Sections:
//   TXOrbit, OrbitPoint       where a body stands on its daily orbit
//   IXDynamicFogCamera        what the sky light asks of the game camera
//   TXEnvironment             the object: settings, frame steps, flares,
//                             files, the map-file section
//   RegisterEnvironmentClasses
//
// Environment file (structured tree, first section): "visible", "active",
// "lensflaresunrisehour" (7), "lensflaredawnhour" (20),
// "lensflareorbitradius" (100), "moonsunrisehour" (7), "moondawnhour" (20),
// "moonorbitradius" (100), the part files
// "datetimemanager.loadfromfile", "colortableinterface.loadfromfile",
// "skydome.loadfromfile", "air.loadfromfile", "cloudsblock.loadfromfile",
// "lensflare.loadfromfile", "moon.loadfromfile",
// "lightsourcemanager.loadfromfile", "particlecubemanager.loadfromfile" and
// "particlecubemanager.materiallibraryinterface.loadfromfile" (names inside
// the data tree), and last "lensflaretextured" (False): which sun flare
// shows, over what the lens-flare file chose. "Dawn" in these names is the
// hour at which the body sets.
//
// Moon file (first section): "size" (50), "numsecs" (50), "seed" (50),
// "autoztest" (True), "visible" (True) and the texture nodes "imgglow",
// "imgrays" and "imgsecondaries" (a missing node disables the texture).
//
// Map-file section (WriteToStream, little-endian): Visible, Active (u8),
// the sun's rise and set hours (u16), orbit radius, z offset and angle
// (f32), the same five for the Moon (34 bytes); the clock's record (21
// bytes), the sky dome's, the air's (73 bytes and a string), the cloud
// layer's; the sun-flare record (360 bytes: the procedural flare's numbers,
// flags and five gradients, the textured flare's numbers, its 36 scales
// and multipliers, LensFlareTextured and InterpTime); the Moon record (14
// bytes: Size, Seed, NumSecs as i32, AutoZTest, Visible); the lights'
// stream form; last LensFlareFileName (int32 length + bytes), whose file is
// read again on reading.
//
// Ownership: the clock, the colour tables, the air, the light-source
// manager and the particle-cube manager are owned, and so are the sky dome,
// the cloud layer, the Moon and the two sun flares (children, freed by the
// child list); the light patterns, the horizon renderer and the lights are
// not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/maths/vectortypes.h"
#include "environment/rendertreeslots.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TStream;
class TKRTLensFlare;
class TKRTTextureLensFlare;
class TXAir;
class TXCloudsBlock;
class TXColorTableInterface;
class TXDateTimeManager;
class TXLightSourceManager;
class TXParticleCubeManager;
class TXLensFlareData;
class TXSkyDome;
class IXLightPatternsView;

// ---------------------------------------------------------------------------
// TXOrbit, OrbitPoint

// The daily orbit of the sun or the Moon: it rises at the rise time, stands
// highest half-way and sets at the set time; a rise later than the set
// (the Moon's 20 and 7) puts it above the horizon outside the interval
// from set to rise.
struct TXOrbit {
  int32_t RiseHour = 7, RiseMinute = 0, RiseSecond = 0;
  int32_t SetHour = 20, SetMinute = 0, SetSecond = 0;
  float ZOffset = 0;  // shift along z
  float Angle = 0;    // tilt of the orbit, degrees
};

// The unit point of the orbit at a time of day (w = 1), in single
// precision: x toward the rise, y up. Equal rise and set times leave no
// day arc: every time then takes the night formula.
TVector4f OrbitPoint(const TXOrbit& orbit, int32_t hour, int32_t minute, int32_t second);

// ---------------------------------------------------------------------------
// IXDynamicFogCamera

// A camera that deepens the fog by how far it sees over the map (the game
// camera). The sky light asks it once per frame while DynFogDepth is on.
class IXDynamicFogCamera {
 public:
  virtual ~IXDynamicFogCamera() = default;
  virtual bool DynFogDepth() const = 0;
  // Multipliers of fog start, fog end and fog density at full weight.
  virtual float DynFogStart() const = 0;
  virtual float DynFogEnd() const = 0;
  virtual float DynFogDensity() const = 0;
  // The distance query: the largest distance, the distance and the weight
  // (0..1) of the dynamic fog.
  virtual void GetDynamicFogDistance(bool useFrustum, float& maxDistance, float& distance, float& weight) = 0;
};

// ---------------------------------------------------------------------------
// TXEnvironment

class TXEnvironment : public TKRTBaseSceneObject, public IXEnvironmentView {
 public:
  ENGINE_SCENE_OBJECT(TXEnvironment)
  // Drawn directly, never culled, facing -x; the clock becomes the
  // process-wide current clock; the sky dome and the cloud layer its
  // children, given the clock, the colour tables and the air; then the
  // Moon (no occlusion test), the procedural sun flare (shown) and the
  // textured one (hidden, no occlusion test); then Reset.
  explicit TXEnvironment(TComponent* owner = nullptr);
  // The clock, the sky dome, the colour tables, the air, the cloud layer,
  // the flares, the Moon, the light-source manager, the particle-cube
  // manager, then the base.
  ~TXEnvironment() override;

  // --- Settings
  bool Active = true;              // False freezes the clock, the blend and the sky light
  bool EnvironmentVisible = true;  // its own "visible": False hides its children and flares
  uint16_t LensFlareSunriseHour = 7;
  uint16_t LensFlareDawnHour = 20;  // the sun sets
  float LensFlareOrbitRadius = 100;
  float LensFlareZOffset = 0;
  float LensFlareAngle = 0;  // degrees
  uint16_t MoonSunriseHour = 20;
  uint16_t MoonDawnHour = 7;  // the Moon sets
  float MoonOrbitRadius = 100;
  float MoonZOffset = 0;
  float MoonAngle = 0;  // degrees

  // --- Owned parts
  TXDateTimeManager& DateTimeManager() const { return *dateTimeManager_; }
  TXColorTableInterface& ColorTableInterface() const { return *colorTableInterface_; }
  // Its scene is kept the environment's own (the scene it joins).
  TXLightSourceManager& LightSourceManager() const;
  TXAir& Air() const { return *air_; }
  TXParticleCubeManager& ParticleCubeManager() const { return *particleCubeManager_; }
  // Children: nullptr once freed by other hands.
  TXSkyDome* SkyDome() const { return skyDome_; }
  TXCloudsBlock* CloudsBlock() const { return cloudsBlock_; }
  TKRTLensFlare* LensFlare() const { return lensFlare_; }                         // the procedural sun flare
  TKRTTextureLensFlare* TexturedLensFlare() const { return texturedLensFlare_; }  // the textured one
  TKRTTextureLensFlare* Moon() const { return moon_; }

  // --- References
  TKRTBaseSceneObject* HorizonRender() const { return horizonRender_; }
  void SetHorizonRender(TKRTBaseSceneObject* horizon) override;
  IXLightPatternsView* LightPatterns() const { return lightPatterns_; }
  // Also hands them to the colour tables.
  void SetLightPatterns(IXLightPatternsView* patterns);
  void Notification(TComponent* component, TOperation operation) override;

  // --- State
  const std::string& FileName() const { return fileName_; }
  // The lens-flare definition file of the sun flares, and the Moon file,
  // last loaded.
  const std::string& LensFlareFileName() const { return lensFlareFileName_; }
  const std::string& MoonFileName() const { return moonFileName_; }
  // 0..1: how much the camera looked toward the sun in the last update.
  float BackLightLerpFactor() const override { return backLightLerpFactor_; }
  // The sun's and the Moon's absolute positions of the last update.
  const TVector4f& SunPosition() const { return sunPosition_; }
  const TVector4f& MoonPosition() const { return moonPosition_; }

  // Visible and Active on, the default orbit hours and radii (offsets and
  // angles stay), the colour tables, the clock, the sky dome, the air and
  // the cloud layer reset, the light-source manager given the
  // environment's scene, FileName and the back-light factor cleared.
  void Reset();

  // --- Frame steps
  // Only while Active and the scene has a current buffer: the clock, the
  // air, the light patterns' blend step, then the base step (sky dome,
  // cloud layer).
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // While Active with a current buffer: UpdateSkyLight under one hold of
  // the scene's changes; then, while EnvironmentVisible, the children.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The clock's hour; during a light-pattern blend the nearest integer
  // (halves to even) between it and the target's hour by the blend's
  // progress.
  int32_t GetEffectiveHour() const;
  // The game time turned into the scene's look (see the .cpp). Nothing
  // without a scene with a current buffer.
  void UpdateSkyLight();
  // The orbit point at the clock's time, moved toward the point at the
  // blend target's time by the blend's progress; previous without a clock.
  TVector4f ComputeOrbitPosition(const TXOrbit& orbit, const TVector4f& previous) const;

  // --- The sun flares and the Moon
  // The textured sun flare is the one shown (False without it).
  bool GetLensFlareTextured() const;
  // Shows the textured sun flare and hides the procedural one, or the
  // other way round.
  void SetLensFlareTextured(bool value);
  // When the data is loaded: both sun flares take its flares' settings and
  // LensFlareFileName its file name.
  void ApplyLensFlareData(const TXLensFlareData& data);
  // During a light-pattern blend: the sun flares blend between the flares
  // of LensFlareFileName and of the target's file (both loaded in the
  // patterns' lens-flare list) by the blend's progress; crossed (the blend
  // just passed one half) switches the textured flare's pictures.
  void BlendLensFlares(bool crossed);
  // The sun flare shown (the textured one when visible, else the
  // procedural one when visible), then the Moon: each at its place, its
  // occlusion test and near elements. Nothing while EnvironmentVisible is
  // off.
  void RenderFlares(TRenderContextInfo& ctx) override;

  // --- Files
  // Nothing when the file does not exist; else LoadFromStream and
  // FileName := name.
  void LoadFromFile(const std::string& name);
  // The keys of the header comment; missing keys take their defaults, an
  // empty or refused file name loads nothing. A document that does not
  // parse changes nothing.
  void LoadFromStream(TStream& stream);
  // A lens-flare definition file (a name inside the data tree) into both
  // sun flares, its "lensflaretextured" choosing the one shown, and
  // LensFlareFileName := name. A missing, refused or unreadable file
  // changes nothing.
  void LoadLensFlareFromFile(const std::string& name);
  // A Moon file (a name inside the data tree) into the Moon, and
  // MoonFileName := name; the same rules.
  void LoadMoonFromFile(const std::string& name);

  // --- The map-file section (header comment). Nothing for a missing
  // stream. Reading holds the scene's changes to the end (one repaint),
  // reads every record (each whole before it applies; a short stream
  // raises EReadError), then reads the named lens-flare file again, whose
  // settings then replace the record's.
  void WriteToStream(TStream* stream) const;
  void ReadFromStream(TStream* stream);

  // --- What the render tree asks
  bool GetShadowLight(TXShadowLight& light) override;
  bool HasParticleCubes() const override { return true; }
  void ProgressParticleCubes(const TKRTProgressTimes& times) override;
  void RenderParticleCubes(TRenderContextInfo& ctx) override;

 private:
  // The light-source manager follows the scene the environment is in.
  void SyncScene() const;
  void Load(TStream& stream, const std::string& referrer);
  // The fog colours toward the sun and away from it (step 5 of the sky
  // light).
  void SkyFogColors(TVector4f& front, TVector4f& back) const;
  void WriteLensFlareRecord(TStream& stream) const;
  void ReadLensFlareRecord(TStream& stream);
  void WriteMoonRecord(TStream& stream) const;
  void ReadMoonRecord(TStream& stream);

  std::unique_ptr<TXDateTimeManager> dateTimeManager_;          // owned
  std::unique_ptr<TXColorTableInterface> colorTableInterface_;  // owned
  std::unique_ptr<TXAir> air_;                                  // owned
  std::unique_ptr<TXLightSourceManager> lightSourceManager_;    // owned
  std::unique_ptr<TXParticleCubeManager> particleCubeManager_;  // owned
  TXSkyDome* skyDome_ = nullptr;                                // owned as a child; free-notified
  TXCloudsBlock* cloudsBlock_ = nullptr;                        // owned as a child; free-notified
  TKRTTextureLensFlare* moon_ = nullptr;                        // owned as a child; free-notified
  TKRTLensFlare* lensFlare_ = nullptr;                          // owned as a child; free-notified
  TKRTTextureLensFlare* texturedLensFlare_ = nullptr;           // owned as a child; free-notified
  TKRTBaseSceneObject* horizonRender_ = nullptr;                // not owned; free-notified
  IXLightPatternsView* lightPatterns_ = nullptr;                // not owned
  std::string fileName_;
  std::string lensFlareFileName_, moonFileName_;
  float backLightLerpFactor_ = 0;
  TVector4f sunOffset_{0, 0, 0, 1}, moonOffset_{0, 0, 0, 1};  // from the camera
  TVector4f sunPosition_{0, 0, 0, 1}, moonPosition_{0, 0, 0, 1};
};

// Registers TXEnvironment with the scene-object classes, so that the render
// tree creates it.
void RegisterEnvironmentClasses();

}  // namespace engine
