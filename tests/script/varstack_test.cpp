// The state machine's variable stack: lookups, the line form, the tree
// forms and the binary record.
#include <gtest/gtest.h>

#include "base/generalhelpers.h"
#include "script/varstack.h"

namespace engine {
namespace {

std::vector<std::string> Lines(const TXStateMachineStack& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.GetCount(); ++i) out.push_back(s.GetLineByIndex(i) + "/" + std::to_string(s.GetKindByIndex(i)));
  return out;
}

TEST(VariableStack, LookupsRunFromTheNewestEntryIgnoringCase) {
  TXStateMachineStack s;
  s.AddValue("a", "1");
  s.AddValue("", "x");
  s.AddValue("", "y");  // empty names always append
  s.Items.push_back({"A", "4", 1});
  EXPECT_EQ(s.GetCount(), 4);
  EXPECT_EQ(s.IndexOfName("a"), 3);
  EXPECT_EQ(s.GetValueByName("A"), "4");
  EXPECT_EQ(s.IndexOfName("b"), -1);
  s.SetValueByName("a", "5");  // updates the newest, kind becomes 3
  EXPECT_EQ(Lines(s), (std::vector<std::string>{"a=1/3", "=x/3", "=y/3", "A=5/3"}));
  s.SetValueByName("b", "6");
  EXPECT_EQ(s.GetLineByIndex(4), "b=6");

  // Out of range: getters empty or 0, setters ignored.
  for (int bad : {-1, 5, 1000}) {
    EXPECT_EQ(s.GetNameByIndex(bad), "");
    EXPECT_EQ(s.GetValueByIndex(bad), "");
    EXPECT_EQ(s.GetLineByIndex(bad), "");
    EXPECT_EQ(s.GetKindByIndex(bad), 0);
    s.SetValueByIndex(bad, "z");
    s.SetNameByIndex(bad, "z");
    s.DeleteByIndex(bad);
  }
  EXPECT_EQ(s.GetCount(), 5);
  s.DeleteByIndex(0);
  EXPECT_EQ(s.GetNameByIndex(0), "");
  EXPECT_EQ(s.GetValueByIndex(0), "x");
}

TEST(VariableStack, AddLineSplitsAtTheFirstEqualsSign) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"a=b=c", "a", "b=c"}, {"plain", "plain", ""}, {"=v", "", "v"}, {"k=", "k", ""}, {"", "", ""},
  };
  for (const auto& c : cases) {
    TXStateMachineStack s;
    int i = s.AddLine(c.line);
    EXPECT_EQ(s.GetNameByIndex(i), c.name) << c.line;
    EXPECT_EQ(s.GetValueByIndex(i), c.value) << c.line;
  }
  TXStateMachineStack s;
  s.AddLine("k=1");
  s.AddLine("K=2");  // merged, later wins
  EXPECT_EQ(Lines(s), std::vector<std::string>{"k=2/3"});
}

TEST(VariableStack, BinaryRecordRoundTripsVariablesKindsAndTree) {
  TXStateMachineStack s;
  s.AddValue("Health", "100");
  s.AddValue("", "unnamed");
  s.AddValue("Path", "a=b");
  s.Items[0].Kind = 1;
  s.Items[2].Kind = 2;
  s.GetParser()->WriteString("Inventory.Sword", "1");
  s.GetParser()->WriteString("Inventory.Shield", "2");

  TMemoryStream stream;
  s.WriteToStream(stream);
  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadValue<int32_t>(), 0x10003);
  stream.SetPosition(0);

  TXStateMachineStack back;
  back.GetParser()->WriteString("Old", "x");
  back.AddValue("Old", "x");
  back.ReadFromStream(stream);
  EXPECT_EQ(stream.Remaining(), 0);
  EXPECT_EQ(Lines(back), Lines(s));
  ASSERT_NE(back.Parser(), nullptr);
  EXPECT_EQ(back.Parser()->ReadString("Inventory.Shield", ""), "2");
  EXPECT_FALSE(back.Parser()->HasPath("Old"));

  // Without children the tree is not written, and reading drops it.
  TXStateMachineStack bare;
  bare.GetParser();
  TMemoryStream s2;
  bare.WriteToStream(s2);
  EXPECT_EQ(s2.Size(), 4);
  s2.SetPosition(0);
  back.ReadFromStream(s2);
  EXPECT_EQ(back.GetCount(), 0);
  EXPECT_EQ(back.Parser(), nullptr);
}

TEST(VariableStack, BadRecordsAreRejectedOrBounded) {
  // The count is a signed 16-bit number: 0x8000 reads as negative, nothing.
  TMemoryStream negative;
  negative.WriteValue<int32_t>(0x8000);
  negative.SetPosition(0);
  TXStateMachineStack s;
  s.ReadFromStream(negative);
  EXPECT_EQ(s.GetCount(), 0);

  // A record that ends early keeps what was read and raises a read error.
  TMemoryStream truncated;
  truncated.WriteValue<int32_t>(3);
  StreamWriteString(&truncated, "a=1");
  truncated.WriteValue<uint8_t>(2);
  StreamWriteString(&truncated, "b=2");
  truncated.SetPosition(0);
  EXPECT_THROW(s.ReadFromStream(truncated), EReadError);
  EXPECT_EQ(Lines(s), (std::vector<std::string>{"a=1/2", "b=2/3"}));

  // Equal names (ignoring case) update the newest entry and keep its name;
  // empty names always append. The same in a short record and in a long
  // one (behind distinct leading names).
  for (int leading : {0, 40}) {
    SCOPED_TRACE(leading);
    TMemoryStream repeated;
    repeated.WriteValue<int32_t>(leading + 5);
    std::vector<std::string> expected;
    for (int i = 0; i < leading; ++i) {
      StreamWriteString(&repeated, "v" + std::to_string(i) + "=" + std::to_string(i));
      repeated.WriteValue<uint8_t>(1);
      expected.push_back("v" + std::to_string(i) + "=" + std::to_string(i) + "/1");
    }
    for (const char* line : {"Gold=1", "=x", "GOLD=2", "=y", "Wood=3"}) {
      StreamWriteString(&repeated, line);
      repeated.WriteValue<uint8_t>(2);
    }
    repeated.SetPosition(0);
    s.ReadFromStream(repeated);
    for (const char* line : {"Gold=2/2", "=x/2", "=y/2", "Wood=3/2"}) expected.push_back(line);
    EXPECT_EQ(Lines(s), expected);
  }

  // A length beyond the record's end is refused before any allocation.
  TMemoryStream huge;
  huge.WriteValue<int32_t>(1);
  huge.WriteValue<int32_t>(0x7FFFFFF0);
  huge.SetPosition(0);
  EXPECT_THROW(s.ReadFromStream(huge), EReadError);

  // More variables than the header can count: nothing is written.
  TXStateMachineStack big;
  for (int i = 0; i <= TXStateMachineStack::kMaxStreamCount; ++i) big.AddValue("", "");
  TMemoryStream out;
  EXPECT_THROW(big.WriteToStream(out), EWriteError);
  EXPECT_EQ(out.Size(), 0);
  big.DeleteByIndex(0);
  big.WriteToStream(out);
  out.SetPosition(0);
  s.ReadFromStream(out);
  EXPECT_EQ(s.GetCount(), TXStateMachineStack::kMaxStreamCount);
}

TEST(VariableStack, AssignFromMakesAnIndependentCopy) {
  TXStateMachineStack source;
  source.AddValue("a", "1");
  source.GetParser()->WriteString("x", "1");
  source.GetParser()->WriteString("x.y", "2");
  TXStateMachineStack copy;
  copy.AssignFrom(source);
  copy.SetValueByName("a", "2");
  copy.GetParser()->WriteString("x.y", "3");
  EXPECT_EQ(source.GetValueByName("a"), "1");
  EXPECT_EQ(source.Parser()->ReadString("x.y", ""), "2");
  EXPECT_EQ(copy.Parser()->ReadString("x.y", ""), "3");

  TXStateMachineStack empty;
  copy.AssignFrom(empty);
  EXPECT_EQ(copy.GetCount(), 0);
  EXPECT_EQ(copy.Parser(), nullptr);
}

TEST(VariableStack, TreeForms) {
  TXStateMachineStack s;
  s.AddValue("Name", "Orc");
  s.AddValue("Level", "3");
  TKRTParserStruct flat;
  s.WriteToParser(&flat);
  TXStateMachineStack back;
  back.ReadFromParser(&flat);
  EXPECT_EQ(Lines(back), Lines(s));

  // A dotted name lands in a nested node and does not come back as written.
  s.AddValue("Stats.Speed", "7");
  TKRTParserStruct nested;
  s.WriteToParser(&nested);
  EXPECT_EQ(nested.ReadString("Stats.Speed", ""), "7");
  back.ReadFromParser(&nested);
  EXPECT_FALSE(back.ValueExists("Stats.Speed"));

  // The pair form: names are the values of "Names", values found in
  // "Values" at the path of each child's name.
  TKRTParserStruct pair;
  pair.WriteString("Names.N0", "Gold");
  pair.WriteString("Names.N1", "Wood");
  pair.WriteString("Values.N0", "50");
  back.ReadFromParser(&pair);
  EXPECT_EQ(Lines(back), (std::vector<std::string>{"Gold=50/3", "Wood=/3"}));

  delete pair.FindPath("Values");
  pair.WriteString("Other.N0", "1");
  back.ReadFromParser(&pair);
  EXPECT_EQ(back.GetCount(), 0);
  back.ReadFromParser(nullptr);
  EXPECT_EQ(back.GetCount(), 0);
}

}  // namespace
}  // namespace engine
