// The viewers on real windows and real OpenGL (Mesa under SDL's offscreen
// driver): the full-screen viewer's display-mode handling on a scripted
// display, and the engine viewer moving between window, full screen and
// memory mode with its look, reading the memory mode's pixels and finding
// the ground under the screen's centre; a resized window draws over its
// whole new area.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "render/context/opengl.h"
#include "scene/tree/camera.h"
#include "scene/tree/fog.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/fullscreenviewer.h"
#include "scene/viewers/videomodes.h"

using namespace engine;
namespace pf = engine::platform;

namespace {

constexpr int kSize = 64;
// Colour values: red in the low byte.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kBlue = 0xFF0000;

// A display with a desktop of desktop x 32 bits, the listed modes, and a
// mode change that succeeds when accept says so; changes and restores are
// counted.
struct ScriptedDisplay {
  pf::TDisplayMode desktop;
  std::vector<pf::TDisplayMode> listed;
  bool accept = true;
  int changes = 0, restores = 0;

  void Install() {
    TDisplayModeSource s;
    s.Enumerate = [this](int32_t i, pf::TDisplayMode& m) {
      if (i >= int32_t(listed.size())) return false;
      m = listed[size_t(i)];
      return true;
    };
    s.Test = [this](const pf::TDisplayMode& m) {
      for (const pf::TDisplayMode& l : listed)
        if (l.Width == m.Width && l.Height == m.Height && l.BitsPerPixel == m.BitsPerPixel) return true;
      return false;
    };
    s.Desktop = [this] { return desktop; };
    s.Change = [this](const pf::TDisplayMode&) {
      ++changes;
      return accept;
    };
    s.Restore = [this] { ++restores; };
    UseDisplayModeSource(s);
  }
  ~ScriptedDisplay() { UseDisplayModeSource({}); }
};

pf::TWindowOptions TestWindow() {
  pf::TWindowOptions o;
  o.Caption = "viewer test";
  o.Width = kSize;
  o.Height = kSize;
  return o;
}

// A window made as an OpenGL window, as the program's main window is: the
// buffers' contexts may remake it for their pixel formats.
struct MainWindow {
  std::unique_ptr<pf::GLWindow> gl = pf::GLWindow::Create("viewer test", kSize, kSize, true);
  pf::TPlatformWindow window{*gl, false};
};

// A 1 x 1 square on the ground (y = 0) around the origin, white whatever the
// lighting: it shines by itself.
struct GroundSquare : TKRTBaseSceneObject {
  ENGINE_SCENE_OBJECT(GroundSquare)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  void DrawGeometry(TRenderContextInfo&) override {
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, white);
    glBegin(GL_QUADS);
    glNormal3f(0, 1, 0);
    // Counter-clockwise seen from above with -z at the top of the screen.
    glVertex3f(-0.5f, 0, 0.5f);
    glVertex3f(0.5f, 0, 0.5f);
    glVertex3f(0.5f, 0, -0.5f);
    glVertex3f(-0.5f, 0, -0.5f);
    glEnd();
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  }
};

// A camera 10 units above the origin looking straight down at the square.
struct GroundScene {
  TKRTScene scene;
  TKRTCamera* camera;
  GroundScene() {
    scene.ObjectRoot().CreateChild<GroundSquare>();
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 10, 0, 1});
    camera->SetDirection({0, -1, 0, 0});
    camera->SetUp({0, 0, -1, 0});
  }
};

// The engine viewer in its window mode on a main window of kSize x kSize,
// showing the ground scene.
struct WindowViewer {
  GroundScene g;
  MainWindow main;
  TXViewer viewer;
  WindowViewer() {
    viewer.SetForm(&main.window);
    viewer.SetHandle(&main.window);
    viewer.SetCamera(g.camera);
    viewer.SetWidth(kSize);
    viewer.SetHeight(kSize);
    viewer.SetViewerMode(TXViewerMode::vmWindow);
  }
};

// The pixel (x, y from the bottom) of the buffer's frame as 0xBBGGRR.
uint32_t PixelOf(TKRTSceneBuffer& buffer, int x, int y) {
  TKRTContext* context = buffer.RenderingContext();
  context->MakeCurrent();
  uint8_t rgba[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  context->ReleaseCurrent();
  return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16;
}

// The settings a change of mode must keep.
struct Look {
  TVector4f fogColor;
  float fogStart, fogEnd;
  TFogDistance fogDistance;
  int32_t background;
  TVector4f ambient;
  bool fogEnable;
  TKRTShadeModel shadeModel;
  TContextOptions options;
  explicit Look(const TKRTSceneBuffer& b)
      : fogColor(b.FogEnvironment().FogColor().Color()),
        fogStart(b.FogEnvironment().FogStart()),
        fogEnd(b.FogEnvironment().FogEnd()),
        fogDistance(b.FogEnvironment().FogDistance()),
        background(b.BackgroundColor()),
        ambient(b.AmbientColor().Color()),
        fogEnable(b.FogEnable()),
        shadeModel(b.ShadeModel()),
        options(b.ContextOptions()) {}
  bool operator==(const Look& o) const {
    auto same = [](const TVector4f& a, const TVector4f& b) {
      return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    };
    return same(fogColor, o.fogColor) && fogStart == o.fogStart && fogEnd == o.fogEnd && fogDistance == o.fogDistance &&
           background == o.background && same(ambient, o.ambient) && fogEnable == o.fogEnable &&
           shadeModel == o.shadeModel && options == o.options;
  }
};

}  // namespace

// Switching on finds a mode for the wanted size and depth; the display is
// changed only when it shows something else, and SwitchedResolution says
// whether the change really happened; switching off (here by closing the
// form) restores the desktop only after a change.
TEST(FullScreenViewer, DisplayModeChanges) {
  struct Case {
    const char* name;
    int32_t width, height;
    bool accept;
    bool raises;
    int changes;
    bool switched;
  };
  const Case cases[] = {
      {"the desktop's own mode", 1024, 768, true, false, 0, false},
      {"a smaller mode", 640, 480, true, false, 1, true},
      {"a mode the display refuses", 640, 480, false, false, 1, false},
      {"no listed mode is big enough", 4000, 3000, true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDisplay display;
    display.desktop = {1024, 768, 32, 60};
    display.listed = {{1024, 768, 32, 60}, {640, 480, 32, 60}};
    display.accept = c.accept;
    display.Install();
    pf::TPlatformWindow form(TestWindow());
    TKRTFullScreenViewer viewer;
    viewer.SetForm(&form);
    viewer.SetWidth(c.width);
    viewer.SetHeight(c.height);
    if (c.raises) {
      EXPECT_THROW(viewer.SetActive(true), Exception);
      EXPECT_FALSE(viewer.Active());
      EXPECT_FALSE(form.FullScreen());
    } else {
      viewer.SetActive(true);
      EXPECT_TRUE(viewer.Active());
      EXPECT_TRUE(form.FullScreen());
      EXPECT_TRUE(viewer.Buffer().HasRenderingContext());
    }
    EXPECT_EQ(display.changes, c.changes);
    EXPECT_EQ(viewer.SwitchedResolution(), c.switched);
    EXPECT_EQ(CurrentVideoMode(), c.switched ? 2 : 0);

    bool asked = false;
    viewer.OnCloseQuery = [&](bool&) { asked = true; };
    form.Close();
    EXPECT_EQ(asked, !c.raises);
    EXPECT_FALSE(viewer.Active());
    EXPECT_FALSE(form.FullScreen());
    EXPECT_FALSE(viewer.Buffer().HasRenderingContext());
    EXPECT_EQ(display.restores, c.switched ? 1 : 0);
    EXPECT_FALSE(viewer.SwitchedResolution());
    EXPECT_EQ(CurrentVideoMode(), 0);
  }
}

// Window -> full screen -> memory -> window: each mode has its own buffer,
// and the fog, background, ambient colour, fog switch, shade model and
// context options go along; every mode draws frames; the memory mode draws
// into a frame buffer object whose pixels are read back.
TEST(EngineViewer, ModesKeepTheLook) {
  ScriptedDisplay display;
  display.desktop = {kSize, kSize, 32, 60};
  display.listed = {{kSize, kSize, 32, 60}, {48, 48, 32, 60}};
  display.Install();
  GroundScene g;
  MainWindow main;
  pf::TPlatformWindow& window = main.window;
  TXViewer viewer;
  viewer.SetForm(&window);
  viewer.SetHandle(&window);
  viewer.SetCamera(g.camera);
  viewer.SetWidth(kSize);
  viewer.SetHeight(kSize);
  int beforeRenders = 0;
  viewer.SetBeforeRender([&](TObject*) { ++beforeRenders; });
  int keys = 0;
  // Set while no window shows: it takes effect with the window mode.
  viewer.SetViewerMode(TXViewerMode::vmMemory);
  viewer.OnKeyDown = [&](uint16_t&, pf::TShiftState) { ++keys; };
  viewer.SetViewerMode(TXViewerMode::vmNone);
  EXPECT_EQ(viewer.Buffer(), nullptr);
  EXPECT_EQ(viewer.Width(), 0);
  EXPECT_EQ(viewer.MemoryViewer().Width(), kSize);

  viewer.SetViewerMode(TXViewerMode::vmWindow);
  ASSERT_NE(viewer.Buffer(), nullptr);
  EXPECT_EQ(viewer.Buffer(), &viewer.WindowViewer().Buffer());
  EXPECT_TRUE(viewer.Buffer()->HasRenderingContext());
  uint16_t key = 'A';
  ASSERT_TRUE(window.OnKeyDown);
  window.OnKeyDown(key, 0);
  EXPECT_EQ(keys, 1);
  int clicks = 0;
  viewer.OnMouseDown = [&](pf::TMouseButton, pf::TShiftState, int32_t, int32_t) { ++clicks; };

  TKRTSceneBuffer& first = *viewer.Buffer();
  first.FogEnvironment().FogColor().SetColor({0.25f, 0.5f, 0.75f, 1});
  // Fog from 20 units on: the square, 10 units away, stays white.
  first.FogEnvironment().SetFogStart(20);
  first.FogEnvironment().SetFogEnd(30);
  first.FogEnvironment().SetFogDistance(TFogDistance::fdEyeRadial);
  first.SetBackgroundColor(kRed);
  first.AmbientColor().SetColor({0.1f, 0.2f, 0.3f, 1});
  first.SetFogEnable(true);
  first.SetShadeModel(TKRTShadeModel::smFlat);
  first.SetContextOptions(first.ContextOptions() | ContextOptionBit(TContextOption::roStencilBuffer));
  const Look look(first);

  struct Step {
    TXViewerMode mode;
    TKRTSceneBuffer* buffer;
    bool beforeRenderSeen;
  };
  const Step steps[] = {
      {TXViewerMode::vmFullScreen, &viewer.FullScreenViewer().Buffer(), true},
      {TXViewerMode::vmMemory, &viewer.MemoryViewer().Buffer(), false},
      {TXViewerMode::vmWindow, &viewer.WindowViewer().Buffer(), true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(EnumToName(s.mode));
    viewer.SetViewerMode(s.mode);
    ASSERT_EQ(viewer.Buffer(), s.buffer);
    EXPECT_TRUE(Look(*s.buffer) == look);
    EXPECT_EQ(s.buffer->Camera(), g.camera);
    EXPECT_EQ(viewer.FullScreenViewer().Active(), s.mode == TXViewerMode::vmFullScreen);
    EXPECT_EQ(window.FullScreen(), s.mode == TXViewerMode::vmFullScreen);
    if (s.mode == TXViewerMode::vmWindow) {
      // Back at its own size after the full-screen spell.
      EXPECT_EQ(window.ClientWidth(), kSize);
      EXPECT_EQ(window.ClientHeight(), kSize);
    }
    // The window's mouse reaches the engine viewer in the window and the
    // full-screen mode, and nothing listens in the memory mode.
    int clicked = clicks;
    if (window.OnMouseDown) window.OnMouseDown(pf::TMouseButton::mbLeft, 0, 1, 1);
    EXPECT_EQ(clicks - clicked, s.mode == TXViewerMode::vmMemory ? 0 : 1);
    viewer.FullScreenViewer().NoRender = false;
    int frames = viewer.FrameCount();
    int before = beforeRenders;
    viewer.Render();
    EXPECT_EQ(viewer.FrameCount(), frames + 1);
    EXPECT_EQ(beforeRenders - before, s.beforeRenderSeen ? 1 : 0);
    ASSERT_TRUE(s.buffer->HasRenderingContext());
    if (s.mode == TXViewerMode::vmMemory) {
      // The memory viewer's frame: the square in the middle, the background
      // around it.
      EXPECT_EQ(PixelOf(*s.buffer, kSize / 2, kSize / 2), 0xFFFFFFu);
      EXPECT_EQ(PixelOf(*s.buffer, 2, 2), uint32_t(kRed));
      // Another background, drawn on the next frame.
      s.buffer->SetBackgroundColor(kBlue);
      viewer.Render();
      EXPECT_EQ(PixelOf(*s.buffer, 2, kSize - 3), uint32_t(kBlue));
      s.buffer->SetBackgroundColor(kRed);
    }
    if (s.mode == TXViewerMode::vmFullScreen) {
      // A mode the viewer sets itself is given back when full screen ends.
      viewer.FullScreenViewer().ApplyScreenMode(2);
      EXPECT_TRUE(viewer.FullScreenViewer().SwitchedResolution());
      EXPECT_EQ(CurrentVideoMode(), 2);
    }
  }
  EXPECT_EQ(display.changes, 1);
  EXPECT_EQ(display.restores, 1);
  EXPECT_EQ(CurrentVideoMode(), 0);
  EXPECT_FALSE(viewer.MemoryViewer().Buffer().HasRenderingContext());
  EXPECT_FALSE(viewer.FullScreenViewer().Buffer().HasRenderingContext());
  viewer.SetViewerMode(TXViewerMode::vmNone);
  EXPECT_FALSE(viewer.WindowViewer().Buffer().HasRenderingContext());
  EXPECT_FALSE(window.OnKeyDown);
}

// The ray through the centre of the screen of a camera looking straight
// down meets the ground right below it, in the window and the memory mode.
TEST(EngineViewer, ScreenToGroundBelowTheCamera) {
  GroundScene g;
  MainWindow main;
  pf::TPlatformWindow& window = main.window;
  TXViewer viewer;
  viewer.SetForm(&window);
  viewer.SetHandle(&window);
  viewer.SetCamera(g.camera);
  viewer.SetWidth(kSize);
  viewer.SetHeight(kSize);
  TVector4f point{};
  EXPECT_FALSE(viewer.ScreenToGround(kSize / 2, kSize / 2, point));
  for (TXViewerMode mode : {TXViewerMode::vmWindow, TXViewerMode::vmMemory}) {
    SCOPED_TRACE(EnumToName(mode));
    viewer.SetViewerMode(mode);
    viewer.Render();
    point = {9, 9, 9, 9};
    ASSERT_TRUE(viewer.ScreenToGround(viewer.Width() / 2, viewer.Height() / 2, point));
    EXPECT_NEAR(point.y, 0, 1e-4);
    // Within a pixel of the origin: the view is about 3.4 units wide.
    EXPECT_NEAR(point.x, 0, 0.06);
    EXPECT_NEAR(point.z, 0, 0.06);
    // A pixel left of and above the centre lies at -x and -z (the top of
    // the screen is -z).
    ASSERT_TRUE(viewer.ScreenToGround(viewer.Width() / 4, viewer.Height() / 4, point));
    EXPECT_NEAR(point.x, -0.42, 0.06);
    EXPECT_NEAR(point.z, -0.42, 0.06);
  }
  // A freed camera leaves the engine viewer and the buffer showing it; the
  // next frame is skipped.
  g.scene.CameraRoot().FreeChildren();
  EXPECT_EQ(viewer.Camera(), nullptr);
  EXPECT_EQ(viewer.Buffer()->Camera(), nullptr);
  int frames = viewer.FrameCount();
  viewer.Render();
  EXPECT_EQ(viewer.FrameCount(), frames);
  viewer.SetViewerMode(TXViewerMode::vmWindow);
  EXPECT_EQ(viewer.Buffer()->Camera(), nullptr);
}

// Structural changes of the window mode: anti-aliasing makes the context
// again; while rendering is suspended a new window gets no context until
// rendering resumes, at the size of that moment.
TEST(EngineViewer, WindowContextFollowsStructuralChanges) {
  WindowViewer shown;
  TXViewer& viewer = shown.viewer;
  MainWindow& main = shown.main;
  TKRTSceneBuffer& buffer = *viewer.Buffer();
  ASSERT_TRUE(buffer.HasRenderingContext());
  TKRTContext* before = buffer.RenderingContext();

  viewer.SetAntiAliasing(TKRTAntiAliasing::aaNone);
  EXPECT_EQ(buffer.AntiAliasing(), TKRTAntiAliasing::aaNone);
  ASSERT_TRUE(buffer.HasRenderingContext());
  EXPECT_NE(buffer.RenderingContext(), before);
  EXPECT_EQ(buffer.RenderingContext()->AntiAliasing(), TKRTAntiAliasing::aaNone);

  viewer.SuspendRendering();
  viewer.SetWidth(kSize / 2);
  EXPECT_FALSE(buffer.HasRenderingContext());
  int frames = viewer.FrameCount();
  viewer.Render();
  EXPECT_EQ(viewer.FrameCount(), frames);
  viewer.ResumeRendering();
  ASSERT_TRUE(buffer.HasRenderingContext());
  EXPECT_EQ(buffer.GetViewportWidth(), kSize / 2);
  EXPECT_EQ(main.window.ClientWidth(), kSize / 2);
  viewer.Render();
  EXPECT_EQ(viewer.FrameCount(), frames + 1);
}

// The window's paint calls the window viewer's OnPaint before it draws the
// frame, and its resize calls OnResize after the viewport took the size:
// the main window starts its game at the first paint and lays its GUI out
// on a resize through them.
TEST(EngineViewer, TheWindowsPaintAndResizeReachTheWindowViewer) {
  GroundScene g;
  MainWindow main;
  TXViewer viewer;
  viewer.SetForm(&main.window);
  viewer.SetHandle(&main.window);
  viewer.SetCamera(g.camera);
  viewer.SetViewerMode(TXViewerMode::vmWindow);
  // The window's start (it takes the viewer's size) is over first.
  pf::EventLoop().ProcessMessages();
  TKRTSceneViewer& window = viewer.WindowViewer();
  std::vector<std::string> seen;
  window.OnPaint = [&] { seen.push_back("paint after " + std::to_string(viewer.FrameCount()) + " frames"); };
  window.OnResize = [&](int32_t w, int32_t h) {
    seen.push_back("resize " + std::to_string(w) + " x " + std::to_string(h) + ", viewport " +
                   std::to_string(viewer.Buffer()->GetViewportWidth()));
  };
  const int frames = viewer.FrameCount();
  main.window.Invalidate();
  pf::EventLoop().ProcessMessages();
  EXPECT_EQ(viewer.FrameCount(), frames + 1);
  main.window.SetClientSize(40, 30);
  pf::PostMessage(main.window.Handle(), pf::WM_SIZE, 0, 40 | 30 << 16);
  pf::EventLoop().ProcessMessages();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], "paint after " + std::to_string(frames) + " frames");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "resize 40 x 30, viewport 40"), seen.end());
}

// A window made larger draws its frame over its whole new area: under SDL's
// off-screen driver the drawable is a pixel buffer made with the window, so
// it is made again at the new size. The viewport follows, the far corner
// shows the background and the square stays in the middle; input sent to
// the window as it was still reaches it.
TEST(EngineViewer, AResizedWindowDrawsOverItsWholeArea) {
  WindowViewer shown;
  TXViewer& viewer = shown.viewer;
  MainWindow& main = shown.main;
  TKRTSceneBuffer& buffer = *viewer.Buffer();
  buffer.SetBackgroundColor(kRed);
  viewer.Render();
  const uint32_t before = main.window.SystemId();
  constexpr int kWidth = 2 * kSize, kHeight = kSize + kSize / 2;
  main.window.SetClientSize(kWidth, kHeight);
  pf::EventLoop().ProcessMessages();
  EXPECT_EQ(main.window.ClientWidth(), kWidth);
  EXPECT_EQ(buffer.GetViewportWidth(), kWidth);
  EXPECT_EQ(buffer.GetViewportHeight(), kHeight);
  viewer.Render();
  EXPECT_EQ(PixelOf(buffer, kWidth - 1, kHeight - 1), uint32_t(kRed));
  EXPECT_EQ(PixelOf(buffer, kWidth / 2, kHeight / 2), 0xFFFFFFu);
  EXPECT_EQ(PixelOf(buffer, 1, 1), uint32_t(kRed));

  int clicks = 0;
  viewer.OnMouseDown = [&](pf::TMouseButton, pf::TShiftState, int32_t, int32_t) { ++clicks; };
  SDL_Event e{};
  e.button.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = before;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.clicks = 1;
  e.button.x = kWidth - 2;
  e.button.y = 2;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  pf::EventLoop().ProcessMessages();
  EXPECT_EQ(clicks, 1);
}
