// The GUI root's operations on the button library's materials: a picture
// or the minimap's image put into a material.
#include "gui/controls/button.h"
#include "gui/root/basecontrol.h"
#include "render/materials/graphicformats.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"

namespace engine {

namespace {

// The texture of the library material of that name, its image of the class
// asked for; nullptr without the material.
TKRTTexture* MaterialTexture(const TXButtonCollection* buttons, const std::string& name, const char* imageClass) {
  TKRTMaterialLibrary* library = buttons ? buttons->MaterialLibrary() : nullptr;
  TKRTLibMaterial* material = library ? library->Materials().FindByName(name) : nullptr;
  if (!material) return nullptr;
  TKRTTexture& texture = material->Material().Texture();
  if (texture.ImageClassName() != imageClass) texture.SetImageClassName(imageClass);
  return &texture;
}

}  // namespace

bool TXBaseControl::LoadPictureToMaterial(const std::string& materialName, const TKRTPicture& picture) {
  TKRTTexture* texture = MaterialTexture(ButtonCollection(), materialName, "TKRTPersistentImage");
  auto* image = texture ? dynamic_cast<TKRTPersistentImage*>(texture->Image()) : nullptr;
  if (!image) return false;
  // The old picture's GL texture goes; the next bind uploads the new one.
  texture->FreeHandle();
  image->Picture().Assign(picture);
  texture->SetEnabled(true);
  return true;
}

bool TXBaseControl::MiniMapTextureToMaterial(const std::string& materialName) {
  auto* source = dynamic_cast<IXMiniMapImageSource*>(MiniMap());
  TKRTTextureImage* shown = source ? source->ShownTextureImage() : nullptr;
  if (!shown) return false;
  TKRTTexture* texture = MaterialTexture(ButtonCollection(), materialName, "TKRTRefTextureImage");
  auto* image = texture ? dynamic_cast<TKRTRefTextureImage*>(texture->Image()) : nullptr;
  if (!image) return false;
  image->ReferencedImage = shown;
  texture->FreeHandle();
  texture->SetEnabled(true);
  return true;
}

}  // namespace engine
