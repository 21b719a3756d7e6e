// The ring drawn on real GL (Mesa, offscreen): a patch texture rendered
// from its tiles into a frame buffer and read back, the patches and strips
// through display lists (or directly) with culling, and one horizon pass
// that shows the ring beyond the camera's own depth and leaves the map to
// be drawn over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "../../render/gl_fixture.h"
#include "../terrainobject_fixture.h"
#include "content/tiles/tiles.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "terrain/borders/horizon.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"

using namespace engine;
using namespace engine::test;

namespace {

// A tile set of two one-texture blocks, each a solid colour: type 0 red,
// type 1 blue.
struct SolidTiles {
  TKRTMaterialLibrary library;
  TXTileBlock null, red, blue;
  TXTerrainSet set;
  SolidTiles() {
    const uint8_t colours[2][3] = {{0, 0, 255}, {255, 0, 0}};  // blue, green, red
    TXTileBlock* blocks[2] = {&red, &blue};
    for (int i = 0; i < 2; ++i) {
      TKRTLibMaterial* m = library.Materials().AddItem();
      m->SetName(i == 0 ? "Red" : "Blue");
      TBitmapPixels pixels;
      pixels.Width = pixels.Height = 4;
      for (int k = 0; k < 16; ++k)
        pixels.Pixels.insert(pixels.Pixels.end(), {colours[i][0], colours[i][1], colours[i][2], 255});
      TKRTTexture& texture = m->Material().Texture();
      texture.AssignPixels(pixels);
      texture.SetMinFilter(miNearest);
      texture.SetMagFilter(maNearest);
      texture.SetTextureMode(tmReplace);
      texture.SetDisabled(false);
      blocks[i]->TileScheme = TXTileScheme::tsSingle;
      blocks[i]->TileType = TXTileType::ttUsual;
      blocks[i]->LibMatIndex = i;
      blocks[i]->MaterialLibrary = &library;
    }
    set.NULLTileBlock = &null;
    set.AddBlock(&red, nullptr);
    set.AddBlock(&blue, nullptr);
  }
};

class BordersGL : public GLTest {
 protected:
  void SetUp() override {
    MakeContext(64, 64);
    ASSERT_TRUE(GLCaps.EXT_framebuffer_object);
    ctx.StateCache = &cache;
    ctx.ViewportWidth = ctx.ViewportHeight = 64;
    ctx.ModelViewMatrix = &identity;
  }
  // An orthographic view of x from x0 to x1 (and far along y and z).
  void Ortho(float x0, float x1) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x0, x1, -1000, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  TKRTStateCache cache;
  TRenderContextInfo ctx;
  TMat4f identity = IdentityMat4f;
};

std::vector<uint8_t> ReadTexture(GLuint name, int level, int& width) {
  glBindTexture(GL_TEXTURE_2D, name);
  GLint w = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
  width = w;
  std::vector<uint8_t> texels(size_t(w) * size_t(w) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

}  // namespace

TEST_F(BordersGL, PatchTextureShowsTheTileGridAndIsMipmapped) {
  SolidTiles tiles;
  TerrainWorld world(256, 256, 128, 16);
  world.terrain.SetTerrainSet(&tiles.set);
  ASSERT_EQ(world.terrain.HeightField()->MaterialLibrary(), &tiles.library);
  // MT is 128 x 256 cells: each cell 4 texels along s (rows), 2 along t.
  TXTerrainDataLite& mt = world.borders.MTData();
  mt.FillTiles(0);
  for (int32_t row = 64; row < 128; ++row)
    for (int32_t col = 100; col < 256; ++col) mt.SetTileCell(row, col, {{1, 1, 1, 1}, 0});
  world.borders.RenderPatchTexture(ctx, bpMT);
  TKRTTexture& texture = world.borders.PatchMaterial(bpMT).Texture();
  ASSERT_TRUE(texture.HasHandle());
  int width = 0;
  std::vector<uint8_t> level0 = ReadTexture(texture.Handle().Name(), 0, width);
  ASSERT_EQ(width, 512);
  auto texel = [](const std::vector<uint8_t>& t, int w, int s, int tt) {
    const uint8_t* p = &t[size_t((tt * w + s) * 3)];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255};
  struct {
    int s, t;
    std::array<int, 3> colour;
  } expect[] = {{0, 0, red},      {255, 511, red},  {511, 199, red}, {256, 200, blue},
                {259, 201, blue}, {511, 511, blue}, {255, 200, red}, {256, 199, red}};
  for (const auto& e : expect) EXPECT_EQ(texel(level0, 512, e.s, e.t), e.colour) << e.s << "," << e.t;
  // The next level is the average of the first.
  std::vector<uint8_t> level1 = ReadTexture(texture.Handle().Name(), 1, width);
  ASSERT_EQ(width, 256);
  EXPECT_EQ(texel(level1, 256, 200, 150), blue);
  EXPECT_EQ(texel(level1, 256, 50, 50), red);
}

// A modulating material tints every cell of a patch alike, the first cell
// too, whatever lighting the frame had on before the patch's pass.
TEST_F(BordersGL, EveryCellOfAPatchTakesItsMaterialsColourTheFirstToo) {
  SolidTiles tiles;
  TKRTMaterial& red = tiles.library.Materials().GetItems(0)->Material();
  red.Texture().SetTextureMode(tmModulate);
  red.FrontProperties().Diffuse.SetRGBA(0.5f, 0.5f, 0.5f, 1);
  TerrainWorld world(256, 256, 128, 16);
  world.terrain.SetTerrainSet(&tiles.set);
  world.borders.MTData().FillTiles(0);
  cache.EnableState(TKRTGLState::Lighting);
  world.borders.RenderPatchTexture(ctx, bpMT);
  int width = 0;
  const std::vector<uint8_t> level0 =
      ReadTexture(world.borders.PatchMaterial(bpMT).Texture().Handle().Name(), 0, width);
  ASSERT_EQ(width, 512);
  for (const auto& [s, t] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{300, 300}, std::pair{511, 511}}) {
    const uint8_t* p = &level0[size_t((t * 512 + s) * 3)];
    EXPECT_NEAR(p[0], 128, 2) << s << "," << t;
    EXPECT_EQ(p[1], 0) << s << "," << t;
  }
}

TEST_F(BordersGL, WithoutDisplayListsEveryFrameDrawsEverythingAndAllocatesNoList) {
  SolidTiles tiles;
  TerrainWorld world(32, 32, 32, 8);
  world.terrain.SetTerrainSet(&tiles.set);
  FillBumpy(world);
  TXTerrainBorders& borders = world.borders;
  borders.DLEnabled = false;
  Ortho(-200, 200);
  for (int frame = 0; frame < 3; ++frame) {
    borders.RenderContent(ctx, true, true);
    EXPECT_EQ(borders.PatchesDrawn, 8);
    EXPECT_EQ(borders.StripsEmitted, 4);
    for (int32_t slot = 0; slot < BorderListCount; ++slot) EXPECT_EQ(borders.ListHandle(slot), nullptr);
    // A texture is rendered again until it had its GL name before a frame.
    for (int32_t p = 0; p < BorderPatchCount; ++p) {
      EXPECT_TRUE(borders.PatchMaterial(p).Texture().HasHandle());
      EXPECT_EQ(bool(borders.PatchState[size_t(p)] & psTexture), frame == 0) << frame;
      EXPECT_FALSE(borders.PatchState[size_t(p)] & psGeometry);
    }
  }
  EXPECT_TRUE(borders.SeamsValid);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BordersGL, ACulledSidePatchIsCompiledWithItsStripWhenItNextShows) {
  SolidTiles tiles;
  TerrainWorld world(32, 32, 32, 8);
  world.terrain.SetTerrainSet(&tiles.set);
  FillBumpy(world);
  TXTerrainBorders& borders = world.borders;
  // x from 0 on: the -X column (LT, LM, LB) lies outside.
  Ortho(0, 200);
  borders.RenderContent(ctx, true, true);
  EXPECT_EQ(borders.PatchesDrawn, 5);
  EXPECT_EQ(borders.StripsEmitted, 3);
  EXPECT_TRUE(borders.PatchState[bpLM] & psGeometry);
  EXPECT_EQ(borders.ListHandle(blLMPatch), nullptr);
  for (int32_t slot : {blMBPatch, blMBStrip, blRMPatch, blRMStrip, blRT})
    EXPECT_NE(borders.ListHandle(slot)->Name(), 0u) << slot;
  EXPECT_FALSE(borders.PatchState[bpMB] & psGeometry);

  borders.RenderContent(ctx, true, true);  // lists replayed
  EXPECT_EQ(borders.PatchesDrawn, 5);
  EXPECT_EQ(borders.StripsEmitted, 0);

  Ortho(-200, 200);
  borders.RenderContent(ctx, true, true);
  EXPECT_EQ(borders.PatchesDrawn, 8);
  EXPECT_EQ(borders.StripsEmitted, 1);
  EXPECT_FALSE(borders.PatchState[bpLM] & psGeometry);
  EXPECT_NE(borders.ListHandle(blLMStrip)->Name(), 0u);

  // A height change marks one patch; PrepareAll brings every list,
  // texture and seam up to date without culling.
  Ortho(500, 600);
  borders.MBData().SetVertexHeight(3, 3, 9);
  borders.UpdateLayout();
  borders.PrepareAll(ctx);
  EXPECT_EQ(borders.PatchesDrawn, 8);
  EXPECT_EQ(borders.StripsEmitted, 4);
  EXPECT_TRUE(borders.SeamsValid);
  for (int32_t p = 0; p < BorderPatchCount; ++p) EXPECT_EQ(borders.PatchState[size_t(p)], 0) << p;
  for (int32_t slot = 0; slot < BorderListCount; ++slot) EXPECT_NE(borders.ListHandle(slot)->Name(), 0u) << slot;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BordersGL, TheHorizonPassShowsTheRingBeyondTheCameraAndClearsTheDepth) {
  SolidTiles tiles;
  TKRTScene scene;
  auto* camera = scene.ObjectRoot().CreateChild<TKRTCamera>();
  camera->SetPosition({0, 60, 0, 1});
  camera->SetDirection({0, -1, 0, 0});
  camera->SetUp({0, 0, -1, 0});
  camera->SetDepthOfView(30);  // the ground, 60 below, lies beyond it
  camera->SetFocalLength(4);   // a wide view: about 63 to either side at the ground
  scene.CurrentCamera = camera;
  ctx.Scene = &scene;

  auto* shadowMap = scene.ObjectRoot().CreateChild<TXShadowMap>();
  auto* horizon = shadowMap->CreateChild<TXHorizonRender>();
  TXTerrain terrain;
  terrain.BindWorld(nullptr, nullptr, &horizon->Borders());
  terrain.SetSize(32, 32);
  terrain.SetTerrainSet(&tiles.set);
  horizon->Borders().SetGeometry(64, 8);
  for (int32_t p = 0; p < BorderPatchCount; ++p)
    horizon->Borders().PatchMaterial(p).SetMaterialOptions(1 << moNoLighting);

  // The camera's view and its own projection.
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  camera->ApplyPerspective({0, 0, 64, 64}, 64, 64, 96);
  TMat4f projection;
  glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  camera->Apply();
  TMat4f view;
  glGetFloatv(GL_MODELVIEW_MATRIX, view.data());
  ctx.ModelViewMatrix = &view;
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);  // back faces go, as in every scene
  glClearColor(0, 0, 0, 1);
  // Cleared to depth, then the pass (which clears to 1 when it draws).
  auto frame = [&](TDrawState state, double depth) {
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1);
    ctx.DrawState = state;
    horizon->RenderContent(ctx, true, true);
    ctx.DrawState = TDrawState::dsRendering;
    std::vector<uint8_t> px(64 * 64 * 4);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  };
  auto redCount = [](const std::vector<uint8_t>& px) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] > 200 && px[i + 1] < 60 && px[i + 2] < 60;
    return n;
  };
  auto depthAt = [](int x, int y) {
    float d = 0;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  };
  auto projectionKept = [&projection] {
    TMat4f m;
    glGetFloatv(GL_PROJECTION_MATRIX, m.data());
    return std::equal(m.data(), m.data() + 16, projection.data());
  };

  // Disabled, or picking: nothing drawn, projection and depth as they were.
  for (auto [enabled, state] : {std::pair{false, TDrawState::dsRendering}, {true, TDrawState::dsPicking}}) {
    horizon->Enabled = enabled;
    EXPECT_EQ(redCount(frame(state, 0.5)), 0);
    EXPECT_TRUE(projectionKept());
    EXPECT_NEAR(depthAt(2, 2), 0.5f, 1e-3f);
  }
  EXPECT_EQ(horizon->Borders().PatchesDrawn, 0);

  horizon->Enabled = true;
  const std::vector<uint8_t> px = frame(TDrawState::dsRendering, 1);
  EXPECT_EQ(horizon->Borders().PatchesDrawn, 8);
  // The ring fills the view around the map's hole in the middle.
  EXPECT_GT(redCount(px), 64 * 64 / 3);
  EXPECT_GT(px[size_t((2 * 64 + 2) * 4)], 200) << "a corner pixel shows the ring";
  EXPECT_LT(px[size_t((32 * 64 + 32) * 4)], 60) << "the map's own place is left";
  EXPECT_TRUE(projectionKept());
  EXPECT_EQ(depthAt(2, 2), 1.0f) << "the depth buffer is cleared after the pass";

  // The map, drawn afterwards below the ring's height, lies on top of it.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  camera->ApplyPerspectiveWithDepth({0, 0, 64, 64}, 64, 64, 96, 200);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glColor3f(0, 1, 0);
  glBegin(GL_QUADS);
  glVertex3f(-100, -5, -100);
  glVertex3f(-100, -5, 100);
  glVertex3f(100, -5, 100);
  glVertex3f(100, -5, -100);
  glEnd();
  std::vector<uint8_t> over(64 * 64 * 4);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, over.data());
  EXPECT_EQ(redCount(over), 0);
  EXPECT_GT(over[size_t((2 * 64 + 2) * 4) + 1], 200);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  terrain.BindWorld(nullptr, nullptr, nullptr);
}
