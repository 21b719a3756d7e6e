// Tile and angle collision tags: lookups, the tag files and their save form.
#include "content/properties/collisiontags.h"

#include <gtest/gtest.h>

#include <string>

#include "../../support/temp_folder.h"
#include "base/classes/classes.h"
#include "tests/support/test_paths.h"

using namespace engine;
using engine::test::ReadWholeFile;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// Overlapping ranges: 30..45 lies inside both the first and the second.
constexpr const char* kAngles = R"(section.begin
   StartAngle = 0
   EndAngle = 45
   Tag = 0
section.end
section.begin
   StartAngle = 30
   EndAngle = 60.5
   Tag = 5
section.end
section.begin
   StartAngle = 70
   EndAngle = 90
   Tag = 9
section.end
)";

// std::to_string prints six decimals, so two floats that differ by less can look the same here.
// Tests that need the exact values compare the fields themselves.
std::string Rows(const TXAngleCollisionTagCollection& tags) {
  std::string s;
  for (int32_t i = 0; i < tags.Count(); ++i) {
    const TXAngleCollisionTag* t = tags.GetAngleTagItem(i);
    s += std::to_string(t->StartAngle) + ".." + std::to_string(t->EndAngle) + "=" + std::to_string(t->Tag) + " ";
  }
  return s;
}

}  // namespace

TEST(AngleCollisionTags, RangesIncludeBothEndsAndTheFirstMatchWins) {
  TempFolder folder;
  WriteWholeFile(folder / "angles.txt", kAngles);
  TXAngleCollisionTagCollection tags;
  tags.LoadFromFile(folder / "angles.txt");
  ASSERT_EQ(tags.Count(), 3);
  EXPECT_EQ(tags.FileName, folder / "angles.txt");

  struct Case {
    float angle;
    int32_t tag;
  } cases[] = {
      {0, 0},     {45, 0},    {45.01f, 5}, {30, 0},  // the first range wins where both cover
      {60.5f, 5}, {60.6f, 0},                        // beyond the end: nothing covers it
      {70, 9},    {90, 9},    {90.01f, 0}, {-1, 0},
  };
  // An angle that nothing covers gives 0, the same as a range whose tag is 0. The result alone
  // cannot tell 60.6 from 45.
  for (const Case& c : cases) EXPECT_EQ(tags.GetAngleTag(c.angle), c.tag) << c.angle;
  EXPECT_TRUE(tags.HasTag(5));
  EXPECT_TRUE(tags.HasTag(0));
  EXPECT_FALSE(tags.HasTag(7));

  // Loading again appends: the items double, lookups still find the first.
  tags.LoadFromFile(folder / "angles.txt");
  ASSERT_EQ(tags.Count(), 6);
  EXPECT_EQ(tags.GetAngleTag(50), 5);
  // Item 3 is the first item of the second load, the range 0..45 with tag 0.
  EXPECT_EQ(tags.GetAngleTagItem(3)->Tag, 0);

  // A missing file changes nothing, not even the remembered name.
  tags.LoadFromFile(folder / "missing.txt");
  // A failed load raises nothing and gives no result here; a caller notices it by the unchanged
  // count and FileName.
  EXPECT_EQ(tags.Count(), 6);
  EXPECT_EQ(tags.FileName, folder / "angles.txt");
}

TEST(AngleCollisionTags, IndexOperationsOutsideTheRangeDoNothing) {
  TXAngleCollisionTagCollection tags;
  TXAngleCollisionTag* a = tags.Add();
  a->Tag = 3;
  tags.Add()->Tag = 4;
  // With two items, 2 is the first index past the end.
  for (int32_t index : {-1, 2, 1000}) {
    tags.DeleteTag(index);
    EXPECT_EQ(tags.GetAngleTagItem(index), nullptr) << index;
  }
  EXPECT_EQ(tags.Count(), 2);
  tags.DeleteTag(0);
  ASSERT_EQ(tags.Count(), 1);
  // Deleting moves the later items down by one, so the former item 1 is now item 0. Indexes held
  // from before the call name other items afterwards.
  EXPECT_EQ(tags.GetAngleTagItem(0)->Tag, 4);
}

TEST(AngleCollisionTags, SavedTagsLoadBackInOrder) {
  TempFolder folder;
  TXAngleCollisionTagCollection tags;
  // 33.3 and 0.001 have no exact binary form, so they show whether the text carries enough digits
  // to give back the same float. The last range is negative at its start.
  const float values[][2] = {{0, 33.3f}, {33.3f, 61.25f}, {-5, 1e-3f}};
  for (int i = 0; i < 3; ++i) {
    TXAngleCollisionTag* t = tags.Add();
    t->StartAngle = values[i][0];
    t->EndAngle = values[i][1];
    // The tags fall, 30, 20, 10, so a save or load that sorted the items by tag would change the
    // order.
    t->Tag = 10 * (3 - i);
  }
  tags.FileName = "kept.txt";
  // Folders are made as needed.
  ASSERT_TRUE(tags.SaveToFile(folder / "sub/angles.txt"));
  // Saving does not take over the path as loading does; FileName keeps the name it had.
  EXPECT_EQ(tags.FileName, "kept.txt");
  EXPECT_NE(ReadWholeFile(folder / "sub/angles.txt").find("EndAngle = 61.25"), std::string::npos);

  TXAngleCollisionTagCollection back;
  back.LoadFromFile(folder / "sub/angles.txt");
  EXPECT_EQ(Rows(back), Rows(tags));
  // Rows rounds to six decimals, so the floats are compared here once more, bit for bit in effect:
  // the saved text must lead back to the same value.
  for (int32_t i = 0; i < back.Count(); ++i) {
    EXPECT_EQ(back.GetAngleTagItem(i)->StartAngle, tags.GetAngleTagItem(i)->StartAngle);
    EXPECT_EQ(back.GetAngleTagItem(i)->EndAngle, tags.GetAngleTagItem(i)->EndAngle);
  }

  // A write that cannot happen is reported: the target is a folder.
  EXPECT_FALSE(tags.SaveToFile(folder / "sub"));
  EXPECT_FALSE(tags.SaveToStream(nullptr));
}

TEST(TileCollisionTags, BlockNamesMatchIgnoringCaseAndUnknownBlocksGiveZero) {
  TempFolder folder;
  WriteWholeFile(folder / "tiles.txt",
                 "section.begin\n   TileBlock = Deep Water\n   Tag = 4\nsection.end\n"
                 "section.begin\n   TileBlock = DEEP WATER\n   Tag = 6\nsection.end\n"
                 "section.begin\n   Tag = 2\nsection.end\n"
                 "section.begin\n   TileBlock = Lava\nsection.end\n");
  TXTileCollisionTagCollection tags;
  tags.LoadFromFile(folder / "tiles.txt");
  // Sections that lack a key still make an item, which is why four sections give four items.
  ASSERT_EQ(tags.Count(), 4);
  EXPECT_EQ(tags.FileName, folder / "tiles.txt");

  struct Case {
    const char* block;
    int32_t tag;
  } cases[] = {{"deep water", 4}, {"Deep Water", 4}, {"Lava", 0}, {"Grass", 0}, {"", 2}};
  // Of the two Deep Water blocks the first wins, so the answer is 4 and not 6. The section without
  // TileBlock is found under the empty name and gives 2. Lava has no Tag and gives 0, the same as
  // the unknown Grass.
  for (const Case& c : cases) EXPECT_EQ(tags.GetTileTag(c.block), c.tag) << c.block;
}

TEST(CollisionTags, AssignCopiesFromTheSameClassOnly) {
  TXAngleCollisionTagCollection angles;
  TXAngleCollisionTag* a = angles.Add();
  a->StartAngle = 1, a->EndAngle = 2, a->Tag = 3;
  TXAngleCollisionTag* b = angles.Add();
  b->Assign(a);
  EXPECT_EQ(Rows(angles), "1.000000..2.000000=3 1.000000..2.000000=3 ");

  TXTileCollisionTagCollection tiles;
  TXTileCollisionTag* t = tiles.Add();
  t->TileBlock = "Rock", t->Tag = 8;
  // The classes differ, so b keeps the 3 it took from a; the 8 of the tile tag must not reach it.
  b->Assign(t);  // another class: ignored, no exception
  EXPECT_EQ(b->Tag, 3);
  TXTileCollisionTag* u = tiles.Add();
  u->Assign(t);
  EXPECT_EQ(u->TileBlock, "Rock");
  EXPECT_EQ(u->Tag, 8);

  // The collection's Assign copies through the items' Assign.
  TXAngleCollisionTagCollection copy;
  // Starting from an empty collection, the copy has to create its items before it can fill them.
  copy.Assign(&angles);
  EXPECT_EQ(Rows(copy), Rows(angles));
}

TEST(CollisionTags, SampleFilesBlockSandAndSteepSlopes) {
  const std::string folder = std::string(ENGINE_SOURCE_DIR) + "/samples/data/terrain/";
  TXTileCollisionTagCollection tiles;
  tiles.LoadFromFile(folder + "tilecollisiontags.txt");
  EXPECT_EQ(tiles.GetTileTag("SAND"), 3);
  EXPECT_EQ(tiles.GetTileTag("Grass"), 0);

  TXAngleCollisionTagCollection angles;
  angles.LoadFromFile(folder + "anglecollisiontags.txt");
  ASSERT_EQ(angles.Count(), 2);
  // The tag 0 at 12 and 35 could also come from an angle that no range covers. The 2 at 50 is what
  // proves that the file was read.
  EXPECT_EQ(angles.GetAngleTag(12), 0);
  EXPECT_EQ(angles.GetAngleTag(35), 0);
  EXPECT_EQ(angles.GetAngleTag(50), 2);
  EXPECT_TRUE(angles.HasTag(2));
}
