// Tile blocks on real files: the block file's defaults and name rules, the
// tile material file, how blocks find their materials and alpha textures,
// the null block, and copies of a library.
#include "content/tiles/tiles.h"

#include <gtest/gtest.h>

#include "../../base/base_fixture.h"
#include "../content_files.h"
#include "render/materials/materiallibrary.h"

using namespace engine;
using namespace engine::test;

namespace {

const char* kBlocks = R"(section.begin
  TileBlockName = Grass
  TileBlockPath = grass\summer
  TileScheme = tsSingle
section.end
section.begin
  TileBlockName = Sand
section.end
section.begin
  TileBlockName = Rock
  TileScheme = tsTriple
  TileXOffset = 0.25
  TileYOffset = 0.5
section.end
section.begin
  TileBlockName = Plain
  TileType = TTUSUAL
section.end
section.begin
  TileBlockName = Odd
  TileScheme = tsHexagon
  TileType = sideways
section.end
section.begin
  TileBlockName = GRASS
  TileBlockPath = second
section.end
section.begin
  TileBlockPath = nameless
section.end
)";

// Grass has an alpha material, Sand names one that the file lacks, Rock
// names none; "Ghost" has no image file and makes no material.
const char* kTileMaterials = R"(section.begin
  Material : struct.begin
    Name = Grass
    Texture.Image = $/grass.tga
    Texture2Name = GrassAlpha
    Tag = 4
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Sand
    Texture.Image = $/sand.tga
    Texture2Name = SandAlpha
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Ghost
    Texture.Image = $/ghost.tga
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Rock
    Texture.Image = $/rock.tga
    Texture2Name = null
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = GrassAlpha
    Texture.Image = $/grass_alpha.tga
  struct.end
section.end
)";

class TileFiles : public EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    WriteTga(folder, "grass.tga", {0, 255, 0});
    WriteTga(folder, "sand.tga", {255, 255, 0});
    WriteTga(folder, "rock.tga", {128, 128, 128});
    WriteTga(folder, "grass_alpha.tga", {255, 255, 255, 128});
    blocks = WriteDocument(folder, "blocks.txt", kBlocks);
    materials = WriteDocument(folder, "tilemats.txt", kTileMaterials);
  }
  std::string blocks, materials;
};

struct BlockCase {
  const char* name;
  const char* path;
  TXTileScheme scheme;
  TXTileType type;
  int32_t lib, alpha;
  float x, y;
  int32_t width, height;
};

void ExpectBlock(const TXTileBlock* b, const BlockCase& c) {
  SCOPED_TRACE(c.name);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->TileBlockName, c.name);
  EXPECT_EQ(b->Path, c.path);
  EXPECT_EQ(b->TileScheme, c.scheme);
  EXPECT_EQ(b->TileType, c.type);
  EXPECT_EQ(b->LibMatIndex, c.lib);
  EXPECT_EQ(b->AlphaLibMatIndex, c.alpha);
  EXPECT_EQ(b->XOffset, c.x);
  EXPECT_EQ(b->YOffset, c.y);
  EXPECT_EQ(b->TileWidth(), c.width);
  EXPECT_EQ(b->TileHeight(), c.height);
}

constexpr float k256 = 1 / 256.0f, k512 = 1 / 512.0f;
using enum TXTileScheme;
using enum TXTileType;

}  // namespace

TEST_F(TileFiles, BlocksTakeTheirMaterialsAlphaTexturesAndDefaults) {
  TXTileBlockLibrary library;
  library.TileBlocksLibMatFileName = materials;
  library.LoadFromFile(blocks);

  // Materials in file order, Ghost left out; Sand's missing alpha
  // material is not made.
  TKRTLibMaterials& mats = library.MaterialLibContainer().MaterialLibrary()->Materials();
  ASSERT_EQ(mats.Count(), 4);
  EXPECT_EQ(mats.GetItems(0)->Name(), "Grass");
  EXPECT_EQ(mats.GetItems(0)->Tag, 4);
  EXPECT_EQ(mats.GetItems(3)->Name(), "GrassAlpha");
  EXPECT_EQ(library.MaterialLibContainer().ImageFileNames().Count(), 4);
  EXPECT_EQ(library.MaterialLibContainer().ImageFileNames()[2], folder / "rock.tga");
  EXPECT_EQ(library.MaterialLibContainer().IndexOfMaterial("grassalpha"), 3);
  EXPECT_EQ(library.MaterialLibContainer().IndexOfMaterial("SandAlpha"), -1);

  // The first of two names equal ignoring case is kept; the nameless
  // section is skipped.
  ASSERT_EQ(library.Count(), 5);
  const BlockCase cases[] = {
      // An alpha material that exists: tsDouble whatever the file said.
      {"Grass", "grass\\summer", tsDouble, ttExtended, 0, 3, k256, k256, 512, 512},
      // An alpha material missing from the file: tsSingle, no alpha index.
      {"Sand", "", tsSingle, ttExtended, 1, -1, k256, k256, 512, 256},
      // No second texture: tsSingle, the file's insets.
      {"Rock", "", tsSingle, ttExtended, 2, -1, 0.25f, 0.5f, 512, 256},
      // No material: the file's scheme (absent: tsDouble); ttUsual insets.
      {"Plain", "", tsDouble, ttUsual, -1, -1, k512, k256, 512, 512},
      // Unknown names: tsSingle and ttUsual.
      {"Odd", "", tsSingle, ttUsual, -1, -1, k512, k256, 256, 256},
  };
  for (int i = 0; i < 5; ++i) ExpectBlock(library.GetTileBlock(i), cases[i]);
  EXPECT_EQ(library.GetTileBlock(0)->MaterialLibrary, library.MaterialLibContainer().MaterialLibrary());

  // Out of range and unknown names give the null block.
  for (int32_t index : {5, 255, -1}) {
    EXPECT_EQ(library.GetTileBlock(index), library.NULLTileBlock()) << index;
  }
  EXPECT_EQ(library.NULLTileBlock()->TileBlockName, "");
  EXPECT_EQ(library.FindTileBlock("SAND"), library.GetTileBlock(1));
  EXPECT_EQ(library.FindTileBlock("Snow"), library.NULLTileBlock());
  EXPECT_EQ(library.IndexOfBlock("rock"), 2);

  // The schemes that are not drawn have no tile size.
  TXTileBlock triple;
  triple.TileScheme = tsTriple;
  EXPECT_EQ(triple.TileWidth(), 0);
  EXPECT_EQ(triple.TileHeight(), 0);
}

TEST_F(TileFiles, MissingFilesLeaveTheBlocksWithoutMaterials) {
  TXTileBlockLibrary library;
  // Until the first material load the container holds one "NULL" material.
  ASSERT_EQ(library.MaterialLibContainer().MaterialLibrary()->Materials().Count(), 1);
  EXPECT_EQ(library.MaterialLibContainer().MaterialLibrary()->Materials().GetItems(0)->Name(), "NULL");
  EXPECT_EQ(library.MaterialLibContainer().ImageFileNames().Count(), 1);

  library.TileBlocksLibMatFileName = folder / "none.txt";
  library.LoadFromFile(blocks);
  EXPECT_EQ(library.MaterialLibContainer().MaterialLibrary()->Materials().Count(), 0);
  ASSERT_EQ(library.Count(), 5);
  ExpectBlock(library.GetTileBlock(0), {"Grass", "grass\\summer", tsSingle, ttExtended, -1, -1, k256, k256, 512, 256});

  // A missing block file leaves the library empty (and logs the name).
  library.LoadFromFile(folder / "noblocks.txt");
  EXPECT_EQ(library.Count(), 0);
  EXPECT_NE(LogText().find("noblocks.txt"), std::string::npos);

  // AddBlock refuses a taken name and leaves the block with the caller.
  library.LoadFromFile(blocks);
  auto block = std::make_unique<TXTileBlock>();
  block->TileBlockName = "plain";
  EXPECT_EQ(library.AddBlock(block), -1);
  EXPECT_NE(block, nullptr);
  block->TileBlockName = "Snow";
  EXPECT_EQ(library.AddBlock(block), 5);
  EXPECT_EQ(block, nullptr);
  std::unique_ptr<TXTileBlock> none;
  EXPECT_EQ(library.AddBlock(none), -1);
}

TEST_F(TileFiles, CopyCarriesEveryBlocksSettings) {
  TXTileBlockLibrary source;
  source.TileBlocksLibMatFileName = materials;
  source.LoadFromFile(blocks);

  TXTileBlockLibrary copy;
  copy.Assign(source);
  EXPECT_EQ(copy.TileBlocksLibMatFileName, materials);
  ASSERT_EQ(copy.Count(), source.Count());
  for (int i = 0; i < source.Count(); ++i) {
    const TXTileBlock* s = source.GetTileBlock(i);
    ExpectBlock(copy.GetTileBlock(i),
                {s->TileBlockName.c_str(), s->Path.c_str(), s->TileScheme, s->TileType, s->LibMatIndex,
                 s->AlphaLibMatIndex, s->XOffset, s->YOffset, s->TileWidth(), s->TileHeight()});
    EXPECT_EQ(copy.GetTileBlock(i)->MaterialLibrary, copy.MaterialLibContainer().MaterialLibrary());
  }
  // The copy's materials are its own, with the same names and images.
  TKRTLibMaterials& mats = copy.MaterialLibContainer().MaterialLibrary()->Materials();
  ASSERT_EQ(mats.Count(), 4);
  EXPECT_NE(copy.MaterialLibContainer().MaterialLibrary(), source.MaterialLibContainer().MaterialLibrary());
  EXPECT_EQ(mats.GetItems(0)->Texture2Name(), "GrassAlpha");
  EXPECT_EQ(copy.MaterialLibContainer().ImageFileNames()[3], folder / "grass_alpha.tga");
  copy.LinkMaterials();
  EXPECT_EQ(copy.GetTileBlock(0)->AlphaLibMatIndex, 3);
}
