#include "script/symbols/scriptstring.h"
#include "script/symbols/scriptstringslot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace engine {
namespace {

// Every test checks that the strings it made are all freed again.
class ScriptStringTest : public ::testing::Test {
 protected:
  void SetUp() override { start_ = ScriptStringLiveCount(); }
  void TearDown() override { EXPECT_EQ(ScriptStringLiveCount(), start_) << "strings leaked"; }
  int32_t start_ = 0;
};

TEST_F(ScriptStringTest, LayoutHeaderBeforeZeroTerminatedCharacters) {
  TScriptString s("abc");
  const char* chars = s.Data();
  ASSERT_NE(chars, nullptr);
  int32_t header[2];
  std::memcpy(header, chars - 8, 8);
  EXPECT_EQ(header[0], 1);  // reference count
  EXPECT_EQ(header[1], 3);  // length
  EXPECT_EQ(chars[3], 0);
  EXPECT_EQ(ScriptStringLiveCount(), start_ + 1);
}

TEST_F(ScriptStringTest, EmptyIsNull) {
  TScriptString e(""), d;
  EXPECT_EQ(e.Data(), nullptr);
  EXPECT_EQ(d.Data(), nullptr);
  EXPECT_STREQ(e.c_str(), "");
  EXPECT_EQ(TScriptStringRef{}.Length(), 0);
  EXPECT_EQ(ScriptStringLiveCount(), start_);
}

TEST_F(ScriptStringTest, ShareAssignRelease) {
  TScriptString a("hello");
  {
    TScriptString b = a;  // shares
    EXPECT_EQ(a.Data(), b.Data());
    EXPECT_EQ(a.RefCount(), 2);
    TScriptString c("other");
    c = b;  // the old text of c is freed, the shared one counted
    EXPECT_EQ(a.RefCount(), 3);
    EXPECT_EQ(ScriptStringLiveCount(), start_ + 1);
    c = c;  // self-assignment keeps the text
    EXPECT_EQ(c.str(), "hello");
    b.Clear();
    EXPECT_EQ(a.RefCount(), 2);
  }
  EXPECT_EQ(a.RefCount(), 1);
  TScriptString moved = std::move(a);
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(moved.RefCount(), 1);
}

TEST_F(ScriptStringTest, AppendCopiesAndLeavesSharersAlone) {
  TScriptString a("ab");
  TScriptString b = a;
  b.Append("cd");
  EXPECT_EQ(a.str(), "ab");
  EXPECT_EQ(b.str(), "abcd");
  b.Append(b.view());  // appending itself
  EXPECT_EQ(b.str(), "abcdabcd");
  EXPECT_EQ(a.RefCount(), 1);
}

// A text its slot owns alone grows in place with doubling room, so a long
// run of appends moves it only a few times; a shared text is copied and the
// other holder keeps its own characters.
TEST_F(ScriptStringTest, AppendGrowsInPlaceWhenOwnedAlone) {
  TScriptString s;
  int moves = 0;
  const char* last = nullptr;
  std::string expected;
  for (int i = 0; i < 4000; ++i) {
    s.Append(i % 2 ? "b" : "a");
    expected += i % 2 ? 'b' : 'a';
    if (s.Data() != last) ++moves;
    last = s.Data();
    ASSERT_GE(s.Capacity(), s.Length());
  }
  EXPECT_EQ(s.str(), expected);
  EXPECT_LE(moves, 12) << "appends in place double the room";
  TScriptString shared = s;
  s.Append("!");
  EXPECT_EQ(shared.Data(), last) << "the other holder keeps its text";
  EXPECT_EQ(shared.str(), expected);
  EXPECT_EQ(s.str(), expected + "!");
  EXPECT_EQ(shared.RefCount(), 1);
  // Appending itself while growing: the source moves with the block.
  TScriptString t("xyz");
  for (int i = 0; i < 6; ++i) t.Append(t.view());
  EXPECT_EQ(t.Length(), 3 * 64);
  EXPECT_EQ(t.view().substr(0, 6), "xyzxyz");
  EXPECT_EQ(t.view().substr(189), "xyz");
}

// The routines as compiled code calls them, through plain function pointers.
TEST_F(ScriptStringTest, HostRoutinesShareAssignReleaseEmpty) {
  TScriptString var;  // a script variable starts empty
  TScriptString lit("text");
  ScriptStringAssign(&var, lit.Ref());
  EXPECT_EQ(var.Data(), lit.Data());
  EXPECT_EQ(lit.RefCount(), 2);
  ScriptStringAppend(&var, TScriptString("!").Ref());
  EXPECT_EQ(var.str(), "text!");
  EXPECT_EQ(lit.RefCount(), 1);
  ScriptStringAssign(&var, var.Ref());  // x := x
  EXPECT_EQ(var.str(), "text!");
  ScriptStringAssign(&var, TScriptStringRef{});  // := ''
  EXPECT_TRUE(var.Empty());
  ScriptStringAppend(&var, lit.Ref());  // '' + s shares nothing, copies
  EXPECT_EQ(var.str(), "text");
  ScriptStringRelease(&var);
  EXPECT_TRUE(var.Empty());
  ScriptStringRelease(&var);  // releasing an empty string does nothing
}

// A String field of a packed class lies at any byte address: the routines
// work on such a slot without touching the bytes around it (the sanitizer
// build reports any misaligned use of a slot).
TEST_F(ScriptStringTest, HostRoutinesTakeSlotsAtAnyAddress) {
  TScriptString lit("text");
  for (size_t offset = 1; offset < 8; ++offset) {
    alignas(8) unsigned char record[24];
    std::memset(record, 0x5A, sizeof record);
    std::memset(record + offset, 0, sizeof(char*));  // an empty String field
    auto* slot = reinterpret_cast<TScriptString*>(record + offset);
    ScriptStringAssign(slot, lit.Ref());
    EXPECT_EQ(lit.RefCount(), 2);
    ScriptStringAppend(slot, TScriptString("!").Ref());
    EXPECT_EQ(TScriptStringSlot::Peek(slot).view(), "text!") << offset;
    alignas(8) unsigned char copyRecord[16];  // a bitwise copy, then claimed
    auto* copy = reinterpret_cast<TScriptString*>(copyRecord + 8 - offset);
    std::memcpy(static_cast<void*>(copy), static_cast<const void*>(slot), sizeof(char*));
    ScriptStringClaim(copy);
    {
      TScriptStringSlot value(copy);
      EXPECT_EQ(value->RefCount(), 2);
      value->Clear();
    }
    EXPECT_EQ(TScriptStringSlot::Peek(copy).chars, nullptr);
    ScriptStringAssign(slot, lit.Ref());
    EXPECT_EQ(lit.RefCount(), 2);
    ScriptStringRelease(slot);
    EXPECT_EQ(TScriptStringSlot::Peek(slot).chars, nullptr);
    EXPECT_EQ(lit.RefCount(), 1);
    for (size_t i = 0; i < sizeof record; ++i) {
      if (i < offset || i >= offset + sizeof(char*)) {
        EXPECT_EQ(record[i], 0x5A) << offset << " " << i;
      }
    }
  }
}

TEST_F(ScriptStringTest, Comparisons) {
  using Cmp = bool(ENGINE_SCRIPT_CALL*)(TScriptStringRef, TScriptStringRef);
  const Cmp ops[6] = {ScriptStringEqual,     ScriptStringNotEqual, ScriptStringLess,
                      ScriptStringLessEqual, ScriptStringGreater,  ScriptStringGreaterEqual};
  struct Case {
    const char *a, *b;
    bool eq, ne, lt, le, gt, ge;
  } cases[] = {
      {"abc", "abc", 1, 0, 0, 1, 0, 1}, {"abc", "abd", 0, 1, 1, 1, 0, 0}, {"ab", "abc", 0, 1, 1, 1, 0, 0},
      {"", "", 1, 0, 0, 1, 0, 1},       {"", "a", 0, 1, 1, 1, 0, 0},      {"B", "a", 0, 1, 1, 1, 0, 0},
      {"\xE4", "z", 0, 1, 0, 0, 1, 1},  // character codes compare unsigned
  };
  for (const Case& c : cases) {
    TScriptString a(c.a), b(c.b);
    const bool want[6] = {c.eq, c.ne, c.lt, c.le, c.gt, c.ge};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ops[i](a.Ref(), b.Ref()), want[i]) << c.a << " op" << i << " " << c.b;
  }
}

}  // namespace
}  // namespace engine
