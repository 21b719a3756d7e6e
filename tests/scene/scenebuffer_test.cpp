// The scene buffer drawing a real frame (Mesa, offscreen driver): a lit cube
// drawn by a direct-GL object, fog, picking along the screen ray, snapshots
// saved as BMP; the buffer's and scene's bookkeeping without GL.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "platform/gl_context.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/materials/graphicformats.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

using namespace engine;

namespace {

// Renders a small scene into a 64 x 64 target and judges it by the pixels read back, then checks
// state that needs no GL context. CubeScene supplies the cube, light and camera, and its Prepare
// must run on a buffer before the first frame because it attaches the camera. SceneBufferFrame
// runs its tests once per kind of target through one common buffer pointer. SceneKindsFrame uses a
// memory viewer alone and counts draws through world.renders. The plain tests at the end build
// buffers, scenes, lights and cameras directly and compare notifications, light slots and stored
// values.
constexpr int kSize = 64;

// A unit cube at the origin with outward normals, counter-clockwise faces.
// With a colour it sets the GL material itself; without, it leaves the
// material to whoever bound one.
void DrawCube(const float* colour) {
  // The ambient part is set to black so that only diffuse light shows: a face turned away from the
  // light, or with the light off, stays dark.
  if (colour) {
    const float black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
  }
  // normal, u, v with u x v = normal
  static const float faces[6][3][3] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  // The corners run from u towards v, so with u x v = normal they go counter-clockwise seen from
  // outside. Swapping u and v in one face, or reordering this table, would turn the faces inside
  // out.
  static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  glBegin(GL_QUADS);
  for (const auto& f : faces) {
    glNormal3fv(f[0]);
    // Each vertex is half of normal + c[0] * u + c[1] * v. For the first face and the corner (1,
    // -1) that gives (0.5, -0.5, 0.5).
    for (const auto& c : corners)
      glVertex3f(0.5f * (f[0][0] + c[0] * f[1][0] + c[1] * f[2][0]), 0.5f * (f[0][1] + c[0] * f[1][1] + c[1] * f[2][1]),
                 0.5f * (f[0][2] + c[0] * f[1][2] + c[1] * f[2][2]));
  }
  glEnd();
}

// The scene of the demo: a red cube at the origin drawn through OnRender,
// one omni light and the camera at (0, 0, 5) looking down -Z.
struct CubeScene {
  // OnRender captures this, so a CubeScene must stay at the address where it was built; copying or
  // moving it would leave the callback counting into the old object.
  CubeScene() {
    cube = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    cube->OnRender = [this](TObject*, TRenderContextInfo&) {
      ++renders;
      DrawCube(red);
    };
    light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
    light->SetLightStyle(TLightStyle::lsOmni);
    light->SetPosition({0, 0, 5, 1});
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 0, 5, 1});
    // A focal length of 50 puts the near plane near 5.9 on a 64-pixel
    // target, behind the cube; 20 puts it near 2.4.
    camera->SetFocalLength(20);
  }
  // The buffer shows the camera on a black background without ambient light.
  void Prepare(TKRTSceneBuffer& buffer) {
    // Black background and no ambient light mean that any brightness in a frame comes from the
    // light source, which is what lets the tests use tight limits on dark pixels.
    buffer.SetBackgroundColor(0);
    buffer.AmbientColor().SetColor({0, 0, 0, 1});
    buffer.AttachCamera(camera);
  }
  static constexpr float red[4] = {1, 0, 0, 1};
  TKRTScene scene;
  TKRTDirectOpenGL* cube;
  TKRTLightSource* light;
  TKRTCamera* camera;
  // Counts calls of OnRender, not frames: a replayed list adds nothing, and a proxy of the cube
  // adds one more per frame.
  int renders = 0;
};

// Returns the four bytes by value, so it can be used on a temporary snapshot. The offset is (y *
// width + x) * 4, for example 8320 for (32, 32) in a bitmap 64 wide. The position must lie inside
// the bitmap, as nothing checks it here.
std::array<int, 4> PixelAt(const TKRTBitmap32& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Data() + (size_t(y) * size_t(bitmap.Width()) + size_t(x)) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Where the buffer renders: its own off-screen context, or a window's.
enum class Target { Memory, Window };

class SceneBufferFrame : public ::testing::TestWithParam<Target> {
 protected:
  // Both branches leave buffer pointing at a prepared buffer with a context, so the tests need not
  // know which target they run on. The window branch sets the size first, then makes the context,
  // then attaches the camera.
  void SetUp() override {
    if (GetParam() == Target::Memory) {
      viewer = std::make_unique<TKRTMemoryViewer>();
      viewer->SetWidth(kSize);
      viewer->SetHeight(kSize);
      world.Prepare(viewer->Buffer());
      viewer->SetCamera(world.camera);
      viewer->EnsureContext();
      buffer = &viewer->Buffer();
    } else {
      window = platform::GLWindow::Create("scene", kSize, kSize, false);
      ASSERT_NE(window, nullptr);
      own = std::make_unique<TKRTSceneBuffer>();
      own->SetViewportSize(kSize, kSize);
      own->CreateRenderingContext(window.get());
      world.Prepare(*own);
      buffer = own.get();
    }
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests may use
    // buffer without checking it for null.
    ASSERT_TRUE(buffer->HasRenderingContext());
    ASSERT_EQ(buffer->Camera(), world.camera);
  }
  void TearDown() override {
    // The buffers go while world is still alive, since they are attached to its camera. World
    // itself is destroyed later, with the fixture.
    viewer.reset();
    own.reset();  // the context before its window
    window.reset();
  }
  // A snapshot draws a frame of its own, so the result reflects the settings at the time of the
  // call. With focal length 20 the front face, 4.5 units away, is about 20 / 4.5 = 4.4 pixels
  // wide, so the centre pixel falls on it while the corners show background.
  std::array<int, 4> Centre() {
    auto bitmap = buffer->CreateSnapshot();
    return PixelAt(*bitmap, kSize / 2, kSize / 2);
  }

  CubeScene world;
  std::unique_ptr<TKRTMemoryViewer> viewer;
  std::unique_ptr<platform::GLWindow> window;
  std::unique_ptr<TKRTSceneBuffer> own;
  // Not owned: points into viewer or at own, and is stale once TearDown has reset them.
  TKRTSceneBuffer* buffer = nullptr;
};

TEST_P(SceneBufferFrame, LitCubeThenFog) {
  buffer->Render();
  // Read before the first snapshot, because a snapshot draws as well.
  EXPECT_EQ(buffer->FrameCount(), 1);
  // Nothing here calls AddBuffer; attaching the camera in Prepare is enough to list the buffer in
  // the camera's scene.
  EXPECT_EQ(world.scene.Buffers().size(), 1u);
  EXPECT_EQ(world.scene.SharedContext(), buffer->RenderingContext());
  EXPECT_EQ(world.light->LightID, uint32_t(GL_LIGHT0));
  EXPECT_EQ(world.scene.Light(0), world.light);

  const auto lit = Centre();
  EXPECT_GE(lit[0], 235);  // N.L near 1 at the front face
  EXPECT_LE(lit[1], 5);
  EXPECT_LE(lit[2], 5);
  const auto corner = PixelAt(*buffer->CreateSnapshot(), 1, 1);
  EXPECT_LE(corner[0] + corner[1] + corner[2], 3);  // the black background

  // Linear fog from 0 to 5.2: the front face, 4.5 from the eye, keeps
  // about an eighth of its colour.
  TKRTColor blue(nullptr, {0, 0, 1, 1});
  buffer->FogEnvironment().SetFogColor(&blue);
  buffer->FogEnvironment().SetFogStart(0);
  buffer->FogEnvironment().SetFogEnd(5.2f);
  buffer->SetFogEnable(true);
  const auto fogged = Centre();
  // The linear fog factor is (5.2 - 4.5) / 5.2 = 0.135. Red falls to about 255 * 0.135 = 34 and
  // the blue of the fog rises to about 220, so both limits leave room for rounding.
  EXPECT_LE(fogged[0], 60);
  EXPECT_GE(fogged[2], 180);

  // A light that does not shine leaves the face dark (fog off again).
  buffer->SetFogEnable(false);
  world.light->SetShining(false);
  const auto dark = Centre();
  EXPECT_LE(dark[0], 5);
}

TEST_P(SceneBufferFrame, CentreRayPicksTheCube) {
  buffer->Render();
  struct Case {
    float x, y;
    TKRTBaseSceneObject* expected;
  } cases[] = {{kSize / 2.0f, kSize / 2.0f, world.cube}, {1, 1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const TVector4f v = Vec4fNormalizeXYZ(buffer->ScreenToVector({c.x, c.y, 0, 0}));
    TVector4f point{};
    EXPECT_EQ(world.scene.RayCastNearest(buffer->CameraAbsolutePosition, v, &point), c.expected);
    if (c.expected) {
      // The sphere's radius is half the cube's diagonal, sqrt(3) / 2 = 0.866, so the hit lies in
      // front of the drawn face at z = 0.5.
      EXPECT_NEAR(point.z, 0.866f, 0.01f);  // the cube's bounding sphere
    }
  }
  // The screen ray meets the plane z = 0 where the pixel shows it.
  TVector4f hit{};
  ASSERT_TRUE(
      buffer->ScreenVectorIntersectWithPlane({kSize / 2.0f, kSize / 2.0f, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, hit));
  // At distance 5 and focal length 20 one pixel covers 5 / 20 = 0.25 units, so the tolerance is a
  // fifth of a pixel.
  EXPECT_NEAR(hit.x, 0, 0.05f);
  EXPECT_NEAR(hit.y, 0, 0.05f);
  // Projecting the hit back has to return the pixel it came from, which ties WorldToScreen to the
  // same camera and viewport as the ray.
  const TVec3f back = buffer->WorldToScreen(TVec3f{hit.x, hit.y, hit.z});
  EXPECT_NEAR(back.x, kSize / 2.0f, 0.01f);
  // An invisible parent hides its subtree from the ray.
  world.cube->SetVisible(false);
  const TVector4f v = Vec4fNormalizeXYZ(buffer->ScreenToVector({kSize / 2.0f, kSize / 2.0f, 0, 0}));
  EXPECT_EQ(world.scene.RayCastNearest(buffer->CameraAbsolutePosition, v), nullptr);
}

TEST_P(SceneBufferFrame, SnapshotSavedAsBMPReloadsTheSamePixels) {
  buffer->Render();
  auto bitmap = buffer->CreateSnapshot();
  ASSERT_EQ(bitmap->Width(), kSize);
  ASSERT_EQ(bitmap->Height(), kSize);
  const TBitmapPixels pixels = bitmap->ToBitmap();
  test::TempFolder folder;
  const std::string file = folder / "shot.bmp";
  {
    // The inner block destroys the stream, and so closes the file, before it is opened again for
    // reading.
    TFileStream out(file, fmCreate);
    SaveBitmapFile(pixels, out);
  }
  TKRTBitmapGraphic reloaded;
  {
    TFileStream in(file, fmOpenRead);
    reloaded.LoadFromStream(in);
  }
  ASSERT_EQ(reloaded.Width(), kSize);
  ASSERT_EQ(reloaded.Height(), kSize);
  TKRTBitmap32 again;
  again.AssignBitmap(reloaded.Pixels);
  // Equal sizes are asserted first so that memcmp cannot read past the end of the reloaded bitmap.
  ASSERT_EQ(again.DataSize(), bitmap->DataSize());
  EXPECT_EQ(std::memcmp(again.Data(), bitmap->Data(), size_t(bitmap->DataSize())), 0);
  // Two blank images would also compare equal; this makes sure that the cube is in the picture
  // that came back.
  EXPECT_GE(PixelAt(again, kSize / 2, kSize / 2)[0], 235);
}

// The lambda names the instances, so a run lists Targets/SceneBufferFrame.LitCubeThenFog/Memory
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Targets, SceneBufferFrame, ::testing::Values(Target::Memory, Target::Window),
                         [](const auto& info) { return info.param == Target::Memory ? "Memory" : "Window"; });

// ---------------------------------------------------------------------------
// Direct-GL objects, render points and proxies in real frames

class SceneKindsFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer.SetWidth(kSize);
    viewer.SetHeight(kSize);
    world.Prepare(viewer.Buffer());
    viewer.SetCamera(world.camera);
    viewer.EnsureContext();
  }
  // Draws n frames and returns how often OnRender ran in them, leaving out earlier calls. Three
  // frames give 3 when the cube is drawn directly and 1 when a list is compiled and replayed.
  int Frames(int n) {
    const int before = world.renders;
    for (int i = 0; i < n; ++i) viewer.Render();
    return world.renders - before;
  }
  CubeScene world;
  // Declared after world, so it is destroyed first, while the camera it was given still exists.
  TKRTMemoryViewer viewer;
};

TEST_F(SceneKindsFrame, BuildListReplaysUntilTheStructureChanges) {
  EXPECT_EQ(Frames(3), 3);  // OnRender every frame
  world.cube->SetUseBuildList(true);
  EXPECT_EQ(Frames(3), 1);  // compiled once, replayed
  // The call count alone would also be 1 if the replay drew nothing; the pixel shows that the list
  // still puts the cube on screen.
  EXPECT_GE(PixelAt(*viewer.Buffer().CreateSnapshot(), kSize / 2, kSize / 2)[0], 235);
  // Changing the blend setting discards the compiled list, so OnRender runs once more in the next
  // two frames to build a new one.
  world.cube->SetBlend(true);
  EXPECT_EQ(Frames(2), 1);
  world.cube->SetUseBuildList(false);
  EXPECT_EQ(Frames(2), 2);
}

TEST_F(SceneKindsFrame, RenderPointRunsItsCallbacksInOrder) {
  world.cube->SetVisible(false);
  auto* point = world.scene.ObjectRoot().CreateChild<TKRTRenderPoint>();
  std::string calls;
  // Only the addresses of a and b matter: they identify the registrants, and their values are
  // never read.
  int a = 0, b = 0;
  point->RegisterCallback(
      &a, [&](TObject*, TRenderContextInfo&) { calls += 'a'; }, nullptr);
  point->RegisterCallback(
      &b, [&](TObject*, TRenderContextInfo&) { calls += 'b'; }, nullptr);
  // The same registrant may hold several entries as long as the tags differ; this one has tag 1,
  // beside its first with the default tag.
  point->RegisterCallback(
      &a, [&](TObject*, TRenderContextInfo&) { calls += 'A'; }, nullptr, 1);
  viewer.Render();
  EXPECT_EQ(calls, "abA");
  point->UnregisterCallback(&b, 7);  // never registered: nothing changes
  // Removes the entry under the default tag only. The one with tag 1 stays, hence "bA" in the next
  // frame.
  point->UnregisterCallback(&a);
  calls.clear();
  viewer.Render();
  EXPECT_EQ(calls, "bA");
  // Freed first, the point tells its registrants, last first.
  std::string freed;
  point->RegisterCallback(
      &b, nullptr, [&](TObject*) { freed += 'x'; }, 2);
  // The entries left over from before have no free callback, so only the new one reports. Clearing
  // here also drops the lambdas that refer to calls and freed, since the point outlives these
  // locals.
  point->Clear();
  EXPECT_EQ(point->CallbackCount(), 0);
  EXPECT_EQ(freed, "x");
}

TEST_F(SceneKindsFrame, ProxyDrawsItsMasterOnceEvenThroughItself) {
  // A proxy that reaches itself through its master (its own parent) draws
  // the master once more and stops there.
  auto* proxy = world.cube->CreateChild<TKRTProxyObject>();
  proxy->SetMasterObject(world.cube);
  // One call comes from the cube itself and one from its proxy child. Inside that second draw the
  // proxy is reached again and must not start a third.
  EXPECT_EQ(Frames(1), 2);
  // Freed, the master is forgotten.
  auto* other = world.scene.ObjectRoot().CreateChild<TKRTProxyObject>();
  auto* master = world.scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
  other->SetMasterObject(master);
  // Deleting the object directly is allowed: it leaves the scene and clears the pointer in the
  // proxy that used it as master.
  delete master;
  EXPECT_EQ(other->MasterObject(), nullptr);
  // A proxy without a master draws nothing, so the count is the same as before it was added.
  EXPECT_EQ(Frames(1), 2);
}

// A cube that draws itself directly, without choosing a material.
template <class Base>
struct SelfDrawnCube : Base {
  ENGINE_SCENE_OBJECT(SelfDrawnCube)
  explicit SelfDrawnCube(TComponent* owner = nullptr) : Base(owner) {
    // Direct drawing makes DrawGeometry run in each frame, so draws can count them; a replayed
    // list would bypass it. The this-> is needed because the name comes from a template
    // parameter's base.
    this->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  void DrawGeometry(TRenderContextInfo&) override {
    ++draws;
    DrawCube(colour);
  }
  // Not owned, and read at every draw, so the array must outlive the frames. Null leaves the
  // material to the caller of DrawGeometry.
  const float* colour = nullptr;
  int draws = 0;
};

TEST_F(SceneKindsFrame, CameraInvariantObjectStaysCentredOnTheCamera) {
  world.cube->SetVisible(false);
  auto* sky = world.scene.ObjectRoot().CreateChild<SelfDrawnCube<TKRTCameraInvariantObject>>();
  static constexpr float green[4] = {0, 1, 0, 1};
  sky->colour = green;
  sky->SetCamInvarianceMode(TKRTCameraInvarianceMode::cimPosition);
  sky->SetPosition({0, 0, -3, 1});  // 3 units ahead of the camera, wherever it is
  for (float x : {0.0f, 20.0f, -7.0f}) {
    SCOPED_TRACE(x);
    world.camera->SetPosition({x, 1, 5, 1});
    // The light travels with the camera so that it keeps hitting the front face head on; left
    // behind, it would light the cube at a slant and the green could fall under the limit.
    world.light->SetPosition({x, 1, 5, 1});
    const auto centre = PixelAt(*viewer.Buffer().CreateSnapshot(), kSize / 2, kSize / 2);
    // The cube's front face stays 2.5 units ahead, about 20 / 2.5 = 8 pixels wide, for each camera
    // position. Without the invariance it would be far out of view at x = 20.
    EXPECT_GE(centre[1], 200);
    EXPECT_LE(centre[0], 5);
  }
}

TEST_F(SceneKindsFrame, CustomObjectBindsItsMaterialUnlessPicking) {
  world.cube->SetVisible(false);
  auto* box = world.scene.ObjectRoot().CreateChild<SelfDrawnCube<TKRTCustomSceneObject>>();
  // The cube's colour pointer stays null, so DrawCube sets no material and blue can reach the
  // screen only through the object's own material.
  box->Material().FrontProperties().Diffuse.SetColor({0, 0, 1, 1});
  box->Material().FrontProperties().Ambient.SetColor({0, 0, 0, 1});
  auto centre = PixelAt(*viewer.Buffer().CreateSnapshot(), kSize / 2, kSize / 2);
  EXPECT_GE(centre[2], 200);
  EXPECT_LE(centre[0], 5);
  EXPECT_EQ(box->draws, 1);
  // Picking draws the geometry once, without colour writes.
  viewer.Buffer().DrawState = TDrawState::dsPicking;
  centre = PixelAt(*viewer.Buffer().CreateSnapshot(), kSize / 2, kSize / 2);
  EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
  EXPECT_EQ(box->draws, 2);
  EXPECT_EQ(world.scene.CurrentObject, box);
  // The frame after a picking frame clears its colour again.
  viewer.Buffer().DrawState = TDrawState::dsRendering;
  // White tells a cleared frame from one left black: glClear obeys the colour mask, so if picking
  // left colour writes off, the centre would not reach 255 in all three channels.
  viewer.Buffer().SetBackgroundColor(0xFFFFFF);
  box->SetVisible(false);
  centre = PixelAt(*viewer.Buffer().CreateSnapshot(), kSize / 2, kSize / 2);
  EXPECT_EQ(centre[0] + centre[1] + centre[2], 3 * 255);
}

TEST_F(SceneKindsFrame, ProxyRayTestReportsTheHitAtTheProxy) {
  // The master stands at x = 10, the proxy at x = -3.
  world.cube->SetPosition({10, 0, 0, 1});
  auto* proxy = world.scene.ObjectRoot().CreateChild<TKRTProxyObject>();
  proxy->SetPosition({-3, 0, 0, 1});
  proxy->SetMasterObject(world.cube);
  TVector4f point{};
  // The ray runs 5 units in front of the proxy, which amounts to a ray from (10, 0, 5) at the
  // master. It meets the master's sphere at (10, 0, 0.866), and the point comes back moved to x =
  // -3.
  ASSERT_TRUE(proxy->IntersectRay({-3, 0, 5, 1}, {0, 0, -1, 0}, &point, nullptr));
  EXPECT_NEAR(point.x, -3, 1e-4f);
  EXPECT_NEAR(point.z, 0.866f, 1e-3f);
  // At x = 0 the ray passes 3 units from the proxy's centre, well outside the radius of 0.866.
  EXPECT_FALSE(proxy->IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, &point, nullptr));
}

// A blank texture of the target's size.
void MakeBlank(TKRTTexture& texture) {
  // The class name has to be set first: it decides which image the texture holds, and the
  // static_cast below does not check it.
  texture.SetImageClassName("TKRTBlankImage");
  auto* blank = static_cast<TKRTBlankImage*>(texture.Image());
  blank->SetWidth(kSize);
  blank->SetHeight(kSize);
}

TEST_F(SceneKindsFrame, FramesIntoTextures) {
  TKRTTexture rendered, copied;
  MakeBlank(rendered);
  MakeBlank(copied);
  TKRTFBOHandle frameBuffer;
  viewer.RenderToTexture(&rendered, &frameBuffer);
  viewer.Render();
  // The copy takes what the preceding Render left in the target. RenderToTexture and Render count
  // as one frame each and the copy as none, hence a count of 2.
  viewer.CopyToTexture(&copied);
  EXPECT_EQ(viewer.Buffer().FrameCount(), 2);
  TKRTContext* context = viewer.Buffer().RenderingContext();
  // The direct GL calls below need this context current on the thread; it is released again once
  // the texture is unbound.
  context->MakeCurrent();
  for (TKRTTexture* texture : {&rendered, &copied}) {
    ASSERT_NE(texture->Handle().Name(), 0u);
    std::vector<uint8_t> pixels(size_t(kSize * kSize * 4));
    glBindTexture(GL_TEXTURE_2D, texture->Handle().Name());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const uint8_t* centre = &pixels[size_t((kSize / 2 * kSize + kSize / 2) * 4)];
    EXPECT_GE(centre[0], 235);
    EXPECT_LE(centre[2], 5);
    EXPECT_EQ(pixels[0] + pixels[1] + pixels[2], 0);  // the background at a corner
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  context->ReleaseCurrent();
}

// ---------------------------------------------------------------------------
// Bookkeeping without GL

TEST(SceneBuffer, SettersNotifyOrAskForANewContext) {
  TKRTSceneBuffer buffer;
  int notes = 0, structural = 0;
  buffer.OnChange = [&](TObject*) { ++notes; };
  buffer.OnStructuralChange = [&](TObject*) { ++structural; };
  // The cases share one buffer and run in order, so the second depth test sees the value the first
  // one stored and must stay silent. Columns are the expected OnChange and OnStructuralChange
  // calls.
  struct Case {
    const char* what;
    std::function<void()> set;
    int notes, structural;
  } cases[] = {
      {"depth test", [&] { buffer.SetDepthTest(false); }, 1, 0},
      {"same depth test", [&] { buffer.SetDepthTest(false); }, 0, 0},
      {"fog enable", [&] { buffer.SetFogEnable(true); }, 1, 0},
      {"background", [&] { buffer.SetBackgroundColor(0x00FF00); }, 1, 0},
      {"shade model", [&] { buffer.SetShadeModel(TKRTShadeModel::smFlat); }, 1, 0},
      {"viewport", [&] { buffer.SetViewport(1, 2, 3, 4); }, 1, 0},
      {"context options", [&] { buffer.SetContextOptions(ContextOptionBit(TContextOption::roStencilBuffer)); }, 0, 1},
      {"depth precision", [&] { buffer.SetDepthPrecision(TKRTDepthPrecision::dp16bits); }, 0, 1},
      {"anti-aliasing", [&] { buffer.SetAntiAliasing(TKRTAntiAliasing::aa4x); }, 0, 1},
      {"direct anti-aliasing", [&] { buffer.SetDirectAntiAliasing(TKRTAntiAliasing::aa2x); }, 0, 0},
      {"fog start (silent)", [&] { buffer.FogEnvironment().SetFogStart(3); }, 0, 0},
      {"fog assigned",
       [&] {
         TKRTFogEnvironment fog(nullptr);
         buffer.SetFogEnvironment(fog);
       },
       1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notes = structural = 0;
    c.set();
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(structural, c.structural);
  }
  // No OnChange while rendering.
  notes = 0;
  buffer.Rendering = true;
  buffer.SetLighting(false);
  buffer.Rendering = false;
  EXPECT_EQ(notes, 0);
  // Sizes below 1 are raised to 1, so neither 0 nor -5 can produce an empty viewport.
  buffer.SetViewportSize(0, -5);
  EXPECT_EQ(buffer.GetViewportWidth(), 1);
  EXPECT_EQ(buffer.GetViewportHeight(), 1);
}

TEST(SceneBuffer, CamerasOutsideASceneAreRefusedAndNothingRenders) {
  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TKRTCamera loose;
  // This camera belongs to no scene, so attaching it leaves the buffer without a camera.
  buffer.AttachCamera(&loose);
  EXPECT_EQ(buffer.Camera(), nullptr);
  auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
  buffer.AttachCamera(camera);
  EXPECT_EQ(buffer.Camera(), camera);
  buffer.Render();  // no context: nothing, no frame counted
  EXPECT_EQ(buffer.FrameCount(), 0);
  scene.AddBuffer(&buffer);
  // A freed camera lets go of the buffer and the buffer of the scene.
  delete camera;
  EXPECT_EQ(buffer.Camera(), nullptr);
  EXPECT_TRUE(scene.Buffers().empty());
}

TEST(Scene, NotificationsHoldsAndModes) {
  TKRTSceneBuffer a, b;
  TKRTScene scene;
  std::string log;
  a.OnChange = [&](TObject*) { log += 'a'; };
  b.OnChange = [&](TObject*) { log += 'b'; };
  scene.NotifyChange(&scene);
  EXPECT_EQ(log, "");  // no buffers
  scene.AddBuffer(&a);
  scene.AddBuffer(&b);
  // Adding a buffer twice keeps one entry; otherwise the next notification would log "aba".
  scene.AddBuffer(&a);
  scene.NotifyChange(&scene);
  EXPECT_EQ(log, "ab");
  log.clear();
  scene.HoldChanges();
  scene.HoldChanges();
  scene.NotifyChange(&scene);
  // Holds are counted: this release takes the count from 2 to 1, so the pending change still
  // waits.
  scene.ReleaseChanges();
  EXPECT_EQ(log, "");
  scene.ReleaseChanges();
  EXPECT_EQ(log, "ab");  // once, when the count returns to 0
  log.clear();
  scene.SuspendRedraw();
  scene.NotifyChange(&scene);
  // A change during a suspended redraw is dropped and not delivered on resuming, unlike one made
  // during a hold.
  scene.ResumeRedraw();
  EXPECT_EQ(log, "");
  // Asking the scene to inherit reads back as a concrete mode, both for sorting and for culling.
  scene.SetObjectsSorting(TKRTObjectsSorting::osInherited);
  EXPECT_EQ(scene.ObjectsSorting(), TKRTObjectsSorting::osRenderBlendedLast);
  scene.SetVisibilityCulling(TKRTVisibilityCulling::vcInherited);
  EXPECT_EQ(scene.VisibilityCulling(), TKRTVisibilityCulling::vcNone);
  scene.RemoveBuffer(&a);
  scene.RemoveBuffer(&b);
}

TEST(Scene, LightSlots) {
  TKRTScene scene;
  std::vector<TKRTLightSource*> lights;
  for (int i = 0; i < 9; ++i) lights.push_back(scene.ObjectRoot().CreateChild<TKRTLightSource>());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lights[size_t(i)]->LightID, uint32_t(GL_LIGHT0 + i));
  EXPECT_EQ(lights[8]->LightID, 0u);  // the ninth finds no slot
  // The deleted light's slot becomes free, but the ninth light does not move into it; the next
  // light created does. The vector still holds the old pointer at index 2, which must not be used
  // again.
  delete lights[2];
  EXPECT_EQ(scene.Light(2), nullptr);
  auto* late = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  EXPECT_EQ(late->LightID, uint32_t(GL_LIGHT2));
  EXPECT_EQ(scene.GetFirstLightSource(), lights[0]);
}

TEST(LightSource, SettersAndExchange) {
  TKRTLightSource light;
  struct Case {
    float value;
    float stored;
  } cutOffs[] = {{120, 180}, {45, 45}, {180, 180}, {-1, 180}, {90, 90}};
  for (const auto& c : cutOffs) {
    light.SetSpotCutOff(c.value);
    EXPECT_EQ(light.SpotCutOff(), c.stored) << c.value;
  }
  light.SetLightStyle(TLightStyle::lsParallel);
  light.SetLinearAttenuation(0.5f);
  light.Name = "sun";
  TKRTParserEx written;
  // Saving decides the direction of ExchangeWithParser: true writes the light into the node, false
  // further down reads the node into the light.
  written.Saving = true;
  TKRTParserStruct* node = written.AddSection();
  ASSERT_TRUE(light.ExchangeWithParser(node));
  std::vector<std::string> keys;
  for (int i = 0; i < node->ChildCount(); ++i) keys.push_back(node->GetChild(i)->Name);
  const std::vector<std::string> expected = {"constattenuation",
                                             "linearattenuation",
                                             "quadraticattenuation",
                                             "spotcutoff",
                                             "lightstyle",
                                             "shining",
                                             "ambient",
                                             "diffuse",
                                             "specular",
                                             "position",
                                             "spotdirection",
                                             "spotexponent",
                                             "name"};
  // Compares the order as well as the names, so moving a key in the exchange fails here too.
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(node->ReadString("lightstyle", ""), "lsParallel");

  TKRTParserEx read;
  TKRTParserStruct* in = read.AddSection();
  // Enum names are matched without regard to case, although writing uses the mixed-case form.
  in->WriteString("lightstyle", "LSOMNI");
  in->WriteSingle("linearattenuation", 0.25f);
  read.Saving = false;
  TKRTLightSource other;
  ASSERT_TRUE(other.ExchangeWithParser(in));
  EXPECT_EQ(other.LightStyle(), TLightStyle::lsOmni);
  EXPECT_EQ(other.LinearAttenuation(), 0.25f);
  EXPECT_EQ(other.ConstAttenuation(), 1.0f);  // absent keys keep their values
  EXPECT_FALSE(other.ExchangeWithParser(nullptr));
}

TEST(Camera, LensSettersAndOrbit) {
  TKRTCamera camera;
  camera.SetFocalLength(0);
  EXPECT_EQ(camera.FocalLength(), 1.0f);
  camera.SetSceneScaleX(0);
  EXPECT_EQ(camera.SceneScaleX(), 1.0f);
  // Only zero is replaced by 1; a negative scale is stored as given.
  camera.SetSceneScaleX(-2);
  EXPECT_EQ(camera.SceneScaleX(), -2.0f);
  camera.SetFocalLength(50);
  // The angle is in degrees and spans the whole size: half of 480 is 240, so 2 * atan(240 / 50) is
  // about 156.5.
  EXPECT_NEAR(camera.GetFieldOfView(480), 2 * std::atan(240.0 / 50) * 180 / M_PI, 1e-3);

  // Orbit over the top stops short of the up axis; the distance holds.
  TKRTBaseSceneObject target;
  camera.SetTargetObject(&target);
  camera.SetPosition({0, 0, 10, 1});
  // The camera starts 90 degrees from the up axis, so 170 degrees would carry it over the top. It
  // is stopped 0.025 radians short, at a height of about 10 * cos(0.025) = 9.997.
  camera.MoveAroundTarget(-170, 0);
  const TVec3f p = camera.Position().GetAsAffine();
  EXPECT_NEAR(Vec3fLength(p), 10, 1e-3);
  EXPECT_NEAR(std::acos(p.y / 10), 0.025, 1e-3);
}

TEST(Camera, FreedTargetIsForgotten) {
  TKRTCamera camera;
  auto target = std::make_unique<TKRTBaseSceneObject>();
  camera.SetTargetObject(target.get());
  // Destroys the target while the camera still refers to it; the camera has to drop its pointer.
  target.reset();
  EXPECT_EQ(camera.TargetObject(), nullptr);
}

}  // namespace
