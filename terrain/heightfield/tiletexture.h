// The materials of textures drawn from the ground's tiles: the height
// field's map texture and the border patches' textures. Both are RGB with
// linear mipmaps and a white diffuse colour.
#pragma once

namespace engine {

class TKRTMaterial;
class TKRTMaterialLibrary;
class TXTerrainSet;

// The settings a patch material gets once: an opaque RGB texture with
// linear mipmaps, no compression, white diffuse, no user registration.
void SetupBorderMaterial(TKRTMaterial& material);
// Before each render: the look of the terrain set's default tile material
// (or material 1 of the library without a set or default block), RGB with
// linear mipmaps, white diffuse.
void SetupPatchTextureMaterial(TKRTMaterial& material, const TXTerrainSet* set, TKRTMaterialLibrary* library);

}  // namespace engine
