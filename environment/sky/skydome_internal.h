// The geometry of a sky-dome band, kept apart from GL so that it can be
// checked on its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/maths/vectortypes.h"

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
  float Weight = 0;    // where its ring lies from the start (0) to the stop (1) colour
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

// A band's primitives in arrays that the dome draws every frame: laid out
// again only when the band's angles, slices, stacks or UV angles change,
// and coloured again only when its colours (or the faded alpha) change, so
// that a frame costs no trigonometry and no allocation. The coloured and
// the faded form share one layout; the textured form has its own.
class TXSkyBandMesh {
 public:
  struct TRange {
    int32_t First = 0, Count = 0;
    bool Fan = false;
  };

  // Brings the arrays up to date for band in form; true when the layout
  // was built anew.
  bool Update(const TXSkyDomeBand& band, TXSkyBandForm form, float alpha = 1);
  // Draws the arrays of the last Update (GL; colours or texture
  // coordinates by its form).
  void Draw() const;

  std::vector<TVec3f> Positions;
  std::vector<TTexPoint> TexCoords;  // textured layout
  std::vector<float> Weights;        // coloured layout
  std::vector<TVector4f> Colors;     // coloured layout
  std::vector<TRange> Ranges;        // one strip or fan each

 private:
  struct TLayoutKey {
    bool built = false, textured = false;
    float start = 0, stop = 0, startUV = 0, stopUV = 0;
    int32_t slices = 0, stacks = 0;
    bool operator==(const TLayoutKey&) const = default;
  };
  struct TColorKey {
    bool faded = false;
    float alpha = 0;
    std::array<float, 4> start{}, stop{};
    bool operator==(const TColorKey&) const = default;
  };
  TLayoutKey layout_;
  TColorKey colors_;
  bool colored_ = false;  // Colors hold colors_
};

}  // namespace engine
