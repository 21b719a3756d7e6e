// Pattern candidate lists, the castle schemes file and the scheme marks.
#include "content/mapgendata.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/temp_folder.h"
#include "base/classes/classes.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"

using namespace engine;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// A document read from its text form.
void ParseText(TKRTParserEx& doc, const std::string& text) {
  TMemoryStream m;
  m.WriteBuffer(text.data(), int64_t(text.size()));
  // Writing leaves the position at the end of the stream, so it must go back to 0 before the
  // document is read.
  m.SetPosition(0);
  ASSERT_TRUE(doc.LoadFromStream(&m)) << text;
}

// Gives "pattern:frequency " for each item, with a space after the last one too. An item without a
// pattern starts with the colon, as in ":1 ".
std::string Summary(const TXPatternFreqs& list) {
  std::string s;
  for (int32_t i = 0; i < list.Count(); ++i)
    s += list.GetItem(i)->Pattern + ":" + FloatToText(list.GetItem(i)->Frequency) + " ";
  return s;
}

// The first list has an item with both keys, one without a frequency and one without a pattern.
// "Empty" is a node that exists but has no children, which loads differently from a node that is
// absent.
constexpr const char* kPatterns = R"(section.begin
   PatternList : struct.begin
      [*] : struct.begin
         Pattern = Well
         Frequency = 2.5
      struct.end
      [*] : struct.begin
         Pattern = Barn
      struct.end
      [*] : struct.begin
         Frequency = 1
      struct.end
   struct.end
   Bridges : struct.begin
      [*] : struct.begin
         Pattern = StoneBridge
         Frequency = 3
         Size = 4.5
      struct.end
   struct.end
   Empty : struct.begin
   struct.end
section.end
)";

}  // namespace

TEST(PatternFreqs, ListNodeReplacesTheItemsAndMissingKeysStayAtDefaults) {
  TKRTParserEx doc;
  ParseText(doc, kPatterns);
  const TKRTParserStruct* section = doc.GetSection(0);

  TXPatternFreqs list;
  // This item must be gone after the load. If loading appended, the count would be 4.
  list.Add()->Pattern = "Old";
  list.LoadFromNode(section->FindPath("PatternList"));
  ASSERT_EQ(list.Count(), 3);
  // Barn has no Frequency and gets 0, and the third item has no Pattern and gets an empty name.
  // Incomplete items are kept, not skipped.
  EXPECT_EQ(Summary(list), "Well:2.5 Barn:0 :1 ");
  // Loading stores only the pattern's name; the object pointer stays null.
  EXPECT_EQ(list.GetItem(0)->PatternObject, nullptr);
  // An index past either end gives null, so callers can test the result instead of the range.
  EXPECT_EQ(list.GetItem(3), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);

  list.LoadFromNode(nullptr);  // absent node: unchanged
  EXPECT_EQ(list.Count(), 3);
  list.LoadFromNode(section->FindPath("Empty"));  // no children: emptied
  EXPECT_EQ(list.Count(), 0);

  TXBridgePatternFreqs bridges;
  // Bridge items read the same two keys and a Size as well.
  bridges.LoadFromNode(section->FindPath("Bridges"));
  ASSERT_EQ(bridges.Count(), 1);
  EXPECT_EQ(bridges.GetItem(0)->Pattern, "StoneBridge");
  EXPECT_FLOAT_EQ(bridges.GetItem(0)->Frequency, 3);
  EXPECT_FLOAT_EQ(bridges.GetItem(0)->Size, 4.5f);
}

TEST(PatternFreqs, SaveToNodeThenLoadFromNodeGivesEqualItems) {
  TXBridgePatternFreq original;
  original.Pattern = "Rope Bridge";
  original.Frequency = 0.125f;
  // 7.3 has no exact binary form, unlike 0.125. The text must carry enough digits to give back the
  // same float, because the comparisons below are exact.
  original.Size = 7.3f;
  TKRTParserEx doc;
  original.SaveToNode(doc.AddSection());
  original.SaveToNode(nullptr);  // does nothing

  // Through the text form, as a file would carry it.
  TMemoryStream m;
  doc.SaveToStream(&m);
  m.SetPosition(0);
  TKRTParserEx back;
  ASSERT_TRUE(back.LoadFromStream(&m));
  TXBridgePatternFreq copy;
  // A value the file does not contain, so the check on Size passes only if loading overwrites it.
  copy.Size = 99;
  copy.LoadFromNode(back.GetSection(0));
  EXPECT_EQ(copy.Pattern, original.Pattern);
  EXPECT_EQ(copy.Frequency, original.Frequency);
  EXPECT_EQ(copy.Size, original.Size);

  // The plain item neither writes nor reads a size.
  TXPatternFreq plain;
  TKRTParserEx plainDoc;
  plain.SaveToNode(plainDoc.AddSection());
  EXPECT_FALSE(plainDoc.GetSection(0)->HasPath("Size"));
}

// ---------------------------------------------------------------------------
// Castle schemes

namespace {

// Covers a full scheme, a scheme with only a file name, a list without schemes and a second
// section whose list must not appear. The backslashes are literal in this raw string and match the
// doubled ones in the expected values.
constexpr const char* kSchemes = R"(section.begin
   CastleSchemeLists : struct.begin
      [*] : struct.begin
         Name = Hill
         Schemes : struct.begin
            [*] : struct.begin
               FileName = data\castles\hill1.bmp
               Pattern = HillBase
               Green = 128
               PlateauHeight = 2.5
            struct.end
            [*] : struct.begin
               FileName = data\castles\hill2.bmp
            struct.end
         struct.end
      struct.end
      [*] : struct.begin
         Name = Coast
         Schemes : struct.begin
            [*] : struct.begin
               FileName = data\castles\coast.bmp
               Pattern = Pier
               Green = 40
               PlateauHeight = 1
            struct.end
         struct.end
      struct.end
      [*] : struct.begin
         Name = Bare
      struct.end
   struct.end
section.end
section.begin
   CastleSchemeLists : struct.begin
      [*] : struct.begin
         Name = IgnoredSecondSection
      struct.end
   struct.end
section.end
)";

}  // namespace

TEST(CastleSchemes, FileLoadsEveryNamedListWithItsSchemes) {
  TempFolder folder;
  WriteWholeFile(folder / "schemes.txt", kSchemes);
  TXCastleSchemesCollection schemes;
  schemes.LoadFromFile(folder / "schemes.txt");
  ASSERT_EQ(schemes.Count(), 3);

  TXCastleSchemesItem* hill = schemes.FindItem("Hill");
  ASSERT_NE(hill, nullptr);
  ASSERT_EQ(hill->CastleSchemeList().Count(), 2);
  const TXCastleScheme* first = hill->CastleSchemeList().GetItem(0);
  EXPECT_EQ(first->FileName, "data\\castles\\hill1.bmp");
  // The file's "Pattern" key fills PatternName. The Pattern pointer is separate and stays null
  // after loading.
  EXPECT_EQ(first->PatternName, "HillBase");
  EXPECT_EQ(first->Pattern, nullptr);
  EXPECT_EQ(first->Green, 128);
  EXPECT_FLOAT_EQ(first->PlateauHeight, 2.5f);
  const TXCastleScheme* second = hill->CastleSchemeList().GetItem(1);
  // hill2 gives only a FileName, so the other fields are empty or zero and take nothing from the
  // scheme before it.
  EXPECT_EQ(second->PatternName, "");
  EXPECT_EQ(second->Green, 0);
  EXPECT_EQ(second->PlateauHeight, 0);
  EXPECT_EQ(hill->CastleSchemeList().GetItem(2), nullptr);

  TXCastleSchemesItem* coast = schemes.GetItem(1);
  ASSERT_NE(coast, nullptr);
  EXPECT_EQ(coast->Name, "Coast");
  ASSERT_EQ(coast->CastleSchemeList().Count(), 1);
  EXPECT_EQ(coast->CastleSchemeList().GetItem(0)->PatternName, "Pier");

  // A list without "Schemes" gives the new item an empty scheme list.
  EXPECT_EQ(schemes.GetItem(2)->CastleSchemeList().Count(), 0);
  EXPECT_EQ(schemes.GetItem(3), nullptr);
  EXPECT_EQ(schemes.GetItem(-1), nullptr);

  // Names match exactly, letter case included.
  EXPECT_EQ(schemes.FindItem("hill"), nullptr);
  EXPECT_EQ(schemes.FindItem("COAST"), nullptr);
  // Only the first section is read, which is also why the count above is 3 and not 4.
  EXPECT_EQ(schemes.FindItem("IgnoredSecondSection"), nullptr);
}

TEST(CastleSchemes, FilesWithoutTheListsNodeLeaveTheCollection) {
  TempFolder folder;
  WriteWholeFile(folder / "schemes.txt", kSchemes);
  // The lists node only in the second section: not read.
  WriteWholeFile(folder / "late.txt", "section.begin\n   Other = 1\nsection.end\n" + std::string(kSchemes));
  // Neither the struct nor the section is closed, so the document cannot be parsed.
  WriteWholeFile(folder / "broken.txt", "section.begin\n   CastleSchemeLists : struct.begin\n");
  TXCastleSchemesCollection schemes;
  // The collection is filled first, because a failed load into an empty one would look the same as
  // a load that cleared it.
  schemes.LoadFromFile(folder / "schemes.txt");
  ASSERT_EQ(schemes.Count(), 3);

  // Three ways to get no lists: a first section without the node, a document that does not parse
  // and a file that was never written. Looking up Hill shows that the old content is kept, not
  // just the count.
  for (const char* name : {"late.txt", "broken.txt", "missing.txt"}) {
    schemes.LoadFromFile(folder / name);
    EXPECT_EQ(schemes.Count(), 3) << name;
    EXPECT_NE(schemes.FindItem("Hill"), nullptr) << name;
  }
  // A null stream counts as nothing to load and leaves the lists as they were.
  schemes.LoadFromStream(nullptr);
  EXPECT_EQ(schemes.Count(), 3);

  // A second good file replaces the lists.
  WriteWholeFile(folder / "one.txt",
                 "section.begin\n   CastleSchemeLists : struct.begin\n      [*] : struct.begin\n"
                 "         Name = Only\n      struct.end\n   struct.end\nsection.end\n");
  // The count drops from 3 to 1, so a successful load replaces the lists and does not add to them.
  schemes.LoadFromFile(folder / "one.txt");
  ASSERT_EQ(schemes.Count(), 1);
  EXPECT_EQ(schemes.GetItem(0)->Name, "Only");
}

// ---------------------------------------------------------------------------
// Scheme marks

TEST(SchemeMarks, TowersStartFacingXAndFreeOnlyTheirConnectionList) {
  // The tower list owns its towers, while ConnectedTowers only refers to them. That makes it
  // possible for towers to point at each other without being freed twice.
  TXSchemeTowerList towers;
  TXSchemeTower* a = towers.Add();
  TXSchemeTower* b = towers.Add();
  TXSchemeTower* c = towers.Add();
  EXPECT_EQ(a->Direction.x, 1);
  EXPECT_EQ(a->Direction.y, 0);
  EXPECT_EQ(a->Direction.z, 0);
  EXPECT_FALSE(a->Marked);
  EXPECT_EQ(a->CastleBlock, nullptr);
  EXPECT_EQ(a->VariationItem, nullptr);

  // The links run both ways, a to b and c and each of them back to a, so freeing through the links
  // would reach towers that the main list still owns.
  a->ConnectedTowers.Add(b);
  a->ConnectedTowers.Add(c);
  b->ConnectedTowers.Add(a);
  c->ConnectedTowers.Add(a);
  // Freeing a frees its connection list; b and c stay alive (a tower freed
  // through the list would be a use after free under the sanitizer build).
  towers.DeleteAndFree(0);
  // Writing to b and c touches their memory, which lets a sanitizer build report it if either was
  // freed along with a.
  b->Marked = true;
  c->BMPIndexX = 4;
  // The entry left in b's list is the address of the freed a. Deleting a tower does not remove it
  // from other towers' lists, so only the count may be used here.
  EXPECT_EQ(b->ConnectedTowers.Count(), 1);
  // With a removed from index 0, b moves to 0 and c to 1, and index 2 is now out of range.
  EXPECT_EQ(towers.GetItem(1), c);
  EXPECT_EQ(towers.GetItem(2), nullptr);

  TXSchemeDonjonList donjons;
  TXPatternFreqs colourPatterns;
  TXSchemeDonjon* d = donjons.Add();
  EXPECT_EQ(d->PatternFreqs, nullptr);
  d->PatternFreqs = &colourPatterns;  // a reference: the list is not freed with the donjon
  donjons.Clear();
  EXPECT_EQ(donjons.Count(), 0);
  // Adding an item after the donjons are cleared shows that the pattern list is still usable. The
  // new item starts with frequency 0.
  EXPECT_EQ(colourPatterns.Add()->Frequency, 0);
}
