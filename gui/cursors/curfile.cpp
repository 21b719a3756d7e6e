/*
 * Turns the bytes of a cursor file into one RGBA pointer picture. LoadCursorFile reads the file
 * into memory under a size cap and passes the bytes to ReadCursorFile, which walks the directory,
 * remembers the largest entry and gives only that entry's slice to DecodeImage. Parsing goes
 * through a bounded view that raises ECursorFile when a read would pass the end of its slice. The
 * decoder takes header, palette, colour rows and mask in file order, and the hot spot is added
 * last, once the real image size is known.
 */
#include "gui/cursors/curfile.h"

#include <algorithm>
#include <memory>

#include "base/classes/classes.h"
#include "base/files/fileio.h"

namespace engine {

namespace {

constexpr int64_t kMaxCursorFileBytes = 1 << 20;

// A bounded view of the file's bytes: every read checks what is left.
class TCursorBytes {
 public:
  // begin + size must already lie within bytes. The vector is held by reference, so it has to
  // outlive the view and all its copies.
  TCursorBytes(const std::vector<uint8_t>& bytes, size_t begin, size_t size)
      : bytes_(bytes), at_(begin), end_(begin + size) {}
  size_t Left() const { return end_ - at_; }
  const uint8_t* Peek() const { return bytes_.data() + at_; }
  const uint8_t* Take(size_t count, const char* what) {
    // Comparing with Left instead of adding count to at_ cannot overflow, even for a count read
    // from the file. The position moves only on success, so at_ never passes end_.
    if (count > Left()) throw ECursorFile(std::string("Cursor file too short for ") + what);
    const uint8_t* p = bytes_.data() + at_;
    at_ += count;
    return p;
  }
  // Assembles the value low byte first whatever the host's byte order: 28 00 00 00 in hexadecimal
  // gives 40.
  uint32_t U32(const char* what) {
    const uint8_t* p = Take(4, what);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint16_t U16(const char* what) {
    const uint8_t* p = Take(2, what);
    return uint16_t(p[0] | p[1] << 8);
  }
  uint8_t U8(const char* what) { return *Take(1, what); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_, end_;
};

struct TDirectoryEntry {
  int32_t Area = 0;
  uint16_t HotX = 0, HotY = 0;
  uint32_t Size = 0, Offset = 0;
};

// Bytes a row takes: whole 32-bit words.
size_t RowBytes(int32_t width, int32_t bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }

// The image of an entry, its bytes already checked to lie in the file.
platform::TCursorPicture DecodeImage(TCursorBytes in) {
  static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  if (in.Left() >= 4 && std::equal(kPng, kPng + 4, in.Peek()))
    throw ECursorFile("PNG images in cursor files are not supported");
  // The fields are read through a copy, 36 bytes in all, while in stays at the header's start.
  // Taking headerSize from in later therefore also skips the rest of a longer header.
  TCursorBytes header = in;
  const uint32_t headerSize = header.U32("the bitmap header");
  if (headerSize < 40) throw ECursorFile("Cursor image header of unknown size");
  // A value with its top bit set turns negative here and is refused by the size check below.
  const int32_t width = int32_t(header.U32("the bitmap header"));
  const int32_t doubleHeight = int32_t(header.U32("the bitmap header"));
  header.U16("the bitmap header");  // planes
  const uint16_t bits = header.U16("the bitmap header");
  const uint32_t compression = header.U32("the bitmap header");
  header.Take(12, "the bitmap header");  // image size, resolutions
  const uint32_t usedColours = header.U32("the bitmap header");
  // The colour rows and the mask, one above the other.
  if (width <= 0 || doubleHeight <= 0 || doubleHeight % 2 != 0) throw ECursorFile("Cursor image of invalid size");
  const int32_t height = doubleHeight / 2;
  if (width > MaxCursorSide || height > MaxCursorSide) throw ECursorFile("Cursor image larger than 256 x 256");
  if (compression != 0) throw ECursorFile("Compressed cursor images are not supported");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw ECursorFile("Cursor image of unsupported bit depth " + std::to_string(bits));
  in.Take(headerSize, "the bitmap header");

  std::vector<uint32_t> palette;  // 0x00RRGGBB
  if (bits <= 8) {
    // For 4 bits this is 16. A colour count of 0 stands for the full 16, and refusing larger
    // counts keeps the palette at 256 entries or fewer.
    const uint32_t most = 1u << bits;
    if (usedColours > most) throw ECursorFile("Cursor palette larger than its bit depth allows");
    palette.resize(usedColours ? usedColours : most);
    for (uint32_t& colour : palette) colour = in.U32("the palette") & 0xFFFFFF;
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, giving 16 bytes, and a 33 pixel
  // mask row gives 8.
  const size_t colourRow = RowBytes(width, bits), maskRow = RowBytes(width, 1);
  const uint8_t* colours = in.Take(colourRow * size_t(height), "the image's colours");
  // A 32-bit image may come without its mask.
  const uint8_t* mask =
      bits == 32 && in.Left() < maskRow * size_t(height) ? nullptr : in.Take(maskRow * size_t(height), "the mask");

  platform::TCursorPicture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Rgba.resize(size_t(width) * size_t(height) * 4);
  bool anyAlpha = false;
  for (int32_t y = 0; y < height; ++y) {
    // Flips the picture: with a height of 32, output row 0 comes from stored row 31.
    const uint8_t* row = colours + size_t(height - 1 - y) * colourRow;
    uint8_t* out = picture.Rgba.data() + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      uint8_t r, g, b, a = 255;
      if (bits >= 24) {
        const uint8_t* p = row + size_t(x) * (bits / 8);
        b = p[0], g = p[1], r = p[2];
        if (bits == 32) a = p[3], anyAlpha = anyAlpha || a != 0;
      } else {
        const size_t bit = size_t(x) * bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12, so byte 1
        // shifted by 0, its low half.
        const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        if (index >= palette.size()) throw ECursorFile("Cursor pixel outside its palette");
        const uint32_t c = palette[index];
        r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
  }
  // The mask decides where the colours have no alpha of their own.
  if (mask && (bits < 32 || !anyAlpha))
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = mask + size_t(height - 1 - y) * maskRow;
      uint8_t* out = picture.Rgba.data() + size_t(y) * size_t(width) * 4;
      // A set bit means transparent. For x = 10 the bit is taken from byte 1 after a shift of 5.
      for (int32_t x = 0; x < width; ++x) out[size_t(x) * 4 + 3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
  return picture;
}

}  // namespace

platform::TCursorPicture ReadCursorFile(const std::vector<uint8_t>& bytes) {
  TCursorBytes in(bytes, 0, bytes.size());
  const uint16_t reserved = in.U16("its header"), type = in.U16("its header"), count = in.U16("its header");
  if (reserved != 0 || type != 2) throw ECursorFile("Not a cursor file");
  if (count == 0) throw ECursorFile("Cursor file without images");
  // Each entry takes 16 bytes: the count is bounded by the bytes left.
  if (size_t(count) * 16 > in.Left()) throw ECursorFile("Cursor file too short for its directory");
  TDirectoryEntry best;
  for (uint16_t i = 0; i < count; ++i) {
    TDirectoryEntry entry;
    const int32_t w = in.U8("its directory"), h = in.U8("its directory");
    // A side is stored in one byte, so 0 stands for 256. The area is thus at least 1 and the first
    // entry always replaces the empty best.
    entry.Area = (w ? w : 256) * (h ? h : 256);
    in.Take(2, "its directory");  // colour count, reserved
    entry.HotX = in.U16("its directory");
    entry.HotY = in.U16("its directory");
    entry.Size = in.U32("its directory");
    entry.Offset = in.U32("its directory");
    // Written as a subtraction because Offset + Size could wrap in 32 bits: 100 + 4294967295 would
    // give 99. A bad entry refuses the file even when another one is larger.
    if (entry.Offset > bytes.size() || entry.Size > bytes.size() - entry.Offset)
      throw ECursorFile("Cursor image outside the file");
    if (entry.Area > best.Area) best = entry;
  }
  platform::TCursorPicture picture = DecodeImage(TCursorBytes(bytes, best.Offset, best.Size));
  // Compared with the decoded size, not the directory's: in a picture 32 wide, 31 is the last
  // column accepted.
  if (best.HotX >= picture.Width || best.HotY >= picture.Height) throw ECursorFile("Cursor hot spot outside its image");
  picture.HotX = best.HotX;
  picture.HotY = best.HotY;
  return picture;
}

platform::TCursorPicture LoadCursorFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  if (!stream) throw ECursorFile("Can't open cursor file " + fileName);
  const int64_t size = stream->Size();
  if (size < 0 || size > kMaxCursorFileBytes) throw ECursorFile("Cursor file too large: " + fileName);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0) stream->ReadBuffer(bytes.data(), size);
  return ReadCursorFile(bytes);
}

}  // namespace engine
