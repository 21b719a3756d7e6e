/*
 * Lays out a pack archive in one forward run. A first pass adds up the data sizes, because the
 * header already holds the directory's offset. The data and directory loops walk the entries in
 * the same order, so the running offset matches where each entry's data went.
 */
#include "tools/pak/pakwriter.h"

#include <cstdint>
#include <limits>

#include "base/classes/classes.h"
#include "base/files/pak.h"

namespace engine::tools {

namespace {

// Takes at most 8 bytes, the buffer's size; 258 in 4 bytes gives 02 01 00 00.
void PutLittleEndian(TStream& stream, uint64_t value, int bytes) {
  uint8_t buffer[8];
  for (int i = 0; i < bytes; ++i) buffer[i] = uint8_t(value >> (8 * i));
  stream.WriteBuffer(buffer, bytes);
}

}  // namespace

void WritePak(TStream& stream, const std::vector<TPakWriterEntry>& entries) {
  int64_t dataSize = 0;
  for (const TPakWriterEntry& e : entries) {
    // Checked before the first write, so a name that is too long leaves the stream untouched.
    if (e.Name.size() > size_t(std::numeric_limits<int32_t>::max()))
      throw EWriteError("pack entry name too long: " + e.Name.substr(0, 64));
    dataSize += int64_t(e.Data.size());
  }
  // Header: magic, scramble flag 0, directory offset, entry count.
  stream.SetPosition(0);
  stream.WriteBuffer("PACK", 4);
  PutLittleEndian(stream, 0, 4);
  PutLittleEndian(stream, uint64_t(PakHeaderSize + dataSize), 8);
  PutLittleEndian(stream, entries.size(), 8);
  for (const TPakWriterEntry& e : entries) stream.WriteBuffer(e.Data.data(), int64_t(e.Data.size()));
  // Directory: offset, size, name length, flags 0, name.
  int64_t offset = PakHeaderSize;
  // Data of 3 and 5 bytes gives offsets PakHeaderSize and PakHeaderSize + 3, with the directory at
  // PakHeaderSize + 8.
  for (const TPakWriterEntry& e : entries) {
    PutLittleEndian(stream, uint64_t(offset), 8);
    PutLittleEndian(stream, e.Data.size(), 8);
    PutLittleEndian(stream, e.Name.size(), 4);
    PutLittleEndian(stream, 0, 4);
    stream.WriteBuffer(e.Name.data(), int64_t(e.Name.size()));
    offset += int64_t(e.Data.size());
  }
}

}  // namespace engine::tools
