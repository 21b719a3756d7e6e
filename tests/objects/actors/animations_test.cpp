// Named animation ranges: the text form of one range and the range file,
// read from memory, from disk and from a pack archive.
#include <gtest/gtest.h>

#include <string>

#include "../../support/pak_writer.h"
#include "../../support/temp_folder.h"
#include "base/files/fileio.h"
#include "objects/actors/animations.h"

namespace engine {
namespace {

// The name and both frames are required. The group is optional and falls back to -1 when it is
// missing, empty or not a number, whereas a bad frame number raises.
TEST(Animation, ParsesItsTextForm) {
  struct Case {
    const char* text;
    const char* name;
    int32_t start, end, group;
  } cases[] = {
      {"\"run\",0,15", "run", 0, 15, -1},   {"\"run\",0,15,2", "run", 0, 15, 2},
      {"walk,3,9,x", "walk", 3, 9, -1},     {"\"die\",20,10,", "die", 20, 10, -1},  // stored as parsed: no clamping
      {"\"hit\", 4,-2,7", "hit", 4, -2, 7},                                         // leading blanks and signs convert
      {"\"a\"b\",1,2,3", "a\"b", 1, 2, 3},  // only the quote before the comma goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TXAnimation a;
    // Writes the fields directly instead of using the setters, so an end below the start, as in
    // 20..10, survives parsing.
    a.SetAsString(c.text);
    EXPECT_EQ(a.Name, c.name);
    EXPECT_EQ(a.StartFrame, c.start);
    EXPECT_EQ(a.EndFrame, c.end);
    EXPECT_EQ(a.AAGroup, c.group);
  }
}

// AsString always writes the quotes and the group, so its text reads back to the same range.
TEST(Animation, TextFormRoundTripsAndBadFramesRaise) {
  TXAnimation a;
  a.Name = "Attack Left";
  a.StartFrame = 40;
  a.EndFrame = 55;
  a.AAGroup = 3;
  EXPECT_EQ(a.AsString(), "\"Attack Left\",40,55,3");
  TXAnimation b;
  b.SetAsString(a.AsString());
  EXPECT_EQ(b.AsString(), a.AsString());

  // In turn: a start that is no number, an empty end, a missing end, a bare name, empty text, and
  // an end with a trailing blank. Leading blanks convert, but trailing ones do not.
  for (const char* bad : {"\"run\",x,15", "\"run\",0,", "\"run\",0", "run", "", "\"run\",0,15 ,2"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(b.SetAsString(bad), EConvertError);
    EXPECT_EQ(b.AsString(), a.AsString()) << "a refused text leaves the range as it was";
  }
}

// Each setter moves the other bound instead of refusing: start 12 lifts the end from 10 to 12, and
// end 5 lowers the start to 5. A negative start becomes 0 and leaves the end alone.
TEST(Animation, SettersKeepTheRangeForward) {
  TXAnimation a;
  a.SetEndFrame(10);
  a.SetStartFrame(12);
  EXPECT_EQ(a.StartFrame, 12);
  EXPECT_EQ(a.EndFrame, 12);
  a.SetEndFrame(5);
  EXPECT_EQ(a.StartFrame, 5);
  a.SetStartFrame(-3);
  EXPECT_EQ(a.StartFrame, 0);
  EXPECT_EQ(a.EndFrame, 5);
}

// The first line is skipped whatever it says, and the second gives the most ranges to read. The
// text may end earlier without an error, and lines beyond the count are not parsed, so "not read"
// does no harm.
TEST(Animations, ReadsTheCountedLinesWithAnyLineEnding) {
  struct Case {
    const char* what;
    std::string text;
    int count;
  } cases[] = {
      {"CR LF", "AAF\r\n2\r\n\"walk\",0,7\r\n\"run\",8,15,1\r\n", 2},
      {"LF", "AAF\n2\n\"walk\",0,7\n\"run\",8,15,1", 2},
      {"CR", "AAF\r2\r\"walk\",0,7\r\"run\",8,15,1\r", 2},
      {"LF CR", "AAF\n\r2\n\r\"walk\",0,7\n\r\"run\",8,15,1\n\r", 2},
      {"fewer lines than counted", "AAF\r\n5\r\n\"walk\",0,7\r\n\"run\",8,15,1\r\n", 2},
      {"more lines than counted", "AAF\r\n1\r\n\"walk\",0,7\r\nnot read\r\n", 1},
      {"another header", "ANIM\r\n2\r\n\"walk\",0,7\r\n\"run\",8,15,1\r\n", 2},
      {"negative count", "AAF\r\n-4\r\n\"walk\",0,7\r\n", 0},
      {"no count line", "AAF\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXAnimations list;
    // The load must replace this entry, even in the rows that read no range at all.
    list.Add()->Name = "old";
    TMemoryStream stream;
    stream.WriteBuffer(c.text.data(), int64_t(c.text.size()));
    // Writing leaves the position at the end of the stream, and the load reads from the current
    // position.
    stream.SetPosition(0);
    list.LoadFromStream(stream);
    ASSERT_EQ(list.Count(), c.count);
    if (c.count >= 1) {
      // The line gave no group, and the text form writes that out as -1.
      EXPECT_EQ(list.Items(0)->AsString(), "\"walk\",0,7,-1");
    }
    if (c.count >= 2) {
      EXPECT_EQ(list.Items(1)->AsString(), "\"run\",8,15,1");
      EXPECT_EQ(list.Items(1)->GetDisplayName(), "1 - run (1) [8 - 15]");
    }
  }
}

TEST(Animations, ABadNumberNamesItsLineAndKeepsTheRangesBefore) {
  const std::string text = "AAF\r\n3\r\n\"walk\",0,7\r\n\"run\",8,x\r\n\"die\",16,20\r\n";
  TXAnimations list;
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), int64_t(text.size()));
  stream.SetPosition(0);
  // Caught by hand because the message itself is checked for the line and the offending text.
  try {
    list.LoadFromStream(stream);
    FAIL() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("'x'"), std::string::npos) << e.what();
  }
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Name, "walk");

  const std::string badCount = "AAF\r\ntwo\r\n";
  TMemoryStream second;
  second.WriteBuffer(badCount.data(), int64_t(badCount.size()));
  second.SetPosition(0);
  try {
    list.LoadFromStream(second);
    FAIL() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
}

TEST(Animations, LoadsFromAPackArchiveAndFindsNamesInAnyCase) {
  test::TempFolder folder;
  test::WritePak(folder / "actors.pak", {{".\\data\\actors\\knight.aaf",
                                          "AAF\r\n3\r\n\"Walk\",0,9\r\n\"Run\",10,19,2\r\n\"walk\",20,29\r\n"}});
  TKRTApplicationFileIO io;
  io.MountPakFolder(folder.Path(), false);
  // The archive stores the name in lower case with a leading ".\", while this one has the folder
  // in front and other capitals; both must lead to the same entry.
  const std::string name = folder.Path() + "data\\actors\\Knight.AAF";
  // Stops here if the entry is not found, because LoadFromFile keeps silent about a missing file
  // and the checks below would fail without showing why.
  ASSERT_TRUE(FileStreamExists(name));
  TXAnimations list;
  list.LoadFromFile(name);
  EXPECT_EQ(list.FileName, name);
  ASSERT_EQ(list.Count(), 3);
  // "Walk" and "walk" differ only in case, so both match; the lower index, 0, is returned and not
  // 2.
  EXPECT_EQ(list.IndexOfAnimation("WALK"), 0);
  EXPECT_EQ(list.IndexOfAnimation("run"), 1);
  EXPECT_EQ(list.FindAnimation("Run")->AAGroup, 2);
  EXPECT_EQ(list.FindAnimation("idle"), nullptr);
  EXPECT_EQ(list.IndexOfAnimation("idle"), -1);

  // A missing file changes nothing.
  list.LoadFromFile(folder.Path() + "data\\actors\\none.aaf");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.FileName, name);
}

}  // namespace
}  // namespace engine
