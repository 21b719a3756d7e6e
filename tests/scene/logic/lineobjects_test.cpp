// The grouping node and the line objects without drawing: bounds, centres,
// ray tests, stored settings and their limits, node colours that follow the
// line's node colour, loading from a tree node and copies that own their
// colours.
#include <gtest/gtest.h>

#include <string>

#include "../../base/base_fixture.h"
#include "base/files/tree.h"
#include "scene/shapes/lines.h"
#include "scene/tree/dummycube.h"

namespace engine {
namespace {

TEST(DummyCube, BoundsCentreAndRays) {
  TKRTDummyCube cube;
  // Both signs must give the same half extents, since the size enters by its magnitude: 3 and -3
  // both end at 1.5.
  for (float size : {3.0f, -3.0f}) {
    cube.SetCubeSize(size);
    TVector4f h;
    cube.GetHalfExtentsUnscaled(h);
    EXPECT_FLOAT_EQ(h.x, 1.5f) << size;
    EXPECT_FLOAT_EQ(h.y, 1.5f) << size;
    EXPECT_FLOAT_EQ(h.z, 1.5f) << size;
    // The ray runs from z = -10 along +Z straight through the centre, so a miss here means the
    // cube offers nothing to hit, not that the aim was off.
    EXPECT_FALSE(cube.IntersectRay({0, 0, -10, 1}, {0, 0, 1, 0}, nullptr, nullptr)) << size;
  }
  EXPECT_EQ(cube.CubeSize(), -3.0f) << "the signed size is kept for the wire cube";

  // Without children the centre is the cube's own position.
  cube.SetPosition({5, 6, 7, 1});
  TVector4f c;
  cube.GetCenterAbsolutePosition(c);
  EXPECT_EQ(c.x, 5);
  EXPECT_EQ(c.y, 6);
  EXPECT_EQ(c.z, 7);
  // With children the centre comes from them: one at x = 0 and one at x = 2 give 1. The cube goes
  // back to the origin first so that its own offset does not enter the numbers.
  cube.SetPosition({0, 0, 0, 1});
  cube.CreateChild<TKRTDummyCube>();
  cube.CreateChild<TKRTDummyCube>()->SetPosition({2, 0, 0, 1});
  cube.GetCenterAbsolutePosition(c);
  EXPECT_FLOAT_EQ(c.x, 1);
  EXPECT_FLOAT_EQ(c.y, 0);
  EXPECT_FLOAT_EQ(c.z, 0);
}

TEST(DummyCube, AssignCopiesTheLookButNotAmalgamate) {
  TKRTDummyCube a, b;
  a.SetCubeSize(4);
  a.EdgeColor().SetColor({1, 0, 0, 1});
  a.SetVisibleAtRunTime(true);
  a.SetAmalgamate(true);
  b.Assign(&a);
  EXPECT_EQ(b.CubeSize(), 4);
  EXPECT_EQ(b.EdgeColor().Color().y, 0);
  EXPECT_TRUE(b.VisibleAtRunTime());
  EXPECT_FALSE(b.Amalgamate());
  // Changing the source after the copy tells a copied colour from a shared one: a shared colour
  // would now read x = 0 in b.
  a.EdgeColor().SetColor({0, 1, 0, 1});
  EXPECT_EQ(b.EdgeColor().Color().x, 1) << "the copy owns its colour";
}

TEST(Lines, StoredLimits) {
  TKRTLines lines;
  // Each row holds a value written and the value expected back. A node size of zero or below reads
  // back as 1, yet 0.25 is kept, so 1 is a replacement and not a lower bound. Divisions are held
  // to 1..1000: -5 gives 1 and 5000000 gives 1000.
  struct TCase {
    float nodeSize, storedSize;
    int32_t division, storedDivision;
  } cases[] = {
      {0, 1, 0, 1}, {-2, 1, -5, 1}, {0.25f, 0.25f, 4, 4}, {3, 3, 1000, 1000}, {1, 1, 5000000, 1000},
  };
  for (const TCase& c : cases) {
    lines.SetNodeSize(c.nodeSize);
    lines.SetDivision(c.division);
    EXPECT_EQ(lines.NodeSize(), c.storedSize) << c.nodeSize;
    EXPECT_EQ(lines.Division(), c.storedDivision) << c.division;
  }
}

// A content file cannot make a line sample millions of points a frame.
class LinesLog : public test::EngineFolderTest {};

TEST_F(LinesLog, AnExcessiveDivisionIsCappedWithALogLine) {
  TKRTLines lines;
  lines.SetName("Fence");
  lines.SetDivision(1000);
  // The limit itself is accepted silently. As the log is still empty here, the text found below
  // must come from the second call.
  EXPECT_EQ(LogText(), "");
  lines.SetDivision(2000000000);
  EXPECT_EQ(lines.Division(), 1000);
  const std::string log = LogText();
  EXPECT_NE(log.find("ERROR|"), std::string::npos) << log;
  // The line names the object and the value asked for, not the capped 1000, so the offending
  // content can be found.
  EXPECT_NE(log.find("\"Fence\": Division 2000000000"), std::string::npos) << log;
}

TEST(Lines, NodesFollowTheNodeColourUnlessGivenTheirOwn) {
  TKRTLines lines;
  lines.AddNode({0, 0, 0, 0});
  lines.AddNode({1, 0, 0, 0});
  lines.AddNode({2, 0, 0, 0});
  EXPECT_EQ(lines.Nodes().Items(0)->Color().Color().z, 1) << "new nodes take the blue node colour";
  // From here node 1 has a colour of its own: the change to green below must reach nodes 0 and 2
  // and leave node 1 red.
  lines.Nodes().Items(1)->SetColor({1, 0, 0, 1});
  lines.NodeColor().SetColor({0, 1, 0, 1});
  const TVector4f expected[] = {{0, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    const TVector4f& c = lines.Nodes().Items(i)->Color().Color();
    EXPECT_EQ(c.x, expected[i].x) << i;
    EXPECT_EQ(c.y, expected[i].y) << i;
    EXPECT_EQ(c.z, expected[i].z) << i;
  }
  // The next change carries the green nodes on, from green.
  lines.NodeColor().SetColor({1, 1, 1, 1});
  // Blue tells the two apart: green and red both have z = 0, so node 0 reads 1 only if it followed
  // to white, while node 1 stays at 0.
  EXPECT_EQ(lines.Nodes().Items(0)->Color().Color().z, 1);
  EXPECT_EQ(lines.Nodes().Items(1)->Color().Color().z, 0);
  lines.AddNode({3, 0, 0, 0});
  EXPECT_EQ(lines.Nodes().Items(3)->Color().Color().x, 1) << "a new node takes the node colour of now";

  TVector4f h;
  // The extents are the largest magnitudes over all nodes, component by component and w included.
  // Here -7 outweighs the 3 of the last node and counts as 7.
  lines.Nodes().Items(1)->SetAsVector({-7, 2, -1, 0.5f});
  lines.GetHalfExtentsUnscaled(h);
  EXPECT_EQ(h.x, 7);
  EXPECT_EQ(h.y, 2);
  EXPECT_EQ(h.z, 1);
  EXPECT_EQ(h.w, 0.5f);
}

TEST(Lines, LoadFromAnEmptyNodeAndCopies) {
  TKRTLines lines;
  // These settings differ from what an empty node loads, so the checks below show that loading
  // resets a setting whose entry is absent instead of keeping it.
  lines.SetLinePattern(0xF0F0);
  lines.SetLineWidth(3);
  lines.SetAntiAliased(true);
  // A null node is refused and leaves the object visible, whereas the empty node further down is
  // accepted and hides it.
  EXPECT_FALSE(lines.LoadFromParser(nullptr));
  EXPECT_TRUE(lines.Visible());
  TKRTParserStruct empty;
  EXPECT_TRUE(lines.LoadFromParser(&empty));
  EXPECT_FALSE(lines.Visible());
  const TVector4f& c = lines.LineColor().Color();
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.z, 0);
  EXPECT_EQ(c.w, 0);
  EXPECT_EQ(lines.LinePattern(), 0xFFFF);
  EXPECT_EQ(lines.LineWidth(), 1);
  EXPECT_FALSE(lines.AntiAliased());

  TKRTLines source;
  source.LineColor().SetColor({1, 0.5f, 0, 1});
  source.SetDivision(4);
  source.SetSplineMode(lsmLoop);
  source.SetOptions(LinesOptionBit(loColorLogicXor));
  source.AddNode({1, 2, 3, 0});
  source.Nodes().Items(0)->SetColor({1, 0, 0, 1});
  TKRTLines copy;
  copy.Assign(&source);
  // Both source colours change after the copy. Shared colours would show up below as a green part
  // of 0 instead of 0.5 on the line, and a red part of 0 instead of 1 on the node.
  source.LineColor().SetColor({0, 0, 1, 1});
  source.Nodes().Items(0)->SetColor({0, 1, 0, 1});
  EXPECT_EQ(copy.LineColor().Color().y, 0.5f) << "the copy owns its line colour";
  EXPECT_EQ(copy.Division(), 4);
  EXPECT_EQ(copy.SplineMode(), lsmLoop);
  EXPECT_TRUE(copy.HasOption(loColorLogicXor));
  // This has to stop the test on a wrong count, because the next lines read node 0.
  ASSERT_EQ(copy.Nodes().Count(), 1);
  EXPECT_EQ(copy.Nodes().Items(0)->Color().Color().x, 1) << "and its nodes' colours";
  EXPECT_EQ(copy.Nodes().Items(0)->Z(), 3);
}

}  // namespace
}  // namespace engine
