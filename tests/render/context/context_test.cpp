#include "render/context/context.h"

#include <gtest/gtest.h>

#include "../../support/temp_folder.h"
#include "../gl_fixture.h"
#include "base/files/log.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"

namespace engine {
namespace {

// A context with no platform behind it, counting what the base asks of it:
// the base-class rules (activation, release, skip-release) seen in isolation.
class TCountingContext : public TKRTContext {
 public:
  bool created = false;
  int makes = 0, releases = 0, destroys = 0;
  ~TCountingContext() override {
    if (created) DestroyRenderingContext();
  }
  void BindPBufferTexture() override {}
  void ReleasePBufferTexture() override {}
  void SetPBufferFace(int) override {}
  void DoCreateContext(TDeviceContext) override { created = true; }
  void DoCreatePBuffer(TDeviceContext, int, int, int) override { created = true; }
  bool DoShareLists(TKRTContext*) override { return true; }
  void DoDestroyContext() override { created = false, ++destroys; }
  void DoMakeCurrent() override { ++makes; }
  void DoReleaseCurrent() override { ++releases; }
  bool IsCreated() const override { return created; }
  void SwapFrameBuffers() override {}
  TDeviceContext GetDeviceContext() const override { return nullptr; }
};

TEST(Contexts, ActivationRules) {
  TCountingContext a, b;
  int registered = KRTContextManager().ContextCount();
  EXPECT_GE(registered, 2);
  a.MakeCurrent();  // not created: nothing
  EXPECT_EQ(GLGetCurrentContext(), nullptr);
  a.CreateOnDevice(nullptr);
  EXPECT_THROW(a.CreateOnDevice(nullptr), EKRTContext);
  EXPECT_EQ(GLGetCurrentContext(), &a);
  // Activations do not nest: one release ends two makes.
  a.MakeCurrent();
  a.ReleaseCurrent();
  EXPECT_EQ(GLGetCurrentContext(), nullptr);
  EXPECT_EQ(a.releases, 1);
  // Releasing a context that is not current does nothing.
  b.CreateOnDevice(nullptr);
  a.ReleaseCurrent();
  EXPECT_EQ(a.releases, 1);
  EXPECT_EQ(GLGetCurrentContext(), &b);
  // Options are frozen while current.
  EXPECT_THROW(b.SetDepthBits(24), EKRTContext);
  EXPECT_THROW(b.SetAntiAliasing(TKRTAntiAliasing::aa4x), EKRTContext);
  EXPECT_FALSE(b.SetActive(false));
  b.SetDepthBits(24);
  EXPECT_EQ(b.DepthBits(), 24);
  EXPECT_THROW(KRTContextManager().Register(&b), EKRTContext);
}

TEST(Contexts, SkipReleaseAndFailedLastRelease) {
  TCountingContext a;
  a.CreateOnDevice(nullptr);
  SetGLSkipRelease(true);
  a.ReleaseCurrent();
  EXPECT_EQ(a.releases, 0);
  EXPECT_EQ(GLGetCurrentContext(), nullptr);
  a.DestroyRenderingContext();
  EXPECT_FALSE(GLSkipRelease());
  // The platform context vanished while current: the release raises, and
  // the thread no longer points at the context.
  a.CreateOnDevice(nullptr);
  a.created = false;
  EXPECT_THROW(a.ReleaseCurrent(), EKRTContext);
  EXPECT_EQ(GLGetCurrentContext(), nullptr);
}

TEST(Contexts, DestroyingKeepsTheOtherContextCurrent) {
  TCountingContext a, b;
  a.CreateOnDevice(nullptr);
  b.CreateOnDevice(nullptr);  // releases a
  EXPECT_EQ(GLGetCurrentContext(), &b);
  a.DestroyRenderingContext();
  EXPECT_EQ(GLGetCurrentContext(), &b);
  EXPECT_EQ(a.destroys, 1);
  TKRTAntiAliasing aa = TKRTAntiAliasing::aaDefault;
  EXPECT_TRUE(EnumFromName("aa2xHQ", aa));
  EXPECT_EQ(aa, TKRTAntiAliasing::aa2xHQ);
  EXPECT_STREQ(EnumName(TKRTAntiAliasing::aa4xHQ), "aa4xHQ");
  EXPECT_FALSE(EnumFromName("aa8x", aa));
}

class GLContexts : public test::GLTest {};

TEST_F(GLContexts, SharingHandsHandlesOverUntilTheLastContextGoes) {
  // A witness in the same GL share group but not in the engine's share list.
  TKRTContext* witness = MakeContext();
  TKRTContext* first = MakeContext();
  TKRTContext* second = MakeContext();
  EXPECT_EQ(first->Manager, &KRTContextManager());
  EXPECT_STREQ(first->ClassName(), "TKRTSDLContext");
  EXPECT_EQ(first->Acceleration, 2);  // llvmpipe
  second->ShareObjectsWith(first);
  ASSERT_EQ(first->ShareList().size(), 2u);
  EXPECT_EQ(first->FirstSharingContext(), second);
  EXPECT_EQ(second->FirstSharingContext(), first);

  // A texture made in the first context ...
  second->ReleaseCurrent();
  first->MakeCurrent();
  TKRTTextureHandle texture;
  texture.Allocate();
  GLuint name = texture.Name();
  ASSERT_NE(name, 0u);
  glBindTexture(GL_TEXTURE_2D, name);  // a name becomes a texture at its first bind
  EXPECT_EQ(texture.Owner(), first);
  // ... lives on in the second when the first is destroyed.
  first->ReleaseCurrent();
  second->MakeCurrent();
  first->DestroyRenderingContext();
  EXPECT_EQ(GLGetCurrentContext(), second);
  EXPECT_EQ(texture.Owner(), second);
  ASSERT_EQ(second->Handles().size(), 1u);
  EXPECT_TRUE(glIsTexture(name));
  // Destroying the second deletes it.
  second->ReleaseCurrent();
  second->DestroyRenderingContext();
  EXPECT_EQ(texture.Name(), 0u);
  EXPECT_EQ(texture.Owner(), nullptr);
  witness->MakeCurrent();
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(GLContexts, ReleaseSwitchesOnlyOutsideTheShareGroup) {
  TKRTContext* a = MakeContext();
  TKRTContext* b = MakeContext();
  TKRTContext* outsider = MakeContext();
  b->ShareObjectsWith(a);
  b->ReleaseCurrent();
  outsider->ReleaseCurrent();
  a->MakeCurrent();
  TKRTTextureHandle t1, t2;
  t1.Allocate();
  t2.Allocate();
  GLuint n1 = t1.Name(), n2 = t2.Name();
  glBindTexture(GL_TEXTURE_2D, n1);
  glBindTexture(GL_TEXTURE_2D, n2);
  glBindTexture(GL_TEXTURE_2D, 0);
  a->ReleaseCurrent();

  // From a sharing context: deleted in place, b stays current throughout.
  b->MakeCurrent();
  platform::GLContext* bPlatform = platform::GLContext::Current();
  t1.Release();
  EXPECT_EQ(GLGetCurrentContext(), b);
  EXPECT_EQ(platform::GLContext::Current(), bPlatform);
  EXPECT_FALSE(glIsTexture(n1));
  EXPECT_EQ(a->Handles().size(), 1u);
  b->ReleaseCurrent();

  // From a context outside the group: a switch to the owner and back.
  outsider->MakeCurrent();
  t2.Release();
  EXPECT_EQ(GLGetCurrentContext(), outsider);
  EXPECT_FALSE(glIsTexture(n2));
  EXPECT_TRUE(a->Handles().empty());

  // Without a current context nothing is allocated or listed.
  outsider->ReleaseCurrent();
  TKRTListHandle list;
  list.Allocate();
  EXPECT_EQ(list.Name(), 0u);
  EXPECT_THROW(TKRTContextHandle::CreateAllocated<TKRTListHandle>(true), EKRTContext);
}

TEST_F(GLContexts, AbandonedBuffersLeaveTheirOwner) {
  TKRTContext* c = MakeContext();
  auto fbo = std::make_unique<TKRTFBOHandle>();
  auto rbo = std::make_unique<TKRTRBOHandle>();
  fbo->Allocate();
  rbo->PrepareStorage();
  ASSERT_EQ(c->Handles().size(), 2u);
  fbo->Abandon();
  rbo->Abandon();
  EXPECT_TRUE(c->Handles().empty());
  EXPECT_EQ(fbo->Name(), 0u);
  fbo.reset();
  rbo.reset();
  Destroy(c);  // would touch the freed handles if they were still listed
}

TEST_F(GLContexts, FramebufferRendersIntoTextureAndReportsIncomplete) {
  MakeContext();
  TKRTTextureHandle tex;
  tex.Allocate();
  glBindTexture(GL_TEXTURE_2D, tex.Name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  TKRTFBOHandle fbo;
  fbo.AttachTexture(GL_TEXTURE_2D, tex.Name(), 16, 16, nullptr, false);
  ASSERT_NE(fbo.DepthBuffer(), nullptr);
  EXPECT_FALSE(fbo.DepthBufferExternal());
  EXPECT_FALSE(fbo.Bound());
  fbo.Bind();
  EXPECT_EQ(fbo.CheckStatus(), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
  glViewport(0, 0, 16, 16);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  fbo.Unbind();
  uint8_t pixels[16 * 16 * 4] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[1], 255);

  // An external depth buffer is never freed by the frame buffer.
  TKRTRBOHandle external;
  fbo.AttachTexture(GL_TEXTURE_2D, tex.Name(), 16, 16, &external, false);
  EXPECT_EQ(fbo.DepthBuffer(), &external);
  fbo.AttachTexture(GL_TEXTURE_2D, tex.Name(), 16, 16, nullptr, false);
  EXPECT_NE(external.Name(), 0u);

  // No attachment: incomplete, reported and logged, never raised.
  static test::TempFolder logFolder;
  LogSettings().LogFileEnabled = true;
  LogSettings().LogFileRoot = false;
  SetLogSaveFolderProvider([] { return logFolder.Path(); });
  TKRTFBOHandle empty;
  empty.Allocate();
  empty.Bind();
  GLenum status = empty.CheckStatus();
  empty.Unbind();
  std::string logPath = LogFilePath();
  CloseLogFile();
  LogSettings().LogFileEnabled = false;
  EXPECT_EQ(status, GLenum(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT));
  ASSERT_FALSE(logPath.empty());
  EXPECT_NE(test::ReadWholeFile(logPath).find("Missing attachment"), std::string::npos);
}

TEST_F(GLContexts, RenderBufferSamplesFollowModeDriverAndVendor) {
  MakeContext();
  GLint max = 0;
  glGetIntegerv(GL_MAX_SAMPLES_EXT, &max);
  ASSERT_GE(max, 4);
  struct Case {
    uint8_t mode;
    uint8_t vendor;
    int32_t subVersionBuild;
    bool multisampled;  // the driver may round a sample count up
  } cases[] = {
      {1, 1, 0, false}, {2, 1, 0, true},      {3, 1, 0, true},       {4, 1, 0, true},
      {5, 1, 0, true},  {4, 2, 131090, true}, {4, 2, 131091, false},  // that driver gets single-sampled buffers only
  };
  for (const Case& c : cases) {
    GLSetGPUIdentification(c.vendor, 100, 100);
    AdapterSubVersionBuild = c.subVersionBuild;
    TKRTRBOHandle rbo;
    rbo.SetStorageFormat(GL_RGBA8);
    rbo.SetMultisample(c.mode);
    rbo.SetWidth(8);
    rbo.SetHeight(8);
    rbo.PrepareStorage();
    EXPECT_TRUE(rbo.StorageDefined());
    GLint samples = -1;
    glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &samples);
    EXPECT_EQ(samples > 0, c.multisampled) << "mode " << int(c.mode) << " vendor " << int(c.vendor);
    rbo.SetWidth(8);  // the same value keeps the storage
    EXPECT_TRUE(rbo.StorageDefined());
    rbo.SetWidth(9);
    EXPECT_FALSE(rbo.StorageDefined());
  }
  AdapterSubVersionBuild = 0;
  GLResetGPUIdentification();
}

TEST_F(GLContexts, ProgramsCompileLinkAndReportErrors) {
  MakeContext();
  TKRTProgramHandle program;
  program.Allocate();
  program.AddShader<TKRTVertexShaderHandle>(
      "uniform vec4 tint; void main() { gl_Position = ftransform(); gl_FrontColor = tint; }");
  program.AddShader<TKRTFragmentShaderHandle>("void main() { gl_FragColor = gl_Color; }");
  ASSERT_TRUE(program.LinkProgram());
  EXPECT_GE(program.GetUniformLocation("tint"), 0);
  EXPECT_EQ(program.GetUniformLocation("absent"), -1);
  try {
    program.AddShader<TKRTFragmentShaderHandle>("void main() { nonsense; }");
    FAIL() << "no error";
  } catch (const EKRTShader& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TKRTFragmentShaderHandle: ", 0), 0u) << e.what();
  }
  // Only the program stays listed: the shader objects went with AddShader.
  EXPECT_EQ(GLGetCurrentContext()->Handles().size(), 1u);
}

TEST_F(GLContexts, OffscreenContextRendersIntoItsTexture) {
  TKRTContext* screen = MakeContext();
  auto pbuffer = KRTContextManager().NewContext();
  pbuffer->SetRenderTextureFormat(TKRTRenderTextureFormat::rtfRGBA);
  pbuffer->CreateOffscreen(nullptr, 32, 32, 1);
  EXPECT_EQ(GLGetCurrentContext(), screen);
  screen->ReleaseCurrent();
  pbuffer->MakeCurrent();
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  pbuffer->ReleaseCurrent();
  screen->MakeCurrent();
  pbuffer->BindPBufferTexture();
  uint8_t pixels[32 * 32 * 4] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  pbuffer->ReleasePBufferTexture();
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[1], 0);
  pbuffer.reset();
  EXPECT_EQ(GLGetCurrentContext(), screen);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(PixelFormats, FallbackOrder) {
  platform::GLPixelFormat asked;
  asked.colorBits = 32;
  asked.depthBits = 32;
  asked.samples = 4;
  // (colour, depth, samples, accelerated) of each attempt.
  int expected[][4] = {
      {32, 32, 4, 1},  {32, 24, 4, 1},  {32, 16, 4, 1},  {16, 16, 4, 1},  // depth first, then colour
      {16, 32, -1, 1}, {16, 24, -1, 1}, {16, 16, -1, 1},                  // without multisampling
      {32, 32, -1, 0},  // asked colour and depth, still without samples, without acceleration
  };
  auto list = platform::GLFallbackFormats(asked);
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].colorBits, expected[i][0]) << i;
    EXPECT_EQ(list[i].depthBits, expected[i][1]) << i;
    EXPECT_EQ(list[i].samples, expected[i][2]) << i;
    EXPECT_EQ(list[i].accelerated, expected[i][3] != 0) << i;
  }
  // Without an anti-aliasing request there is no multisample round.
  asked.samples = -1;
  asked.depthBits = 24;
  EXPECT_EQ(platform::GLFallbackFormats(asked).size(), 4u);
}

class GLWindows : public test::GLTest {};

// A context goes before its window, deleting what it owned.
TEST_F(GLWindows, ContextsGoWithTheirWindow) {
  TKRTContext* keeper = MakeContext();
  auto window = platform::GLWindow::Create("watched", 16, 16, false);
  auto context = KRTContextManager().NewContext();
  keeper->ReleaseCurrent();
  context->CreateOnDevice(window.get());
  TKRTTextureHandle texture;
  texture.Allocate();
  ASSERT_NE(texture.Name(), 0u);
  context->ReleaseCurrent();
  keeper->MakeCurrent();
  window.reset();
  EXPECT_FALSE(context->IsCreated());
  EXPECT_EQ(texture.Name(), 0u);
  EXPECT_EQ(GLGetCurrentContext(), keeper);
}

// Contexts on an engine window.
TEST_F(GLWindows, ContextOnAnEngineWindow) {
  platform::TWindowOptions options;
  options.Visible = false;
  options.Width = 32;
  options.Height = 32;
  platform::TPlatformWindow engineWindow(options);
  auto window = platform::GLWindow::Attach(engineWindow);
  auto context = KRTContextManager().NewContext();
  context->CreateOnDevice(window.get());
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t px[4] = {};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[2], 255);
  context.reset();
  window.reset();
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

class GLQueries : public test::GLTest {};

TEST_F(GLQueries, OcclusionQueryCountsDrawnPixels) {
  MakeContext(32, 32);
  ASSERT_TRUE(GLCaps.ARB_occlusion_query);
  TKRTOcclusionQueryHandle query;
  query.Allocate();
  ASSERT_NE(query.Name(), 0u);
  glViewport(0, 0, 32, 32);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  query.BeginQuery();
  EXPECT_TRUE(query.Active);
  glBegin(GL_QUADS);  // the left half of the viewport
  glVertex2f(-1, -1);
  glVertex2f(0, -1);
  glVertex2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  query.EndQuery();
  EXPECT_FALSE(query.Active);
  EXPECT_EQ(query.PixelCount(), 16u * 32u);
}

}  // namespace
}  // namespace engine
