// The script file stream: one file at a time, held by the script host, for
// integers written and read back little-endian; and the picture of a map's
// preset statistics as a 24-bit bitmap.
#include <algorithm>
#include <vector>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "mapgen/generator/climaticzones.h"
#include "mapgen/generator/mapgenerator.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

namespace misc_filestream {
namespace {

// Gives scripts one shared stream for integers, and separately turns a map's statistics file into
// a bitmap. The open calls fill the host's single stream slot, the read and write calls use
// whatever it holds, and closing empties it, so a script has to open before it reads or writes.
// The picture export leaves that slot alone: it reads through a stream of its own, colours each
// cell through PresetColour, builds the whole bitmap in memory and then writes it in one go.
std::unique_ptr<TStream>& Stream() { return DMScriptInstance().FileStream; }

void OpenFileStreamForRead(TScriptStringRef fileName) {
  NativeGuard<void>("script API", [&] {
    // The old stream goes first, so a refused name or a missing file leaves nothing open instead
    // of leaving the previous file in use.
    Stream().reset();
    const std::string name = ScriptReadFileName(fileName.str());
    if (!name.empty() && FileStreamExists(name)) Stream() = CreateFileStream(name, fmOpenRead | fmShareDenyWrite);
  });
}
void OpenFileStreamForWrite(TScriptStringRef fileName) {
  NativeGuard<void>("script API", [&] {
    // Releasing the old stream before creating the new one lets a script reopen the file it was
    // just using.
    Stream().reset();
    const std::string name = ScriptWriteFileName(fileName.str());
    if (name.empty()) return;
    EnsureDirectoryPath(ExtractFilePath(name));
    Stream() = CreateFileStream(name, fmCreate);
  });
}
void CloseFileStream() {
  // Resetting an empty slot does nothing, so a script may close twice or without having opened.
  NativeGuard<void>("script API", [] { Stream().reset(); });
}
void FileStreamWriteInteger(int32_t value) {
  NativeGuard<void>("script API", [&] {
    // Without an open stream the value is dropped silently.
    if (!Stream()) return;
    const uint32_t v = uint32_t(value);
    // The shifts work on the unsigned copy, so negative values split cleanly: 258 gives 2, 1, 0, 0
    // and -2 gives FE, FF, FF, FF.
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Stream()->Write(bytes, 4);
  });
}
// Four bytes, least significant first; bytes missing at the end count as 0.
int32_t ReadLittleInteger(TStream& stream) {
  // Cleared beforehand because Read may deliver fewer than four bytes and its result is not
  // checked.
  uint8_t bytes[4] = {};
  stream.Read(bytes, 4);
  // Each byte is widened to unsigned before shifting; a top byte of 0x80 or more would otherwise
  // run into the sign bit of an int.
  return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}
int32_t FileStreamReadInteger() {
  // With no stream open the result is 0, the same as for a stored 0 or a read past the end.
  return NativeGuard<int32_t>("script API", [] { return Stream() ? ReadLittleInteger(*Stream()) : 0; });
}

// ---------------------------------------------------------------------------
// Preset statistics picture

void PutLittle(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A bitmap file of W x H pixels, 24 bits, rows bottom-up padded to 4 bytes;
// rgb holds W x H entries, row by row from the top.
std::vector<uint8_t> BitmapFile(int32_t w, int32_t h, const std::vector<uint32_t>& rgb) {
  // Rounds the row up to a multiple of 4: 5 pixels take 15 bytes and give a stride of 16. With
  // both sides at most kPresetPictureMaxSide the product stays well within 32 bits.
  const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u, pixels = stride * uint32_t(h);
  std::vector<uint8_t> out;
  out.reserve(54 + pixels);
  out.push_back('B');
  out.push_back('M');
  // File header: total size, a reserved field, then the offset of the pixels, which is 14 bytes of
  // file header plus 40 of info header.
  PutLittle(out, 54 + pixels, 4);
  PutLittle(out, 0, 4);
  PutLittle(out, 54, 4);
  PutLittle(out, 40, 4);
  PutLittle(out, uint32_t(w), 4);
  // A positive height tells readers that the bottom row comes first, which the loop below has to
  // match.
  PutLittle(out, uint32_t(h), 4);
  PutLittle(out, 1, 2);
  PutLittle(out, 24, 2);
  PutLittle(out, 0, 4);
  PutLittle(out, pixels, 4);
  PutLittle(out, 2835, 4);
  PutLittle(out, 2835, 4);
  PutLittle(out, 0, 4);
  PutLittle(out, 0, 4);
  for (int32_t y = h - 1; y >= 0; --y) {
    const size_t start = out.size();
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = rgb[size_t(y) * size_t(w) + size_t(x)];
      out.push_back(uint8_t(c));        // blue
      out.push_back(uint8_t(c >> 8));   // green
      out.push_back(uint8_t(c >> 16));  // red
    }
    // Padding is counted from the row's own start, because the 54 header bytes are not a multiple
    // of 4.
    out.resize(start + stride, 0);
  }
  return out;
}

void SavePresetStatsToBMP(TScriptStringRef mapFileName, TScriptStringRef bmpFileName) {
  NativeGuard<void>("script API", [&] {
    const std::string source = ScriptReadFileName(mapFileName.str());
    if (source.empty() || !FileStreamExists(source)) return;
    const std::string target = ScriptWriteFileName(bmpFileName.str());
    if (target.empty()) return;
    std::unique_ptr<TStream> stream = CreateFileStream(source, fmOpenRead | fmShareDenyWrite);
    if (!stream) return;
    const int32_t w = ReadLittleInteger(*stream), h = ReadLittleInteger(*stream);
    // Measured after the two sides are read, so it covers only the cells; each takes 8 bytes, and
    // a 2 x 3 map needs 48.
    const int64_t left = stream->Size() - stream->Position();
    if (w < 1 || w > kPresetPictureMaxSide || h < 1 || h > kPresetPictureMaxSide || int64_t(w) * h * 8 > left) {
      LogError("SavePresetStatsToBMP: " + mapFileName.str() + " holds no " + std::to_string(w) + " x " +
               std::to_string(h) + " statistics");
      return;
    }
    // The bound project's map generator holds the zones.
    const TXMapGenerator* generator = BoundMapGenerator();
    const TXClimaticZonesCollection* zones = generator ? &generator->ClimaticZonesCollection : nullptr;
    std::vector<uint32_t> rgb(size_t(w) * size_t(h), 0);
    // The file runs column by column while rgb runs row by row. In a 2 x 3 map the second pair
    // belongs to x 0, y 1 and lands in rgb[2].
    for (int32_t x = 0; x < w; ++x)
      for (int32_t y = 0; y < h; ++y) {
        const int32_t zone = ReadLittleInteger(*stream), preset = ReadLittleInteger(*stream);
        rgb[size_t(y) * size_t(w) + size_t(x)] = PresetColour(zones, zone, preset);
      }
    // Source and target can be the same file in the save folder, so the reading stream, which
    // denies writing, must be gone before the target is created.
    stream.reset();
    const std::vector<uint8_t> file = BitmapFile(w, h, rgb);
    EnsureDirectoryPath(ExtractFilePath(target));
    if (std::unique_ptr<TStream> out = CreateFileStream(target, fmCreate))
      out->WriteBuffer(file.data(), int64_t(file.size()));
  });
}

// Each row ties a function to its script declaration, so a changed parameter list has to be
// changed in both.
const auto kFileStreamRows = Places<148>({
    Row<&OpenFileStreamForRead>("procedure OpenFileStreamForRead(const aFileName : String)"),
    Row<&OpenFileStreamForWrite>("procedure OpenFileStreamForWrite(const aFileName : String)"),
    Row<&CloseFileStream>("procedure CloseFileStream"),
    Row<&FileStreamWriteInteger>("procedure FileStreamWriteInteger(const aValue : Integer)"),
    Row<&FileStreamReadInteger>("function FileStreamReadInteger : Integer"),
    Row<&SavePresetStatsToBMP>("procedure SavePresetStatsToBMP(const aMapFileName, aBMPFileName : String)"),
});

}  // namespace
}  // namespace misc_filestream

// The preset's Red, Green and Blue (each held to 0..255); black for a zone
// or preset index that names none, or without zones.
uint32_t PresetColour(const TXClimaticZonesCollection* zones, int32_t zone, int32_t preset) {
  const TXClimaticZoneItem* item = zones ? zones->Get(zone) : nullptr;
  const TXTerrainLocalPreset* p = item ? item->TerrainLocalPresetList.Get(preset) : nullptr;
  if (!p) return 0;
  // Clamping comes before the shifts so that no part spills into its neighbour: Red 300, Green -5,
  // Blue 16 give 0xFF0010.
  auto part = [](int32_t value) { return uint32_t(std::clamp(value, 0, 255)); };
  return part(p->Red) << 16 | part(p->Green) << 8 | part(p->Blue);
}

TApiTable MiscFileStreamRows() { return misc_filestream::kFileStreamRows; }

}  // namespace engine::scriptapi
