// Content materials drawn on real OpenGL: an interface's materials after
// LoadTextures and without GL handles after UnloadTextures, tile materials
// with their alpha textures, and the sample game folder's interface and
// tile files.
#include <gtest/gtest.h>
#include <unistd.h>

#include "../../render/gl_fixture.h"
#include "../content_files.h"
#include "base/files/typedlists.h"
#include "content/materialinterface.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "content/tiles/tileseasons.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

// Draws materials on a real GL context and checks the colour that comes out, the GL handles and
// the requested flags. The fixture sets up a small window with plain fixed-function state. A test
// then writes images and documents to a temp folder, or enters the sample folder, and loads them
// through an interface or tile library. Materials go through ExpectColor, which draws one quad and
// compares its centre pixel. Handle checks come after loading or drawing and again after
// unloading, so a context must be current throughout.
struct RGB {
  int r, g, b;
};

class ContentMaterialsGL : public GLTest {
 protected:
  // With identity matrices a quad from -1 to 1 covers the whole 16x16 viewport, so Draw needs no
  // camera. Lighting and depth testing are off so that neither can change or reject the quad.
  void SetUp() override {
    MakeContext(16, 16);
    glViewport(0, 0, 16, 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // The render context only points at the cache. Both are members of the fixture, so the pointer
    // stays valid for the whole test.
    rc.StateCache = &cache;
  }
  // The colour of a window-filling quad drawn with the material.
  RGB Draw(TKRTLibMaterial& m) {
    // Black background and white vertex colour are set again for each draw, so nothing carries
    // over from the material drawn before.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    // Binding has to come before glBegin, because GL does not accept texture or state changes
    // between glBegin and glEnd.
    m.BindForRender(rc);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    m.UnbindAfterRender(rc);
    glFinish();
    uint8_t p[4] = {};
    // Pixel (8, 8) lies in the middle of the window, away from the quad's edges. The array starts
    // at zero, so a failed read gives black.
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // A null material ends this helper before Draw dereferences it, but the calling test goes on.
  // Each channel may be off by 8, so a wanted 204 accepts 196 to 212.
  void ExpectColor(TKRTLibMaterial* m, RGB want) {
    ASSERT_NE(m, nullptr);
    RGB got = Draw(*m);
    // Compressed uploads keep 5:6:5 colours; these are exact in it.
    // Textures that modulate take the default diffuse grey (0.8): 255
    // becomes 204.
    EXPECT_NEAR(got.r, want.r, 8) << m->Name();
    EXPECT_NEAR(got.g, want.g, 8) << m->Name();
    EXPECT_NEAR(got.b, want.b, 8) << m->Name();
  }
  TKRTStateCache cache;
  TRenderContextInfo rc;
  TempFolder folder;
};

// Stone is drawn from the texture library; its second texture names Blue
// before Blue's own section, which then gives Blue its image.
const char* kThreeMaterials = R"(section.begin
  Material : struct.begin
    Name = Stone
    LibTextureName = stone
    Texture2Name = Blue
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Red
    Texture.Image = $/red.tga
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Blue
    Texture.Image = $/blue.tga
  struct.end
section.end
)";

// The name "stone" is the only tie to the Stone material, which has no image of its own in
// kThreeMaterials.
const char* kTextureLibrary = R"(section.begin
  LibTextureName = stone
  Image = $/green.tga
  Disabled = False
section.end
)";

}  // namespace

TEST_F(ContentMaterialsGL, InterfaceTexturesLoadDrawAndUnload) {
  WriteTga(folder, "red.tga", {255, 0, 0});
  WriteTga(folder, "blue.tga", {0, 0, 255});
  WriteTga(folder, "green.tga", {0, 255, 0});
  // Declared before the interface and therefore destroyed after it, since the interface's material
  // library is given this object's address.
  TKRTTextureLibrary textures;
  textures.LoadFromFile(WriteDocument(folder, "textures.txt", kTextureLibrary));
  TXMaterialLibraryInterface i;
  i.MaterialLibrary()->SetTextureLibrary(&textures);
  i.LoadFromFile(WriteDocument(folder, "three.txt", kThreeMaterials));

  ASSERT_EQ(i.CountMaterials(), 3);
  // Blue is second although its section is last: Stone's Texture2Name creates it before Red's
  // section is reached. Its own section then fills in that entry, so the count is 3 and not 4.
  EXPECT_EQ(i.GetMaterialName(1), "Blue");
  ASSERT_EQ(i.ImageFileNames().Count(), 3);
  // Stone's image comes from the texture library, so its entry is empty and its flag is 0. The
  // entry is still there, which keeps the list indices equal to the material indices.
  EXPECT_EQ(i.ImageFileNames()[0], "");
  EXPECT_EQ(i.ImageFileNames()[1], folder / "blue.tga");
  EXPECT_EQ(i.ImageFileNames()[2], folder / "red.tga");
  ASSERT_EQ(i.ImageFlags().Count(), 3);
  EXPECT_EQ((std::vector<int>(i.ImageFlags().begin(), i.ImageFlags().end())), (std::vector<int>{0, 1, 1}));

  i.LoadTextures();
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(i.GetLibMaterial(k)->Material().Texture().HasHandle()) << k;
    EXPECT_TRUE(i.GetLibMaterial(k)->Requested()) << k;
  }
  TKRTLibMaterial* stone = i.GetLibMaterial(0);
  // With Blue still attached, the result would not show the library texture by itself.
  stone->SetTexture2Name("");       // drawn alone
  ExpectColor(stone, {0, 255, 0});  // the library texture replaces (decal)
  ExpectColor(i.GetLibMaterial(1), {0, 0, 204});
  ExpectColor(i.GetLibMaterial(2), {204, 0, 0});

  // Unloading also clears the requested flags, and the selective reload below depends on that.
  i.UnloadTextures();
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_FALSE(i.GetLibMaterial(k)->Material().Texture().HasHandle()) << k;
    EXPECT_FALSE(i.GetLibMaterial(k)->Requested()) << k;
  }
  // Only the materials asked for since come back.
  i.FindLibMaterial("Red");
  // FindLibMaterial marks Red as requested, while GetLibMaterial in the loop above leaves the flag
  // alone. Red therefore gets its handle back and Blue, looked up only by index, does not.
  i.ReacquireRequestedTextures();
  EXPECT_TRUE(i.GetLibMaterial(2)->Material().Texture().HasHandle());
  EXPECT_FALSE(i.GetLibMaterial(1)->Material().Texture().HasHandle());
  i.UnloadTextures();
}

TEST_F(ContentMaterialsGL, TileMaterialsDrawWithTheirAlphaTexturesAndUnload) {
  WriteTga(folder, "grass.tga", {0, 255, 0});
  WriteTga(folder, "grass_alpha.tga", {255, 255, 255, 128});
  TXTileBlockLibrary library;
  // Set before LoadFromFile, because the blocks file itself does not say where the tile materials
  // are.
  library.TileBlocksLibMatFileName = WriteDocument(folder, "tilemats.txt", R"(section.begin
  Material : struct.begin
    Name = Grass
    Texture.Image = $/grass.tga
    Texture2Name = GrassAlpha
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = GrassAlpha
    Texture.Image = $/grass_alpha.tga
  struct.end
section.end
)");
  // The block gives only its name. Its material is the one also called Grass, and that material's
  // Texture2Name leads to the alpha material and the double scheme.
  library.LoadFromFile(WriteDocument(folder, "blocks.txt", "section.begin\n  TileBlockName = Grass\nsection.end\n"));
  TXTileBlock* grass = library.FindTileBlock("Grass");
  ASSERT_EQ(grass->TileScheme, TXTileScheme::tsDouble);
  TKRTLibMaterials& mats = grass->MaterialLibrary->Materials();
  TKRTLibMaterial* own = mats.GetItems(grass->LibMatIndex);
  TKRTLibMaterial* alpha = mats.GetItems(grass->AlphaLibMatIndex);
  // The white alpha texture modulates the second unit: the grass stays green.
  ExpectColor(own, {0, 204, 0});
  // Checked before the alpha material is drawn, so the handle cannot come from its own draw.
  EXPECT_TRUE(alpha->Material().Texture().HasHandle());
  // The image has alpha 128, yet full 204 is expected: blending over the black background would
  // give about 102.
  ExpectColor(alpha, {204, 204, 204});

  // Only the GL handles go. The materials stay in the library, so both pointers can still be used
  // below.
  library.UnloadTextures();
  EXPECT_FALSE(own->Material().Texture().HasHandle());
  EXPECT_FALSE(alpha->Material().Texture().HasHandle());
}

TEST_F(ContentMaterialsGL, SampleGameFolderContentLoadsAndDraws) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The sample files are opened by paths relative to this folder, written with backslashes that
  // the loaders must accept. The working directory belongs to the whole process, so the test
  // changes it back at its end.
  ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);

  TXMaterialLibraryInterfaceCollection interfaces;
  interfaces.LoadFromFile("data\\materials\\interfaces.txt");
  TXMaterialLibraryInterfaceItem* banners = interfaces.FindItem("Banners");
  ASSERT_NE(banners, nullptr);
  banners->SetMaterialLibraryInterfaceLoaded(true);
  // Read back because the flag stays false when the interface's file cannot be loaded.
  ASSERT_TRUE(banners->MaterialLibraryInterfaceLoaded());
  TXMaterialLibraryInterface& i = *banners->MaterialLibraryInterface();
  ASSERT_EQ(i.CountMaterials(), 2);
  i.LoadTextures();
  ExpectColor(i.FindLibMaterial("BannerRed"), {204, 0, 0});
  ExpectColor(i.FindLibMaterial("BannerBlue"), {0, 0, 204});
  interfaces.UnloadTexturesAll();

  TXTileBlockLibrary tiles;
  tiles.TileBlocksLibMatFileName = "data\\tiles\\tilematerials.txt";
  tiles.LoadFromFile("data\\tiles\\tileblocks.txt");
  ASSERT_EQ(tiles.Count(), 2);
  const TXTileBlock* grass = tiles.FindTileBlock("Grass");
  EXPECT_EQ(grass->TileScheme, TXTileScheme::tsDouble);
  EXPECT_GE(grass->AlphaLibMatIndex, 0);
  EXPECT_EQ(tiles.FindTileBlock("Sand")->TileScheme, TXTileScheme::tsSingle);
  TKRTLibMaterials& mats = grass->MaterialLibrary->Materials();
  // Sand's index is looked up in the library taken from Grass, as both blocks share one. A yellow
  // of 255, 255, 0 becomes 204, 204, 0.
  ExpectColor(mats.GetItems(tiles.FindTileBlock("Sand")->LibMatIndex), {204, 204, 0});
  tiles.UnloadTextures();

  TXTileSeasonLibrary tileSeasons;
  tileSeasons.LoadFromFile("data\\tiles\\tileseasons.txt");
  ASSERT_NE(tileSeasons.FindTileSeason("Grass"), nullptr);
  EXPECT_EQ(tileSeasons.FindTileSeason("Grass")->GetSeasonTexName(TXSeasonType::stWinter), "Sand");
  TXSeasonSetLibrary seasonSets;
  seasonSets.LoadFromFile("data\\tiles\\seasonsets.txt");
  ASSERT_GE(seasonSets.Count(), 1);
  EXPECT_EQ(seasonSets.GetSet(0)->SetName, "Temperate");

  EXPECT_EQ(chdir(previous), 0);
}
