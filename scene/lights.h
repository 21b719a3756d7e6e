// Fixed-function light parameters and their OpenGL set-up.
//
// TKRTLightRecord is what one scene light hands to its GL light slot each
// frame; SetupGLLight loads it into one GL light with the model-view matrix
// the caller has put in place (the light's own absolute matrix for a
// parallel light, its parent's for spot and omni lights).
#pragma once

#include <cstdint>

#include "base/gametypes.h"
#include "base/vectortypes.h"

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
inline bool IsValidSpotCutOff(float degrees) {
  return (degrees >= 0 && degrees <= 90) || degrees == 180;
}

// Loads light into the GL light lightID (GL_LIGHT0 + slot): position (w = 0,
// along SpotDirection, for a parallel light; Position with w = 1 otherwise),
// colours, spot parameters (cut-off 180 for any style but lsSpot) and
// attenuations. Does not enable the light.
void SetupGLLight(uint32_t lightID, const TKRTLightRecord& light);

}  // namespace engine
