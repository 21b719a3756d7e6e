// The world cell grid's view of a terrain (objects/world/world.h): the height
// field's terrain data gives the size and the quarters' terrain types, its
// height event the ground heights; the resource's tile blocks and collision
// tags come with it.
#pragma once

#include "objects/world/world.h"

namespace engine {

class TXAngleCollisionTagCollection;
class TXHeightField;
class TXTileBlockLibrary;
class TXTileCollisionTagCollection;

// The field and the libraries must outlive the result; a field without
// terrain data gives a ground of no cells.
TXWorldGround MakeWorldGround(TXHeightField& field, const TXTileBlockLibrary* tileBlocks,
                              const TXTileCollisionTagCollection* tileTags,
                              const TXAngleCollisionTagCollection* angleTags);

}  // namespace engine
