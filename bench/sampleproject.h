// The sample project, headless, for benches: a temporary game folder of
// the bench's own that links the samples' data (the current folder while
// it lives), the engine's classes registered and the program's heap policy
// set (as the engine program starts), and a new map of side x side cells.
// The folder goes with it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/startup.h"
#include "content/races.h"
#include "platform/heap.h"
#include "platform/paths.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "samplegame/samplemap.h"
#include "scene/viewers/engineviewer.h"

namespace engine::bench {

struct TSampleProject {
  std::filesystem::path folder;
  std::unique_ptr<TXProject> project;

  TSampleProject(const std::string& name, int32_t side) {
    namespace fs = std::filesystem;
    folder = fs::temp_directory_path() / (name + "." + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::create_directory_symlink(fs::path(ENGINE_SOURCE_DIR) / "samples" / "data", folder / "data");
    fs::current_path(folder);
    platform::SetProgramFolder(folder.string());
    platform::KeepFreedMemoryForReuse();
    samplegame::RegisterEngineClasses();
    project =
        TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
    project->Map().NewMap(side, side, 0);
  }
  // A player of the given name and race, added to the project's players.
  TXPlayer* AddPlayer(const std::string& name, const std::string& race) {
    TXPlayer* player = project->Players().AddPlayer();
    player->PlayerName = name;
    player->SetPlayerRace(project->Resource().Races().FindRace(race));
    return player;
  }
  ~TSampleProject() {
    project.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  TSampleProject(const TSampleProject&) = delete;
  TSampleProject& operator=(const TSampleProject&) = delete;
};

}  // namespace engine::bench
