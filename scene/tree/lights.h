// Fixed-function lights: the light scene object, its parameters and their
// OpenGL set-up.
//
// TKRTLightSource is a GL light placed in the scene tree; the scene gives it
// one of its eight GL light slots and loads it every frame.
//
// TKRTLightRecord is what one scene light hands to its GL light slot each
// frame; SetupGLLight loads it into one GL light with the model-view matrix
// the caller has put in place (the light's own absolute matrix for a
// parallel light, its parent's for spot and omni lights).
#pragma once

#include <cstdint>

#include <memory>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "render/images/color.h"
#include "scene/tree/sceneobject.h"

namespace engine {

enum class TLightStyle : uint8_t { lsSpot, lsOmni, lsParallel };
ENGINE_ENUM_NAMES(TLightStyle, 3, "lsSpot", "lsOmni", "lsParallel")

struct TKRTLightRecord {
  TVector4f Position{0, 0, 0, 1};
  TVector4f SpotDirection{0, 0, -1, 0};
  float SpotExponent = 0;
  float SpotCutOff = 180;  // degrees: 0 to 90, or 180 for no spot
  float ConstAttenuation = 1;
  float LinearAttenuation = 0;
  float QuadraticAttenuation = 0;
  bool Shining = true;
  TVector4f Ambient{0, 0, 0, 1};
  TVector4f Diffuse{1, 1, 1, 1};
  TVector4f Specular{0, 0, 0, 1};
  TLightStyle LightStyle = TLightStyle::lsSpot;
};

// The GL lights a scene hands out.
inline constexpr int KRTLightSlotCount = 8;

// A spot cut-off is accepted in [0, 90] and at exactly 180.
inline bool IsValidSpotCutOff(float degrees) { return (degrees >= 0 && degrees <= 90) || degrees == 180; }

// Loads light into the GL light lightID (GL_LIGHT0 + slot): position (w = 0,
// along SpotDirection, for a parallel light; Position with w = 1 otherwise),
// colours, spot parameters (cut-off 180 for any style but lsSpot) and
// attenuations. Does not enable the light.
void SetupGLLight(uint32_t lightID, const TKRTLightRecord& light);

class TKRTParserStruct;

class TKRTLightSource : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTLightSource)
  explicit TKRTLightSource(TComponent* owner = nullptr);
  ~TKRTLightSource() override;

  bool IsLightSource() const override { return true; }
  // Draws nothing of its own, only its children.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  bool IntersectRay(const TVector4f&, const TVector4f&, TVector4f*, TVector4f*) override { return false; }
  GLuint ObtainDisplayList(TRenderContextInfo&) override { return 0; }

  // GL_LIGHT0 + the scene slot the light holds; 0 without one. Set by the
  // scene.
  uint32_t LightID = 0;

  TKRTCoordinates& SpotDirection() const { return *spotDirection_; }
  // All four components copied, w := 0, then NotifyChange.
  void SetSpotDirection(const TKRTCoordinates& value);
  float SpotExponent() const { return record_.SpotExponent; }
  void SetSpotExponent(float value);
  float SpotCutOff() const { return record_.SpotCutOff; }
  // Accepted in [0, 90] or at 180; other values are ignored.
  void SetSpotCutOff(float value);
  float ConstAttenuation() const { return record_.ConstAttenuation; }
  void SetConstAttenuation(float value);
  float LinearAttenuation() const { return record_.LinearAttenuation; }
  void SetLinearAttenuation(float value);
  float QuadraticAttenuation() const { return record_.QuadraticAttenuation; }
  void SetQuadraticAttenuation(float value);
  bool Shining() const { return record_.Shining; }
  void SetShining(bool value);
  TLightStyle LightStyle() const { return record_.LightStyle; }
  void SetLightStyle(TLightStyle value);
  TKRTColor& Ambient() const { return *ambient_; }
  TKRTColor& Diffuse() const { return *diffuse_; }
  TKRTColor& Specular() const { return *specular_; }
  // The four components copied into the own colour, then NotifyChange.
  void SetAmbient(const TKRTColor& value);
  void SetDiffuse(const TKRTColor& value);
  void SetSpecular(const TKRTColor& value);

  // What SetupGLLight loads: the current settings with the local Position.
  TKRTLightRecord Record() const;

  // Reads or writes (by the direction of the node's document) the keys
  // "constattenuation", "linearattenuation", "quadraticattenuation",
  // "spotcutoff", "lightstyle", "shining", "ambient", "diffuse",
  // "specular", "position", "spotdirection", "spotexponent" and "name".
  // False for nullptr.
  bool ExchangeWithParser(TKRTParserStruct* node);

 private:
  void Store(float& field, float value);
  TKRTLightRecord record_;  // the settings; Position and the colours live in their holders
  std::unique_ptr<TKRTCoordinates> spotDirection_;
  std::unique_ptr<TKRTColor> ambient_, diffuse_, specular_;
};

}  // namespace engine
