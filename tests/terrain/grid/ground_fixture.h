// Helpers of the cliff, terrain set and height field tests: a temporary
// game folder that is the current folder while a test runs, and small model
// and library files written into it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "base/maths/vectortypes.h"
#include "mesh/modelformats.h"

namespace engine::test {

// A temporary folder made current for the test's lifetime; files named
// with backslashes as data files name them. The model formats are
// registered, as at program start.
class GameFolder {
 public:
  GameFolder() {
    RegisterModelFileFormats();
    char previous[4096];
    if (getcwd(previous, sizeof previous)) previous_ = previous;
    EXPECT_EQ(chdir(folder_.Path().c_str()), 0);
  }
  ~GameFolder() {
    if (!previous_.empty()) (void)chdir(previous_.c_str());
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  const std::string& Path() const { return folder_.Path(); }
  // name relative to the folder, with '\' or '/'.
  void Write(std::string name, const std::string& text) const {
    for (char& c : name)
      if (c == '\\') c = '/';
    WriteWholeFile(folder_ / name, text);
  }

 private:
  TempFolder folder_;
  std::string previous_;
};

// An OBJ of the given points (x is the height axis) in one triangle fan;
// the faces do not matter to the cliff tests, the vertices do.
inline std::string ObjOfPoints(const std::vector<TVec3f>& points) {
  std::string text = "# test block\n";
  for (const TVec3f& p : points)
    text += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
  for (size_t i = 2; i < points.size(); ++i) text += "f 1 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  return text;
}

// A flat 3 x 3 grid over the unit square of y-z at height 0.
inline std::vector<TVec3f> FlatSquare() {
  std::vector<TVec3f> points;
  for (float z : {0.0f, 0.5f, 1.0f})
    for (float y : {0.0f, 0.5f, 1.0f}) points.push_back({0, y, z});
  return points;
}

}  // namespace engine::test
