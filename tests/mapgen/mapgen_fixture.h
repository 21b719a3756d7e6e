// Helpers of the map-generation tests.
#pragma once

#include <filesystem>
#include <string>

#include "../support/temp_folder.h"

namespace engine::test {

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

}  // namespace engine::test
