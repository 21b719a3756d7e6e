// Truevision TGA pictures: uncompressed and run-length true colour, 24 and
// 32 bits per pixel. Registered for "tga" in the graphic format registry.
#pragma once

#include "render/materials/graphicformats.h"

namespace engine {

ENGINE_EXCEPTION(ETGAException, Exception);

class TTGAImage : public TKRTGraphic {
 public:
  ENGINE_CLASS(TTGAImage)
  static std::unique_ptr<TKRTGraphic> Create() { return std::make_unique<TTGAImage>(); }
  // Sides are bounded (a larger header is damaged); run-length packets never
  // write past the image; a stream that ends early leaves the rest black.
  void LoadFromStream(TStream& stream) override;
  // Type 2, bottom row first; 24 or 32 bits only.
  void SaveToStream(TStream& stream) const override;
};

}  // namespace engine
