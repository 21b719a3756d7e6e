// Writes pack archives for tests: header, entry data, then the directory,
// optionally scrambled, exactly as the engine's reader expects them.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/files/pak.h"

namespace engine::test {

// One file to pack; the directory records the size of data and the scrambled flag, so a reader can
// tell how to treat each entry.
struct PakEntry {
  std::string name;  // stored as given (".\data\x.txt")
  std::string data;
  bool scrambled = false;
};

// Appends the low bytes of v, lowest first on any host: 0x0102 in 4 bytes gives 02 01 00 00. bytes
// must not exceed 8, the width of v.
inline void PutLE(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(uint8_t(v >> (8 * i)));
}

inline std::string PakBytes(const std::vector<PakEntry>& entries, bool scrambleDirectory, const char* magic = "PACK") {
  std::string data, dir;
  std::vector<int64_t> offsets;
  for (const auto& e : entries) {
    // Offsets count from the archive's start: after a first entry of 3 bytes, the second lies at
    // PakHeaderSize + 3.
    offsets.push_back(engine::PakHeaderSize + int64_t(data.size()));
    std::string bytes = e.data;
    // Works on the copy, leaving the caller's entry plain.
    if (e.scrambled) engine::PakDescramble(bytes.data(), int64_t(bytes.size()), 0);
    data += bytes;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    PutLE(dir, uint64_t(offsets[i]), 8);
    PutLE(dir, entries[i].data.size(), 8);
    PutLE(dir, entries[i].name.size(), 4);
    PutLE(dir, entries[i].scrambled ? 1 : 0, 4);
    dir += entries[i].name;
  }
  if (scrambleDirectory) engine::PakDescramble(dir.data(), int64_t(dir.size()), 0);
  std::string out(magic, 4);
  PutLE(out, scrambleDirectory ? 1 : 0, 4);
  PutLE(out, uint64_t(engine::PakHeaderSize) + data.size(), 8);
  // The fields written add up to 4 + 4 + 8 + 8 = 24 bytes, which PakHeaderSize must equal for the
  // offsets to hold.
  PutLE(out, entries.size(), 8);
  return out + data + dir;
}

inline void WritePak(const std::string& path, const std::vector<PakEntry>& entries, bool scrambleDirectory = false,
                     const char* magic = "PACK") {
  // The temporary stream closes as this statement ends, so the file can be opened right after.
  std::ofstream(path, std::ios::binary) << PakBytes(entries, scrambleDirectory, magic);
}

}  // namespace engine::test
