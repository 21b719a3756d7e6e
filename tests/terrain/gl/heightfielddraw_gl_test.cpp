// The height field drawn on real GL (Mesa, offscreen), seen straight down on
// its mesh plane with two pixels per cell: the cells in their tiles'
// colours, only the sectors of the view quad, the draw modes and overlays,
// a two-texture tile blended through its mask, the season's texture shift,
// the coarse passes (water reflection with the map texture, shadow depth),
// the map texture's frame buffer and the horizon's outer ring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "../../render/gl_fixture.h"
#include "base/ground/groundgeometry.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/bitmap32.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/renderstats.h"
#include "render/shaders/lightshader.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

constexpr int kSize = 64;
using Colour = std::array<int, 4>;  // red, green, blue, alpha

// A width x height texture (pixels by the colour function, x along s).
void Paint(TKRTLibMaterial* m, int width, int height, const std::function<Colour(int x, int y)>& colour) {
  TBitmapPixels pixels;
  pixels.Width = width, pixels.Height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Colour c = colour(x, y);
      pixels.Pixels.insert(pixels.Pixels.end(), {uint8_t(c[2]), uint8_t(c[1]), uint8_t(c[0]), uint8_t(c[3])});
    }
  TKRTTexture& texture = m->Material().Texture();
  texture.AssignPixels(pixels);
  texture.SetMinFilter(miNearest);
  texture.SetMagFilter(maNearest);
  texture.SetTextureMode(tmReplace);
  texture.SetDisabled(false);
}

// A 32 x 32 flat map of type 0 (green) with type 1 (blue) in every second
// block of 4 x 4 cells; both one-texture blocks of flat colour. Sectors of
// 16 cells: 2 x 2.
struct Ground {
  TKRTMaterialLibrary materials;
  TXTileBlock null, green, blue;
  TXTerrainSet set;
  TXTerrainData data;
  TXHeightField field;  // after the data: unhooks itself first

  Ground() {
    TKRTLibMaterial* g = materials.Materials().AddItem();
    g->SetName("Green");
    Paint(g, 4, 4, [](int, int) { return Colour{0, 255, 0, 255}; });
    TKRTLibMaterial* b = materials.Materials().AddItem();
    b->SetName("Blue");
    Paint(b, 4, 4, [](int, int) { return Colour{0, 0, 255, 255}; });
    TXTileBlock* blocks[2] = {&green, &blue};
    for (int i = 0; i < 2; ++i) {
      blocks[i]->TileScheme = TXTileScheme::tsSingle;
      blocks[i]->TileType = TXTileType::ttUsual;
      blocks[i]->LibMatIndex = i;
      blocks[i]->MaterialLibrary = &materials;
    }
    set.NULLTileBlock = &null;
    set.AddBlock(&green, nullptr);
    set.AddBlock(&blue, nullptr);
    data.SetSize(32, 32);
    for (int32_t row = 0; row < 32; ++row)
      for (int32_t col = 0; col < 32; ++col)
        if (IsBlue(row, col)) data.SetTileCell(row, col, {{1, 1, 1, 1}, 0});
    field.SetTerrainData(&data);
    field.SetTerrainSet(&set);
    ViewAll();
  }
  ~Ground() { field.SetTerrainData(nullptr); }
  static bool IsBlue(int32_t row, int32_t col) { return (row / 4 + col / 4) % 2 == 1; }
  // The view quads (world x, z) over the whole map.
  void ViewAll() { field.ViewQuad = field.OuterQuad = Quad(-16, -16, 16, 16); }
  static TQuadCorners Quad(float x0, float z0, float x1, float z1) {
    return {TVec3f{x0, 0, z0}, TVec3f{x1, 0, z0}, TVec3f{x1, 0, z1}, TVec3f{x0, 0, z1}};
  }
};

class HeightFieldDraw : public GLTest {
 protected:
  void SetUp() override {
    MakeContext(kSize, kSize);
    ASSERT_TRUE(GLCaps.ARB_multitexture);
    savedCaps = GLCaps;
    ctx.StateCache = &cache;
    ctx.ViewportWidth = ctx.ViewportHeight = kSize;
    ctx.ModelViewMatrix = &identity;
    TopView();
  }
  void TearDown() override {
    GLCaps = savedCaps;
    GLTest::TearDown();
  }
  // Straight down on the mesh plane: x right, mesh y (= -world z) up.
  void TopView() {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-16, 16, -16, 16, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
  }
  std::vector<uint8_t> Draw(TXHeightField& field) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderStatistics().Reset();
    field.DrawGeometry(ctx);
    glFinish();
    std::vector<uint8_t> px(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  // The pixel of cell (row, col): its corner with the lowest x and mesh y.
  static Colour CellPixel(const std::vector<uint8_t>& px, int32_t row, int32_t col) {
    const int x = 2 * row, y = 2 * (31 - col);
    const uint8_t* p = &px[size_t((y * kSize + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
  }
  static int Lit(const std::vector<uint8_t>& px) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] > 40 || px[i + 1] > 40 || px[i + 2] > 40;
    return n;
  }

  TKRTStateCache cache;
  TRenderContextInfo ctx;
  TMat4f identity = IdentityMat4f;
  TGLCapabilities savedCaps;
};

bool IsGreen(const Colour& c) { return c[0] < 40 && c[1] > 200 && c[2] < 40; }
bool IsBlueColour(const Colour& c) { return c[0] < 40 && c[1] < 40 && c[2] > 200; }

}  // namespace

TEST_F(HeightFieldDraw, CellsShowTheirTypeAndOnlyTheViewedSectorsAreVisited) {
  {
    Ground g;
    const auto px = Draw(g.field);
    int wrong = 0;
    for (int32_t row = 0; row < 32; ++row)
      for (int32_t col = 0; col < 32; ++col) {
        const Colour c = CellPixel(px, row, col);
        wrong += Ground::IsBlue(row, col) ? !IsBlueColour(c) : !IsGreen(c);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(g.field.FrameSectors().size(), 4u);
    EXPECT_EQ(g.field.SectorsBuilt, 4);
    EXPECT_GT(RenderStatistics().DrawCalls, 0);
    EXPECT_EQ(RenderStatistics().Triangles, 2 * 32 * 32);
    EXPECT_EQ(g.field.TriangleCount, 2 * 32 * 32);
  }
  // A view quad over world x -16..-1, z -16..-1: sector (0, 0) alone, the
  // cells of rows 0..15 and columns 0..15 (the top left quarter here).
  Ground g;
  g.field.ViewQuad = Ground::Quad(-16, -16, -1, -1);
  const auto px = Draw(g.field);
  ASSERT_EQ(g.field.FrameSectors().size(), 1u);
  EXPECT_EQ(g.field.FrameSectors()[0], g.field.Sector(0, 0));
  EXPECT_EQ(g.field.SectorsBuilt, 1);
  int wrong = 0;
  for (int32_t row = 0; row < 32; ++row)
    for (int32_t col = 0; col < 32; ++col) {
      const bool drawn = row < 16 && col < 16;
      const Colour c = CellPixel(px, row, col);
      wrong += drawn != (c[1] > 200 || c[2] > 200);
    }
  EXPECT_EQ(wrong, 0);
  // The cover's view box is that quad's bounding box.
  EXPECT_EQ(g.field.CoverBoxMin.x, -16);
  EXPECT_EQ(g.field.CoverBoxMax.z, -1);
}

TEST_F(HeightFieldDraw, DrawModesAndOverlays) {
  Ground g;
  const auto filled = Draw(g.field);
  ASSERT_EQ(Lit(filled), kSize * kSize);
  // 1: the triangles' edges only.
  g.field.DrawMode = 1;
  const int lines = Lit(Draw(g.field));
  EXPECT_GT(lines, 0);
  EXPECT_LT(lines, kSize * kSize);
  // 2: dirty sectors are built, nothing is drawn.
  g.field.DrawMode = 2;
  g.data.RaiseHeights(-8, 8, 1, 2, true);
  const int32_t built = g.field.SectorsBuilt;
  EXPECT_EQ(Lit(Draw(g.field)), 0);
  EXPECT_GT(g.field.SectorsBuilt, built);
  EXPECT_EQ(RenderStatistics().DrawCalls, 0);
  g.field.DrawMode = 0;

  // The default flag 1 draws no overlay; bit 2 draws red lines along the
  // sector boundaries (x and mesh y of -16, 0 and 16: pixel rows and
  // columns 0, 31 or 32, and 63).
  g.field.DebugFlags = 0;
  const auto none = Draw(g.field);
  g.field.DebugFlags = 1;
  EXPECT_EQ(Draw(g.field), none);
  g.field.DebugFlags = 2;
  const auto red = Draw(g.field);
  std::set<int> redColumns, redRows;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = &red[size_t((y * kSize + x) * 4)];
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
        // On a vertical line (constant x) or a horizontal one.
        const bool onColumn = x == 0 || x == 31 || x == 32 || x == 63;
        const bool onRow = y == 0 || y == 31 || y == 32 || y == 63;
        EXPECT_TRUE(onColumn || onRow) << x << ", " << y;
        if (onColumn && !onRow) redColumns.insert(x);
        if (onRow && !onColumn) redRows.insert(y);
      }
    }
  // The middle lines at least, and no line inside a sector.
  EXPECT_TRUE(redColumns.count(31) + redColumns.count(32) == 1) << redColumns.size();
  EXPECT_TRUE(redRows.count(31) + redRows.count(32) == 1) << redRows.size();
}

TEST_F(HeightFieldDraw, DoubleTileBlendsThroughItsMaskAndTheSeasonShiftsTiles) {
  {
    // Type 1 becomes a two-texture block whose mask (texture unit 1) is
    // opaque in its first column of 64-pixel tiles (the mask of a cell's
    // lowest type) and half transparent elsewhere.
    Ground g;
    TKRTLibMaterial* mask = g.materials.Materials().AddItem();
    mask->SetName("Mask");
    Paint(mask, 512, 256, [](int x, int) { return Colour{255, 255, 255, x < 64 ? 255 : 128}; });
    mask->Material().Texture().SetTextureMode(tmModulate);
    TKRTLibMaterial* blue = g.materials.Materials().GetItems(1);
    blue->SetTexture2Name("Mask");
    blue->Material().SetBlendingMode(bmTransparency);
    g.blue.TileScheme = TXTileScheme::tsDouble;
    // Cells of row 20, columns 0..3 (green) hold type 1 in their upper
    // half along x: a layer of mask 5 over green.
    for (int32_t col = 0; col < 4; ++col) g.data.SetTileCell(20, col, {{0, 0, 1, 1}, 0});
    g.field.FreeSectors();
    const auto px = Draw(g.field);
    EXPECT_TRUE(IsBlueColour(CellPixel(px, 4, 0))) << "a cell of type 1 alone is opaque";
    EXPECT_TRUE(IsGreen(CellPixel(px, 0, 0)));
    for (int32_t col = 0; col < 4; ++col) {
      // The upper half of the cell (x 20.5..21): blue half over green.
      const int x = 2 * 20 + 1, y = 2 * (31 - col);
      const uint8_t* p = &px[size_t((y * kSize + x) * 4)];
      EXPECT_GT(p[1], 80) << col;
      EXPECT_GT(p[2], 80) << col;
      EXPECT_LT(p[1], 200) << col;
      EXPECT_LT(p[2], 200) << col;
    }
  }
  // One type whose atlas is four texels wide (red, green, blue, white): a
  // full cell shows one texel; the season set's offset of a quarter along
  // s shows the neighbouring one, everywhere.
  Ground g;
  const Colour colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  Paint(g.materials.Materials().GetItems(0), 4, 1, [&](int x, int) { return colours[x]; });
  for (int32_t row = 0; row < 32; ++row)
    for (int32_t col = 0; col < 32; ++col) g.data.SetTileCell(row, col, {{0, 0, 0, 0}, 0});
  g.field.FreeSectors();
  auto texelOf = [&](const Colour& c) {
    for (int i = 0; i < 4; ++i)
      if (std::abs(c[0] - colours[i][0]) < 30 && std::abs(c[1] - colours[i][1]) < 30 &&
          std::abs(c[2] - colours[i][2]) < 30)
        return i;
    return -1;
  };
  const int texel = texelOf(CellPixel(Draw(g.field), 7, 9));
  ASSERT_GE(texel, 0);
  const int shifted = texel > 0 ? texel - 1 : texel + 1;
  TXSeasonSet season;
  season.TextureOffset = {shifted < texel ? -0.25f : 0.25f, 0, 0, 0};
  season.UpdateTextureMatrix();
  g.field.SeasonSet = &season;
  const auto px = Draw(g.field);
  EXPECT_EQ(texelOf(CellPixel(px, 7, 9)), shifted);
  EXPECT_EQ(texelOf(CellPixel(px, 30, 2)), shifted);
  g.field.SeasonSet = nullptr;
}

TEST_F(HeightFieldDraw, CoarsePassesWearTheMapTextureOrCastTheShadow) {
  Ground g;
  // The map texture: 1024 x 1024 RGB, its storage made by the upload hook
  // and attached to the frame buffer; here it is cleared to red and
  // mipmapped, as the horizon's top view would leave it.
  ASSERT_TRUE(GLCaps.EXT_framebuffer_object);
  g.field.ConfigureMapTexture();
  TKRTTexture& texture = g.field.MapTexture().Texture();
  EXPECT_EQ(texture.TextureFormat(), tfRGB);
  texture.AcquireHandle();
  EXPECT_EQ(texture.TexWidth, 1024);
  EXPECT_EQ(texture.TexHeight, 1024);
  ASSERT_NE(g.field.MapFramebuffer().Name(), 0u);
  g.field.MapFramebuffer().Bind();
  glViewport(0, 0, 1024, 1024);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  g.field.MapFramebuffer().Unbind();
  glBindTexture(GL_TEXTURE_2D, texture.Handle().Name());
  glGenerateMipmapEXT(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  cache.ForgetTextures();
  TopView();

  // The water reflection: every sector's coarse list in the map texture.
  cache.ReflectionPass = 1;
  auto px = Draw(g.field);
  cache.ReflectionPass = 0;
  EXPECT_EQ(g.field.FrameSectors().size(), 4u);
  int red = 0;
  for (size_t i = 0; i < px.size(); i += 4) red += px[i] > 200 && px[i + 1] < 40 && px[i + 2] < 40;
  EXPECT_EQ(red, kSize * kSize);
  EXPECT_EQ(g.field.TriangleCount, 4 * 8 * 2 * 17);

  // Under the world's light shader the reflection pass draws with its stNon
  // programs and gives the shader back; the detailed pass leaves the
  // target to the shadow map.
  {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
    TXShadowMap map;
    TXLightShader& shader = map.LightShader();
    shader.LoadFromFile("data\\shaders\\lightshaders.txt");
    ASSERT_TRUE(shader.GLSLSupport());
    shader.SetShaderLevel(TXShaderType::stSM20);
    g.field.ShadowMap = &map;
    shader.SetShaderTarget(TXShaderTarget::stHF);
    Draw(g.field);
    EXPECT_EQ(shader.ShaderTarget(), TXShaderTarget::stHF);
    cache.ReflectionPass = 1;
    Draw(g.field);
    cache.ReflectionPass = 0;
    EXPECT_EQ(shader.ShaderTarget(), TXShaderTarget::stNon);
    EXPECT_EQ(cache.GetTopShader(), nullptr);
    EXPECT_EQ(g.field.FrameSectors().size(), 4u);
    g.field.ShadowMap = nullptr;
    EXPECT_EQ(chdir(previous), 0);
  }

  // The depth pass: nothing without SelfShadowing; with it the coarse mesh
  // 0.7 below the ground (depth 0.5 + 0.7 / 200 under this projection).
  auto depthAtCentre = [&] {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClearDepth(1);
    glClear(GL_DEPTH_BUFFER_BIT);
    ctx.DepthOnly = true;
    g.field.DrawGeometry(ctx);
    ctx.DepthOnly = false;
    float depth = 0;
    glReadPixels(kSize / 2 + 3, kSize / 2 + 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glDisable(GL_DEPTH_TEST);
    return depth;
  };
  EXPECT_FLOAT_EQ(depthAtCentre(), 1.0f);
  g.field.SelfShadowing = true;
  EXPECT_NEAR(depthAtCentre(), 0.5 + 0.7 / 200, 1e-4);
  EXPECT_EQ(g.field.FrameSectors().size(), 4u);
}

TEST_F(HeightFieldDraw, MapTextureUploadsWithOrWithoutFrameBuffers) {
  struct Case {
    const char* what;
    bool fboAtConfigure, fboAtUpload, usesFramebuffer;
    TKRTTextureCompression compression;
  };
  const Case cases[] = {
      {"frame buffers", true, true, true, tcNone},
      {"none at all", false, false, false, tcHighSpeed},
      {"gone by the upload: the hook falls back", true, false, false, tcNone},
  };
  for (const Case& c : cases) {
    Ground g;
    GLCaps.EXT_framebuffer_object = c.fboAtConfigure;
    g.field.ConfigureMapTexture();
    GLCaps.EXT_framebuffer_object = c.fboAtUpload;
    TKRTTexture& texture = g.field.MapTexture().Texture();
    EXPECT_EQ(texture.Compression(), c.compression) << c.what;
    texture.AcquireHandle();
    EXPECT_EQ(g.field.UsesFramebuffer(), c.usesFramebuffer) << c.what;
    GLCaps.EXT_framebuffer_object = savedCaps.EXT_framebuffer_object;
    EXPECT_TRUE(texture.HasHandle()) << c.what;
    EXPECT_EQ(texture.TexWidth, 1024) << c.what;
    EXPECT_EQ(g.field.MapFramebuffer().Name() != 0, c.usesFramebuffer) << c.what;
    EXPECT_EQ(bool(texture.OnUploadImage), c.usesFramebuffer) << c.what;
  }
}

TEST_F(HeightFieldDraw, OuterRingSkipsTheViewedSectorsButThoseAroundTheCamera) {
  Ground g;
  g.field.ViewQuad = Ground::Quad(-16, -16, -1, -1);  // sector (0, 0)
  ctx.CameraPosition = {12, 30, 12, 1};
  Draw(g.field);  // the detailed pass builds sector (0, 0)
  RenderStatistics().Reset();
  g.field.DrawOuterRing(ctx);
  std::set<TXHeightFieldSector*> ring(g.field.FrameSectors().begin(), g.field.FrameSectors().end());
  EXPECT_EQ(ring, (std::set<TXHeightFieldSector*>{g.field.Sector(1, 0), g.field.Sector(0, 1), g.field.Sector(1, 1)}));
  EXPECT_EQ(RenderStatistics().DrawCalls, 3);
  // Within half a sector diagonal of sector (0, 0)'s centre (-8, 0, -8)
  // the camera gets that sector in the ring too.
  ctx.CameraPosition = {-4, 5, -6, 1};
  g.field.DrawOuterRing(ctx);
  EXPECT_EQ(g.field.FrameSectors().size(), 4u);
}
