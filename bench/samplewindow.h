// The engine program's run of the sample off screen, for benches that time
// its frames: SDL's offscreen driver, a documents folder of the bench's own
// for the user profile the sample makes (gone with this object), and the
// samples folder as the current folder and the game folder.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/window.h"
#include "project/project.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/viewer.h"

namespace engine::bench {

// The main window takes its display mode's size (the screen's, up to
// 1280 x 768, in a window): benches time their frames at a size of their own.
inline void SizeMainWindow(TXProject& project, int32_t width, int32_t height) {
  TXViewer& viewer = project.Viewer();
  if (platform::TPlatformWindow* form = viewer.Form()) form->SetClientSize(width, height);
  if (viewer.ViewerMode() == TXViewerMode::vmWindow) viewer.WindowViewer().SetBounds(0, 0, width, height);
}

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
