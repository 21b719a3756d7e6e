// The atmosphere: the glowing gas shell around a planet-like sphere lit by
// a sun object. It is drawn as a disc of concentric rings facing the eye;
// each ring vertex is moved onto the front of the shell and coloured by a
// short march through the shell along the eye ray, brighter on the sun's
// side and blended from a low-altitude to a high-altitude colour.
//
// Sections: TKRTAtmosphereBlendingMode | TKRTCustomAtmosphere |
// TKRTAtmosphere
#pragma once

#include <cstdint>
#include <vector>

#include "base/files/gametypes.h"
#include "core/exception.h"
#include "scene/tree/sceneobject.h"

namespace engine {

ENGINE_EXCEPTION(EKRTAtmosphereException, Exception);

enum class TKRTAtmosphereBlendingMode : uint8_t { abmOneMinusDstColor, abmOneMinusSrcAlpha };
ENGINE_ENUM_NAMES(TKRTAtmosphereBlendingMode, 2, "abmOneMinusDstColor", "abmOneMinusSrcAlpha")

// More segments than this in a ring come from a damaged file or a wrong
// script: every drawing shades them all on the CPU.
inline constexpr int32_t kMaxAtmosphereSlices = 4096;

// ---------------------------------------------------------------------------
// TKRTCustomAtmosphere

class TKRTCustomAtmosphere : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTCustomAtmosphere)
  // Slices 60 with their tables and buffers.
  explicit TKRTCustomAtmosphere(TComponent* owner = nullptr);
  ~TKRTCustomAtmosphere() override;

  int32_t Slices() const { return slices_; }
  // Rebuilds the sine and cosine tables and both ring buffers. 0 or less
  // raises EKRTAtmosphereException ("Slices must be more than0!"); above
  // kMaxAtmosphereSlices is refused with a log line. Either way nothing
  // changes.
  void SetSlices(int32_t value);
  float PlanetRadius() const { return planetRadius_; }
  float AtmosphereRadius() const { return atmosphereRadius_; }
  // A shell not above the planet pulls the planet under it (x / 1.01).
  void SetAtmosphereRadius(float value);
  // A planet not below the shell pushes the shell out (x * 1.01).
  void SetPlanetRadius(float value);
  // The shell r + 0.25 and the planet r - 0.07.
  void OptimalAtmosphere(float radius);
  // The shell r + r / 15 and the planet r - r / 50.
  void OptimalAtmosphere2(float radius);
  TKRTAtmosphereBlendingMode BlendingMode = TKRTAtmosphereBlendingMode::abmOneMinusSrcAlpha;
  // OneMinusSrcAlpha becomes OneMinusDstColor; anything else OneMinusSrcAlpha.
  void ToggleBlendingMode();
  float Opacity = 2.1f;  // density of the shell; any value
  TVector4f LowAtmColor{1, 1, 1, 1};
  TVector4f HighAtmColor{0, 0, 1, 1};

  // The object the light comes from (its absolute position); not owned,
  // cleared when it is freed.
  TKRTBaseSceneObject* Sun() const { return sun_; }
  void SetSun(TKRTBaseSceneObject* value);
  // The centre when the atmosphere has no parent; not owned, cleared when
  // it is freed.
  TKRTBaseSceneObject* Own() const { return own_; }
  void SetOwn(TKRTBaseSceneObject* value);
  // Set by an owning effect around one drawing: scales every alpha.
  float OwnerAlphaFactor = 1.0f;

  // Slices, Opacity, both radii, both colours, the blending mode, the local
  // matrix and Visible; not Sun and Own.
  void CopySettings(const TKRTCustomAtmosphere& source);
  // From an atmosphere: CopySettings, Sun and Own; then the base Assign.
  void Assign(const TPersistent* source) override;
  void Notification(TComponent* component, TOperation operation) override;
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  // With a sun and a shell above the planet: the rings of the shell,
  // blended, without depth writes and lighting (both put back); then the
  // base drawing.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;

  // --- The shading, all points relative to the centre
  // The colour gathered between a and b under the light direction light
  // (unit); the number of samples it took goes to samples when given.
  TVector4f SegmentColor(const TVec3f& a, const TVec3f& b, const TVec3f& light, int32_t* samples = nullptr) const;
  // The eye ray through the disc vertex v: a ray that misses the shell or
  // only touches it leaves v and gives transparent black; otherwise v moves
  // to the near hit and takes the colour of the segment to the far hit (to
  // the planet when planetTest and the ray meets it).
  TVector4f ShadeVertex(const TVec3f& eye, TVec3f& v, const TVec3f& light, bool planetTest) const;

 private:
  int32_t slices_ = 0;
  float planetRadius_ = 3.395f;
  float atmosphereRadius_ = 3.55f;
  std::vector<float> cosines_, sines_;  // slices + 1 each
  std::vector<TVec3f> vertices_;        // two rings of slices + 1
  std::vector<TVector4f> colors_;       // their colours
  TKRTBaseSceneObject* sun_ = nullptr;  // not owned
  TKRTBaseSceneObject* own_ = nullptr;  // not owned
};

// ---------------------------------------------------------------------------
// TKRTAtmosphere

// The atmosphere as scene files and the effect family use it.
class TKRTAtmosphere : public TKRTCustomAtmosphere {
 public:
  ENGINE_SCENE_OBJECT(TKRTAtmosphere)
  using TKRTCustomAtmosphere::TKRTCustomAtmosphere;
};

}  // namespace engine
