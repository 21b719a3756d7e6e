// Material-library interfaces on real files: what a material file makes,
// reloads, links and their chains, refused rings, and the collection that
// loads interfaces only on request. (Drawing with the materials is in
// gl/materialinterface_gl_test.cpp.)
#include "content/materialinterface.h"

#include <gtest/gtest.h>

#include "../base/base_fixture.h"
#include "base/files/typedlists.h"
#include "content_files.h"
#include "render/materials/materiallibrary.h"

using namespace engine;
using namespace engine::test;

namespace {

const char* kMaterials = R"(section.begin
  Material : struct.begin
    Name = Red
    Texture.Image = $/red.tga
    Texture2Name = Later
    Tag = 3
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Shared
    LibTextureName = stone
    Texture.Image = $/blue.tga
  struct.end
section.end
section.begin
  Comment = a section without a material
section.end
section.begin
  Material : struct.begin
    Texture.Image = $/blue.tga
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Later
    Texture.Image = $/blue.tga
    TextureScale : struct.begin
      X = 2
    struct.end
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Red
    Texture.Image = $/red.tga
    Tag = 9
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Dull
    Texture.Image = $/missing.tga
    Texture2Name = NULL
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Odd
    Texture2Name = Unknown
  struct.end
section.end
)";

const char* kOneMaterial = R"(section.begin
  Material : struct.begin
    Name = Blue
    Texture.Image = $/blue.tga
  struct.end
section.end
)";

class MaterialInterfaceFiles : public EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    WriteTga(folder, "red.tga", {255, 0, 0});
    WriteTga(folder, "blue.tga", {0, 0, 255});
    six = WriteDocument(folder, "six.txt", kMaterials);
    one = WriteDocument(folder, "one.txt", kOneMaterial);
  }
  static std::vector<std::string> Names(const TXMaterialLibraryInterface& i) {
    std::vector<std::string> names;
    for (int32_t k = 0; k < i.CountMaterials(); ++k) names.push_back(i.GetMaterialName(k));
    return names;
  }
  static std::vector<std::string> Images(const TXMaterialLibraryInterface& i) {
    std::vector<std::string> images;
    for (int32_t k = 0; k < i.ImageFileNames().Count(); ++k) images.push_back(i.ImageFileNames()[k]);
    return images;
  }
  static std::vector<int> Flags(const TXMaterialLibraryInterface& i) {
    return std::vector<int>(i.ImageFlags().begin(), i.ImageFlags().end());
  }
  std::string six, one;
};

}  // namespace

TEST_F(MaterialInterfaceFiles, MaterialFileMakesOneMaterialPerNameWithItsImage) {
  TXMaterialLibraryInterface i;
  i.LoadFromFile(six);
  // "Later" is made by Red's "Texture2Name" before its own section; the
  // sections without a material or a name are skipped; "Unknown" is made
  // empty by Odd's second texture.
  EXPECT_EQ(Names(i), (std::vector<std::string>{"Red", "Later", "Shared", "Dull", "Odd", "Unknown"}));
  const std::string red = folder / "red.tga", blue = folder / "blue.tga";
  // A library texture and a missing file give no image of its own.
  EXPECT_EQ(Images(i), (std::vector<std::string>{red, blue, "", "", "", ""}));
  EXPECT_EQ(Flags(i), (std::vector<int>{1, 1, 0, 0, 0, 0}));

  TKRTLibMaterial* r = i.GetLibMaterial(0);
  EXPECT_EQ(r->Tag, 9);                   // the second "Red" section updated the first material
  EXPECT_EQ(r->Texture2Name(), "Later");  // kept: the second section names none
  TKRTLibMaterial* later = i.GetLibMaterial(1);
  EXPECT_TRUE(later->Material().Texture().Enabled());
  EXPECT_EQ(later->TextureScale.X(), 2);
  EXPECT_EQ(later->TextureScale.Y(), 0);  // a missing component of a present node
  EXPECT_FALSE(later->TextureMatrixIsIdentity());
  EXPECT_EQ(i.GetLibMaterial(3)->Texture2Name(), "");  // "NULL" names no material
  EXPECT_EQ(i.GetLibMaterial(4)->Texture2Name(), "Unknown");
  EXPECT_EQ(i.GetLibMaterial(1)->Material().Texture().TextureMode(), tmModulate);
  EXPECT_EQ(i.GetLibMaterial(1)->Material().Texture().Compression(), tcHighSpeed);
  for (int32_t k = 0; k < i.CountMaterials(); ++k) EXPECT_FALSE(i.GetLibMaterial(k)->Requested()) << k;
  EXPECT_EQ(i.GetLibMaterial(6), nullptr);
  EXPECT_EQ(i.GetLibMaterial(-1), nullptr);
  EXPECT_EQ(i.GetMaterialName(6), "");
  EXPECT_EQ(i.IndexOfMaterial("Dull"), 3);
  EXPECT_EQ(i.IndexOfMaterial("dull"), -1);

  // A load replaces every material; a missing file changes nothing.
  i.SetFileNameMaterialLibrary(one);
  EXPECT_EQ(Names(i), (std::vector<std::string>{"Blue"}));
  EXPECT_EQ(Images(i), (std::vector<std::string>{blue}));
  EXPECT_EQ(i.FileNameMaterialLibrary(), one);
  i.SetFileNameMaterialLibrary(folder / "none.txt");
  EXPECT_EQ(i.FileNameMaterialLibrary(), one);
  EXPECT_EQ(i.CountMaterials(), 1);

  // Materials added by hand keep both lists in step; an existing material
  // takes a new image only when the file exists.
  i.GetOrAddMaterial("Blue", red);
  i.GetOrAddMaterial("Blue", folder / "none.tga");
  i.AddMaterialWithoutImage("Blue");  // the library makes the name unique
  EXPECT_EQ(Names(i), (std::vector<std::string>{"Blue", "Blue1"}));
  EXPECT_EQ(Images(i), (std::vector<std::string>{red, ""}));
  EXPECT_EQ(Flags(i), (std::vector<int>{1, 0}));
}

TEST_F(MaterialInterfaceFiles, LinkedChainsFollowRelinksReloadsAndDestruction) {
  auto b = std::make_unique<TXMaterialLibraryInterface>();
  TXMaterialLibraryInterface a, c;
  b->LoadFromFile(six);
  b->SetFileNameMaterialLibrary(six);
  a.SetLinkToMaterialLibraryInterface(b.get());
  c.SetLinkToMaterialLibraryInterface(&a);
  auto sharesB = [&](const TXMaterialLibraryInterface& x) {
    return x.MaterialLibrary() == b->MaterialLibrary() && &x.ImageFileNames() == &b->ImageFileNames() &&
           &x.ImageFlags() == &b->ImageFlags();
  };
  EXPECT_TRUE(sharesB(a));
  EXPECT_TRUE(sharesB(c));
  EXPECT_EQ(c.FileNameMaterialLibrary(), six);
  EXPECT_EQ(b->Dependents(), std::vector<TXMaterialLibraryInterface*>{&a});
  EXPECT_EQ(a.Dependents(), std::vector<TXMaterialLibraryInterface*>{&c});

  // A relinked, then B reloaded: C still shares B's objects and sees the new file.
  a.SetLinkToMaterialLibraryInterface(b.get());
  EXPECT_TRUE(sharesB(c));
  EXPECT_EQ(b->Dependents().size(), 1u);
  b->LoadFromFile(one);
  EXPECT_TRUE(sharesB(c));
  EXPECT_EQ(c.CountMaterials(), 1);

  // Links that would close a ring are refused and change nothing.
  b->SetLinkToMaterialLibraryInterface(&c);
  a.SetLinkToMaterialLibraryInterface(&a);
  EXPECT_FALSE(b->Linked());
  EXPECT_EQ(a.LinkToMaterialLibraryInterface(), b.get());
  EXPECT_TRUE(sharesB(c));
  EXPECT_NE(LogText().find("ERROR"), std::string::npos);
  EXPECT_NE(LogText().find("ring"), std::string::npos);

  // Loading into A unlinks it first: C then shares A's new library.
  a.LoadFromFile(six);
  EXPECT_FALSE(a.Linked());
  EXPECT_NE(a.MaterialLibrary(), b->MaterialLibrary());
  EXPECT_TRUE(b->Dependents().empty());
  EXPECT_EQ(c.MaterialLibrary(), a.MaterialLibrary());
  EXPECT_EQ(c.CountMaterials(), 6);
  EXPECT_EQ(b->CountMaterials(), 1);

  // CopyLinkFrom takes the source's own target.
  TXMaterialLibraryInterface d;
  d.CopyLinkFrom(&c);
  EXPECT_EQ(d.LinkToMaterialLibraryInterface(), &a);
  d.CopyLinkFrom(&a);
  EXPECT_FALSE(d.Linked());

  // Destroying the target leaves its dependent with an own, empty library,
  // which the rest of the chain then shares.
  a.SetLinkToMaterialLibraryInterface(b.get());
  EXPECT_TRUE(sharesB(c));
  b.reset();
  EXPECT_FALSE(a.Linked());
  ASSERT_NE(a.MaterialLibrary(), nullptr);
  EXPECT_EQ(a.CountMaterials(), 0);
  EXPECT_EQ(a.ImageFileNames().Count(), 0);
  EXPECT_EQ(c.MaterialLibrary(), a.MaterialLibrary());
  EXPECT_EQ(a.FileNameMaterialLibrary(), "");
  // The freed library's owner component was the interface: nothing dangles.
  a.LoadFromFile(one);
  EXPECT_EQ(c.CountMaterials(), 1);
}

TEST_F(MaterialInterfaceFiles, CollectionLoadsInterfacesOnlyOnRequest) {
  std::string list = WriteDocument(folder, "list.txt", R"(section.begin
  MaterialLibraryInterfaceName = Banners
  MaterialLibraryInterfaceFileName = $/six.txt
section.end
section.begin
  MaterialLibraryInterfaceFileName = $/missing.txt
section.end
)");
  TXMaterialLibraryInterfaceCollection collection;
  collection.LoadFromFile(list);
  collection.LoadFromFile(list);  // appends
  ASSERT_EQ(collection.Count(), 4);
  EXPECT_EQ(collection.GetItem(1)->MaterialLibraryInterfaceName, "MaterialLibraryInterface2");
  EXPECT_EQ(collection.FindItem("BANNERS"), collection.GetItem(0));
  EXPECT_EQ(collection.GetItem(4), nullptr);
  EXPECT_EQ(collection.FindItem("Flags"), nullptr);
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_FALSE(collection.GetItem(k)->MaterialLibraryInterfaceLoaded());
    EXPECT_EQ(collection.GetItem(k)->MaterialLibraryInterface()->CountMaterials(), 0);
  }

  TXMaterialLibraryInterfaceItem* banners = collection.GetItem(0);
  banners->SetMaterialLibraryInterfaceLoaded(true);
  EXPECT_TRUE(banners->MaterialLibraryInterfaceLoaded());
  EXPECT_EQ(banners->MaterialLibraryInterface()->CountMaterials(), 6);
  EXPECT_EQ(banners->MaterialLibraryInterface()->FileNameMaterialLibrary(), six);
  collection.GetItem(1)->SetMaterialLibraryInterfaceLoaded(true);
  EXPECT_FALSE(collection.GetItem(1)->MaterialLibraryInterfaceLoaded());  // its file is missing

  // A loaded item loads a new file name at once; the same name in other
  // letter case is no change.
  banners->SetMaterialLibraryInterfaceFileName(one);
  EXPECT_EQ(banners->MaterialLibraryInterface()->CountMaterials(), 1);
  banners->MaterialLibraryInterface()->ClearMaterials();
  banners->SetMaterialLibraryInterfaceFileName(UpperCase(one));
  EXPECT_EQ(banners->MaterialLibraryInterface()->CountMaterials(), 0);
  banners->SetMaterialLibraryInterfaceLoaded(true);  // already loaded: nothing
  EXPECT_EQ(banners->MaterialLibraryInterface()->CountMaterials(), 0);

  // A copy takes names, file names and the loaded flag, but loads nothing.
  TXMaterialLibraryInterfaceCollection copy;
  copy.Assign(&collection);
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.GetItem(0)->MaterialLibraryInterfaceName, "Banners");
  EXPECT_EQ(copy.GetItem(0)->MaterialLibraryInterfaceFileName(), one);
  EXPECT_TRUE(copy.GetItem(0)->MaterialLibraryInterfaceLoaded());
  EXPECT_EQ(copy.GetItem(0)->MaterialLibraryInterface()->CountMaterials(), 0);

  banners->SetMaterialLibraryInterfaceLoaded(false);
  banners->SetMaterialLibraryInterfaceLoaded(true);
  EXPECT_EQ(banners->MaterialLibraryInterface()->CountMaterials(), 1);
  collection.UnloadAll();
  EXPECT_FALSE(banners->MaterialLibraryInterfaceLoaded());
  EXPECT_EQ(banners->MaterialLibraryInterface()->CountMaterials(), 0);

  TXMaterialLibraryInterfaceCollection fresh;
  EXPECT_EQ(fresh.Add()->MaterialLibraryInterfaceName, "MaterialLibraryInterface1");
}
