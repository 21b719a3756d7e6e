// Decal templates and the decal manager: the templates file, names and
// counts, lookups, the distance bands of the decal materials, the season
// switch and the decal section of the map file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../support/temp_folder.h"
#include "base/files/fileio.h"
#include "base/generalhelpers.h"
#include "content/materialinterface.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "render/renderpools.h"
#include "render/shaderlod.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/space/spacepartition.h"

using namespace engine;
using namespace engine::test;

namespace {

// The decal materials: Road (Tag 0), Tagged A and B (Tag -7, their own
// program 7), Cube (a second texture: the cube-map decal program), Far
// (Tag 200: drawn up to 200 units away), SnowRoad.
const char* kMaterials = R"(section.begin
  Material : struct.begin
    Name = Road
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = TaggedA
    Tag = -7
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = TaggedB
    Tag = -7
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Cube
    Texture2Name = Road
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = SnowRoad
  struct.end
section.end
)";

// Kept out of kMaterials because its Tag raises the draw distances when templates are loaded.
// DrawDistancesFollowTheSetterAndRiseWithMaterialTags reloads the templates once without this
// material, expecting 120 to stay, and once with it.
const char* kFarMaterial = R"(section.begin
  Material : struct.begin
    Name = Far
    Tag = 200
  struct.end
section.end
)";

// Road: no "epsilon", a "scalefactor" holding only X, switches left to
// their defaults. Crater: every key given.
const char* kTemplates = R"(section.begin
  name = Road
  decal : struct.begin
    material : struct.begin
      libmaterialname = Road
    struct.end
    WinterLibMaterialName = SnowRoad
    width = 2
    height = 6
    scalefactor : struct.begin
      X = 1.5
    struct.end
  struct.end
section.end
section.begin
  name = Crater
  decal : struct.begin
    material : struct.begin
      libmaterialname = TaggedA
    struct.end
    width = 3
    height = 3
    selected = True
    position : struct.begin
      X = 1
      Y = 2
    struct.end
    texoffset : struct.begin
      Y = 0.5
    struct.end
    texscale : struct.begin
      X = 2
      Y = 3
    struct.end
    texrollangle = 45
    epsilon = 0.2
    texrotateenable = False
    texscaleenable = False
    texoffsetenable = False
    texoffsetbyrotate = False
  struct.end
section.end
section.begin
  name = NoDecal
section.end
)";

// Hands out the address of its own set, so a test changes the season by setting the default index
// on that set, with no call to the manager.
struct TestMap : IXDecalMap {
  TXSeasonSet set;
  const TXSeasonSet* CurrentSeasonSet() const override { return &set; }
};

// Wires a manager to a real space partition, a template collection loaded from files and a map
// whose season the test controls. Members are destroyed in reverse order of declaration, so their
// order below is part of the setup: whatever the manager points to has to be declared before it.
class DecalManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The grid is laid out before any decal exists. Setting it later drops the pools, and decals
    // then stay unregistered until their season material is applied again.
    space.SetGeometry(64, 64, 4, 4);
    // Materials go in before the templates that name them; the Road template is expected to have
    // its material resolved, not just named.
    collection.MaterialLibraryInterface().LoadFromFile(Write("materials.txt", kMaterials));
    collection.LoadFromFile(Write("templates.txt", kTemplates));
    manager.SetDecalCollection(&collection);
    manager.SetParent(&space);
    manager.Map = &map;
  }
  // Returns the full path so that the call can sit inside LoadFromFile. The file stays in the
  // folder for the length of the test, which lets tests load templates.txt a second time.
  std::string Write(const std::string& name, const std::string& text) {
    WriteWholeFile(folder / name, text);
    return folder / name;
  }
  // Follows a decal to its entry in the space partition, from there to the pool it is drawn from,
  // and on to that pool's distance bands. Null means the decal is not registered for drawing,
  // either because it has no entry or because its entry has no pool.
  static TXShaderLODList* ListOf(TXDecal* decal) {
    TXSpaceChild* child = TXSpaceChild::Of(decal);
    return child && child->RSLODPool ? child->RSLODPool->ShaderLODList() : nullptr;
  }
  // The saved section as raw bytes, so that two saves can be compared with ==. The size is passed
  // explicitly because the binary data holds zero bytes, at which a plain C string would end.
  std::string Section() const {
    TMemoryStream stream;
    manager.SaveToStream(&stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  }

  TempFolder folder;
  TXSpacePartition space;  // freed after the manager, which frees its decals
  TXDecalCollection collection;
  TestMap map;
  // Declared last and so destroyed first: its destructor still reaches into the collection, where
  // it frees the templates, and into the space.
  TXDecalManager manager;
};

}  // namespace

// ---------------------------------------------------------------------------
// Names, counts, lookups

TEST_F(DecalManagerTest, NewDecalsAreNamedByTheRunningNumber) {
  // The name is the running number before it is raised: 0 and 1 are handed out here, which leaves
  // UniqID at 2. Blank decals and decals from a template share the one counter.
  TXDecal* a = manager.AddDecal();
  TXDecal* b = manager.AddDecalFromTemplate("Road");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Name, "0");
  EXPECT_EQ(b->Name, "1");
  EXPECT_EQ(manager.UniqID(), 2);
  EXPECT_EQ(manager.Count(), 2);
  EXPECT_EQ(a->Parent(), &space);
  EXPECT_EQ(a->DecalManager, &manager);
  EXPECT_EQ(manager.GetDecal(1), b);
  EXPECT_EQ(manager.GetDecal(2), nullptr);
  EXPECT_EQ(manager.GetDecal(-1), nullptr);
  EXPECT_EQ(manager.IndexOfDecal(b), 1);
  // The template's shape; the blank decal takes the collection's height
  // field and materials.
  EXPECT_FLOAT_EQ(b->Width(), 2);
  EXPECT_EQ(b->Material().LibMaterialName(), "Road");
  EXPECT_EQ(a->Material().MaterialLibrary(), collection.MaterialLibraryInterface().MaterialLibrary());

  EXPECT_EQ(manager.FindDecal("1"), b);
  EXPECT_EQ(manager.FindDecal("2"), nullptr);
  b->Name = "Highway";
  EXPECT_EQ(manager.FindDecal("HIGHWAY"), b);
  // The first argument is the decal's name, the second its material, both compared ignoring case.
  // An empty argument matches any decal, so two empty ones give the first in the list. Both must
  // hold for the same decal: "0" is a and "road" is b's material, so the last lookup finds
  // nothing.
  EXPECT_EQ(manager.FindDecalByMaterial("", "road"), b);
  EXPECT_EQ(manager.FindDecalByMaterial("highway", ""), b);
  EXPECT_EQ(manager.FindDecalByMaterial("", ""), a);
  EXPECT_EQ(manager.FindDecalByMaterial("0", "road"), nullptr);

  // A freed decal leaves the list; a deleted one is freed; numbers go on.
  delete a;
  EXPECT_EQ(manager.Count(), 1);
  // An index past the end is ignored. Only b is left at this point, and it is still there for the
  // next line to delete.
  manager.DeleteDecalAt(5);
  manager.DeleteDecal(b);
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_EQ(space.GetChildCount(), 0);
  EXPECT_EQ(manager.AddDecal()->Name, "2");
}

TEST_F(DecalManagerTest, WithoutParentOrCollectionNothingIsMade) {
  TXDecalManager lone;
  EXPECT_EQ(lone.AddDecal(), nullptr);
  EXPECT_EQ(lone.AddDecalFromTemplate("Road"), nullptr);
  lone.SetParent(&space);
  // The parent alone is enough for a blank decal but not for one from a template.
  EXPECT_EQ(lone.AddDecalFromTemplate("Road"), nullptr);  // no collection
  EXPECT_EQ(lone.AddDecalFromTemplateTo(&space, "Road"), nullptr);
  // The refused calls used up no number, so the first decal made later would still be named "0".
  EXPECT_EQ(lone.UniqID(), 0);
  EXPECT_EQ(collection.CreateDecal(nullptr, "Road"), nullptr);
}

// ---------------------------------------------------------------------------
// Templates

TEST_F(DecalManagerTest, TemplatesReadTheirKeysWithTheirOwnDefaults) {
  // The section without a decal node counts as a template too.
  ASSERT_EQ(collection.Count(), 3);
  EXPECT_EQ(collection.FileName, folder / "templates.txt");
  TXDecal* road = collection.FindTemplateDecal("Road");
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->Name, "Road");
  EXPECT_FLOAT_EQ(road->Epsilon(), 0.01f);  // not the decal's own 0.1
  EXPECT_FLOAT_EQ(road->DecalScale().x, 1.5f);
  EXPECT_FLOAT_EQ(road->DecalScale().y, 0);  // the node exists: Y reads 0
  // Z stays 1 although the node does not give it either, so the 0 for an absent key holds for Y
  // but not for Z.
  EXPECT_FLOAT_EQ(road->DecalScale().z, 1);
  EXPECT_FLOAT_EQ(road->TexScale.x, 1);  // no node: the whole default
  EXPECT_TRUE(road->TexRotateEnable && road->TexScaleEnable && road->TexOffsetEnable && road->TexOffsetByRotate);
  EXPECT_FALSE(road->Selected);
  EXPECT_EQ(road->WinterLibMaterialName, "SnowRoad");
  ASSERT_NE(road->Material().LibMaterial(), nullptr);

  const TXDecal* crater = collection.FindTemplateDecal("Crater");
  ASSERT_NE(crater, nullptr);
  EXPECT_FLOAT_EQ(crater->Epsilon(), 0.2f);
  EXPECT_TRUE(crater->Selected);
  // These four switches default to True in a template, so only an explicit False in the file shows
  // that the keys are really read.
  EXPECT_FALSE(crater->TexRotateEnable || crater->TexScaleEnable || crater->TexOffsetEnable ||
               crater->TexOffsetByRotate);
  EXPECT_FLOAT_EQ(crater->Position().X(), 1);
  EXPECT_FLOAT_EQ(crater->Position().Y(), 2);
  EXPECT_FLOAT_EQ(crater->TexOffset.x, 0);
  EXPECT_FLOAT_EQ(crater->TexOffset.y, 0.5f);
  EXPECT_FLOAT_EQ(crater->TexScale.y, 3);
  EXPECT_FLOAT_EQ(crater->TexRollAngle(), 45);

  // A section without "decal" keeps the blank template.
  const TXDecal* bare = collection.FindTemplateDecal("NoDecal");
  ASSERT_NE(bare, nullptr);
  // The 0.01 seen on Road comes from reading a decal node. With no such node nothing is read, and
  // the decal's own 0.1 remains.
  EXPECT_FLOAT_EQ(bare->Epsilon(), 0.1f);
  EXPECT_EQ(collection.GetItem(0)->Name, "Road");
  EXPECT_EQ(collection.GetItem(3), nullptr);
  // Three templates are there already, numbered 0 to 2, so the new one is named with 3.
  EXPECT_EQ(collection.AddItem()->Name, "DefaultName3");
}

TEST_F(DecalManagerTest, TemplateNamesMatchIgnoringCaseOnlyWhenLookedUp) {
  EXPECT_EQ(collection.FindTemplateDecal("rOAD"), collection.FindTemplateDecal("Road"));
  EXPECT_EQ(collection.FindTemplateDecal("Lane"), nullptr);
  // CreateDecal wants the exact name: otherwise a blank decal.
  TXDecal* blank = collection.CreateDecal(&space, "rOAD");
  // An unmatched name gives a usable blank decal, not null, so a caller cannot detect a misspelt
  // template name from the result. Null is what a missing parent gives.
  ASSERT_NE(blank, nullptr);
  EXPECT_FLOAT_EQ(blank->Width(), 4);
  EXPECT_FLOAT_EQ(blank->Epsilon(), 0.1f);
  EXPECT_TRUE(blank->Material().LibMaterialName().empty());
  TXDecal* road = collection.CreateDecal(&space, "Road");
  ASSERT_NE(road, nullptr);
  EXPECT_FLOAT_EQ(road->Width(), 2);
  EXPECT_FLOAT_EQ(road->Epsilon(), 0.01f);
  EXPECT_EQ(space.GetChildCount(), 2);
}

TEST_F(DecalManagerTest, ARejectedTemplatesDocumentLeavesNoTemplates) {
  TMemoryStream stream;
  // The section and the struct are opened and never closed, which makes the whole document
  // invalid. The half-read Broken is not kept, and the three templates from SetUp are gone as
  // well.
  const std::string text = "section.begin\n  name = Broken\n  decal : struct.begin\n";
  stream.WriteBuffer(text.data(), int64_t(text.size()));
  stream.SetPosition(0);
  collection.LoadFromStream(&stream);
  EXPECT_EQ(collection.Count(), 0);
  EXPECT_EQ(collection.FindTemplateDecal("Road"), nullptr);
  collection.LoadFromFile(folder / "missing.txt");  // nothing happens
  // FileName still names the last file that was loaded: neither the stream nor the path that does
  // not exist has replaced it.
  EXPECT_EQ(collection.FileName, folder / "templates.txt");
}

TEST_F(DecalManagerTest, AnAssignedCollectionHasAnInterfaceOfItsOwn) {
  // Held by pointer so that the source can be freed before the last copy is looked at.
  auto source = std::make_unique<TXDecalCollection>();
  source->MaterialLibraryInterface().LoadFromFile(folder / "materials.txt");
  source->LoadFromFile(folder / "templates.txt");
  {
    TXDecalCollection copy;
    copy.Assign(source.get());
    EXPECT_NE(&copy.MaterialLibraryInterface(), &source->MaterialLibraryInterface());
    // The interface objects differ, but both lead to the same material library. The templates, in
    // contrast, are copied: the same name finds a different decal in each collection.
    EXPECT_EQ(copy.MaterialLibraryInterface().MaterialLibrary(), source->MaterialLibraryInterface().MaterialLibrary());
    EXPECT_EQ(copy.FileName, source->FileName);
    ASSERT_EQ(copy.Count(), 3);
    ASSERT_NE(copy.FindTemplateDecal("road"), nullptr);
    EXPECT_NE(copy.FindTemplateDecal("road"), source->FindTemplateDecal("road"));
    EXPECT_FLOAT_EQ(copy.FindTemplateDecal("road")->Width(), 2);
  }
  // Each collection freed its own interface once: the source still works.
  EXPECT_NE(source->MaterialLibraryInterface().FindLibMaterial("Road"), nullptr);
  TXDecalCollection later;
  later.Assign(source.get());
  source.reset();
  // The templates belong to the copy, so they outlive the collection they were assigned from.
  EXPECT_EQ(later.Count(), 3);
}

// ---------------------------------------------------------------------------
// Distance bands

TEST_F(DecalManagerTest, DrawDistancesFollowTheSetterAndRiseWithMaterialTags) {
  for (TXShaderLODList* list : {&manager.FirstLODList(), &manager.SecondLODList()}) {
    ASSERT_EQ(list->LODCount(), 1);
    const TXShaderLOD& lod = *list->GetLOD(0);
    EXPECT_EQ(lod.ShaderIDIM, -2);
    EXPECT_TRUE(lod.MatDisableInIMMode && lod.NoRenderInIMMode);
    EXPECT_FLOAT_EQ(list->MaxDist.Value, 50);
  }
  // The first list serves materials without a tag, the second those with a second texture.
  // DecalsTakeTheBandsOfTheirMaterials finds the same two ids on the decals themselves.
  EXPECT_EQ(manager.FirstLODList().GetLOD(0)->ShaderID, -5);
  EXPECT_EQ(manager.SecondLODList().GetLOD(0)->ShaderID, -6);
  EXPECT_FLOAT_EQ(manager.GetDecalMaxDist(), 50);
  manager.SetDecalMaxDist(120);
  EXPECT_FLOAT_EQ(manager.GetDecalMaxDist(), 120);
  EXPECT_FLOAT_EQ(manager.SecondLODList().MaxDist.Value, 120);
  // The square is stored beside the distance and has to change with it: 120 * 120 = 14400.
  EXPECT_FLOAT_EQ(manager.SecondLODList().MaxDist.Sqr, 14400);
  // Tags never lower the reach...
  collection.LoadFromFile(folder / "templates.txt");
  EXPECT_FLOAT_EQ(manager.GetDecalMaxDist(), 120);
  // ...and a Tag of 200 raises both lists at the next template load.
  collection.MaterialLibraryInterface().LoadFromFile(Write("far.txt", kFarMaterial));
  EXPECT_FLOAT_EQ(manager.GetDecalMaxDist(), 120);
  collection.LoadFromFile(folder / "templates.txt");
  EXPECT_FLOAT_EQ(manager.FirstLODList().MaxDist.Value, 200);
  EXPECT_FLOAT_EQ(manager.SecondLODList().MaxDist.Value, 200);
}

TEST_F(DecalManagerTest, DecalsTakeTheBandsOfTheirMaterials) {
  // How a material picks its program: Tag 0 gives -5, a second texture gives -6, and a negative
  // Tag gives its value with the sign turned, so -7 becomes 7.
  struct Case {
    const char* material;
    int32_t shaderId;
  } cases[] = {{"Road", -5}, {"Cube", -6}, {"TaggedA", 7}, {"TaggedB", 7}};
  // Second textures resolve where the driver has texture units.
  const bool multitexture = GLCaps.ARB_multitexture;
  GLCaps.ARB_multitexture = true;
  TXShaderLODList* tagged = nullptr;
  for (const Case& c : cases) {
    TXDecal* decal = manager.AddDecal();
    decal->Material().SetLibMaterialName(c.material);
    // A blank decal has no season names, so the material just set stays in use whatever the
    // season. After this call the decal sits in the pool that ListOf reads.
    decal->ApplySeasonMaterial();
    TXShaderLODList* list = ListOf(decal);
    ASSERT_NE(list, nullptr) << c.material;
    ASSERT_EQ(list->LODCount(), 1) << c.material;
    EXPECT_EQ(list->GetLOD(0)->ShaderID, c.shaderId) << c.material;
    if (c.shaderId == 7) {
      if (!tagged) tagged = list;
      EXPECT_EQ(list, tagged) << c.material;  // one tag list for both
    }
  }
  GLCaps.ARB_multitexture = multitexture;
  // Only lists made for a tag are counted, not the manager's two fixed ones, and two materials
  // with the same tag add one list between them.
  EXPECT_EQ(manager.TagLODListCount(), 1);
  EXPECT_EQ(manager.GetTagLODList(7), tagged);
  // The pools draw decals after the plain items, through the decal
  // callback: one shader pool per program.
  EXPECT_NE(space.RSLPoolCollection.ShaderPools.FindByShaderID(7), nullptr);
  EXPECT_NE(space.RSLPoolCollection.ShaderPools.FindByShaderID(-6), nullptr);
  EXPECT_EQ(space.RSLPoolCollection.ShaderPools.FindByShaderID(7)->RenderPools.Item(0)->RenderOrder, 1);
  // A decal without a resolved material stays out of the pools.
  EXPECT_EQ(ListOf(manager.AddDecal()), nullptr);
  // A new grid drops the pools: no decal keeps a freed one.
  space.SetGeometry(32, 32, 2, 2);
  EXPECT_EQ(ListOf(manager.GetDecal(0)), nullptr);
  // Applying the season also registers the decals again, even when the season has not changed.
  // Here it is what brings decal 0 back into a pool after the new grid.
  manager.ApplySeasonToAll();
  EXPECT_NE(ListOf(manager.GetDecal(0)), nullptr);
}

TEST_F(DecalManagerTest, TheSeasonSwitchesEveryDecal) {
  TXDecal* road = manager.AddDecalFromTemplate("Road");
  TXDecal* crater = manager.AddDecalFromTemplate("Crater");
  map.set.SetDefaultIndex(TXSeasonType::stWinter);
  // The season is asked from the map at the time of the call, so it follows the change above and
  // falls back to summer once Map is null.
  EXPECT_EQ(manager.SeasonType(), TXSeasonType::stWinter);
  manager.ApplySeasonToAll();
  EXPECT_EQ(road->Material().LibMaterialName(), "SnowRoad");
  EXPECT_EQ(crater->Material().LibMaterialName(), "TaggedA");  // no winter name
  manager.Map = nullptr;
  EXPECT_EQ(manager.SeasonType(), TXSeasonType::stSummer);
}

// ---------------------------------------------------------------------------
// Decal section

TEST_F(DecalManagerTest, TheSectionHoldsTheMapsOwnDecals) {
  TObject owner;  // a game object
  for (int i = 0; i < 5; ++i) {
    TXDecal* decal = manager.AddDecalFromTemplate(i % 2 ? "Road" : "Crater");
    decal->SetPosition({float(i * 3), 0, float(-i), 1});
    // A decal with a Tag is left out of the saved section. Of 0 to 4 that leaves 0, 2 and 3.
    if (i == 1 || i == 4) decal->Tag = &owner;  // these belong to game objects
  }
  const std::string saved = Section();
  TMemoryStream stream;
  stream.WriteBuffer(saved.data(), int64_t(saved.size()));
  stream.SetPosition(0);
  // The section opens with its record count. Reading it moves the stream, hence the second rewind
  // before the load.
  EXPECT_EQ(StreamReadInt32(&stream), 3);
  stream.SetPosition(0);
  manager.LoadFromStream(&stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  // Loading replaces the whole list. All five decals are gone, the two tagged ones included, and
  // the three records take their place.
  ASSERT_EQ(manager.Count(), 3);
  EXPECT_EQ(space.GetChildCount(), 3);
  // Names come from the records and are not renumbered: decal 1 was not saved, so index 1 now
  // holds "2". Index 2 holds decal 3, whose X is 3 * 3 = 9.
  EXPECT_EQ(manager.GetDecal(1)->Name, "2");
  EXPECT_FLOAT_EQ(manager.GetDecal(2)->Position().X(), 9);
  EXPECT_NE(ListOf(manager.GetDecal(0)), nullptr);  // registered for drawing again
  EXPECT_EQ(Section(), saved);
  // The running number is stored in the section and not derived from the count. Continuing from 3
  // would give a new decal the name "3", which a loaded one already has.
  EXPECT_EQ(manager.UniqID(), 5);
}

TEST_F(DecalManagerTest, NamesContinueTheLoadedCount) {
  TMemoryStream stream;
  // The smallest section there is: a count of 0, no records, then the running number.
  StreamWriteInt32(&stream, 0);
  StreamWriteInt32(&stream, 17);
  stream.SetPosition(0);
  manager.AddDecal();
  manager.LoadFromStream(&stream);
  // An empty section still clears the list: the decal added before the load is gone.
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_EQ(manager.UniqID(), 17);
  EXPECT_EQ(manager.AddDecal()->Name, "17");
}

TEST_F(DecalManagerTest, ACountBeyondTheBytesLeftIsRefusedBeforeAnythingChanges) {
  manager.AddDecalFromTemplate("Road");
  manager.AddDecal();
  // A record with empty texts takes 93 bytes: 69 fixed ones and six text lengths of 4. Two would
  // need 186, more than the stream holds. 1 << 30 would need about 100 GB, so it has to be refused
  // by comparing sizes, before any memory is taken for it.
  for (int32_t count : {-1, 2, 1 << 30}) {
    // One record fits, with the closing number: two do not.
    TMemoryStream stream;
    StreamWriteInt32(&stream, count);
    TXDecal().WriteToStream(&stream);
    StreamWriteInt32(&stream, 40);
    stream.SetPosition(0);
    EXPECT_THROW(manager.LoadFromStream(&stream), EReadError) << count;
    // The count had to be read to be judged, so the stream is put back to where the section
    // starts. The old decals and the running number survive because the check comes before the
    // list is cleared; 40 is never taken over.
    EXPECT_EQ(stream.Position(), 0) << count;
    EXPECT_EQ(manager.Count(), 2) << count;
    EXPECT_EQ(manager.UniqID(), 2) << count;
  }
}

TEST_F(DecalManagerTest, WithoutParentTheRecordsAreReadAndDropped) {
  manager.AddDecalFromTemplate("Road")->Name = "First";
  manager.AddDecalFromTemplate("Crater")->Name = "Second";
  const std::string saved = Section();
  TMemoryStream stream;
  stream.WriteBuffer(saved.data(), int64_t(saved.size()));
  // A marker right behind the section. It reads back as 1234 only if the load has consumed exactly
  // the section's bytes, neither stopping early nor running on.
  StreamWriteInt32(&stream, 1234);  // what the map writes next
  stream.SetPosition(0);
  TXDecalManager lone;
  lone.LoadFromStream(&stream);
  EXPECT_EQ(lone.Count(), 0);
  // The running number is taken over even though no decal was kept.
  EXPECT_EQ(lone.UniqID(), 2);
  EXPECT_EQ(StreamReadInt32(&stream), 1234);
}

// Uses locals in nested blocks in place of the shared setup, because the order of destruction is
// what is tested, once with the manager going first and once with the collection.
TEST(DecalManagerLifetime, FreeingTheManagerFreesItsDecalsAndTemplates) {
  TXSpacePartition space;
  TXDecalCollection collection;
  collection.AddItem()->Name = "Blank";
  {
    TXDecalManager manager;
    manager.SetDecalCollection(&collection);
    manager.SetParent(&space);
    manager.AddDecal();
    manager.AddDecalFromTemplate("Blank");
    EXPECT_EQ(collection.DecalManager(), &manager);
  }
  EXPECT_EQ(space.GetChildCount(), 0);
  // The collection object itself lives on; the manager has emptied it and cleared its pointer
  // back, so nothing is left to free twice or to follow to a dead manager.
  EXPECT_EQ(collection.Count(), 0);
  EXPECT_EQ(collection.DecalManager(), nullptr);
  // A collection freed first leaves its manager without one.
  TXDecalManager manager;
  {
    TXDecalCollection shortLived;
    // The reverse order: the collection has to detach itself from the manager as it goes, since
    // the manager's own destructor would otherwise try to free templates through a dangling
    // pointer.
    manager.SetDecalCollection(&shortLived);
  }
  EXPECT_EQ(manager.DecalCollection(), nullptr);
}
