// Water fields: their rectangle, level, names, list, stream part, and the
// field drawn in a real frame of the space partition's water pass (Mesa's
// software renderer, offscreen) from a camera straight above.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "base/classes/classes.h"
#include "base/generalhelpers.h"
#include "project/map/waterfields.h"
#include "render/renderstats.h"
#include "render/shaders/watershader.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/space/spacepartition.h"
#include "terrain/water/water.h"

namespace engine {
namespace {

class WaterFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    space.SetGeometry(32, 32, 2, 2);
    fields.ParentSceneObject = &space;
    fields.WaterManager = &water;
    space.WaterManager = &water;
  }
  void TearDown() override {
    fields.Clear();
    space.WaterManager = nullptr;
  }
  TXSpacePartition space;
  TXWaterManager water;
  TXWaterFields fields;
};

TEST_F(WaterFieldsTest, SetRectTakesTheCornersInEitherOrder) {
  TXWaterField* a = fields.Add();
  TXWaterField* b = fields.Add();
  a->SetRect(-3, 6, 5, -2);
  b->SetRect(5, -2, -3, 6);
  for (TXWaterField* f : {a, b}) {
    EXPECT_EQ(f->Width, 8);
    EXPECT_EQ(f->Height, 8);
    EXPECT_EQ(f->Position().AsVector().x, 1);
    EXPECT_EQ(f->Position().AsVector().z, 2);
  }
  // y and OffsetY stay.
  a->SetPosition({0, 3, 0, 1});
  a->OffsetY = 0.5f;
  a->SetRect(0, 0, 2, 1);
  EXPECT_EQ(a->Position().AsVector().y, 3);
  EXPECT_EQ(a->OffsetY, 0.5f);
  EXPECT_EQ(a->Width, 2);
  EXPECT_EQ(a->Height, 1);
}

TEST_F(WaterFieldsTest, TheSurfaceLiesAtTheWaterTypesLevelAboveTheField) {
  TXWaterField* f = fields.Add();
  f->SetPosition({0, 2, 0, 1});
  f->OffsetY = 0.25f;
  EXPECT_EQ(f->Level(), 0.5f + 2 + 0.25f) << "no current water type";
  TXWaterItem* lake = water.Collection().AddItem();
  lake->Offset = 1.5f;
  water.SetCurrentWaterIndex(0);
  EXPECT_EQ(f->Level(), 1.5f + 2 + 0.25f);
  // The box is symmetric about the field: half its extents, and the level
  // offset with OffsetY as the half height.
  f->SetRect(-2, -1, 2, 1);
  TAxisBox box;
  f->GetBoundingBox(box);
  EXPECT_EQ(box.min.x, -2);
  EXPECT_EQ(box.max.z, 1);
  EXPECT_EQ(box.max.y, 1.75f);
  EXPECT_EQ(box.min.y, -1.75f);
  // A field of no list has no manager: the default level.
  TXWaterField alone;
  EXPECT_EQ(alone.WaterManager(), nullptr);
  EXPECT_EQ(alone.Level(), 0.5f);
}

TEST_F(WaterFieldsTest, NewFieldsAreNumberedByTheirPlaceAndFoundByName) {
  for (int i = 0; i < 3; ++i) ASSERT_NE(fields.Add(), nullptr);
  EXPECT_EQ(fields.GetFieldAt(0)->Name, "WaterField0");
  EXPECT_EQ(fields.GetFieldAt(1)->Name, "WaterField1");
  EXPECT_EQ(fields.IndexOfName("waterfield1"), 1) << "case is ignored";
  fields.GetFieldAt(2)->Name = "Moat";
  fields.GetFieldAt(0)->Name = "MOAT";
  EXPECT_EQ(fields.IndexOfName("moat"), 0) << "the first match";
  EXPECT_EQ(fields.IndexOfName("Lake"), -1);
  EXPECT_EQ(fields.GetFieldAt(0)->Parent(), &space);
  EXPECT_EQ(fields.GetFieldAt(0)->WaterManager(), &water);
  EXPECT_EQ(water.PoolItem()->RenderOrder, 100);

  // Out of range does nothing; deleting keeps the others in order.
  fields.Delete(7);
  fields.Delete(-1);
  EXPECT_EQ(fields.GetFieldAt(3), nullptr);
  fields.Delete(1);
  ASSERT_EQ(fields.Count(), 2);
  EXPECT_EQ(fields.GetFieldAt(1)->Name, "Moat");
  EXPECT_EQ(space.GetChildCount(), 2);

  // A field the partition frees leaves the list.
  space.FreeChildren();
  EXPECT_EQ(fields.Count(), 0);

  TXWaterFields orphan;
  EXPECT_EQ(orphan.Add(), nullptr) << "no parent to place it in";
}

TEST_F(WaterFieldsTest, ReadBackAFieldKeepsItsRecordButNotItsHeight) {
  TXWaterField* f = fields.Add();
  f->Name = "Pond";
  f->SetRect(-4, -2, 2, 6);
  f->OffsetY = 0.75f;
  f->SetPosition({-1, 5, 2, 1});
  fields.Add();
  TMemoryStream stream;
  fields.WriteToStream(stream);
  EXPECT_EQ(stream.Size(), 4 + 2 * TXWaterFields::MinRecordSize + 4 + int64_t(std::string("WaterField1").size()));

  stream.Seek(0, TSeekOrigin::soBeginning);
  fields.ReadFromStream(stream);
  ASSERT_EQ(fields.Count(), 2);
  const TXWaterField* r = fields.GetFieldAt(0);
  EXPECT_EQ(r->Name, "Pond");
  EXPECT_EQ(r->Width, 6);
  EXPECT_EQ(r->Height, 8);
  EXPECT_EQ(r->OffsetY, 0.75f);
  EXPECT_EQ(r->Position().AsVector().x, -1);
  EXPECT_EQ(r->Position().AsVector().z, 2);
  EXPECT_EQ(r->Position().AsVector().y, 0);
  EXPECT_EQ(fields.GetFieldAt(1)->Name, "WaterField1") << "names stay as stored";
  EXPECT_EQ(space.GetChildCount(), 2);

  // Without a parent, reading stops after the count.
  TXWaterFields orphan;
  stream.Seek(0, TSeekOrigin::soBeginning);
  orphan.ReadFromStream(stream);
  EXPECT_EQ(orphan.Count(), 0);
}

// ---------------------------------------------------------------------------
// Drawn

constexpr int kSize = 256;

class WaterFieldFrame : public WaterFieldsTest {
 protected:
  void SetUp() override {
    WaterFieldsTest::SetUp();
    TXWaterItem* lake = water.Collection().AddItem();
    lake->Name = "Lake";
    lake->Offset = 0;  // the surface on the ground plane the pixels are found at
    water.SetCurrentWaterIndex(0);
    water.Shader().Active = false;  // the plain white surface
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 25, 0, 1});  // the map's middle, a sixteenth of a unit a pixel
    camera->SetDirection({0, -1, 0, 0});
    camera->SetUp({0, 0, -1, 0});
    camera->SetFocalLength(8);
    camera->SetDepthOfView(200);
    auto* driver = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    driver->IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
    driver->OnRender = [this](TObject*, TRenderContextInfo& ctx) {
      SpaceFrameStatistics().StartFrame();
      RenderStatistics().Reset();
      space.RenderObject(ctx);
    };
    viewer.SetWidth(kSize);
    viewer.SetHeight(kSize);
    viewer.Buffer().SetBackgroundColor(0);
    viewer.Buffer().SetLighting(false);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
    const float h = 16;
    const TQuadCorners all{TVec3f{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    space.SetViewQuads(all, all);
  }
  // Whether the frame is lit at a ground point.
  bool Lit(float x, float z) {
    viewer.Render();
    auto shot = viewer.Buffer().CreateSnapshot();
    const TVec3f s = viewer.Buffer().WorldToScreen(TVec3f{x, 0, z});
    const int px = int(s.x), py = int(s.y);
    EXPECT_TRUE(px >= 0 && px < kSize && py >= 0 && py < kSize) << px << ", " << py;
    if (px < 0 || px >= kSize || py < 0 || py >= kSize) return false;
    const uint8_t* p = shot->Data() + (size_t(py) * kSize + size_t(px)) * 4;
    return p[0] > 128 && p[1] > 128 && p[2] > 128;
  }

  TKRTScene scene;
  TKRTCamera* camera = nullptr;
  TKRTMemoryViewer viewer;
};

TEST_F(WaterFieldFrame, AFieldCoversExactlyItsRectangle) {
  TXWaterField* field = fields.Add();
  field->SetRect(5, 4, -3, -2);
  struct Point {
    float x, z;
    bool inside;
  };
  const Point points[] = {
      {1, 1, true},      {-2.7f, -1.7f, true}, {4.7f, 3.7f, true}, {-2.7f, 3.7f, true}, {4.7f, -1.7f, true},
      {-3.3f, 1, false}, {5.3f, 1, false},     {1, -2.3f, false},  {1, 4.3f, false},    {8, 8, false},
  };
  for (const Point& p : points) EXPECT_EQ(Lit(p.x, p.z), p.inside) << p.x << ", " << p.z;
  EXPECT_EQ(RenderStatistics().Triangles, 2);
  EXPECT_EQ(SpaceFrameStatistics().WaterCells, 1);

  // The depth pass draws no water.
  viewer.Render();
  TRenderContextInfo depth{};
  depth.DepthOnly = true;
  RenderStatistics().Reset();
  field->RenderContent(depth, true, false);
  EXPECT_EQ(RenderStatistics().Triangles, 0);
}

}  // namespace
}  // namespace engine
