// The height field's drawing: the three passes (detailed, coarse for the
// water reflection and the shadow depth, the horizon's outer ring), the
// states around them, the debug overlays and the map texture.
//
// Sections:
//   Scene-object slots
//   Sector ranges and states
//   Coarse passes
//   Detailed pass
//   Debug overlays
//   Map texture
#include <algorithm>
#include <cmath>

#include "base/maths/vectorgeometry.h"
#include "content/tiles/cover.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/textureimage.h"
#include "render/renderstats.h"
#include "render/shaders/lightshader.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/heightfield/tiletexture.h"
#include "terrain/shadows/shadowmap.h"

namespace engine {

// ---------------------------------------------------------------------------
// Scene-object slots

void TXHeightField::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject::ProgressFrame(times);
  // The cover's meshes take their time from the frame clock, so it is handed over once per
  // progress step; without a cover manager there is nothing to feed.
  if (CoverManager) CoverManager->CoverMeshLibrary().Time = float(times.NewTime);
}

// With a material library and a tile layer event the field draws its own geometry and returns
// without calling the base method, so renderChildren has no effect on that path. TriangleCount
// restarts here and is added to as sectors are picked.
void TXHeightField::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  TriangleCount = 0;
  if (!GLCaps.ARB_multitexture) return;
  if (materialLibrary_ && OnGetTileLayers) {
    if (renderSelf) DrawGeometry(ctx);
    return;
  }
  TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
}

// Chooses the pass from the context: the coarse mesh for reflection and depth, the detailed one
// otherwise. A depth-only pass draws nothing unless SelfShadowing is set.
void TXHeightField::DrawGeometry(TRenderContextInfo& ctx) {
  // The list holds plain pointers into the sector block, so last frame's entries go before any
  // early return can leave them behind.
  frameSectors_.clear();
  if (!CanBuild()) return;
  if (!ctx.DepthOnly) {
    if (ctx.StateCache && ctx.StateCache->ReflectionPass) {
      // The water shader draws its reflection: the coarse mesh suffices.
      TXLightShader* shader = ShadowMap ? &ShadowMap->LightShader() : nullptr;
      // Decided once and kept, so that the pop below matches the push even if drawing changes what
      // the shader reports.
      const bool push = shader && shader->Enabled() && shader->GLSLSupport();
      if (push) {
        shader->SetShaderTarget(TXShaderTarget::stNon);
        ctx.StateCache->PushShader(shader, ctx, this);
      }
      DrawCoarse(ctx);
      if (push) ctx.StateCache->PopShader(shader, ctx);
    } else {
      DrawDetailed(ctx);
    }
  } else if (SelfShadowing) {
    // The shadow caster sits a little below the ground, so that the ground
    // does not shadow itself where it faces the sun.
    glPushMatrix();
    glTranslatef(0, 0, ShadowOffset);
    DrawCoarse(ctx);
    glPopMatrix();
  }
}

// ---------------------------------------------------------------------------
// Sector ranges and states

bool TXHeightField::SectorRange(const TQuadCorners& quad, int32_t& row0, int32_t& row1, int32_t& col0,
                                int32_t& col1) const {
  // Without one whole sector there is no range to give, and the four outputs stay as the caller
  // set them.
  if (sectorRows_ == 0 || sectorCols_ == 0) return false;
  float minX = quad[0].x, maxX = quad[0].x, minZ = quad[0].z, maxZ = quad[0].z;
  for (const TVec3f& p : quad) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
  }
  // World x selects sector rows and world z selects columns. Both lookups clamp, so a quad
  // reaching past the map ends at the border sectors. On a map of 128 rows with sectors of 16, x
  // from -10 to 20 gives cells 54 to 84 and so rows 3 to 5.
  row0 = SectorRowOf(minX), row1 = SectorRowOf(maxX);
  col0 = SectorColOf(minZ), col1 = SectorColOf(maxZ);
  return true;
}

// The common start of the passes. The order matters: CreateSectors must have laid out the grid
// before SectorRange can clamp to it. On false the range must not be used, and no GL state has
// been touched.
bool TXHeightField::PrepareDraw(const TQuadCorners& quad, int32_t& row0, int32_t& row1, int32_t& col0, int32_t& col1) {
  frameSectors_.clear();
  if (!CanBuild() || !GLCaps.ARB_multitexture) return false;
  PrepareBuild();
  CreateSectors();
  return SectorRange(quad, row0, row1, col0, col1);
}

// Pushes attributes only when two-sided drawing or vertex colours need them, and notes it in
// drawStatesPushed_ for EndDrawStates. A depth-only pass keeps the caller's states.
void TXHeightField::BeginDrawStates(TRenderContextInfo& ctx) {
  drawStatesPushed_ = false;
  if (ctx.DepthOnly) return;
  const bool twoSided = HasOption(THeightFieldOption::hfoTwoSided);
  const bool colored = ColorMode != THeightFieldColorMode::hfcmNone;
  if (!twoSided && !colored) return;
  // Culling, polygon modes and the colour material come back as they were.
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT);
  drawStatesPushed_ = true;
  if (twoSided) {
    if (ctx.StateCache)
      ctx.StateCache->DisableState(TKRTGLState::CullFace);
    else
      glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  if (colored) {
    // Indexed by the numeric value of ColorMode, so the order of the entries has to follow that
    // enumeration.
    static constexpr GLenum modes[] = {GL_NONE, GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_AMBIENT_AND_DIFFUSE};
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, modes[size_t(ColorMode)]);
  }
}

// The counterpart of BeginDrawStates; it does nothing if that call pushed nothing, so the
// attribute stack stays balanced on either path.
void TXHeightField::EndDrawStates(TRenderContextInfo& ctx) {
  if (!drawStatesPushed_) return;
  // Only two-sided drawing changes culling through the state cache. glPopAttrib goes past the
  // cache, which would otherwise still believe that culling is off.
  const bool cull = ctx.StateCache && HasOption(THeightFieldOption::hfoTwoSided);
  glPopAttrib();
  // The cache learns what the pop restored.
  if (cull) ctx.StateCache->SetStateEnabled(TKRTGLState::CullFace, glIsEnabled(GL_CULL_FACE));
  drawStatesPushed_ = false;
}

// ---------------------------------------------------------------------------
// Coarse passes

void TXHeightField::DrawCoarse(TRenderContextInfo& ctx) {
  int32_t row0, row1, col0, col1;
  if (!PrepareDraw(ViewQuad, row0, row1, col0, col1)) return;
  // Sector can be dereferenced without a test because the range was clamped to the existing grid.
  // Building happens in this loop, before any draw state is set.
  for (int32_t i = row0; i <= row1; ++i)
    for (int32_t j = col0; j <= col1; ++j) QueueCoarseSector(*Sector(i, j));
  CallCoarseLists(ctx);
}

void TXHeightField::DrawOuterRing(TRenderContextInfo& ctx) {
  // An empty range, from 0 to -1, contains no sector, so nothing counts as in view unless
  // SectorRange fills it in.
  int32_t vr0 = 0, vr1 = -1, vc0 = 0, vc1 = -1;
  int32_t row0, row1, col0, col1;
  if (!PrepareDraw(OuterQuad, row0, row1, col0, col1)) return;
  SectorRange(ViewQuad, vr0, vr1, vc0, vc1);
  const int32_t s = sectorSize_;
  const float rows = float(terrainData_->Rows()), cols = float(terrainData_->Cols());
  // Half the diagonal of a sector, the distance from its centre to a corner: for a size of 16 it
  // is the root of 128, about 11.3.
  const float nearest = std::sqrt(float(s * s) / 2);
  for (int32_t i = row0; i <= row1; ++i)
    for (int32_t j = col0; j <= col1; ++j) {
      const bool inView = i >= vr0 && i <= vr1 && j >= vc0 && j <= vc1;
      if (inView) {
        // The camera's own sector range is the detailed pass's, but for the
        // sectors right around the camera.
        const TVector4f centre{float(i * s) - rows / 2 + float(s) / 2, 0, float(j * s) - cols / 2 + float(s) / 2, 1};
        const TVector4f& eye = ctx.CameraPosition;
        // The distance is taken in three dimensions from a centre at height 0. With sectors of 16,
        // a camera at height 12 is already farther than 11.3 from each centre, so the whole view
        // range is left out of the ring.
        const float dx = centre.x - eye.x, dy = centre.y - eye.y, dz = centre.z - eye.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > nearest) continue;
      }
      QueueCoarseSector(*Sector(i, j));
    }
  CallCoarseLists(ctx);
}

void TXHeightField::QueueCoarseSector(TXHeightFieldSector& sector) {
  // A dirty sector is built in full, face groups included. Whether that yields a coarse list
  // depends on MakeCoarseList, so the next test supplies one where it is still absent.
  if (sector.Dirty) BuildSector(sector, MakeCoarseList);
  if (!sector.CoarseList) BuildCoarseList(sector);
  frameSectors_.push_back(&sector);
  TriangleCount += sector.CoarseVertexCount;
}

void TXHeightField::CallCoarseLists(TRenderContextInfo& ctx) {
  BeginDrawStates(ctx);
  // Draw mode 2 leaves the surface out, although the sectors have been built and counted by now.
  // The begin and end calls stay outside this test so that they remain paired.
  if (DrawMode != 2 && !frameSectors_.empty()) {
    const bool textured = !ctx.DepthOnly;
    if (textured) {
      // Configuring comes before binding, so that the upload hook and the compression are in place
      // when the texture is first used.
      if (!mapTexture_->Texture().HasHandle()) ConfigureMapTexture();
      mapTexture_->BindForRender(ctx);
    }
    TRenderStatistics& stats = RenderStatistics();
    for (TXHeightFieldSector* sector : frameSectors_) {
      // List name 0 is no display list in OpenGL, so such a sector is passed over and not counted
      // in the statistics.
      if (!sector->CoarseList || sector->CoarseList->Name() == 0) continue;
      glCallList(sector->CoarseList->Name());
      ++stats.DrawCalls;
      stats.Triangles += sector->CoarseVertexCount;
    }
    if (textured) mapTexture_->UnbindAfterRender(ctx);
  }
  EndDrawStates(ctx);
}

// ---------------------------------------------------------------------------
// Detailed pass

void TXHeightField::DrawDetailed(TRenderContextInfo& ctx) {
  int32_t row0, row1, col0, col1;
  if (!PrepareDraw(ViewQuad, row0, row1, col0, col1)) return;
  // The view box the cover is placed in.
  CoverBoxMin = CoverBoxMax = ViewQuad[0];
  // Growing the box from the quad's first corner rather than from zero keeps the origin out of it
  // when the camera is elsewhere.
  for (const TVec3f& p : ViewQuad) {
    CoverBoxMin = {std::min(CoverBoxMin.x, p.x), std::min(CoverBoxMin.y, p.y), std::min(CoverBoxMin.z, p.z)};
    CoverBoxMax = {std::max(CoverBoxMax.x, p.x), std::max(CoverBoxMax.y, p.y), std::max(CoverBoxMax.z, p.z)};
  }
  // The face groups of the frame, by material (the lists keep their room
  // from frame to frame).
  std::array<std::vector<TXHeightFieldFaceGroup*>, 256>& byMaterial = frameGroups_;
  // The stored pointers belong to sectors that may have been rebuilt or freed since the last
  // frame, so none may survive into this one.
  for (std::vector<TXHeightFieldFaceGroup*>& groups : byMaterial) groups.clear();
  for (int32_t i = row0; i <= row1; ++i)
    for (int32_t j = col0; j <= col1; ++j) {
      TXHeightFieldSector* sector = Sector(i, j);
      if (sector->Dirty) BuildSector(*sector, MakeCoarseList);
      // A list lost with its context is compiled again before any use.
      const bool lost = std::any_of(sector->FaceGroups.begin(), sector->FaceGroups.end(),
                                    [](const auto& group) { return !group->List || group->List->Name() == 0; });
      if (lost) {
        // BuildSector returns at once for a clean sector, so the flag has to be set to force the
        // rebuild.
        sector->Dirty = true;
        BuildSector(*sector, MakeCoarseList);
      }
      // Groups are collected only after both possible builds, because BuildSector clears
      // FaceGroups and would leave earlier pointers dangling.
      for (const auto& group : sector->FaceGroups)
        if (group->MaterialIndex >= 0 && group->MaterialIndex < 256)
          byMaterial[size_t(group->MaterialIndex)].push_back(group.get());
      frameSectors_.push_back(sector);
      TriangleCount += sector->TriangleCount;
    }

  BeginDrawStates(ctx);
  if (DrawMode != 2) {
    // The layers of a cell are quads on the same corners and so have equal depth. With GL_LESS the
    // first layer drawn would reject the ones after it.
    glDepthFunc(GL_LEQUAL);
    // Null when there is no season set or its matrix is the identity; the materials are then bound
    // the plain way.
    const TMat4f* seasonMatrix =
        SeasonSet && !SeasonSet->TextureMatrixIsIdentity() ? &SeasonSet->TextureMatrix() : nullptr;
    const int32_t materials = materialLibrary_->Materials().Count();
    TRenderStatistics& stats = RenderStatistics();
    // Materials go in ascending order, so where layers coincide the one with the higher index is
    // drawn later and lies on top. Groups whose index is beyond the library's count are not drawn.
    for (int32_t m = 0; m < 256 && m < materials; ++m) {
      const std::vector<TXHeightFieldFaceGroup*>& groups = byMaterial[size_t(m)];
      if (groups.empty()) continue;
      TKRTLibMaterial* material = materialLibrary_->Materials().GetItems(m);
      if (seasonMatrix)
        material->BindWithMatrix(ctx, *seasonMatrix);
      else
        material->BindForRender(ctx);
      // The wrap mode belongs to the texture bound at the moment, so this has to follow the bind.
      if (material->Texture2Name().empty()) {
        // A tile atlas alone: its images must not bleed over the edges.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      }
      if (DrawMode == 1) {
        glPushAttrib(GL_POLYGON_BIT);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      }
      // Kept as a closure because a material with several passes runs the same lists again below.
      auto draw = [&] {
        for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
          glCallList((*it)->List->Name());
          ++stats.DrawCalls;
        }
      };
      draw();
      if (DrawMode == 1) glPopAttrib();
      // A material bound with the season matrix gets one pass. Otherwise UnbindAfterRender returns
      // true as long as it wants another, and the lists are called again for each.
      if (seasonMatrix)
        material->UnbindWithMatrix(ctx);
      else
        while (material->UnbindAfterRender(ctx)) draw();
    }
    // Set back to GL_LESS, OpenGL's default, rather than to whatever was in force before the pass.
    glDepthFunc(GL_LESS);
    stats.Triangles += TriangleCount;
  }
  // Outside the draw mode test, so mode 2 shows the overlays without the surface. They need
  // frameSectors_ as filled above.
  DrawOverlays();
  EndDrawStates(ctx);
}

// ---------------------------------------------------------------------------
// Debug overlays

void TXHeightField::DrawOverlays() {
  if ((DebugFlags & (2 | 4 | 8 | 16 | 32)) == 0 || frameSectors_.empty()) return;
  // Heights come straight from the event in use, not from the cache of a build, which holds just
  // the sector sampled last.
  const THeightFieldGetHeightEvent height = HeightSource();
  auto heightAt = [&](float x, float y) {
    float z = 0;
    TVector4f color{1, 1, 1, 1};
    TTexPoint tex{x, y};
    height(x, y, z, color, tex);
    return z;
  };
  const int32_t halfRows = terrainData_->Rows() / 2, halfCols = terrainData_->Cols() / 2;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glLineWidth(1);
  struct TGridLines {
    int32_t bit, every;
    float r, g, b;
  };
  // Each entry gives the flag bit, the spacing in cells and the colour. The sector grid takes its
  // spacing from sectorSize_, held to at least 1 because it is a divisor below.
  const TGridLines grids[] = {
      {16, 1, 1, 1, 1}, {8, 2, 0.42f, 0.137f, 0.557f}, {4, 4, 1, 1, 0}, {2, std::max(sectorSize_, 1), 1, 0, 0}};
  for (const TGridLines& grid : grids) {
    if ((DebugFlags & grid.bit) == 0) continue;
    glColor3f(grid.r, grid.g, grid.b);
    for (const TXHeightFieldSector* sector : frameSectors_) {
      const int32_t x0 = int32_t(std::lround(sector->X0)), x1 = int32_t(std::lround(sector->X1));
      const int32_t y0 = int32_t(std::lround(sector->Y0)), y1 = int32_t(std::lround(sector->Y1));
      // Lines of constant x along y, then lines of constant y along x.
      for (int32_t x = x0; x <= x1; ++x) {
        // Adding half the rows turns the local coordinate into an index from the map's edge, so
        // the lines keep their place in every sector. With 128 rows and a spacing of 4, x = -60
        // gives 4 and is drawn, x = -61 gives 3 and is not.
        if ((x + halfRows) % grid.every != 0) continue;
        glBegin(GL_LINE_STRIP);
        // The lift of 0.05 keeps the line from lying at the same depth as the ground it follows.
        for (int32_t y = y0; y <= y1; ++y) glVertex3f(float(x), float(y), heightAt(float(x), float(y)) + 0.05f);
        glEnd();
      }
      for (int32_t y = y0; y <= y1; ++y) {
        // Columns count against local y, hence the subtraction in this order.
        if ((halfCols - y) % grid.every != 0) continue;
        glBegin(GL_LINE_STRIP);
        for (int32_t x = x0; x <= x1; ++x) glVertex3f(float(x), float(y), heightAt(float(x), float(y)) + 0.05f);
        glEnd();
      }
    }
  }
  if (DebugFlags & 32) {
    // The normals from central differences, a difference dropped toward a
    // side where a cliff mesh stands.
    glColor3f(0, 0, 0);
    const float up = NormalUp ? 1.0f : -1.0f;
    for (const TXHeightFieldSector* sector : frameSectors_) {
      for (float y = sector->Y0; y <= sector->Y1; y += StepY) {
        glBegin(GL_LINES);
        for (float x = sector->X0; x <= sector->X1; x += StepX) {
          const float h = heightAt(x, y);
          float gx = 0, gy = 0;
          int32_t nx = 0, ny = 0;
          const int32_t row = CellRowAt(x), col = CellColAt(y);
          if (!HasBuiltCliff(row - 1, col)) gx += heightAt(x - StepX, y) - h, ++nx;
          if (!HasBuiltCliff(row, col)) gx += h - heightAt(x + StepX, y), ++nx;
          if (!HasBuiltCliff(row, col)) gy += h - heightAt(x, y + StepY), ++ny;
          if (!HasBuiltCliff(row, col - 1)) gy += heightAt(x, y - StepY) - h, ++ny;
          TVec3f n{0, 0, 1};
          // Dividing the average difference by the step gives the slope per unit. Heights of 1,
          // 0.5 and 0 along x with step 1 give 1 / 2 = 0.5, so the normal leans toward the lower
          // side. An axis without a usable difference leaves it straight up.
          if (nx && ny) n = Vec3fNormalize({gx / float(nx) / StepX, gy / float(ny) / StepY, up});
          glVertex3f(x, y, h);
          glVertex3f(x + n.x * 1.5f, y + n.y * 1.5f, h + n.z * 1.5f);
        }
        glEnd();
      }
    }
  }
  // Undoes the line width, colour, lighting and texture changes made for the overlays in one step.
  glPopAttrib();
}

// ---------------------------------------------------------------------------
// Map texture

bool TXHeightField::UsesFramebuffer() const { return UseFramebuffer && GLCaps.EXT_framebuffer_object; }

void TXHeightField::ConfigureMapTexture() {
  TKRTMaterial& material = *mapTexture_;
  SetupPatchTextureMaterial(material, terrainSet_, materialLibrary_);
  TKRTTexture& texture = material.Texture();
  // A texture that is drawn into is left uncompressed and gets its storage from UploadMapTexture.
  // The closure captures the field, which owns the material and its texture.
  if (UsesFramebuffer()) {
    texture.OnUploadImage = [this](TKRTTexture* t, GLenum target) { UploadMapTexture(t, target); };
    texture.SetCompression(tcNone);
  } else {
    texture.OnUploadImage = nullptr;
    texture.SetCompression(tcHighSpeed);
  }
}

void TXHeightField::UploadMapTexture(TKRTTexture* texture, GLenum target) {
  if (!GLCaps.EXT_framebuffer_object) {
    // No frame buffer to draw into: the blank image is uploaded as it is,
    // from now on without this hook. Nothing of the hook's closure is used
    // after it is dropped.
    UseFramebuffer = false;
    // With UseFramebuffer now off, a later ConfigureMapTexture takes the branch without the hook
    // as well.
    texture->OnUploadImage = nullptr;
    texture->UploadImage(target);
    return;
  }
  const int32_t w = texture->Image()->GetWidth(), h = texture->Image()->GetHeight();
  // A null pointer reserves the storage without filling it; the contents are undefined until
  // something is drawn into the texture.
  glTexImage2D(target, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  texture->TexWidth = w, texture->TexHeight = h;
  // Gives the smaller levels their storage too, since a mipmapped texture is incomplete without
  // them. The function pointer is tested because it comes from an extension.
  if (texture->UsesMipmaps() && glGenerateMipmapEXT) glGenerateMipmapEXT(target);
  // The earlier attachment is dropped first, as the handle may carry another texture name after a
  // new upload.
  mapFramebuffer_->Release();
  mapFramebuffer_->AttachTexture(target, texture->Handle().Name(), w, h, nullptr, false);
}

}  // namespace engine
