/*
 * Checks the general helpers: length-prefixed strings in streams, the search for a marker record,
 * file name parts, enum names, delimited and indexed text, packed integers and the groups of
 * picked game objects. The marker search gets the most care, because it works differently on
 * memory, on plain reads and on published read runs. Two small stream classes here force the
 * latter two ways, and a plain byte-by-byte search supplies the positions that all of them must
 * reach. Most other tests are tables of inputs with their expected results, walked by one loop.
 */
#include "base/generalhelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "../support/temp_folder.h"
#include "base/files/fileio.h"
#include "base/files/persistent.h"
#include "platform/paths.h"

using namespace engine;

namespace {

std::string Bytes(TMemoryStream& m) { return std::string(reinterpret_cast<char*>(m.Memory()), size_t(m.Size())); }

void WriteRawInt(TStream& s, int32_t v) { s.WriteValue<int32_t>(v); }

// The marker search as the stream format defines it: one 4-byte read per
// byte. The engine's search must find the same positions.
int64_t ReferenceSeekMarker(const std::string& data, int64_t from, const std::string& marker) {
  // A record is a 4-byte length followed by the text, and the result is the position just after
  // it, or -1 without a match. An empty marker has length 0, so four zero bytes are a record of
  // it.
  const int64_t n = int64_t(marker.size());
  // The bound keeps the length and the text inside the data, so a record cut off by the end does
  // not count.
  for (int64_t p = from; p + 4 + n <= int64_t(data.size()); ++p) {
    int32_t len;
    std::memcpy(&len, data.data() + p, 4);
    if (len != n) continue;
    if (SameText(std::string_view(data).substr(size_t(p + 4), size_t(n)), marker)) return p + 4 + n;
  }
  return -1;
}

// A stream over bytes that hands out at most 1000 bytes per read, so the
// marker search takes its block-by-block path.
class PieceStream : public TStream {
 public:
  explicit PieceStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int32_t Read(void* buffer, int32_t count) override {
    // The smallest of the request, 1000 and what is left. At the end this is 0, which the caller
    // sees as the end of the stream.
    int64_t n = std::min<int64_t>({count, 1000, int64_t(bytes_.size()) - pos_});
    if (n <= 0) return 0;
    std::memcpy(buffer, bytes_.data() + pos_, size_t(n));
    pos_ += n;
    return int32_t(n);
  }
  // Takes no bytes; the stream is for reading only.
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                   : origin == TSeekOrigin::soCurrent ? pos_
                                                      : int64_t(bytes_.size());
    // A seek outside the data stops at the nearer end, so the position stays between 0 and the
    // size.
    pos_ = std::clamp<int64_t>(base + offset, 0, int64_t(bytes_.size()));
    return pos_;
  }

 private:
  std::string bytes_;
  int64_t pos_ = 0;
};

// A stream that hands out its bytes as read runs of the window that holds
// the position, windows of a few bytes each, as a map load's file window
// does: the marker search looks through the runs in place, and records
// straddle their ends.
class WindowStream : public TStream {
 public:
  // Publishes a run at once, so a reader can take bytes from it before the first call of Read or
  // Seek.
  WindowStream(std::string bytes, int64_t window) : bytes_(std::move(bytes)), window_(window) { Publish(); }
  int32_t Read(void* buffer, int32_t count) override {
    // The reader may have moved through the run without telling the stream, so the true position
    // has to be worked out before it is used. The same holds for Seek.
    Settle();
    const int64_t n = std::clamp<int64_t>(int64_t(bytes_.size()) - pos_, 0, count);
    std::memcpy(buffer, bytes_.data() + pos_, size_t(n));
    pos_ += n;
    Publish();
    return int32_t(n);
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    Settle();
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? pos_
                                                            : int64_t(bytes_.size());
    pos_ = std::clamp<int64_t>(base + offset, 0, int64_t(bytes_.size()));
    Publish();
    return pos_;
  }
  // Answers from the string without seeking, so neither the position nor the published run is
  // touched.
  int64_t Size() override { return int64_t(bytes_.size()); }

 private:
  // Finds the position from how much of the run is left. With a window of 10 and position 3 the
  // run ends at 10; a reader that moves next on by 4 leaves 3 bytes, so the position is 10 - 3 =
  // 7. Without a run pos_ already holds it.
  void Settle() {
    if (const TReadRun run = ReadRun(); run.next) pos_ = run.endPosition - (run.end - run.next);
  }
  void Publish() {
    const int64_t size = int64_t(bytes_.size());
    if (pos_ >= size) return ClearReadRun();
    // The run ends where the window holding the position ends, or at the end of the data. For
    // position 25 and window 10 that is 30, but 28 if there are only 28 bytes.
    const int64_t end = std::min(pos_ / window_ * window_ + window_, size);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes_.data());
    SetReadRun(data + pos_, data + end, end);
  }
  // The published run points into this string, so it must not change while the stream is in use.
  std::string bytes_;
  int64_t window_;
  int64_t pos_ = 0;
};

}  // namespace

TEST(StreamStrings, LengthPrefixedFormAndBounds) {
  TMemoryStream m;
  StreamWriteString(&m, "");
  // An empty string is still stored, as its zero length.
  EXPECT_EQ(Bytes(m), std::string(4, '\0'));
  StreamWriteString(&m, "Ab");
  StreamWriteWideString(&m, u"\u00e9x");
  StreamWriteInt32(&m, -2);
  // The wide string's length counts characters, not bytes: 2, followed by 4 bytes. The explicit
  // size of 18 keeps the zero bytes inside the literal.
  EXPECT_EQ(Bytes(m).substr(4), std::string("\x02\0\0\0Ab\x02\0\0\0\xe9\0x\0\xfe\xff\xff\xff", 18));
  m.SetPosition(0);
  EXPECT_EQ(StreamReadString(&m), "");
  EXPECT_EQ(StreamReadString(&m), "Ab");
  EXPECT_EQ(StreamReadWideString(&m), u"\u00e9x");
  EXPECT_EQ(StreamReadInt32(&m), -2);
  EXPECT_EQ(StreamReadString(&m), "");  // at the end
  // At the end of the stream a string reads as empty, but an integer throws.
  EXPECT_THROW(StreamReadInt32(&m), EReadError);
  // An absent stream gives nothing and does nothing.
  StreamWriteString(nullptr, "x");
  EXPECT_EQ(StreamReadString(nullptr), "");
  EXPECT_EQ(StreamReadInt32(nullptr), 0);

  // Untrusted lengths: each is refused with the position back on the length.
  struct Case {
    int32_t length;
    int extraBytes;
    bool wide;
  } bad[] = {{-1, 8, false}, {5, 4, false}, {MaxStreamStringBytes + 1, 0, false},   {INT32_MAX, 16, false},
             {3, 5, true},   {-7, 0, true}, {MaxStreamStringBytes / 2 + 1, 0, true}};
  for (const auto& c : bad) {
    TMemoryStream s;
    // A leading field puts the length at position 4, so a restored position cannot be mistaken for
    // a jump to the start.
    WriteRawInt(s, 12345);
    WriteRawInt(s, c.length);
    s.WriteBuffer(std::string(size_t(c.extraBytes), 'z').data(), c.extraBytes);
    s.SetPosition(4);
    if (c.wide)
      EXPECT_THROW(StreamReadWideString(&s), EReadError) << c.length;
    else
      EXPECT_THROW(StreamReadString(&s), EReadError) << c.length;
    EXPECT_EQ(s.Position(), 4) << c.length;
  }
  // The largest allowed string reads.
  TMemoryStream big;
  // The limit itself is allowed; one byte more is among the refused lengths above.
  StreamWriteString(&big, std::string(size_t(MaxStreamStringBytes), 'q'));
  big.SetPosition(0);
  EXPECT_EQ(StreamReadString(&big).size(), size_t(MaxStreamStringBytes));
}

TEST(StreamStrings, ExpectStringRestoresUnlessConsumedMatch) {
  TMemoryStream m;
  WriteRawInt(m, 0);  // a leading field, so positions are not 0
  StreamWriteString(&m, "Header");
  // The stored string begins at 4, and a consumed match ends at 4 + 4 + 6 = 14. A match that is
  // not consumed also goes back to 4, so a caller can look ahead.
  struct Case {
    const char* expected;
    bool consume, match;
    int64_t after;
  } cases[] = {
      {"HEADER", false, true, 4}, {"header", true, true, 14}, {"Heade", true, false, 4},
      {"Headex", true, false, 4}, {"", true, false, 4},
  };
  for (const auto& c : cases) {
    m.SetPosition(4);
    EXPECT_EQ(StreamExpectString(&m, c.expected, c.consume), c.match) << c.expected;
    EXPECT_EQ(m.Position(), c.after) << c.expected;
  }
  // A length that runs past the end cannot match and restores too.
  TMemoryStream t;
  WriteRawInt(t, 3);
  t.WriteBuffer("ab", 2);
  t.SetPosition(0);
  EXPECT_FALSE(StreamExpectString(&t, "abc", true));
  EXPECT_EQ(t.Position(), 0);
}

TEST(StreamMarkers, FoundAtOddOffsetsInALargeFileAnyCase) {
  test::TempFolder tmp;
  const std::string path = tmp / "markers.bin";
  // 2 MB of noise with markers at odd offsets, one straddling a 64 KiB
  // boundary, plus a decoy: the right length followed by other text.
  std::mt19937 rng(7);
  // The generator has a fixed seed, so the noise is the same in every run.
  std::string data(2 << 20, '\0');
  for (auto& c : data) c = char(rng());
  auto plant = [&](size_t at, const std::string& text) {
    int32_t n = int32_t(text.size());
    std::memcpy(&data[at], &n, 4);
    std::memcpy(&data[at + 4], text.data(), text.size());
  };
  plant(1001, "TERRAIN_DATA_X");  // decoy of the same length as the marker below
  // The length takes bytes 65531 to 65534 and the first letter byte 65535, so the rest of the text
  // lies beyond the 64 KiB boundary.
  plant(65536 - 5, "ObjectsSection");
  plant(1234567, "PlayersSection");
  plant(2 * 1024 * 1024 - 15, "LastSection");  // ends exactly at the file's end
  {
    // The inner scope closes the written file before it is opened for reading.
    TFileStream f(path, fmCreate);
    f.WriteBuffer(data.data(), int64_t(data.size()));
  }
  TFileStream f(path, fmOpenRead);
  struct Case {
    const char* marker;
    int64_t after;
  } cases[] = {
      {"objectssection", 65536 - 5 + 18},
      {"PLAYERSSECTION", 1234567 + 18},
      {"lastsection", int64_t(data.size())},
  };
  // The position is not reset between the cases, so the markers must be listed in the order in
  // which they stand in the file. Each expected position is the start plus 4 plus the text length,
  // for instance 65531 + 18.
  for (const auto& c : cases) {
    EXPECT_TRUE(StreamSeekMarker(&f, c.marker)) << c.marker;
    EXPECT_EQ(f.Position(), c.after) << c.marker;
  }
  // Searching goes forward only: an earlier marker is not found again.
  f.SetPosition(1234567 + 1);
  EXPECT_FALSE(StreamSeekMarker(&f, "ObjectsSection"));
  // A search that finds nothing leaves the stream at its end, so a caller who wants to go on from
  // the old place must save it first.
  EXPECT_EQ(f.Position(), f.Size());
  f.SetPosition(0);
  EXPECT_FALSE(StreamSeekMarker(&f, "NoSuchSection"));
  EXPECT_EQ(f.Position(), f.Size());
}

TEST(StreamMarkers, SamePositionsAsTheByteByByteSearch) {
  // Small alphabets make many near misses: right lengths, wrong texts.
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    std::string data(size_t(200000 + rng() % 1000), '\0');
    // The literal is in two parts because a hex escape takes in all the hex digits after it: \x03
    // written directly before aAbB would be read as one longer escape.
    for (auto& c : data)
      c = "\x00\x01\x02\x03"
          "aAbB"[rng() % 8];
    // Lengths 0 to 2, so the empty marker takes part too.
    std::string marker(size_t(rng() % 3), 'a');
    for (auto& c : marker) c = "aAbB"[rng() % 4];
    int64_t from = rng() % 1000;
    int64_t want = ReferenceSeekMarker(data, from, marker);
    // The reference gives -1 for a miss, while the engine's search stops at the end of the data,
    // so the expected position is translated here.
    int64_t wantPos = want >= 0 ? want : int64_t(data.size());
    TMemoryStream m;  // searched in place
    m.WriteBuffer(data.data(), int64_t(data.size()));
    m.SetPosition(from);
    EXPECT_EQ(StreamSeekMarker(&m, marker), want >= 0);
    EXPECT_EQ(m.Position(), wantPos) << round;
    PieceStream p(data);  // searched block by block
    p.SetPosition(from);
    EXPECT_EQ(StreamSeekMarker(&p, marker), want >= 0);
    EXPECT_EQ(p.Position(), wantPos) << round;
    // Windows of 1 to 40 bytes can be shorter than a record, so even the 4-byte length may be
    // spread over several runs.
    WindowStream w(data, int64_t(1 + rng() % 40));  // searched run by run
    w.SetPosition(from);
    EXPECT_EQ(StreamSeekMarker(&w, marker), want >= 0);
    EXPECT_EQ(w.Position(), wantPos) << round;
    // Searched again from the record itself: found where it stands.
    if (want < 0) continue;
    for (TStream* s : {static_cast<TStream*>(&m), static_cast<TStream*>(&p), static_cast<TStream*>(&w)}) {
      // Goes back over the length and the text to the first byte of the record, which shows that
      // the search includes the position it starts from.
      s->SetPosition(want - int64_t(4 + marker.size()));
      EXPECT_TRUE(StreamSeekMarker(s, marker)) << round;
      EXPECT_EQ(s->Position(), want) << round;
    }
  }
}

TEST(StreamMarkers, ASearchFromInsideAnothersReadLeavesItsBytesAlone) {
  // A load's progress event processes messages, and what they run may seek
  // a marker in another stream while the load's own search is half-way
  // through a block: here the first event after the load's record was read
  // (into the search's block, not searched yet) seeks the other one.
  auto withRecord = [](char filler, size_t at, const std::string& marker) {
    std::string data(70000, filler);
    const int32_t n = int32_t(marker.size());
    std::memcpy(&data[at], &n, 4);
    std::memcpy(&data[at + 4], marker.data(), marker.size());
    return data;
  };
  const size_t outerAt = 60000, innerAt = 69000;
  int searches = 0;
  bool innerFound = false;
  int64_t innerPosition = -1;
  TKRTProgressStream outer(std::make_unique<PieceStream>(withRecord('x', outerAt, "OuterMark")), [&](TObject* sender) {
    // Waits until the wrapped stream has been read past the whole record, 60000 + 4 + 9 = 60013.
    // The counter lets the inner search run once, although later reads may raise the event again.
    if (searches > 0 || static_cast<TKRTProgressStream*>(sender)->Inner().Position() < int64_t(outerAt + 13)) return;
    ++searches;
    PieceStream inner(withRecord('y', innerAt, "InnerMark"));
    innerFound = StreamSeekMarker(&inner, "InnerMark");
    innerPosition = inner.Position();
  });
  EXPECT_TRUE(StreamSeekMarker(&outer, "OuterMark"));
  EXPECT_EQ(outer.Position(), int64_t(outerAt + 4 + 9));
  // Without this check the test could pass with the event never reaching the inner search at the
  // right moment.
  EXPECT_EQ(searches, 1);
  EXPECT_TRUE(innerFound);
  EXPECT_EQ(innerPosition, int64_t(innerAt + 4 + 9));
}

TEST(FileNames, ExtensionsBaseNamesAndRelativePaths) {
  // Only a dot after the last separator starts an extension, so the one in C:\a.b does not count;
  // a backslash, a slash and a drive colon all act as separators. The last dot decides, which
  // leaves file.tar as a base name, and .hidden is all extension with an empty base.
  struct Case {
    const char *name, *ext, *base;
  } cases[] = {
      {"a.txt", "txt", "a"},         {"file.tar.gz", "gz", "file.tar"},
      {"C:\\a.b\\file", "", "file"}, {"data/x.y/readme", "", "readme"},
      {"noext", "", "noext"},        {"dir\\.hidden", "hidden", ""},
      {"c:name.md2", "md2", "name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFileExtNoDot(c.name), c.ext) << c.name;
    EXPECT_EQ(ExtractFileBaseName(c.name), c.base) << c.name;
  }
  struct RelCase {
    const char *base, *path, *want;
  } rel[] = {
      {"C:\\Game\\game.exe", "C:\\Game\\data\\x", ".\\data\\x"},
      {"C:\\Game\\game.exe", "c:\\game\\data\\x", "c:\\game\\data\\x"},  // prefix is case-sensitive
      {"C:\\Game\\game.exe", ".\\data\\x", ".\\data\\x"},
      {"C:\\Game\\game.exe", "data\\x", ".\\data\\x"},
      {"C:\\Game\\game.exe", "D:\\other\\x", "D:\\other\\x"},
  };
  for (const auto& c : rel) EXPECT_EQ(MakeDataRelativePath(c.base, c.path), c.want) << c.path;
  EXPECT_EQ(ProgramRelativePath(platform::ProgramFolder() + "data\\x"), ".\\data\\x");
}

TEST(EnumNames, ConvertersFollowTheirTablesAndFallbacks) {
  EXPECT_EQ(MovementModeFromName("MMDOTRACKONCE"), TXMovementMode::mmDoTrackOnce);
  // An unknown name does not raise an error but gives a fallback that belongs to the type: mmNone
  // here, but temCadencer for the trigger event mode, which is the value its round trip below ends
  // on.
  EXPECT_EQ(MovementModeFromName("nonsense"), TXMovementMode::mmNone);
  EXPECT_EQ(SelectionPickingModeFromName("nonsense"), TXSelectionPickingMode::spmClear);
  EXPECT_EQ(SelectionPickingModeFromName("spmxor"), TXSelectionPickingMode::spmXor);
  EXPECT_EQ(TargetRotatingModeFromName("TrmToTargetObject"), TXTargetRotatingMode::trmToTargetObject);
  EXPECT_EQ(RelativePositionToName(TXRelativePosition::rpRight), "rpRight");
  EXPECT_EQ(HAlignFromName("HALPARENTRIGHTWIDTH"), TKRTHAlign::halParentRightWidth);
  EXPECT_EQ(VAlignToName(TKRTVAlign::valParentBottomHeight), "valParentBottomHeight");
  EXPECT_EQ(TriggerEventModeFromName(""), TXTriggerEventMode::temCadencer);
  EXPECT_EQ(OffsetCollideOptionFromName("oconone"), TXOffsetCollideOption::ocoNone);

  // Each pair round-trips every value of its type, in upper case too.
  auto roundTrip = [](auto toName, auto fromName, auto lastValue) {
    using E = decltype(lastValue);
    for (int i = 0; i <= int(lastValue); ++i) {
      std::string name = toName(E(i));
      EXPECT_EQ(fromName(name), E(i)) << name;
      EXPECT_EQ(fromName(UpperCase(name)), E(i)) << name;
    }
  };
  roundTrip(ControlModeToName, ControlModeFromName, TXControlMode::cmPlayer);
  roundTrip(ActorAnimationModeToName, ActorAnimationModeFromName, TActorAnimationMode::aamExternal);
  roundTrip(AnimationCyclesModeToName, AnimationCyclesModeFromName, TXAnimationCyclesMode::acmLoop);
  roundTrip(VAlignToName, VAlignFromName, TKRTVAlign::valParentBottomHeight);
  roundTrip(HAlignToName, HAlignFromName, TKRTHAlign::halParentRightWidth);
  roundTrip(CollisionBoundingModeToName, CollisionBoundingModeFromName, TXCollisionBoundingMode::cbmSphere);
  roundTrip(CollisionBoundingDataToName, CollisionBoundingDataFromName, TXCollisionBoundingData::cbdCustom);
  roundTrip(CollisionBoundingSpaceToName, CollisionBoundingSpaceFromName, TXCollisionBoundingSpace::cbsAbs);
  roundTrip(MovementModeToName, MovementModeFromName, TXMovementMode::mmDoTrackPosition);
  roundTrip(GridFormatToName, GridFormatFromName, TXGridFormat::gfChess);
  roundTrip(RelativeQuarterToName, RelativeQuarterFromName, TXRelativeQuarter::rqRight);
  roundTrip(CameraControlModeToName, CameraControlModeFromName, TXCameraControlMode::ccmRTS);
  roundTrip(OffsetCollideOptionToName, OffsetCollideOptionFromName, TXOffsetCollideOption::ocoNone);
  roundTrip(TriggerEventTypeToName, TriggerEventTypeFromName, TXTriggerEventType::tetPeriodic);
  roundTrip(TriggerEventModeToName, TriggerEventModeFromName, TXTriggerEventMode::temCadencer);
}

TEST(DelimitedText, FieldsQuotesAndBlanks) {
  // Blanks separate fields as the delimiter does, and blanks around a delimiter add no field. A
  // delimiter at the very end leaves an empty last field, but with a blank after it there is none.
  // Inside quotes the delimiter is plain text and a doubled quote stands for one; an unclosed
  // quote runs to the end.
  struct Case {
    const char* text;
    char delimiter, quote;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,b", ',', '"', {"a", "b"}},
      {"a, b", ',', '"', {"a", "b"}},
      {"a b", ',', '"', {"a", "b"}},
      {"a,", ',', '"', {"a", ""}},
      {"a, ", ',', '"', {"a"}},
      {"", ',', '"', {}},
      {"   ", ',', '"', {}},
      {"a,'b,c',d", ',', '\'', {"a", "b,c", "d"}},
      {"'it''s',x", ',', '\'', {"it's", "x"}},
      {"  x;;y", ';', '"', {"x", "", "y"}},
      {"'open", ',', '\'', {"open"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DelimiterStrings(c.text, c.delimiter, c.quote), c.fields) << c.text;
    // The count must agree with the list, so that callers can use it as the bound for access by
    // index.
    EXPECT_EQ(DelimiterStringCount(c.text, c.delimiter, c.quote), int(c.fields.size())) << c.text;
  }
  // An embedded NUL is a blank: the walk moves past it.
  EXPECT_EQ(DelimiterStrings(std::string_view("a\0b", 3), ',', '"'), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(DelimiterStringByIndex("a,'b,c',d", ',', '\'', 1), "b,c");
  // Indexes start at 0, and one outside the fields gives an empty string, which looks the same as
  // an empty field.
  EXPECT_EQ(DelimiterStringByIndex("a,b", ',', '\'', 2), "");
  EXPECT_EQ(DelimiterStringByIndex("a,b", ',', '\'', -1), "");
  EXPECT_TRUE(DelimiterCharExists("  a,b", ','));
  // The blank splits this text into two fields, yet it does not count as the delimiter itself.
  EXPECT_FALSE(DelimiterCharExists("a b", ','));
}

TEST(IndexedNames, FirstIndexAndRest) {
  // The base is the name before the first bracket, and the rest is the name with the first index
  // taken out, ready for another split: Group[3,4,5] gives 3 and Group[4,5]. A missing, empty or
  // non-numeric index gives 0 and drops the bracket from the rest.
  struct Case {
    const char* text;
    int32_t index;
    const char *base, *rest;
  } cases[] = {
      {"Group[3]", 3, "Group", "Group"},       {"Group[3,4,5]", 3, "Group", "Group[4,5]"},
      {"Group[1][2]", 1, "Group", "Group[2]"}, {"Group", 0, "Group", "Group"},
      {"Group[x]", 0, "Group", "Group"},       {"Group[7][-2,9]", 7, "Group", "Group[-2,9]"},
      {"Group[]", 0, "Group", "Group"},
  };
  for (const auto& c : cases) {
    std::string base, rest;
    EXPECT_EQ(SplitIndexedName(c.text, base, rest), c.index) << c.text;
    EXPECT_EQ(base, c.base) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

TEST(TextAndIntegers, LinesDigitsAndPackedIntegers) {
  TStringList lines;
  lines.SetText("  void main\n  #VENDOR_IFDEF nv\nx\n#vendor_else\n");
  // Leading blanks and letter case are ignored, and both bounds are inclusive. The text has four
  // lines, 0 to 3, and a range whose first line is after its last finds nothing.
  EXPECT_EQ(FindLineStartingWith(lines, "#vendor_ifdef", 0, 3), 1);
  EXPECT_EQ(FindLineStartingWith(lines, "#Vendor_", 2, 3), 3);
  EXPECT_EQ(FindLineStartingWith(lines, "#vendor_ifdef", 2, 3), -1);
  EXPECT_EQ(FindLineStartingWith(lines, "x", 3, 2), -1);
  EXPECT_EQ(FindLineStartingWith(lines, "x", 0, 99), 2);  // last is bounded by the count

  // Empty text passes, since no character in it breaks the rule; a caller that needs a number must
  // test for emptiness itself.
  EXPECT_TRUE(IsDigitsOnly(""));
  EXPECT_TRUE(IsDigitsOnly("0123"));
  EXPECT_FALSE(IsDigitsOnly("12a"));
  EXPECT_FALSE(IsDigitsOnly("-1"));

  // The low half counts as unsigned: 0 and -1 give 0xFFFFFFFF and not -1. For -2 and 5 the value
  // is -2 * 2^32 + 5 = -8589934587.
  struct Pair {
    int32_t high, low;
    int64_t value;
  } pairs[] = {{0, -1, 0xFFFFFFFFll}, {-1, -1, -1}, {1, 0, 1ll << 32}, {-2, 5, -0x1FFFFFFFBll}};
  for (const auto& p : pairs) {
    EXPECT_EQ(Int64FromParts(p.high, p.low), p.value);
    int32_t h, l;
    SplitInt64(p.value, h, l);
    EXPECT_EQ(h, p.high);
    EXPECT_EQ(l, p.low);
  }
  EXPECT_EQ(MakeLongFromWords(-1, 0), 0xFFFF);
  // Each argument is cut to 16 bits: 0x12345 keeps 0x2345, and the 2 goes above it.
  EXPECT_EQ(MakeLongFromWords(0x12345, 2), 0x22345);
  EXPECT_EQ(MakeLongFromWords(1, -1), int32_t(0xFFFF0001u));
  EXPECT_EQ(WordOfLong(int32_t(0xFFFF0001u), 0), 1);
  // Word 1 is the upper half, and both words come back with their sign, so 0xFFFF is -1 and 0x8000
  // is -32768.
  EXPECT_EQ(WordOfLong(int32_t(0xFFFF0001u), 1), -1);
  EXPECT_EQ(WordOfLong(0x00028000, 0), -32768);
}

namespace {
// A game object that reports the group it was given, enough for the group collection below to
// recognise it through its interface.
class FakeGameObject : public TObject, public IXGameObject {
 public:
  explicit FakeGameObject(TObject* group) : group_(group) {}
  TObject* GameObjectGroup() const override { return group_; }

 private:
  // Not owned, and null for an object without a group.
  TObject* group_;
};
}  // namespace

TEST(GameObjects, GroupsOfPickedObjectsAreAddedOnce) {
  TObject g1, g2, g3, plain;
  FakeGameObject a(&g1), b(&g2), c(&g1), loner(nullptr), d(&g3);
  // Eight entries go in. From the end, the null, d whose group g3 is already listed, loner without
  // a group and plain, which is no game object, add nothing. Then c adds g1, b adds g2, and a
  // finds g1 present, which makes 10.
  TPersistentObjectList list;
  for (TObject* o :
       {static_cast<TObject*>(&a), static_cast<TObject*>(&b), static_cast<TObject*>(&g3), static_cast<TObject*>(&c),
        &plain, static_cast<TObject*>(&loner), static_cast<TObject*>(&d), static_cast<TObject*>(nullptr)})
    list.Add(o);
  AddGroupsOfGameObjects(&list);
  // Scanned from the last item: c's group first, then b's; g3 was there.
  ASSERT_EQ(list.Count(), 10);
  EXPECT_EQ(list[8], &g1);
  EXPECT_EQ(list[9], &g2);
  // A second call changes nothing, because every group is in the list by now.
  AddGroupsOfGameObjects(&list);
  EXPECT_EQ(list.Count(), 10);
  AddGroupsOfGameObjects(nullptr);
}
