// The wide-string list and the wide-text routines.
#include "scene/text/widestrings.h"

#include <gtest/gtest.h>

#include "base/files/texthelpers.h"

using namespace engine;

TEST(WideStrings, ListSlotsObjectsAndLookups) {
  TWideStrings list;
  TObject a, b;
  list.Add(u"one");
  list.AddObject(u"Two", &a);
  list.Add(u"three");
  EXPECT_EQ(list.Get(5), u"");  // out of range reads empty
  EXPECT_EQ(list.Get(-1), u"");
  list.Put(5, u"four");  // out of range appends
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(3), u"four");
  list.Put(0, u"ONE");
  EXPECT_EQ(list.Get(0), u"ONE");
  EXPECT_EQ(list.IndexOf(u"two"), -1);  // case counts
  EXPECT_EQ(list.IndexOf(u"Two"), 1);
  EXPECT_EQ(list.IndexOfObject(&a), 1);
  EXPECT_EQ(list.GetObject(7), nullptr);
  list.PutObject(9, &b);  // appends an empty text with the object
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Get(4), u"");
  EXPECT_EQ(list.IndexOfObject(&b), 4);
  list.AddEmptySlot();  // an empty slot stays empty and reads empty
  list.Put(5, u"x");
  list.PutObject(5, &a);
  EXPECT_EQ(list.Get(5), u"");
  EXPECT_EQ(list.GetObject(5), nullptr);
  list.Delete(1);
  list.Delete(42);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.IndexOfObject(&a), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(WideStrings, PositionsAndCopies) {
  EXPECT_EQ(WidePos(u"b", u"abcb"), 2);
  EXPECT_EQ(WidePos(u"", u"abc"), 0);
  EXPECT_EQ(WidePos(u"x", u""), 0);
  EXPECT_EQ(WidePosEx(u"b", u"abcb", 3), 4);
  EXPECT_EQ(WidePosEx(u"b", u"abcb", 4), 0);  // offset at the length finds nothing
  EXPECT_EQ(WidePosEx(u"b", u"abcb", 0), 0);
  EXPECT_EQ(WideCopy(u"abcdef", 2, 3), u"bcd");
  EXPECT_EQ(WideCopy(u"abcdef", 5, 9), u"ef");
  EXPECT_EQ(WideCopy(u"abcdef", 7, 1), u"");
  EXPECT_TRUE(WideIsSpace(0) && WideIsSpace(9) && WideIsSpace(32));
  EXPECT_FALSE(WideIsSpace(u'a') || WideIsSpace(10));
  EXPECT_EQ(WideLastChar(u""), 0);
  EXPECT_EQ(WideLastChar(u"ab"), u'b');
  EXPECT_EQ(WideUpperCase(u"aZ\u00e9\u0434\u0451"), u"AZ\u00c9\u0414\u0401");
}

TEST(WideStrings, ReplaceTable) {
  struct Case {
    const char16_t *s, *from, *to;
    bool wholeWord;
    uint8_t flags;
    const char16_t* result;
  } cases[] = {
      {u"ab cab ab", u"ab", u"x", true, rfReplaceAll, u"x cab x"},
      {u"AB cab ab", u"ab", u"x", true, rfReplaceAll | rfIgnoreCase, u"x cab x"},
      {u"AB cab ab", u"ab", u"x", true, rfReplaceAll, u"AB cab x"},
      {u"ab cab ab", u"ab", u"x", false, rfReplaceAll, u"x cx x"},
      {u"ab cab ab", u"ab", u"x", false, 0, u"x cab ab"},
      {u"cab ab", u"ab", u"x", true, 0, u"cab x"},
      {u"abab", u"ab", u"x", true, rfReplaceAll, u"abab"},
      {u"ab ab", u"ab", u"ab ab", true, rfReplaceAll, u"ab ab ab ab"},
      {u"none", u"zz", u"x", false, rfReplaceAll, u"none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WideStringReplace(c.s, c.from, c.to, c.wholeWord, c.flags), c.result)
        << std::string(c.s, c.s + std::char_traits<char16_t>::length(c.s));
}

// Text from other programs comes as UTF-8: valid text comes back as the
// wide text it was written from; every byte that starts no valid sequence
// gives one U+FFFD and the bytes after it are read again.
TEST(WideStrings, Utf8AsWideText) {
  for (const std::u16string& wide : {std::u16string(u"Ulmar"), AnsiToWide("Caf\xe9 \xa9"),
                                     std::u16string(u"\u0414\u043e\u20ac\uffff"), std::u16string(u"\U0001F3F0x")})
    EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
  struct Case {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"a\x80"
       "b",
       u"a\ufffdb"},        // a stray continuation
      {"\xc3", u"\ufffd"},  // cut at the end
      {"\xe2\x82"
       "x",
       u"\ufffd\ufffdx"},                                 // cut before another character
      {"\xc0\xaf", u"\ufffd\ufffd"},                      // an overlong slash
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},            // a surrogate's code
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {"\xff", u"\ufffd"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8.size();
  EXPECT_EQ(WideToAnsi(Utf8ToWide("Caf\xc3\xa9 \xe2\x82\xac")), "Caf\xe9 ?");
}
