// Sections:
//   Cell layers
//   Patch texture upload and render-to-texture pass (TXTerrainBorders)
#include "terrain/borders/borderpatchtexture.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "base/ground/groundgeometry.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindatalite.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/heightfield/tiletexture.h"

namespace engine {

// ---------------------------------------------------------------------------
// Cell layers

namespace {

// The four corners of the 64-pixel tile at pixel (a, b) of a tw x th
// image, inset by (ox, oy), into the slots of set: corner k goes to slot
// (k + rotation) and 3, or 3 minus that when mirrored; v flipped on request.
void TilePairs(float a, float b, float tw, float th, float ox, float oy, int32_t rotation, bool mirror, bool flipV,
               std::array<TTexPoint, 4>& set) {
  const TTexPoint corners[4] = {{a / tw + ox, b / th + oy},
                                {(a + 64) / tw - ox, b / th + oy},
                                {(a + 64) / tw - ox, (b + 64) / th - oy},
                                {a / tw + ox, (b + 64) / th - oy}};
  for (int32_t k = 0; k < 4; ++k) {
    TTexPoint p = corners[k];
    if (flipV) p.y = 1 - p.y;
    const int32_t slot = (k + rotation) & 3;
    set[size_t(mirror ? 3 - slot : slot)] = p;
  }
}

}  // namespace

int32_t ComputeBorderCellLayers(const TXTerrainSet* set, const TXTerrainDataLite& patch, int32_t row, int32_t col,
                                TXBorderCellLayers& layers) {
  if (!set || row < 0 || row >= patch.Rows() || col < 0 || col >= patch.Cols()) return 0;
  const TXTerrainCell cell = patch.GetTileCell(row, col);
  const std::array<uint8_t, 4>& q = cell.Types;
  const uint8_t variant = cell.Variant;
  // The distinct types in the order of their first quarter, then ascending.
  std::array<uint8_t, 4> types{};
  int32_t distinct = 0;
  for (uint8_t t : q)
    if (std::find(types.begin(), types.begin() + distinct, t) == types.begin() + distinct)
      types[size_t(distinct++)] = t;
  std::sort(types.begin(), types.begin() + distinct);

  int32_t count = 0;
  for (int32_t n = 0; n < distinct; ++n) {
    const uint8_t t = types[size_t(n)];
    uint8_t mask = uint8_t((q[0] == t ? 8 : 0) + (q[2] == t ? 4 : 0) + (q[1] == t ? 2 : 0) + (q[3] == t ? 1 : 0));
    const TXTileBlock* block = set->GetTileBlock(t);
    if (!block) continue;
    TXBorderCellLayer& layer = layers[size_t(count)];
    layer = {};
    layer.Material = block->LibMatIndex;
    const float tw = float(block->TileWidth()), th = float(block->TileHeight());
    if (block->TileScheme == TXTileScheme::tsSingle) {
      if (distinct == 1 || n == 0) mask = 15;
      const int32_t c = CornerMaskTile(mask, variant, int32_t(block->TileType));
      TilePairs(float(c / 4 * 64), float(c % 4 * 64), tw, th, block->XOffset, block->YOffset, 0, false, true,
                layer.Unit0);
    } else if (block->TileScheme == TXTileScheme::tsDouble) {
      constexpr float inset = 1.0f / 256;
      TilePairs(float(row % 8 * 64), float(col % 8 * 64), tw, th, inset, inset, 0, true, false, layer.Unit0);
      const uint8_t edges = (n == 0 || mask == 15) ? 0 : mask;
      const int32_t j = CornerEdgePair(edges, variant);
      TilePairs(float(j / 4 * 64), float(j % 4 * 64), 512, 256, inset, inset, 2, false, true, layer.Unit1);
      layer.HasUnit1 = true;
    } else {
      continue;  // the other schemes are not drawn
    }
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Patch texture upload and render-to-texture pass

void TXTerrainBorders::UploadPatchTexture(int32_t p, TKRTTexture* texture, GLenum target) {
  if (texture != &PatchMaterial(p).Texture()) return;
  glTexImage2D(target, 0, texture->ChooseInternalFormat(), BorderPatchTextureSize, BorderPatchTextureSize, 0, GL_RGB,
               GL_UNSIGNED_BYTE, nullptr);
  texture->TexWidth = texture->TexHeight = BorderPatchTextureSize;
  if (!GLCaps.EXT_framebuffer_object) return;
  if (texture->UsesMipmaps() && glGenerateMipmapEXT) glGenerateMipmapEXT(target);
  TKRTFBOHandle& framebuffer = *framebuffers_[size_t(p)];
  framebuffer.Release();
  framebuffer.AttachTexture(target, texture->Handle().Name(), BorderPatchTextureSize, BorderPatchTextureSize, nullptr,
                            false);
}

void TXTerrainBorders::RenderPatchTexture(TRenderContextInfo& ctx, int32_t p) {
  if (!Terrain) return;
  TXHeightField* field = Terrain->HeightField();
  TKRTMaterialLibrary* library = field ? field->MaterialLibrary() : nullptr;
  const TXTerrainSet* set = Terrain->TerrainSet();
  TKRTMaterial& material = PatchMaterial(p);
  SetupPatchTextureMaterial(material, set, library);
  TKRTTexture& texture = material.Texture();
  // A name, and any settings just changed uploaded now (which empties the
  // storage) rather than at the next bind, after the tiles are drawn.
  if (!texture.HasHandle() || texture.ImageChanged || texture.ParametersChanged) texture.AcquireHandle();
  if (!GLCaps.EXT_framebuffer_object || !ctx.StateCache) return;
  TKRTStateCache& cache = *ctx.StateCache;

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glScalef(1.0f / 256, 1.0f / 256, 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glViewport(0, 0, BorderPatchTextureSize, BorderPatchTextureSize);
  const bool lighting = cache.StateEnabled(TKRTGLState::Lighting), fog = cache.StateEnabled(TKRTGLState::Fog);
  TKRTFBOHandle* framebuffer = framebuffers_[size_t(p)].get();
  cache.PushFramebuffer(framebuffer);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDepthFunc(GL_LEQUAL);

  // The season's texture matrix, when the map's season set has one.
  const TXSeasonSet* season = field ? field->SeasonSet : nullptr;
  const TMat4f* seasonMatrix = season && !season->TextureMatrixIsIdentity() ? &season->TextureMatrix() : nullptr;
  const TXTerrainDataLite& patch = Patch(p);
  const int32_t rows = patch.Rows(), cols = patch.Cols();
  const float cw = rows ? float(BorderPatchTextureSize) / float(rows) : 0;
  const float ch = cols ? float(BorderPatchTextureSize) / float(cols) : 0;
  const int32_t materials = library ? library->Materials().Count() : 0;
  const bool multi = GLCaps.ARB_multitexture && glMultiTexCoord2fARB;

  // The cells' layers are drawn pass by pass (each cell's layers lowest
  // first) and, within a pass, material by material. Cells do not overlap,
  // so a pass may draw its cells in any order, and a material is bound once
  // a pass instead of once a quad: a bind and an unbind a quad made this the
  // slowest part of a map's first frame on Mesa.
  struct TPatchQuad {
    int32_t Pass;
    float X0, Y0;
    TXBorderCellLayer Layer;
  };
  std::vector<TPatchQuad> quads;
  quads.reserve(size_t(rows) * size_t(cols));
  TXBorderCellLayers layers;
  for (int32_t col = 0; col < cols; ++col) {
    const float y0 = float(col) * ch - 256;
    for (int32_t row = 0; row < rows; ++row) {
      const float x0 = float(row) * cw - 256;
      const int32_t count = ComputeBorderCellLayers(set, patch, row, col, layers);
      for (int32_t n = 0; n < count; ++n) {
        const TXBorderCellLayer& layer = layers[size_t(n)];
        if (layer.Material < 0 || layer.Material >= materials) continue;
        quads.push_back({n, x0, y0, layer});
      }
    }
  }
  auto key = [](const TPatchQuad& q) { return std::tuple(q.Pass, q.Layer.Material, q.Layer.HasUnit1); };
  std::stable_sort(quads.begin(), quads.end(),
                   [&key](const TPatchQuad& a, const TPatchQuad& b) { return key(a) < key(b); });
  // Unlit from the first bind on, so that every bind gives its colour to
  // an unlit draw (the first cell had been drawn white before).
  cache.DisableState(TKRTGLState::Lighting);
  cache.DisableState(TKRTGLState::Fog);
  for (size_t first = 0; first < quads.size();) {
    size_t end = first + 1;
    while (end < quads.size() && key(quads[end]) == key(quads[first])) ++end;
    TKRTLibMaterial* libMaterial = library->Materials().GetItems(quads[first].Layer.Material);
    if (seasonMatrix)
      libMaterial->BindWithMatrix(ctx, *seasonMatrix);
    else
      libMaterial->BindForRender(ctx);
    cache.DisableState(TKRTGLState::Lighting);
    cache.DisableState(TKRTGLState::Fog);
    glBegin(GL_QUADS);
    for (size_t i = first; i < end; ++i) {
      const TXBorderCellLayer& layer = quads[i].Layer;
      const float x0 = quads[i].X0, y0 = quads[i].Y0;
      // Unit 0 slots 3, 2, 1, 0 and unit 1 slots 0, 1, 2, 3 at the corners
      // (x0, y0), (x0 + cw, y0), (x0 + cw, y0 + ch), (x0, y0 + ch).
      const float xs[4] = {x0, x0 + cw, x0 + cw, x0}, ys[4] = {y0, y0, y0 + ch, y0 + ch};
      for (int32_t k = 0; k < 4; ++k) {
        const TTexPoint& t0 = layer.Unit0[size_t(3 - k)];
        if (multi) {
          glMultiTexCoord2fARB(GL_TEXTURE0, t0.x, t0.y);
          if (layer.HasUnit1) glMultiTexCoord2fARB(GL_TEXTURE1, layer.Unit1[size_t(k)].x, layer.Unit1[size_t(k)].y);
        } else {
          glTexCoord2f(t0.x, t0.y);
        }
        glVertex2f(xs[k], ys[k]);
      }
    }
    glEnd();
    if (seasonMatrix)
      libMaterial->UnbindWithMatrix(ctx);
    else
      libMaterial->UnbindAfterRender(ctx);
    first = end;
  }

  cache.ResetMaterialColors();
  glDepthFunc(GL_LESS);
  cache.PopFramebuffer(framebuffer);
  if (lighting) cache.EnableState(TKRTGLState::Lighting);
  if (fog) cache.EnableState(TKRTGLState::Fog);
  glViewport(0, 0, ctx.ViewportWidth, ctx.ViewportHeight);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (texture.UsesMipmaps() && glGenerateMipmapEXT) {
    glBindTexture(GL_TEXTURE_2D, texture.Handle().Name());
    glGenerateMipmapEXT(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    cache.ForgetTextures();
  }
}

}  // namespace engine
