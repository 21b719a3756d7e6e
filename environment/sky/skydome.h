// The sky: a dome of two colour bands around the camera, drawn before
// everything else, and a field of stars inside it that grows by night and
// fades by morning.
//
// The upper band runs from the horizon to the zenith, the lower one below
// the horizon. Each frame the bands take their colours from the colour
// tables at the game time; with a library material the dome is textured
// instead, and a light-pattern blend cross-fades it into a second material.
//
// Sections:
//   TXSkyDomeBand   one band: elevations, colours, slices, stacks, UV angles
//   TXStar, TXStars the star field and its hourly rule
//   TXSkyDome       the dome scene object
//
// Sky-dome file (structured tree, first section; a key acts only when
// present): "materiallibrary.loadfromfile" (the dome's own material
// library), "libmaterialname" (its material in that library), "visible",
// "active", "stars.loadfromfile", the nodes "upskydomeband" and
// "downskydomeband" ("startangle", "stopangle", "startcolor", "stopcolor"
// with "Red", "Green", "Blue", "Alpha", "slices", "stacks", "startangleuv",
// "stopangleuv"), "ScaleFactor" ("X", "Y", "Z"), "FocalLength",
// "SceneScaleX", "SceneScaleY", and "CamInvarianceMode" (a value name;
// cimPosition when missing or unknown). A colour or vector sub-key that is
// missing keeps its component.
//
// Stars file: "visible", "active", "twinkle", "radius", "maxstarscount",
// "starthour", "endhour", each only when present.
//
// Records (map files). Sky dome: Visible, Active (u8); per band, upper
// first, StartAngle, StopAngle, StartColor red, green, blue (f32), Slices,
// Stacks (i32) (28 bytes); the stars record; the material name (int32
// length + bytes). Stars: Visible, Active, Twinkle (u8), Radius (f32),
// MaxStarsCount, StartHour, EndHour, Count (i32) (23 bytes), then per star
// its colour (4 x f32), Phi, Theta, Magnitude (f32) (28 bytes).
//
// Ownership: the dome owns its bands, stars and material library; the
// clock, the colour tables and the blend material are only pointed to.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "scene/tree/scenekinds.h"

namespace engine {

class TStream;
class TKRTCamera;
class TKRTLibMaterial;
class TKRTMaterialLibrary;
class TXColorTableInterface;
class TXDateTimeManager;
class TXSkyBandMesh;
enum class TXSkyBandForm : uint8_t;

// ---------------------------------------------------------------------------
// TXSkyDomeBand

class TXSkyDomeBand {
 public:
  // Limits of the tessellation: slices and stacks drive the drawing loops
  // and come from files, records and light patterns.
  static constexpr int32_t MinSlices = 3, MaxSlices = 256;
  static constexpr int32_t MinStacks = 1, MaxStacks = 64;

  // Degrees of elevation, each in [-90, 90], start never above stop.
  float StartAngle() const { return startAngle_; }
  float StopAngle() const { return stopAngle_; }
  // Clamped; a stop below the new start is raised to it.
  void SetStartAngle(float degrees);
  // Clamped; a start above the new stop is lowered to it.
  void SetStopAngle(float degrees);
  int32_t Slices() const { return slices_; }
  void SetSlices(int32_t value);  // kept in MinSlices .. MaxSlices
  int32_t Stacks() const { return stacks_; }
  void SetStacks(int32_t value);  // kept in MinStacks .. MaxStacks

  TVector4f StartColor{0, 0, 1, 1};  // at StartAngle
  TVector4f StopColor{0, 0, 1, 1};   // at StopAngle
  // Degrees whose sines place the texture's rows (textured form).
  float StartAngleUV = 0;
  float StopAngleUV = 0;

 private:
  float startAngle_ = 0, stopAngle_ = 0;
  int32_t slices_ = 16, stacks_ = 4;
};

// ---------------------------------------------------------------------------
// TXStar, TXStars

struct TXStar {
  TVector4f Color{1, 1, 1, 1};
  float Phi = 0;             // radians around the vertical axis
  float Theta = 1.5707964f;  // radians of elevation
  float Magnitude = 1;       // 0..1; kept, not drawn
};

class TXStars {
 public:
  static constexpr int32_t HeaderBytes = 23, StarBytes = 28;

  // Invisible and inactive, twinkling, radius 1, at most 1000 stars, born
  // after hour 21 and before hour 7.
  TXStars() = default;

  bool Visible = false;
  bool Active = false;  // the hourly step runs only while set
  bool Twinkle = true;  // each star is left out of a frame with chance 1/10
  float Radius = 1;
  int32_t MaxStarsCount = 1000;
  int32_t StartHour = 21;                        // stars are born after this hour ...
  int32_t EndHour = 7;                           // ... and before this one
  TXDateTimeManager* DateTimeManager = nullptr;  // not owned
  std::string FileName;                          // the stars file last loaded

  int32_t Count() const { return int32_t(stars_.size() - first_); }
  // The stars, oldest first.
  std::span<const TXStar> Stars() const { return {stars_.data() + first_, stars_.size() - first_}; }
  // nullptr out of range.
  TXStar* Items(int32_t index);
  // A new star with the defaults; nullptr once MaxStarsCount stars exist.
  TXStar* Add();
  void Clear() {
    stars_.clear();
    first_ = 0;
  }
  // The settings of a new field, FileName cleared, every star removed; but
  // Visible and Active on.
  void Reset();
  // The seven settings, FileName and every star.
  void Assign(const TXStars& source);

  // Up to n new stars (never beyond MaxStarsCount) at random places, each
  // of a random slightly dimmed white.
  void AddStars(int32_t n);
  // The first n stars; all when fewer exist.
  void RemoveStars(int32_t n);
  // The hourly rule, while Active with a clock: after StartHour or before
  // EndHour one star is born per call; in the two hours from EndHour one
  // dies per call; later in the day all are gone at once.
  void Step();
  // The stars as points at Radius in the current matrices; nothing unless
  // Visible. Leaves depth writes off for the caller to restore.
  void Render();

  // Only when the file exists: LoadFromStream, then FileName := name.
  void LoadFromFile(const std::string& name);
  void LoadFromStream(TStream& stream);
  void WriteToStream(TStream* stream) const;
  // Count is checked against the bytes left (EReadError, nothing changed);
  // records beyond MaxStarsCount are read and skipped.
  void ReadFromStream(TStream* stream);

 private:
  // Room for MaxStarsCount stars, taken at the first birth, so that the
  // births and deaths of every frame at dusk and dawn allocate nothing.
  void MakeRoom();

  // Births at the back, deaths at the front: the stars alive are those from
  // first_ on; the dead ones' places are given back when a birth needs them.
  std::vector<TXStar> stars_;
  size_t first_ = 0;
};

// ---------------------------------------------------------------------------
// TXSkyDome

class TXSkyDome : public TKRTCameraInvariantObject {
 public:
  ENGINE_SCENE_OBJECT(TXSkyDome)
  // Centred on the camera, drawn directly and never culled; invisible and
  // inactive with default bands, no clock, tables or blend material, scale
  // factor (1, 1, 1), its own material library.
  explicit TXSkyDome(TComponent* owner = nullptr);
  ~TXSkyDome() override;

  // --- Settings
  bool DomeVisible = false;  // its own "visible" (the base Visible stays on)
  bool Active = false;       // the frame step runs only while set
  TXSkyDomeBand UpSkyDomeBand;
  TXSkyDomeBand DownSkyDomeBand;
  TVec3f ScaleFactor{1, 1, 1};
  // The lens the dome is drawn with; 0 takes the camera's (both scales
  // are the camera's unless both are given).
  float FocalLength = 0, SceneScaleX = 0, SceneScaleY = 0;
  std::string FileName;                 // the sky-dome file last loaded
  std::string MaterialLibraryFileName;  // its material library file
  // The cross-fade of a light-pattern blend: a material of the dome's own
  // library drawn over the main pass with BlendAlpha while BlendMode is
  // set. Cleared whenever the library's materials are replaced.
  TKRTLibMaterial* BlendLibMaterial = nullptr;
  float BlendAlpha = 0;
  bool BlendMode = false;

  // --- Parts and references
  TXStars& Stars() const { return *stars_; }
  TKRTMaterialLibrary& MaterialLibrary() const { return *materialLibrary_; }
  // The library material the dome is drawn with; nullptr for the coloured
  // form.
  TKRTLibMaterial* LibMaterial() const;
  TXDateTimeManager* DateTimeManager() const { return clock_; }
  // Also the stars' clock.
  void SetDateTimeManager(TXDateTimeManager* clock);
  TXColorTableInterface* ColorTableInterface = nullptr;  // not owned

  // Visible and active, the default bands (white horizon, blue zenith, a
  // blue lower band to -35 degrees), stars reset, file names cleared, the
  // library's materials dropped, scale factor (1, 0.8, 1), the camera's
  // lens, centred on the camera, no blend.
  void Reset();
  // Only the geometry of Reset: band angles, slices, stacks, UV angles,
  // scale factor, lens and camera invariance.
  void ResetGeometry();
  // From another sky dome: flags, clock, tables, bands, file names, scale
  // factor, lens, blend and invariance; its stars are reset, not copied.
  void Assign(const TPersistent* source) override;

  // --- Frame steps
  // While Active: the band colours from the tables (the upper band from
  // SkyDomeTop at the horizon to SkyDomeHorizon at the zenith, the lower
  // one all SkyDomeTop), the stars' step, then the base step.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The dome (see the .cpp), nothing unless DomeVisible.
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // The lens of the dome's own projection for camera: false when the dome
  // uses the camera's projection as it stands.
  bool OwnLens(const TKRTCamera& camera, float& focalLength, float& scaleX, float& scaleY) const;

  // --- Files and records
  // Only when the file exists: LoadFromStream, then FileName := name.
  void LoadFromFile(const std::string& name);
  void LoadFromStream(TStream& stream);
  void WriteToStream(TStream* stream) const;
  // The whole record is read before anything changes (EReadError for a
  // short or inconsistent one).
  void ReadFromStream(TStream* stream);

 private:
  void Load(TStream& stream, const std::string& referrer);
  // The library loads a file; the dome's material keeps its name.
  void LoadMaterialLibrary(const std::string& name);
  // The dome's material linked to the own library again after the
  // library's materials changed.
  void RelinkMaterial(const std::string& libMaterialName);
  void MainPass(TRenderContextInfo& ctx);
  void BlendPass(TRenderContextInfo& ctx);
  // Both bands in form, from their meshes.
  void DrawBands(TXSkyBandForm form, float alpha = 1);

  std::unique_ptr<TXStars> stars_;  // owned
  // The bands' arrays: upper and lower, each textured and coloured; owned.
  std::unique_ptr<TXSkyBandMesh> meshes_[4];
  std::unique_ptr<TKRTMaterialLibrary> materialLibrary_;  // owned
  TXDateTimeManager* clock_ = nullptr;                    // not owned
};

}  // namespace engine
