// The ".cur" reader: images of every bit depth it takes (palettes, the
// mask, alpha of its own or from the mask), the largest image of a
// directory with its hot spot, and damaged or hostile files, each refused
// with its reason; no prefix of a good file reads past its end. The
// sample's cursors point with their tips.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "base/files/tree.h"
#include "curbytes.h"
#include "gui/cursors/curfile.h"
#include "gui/cursors/cursors.h"
#include "tests/support/test_paths.h"

using namespace engine;
using test::CurFileBytes;
using test::CurImage;

namespace {

using Rgba = std::array<uint8_t, 4>;

// The picture's rows run from the top with four bytes a pixel and no padding, so pixel (1, 2) of a
// 4-wide picture starts at byte (2 * 4 + 1) * 4 = 36. Nothing is checked here: x and y must lie
// inside the picture.
Rgba PixelAt(const platform::TCursorPicture& p, int x, int y) {
  const uint8_t* q = &p.Rgba[(size_t(y) * size_t(p.Width) + size_t(x)) * 4];
  return {q[0], q[1], q[2], q[3]};
}

Rgba FromRgb(uint32_t c, uint8_t alpha) { return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), alpha}; }

// Entry i is i * step: with 0x111111, entry 5 is 0x555555 and entry 15 is white. The step 0x010001
// leaves green at 0, so that ramp is not grey and a reader that mixes up green with another
// channel shows.
std::vector<uint32_t> Greys(int count, uint32_t step) {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(uint32_t(i) * step);
  return out;
}

// A 4 x 4 image of 32 bits, opaque, its mask marking the first column.
CurImage Plain32() {
  CurImage image;
  image.Width = image.Height = 4;
  image.HotX = 1, image.HotY = 2;
  // Each pixel has its own colour, (3, 1) being 0xFF782807, so a flipped or shifted row cannot
  // pass for the right one.
  image.Pixel = [](int x, int y) { return 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 40) << 8 | 7u; };
  // The mask contradicts the alpha here: column 0 is marked transparent yet has alpha 255, so
  // reading 255 there means that the alpha was used.
  image.Masked = [](int x, int) { return x == 0; };
  return image;
}

// Turns the outcome into text that tests can search. Only ECursorFile is caught; an exception of
// another type escapes and fails the test.
std::string ReadError(const std::vector<uint8_t>& bytes) {
  try {
    ReadCursorFile(bytes);
  } catch (const ECursorFile& e) {
    return e.what();
  }
  return "no error";
}

// Overwrites bytes in place, lowest first: 60000 (0xEA60) in two bytes becomes 0x60, 0xEA. The
// vector is not grown, so at + count must not pass its end.
void PutAt(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

}  // namespace

TEST(CursorFile, ReadsEveryBitDepthWithItsMask) {
  struct Case {
    const char* what;
    CurImage image;
    // What the pixel at (x, y) must read as.
    std::function<Rgba(int, int)> want;
  };
  const auto checker = [](int x, int y) { return uint32_t((x + y) % 2); };
  const auto corner = [](int x, int y) { return x == 0 && y == 0; };
  const std::vector<uint32_t> greys16 = Greys(16, 0x111111), ramp = Greys(256, 0x010001);
  // The top byte stays 0, so a 32-bit image drawn with this alone has no alpha anywhere, which is
  // what hands the decision to its mask. Cases that need alpha add it on top.
  const auto rgb = [](int x, int y) { return uint32_t(x * 60) << 16 | uint32_t(y * 70) << 8 | 0x33u; };
  // The lambdas refer to the locals above, so the cases may not outlive this test. The widths of 3
  // and 5 leave padding in the stored rows that the reader has to step over.
  std::vector<Case> cases = {
      {"1 bit",
       {5, 3, 1, 0, 0, {0x000000, 0xFFFFFF}, checker, corner},
       [&](int x, int y) { return FromRgb(checker(x, y) ? 0xFFFFFF : 0, corner(x, y) ? 0 : 255); }},
      {"4 bits",
       {5, 2, 4, 0, 0, greys16, [](int x, int y) { return uint32_t(x + 3 * y) % 16; }, nullptr},
       [&](int x, int y) { return FromRgb(greys16[size_t(x + 3 * y) % 16], 255); }},
      {"8 bits",
       {3, 3, 8, 0, 0, ramp, [](int x, int y) { return uint32_t(x * 10 + y); }, corner},
       [&](int x, int y) { return FromRgb(ramp[size_t(x * 10 + y)], corner(x, y) ? 0 : 255); }},
      {"24 bits",
       {3, 2, 24, 0, 0, {}, rgb, [](int x, int y) { return x == 2 && y == 1; }},
       [&](int x, int y) { return FromRgb(rgb(x, y), x == 2 && y == 1 ? 0 : 255); }},
      {"32 bits: the alpha wins over the mask",
       {3, 2, 32, 0, 0, {}, [&](int x, int y) { return uint32_t(40 + 50 * x) << 24 | rgb(x, y); }, corner},
       [&](int x, int y) { return FromRgb(rgb(x, y), uint8_t(40 + 50 * x)); }},
      {"32 bits without alpha: the mask decides",
       {3, 2, 32, 0, 0, {}, rgb, corner},
       [&](int x, int y) { return FromRgb(rgb(x, y), corner(x, y) ? 0 : 255); }},
  };
  // Without a mask the file ends after the colours. The image must still read, taking its alpha of
  // 0x80 from the pixels.
  CurImage noMask{3, 2, 32, 0, 0, {}, [&](int x, int y) { return 0x80000000u | rgb(x, y); }, nullptr};
  noMask.WithMask = false;
  cases.push_back({"32 bits without a mask", noMask, [&](int x, int y) { return FromRgb(rgb(x, y), 0x80); }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::TCursorPicture picture = ReadCursorFile(CurFileBytes({c.image}));
    ASSERT_EQ(picture.Width, c.image.Width);
    ASSERT_EQ(picture.Height, c.image.Height);
    for (int y = 0; y < picture.Height; ++y)
      for (int x = 0; x < picture.Width; ++x) EXPECT_EQ(PixelAt(picture, x, y), c.want(x, y)) << x << "," << y;
  }
}

TEST(CursorFile, TakesTheLargestImageWithItsHotSpot) {
  // The two 8 x 6 images differ only in their hot spots, (7, 5) against (1, 2), so the hot spot
  // tells which of them was taken. The largest is neither first nor last.
  CurImage small = Plain32(), large = Plain32(), same = Plain32();
  small.Width = small.Height = 2;
  small.HotX = small.HotY = 0;
  large.Width = 8, large.Height = 6;
  large.HotX = 7, large.HotY = 5;
  same.Width = 8, same.Height = 6;  // as large as the one before it: not taken
  const platform::TCursorPicture picture = ReadCursorFile(CurFileBytes({small, large, same}));
  EXPECT_EQ(picture.Width, 8);
  EXPECT_EQ(picture.Height, 6);
  EXPECT_EQ(picture.HotX, 7);
  EXPECT_EQ(picture.HotY, 5);
  // Column 0 is masked, so 255 can only come from the pixel's alpha.
  EXPECT_EQ(PixelAt(picture, 0, 3)[3], 255);  // its own alpha
}

TEST(CursorFile, DamagedFilesAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = CurFileBytes({Plain32()});
  ASSERT_EQ(ReadError(good), "no error");
  // The 6-byte header and one 16-byte entry put the bitmap header at 22. In the entry, the hot
  // spot is at 10 and 12, the image size at 14 and the offset at 18. In the bitmap header, width
  // is at +4, doubled height at +8, bit depth at +14, compression at +16 and the palette count at
  // +32.
  constexpr size_t kImage = 22;  // one directory entry
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
  };
  // Each row has to get past the checks before the one it names. A doubled height of 400 means 200
  // rows, within the limit of 256, but needs 3200 bytes of colours. A size of 0xFFFFFFFF added to
  // offset 22 would wrap to 21 in 32 bits, so a plain sum would miss it.
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "too short for its header"},
      {"an icon file", [](auto& b) { PutAt(b, 2, 1, 2); }, "Not a cursor file"},
      {"no images", [](auto& b) { PutAt(b, 4, 0, 2); }, "without images"},
      {"more entries than bytes", [](auto& b) { PutAt(b, 4, 60000, 2); }, "too short for its directory"},
      {"image offset past the end", [](auto& b) { PutAt(b, 18, 0x7FFFFFF0, 4); }, "outside the file"},
      {"image size past the end", [](auto& b) { PutAt(b, 14, uint32_t(b.size()), 4); }, "outside the file"},
      {"image size at the top of the range", [](auto& b) { PutAt(b, 14, 0xFFFFFFFF, 4); }, "outside the file"},
      {"a PNG image", [](auto& b) { PutAt(b, kImage, 0x474E5089, 4); }, "PNG"},
      {"header of 12 bytes", [](auto& b) { PutAt(b, kImage, 12, 4); }, "header of unknown size"},
      {"header longer than the image", [](auto& b) { PutAt(b, kImage, 4000, 4); }, "too short for the bitmap header"},
      {"wider than 256", [](auto& b) { PutAt(b, kImage + 4, 300, 4); }, "larger than 256 x 256"},
      {"negative width", [](auto& b) { PutAt(b, kImage + 4, 0xFFFFFFFE, 4); }, "invalid size"},
      {"no height", [](auto& b) { PutAt(b, kImage + 8, 0, 4); }, "invalid size"},
      {"odd doubled height", [](auto& b) { PutAt(b, kImage + 8, 7, 4); }, "invalid size"},
      {"compressed", [](auto& b) { PutAt(b, kImage + 16, 1, 4); }, "Compressed"},
      {"16 bits", [](auto& b) { PutAt(b, kImage + 14, 16, 2); }, "bit depth 16"},
      {"taller than its bytes", [](auto& b) { PutAt(b, kImage + 8, 400, 4); }, "too short for the image's colours"},
      {"hot spot outside", [](auto& b) { PutAt(b, 10, 4, 2); }, "hot spot outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Damage goes into a fresh copy, so each file has a single fault.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_NE(ReadError(bytes).find(c.reason), std::string::npos) << ReadError(bytes);
  }

  // Palettes: more colours than the depth allows, and an index past the
  // colours given.
  CurImage paletted{2, 2, 1, 0, 0, {0, 0xFFFFFF}, [](int x, int) { return uint32_t(x); }, nullptr};
  std::vector<uint8_t> bytes = CurFileBytes({paletted});
  // One bit a pixel allows two colours; the header now claims three.
  PutAt(bytes, kImage + 32, 3, 4);
  EXPECT_NE(ReadError(bytes).find("palette larger"), std::string::npos);
  // The palette keeps its two colours, which four bits allow, but the pixel at x = 1 now asks for
  // entry 5.
  paletted.Bits = 4;
  paletted.Pixel = [](int x, int) { return uint32_t(x * 5); };
  EXPECT_NE(ReadError(CurFileBytes({paletted})).find("outside its palette"), std::string::npos);
}

TEST(CursorFile, NoPrefixOfAGoodFileReads) {
  CurImage paletted{5, 3, 8, 0, 0, Greys(3, 0x404040), [](int x, int y) { return uint32_t(x + y) % 3; }, nullptr};
  const std::vector<uint8_t> good = CurFileBytes({Plain32(), paletted});
  ASSERT_EQ(ReadError(good), "no error");
  // The longest prefix lacks just one padding byte of the second image's mask, and even that must
  // be refused. Copying the prefix means a read past the cut leaves the vector instead of finding
  // the good bytes that follow.
  for (size_t n = 0; n < good.size(); ++n) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    EXPECT_NE(ReadError(cut), "no error") << n;
  }
}

TEST(CursorFile, FilesComeThroughTheFileLayer) {
  test::TempFolder folder;
  test::WriteWholeFile(folder / "arrow.cur", test::AsText(CurFileBytes({Plain32()})));
  const platform::TCursorPicture picture = LoadCursorFile(folder / "arrow.cur");
  EXPECT_EQ(picture.Width, 4);
  EXPECT_EQ(picture.HotY, 2);
  // A missing file must arrive as ECursorFile too, so callers have one type to catch.
  EXPECT_THROW(LoadCursorFile(folder / "missing.cur"), ECursorFile);
  test::WriteWholeFile(folder / "huge.cur", std::string(size_t(2) << 20, '\0'));
  EXPECT_THROW(LoadCursorFile(folder / "huge.cur"), ECursorFile);
}

// Each cursor of the sample's list, as the pointer is made from its icon
// file: the hot spot lies on a lit pixel of the shape's top row, where the
// arrow's and the finger's tips are.
TEST(CursorFile, TheSampleCursorsPointWithTheirTips) {
  // The list names its files below the samples folder.
  struct InSamples {
    // Initialised before the constructor's body runs, so it holds the folder from before the
    // change. The current folder belongs to the whole process; the destructor restores it even
    // when an ASSERT leaves the test early, or later tests would resolve relative paths from
    // samples.
    std::filesystem::path previous = std::filesystem::current_path();
    InSamples() { std::filesystem::current_path(std::filesystem::path(ENGINE_SOURCE_DIR) / "samples"); }
    ~InSamples() { std::filesystem::current_path(previous); }
  } in;
  TKRTParserEx document;
  ASSERT_TRUE(document.LoadFromFile("data\\gui\\cursors.txt"));
  // Must come before front(), which is undefined on an empty list.
  ASSERT_FALSE(document.Sections().empty());
  const TKRTParserStruct* cursors = document.Sections().front()->FindPath("Cursors");
  ASSERT_NE(cursors, nullptr);
  std::vector<std::string> names;
  for (const TKRTParserStruct* child : cursors->Children()) {
    TXCursorItem item(nullptr);
    item.LoadFromParser(child);
    names.push_back(item.Name);
    SCOPED_TRACE(item.Name);
    const platform::TCursorPicture picture = LoadCursorPicture(item.FileIcon, item.SpotX, item.SpotY);
    // These bounds are asserted, not just expected, because PixelAt below indexes without
    // checking.
    ASSERT_GE(picture.HotY, 0);
    ASSERT_LT(picture.HotY, picture.Height);
    ASSERT_GE(picture.HotX, 0);
    ASSERT_LT(picture.HotX, picture.Width);
    EXPECT_EQ(PixelAt(picture, picture.HotX, picture.HotY)[3], 255);
    // Every row above the hot spot must be fully transparent; with the hot spot itself opaque,
    // this makes its row the top one of the shape.
    for (int y = 0; y < picture.HotY; ++y)
      for (int x = 0; x < picture.Width; ++x) EXPECT_EQ(PixelAt(picture, x, y)[3], 0) << x << ", " << y;
  }
  // Also proves that the loop ran: an empty list would have passed every check inside it.
  EXPECT_EQ(names, (std::vector<std::string>{"Arrow", "Hand"}));
}
