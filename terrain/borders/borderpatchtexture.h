// The texture of a border patch: one 512 x 512 RGB image per patch that
// shows its tile grid as the map's own ground shows its tiles. Every cell
// is composed of up to four layers, one per distinct quarter type, from the
// terrain set's tile blocks (the lowest type at the bottom, covering the
// whole cell); the layers are drawn into a frame buffer attached to the
// patch's texture, which is then mipmapped. Texture s runs along the tile
// rows and t along the tile columns.
//
// Sections: cell layers. (The materials are set up by
// terrain/heightfield/tiletexture.h; the render-to-texture pass and the
// upload handler are members of TXTerrainBorders, in
// borderpatchtexture.cpp.)
#pragma once

#include <array>
#include <cstdint>

#include "base/maths/vectortypes.h"

namespace engine {

class TXTerrainDataLite;
class TXTerrainSet;

inline constexpr int32_t BorderPatchTextureSize = 512;

// One layer of a patch cell: a material of the terrain's tile material
// library and the texture coordinates of the quad's four slots, for unit 0
// (the tile) and, for two-texture blocks, unit 1 (the alpha mask).
struct TXBorderCellLayer {
  int32_t Material = 0;
  std::array<TTexPoint, 4> Unit0{};
  std::array<TTexPoint, 4> Unit1{};
  bool HasUnit1 = false;  // one-texture blocks leave unit 1 off
};
using TXBorderCellLayers = std::array<TXBorderCellLayer, 4>;

// The layers of cell (row, col) of the patch, lowest type first; answers
// their count (0 without a set, outside the patch, or for blocks of
// schemes that are not drawn).
int32_t ComputeBorderCellLayers(const TXTerrainSet* set, const TXTerrainDataLite& patch, int32_t row, int32_t col,
                                TXBorderCellLayers& layers);

}  // namespace engine
