// Water types, the water manager and its map-section index, read from real
// files (the sample's water types and files of the test's own).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "../../support/temp_folder.h"
#include "../space/space_fixture.h"
#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "render/materials/materiallibrary.h"
#include "render/renderpools.h"
#include "render/shaders/customshader.h"
#include "render/shaders/watershader.h"
#include "terrain/space/spacepartition.h"
#include "terrain/water/water.h"
#include "tests/support/test_paths.h"

using namespace engine;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

const std::string kSamples = std::string(ENGINE_SOURCE_DIR) + "/samples/";

struct InFolder {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(previous); }
};

// A water-types file of one section.
std::string WatersFile(const std::string& types, const std::string& keys) {
  return "section.begin\n   waters : struct.begin\n" + types + "   struct.end\n" + keys + "section.end\n";
}

// A map that answers with named stand-ins for the render tree's parts.
struct Parts : IXWaterMap {
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> objects;
  TKRTBaseSceneObject* RenderTreePart(std::string_view name) override {
    for (auto& o : objects)
      if (o->Name == name) return o.get();
    return nullptr;
  }
  void Add(const std::string& name) {
    objects.push_back(std::make_unique<TKRTBaseSceneObject>());
    objects.back()->Name = name;
  }
};

std::vector<std::string> Names(const TPersistentObjectList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(static_cast<TKRTBaseSceneObject*>(list[i])->Name);
  return out;
}

}  // namespace

TEST(WaterTypes, TheSampleTypesLoadWithTheirMaps) {
  InFolder in(kSamples);
  TXWaterManager water;
  EXPECT_FALSE(water.LoadWaters("data\\water\\waters.txt"));  // wrmLow: no reflection of the world
  TXWaterCollection& types = water.Collection();
  ASSERT_EQ(types.Count(), 2);
  EXPECT_EQ(types.Tag, 256);
  EXPECT_EQ(water.GetCurrentWaterName(), "Lake");
  EXPECT_EQ(types.IndexOfName("SWAMP"), 1);
  EXPECT_EQ(types.MaterialLibrary().Materials().Count(), 3);
  // The current type's maps reach the shader through the collection's library.
  ASSERT_NE(water.Shader().NormalMap, nullptr);
  EXPECT_EQ(water.Shader().NormalMap->Name(), "WaterNormal");
  ASSERT_NE(water.Shader().DiffuseMap, nullptr);
  EXPECT_EQ(water.Shader().DiffuseMap->Name(), "LakeDiffuse");
  EXPECT_FLOAT_EQ(water.Shader().ShallowColor.z, 0.6f);
  EXPECT_FLOAT_EQ(water.GetCurrentWaterOffset(), 0.04f);
  EXPECT_FALSE(water.SetCurrentWaterName("swamp"));
  EXPECT_EQ(water.GetCurrentWaterIndex(), 1);
  EXPECT_EQ(water.Shader().DiffuseMap->Name(), "SwampDiffuse");
  // A missing file leaves the types as they are.
  water.LoadWaters("data\\water\\none.txt");
  EXPECT_EQ(types.Count(), 2);
}

// Keys missing from a type node take 0 (the colours and wave directions
// their defaults, the custom keys stay); a type made in code has the
// constructor's values.
TEST(WaterTypes, MissingKeysAndTypesMadeInCode) {
  TKRTParserEx document;
  TKRTParserStruct* node = document.AddSection();
  node->WriteString("Name", "Bare");
  TXWaterItem read;
  read.CustomTexCoord = true;
  read.LoadFromNode(*node);
  TXWaterItem made;
  struct Case {
    const char* key;
    float TXWaterItem::*field;
    float readValue, madeValue;
  } cases[] = {{"Offset", &TXWaterItem::Offset, 0, 0.5f},
               {"Width", &TXWaterItem::Width, 0, 1},
               {"MaxDepth", &TXWaterItem::MaxDepth, 0, 1},
               {"FresnelPower", &TXWaterItem::FresnelPower, 0, 4},
               {"CustomTexCoordScale", &TXWaterItem::CustomTexCoordScale, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(read.*c.field, c.readValue);
    EXPECT_EQ(made.*c.field, c.madeValue);
  }
  EXPECT_EQ(read.LayerCount, 0);
  EXPECT_EQ(made.LayerCount, 1);
  EXPECT_EQ(read.DeepColor.w, 0.5f);
  EXPECT_EQ(read.WaveDir1.y, 0.7f);
  EXPECT_TRUE(read.CustomTexCoord);
}

TEST(WaterTypes, QualityGivesTheReflectionSizeAndWhatIsReflected) {
  TXWaterManager water;
  water.Collection().Tag = 256;
  TXRenderPoolItem pool;
  water.SetPoolItem(&pool);
  Parts parts;
  for (const char* name : {"Environment", "Terrain", "SpacePartition", "FireFXRenderer", "SpriteFXRenderer"})
    parts.Add(name);
  water.SetMap(&parts);
  struct Case {
    TXWaterQuality quality;
    int32_t size;
    bool reflection;
    std::vector<std::string> reflected;
  } cases[] = {
      {TXWaterQuality::wrmLow, 256, false, {"Environment"}},
      {TXWaterQuality::wrmMedium, 512, false, {"Environment"}},
      {TXWaterQuality::wrmHigh, 512, true, {"Environment", "Terrain", "SpacePartition"}},
      {TXWaterQuality::wrmUltra,
       512,
       true,
       {"Environment", "Terrain", "SpacePartition", "FireFXRenderer", "SpriteFXRenderer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumToName(c.quality));
    water.SetQuality(c.quality);
    EXPECT_EQ(water.ReflectionSize(), c.size);
    EXPECT_EQ(pool.Size(), c.size);
    EXPECT_EQ(pool.SizeSqr(), float(c.size) * float(c.size));
    EXPECT_EQ(water.ReflectionActive(), c.reflection);
    EXPECT_EQ(water.Shader().ClipPlaneEnabled, c.reflection);
    EXPECT_EQ(Names(water.Shader().ReflectionObjects), c.reflected);
    EXPECT_EQ(water.Shader().RenderTargetWidth(), c.size);
  }
}

// "Tag" becomes a texture size: 0 or a power of two the driver can make,
// else 512. The texture units a type names must exist (and fit the state
// cache); the program files must lie in the game's data tree.
TEST(WaterTypes, FileValuesThatWouldNameBadTexturesUnitsOrFilesAreRefused) {
  for (const auto& [tag, size] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {256, 256}, {300, 512}, {-4, 512}, {1 << 20, 512}})
    EXPECT_EQ(WaterTextureSize(tag), size) << tag;

  TempFolder folder;
  InFolder in(folder.Path());
  const std::string types =
      "      [*] : struct.begin\n         Name = Fine\n         CustomReflectionUnit = 3\n"
      "         CustomTexReflectMatrixUnit = 7\n      struct.end\n"
      "      [*] : struct.begin\n         Name = Bad\n         CustomReflectionUnit = 8\n"
      "         CustomTexReflectMatrixUnit = -1\n      struct.end\n";
  WriteWholeFile(folder / "data/water.vert", "void main() {}\n");
  WriteWholeFile(folder / "data/waters.txt", WatersFile(types,
                                                        "   VertexProgramFileName = data\\water.vert\n"
                                                        "   FragmentProgramFileName = ..\\outside.frag\n"
                                                        "   VertexProgramLODFileName = /etc/passwd\n"
                                                        "   FragmentProgramLODFileName = data\\lod.frag\n"
                                                        "   Tag = 100\n"));
  TXWaterManager water;
  water.LoadWaters("data/waters.txt");
  TXWaterCollection& c = water.Collection();
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.GetItem(0)->CustomReflectionUnit, 3);
  EXPECT_EQ(c.GetItem(0)->CustomTexReflectMatrixUnit, 7);
  EXPECT_EQ(c.GetItem(1)->CustomReflectionUnit, 0);
  EXPECT_EQ(c.GetItem(1)->CustomTexReflectMatrixUnit, 0);
  EXPECT_EQ(c.VertexProgramFileName, "data\\water.vert");
  EXPECT_EQ(c.FragmentProgramFileName, "");
  EXPECT_EQ(c.VertexProgramLODFileName, "");
  EXPECT_EQ(c.FragmentProgramLODFileName, "data\\lod.frag");
  // Only one of the two programs is named: the shader keeps its own.
  EXPECT_EQ(water.Shader().GetVertexText(), TXWaterShader::BuiltInVertexText());
  EXPECT_EQ(water.ReflectionSize(), 512);
}

TEST(WaterTypes, CurrentTypeByNameIndexAndMapSection) {
  TXWaterManager water;
  for (const char* name : {"Lake", "Swamp"}) water.Collection().AddItem()->Name = name;
  water.Collection().GetItem(1)->Offset = 0.1f;
  water.Collection().GetItem(1)->MaxAlpha = 0.8f;
  water.SetCurrentWaterName("sWaMp");
  EXPECT_EQ(water.GetCurrentWaterIndex(), 1);
  EXPECT_FLOAT_EQ(water.GetCurrentWaterOffset(), 0.1f);
  EXPECT_FLOAT_EQ(water.GetCurrentAlphaSpan(), 0.4f);
  // Unknown names and indices leave none: the defaults answer.
  for (int way = 0; way < 2; ++way) {
    water.SetCurrentWaterIndex(1);
    way == 0 ? water.SetCurrentWaterName("Sea") : water.SetCurrentWaterIndex(2);
    EXPECT_EQ(water.CurrentItem(), nullptr);
    EXPECT_EQ(water.GetCurrentWaterName(), "");
    EXPECT_EQ(water.GetCurrentWidth(), 1.0f);
    EXPECT_EQ(water.GetCurrentHeight(), 1.0f);
    EXPECT_EQ(water.GetCurrentWaterOffset(), 0.5f);
    EXPECT_EQ(water.GetCurrentAlphaSpan(), 1.0f);
  }
  // The map section: -1 without a type, and -1 read back leaves none.
  TMemoryStream stream;
  water.WriteToStream(&stream);
  water.SetCurrentWaterIndex(0);
  water.WriteToStream(&stream);
  ASSERT_EQ(stream.Size(), 8);
  const uint8_t none[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(stream.Memory(), none, 4), 0);
  stream.SetPosition(0);
  water.ReadFromStream(&stream);
  EXPECT_EQ(water.CurrentItem(), nullptr);
  water.ReadFromStream(&stream);
  EXPECT_EQ(water.GetCurrentWaterName(), "Lake");
  water.ReadFromStream(nullptr);
  EXPECT_EQ(water.GetCurrentWaterName(), "Lake");
}

// The water proxies of one manager share one pool item of the partition,
// keyed by the manager and held back as hook 100.
TEST(WaterTypes, ProxiesShareTheManagersPoolItem) {
  TXSpacePartition space;
  space.SetGeometry(16, 16, 2, 2);
  TXWaterManager water;
  water.Collection().Tag = 64;
  TXWaterProxy* cells[2];
  for (int i = 0; i < 2; ++i) {
    cells[i] = new TXWaterProxy(nullptr);
    cells[i]->SetPosition({float(3 * i), 0, 0, 1});
    space.AppendChild(cells[i]);
    water.AddWaterProxy(space, cells[i]);
  }
  TXRenderPoolItem* item = water.PoolItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(space.MeshPoolCollection.Count(), 1);
  EXPECT_EQ(item->Key, &water);
  EXPECT_EQ(item->RenderOrder, 100);
  EXPECT_EQ(item->MaxDist(), 64);
  EXPECT_EQ(item->Size(), 64);
  for (TXWaterProxy* cell : cells) EXPECT_EQ(TXSpaceChild::Of(cell)->MeshPool, item);
  // Without "Tag" the lowest quality would draw nothing: the cells reach 512.
  TXWaterManager plain;
  EXPECT_EQ(plain.ReflectionSize(), 0);
  EXPECT_EQ(plain.DrawDistance(), 512);
}
