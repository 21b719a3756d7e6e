// The geometry of a sky-dome band, kept apart from GL so that it can be
// checked on its own.
#pragma once

#include <vector>

#include "base/vectortypes.h"

namespace engine {

class TXSkyDomeBand;

enum class TXSkyBandForm : uint8_t {
  sbfColored,  // vertex colours between the band's two colours
  sbfFaded,    // the same with every alpha replaced
  sbfTextured  // texture coordinates, no colours
};

struct TXSkyVertex {
  TVec3f Position;     // on the unit sphere, y up
  TVector4f Color;     // coloured and faded forms
  TTexPoint TexCoord;  // textured form
};

// One triangle strip or fan.
struct TXSkyPrimitive {
  bool Fan = false;
  std::vector<TXSkyVertex> Vertices;
};

// One primitive per stack, from the start elevation up; nothing for a band
// whose two angles are equal. Coloured and faded forms close a band at
// -90 or 90 degrees with a fan around the pole; the textured form is
// always strips. alpha is the faded form's alpha.
std::vector<TXSkyPrimitive> BuildSkyBand(const TXSkyDomeBand& band, TXSkyBandForm form, float alpha = 1);

}  // namespace engine
