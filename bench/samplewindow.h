// The engine program's run of the sample off screen, for benches that time
// its frames: SDL's offscreen driver, a documents folder of the bench's own
// for the user profile the sample makes (gone with this object), and the
// samples folder as the current folder and the game folder.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace engine::bench {

struct TSampleWindowRun {
  std::filesystem::path documents;
  std::string samples = std::string(ENGINE_SOURCE_DIR) + "/samples/";

  explicit TSampleWindowRun(const std::string& name) {
    namespace fs = std::filesystem;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    documents = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::create_directories(documents);
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    fs::current_path(samples);
  }
  ~TSampleWindowRun() {
    std::error_code ignored;
    std::filesystem::remove_all(documents, ignored);
  }
  TSampleWindowRun(const TSampleWindowRun&) = delete;
  TSampleWindowRun& operator=(const TSampleWindowRun&) = delete;
};

}  // namespace engine::bench
