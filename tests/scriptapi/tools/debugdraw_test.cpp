// Debug lines from real script text: the lines a box, a sphere and an axis
// make, and their removal by name.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../api_fixture.h"
#include "scriptapi/tools/debugdraw.h"

namespace engine {
namespace {

// Runs drawing scripts and looks at the lines the shared drawing manager then holds. The manager
// outlives a single script, so lines add up from one Run to the next until a script cleans them,
// and TearDown frees it to let each test begin without one.
class DebugDrawScripts : public test::ScriptApiTest {
 protected:
  void TearDown() override {
    scriptapi::FreeDebugDrawingManager();
    test::ScriptApiTest::TearDown();
  }
  // With no manager yet the answer is an empty list, which is static so that the returned
  // reference stays valid.
  const std::vector<scriptapi::TDebugPoint>& Items() {
    static const std::vector<scriptapi::TDebugPoint> none;
    scriptapi::TXDebugTracerFXManager* manager = scriptapi::DebugDrawingManager();
    return manager ? manager->DebugParticle().Items : none;
  }
  static float Length(const scriptapi::TDebugPoint& p) {
    const float x = p.End.x - p.Start.x, y = p.End.y - p.Start.y, z = p.End.z - p.Start.z;
    return std::sqrt(x * x + y * y + z * z);
  }
};

TEST_F(DebugDrawScripts, ABoxIsTwelveEdgesOverItsEightCorners) {
  // The 1 after the centre is half an edge: the corners lie at -1 and 1 on each axis.
  Run("DebugDrawBox('box', 0, 0, 0, 1, 1, 0, 0);");
  ASSERT_EQ(Items().size(), 12u);
  // Twelve edges have 24 ends, three at each corner; the set folds them to the distinct corners.
  std::set<std::tuple<float, float, float>> ends;
  for (const scriptapi::TDebugPoint& p : Items()) {
    EXPECT_FLOAT_EQ(Length(p), 2) << "an edge of the cube from -1 to 1";
    EXPECT_EQ(p.Name, "box");
    EXPECT_EQ(p.Color.x, 1);
    EXPECT_EQ(p.Color.w, 1);
    for (const TVec3f& e : {p.Start, p.End}) {
      EXPECT_EQ(std::fabs(e.x), 1);
      EXPECT_EQ(std::fabs(e.y), 1);
      EXPECT_EQ(std::fabs(e.z), 1);
      ends.insert({e.x, e.y, e.z});
    }
  }
  EXPECT_EQ(ends.size(), 8u);
}

TEST_F(DebugDrawScripts, ASphereOfTwoStacksAndFourSlicesIsTwentyLines) {
  ScriptRegisters().String[0] = TScriptString(std::string(65536, 'x'));
  ScriptRegisters().String[1] = TScriptString(std::string(1024, 'y'));
  Run("DebugDrawSphere('ball', 1, 2, 3, 1, 4, 2, 0, 1, 0);");
  ASSERT_EQ(Items().size(), 20u) << "2 bands x 5 steps x 2 lines";
  EXPECT_FLOAT_EQ(Length(Items()[0]), 0) << "the first of the top band";
  // A band of 5 steps holds ten lines, so index 10 opens the second one.
  EXPECT_FLOAT_EQ(Length(Items()[10]), 0) << "the first of the bottom band";
  for (const scriptapi::TDebugPoint& p : Items()) {
    for (const TVec3f& e : {p.Start, p.End}) {
      const float d = std::sqrt((e.x - 1) * (e.x - 1) + (e.y - 2) * (e.y - 2) + (e.z - 3) * (e.z - 3));
      EXPECT_NEAR(d, 1, 1e-5f) << "on the sphere";
    }
  }
  Run("DebugDrawClean(''); DebugDrawSphere('ball', 0, 0, 0, 1, 4, 0, 0, 1, 0);"
      "DebugDrawSphere('ball', 0, 0, 0, 1, 100000, 1, 0, 1, 0);");
  // One stack of 256 slices takes 257 steps of two lines each, 514 in all; the sphere before it
  // adds none.
  EXPECT_EQ(Items().size(), 2u * 257u) << "no stacks draw nothing; slices are cut to 256";
  // A name past 1024 characters draws nothing (every line keeps a copy).
  Run("DebugDrawClean(''); DebugDrawSphere(StringRegister0, 0, 0, 0, 1, 256, 256, 0, 1, 0);"
      "DebugDrawBox(StringRegister1, 0, 0, 0, 1, 0, 1, 0);");
  // The box's name has exactly 1024 characters and passes. The sphere would have made 256 x 257 x
  // 2 = 131584 lines, each with its own 65536-character name.
  EXPECT_EQ(Items().size(), 12u) << "only the box of the short name";
}

TEST_F(DebugDrawScripts, AnAxisIsASmallBoxAndAUnitLineAndAZeroAxisNothing) {
  Run("DebugDrawAxis('axis', 0, 0, 0, 0, 0, 0, 1, 1, 1);");
  // A zero axis has no direction to scale to unit length, and its small box is left out too.
  EXPECT_TRUE(Items().empty());
  Run("DebugDrawAxis('axis', 1, 0, 0, 0, 5, 0, 1, 1, 1);");
  ASSERT_EQ(Items().size(), 13u);
  const scriptapi::TDebugPoint& line = Items().back();
  EXPECT_EQ(line.End.x, 1);
  // The axis (0, 5, 0) is cut to length 1 from its start at (1, 0, 0), so the line ends at (1, 1,
  // 0). It comes after the box's twelve edges.
  EXPECT_FLOAT_EQ(line.End.y, 1);
  EXPECT_NEAR(Length(Items().front()), 0.01f, 1e-6f);
}

TEST_F(DebugDrawScripts, CleanRemovesByNameIgnoringCaseAndEverythingWithoutOne) {
  Run("DebugDrawClean('path');");  // before any line: nothing
  // Cleaning does not create the manager when there is none.
  EXPECT_EQ(scriptapi::DebugDrawingManager(), nullptr);
  Run("DebugDrawLine('path', 0, 0, 0, 1, 0, 0, 1, 0, 0);"
      "DebugDrawLine('PATH', 0, 0, 0, 0, 1, 0, 1, 0, 0);"
      "DebugDrawLine('paths', 0, 0, 0, 0, 0, 1, 1, 0, 0);"
      "DebugDrawLine('other', 0, 0, 0, 1, 1, 1, 1, 0, 0);"
      "DebugDrawClean('Path');");
  std::vector<std::string> left;
  for (const scriptapi::TDebugPoint& p : Items()) left.push_back(p.Name);
  // The whole name has to match, so 'paths' survives 'Path', and the lines left keep their order.
  EXPECT_EQ(left, (std::vector<std::string>{"paths", "other"}));
  Run("DebugDrawClean('');");
  EXPECT_TRUE(Items().empty());
}

}  // namespace
}  // namespace engine
