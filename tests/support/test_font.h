// The bitmap font the drawing tests and benches write with: glyphs 33..126
// advance 8 (+1 spacing) and draw 6 x 8 pixels of a white 4 x 4 atlas,
// sampled nearest, so every glyph is a solid block; the space advances 4;
// lines are 10 high. Needs only the engine's libraries (no test framework),
// so benches include it too.
#pragma once

#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "scene/text/bitmapfont.h"

namespace engine::test {

// The font's atlas: sampled nearest, modulating the text colour, unlit.
inline void SetFontAtlas(TKRTBitmapFont& font, const TBitmapPixels& atlas) {
  TKRTMaterial& m = font.Material();
  m.Texture().AssignPixels(atlas);
  m.Texture().SetMinFilter(miNearest);
  m.Texture().SetMagFilter(maNearest);
  m.Texture().SetTextureMode(tmModulate);
  m.Texture().SetDisabled(false);
  m.SetMaterialOptions(1 << moNoLighting);
}

inline void MakeBlockFont(TKRTBitmapFont& font) {
  font.SetMaxChar(128);
  font.CharHeight = 10;
  for (int c = 33; c < 127; ++c) {
    TKRTCharInfo& info = *font.GetCharInfo(c);
    info.Width = 8;
    info.PixelW = 6;
    info.PixelH = 8;
    info.Rect = {0, 0, 1, 1};
  }
  font.GetCharInfo(32)->Width = 4;
  TBitmapPixels atlas;
  atlas.Width = atlas.Height = 4;
  atlas.Pixels.assign(4 * 4 * 4, 255);
  SetFontAtlas(font, atlas);
}

}  // namespace engine::test
