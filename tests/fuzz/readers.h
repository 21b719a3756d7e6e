// Fuzz targets that serve several readers of one subsystem. Each reader has
// a name, its own corpus (corpus/<name>/) and its own ctest replay; the
// reader an input goes to is the one ENGINE_FUZZ_READER names (tools/fuzz
// and the replay tests set it), or, without the variable, the one the
// input's first byte picks (its value modulo the number of readers, the
// rest of the input going to the reader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/files/tree.h"
#include "fuzz_support.h"

namespace engine::fuzz {

using ReaderFn = void (*)(const uint8_t* data, size_t size);

struct Reader {
  const char* name;
  ReaderFn read;
};

// Names the reader the next inputs go to, as ENGINE_FUZZ_READER does (the
// replay benchmark's way); an empty name lets the first byte choose.
void SelectReader(std::string_view name);

// A reader of several parts (a file and its binary record, say): the
// input's first byte picks the part (its value modulo the number of parts),
// the rest goes to it.
template <ReaderFn... parts>
void Parts(const uint8_t* data, size_t size) {
  static constexpr ReaderFn kParts[] = {parts...};
  if (size < 1) return;
  kParts[data[0] % sizeof...(parts)](data + 1, size - 1);
}

// Makes a game folder of the process's own the current folder, once: its
// data/ is the samples' data tree (read only), so that names in the inputs
// reach the sample game's files.
void EnterGameFolder();

// The reader most targets are: a new T (made from args) reads the input
// with its LoadFromStream, in the game folder.
template <class T, auto... args>
void LoadStream(const uint8_t* data, size_t size) {
  EnterGameFolder();
  T reader(args...);
  const std::unique_ptr<TMemoryStream> stream = StreamOf(data, size);
  if constexpr (requires { reader.LoadFromStream(stream.get()); })
    reader.LoadFromStream(stream.get());
  else
    reader.LoadFromStream(*stream);
}

// Feeds the input to its reader. The engine's own exceptions (a damaged
// file's error) end the input quietly; anything else escapes, and libFuzzer
// reports it.
int RunReader(std::span<const Reader> readers, const uint8_t* data, size_t size);

// The bytes as a structured tree document (text or binary form); nullptr
// when they do not parse or hold no section.
std::unique_ptr<TKRTParserEx> DocumentOf(const uint8_t* data, size_t size);

// Writes the bytes to path (a folder name with '/' or '\\'), making its
// folders.
void WriteFileAt(const std::string& path, std::string_view bytes);

}  // namespace engine::fuzz
