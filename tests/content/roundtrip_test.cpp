// Every slot written and read back in the tree form and the binary form, the
// binary layouts other code relies on, and binary records that are
// truncated or carry impossible counts and values.
#include <gtest/gtest.h>

#include <cstring>

#include "base/classes/format.h"
#include "content/properties/cmds.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content_fixture.h"
#include "render/images/color.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

// Equal to PropertySlotCount, so the loops bounded by it visit the same slots as the loop in
// EverySlotWritesReadsAndWritesTheSameBytes, which uses PropertySlotCount directly.
constexpr int kLookSlots = PropertySlotCount;

// Tests compare against values in this file: two mesh materials, two mesh-children entries, two
// commands and a mask three rows high. Changing it means changing those expectations too.
std::string KnightFile() { return std::string(ENGINE_TEST_DATA) + "/knight.txt"; }

// Overwrites in place, so the record keeps its length and later fields keep their offsets. This
// needs offset + with.size() to lie within the record: past the end, std::string::replace would
// lengthen it instead, and an offset beyond the size throws std::out_of_range.
void Patch(std::string& bytes, size_t offset, std::string_view with) { bytes.replace(offset, with.size(), with); }

}  // namespace

TEST(PropertyRoundTrip, AWholeDefinitionSavesLoadsAndSavesToTheSameText) {
  TXProperties def;
  def.LoadFromFile(KnightFile());
  TXProperties fresh;
  // A slot still at its defaults would pass the comparisons below even if none of its values were
  // saved, so each slot must first differ from a fresh definition.
  for (int i = 0; i < kLookSlots; ++i)
    ASSERT_NE(SectionText(*def.GetProperty(TXPropertySlot(i))), SectionText(*fresh.GetProperty(TXPropertySlot(i))))
        << "the fixture leaves slot " << i + 1 << " at its defaults";

  // Definitions are compared through their saved text, so a value lost in saving or loading shows
  // up as a difference between the first and second save.
  std::string text = DefinitionText(def);
  TXProperties again;
  LoadDefinitionBytes(again, text);
  EXPECT_EQ(DefinitionText(again), text);

  // The binary document form loads the same way.
  TKRTParserEx doc;
  // Saved from the original definition, not from the reloaded one, so this half does not depend on
  // the text load having worked.
  SaveDefinition(def, doc);
  TXProperties fromBinary;
  LoadDefinitionBytes(fromBinary, DocumentBinary(doc));
  EXPECT_EQ(DefinitionText(fromBinary), text);
}

TEST(PropertyRoundTrip, EverySlotWritesReadsAndWritesTheSameBytes) {
  TXProperties def;
  def.LoadFromFile(KnightFile());
  // Starts at the defaults and receives one slot per pass, so values that match the knight's can
  // only have come from the stream.
  TXProperties read;
  for (int i = 0; i < PropertySlotCount; ++i) {
    SCOPED_TRACE(i + 1);
    auto slot = TXPropertySlot(i);
    std::string bytes = RecordBytes(*def.GetProperty(slot));
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position at the end of the stream; without the rewind the read would find
    // no bytes left.
    m.SetPosition(0);
    read.GetProperty(slot)->ReadFromStream(&m);
    // Equal bytes alone would not reveal a reader that stops early. Where records follow one
    // another in a stream, leftover bytes would put the next record out of step.
    EXPECT_EQ(m.Position(), m.Size()) << "the record is read to its end";
    EXPECT_EQ(RecordBytes(*read.GetProperty(slot)), bytes);
    // The tree form catches a field that both the binary writer and the binary reader skip: the
    // bytes would still agree, but the text would not.
    EXPECT_EQ(SectionText(*read.GetProperty(slot)), SectionText(*def.GetProperty(slot)));
  }
}

TEST(PropertyRoundTrip, BinaryLayouts) {
  // The collision volume: fields in their stream order, not their key order.
  TXCollisionMeshProperty mesh(nullptr);
  LoadSection(mesh,
              "Enabled = True\nDetection = True\nPriority = 7\nCollidedStateName = Hit\nUncollidedStateName = Free\n"
              "BoundingMode = cbmSphere\nBoundingSpace = cbsAbs\nCIMaxCollideCounter = 6\nBVTestEnabled = True\n"
              "BVTestShpereRadius = 2\nBVUseTrackNode = True");
  // The bytes {1, 0, 1} after the two names are mode, data and space: cbmSphere is 1, the data
  // stays 0 because the section does not set it, and cbsAbs is 1. The six floats are likewise
  // values the section leaves alone.
  std::string head = Bytes({1, 0, 1, 0}) + Int32(7) + Text("Hit") + Text("Free") + Bytes({1, 0, 1}) + Float(-0.5f) +
                     Float(-0.5f) + Float(-0.5f) + Float(0.5f) + Float(0.5f) + Float(0.5f);
  std::string tail = Int32(6) + Bytes({1}) + Float(2) + Bytes({0, 1});
  std::string bytes = RecordBytes(mesh);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  // Head and tail are matched separately, so whatever lies between them is not checked here.
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

  // The actor: one flags byte, bit 0 RandomMeshName, bit 1
  // UseParentTLFToPosition.
  TXActorProperty actor(nullptr);
  actor.Enabled = true;
  actor.LODActorName = "k";
  actor.DefaultMeshName = "m";
  actor.SetUseableMesh(0, true);
  // Setting index 1 to false still counts towards the length: the record below ends with a length
  // of 2 and the cells 1, 0.
  actor.SetUseableMesh(1, false);
  struct {
    bool random, parent;
    // The expected byte is random + 2 * parent, so both set gives 1 + 2 = 3.
    int flags;
  } flagCases[] = {{true, false, 1}, {false, true, 2}, {true, true, 3}};
  for (const auto& c : flagCases) {
    actor.RandomMeshName = c.random;
    actor.UseParentTLFToPosition = c.parent;
    EXPECT_EQ(RecordBytes(actor), Bytes({1, 0}) + Text("k") + Bytes({c.flags}) + Text("m") + Int32(2) + Bytes({1, 0}));
  }

  // The selection colour: alpha, blue, green, red.
  TXSelectionProperty selection(nullptr);
  selection.SelectionColor().SetRGBA(0.1f, 0.2f, 0.3f, 0.4f);
  std::string colour = Float(0.4f) + Float(0.3f) + Float(0.2f) + Float(0.1f);
  std::string selectionBytes = RecordBytes(selection);
  // The sum skips the fields before the colour: 2 + 1 + 4 + 4 + 1 + 1 + 4 = 17 bytes. The 16 taken
  // after that are four floats. A field added ahead of the colour changes this sum.
  EXPECT_EQ(selectionBytes.substr(2 + 1 + 4 + 4 + 1 + 1 + 4, 16), colour);
  TXSelectionProperty selectionRead(nullptr);
  // Reading into a second property shows that the reader undoes the same component order; a
  // matching writer alone would not prove it.
  ReadRecord(selectionRead, selectionBytes);
  EXPECT_EQ(Components(selectionRead.SelectionColor().Color()), (V4{0.1f, 0.2f, 0.3f, 0.4f}));

  // The placement offset: AutoExt last.
  TXOffsetProperty offset(nullptr);
  LoadSection(offset, "AutoExt = True\nOffsetCollideOption = ocoWater\nAutoPlateauTerrainRadius = 2");
  // Enabled is not in the section, so the record starts with 0. After the three floats, the middle
  // byte of {0, 1, 0} is ocoWater, at offset 2 + 12 + 1 = 15, which is the offset the
  // impossible-value cases patch.
  EXPECT_EQ(RecordBytes(offset),
            Bytes({0, 0}) + Float(0) + Float(0) + Float(0) + Bytes({0, 1, 0}) + Float(2) + Bytes({0, 0, 1}));

  // The mask: rows, columns, then the cells row by row.
  TXCollisionMask mask(2, 3);
  mask.SetCell(0, 1, 1);
  // With three columns, cell (row, column) is byte row * 3 + column after the two counts: (0, 1)
  // is byte 1 and (1, 2) is byte 5.
  mask.SetCell(1, 2, 1);
  TMemoryStream m;
  mask.SaveToStream(&m);
  EXPECT_EQ(StreamBytes(m), Int32(2) + Int32(3) + Bytes({0, 1, 0, 0, 0, 1}));
}

TEST(PropertyRoundTrip, TruncatedRecordsRaiseReadErrors) {
  TXProperties def;
  def.LoadFromFile(KnightFile());
  // Reused for every cut, so it may hold values from earlier partial reads; each read must raise
  // the error whatever the target already contains.
  TXProperties target;
  for (int i = 0; i < kLookSlots; ++i) {
    auto slot = TXPropertySlot(i);
    std::string bytes = RecordBytes(*def.GetProperty(slot));
    // Runs from the empty record to one byte short of the whole. No trailing field may therefore
    // be treated as optional, and the full length is left out because it reads without error.
    for (size_t n = 0; n < bytes.size(); ++n)
      EXPECT_THROW(ReadRecord(*target.GetProperty(slot), bytes.substr(0, n)), EReadError)
          << "slot " << i + 1 << " cut to " << n << " of " << bytes.size() << " bytes";
  }
}

TEST(PropertyRoundTrip, ImpossibleCountsAndValuesRaiseReadErrors) {
  // The offsets noted here hold for default properties, whose empty strings take only their
  // four-byte length. A new field or a non-empty default ahead of an offset shifts it, and the
  // patch would then hit another field.
  std::string stringRecord = RecordBytes(TXStringProperty(nullptr));             // list count at 14
  std::string actorRecord = RecordBytes(TXActorProperty(nullptr));               // array length at 11
  std::string materialRecord = RecordBytes(TXMaterialProperty(nullptr));         // element count at 2
  std::string maskRecord = RecordBytes(TXCollisionMaskProperty(nullptr));        // rows at 18, columns at 22,
                                                                                 // options from 37
  std::string meshRecord = RecordBytes(TXCollisionMeshProperty(nullptr));        // bounding enums from 16
  std::string animationRecord = RecordBytes(TXFrameAnimationProperty(nullptr));  // mode at 6, sync at 7,
                                                                                 // offsets at 17, 18
  std::string offsetRecord = RecordBytes(TXOffsetProperty(nullptr));             // collide option at 15
  std::string selectionRecord = RecordBytes(TXSelectionProperty(nullptr));       // option at 2
  std::string decalRecord = RecordBytes(TXDecalProperty(nullptr));               // list count at 8
  std::string pfxRecord = RecordBytes(TXPFXProperty(nullptr));                   // behaviour node's name length at 18
  // One entry of one child: children count at 8, the child's mesh list
  // count at 27, its option at 40; entry count at 2.
  TXAutoChildrenProperty children(nullptr);
  // An empty collection would write no child fields, so one entry with one child is needed for the
  // nested count and option to exist in the record.
  children.AddMeshChildren()->AddChildProperty();
  std::string childrenRecord = RecordBytes(children);
  // One command: command count at 6, its first list count at 33.
  TXCmdsProperty cmds(nullptr);
  cmds.Cmds.AddCmd();
  std::string cmdsRecord = RecordBytes(cmds);

  struct Case {
    const char* what;
    TXPropertySlot slot;
    // Each case owns a copy of its record, so patching one leaves the others made from the same
    // bytes unchanged.
    std::string record;
    size_t offset;
    std::string with;
  } cases[] = {
      {"negative classification count", TXPropertySlot::psString, stringRecord, 14, Int32(-1)},
      {"classification count beyond the bytes", TXPropertySlot::psString, stringRecord, 14, Int32(2)},
      {"negative useable-mesh length", TXPropertySlot::psActor, actorRecord, 11, Int32(-3)},
      {"useable-mesh length beyond the bytes", TXPropertySlot::psActor, actorRecord, 11, Int32(1 << 30)},
      {"negative element count", TXPropertySlot::psMaterial, materialRecord, 2, Int32(-1)},
      {"element count beyond the bytes", TXPropertySlot::psMaterial, materialRecord, 2, Int32(1000)},
      {"negative mask rows", TXPropertySlot::psCollisionMask, maskRecord, 18, Int32(-1)},
      {"negative mask columns", TXPropertySlot::psCollisionMask, maskRecord, 22, Int32(-4)},
      // 65536 x 65536 cells is 0 in 32 bits.
      {"mask cells past 32 bits", TXPropertySlot::psCollisionMask, maskRecord, 18, Int32(65536) + Int32(65536)},
      {"mask cells beyond the bytes", TXPropertySlot::psCollisionMask, maskRecord, 18, Int32(5) + Int32(5)},
      {"test type option", TXPropertySlot::psCollisionMask, maskRecord, 37, Bytes({4})},
      {"test priority option", TXPropertySlot::psCollisionMask, maskRecord, 38, Bytes({8})},
      {"classification unit option", TXPropertySlot::psCollisionMask, maskRecord, 39, Bytes({200})},
      {"base-name unit option", TXPropertySlot::psCollisionMask, maskRecord, 44, Bytes({4})},
      {"bounding mode", TXPropertySlot::psCollisionMesh, meshRecord, 16, Bytes({2})},
      {"bounding data", TXPropertySlot::psCollisionMesh, meshRecord, 17, Bytes({2})},
      {"bounding space", TXPropertySlot::psCollisionMesh, meshRecord, 18, Bytes({255})},
      {"animation mode", TXPropertySlot::psFrameAnimation, animationRecord, 6, Bytes({7})},
      {"synchronize option", TXPropertySlot::psFrameAnimation, animationRecord, 7, Bytes({4})},
      {"random cycles offset", TXPropertySlot::psFrameAnimation, animationRecord, 17, Bytes({3})},
      {"random offset", TXPropertySlot::psFrameAnimation, animationRecord, 18, Bytes({3})},
      {"offset collide option", TXPropertySlot::psOffset, offsetRecord, 15, Bytes({4})},
      {"selection option", TXPropertySlot::psSelection, selectionRecord, 2, Bytes({3})},
      {"decal library count", TXPropertySlot::psDecal, decalRecord, 8, Int32(-2)},
      {"decal libraries beyond the bytes", TXPropertySlot::psDecal, decalRecord, 8, Int32(3)},
      {"behaviour node beyond the bytes", TXPropertySlot::psPFX, pfxRecord, 18, Int32(1 << 20)},
      {"negative mesh-children entries", TXPropertySlot::psAutoChildren, childrenRecord, 2, Int32(-1)},
      {"mesh-children entries beyond the bytes", TXPropertySlot::psAutoChildren, childrenRecord, 2, Int32(100)},
      {"children beyond the bytes", TXPropertySlot::psAutoChildren, childrenRecord, 8, Int32(2)},
      {"child mesh names beyond the bytes", TXPropertySlot::psAutoChildren, childrenRecord, 27, Int32(9)},
      {"child option", TXPropertySlot::psAutoChildren, childrenRecord, 40, Bytes({3})},
      {"negative command count", TXPropertySlot::psCmds, cmdsRecord, 6, Int32(-1)},
      {"commands beyond the bytes", TXPropertySlot::psCmds, cmdsRecord, 6, Int32(2)},
      {"command list beyond the bytes", TXPropertySlot::psCmds, cmdsRecord, 33, Int32(50)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXProperties def;
    // Loaded anew for each case, so the checks below start from known contents that differ from
    // those of the patched record.
    def.LoadFromFile(KnightFile());
    // Usually one field changes, but the 65536 x 65536 case writes eight bytes at 18 and so
    // replaces rows and columns together.
    Patch(c.record, c.offset, c.with);
    // Only EReadError passes: a count that led to a failed allocation would raise another
    // exception and fail the case.
    EXPECT_THROW(ReadRecord(*def.GetProperty(c.slot), c.record), EReadError);
    // What was read before the fault may have changed, but nothing that
    // the faulty count or value guards was freed or replaced.
    if (c.slot == TXPropertySlot::psMaterial) {
      EXPECT_EQ(def.MaterialProperty()->MeshMaterialsCount(), 2);
    }
    // Elements and commands are replaced only by a whole record.
    if (c.slot == TXPropertySlot::psAutoChildren) {
      // The record holds one entry with one child while the knight has two of each, so a partly
      // applied read would show as a 1. The assertion stops the test before entry 0 is
      // dereferenced if the count is wrong.
      ASSERT_EQ(def.AutoChildrenProperty()->MeshChildrenCount(), 2);
      EXPECT_EQ(def.AutoChildrenProperty()->GetMeshChildren(0)->ChildCount(), 2);
    }
    if (c.slot == TXPropertySlot::psCmds) {
      ASSERT_EQ(def.CmdsProperty()->Cmds.Count(), 2);
      // The default index is checked as well as the count, since a rebuilt list could have the
      // right length and still lose its default.
      EXPECT_EQ(def.CmdsProperty()->Cmds.DefaultCmdIndex(), 1);
    }
    // Offsets 18 and 22 are the row and column counts. The option cases start at 37, after the
    // mask, which may by then have been replaced by the record's own.
    if (c.slot == TXPropertySlot::psCollisionMask && c.offset <= 22) {
      EXPECT_EQ(def.CollisionMaskProperty()->Mask.Height(), 3);
      // A cell is checked besides the height, so a mask reallocated at the same size but emptied
      // would be noticed.
      EXPECT_EQ(def.CollisionMaskProperty()->Mask.Get(1, 0), 1);
    }
  }
}
