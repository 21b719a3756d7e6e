// The LOD actor library: entries from the library file, the name index,
// loading on request and the load state, the material interfaces, the
// dummy collection the actors stand in, and the animation groups.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../base/base_fixture.h"
#include "../lodactor_fixture.h"
#include "content/materialinterface.h"
#include "objects/actors/dummycollection.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "render/materials/material.h"

namespace engine {
namespace {

using test::InFolder;
using test::kSamples;

// Each test starts with an empty library and feeds it section text through a memory stream, or the
// sample library file. The tests then work on entries by index or name: an entry holds an actor, a
// request flag and a loaded flag, and State() reports the two flags together. Loading text only
// creates entries and their actors; variants appear once an entry is asked to load. Material
// interfaces, the dummy collection and animation groups are attached to the library and reach the
// actors through its entries.
class LODActorLibrary : public test::EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    RegisterModelFileFormats();
  }
  // Calls add up: a second text appends its entries behind those already there.
  void LoadLibrary(const std::string& text) {
    TMemoryStream stream;
    test::LoadText(stream, text);
    library.LoadFromStream(stream);
  }
  // Unlike LoadLibrary, a second call replaces the earlier patterns.
  void LoadGroups(const std::string& text) {
    TMemoryStream stream;
    test::LoadText(stream, text);
    library.LoadAnimationGroupsFromStream(stream);
  }
  // Declared ahead of the library, so it is constructed before it and destroyed after it.
  InFolder inSamples{kSamples};
  TXLODActorLibrary library;
};

// The tests address these entries by index, so their order matters: 0 has a file but no name or
// group, 1 names a missing file, 2 and 3 have no file, and group 7 of entry 3 lies beyond the
// patterns loaded later.
const char* const kKnights = R"(section.begin
   LODActorFileName = data\actors\flag.lod
section.end
section.begin
   LODActorName = Knight_Sword_A
   LODActorFileName = data\actors\missing.lod
   AAGroup = 0
section.end
section.begin
   LODActorName = Knight_bow_A
   AAGroup = 1
section.end
section.begin
   LODActorName = Knight_Axe_A
   AAGroup = 7
section.end
)";

TEST_F(LODActorLibrary, SectionsAppendEntriesFoundByTheirFirstName) {
  LoadLibrary(kKnights);
  ASSERT_EQ(library.Count(), 4);
  // A section without a name is called LibActor plus its position counted from 1, so index 0 gives
  // LibActor1 and index 4 below gives LibActor5.
  EXPECT_EQ(library.GetLibItem(0)->LibActorName(), "LibActor1");
  EXPECT_EQ(library.GetLibItem(1)->LibActorName(), "Knight_Sword_A");
  EXPECT_EQ(library.GetLibItem(1)->GetLODActor()->AAGroup, 0);
  // -1 stands for no group; 0 is a real group, as entry 1 shows.
  EXPECT_EQ(library.GetLibItem(0)->GetLODActor()->AAGroup, -1);
  EXPECT_EQ(library.GetLibItem(0)->GetLODActor()->MeshObjectsLibrary, &library.MeshObjectsLibrary());
  EXPECT_EQ(library.GetLibItem(0)->GetLODActor()->LibItemOwner, library.GetLibItem(0));

  // Loading the file again appends; names are found ignoring case, the
  // first entry of a name used twice wins.
  LoadLibrary(kKnights);
  ASSERT_EQ(library.Count(), 8);
  EXPECT_EQ(library.GetLibItem(4)->LibActorName(), "LibActor5");
  EXPECT_EQ(library.FindLibItem("knight_sword_a"), library.GetLibItem(1));
  EXPECT_EQ(library.IndexOfName("KNIGHT_BOW_A"), 2);
  EXPECT_EQ(library.IndexOfName(""), -1);
  // Three names begin with Knight, so a null here shows that whole names are compared, not
  // prefixes.
  EXPECT_EQ(library.FindLibItem("Knight"), nullptr);
  // A renamed entry is found by its new name.
  library.GetLibItem(6)->SetLibActorName("Archer");
  // Entry 6 was the second Knight_bow_A, hidden behind entry 2 until it got a name of its own.
  EXPECT_EQ(library.FindLibItem("archer"), library.GetLibItem(6));
  // Object collections see the library through its interface.
  ILODActorLibrary& asSeen = library;
  EXPECT_EQ(asSeen.FindLibItem("Knight_bow_A"), library.GetLibItem(2));
}

TEST_F(LODActorLibrary, EntriesLoadOnRequestAndRememberWhatWasAsked) {
  LoadLibrary(kKnights);
  TXLODActorLibItem& flag = *library.GetLibItem(0);
  TXLODActorLibItem& missing = *library.GetLibItem(1);
  // State 0 is neither requested nor loaded, 2 is requested only, and 3 is requested and loaded.
  EXPECT_EQ(flag.State(), 0);
  EXPECT_EQ(flag.GetLODActor()->ActorCount(), 0);

  flag.SetLODActorLoaded(true);
  EXPECT_EQ(flag.State(), 3);
  EXPECT_EQ(flag.GetLODActor()->ActorCount(), 2);
  // Already loaded: only marked requested, not read again.
  flag.GetLODActor()->ClearVariants();
  flag.SetLODActorLoaded(true);
  EXPECT_EQ(flag.State(), 3);
  // ClearVariants emptied the actor but left the loaded state alone, so a count of 0 shows that
  // the file was not read a second time.
  EXPECT_EQ(flag.GetLODActor()->ActorCount(), 0);
  flag.SetLODActorLoaded(false);
  EXPECT_EQ(flag.State(), 0);
  flag.SetLODActorLoaded(false);
  EXPECT_EQ(flag.State(), 0);
  // A loaded entry reloads when its file changes.
  flag.SetLODActorLoaded(true);
  EXPECT_EQ(flag.GetLODActor()->ActorCount(), 2);
  flag.SetLODActorFileName("DATA\\ACTORS\\FLAG.LOD");  // the same, case ignored
  // The old spelling stays stored: a name that differs only in case does not count as a change.
  EXPECT_EQ(flag.GetLODActorFileName(), "data\\actors\\flag.lod");
  flag.GetLODActor()->ClearVariants();
  flag.SetLODActorFileName("data\\actors\\missing.lod");
  // The changed name drops the loaded state, and the new file cannot be found, so only the request
  // remains: 3 becomes 2.
  EXPECT_EQ(flag.State(), 2);

  // A missing file: requested, not loaded, no variants.
  missing.SetLODActorLoaded(true);
  EXPECT_EQ(missing.State(), 2);
  EXPECT_FALSE(missing.GetLODActorLoaded());
  EXPECT_TRUE(missing.LODActorRequested());
  EXPECT_EQ(missing.GetLODActor()->ActorCount(), 0);

  // Held entries are never marked requested.
  TXLODActorLibItem& held = *library.GetLibItem(2);
  held.SetHoldRequested(true);
  held.Request();
  EXPECT_EQ(held.State(), 0);
  library.GetLibItem(3)->Request();
  EXPECT_EQ(library.GetLibItem(3)->State(), 2);

  // Entry 0 is pointed back at its real file and asked to load, so that UnloadAll meets it beside
  // entries that were only requested (1 and 3) and a held one (2).
  library.GetLibItem(0)->SetLODActorFileName("data\\actors\\flag.lod");
  library.GetLibItem(0)->Load();
  library.UnloadAll();
  for (int i = 0; i < library.Count(); ++i) {
    // Unloading clears the request as well, otherwise the entries without a usable file would stay
    // at 2.
    EXPECT_EQ(library.GetLibItem(i)->State(), 0) << i;
    EXPECT_EQ(library.GetLibItem(i)->GetLODActor()->ActorCount(), 0) << i;
  }
}

TEST_F(LODActorLibrary, ActorFileNamesStayInsideTheDataTree) {
  LoadLibrary(R"(section.begin
   LODActorName = Escaper
   LODActorFileName = data\..\..\flag.lod
section.end
section.begin
   LODActorName = Rooted
   LODActorFileName = /samples/data/actors/flag.lod
section.end
)");
  for (int i = 0; i < 2; ++i) {
    TXLODActorLibItem& item = *library.GetLibItem(i);
    // The name is already emptied when the section is read, both for a path that climbs out with
    // .. and for one that starts at the root.
    EXPECT_EQ(item.GetLODActorFileName(), "") << i;
    item.SetLODActorLoaded(true);
    // An empty file name behaves like a missing file: the request is kept and nothing is loaded.
    EXPECT_EQ(item.State(), 2) << i;
  }
  EXPECT_NE(LogText().find("outside the data tree"), std::string::npos);
}

TEST_F(LODActorLibrary, EntriesTakeTheMaterialsOfTheirInterfaceAndLoadItWithTheActor) {
  TXMaterialLibraryInterfaceCollection interfaces;
  interfaces.LoadFromFile("data\\materials\\interfaces.txt");
  LoadLibrary(test::ReadWholeFile(kSamples + "/data/actors/lodactors.txt"));
  TXLODActorLibItem& flag = *library.FindLibItem("men_flag");
  EXPECT_EQ(flag.MaterialLibraryInterfaceItem(), nullptr);  // no collection yet
  EXPECT_TRUE(flag.HoldRequested());

  // The collection arrives after the entries, so this call has to resolve the interface names they
  // already hold.
  library.SetMaterialLibraryInterfaceCollection(&interfaces);
  TXMaterialLibraryInterfaceItem* banners = interfaces.FindItem("Banners");
  ASSERT_NE(banners, nullptr);
  EXPECT_EQ(flag.MaterialLibraryInterfaceItem(), banners);
  EXPECT_EQ(flag.GetLODActor()->Material().MaterialLibrary(), banners->MaterialLibraryInterface()->MaterialLibrary());
  // Linking hands the material library to the actor but loads no materials; that waits for the
  // actor's own load.
  EXPECT_FALSE(banners->MaterialLibraryInterfaceLoaded());
  // The hold seen above does not stop this direct load from bringing in the interface.
  flag.SetLODActorLoaded(true);
  EXPECT_TRUE(banners->MaterialLibraryInterfaceLoaded());
  EXPECT_EQ(banners->MaterialLibraryInterface()->CountMaterials(), 2);

  flag.SetMaterialLibraryInterfaceName("Nothing");
  // An unknown name clears the old link, and the actor loses its material library with it.
  EXPECT_EQ(flag.MaterialLibraryInterface(), nullptr);
  EXPECT_EQ(flag.GetLODActor()->Material().MaterialLibrary(), nullptr);
}

TEST_F(LODActorLibrary, ActorsStandInTheDummyCollectionWhicheverGoesFirst) {
  // Held by pointer so that the test can destroy the collection while the library is still alive.
  auto dummy = std::make_unique<TXDummyCollection>();
  library.SetDummyCollection(dummy.get());
  LoadLibrary(kKnights);
  // Actors join the collection as entries are read; none of the four has been loaded yet.
  EXPECT_EQ(dummy->GetChildCount(), 4);
  EXPECT_EQ(library.GetLibItem(2)->GetLODActor()->Parent(), dummy.get());
  // An entry removed takes its actor out of the collection.
  library.Delete(3);
  EXPECT_EQ(dummy->GetChildCount(), 3);

  TXDummyCollection other;
  library.SetDummyCollection(&other);
  // Setting another collection moves the three remaining actors over rather than leaving them in
  // both.
  EXPECT_EQ(dummy->GetChildCount(), 0);
  EXPECT_EQ(other.GetChildCount(), 3);
  library.SetDummyCollection(dummy.get());
  // The collection goes first: the entries keep their actors.
  dummy.reset();
  EXPECT_EQ(library.GetLibItem(0)->GetLODActor()->Parent(), nullptr);
  library.GetLibItem(0)->SetLODActorLoaded(true);
  EXPECT_EQ(library.GetLibItem(0)->GetLODActor()->ActorCount(), 2);
}

TEST_F(LODActorLibrary, AnimationGroupsLinkTheActorsOfOneFamily) {
  LoadLibrary(kKnights);
  // Keys may be plain or in brackets; a key that is no number, or a negative one, is skipped,
  // which leaves two patterns.
  LoadGroups("section.begin\n   0 = _sword\n   [1] = _bow\n   Name = skipped\n   -2 = skipped\nsection.end\n");
  ASSERT_EQ(library.AnimationGroupPatterns().size(), 2u);
  TXLODActorLibItem& sword = *library.FindLibItem("Knight_Sword_A");
  TXLODActorLibItem& bow = *library.FindLibItem("Knight_bow_A");
  // The partner is found by name: the entry's own pattern _sword is exchanged for _bow, and
  // Knight_Sword_A becomes Knight_bow_A.
  EXPECT_EQ(library.AlternativeItem(sword, 1), &bow);
  EXPECT_EQ(library.AlternativeItem(bow, 0), &sword);  // Knight_sword_A, case ignored
  EXPECT_EQ(library.AlternativeItem(sword, 0), &sword);
  EXPECT_EQ(library.AlternativeItem(sword, 2), nullptr);
  EXPECT_EQ(library.AlternativeItem(*library.GetLibItem(0), 1), nullptr);  // no group

  library.LinkAnimationGroups();
  const std::vector<TXLODActor*>& swordGroups = sword.GetLODActor()->AAGroups;
  // The list is indexed by group number and includes the actor itself at its own group.
  ASSERT_EQ(swordGroups.size(), 2u);
  EXPECT_EQ(swordGroups[0], sword.GetLODActor());
  EXPECT_EQ(swordGroups[1], bow.GetLODActor());
  // No group, or a group beyond the patterns: a list of nils.
  for (int i : {0, 3}) {
    const std::vector<TXLODActor*>& none = library.GetLibItem(i)->GetLODActor()->AAGroups;
    // Entry 0 has group -1 and entry 3 group 7, yet both lists keep one slot per pattern, so an
    // index below the pattern count stays valid.
    EXPECT_EQ(none, std::vector<TXLODActor*>(2, nullptr)) << i;
  }

  // Groups are numbered by the keys, with gaps; numbers past the cap are
  // refused.
  LoadGroups("section.begin\n   3 = _axe\n   1025 = _far\n   1024 = _last\nsection.end\n");
  const std::vector<std::string>& patterns = library.AnimationGroupPatterns();
  // The size follows the highest accepted key, 1024 + 1 = 1025, although only two keys were kept.
  ASSERT_EQ(patterns.size(), 1025u);
  EXPECT_EQ(patterns[0], "");
  EXPECT_EQ(patterns[3], "_axe");
  EXPECT_EQ(patterns[1024], "_last");
  EXPECT_NE(LogText().find("group 1025 is above 1024"), std::string::npos);
}

}  // namespace
}  // namespace engine
