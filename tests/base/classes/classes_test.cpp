/*
 * Checks printf-style formatting, a memory stream and a string list against fixed results, errors
 * included; each test builds its own objects, so no state passes between them.
 */
#include "base/classes/classes.h"

#include <gtest/gtest.h>

#include "base/classes/format.h"

using namespace engine;

TEST(Format, TableOfForms) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Format("%3d ", 7), "  7 "},       {Format("%d|%s", -12, "ab"), "-12|ab"},
      {Format("%.2f", 3.14159), "3.14"}, {Format("%08x", 0xBEEF), "0000beef"},
      {Format("%X", -1), "FFFFFFFF"},    {Format("%-4s|", "a"), "a   |"},
      {Format("100%%"), "100%"},         {Format("%.3d", 5), "005"},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_THROW(Format("%d"), EConvertError);
  EXPECT_THROW(Format("%d", "text"), EConvertError);
}

TEST(MemoryStream, WriteSeekReadAndShortReads) {
  TMemoryStream m;
  m.WriteValue<int32_t>(0x01020304);
  m.WriteBuffer("abc", 3);
  EXPECT_EQ(m.Size(), 7);
  m.SetPosition(0);
  EXPECT_EQ(m.ReadValue<int32_t>(), 0x01020304);
  char buf[8] = {};
  // Three bytes are left after the 4-byte integer, so Read asked for 8 returns 3. ReadBuffer below
  // has no short answer and throws instead.
  EXPECT_EQ(m.Read(buf, 8), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
}

TEST(StringList, SortedCaseInsensitiveWithValues) {
  TStringList l;
  l.SetSorted(true);
  l.Add("beta");
  l.Add("Alpha");
  l.Add("ALPHA");  // ignored duplicate
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0], "Alpha");
  EXPECT_EQ(l.IndexOf("BETA"), 1);

  TStringList v;
  v.SetText("a=1\r\nB=two\nc");
  EXPECT_EQ(v.Count(), 3);
  // Names match in any letter case, and SetValue changes the line in place, keeping the order.
  EXPECT_EQ(v.Values("b"), "two");
  v.SetValue("a", "9");
  EXPECT_EQ(v.Text(), "a=9\r\nB=two\r\nc\r\n");
}
