/*
 * Prepares materials whose textures show ground tiles. One function applies fixed settings, the
 * other borrows its look from a library material; both end in the same RGB mipmap filtering and
 * white diffuse, so modulation does not tint the image.
 */
#include "terrain/heightfield/tiletexture.h"

#include "content/tiles/tiles.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "terrain/grid/terrainsets.h"

namespace engine {

namespace {

void WhiteDiffuse(TKRTMaterial& material) {
  material.FrontProperties().Diffuse.SetColor({1, 1, 1, 1});
  material.BackProperties().Diffuse.SetColor({1, 1, 1, 1});
}

void PatchTextureFilters(TKRTTexture& texture) {
  texture.SetTextureFormat(tfRGB);
  texture.SetMinFilter(miLinearMipmapLinear);
  texture.SetMagFilter(maLinear);
}

}  // namespace

void SetupBorderMaterial(TKRTMaterial& material) {
  material.RegUserEnabled = false;
  material.NotifyTexEnabled = false;
  TKRTTexture& texture = material.Texture();
  PatchTextureFilters(texture);
  texture.SetCompression(tcNone);
  texture.SetDisabled(false);
  texture.SetTextureMode(tmModulate);
  material.SetBlendingMode(bmOpaque);
  WhiteDiffuse(material);
}

void SetupPatchTextureMaterial(TKRTMaterial& material, const TXTerrainSet* set, TKRTMaterialLibrary* library) {
  // Index 1 also stands when the default block is the set's NULLTileBlock.
  int32_t index = 1;
  if (set) {
    const TXTileBlock* block = set->DefaultTileBlock();
    if (block && block != set->NULLTileBlock) index = block->LibMatIndex;
  }
  TKRTMaterial* source = nullptr;
  // A block's index is not clamped: with one material in the library, index 1 fails 1 < 1 and the
  // plain settings below apply.
  if (library && index >= 0 && index < library->Materials().Count())
    source = &library->Materials().GetItems(index)->Material();
  TKRTTexture& texture = material.Texture();
  if (source) {
    // Only settings are taken over, not the source's image.
    const TKRTTexture& from = source->Texture();
    texture.SetFilteringQuality(from.FilteringQuality());
    texture.SetImageAlpha(from.ImageAlpha());
    texture.SetDisabled(from.Disabled());
    PatchTextureFilters(texture);
    material.FrontProperties().Assign(&source->FrontProperties());
    material.BackProperties().Assign(&source->BackProperties());
  } else {
    texture.SetDisabled(false);
    texture.SetTextureMode(tmModulate);
    PatchTextureFilters(texture);
  }
  // Must follow the Assign calls, which would otherwise bring back the source's diffuse colour.
  WhiteDiffuse(material);
}

}  // namespace engine
