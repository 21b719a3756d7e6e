#include "terrain/worldground.h"

#include "base/maths/vectortypes.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"

namespace engine {

TXWorldGround MakeWorldGround(TXHeightField& field, const TXTileBlockLibrary* tileBlocks,
                              const TXTileCollisionTagCollection* tileTags,
                              const TXAngleCollisionTagCollection* angleTags) {
  TXWorldGround ground;
  ground.TileBlocks = tileBlocks;
  ground.TileTags = tileTags;
  ground.AngleTags = angleTags;
  TXTerrainData* data = field.TerrainData();
  if (!data) return ground;
  ground.Rows = data->Rows();
  ground.Cols = data->Cols();
  // The height field's height source: its height event, as when it builds
  // its mesh.
  ground.Height = [&field](float x, float y) {
    float z = 0;
    TVector4f color{1, 1, 1, 1};
    TTexPoint tex{x, y};
    if (field.OnGetHeight)
      field.OnGetHeight(x, y, z, color, tex);
    else if (field.OnGetHeight2)
      field.OnGetHeight2(&field, x, y, z, color, tex);
    else
      z = field.GetSurfaceHeight(x, y);
    return z;
  };
  // A row at a time: while the height event is the field's own, straight
  // through GetSurfaceHeight, else through the event per point.
  ground.HeightRow = [&field, height = ground.Height](float y, int32_t x0, int32_t count, float* out) {
    if (field.SamplesOwnHeights()) {
      field.GetSurfaceHeightRow(y, x0, count, out);
    } else {
      for (int32_t k = 0; k < count; ++k) out[k] = height(float(x0 + k), y);
    }
  };
  ground.QuarterTypes = [data](int32_t j, int32_t i) { return data->GetTileCell(j, i).Types; };
  return ground;
}

}  // namespace engine
