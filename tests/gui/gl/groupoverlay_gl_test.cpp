// The group data overlay's player zones drawn on an offscreen context, seen
// from above: the band's pixels, nothing while printing, and the GL states
// the bands switch given back as they were found.
#include <gtest/gtest.h>

#include <string>

#include "gui/overlays/groupdataviewer.h"
#include "gui_frame.h"
#include "render/context/opengl.h"
#include "render/shaders/lightshader.h"
#include "terrain/space/worldviews.h"

namespace engine::test {

namespace {

class GroupOverlayGL : public GuiFrameGL {
 protected:
  void SetUp() override {
    GuiFrameGL::SetUp();
    // Looking down y: screen x is world x, screen up is world -z.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);
    ctx.DrawState = TDrawState::dsCustom;  // the planes from the GL matrices
    viewer = scene.ObjectRoot().CreateChild<TXGroupDataViewer>();
    TXPlayerZoneItem* zone = viewer->PlayerZonesCollection().AddFreeZone();
    zone->Points.AppendVector({-0.5f, 0, 0});
    zone->Points.AppendVector({0.5f, 0, 0});
    zone->ColorIn = zone->ColorOut = {1, 0, 0, 1};
    viewer->PlayerZonesCollection().Size = 0.1f;
  }
  Box Red() {
    return BoxOf(Frame(), [](int r, int g, int b) { return r > 200 && g < 50 && b < 50; });
  }
  // Sets a state through the cache, so that the cache and GL agree.
  void Set(TKRTGLState state, bool on) {
    ctx.StateCache->SetStateEnabled(state, !on);
    ctx.StateCache->SetStateEnabled(state, on);
  }
  TXGroupDataViewer* viewer = nullptr;
};

// A parent that receives shadows, as the shadow map does, noting what the
// overlay asks of it and whether the band was drawn in between.
class ShadowedParent : public TKRTBaseSceneObject, public IXShadowReceiving {
 public:
  ENGINE_SCENE_OBJECT(ShadowedParent)
  explicit ShadowedParent(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {}
  TXLightShader& LightShader() const override { return shader; }
  void SuspendShadow(TRenderContextInfo&, TXShadowSuspension& saved) override {
    calls += "suspend ";
    saved.SavedId = 7;
  }
  void ResumeShadow(TRenderContextInfo&, const TXShadowSuspension& saved) override {
    calls += "resume " + std::to_string(saved.SavedId) + " ";
  }
  void DriverFlush() override {}
  mutable TXLightShader shader;
  std::string calls;
};

}  // namespace

TEST_F(GroupOverlayGL, TheOverlayBracketsItsDrawingWithTheParentsShadowSuspension) {
  auto* parent = scene.ObjectRoot().CreateChild<ShadowedParent>();
  auto* own = parent->CreateChild<TXGroupDataViewer>();
  TXPlayerZoneItem* zone = own->PlayerZonesCollection().AddFreeZone();
  zone->Points.AppendVector({-0.5f, 0, 0.5f});
  zone->Points.AppendVector({0.5f, 0, 0.5f});
  zone->ColorIn = zone->ColorOut = {1, 0, 0, 1};
  viewer->SetVisible(false);
  EXPECT_GT(Red().count, 0);
  EXPECT_EQ(parent->calls, "suspend resume 7 ");
  // Nothing to draw: nothing suspended.
  parent->calls.clear();
  own->ClearAll();
  Red();
  EXPECT_EQ(parent->calls, "");
}

TEST_F(GroupOverlayGL, APlayerZoneIsABandAlongItsPoints) {
  const Box red = Red();
  // x from -0.5 to 0.5 and z from -0.1 to 0.1 of the 128 pixels over -1..1.
  EXPECT_NEAR(red.left, 32, 1);
  EXPECT_NEAR(red.right, 96, 1);
  EXPECT_NEAR(red.top, 58, 1);
  EXPECT_NEAR(red.bottom, 70, 1);

  ctx.DrawState = TDrawState::dsPrinting;
  EXPECT_EQ(Red().count, 0) << "the minimap's top view prints without the overlay";
  ctx.DrawState = TDrawState::dsCustom;
  ctx.IgnoreMaterials = true;
  EXPECT_EQ(Red().count, 0);
}

TEST_F(GroupOverlayGL, TheBandsLeaveTheStatesAsTheyFoundThem) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    // (The depth test is the scene object's style: off around the overlay,
    // on after it.)
    for (TKRTGLState state : {TKRTGLState::CullFace, TKRTGLState::Lighting, TKRTGLState::Texture2D}) Set(state, on);
    // A band seen from above is front-facing: culling leaves it whole.
    EXPECT_GT(Red().count, 500);
    EXPECT_EQ(bool(glIsEnabled(GL_CULL_FACE)), on);
    EXPECT_EQ(bool(glIsEnabled(GL_LIGHTING)), on);
    EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_2D)), on);
    for (TKRTGLState state : {TKRTGLState::CullFace, TKRTGLState::Lighting, TKRTGLState::Texture2D})
      EXPECT_EQ(ctx.StateCache->StateEnabled(state), on);
  }
}

}  // namespace engine::test
