/*
 * Decides which reader a fuzz input goes to and prepares the files and folders readers work with.
 * The name kept by ReaderName is shared by SelectReader and RunReader, and it decides whether the
 * whole input or all but its first byte reaches the reader.
 */
#include "readers.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/exception.h"
#include "fuzz_support.h"
#include "platform/paths.h"

namespace engine::fuzz {

namespace {

// The environment is read on the first call only. SelectReader also comes through here, so its
// assignment lands after that read and overrides the variable.
std::string& ReaderName() {
  static std::string name = [] {
    const char* given = std::getenv("ENGINE_FUZZ_READER");
    return std::string(given ? given : "");
  }();
  return name;
}

}  // namespace

void SelectReader(std::string_view name) { ReaderName() = name; }

int RunReader(std::span<const Reader> readers, const uint8_t* data, size_t size) {
  const std::string& name = ReaderName();
  const Reader* reader = nullptr;
  if (!name.empty()) {
    for (const Reader& r : readers)
      if (name == r.name) reader = &r;
    // A name the table does not hold ends the process: a replay of the
    // wrong corpus must not pass.
    if (!reader) {
      std::fprintf(stderr, "fuzz: no reader %s in this target\n", name.c_str());
      std::abort();
    }
  } else {
    if (size < 1 || readers.empty()) return 0;
    // With 16 readers, a first byte of 18 picks index 2, and the reader gets the input from its
    // second byte on.
    reader = &readers[data[0] % readers.size()];
    ++data;
    --size;
  }
  try {
    reader->read(data, size);
  } catch (const Exception&) {
  }
  return 0;
}

std::unique_ptr<TKRTParserEx> DocumentOf(const uint8_t* data, size_t size) {
  auto stream = StreamOf(data, size);
  auto document = std::make_unique<TKRTParserEx>();
  // Documents without sections are refused too, so callers may take section 0 unchecked.
  if (!document->LoadFromStream(stream.get()) || document->SectionCount() == 0) return nullptr;
  return document;
}

void WriteFileAt(const std::string& path, std::string_view bytes) {
  // POSIX treats a backslash as part of a file name, so without this parent_path would miss the
  // folders in a\b.cfg.
  std::string slashed = path;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  const std::filesystem::path file(slashed);
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

void EnterGameFolder() {
  // The static's initialiser runs once per process, so later calls change nothing.
  static const bool entered = [] {
    namespace fs = std::filesystem;
    const fs::path game = fs::path(TempFolder()) / "game", documents = fs::path(TempFolder()) / "documents";
    fs::create_directories(game);
    fs::create_directories(documents);
    // Profiles and saved games go to a documents folder of the process's
    // own, never the user's.
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    platform::SetProgramFolder(game.string() + "/");
    fs::create_directory_symlink(fs::path(ENGINE_SOURCE_DIR) / "samples" / "data", game / "data");
    fs::current_path(game);
    return true;
  }();
  (void)entered;
}

}  // namespace engine::fuzz
