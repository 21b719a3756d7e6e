// Helpers of the map-generation tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../support/temp_folder.h"
#include "app/startup.h"
#include "base/files/log.h"
#include "platform/paths.h"
#include "project/map/map.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "scene/viewers/engineviewer.h"
#include "tests/support/test_paths.h"

namespace engine::test {

// A key whose next draw is next / 2^32 (the key's step run backwards).
inline int64_t KeyBeforeDraw(uint32_t next) {
  uint32_t inverse = 64525;
  for (int i = 0; i < 5; ++i) inverse *= 2 - 64525u * inverse;
  return int64_t(uint32_t((next - 1013904223u) * inverse));
}

// The folder is the current one while the object lives: the loaders take
// names inside the game folder only, so the tests' files are named from it.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// A project made the engine program's way on the sample game folder (its
// data linked into a folder of the test's own, which is the current one),
// with a new 32 x 32 map.
struct SampleProject {
  SampleProject() {
    namespace fs = std::filesystem;
    fs::create_directory_symlink(fs::path(ENGINE_SOURCE_DIR) / "samples" / "data", fs::path(folder.Path()) / "data");
    platform::SetProgramFolder(folder.Path());
    samplegame::RegisterEngineClasses();
    project =
        TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
    project->Map().NewMap(32, 32, 0);
  }

  TempFolder folder;
  InFolder inFolder{folder.Path()};
  std::unique_ptr<TXProject> project;
};

// The log written while it lives, into a folder of its own.
class GenerationLog {
 public:
  GenerationLog() {
    LogSettings().LogFileEnabled = true;
    LogSettings().LogFileRoot = false;
    folder_ = folder.Path();
    SetLogSaveFolderProvider([] { return folder_; });
  }
  ~GenerationLog() {
    LogSettings().LogFileEnabled = false;
    SetLogSaveFolderProvider(nullptr);
  }
  // What was written so far (the file is closed; the next line opens one).
  std::string Text() {
    const std::string path = LogFilePath();
    CloseLogFile();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TempFolder folder;

 private:
  static inline std::string folder_;
};

}  // namespace engine::test
