// The cover inside the shadow map's world render on real GL (Mesa,
// offscreen): drawn after the world objects under the light shader's grass
// target (or stNon), only while the terrain says it draws cover, and with
// the shadow texture's unit switched off around it unless the cover is lit
// per pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../render/gl_fixture.h"
#include "content/tiles/cover.h"
#include "content/tiles/tiles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/scenekinds.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/worldviews.h"
#include "terrain/terrain.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

// A terrain slot that only says whether it draws cover and notes when.
class FakeCover : public TKRTDirectOpenGL, public IXCoverView {
 public:
  FakeCover(std::vector<std::string>& log, TXLightShader& shader) : log_(log), shader_(shader) {
    OnRender = [this](TObject*, TRenderContextInfo&) { log_.push_back("terrain"); };
  }
  bool Drawn = false, Grass = false;
  TXShaderTarget Target{};
  bool ShaderOnTop = false;
  bool IsCoverDrawn() const override { return Drawn; }
  bool CoverWantsGrassShader() const override { return Grass; }
  void RenderCover(TRenderContextInfo& ctx) override {
    log_.push_back("cover");
    Target = shader_.ShaderTarget();
    ShaderOnTop = ctx.StateCache->GetTopShader() == &shader_;
  }

 private:
  std::vector<std::string>& log_;
  TXLightShader& shader_;
};

// A material shader that notes whether 2-D texturing is on at the shadow
// texture's unit when the cover pass applies the cover material.
class UnitProbe : public TKRTShader {
 public:
  int Applies = 0;
  bool Unit3On = false;
  void DoApply(TRenderContextInfo&, TObject*) override {
    ++Applies;
    engine::glActiveTextureARB(GL_TEXTURE0_ARB + TXShadowMap::ShadowTextureUnit);
    Unit3On = glIsEnabled(GL_TEXTURE_2D);
    engine::glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  bool DoUnApply(TRenderContextInfo&) override { return false; }
  void SaveSelection() override {}
  void RestoreSelection() override {}
  int32_t GetAttribLocation(const std::string&) override { return -1; }
  int32_t GetUniformLocation(const std::string&) override { return -1; }
};

class CoverGL : public GLTest {
 protected:
  void SetUp() override {
    MakeContext(64, 64);
    ctx.StateCache = &cache;
    ctx.ViewportWidth = ctx.ViewportHeight = 64;
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);  // looking down the world's y
  }
  TKRTStateCache cache;
  TRenderContextInfo ctx;
};

}  // namespace

TEST_F(CoverGL, ShadowMapDrawsTheCoverLastUnderTheGrassTarget) {
  // The sample light-shader library names its program files from the game
  // folder.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
  TXShadowMap map;
  TXLightShader& shader = map.LightShader();
  shader.LoadFromFile("data\\shaders\\lightshaders.txt");
  ASSERT_TRUE(shader.GLSLSupport());
  shader.SetShaderLevel(TXShaderType::stSM20);
  std::vector<std::string> log;
  TKRTDirectOpenGL partition;
  partition.OnRender = [&](TObject*, TRenderContextInfo&) { log.push_back("partition"); };
  FakeCover terrain(log, shader);
  map.SetTerrain(&terrain);
  map.SetSpacePartition(&partition);
  struct Case {
    bool drawn, grass;
    std::vector<std::string> log;
    TXShaderTarget target;
  };
  const Case cases[] = {
      {false, true, {"terrain", "partition"}, TXShaderTarget::stHF},
      {true, true, {"terrain", "partition", "cover"}, TXShaderTarget::stGrass},
      {true, false, {"terrain", "partition", "cover"}, TXShaderTarget::stNon},
  };
  for (const Case& c : cases) {
    log.clear();
    terrain.Drawn = c.drawn, terrain.Grass = c.grass;
    terrain.Target = TXShaderTarget::stHF, terrain.ShaderOnTop = false;
    map.RenderContent(ctx, true, true);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(terrain.Target, c.target);
    EXPECT_EQ(terrain.ShaderOnTop, c.drawn);
    EXPECT_EQ(cache.GetTopShader(), nullptr);
  }
  map.SetTerrain(nullptr);
  map.SetSpacePartition(nullptr);
  EXPECT_EQ(chdir(previous), 0);
}

TEST_F(CoverGL, WithoutPerPixelLightingTheCoverTakesNoShadow) {
  // A real terrain of 16 x 16 cells in the shadow map's terrain slot, its
  // height field drawing cover through a manager whose one material
  // carries the probe.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
  TXShadowMap map;
  map.SetShadowed(true);
  ASSERT_TRUE(map.GetShadowed());
  // Without the fixed-function shadow ambient the light shader's programs
  // receive the shadow.
  map.LightShader().LoadFromFile("data\\shaders\\lightshaders.txt");
  map.LightShader().SetShaderLevel(TXShaderType::stSM20);
  TKRTMaterialLibrary tiles;
  tiles.Materials().AddItem()->SetName("Ground");
  TXTileBlock null, grass;
  grass.TileScheme = TXTileScheme::tsSingle;
  grass.LibMatIndex = 0;
  grass.MaterialLibrary = &tiles;
  TXTerrainSet set;
  set.NULLTileBlock = &null;
  set.AddBlock(&grass, nullptr);
  TXTerrain terrain;
  terrain.SetSize(16, 16);
  terrain.SetTerrainSet(&set);
  terrain.BindWorld(&map, nullptr, nullptr);
  TXCoverManager cover;
  UnitProbe probe;
  cover.MatLib()->Materials().AddItem()->SetShader(&probe);
  TXHeightField& field = *terrain.HeightField();
  field.CoverManager = &cover;
  field.CoverEnabled = true;
  EXPECT_EQ(field.ShadowMap, &map);
  map.SetTerrain(&terrain);
  map.LightPosition().SetPoint(0, 20, 0);
  map.LightTarget().SetPoint(0, 0, 0);
  for (bool perPixel : {false, true}) {
    field.CoverPerPixel = perPixel;
    probe.Applies = 0;
    map.RenderContent(ctx, true, true);
    EXPECT_EQ(probe.Applies, 1) << perPixel;
    EXPECT_EQ(probe.Unit3On, perPixel) << perPixel;
    // Shadow receiving ended with the pass: unit 3 is off again.
    engine::glActiveTextureARB(GL_TEXTURE0_ARB + TXShadowMap::ShadowTextureUnit);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    engine::glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  // Without shadows the unit is never switched on.
  map.SetShadowed(false);
  field.CoverPerPixel = false;
  map.RenderContent(ctx, true, true);
  EXPECT_FALSE(probe.Unit3On);
  map.SetTerrain(nullptr);
  cover.MatLib()->Materials().GetItems(0)->SetShader(nullptr);
  EXPECT_EQ(chdir(previous), 0);
}
