/*
 * Checks the render state cache and the shaders it manages by counting or logging what gets
 * through to GL. The cache is given a table of GL entry points that bump a counter and then make
 * the real call, so a test can compare both the number of calls and the state GL reports
 * afterwards. Shader order is checked through a recording shader that appends a short code to a
 * string for the callbacks it receives. The counters live outside the fixture, so they are cleared
 * before a test starts, and again inside one when setup calls must not count.
 */
#include "render/context/state_cache.h"

#include <gtest/gtest.h>

#include <map>

#include "../gl_fixture.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/shader.h"
#include "render/images/color.h"

namespace engine {
namespace {

// Counts the calls that reach GL, then makes them.
std::map<std::string, int> calls;
// Entries are matched by position, so their order must follow the members of TKRTStateCacheGL. The
// comma operator counts first and then forwards, which keeps GL's real state in step with the
// counters.
const TKRTStateCacheGL kCountingGL = {
    [](GLenum c) { ++calls["Enable"], glEnable(c); },
    [](GLenum c) { ++calls["Disable"], glDisable(c); },
    [](GLenum f, GLenum n, const GLfloat* v) { ++calls["Materialfv"], glMaterialfv(f, n, v); },
    [](GLenum f, GLenum n, GLint v) { ++calls["Materiali"], glMateriali(f, n, v); },
    [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) { ++calls["Color4f"], glColor4f(r, g, b, a); },
    [](GLenum f, GLenum m) { ++calls["PolygonMode"], glPolygonMode(f, m); },
    [](GLenum t, GLuint n) { ++calls["BindTexture"], glBindTexture(t, n); },
    [](GLenum m) { ++calls["FrontFace"], glFrontFace(m); },
    [](GLenum m) { ++calls["MatrixMode"], glMatrixMode(m); },
    [](const GLfloat* m) { ++calls["LoadMatrixf"], glLoadMatrixf(m); },
    [] { ++calls["LoadIdentity"], glLoadIdentity(); },
};

// The render context record is only passed through here.
TRenderContextInfo& NoRenderContext() {
  static char dummy;
  return *reinterpret_cast<TRenderContextInfo*>(&dummy);
}

class TRecordingShader : public TKRTShader {
 public:
  // Both pointers are kept, not copied. The log must outlive the shader because destruction can
  // still append to it, so tests declare the string first.
  explicit TRecordingShader(std::string* log, const char* name) : log_(log), name_(name) {}
  void DoApply(TRenderContextInfo&, TObject*) override { *log_ += std::string("+") + name_; }
  bool DoUnApply(TRenderContextInfo&) override {
    *log_ += std::string("-") + name_;
    // Returns true while passes remain: with passes_ = 2 the first call gives true and the second
    // false. At the default of 1 the first call already gives false, and later calls stay false as
    // the count drops to 0 and below.
    return passes_-- > 1;
  }
  void DoInitialize() override { *log_ += std::string("i") + name_; }
  void DoFinalize() override { *log_ += std::string("f") + name_; }
  void SaveSelection() override { *log_ += std::string("s") + name_; }
  void RestoreSelection() override { *log_ += std::string("r") + name_; }
  void StateEnabled(TKRTGLState s) override { *log_ += std::string("E") + EnumName(s); }
  int32_t GetAttribLocation(const std::string&) override { return -1; }
  int32_t GetUniformLocation(const std::string&) override { return -1; }
  // Finalizing has to happen here, while DoFinalize still dispatches to this class; once the base
  // destructor runs, the override can no longer be reached.
  ~TRecordingShader() override { FinalizeShader(); }
  int passes_ = 1;

 private:
  std::string* log_;
  const char* name_;
};

class StateCache : public test::GLTest {
 protected:
  void SetUp() override {
    MakeContext();
    calls.clear();
  }
  // Built before SetUp makes the context, so at construction it only receives the table; GL is
  // first usable in the test body.
  TKRTStateCache cache{&kCountingGL};
};

TEST_F(StateCache, RepeatedStateReachesGLOnce) {
  cache.DisableState(TKRTGLState::Fog);  // assumed off already
  cache.EnableState(TKRTGLState::Blend);
  cache.EnableState(TKRTGLState::Blend);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  cache.DisableState(TKRTGLState::Blend);
  cache.DisableState(TKRTGLState::Blend);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // The Fog request and the repeated Blend requests are missing from both counts, leaving one
  // Enable and one Disable, both for Blend.
  EXPECT_EQ(calls["Enable"], 1);
  EXPECT_EQ(calls["Disable"], 1);

  // The reset may send material calls of its own, so the counters are cleared after it, not
  // before.
  cache.ResetMaterialColors();
  calls.clear();
  const TVector4f gray{0.8f, 0.8f, 0.8f, 1};
  cache.SetMaterialDiffuse(GL_FRONT, gray);  // equal to GL's, unknown to the cache
  cache.SetMaterialDiffuse(GL_FRONT, gray);
  cache.SetMaterialDiffuseAlpha(GL_FRONT, 1);
  EXPECT_EQ(calls["Materialfv"], 1);
  // Only alpha differs from the cached colour, yet GL takes the four components together, so the
  // cached 0.8 values must go out again with the new 0.5.
  cache.SetMaterialDiffuseAlpha(GL_FRONT, 0.5f);
  EXPECT_EQ(calls["Materialfv"], 2);
  float diffuse[4] = {};
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_FLOAT_EQ(diffuse[0], 0.8f);
  EXPECT_FLOAT_EQ(diffuse[3], 0.5f);
  cache.SetMaterialColors(GL_BACK, ColorBlack, gray, gray, ColorBlack, 5);
  cache.SetMaterialColors(GL_BACK, ColorBlack, gray, gray, ColorBlack, 5);
  EXPECT_EQ(calls["Materiali"], 1);
  EXPECT_EQ(cache.GetMaterialShininess(GL_BACK), 5);

  cache.SetPolygonMode(GL_FRONT, GL_LINE);
  cache.SetPolygonMode(GL_FRONT, GL_LINE);
  cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);  // the back entry differs
  cache.SetPolygonMode(GL_BACK, GL_LINE);
  // The first front call and the combined call get through. After the combined call the back entry
  // is GL_LINE too, so the last request is dropped.
  EXPECT_EQ(calls["PolygonMode"], 2);

  cache.InvertFrontFace();
  cache.InvertFrontFace();
  GLint front = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CCW);
  EXPECT_TRUE(cache.FrontFaceCCW);

  cache.ResetTextureMatrix();
  cache.ResetTextureMatrix();
  EXPECT_EQ(calls["LoadIdentity"], 1);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  // Loading the texture matrix needs another matrix mode, so the cache has to leave GL_MODELVIEW
  // selected afterwards.
  EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(StateCache, TextureBindsAreCounted) {
  TKRTTextureHandle a, b;
  a.Allocate();
  b.Allocate();
  // This counter is shared beyond the fixture, so it starts from zero here; the binds a, a, b then
  // give 2.
  KRTTextureBindCount = 0;
  cache.BindTexture(0, GL_TEXTURE_2D, a.Name());
  cache.BindTexture(0, GL_TEXTURE_2D, a.Name());
  cache.BindTexture(0, GL_TEXTURE_2D, b.Name());
  EXPECT_EQ(KRTTextureBindCount, 2);
  EXPECT_EQ(calls["BindTexture"], 2);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), b.Name());
  // Texture b is still bound in GL, but the cache no longer knows it, so binding it again must
  // reach GL and raise the count to 3.
  cache.ForgetTextures();
  cache.BindTexture(0, GL_TEXTURE_2D, b.Name());
  EXPECT_EQ(KRTTextureBindCount, 3);
  // Units outside the cache bind every time and leave the cached ones be.
  const auto before = cache.BoundTextures;
  cache.BindTexture(12, GL_TEXTURE_2D, a.Name());
  cache.BindTexture(12, GL_TEXTURE_2D, a.Name());
  cache.BindTexture(-1, GL_TEXTURE_2D, b.Name());
  EXPECT_EQ(KRTTextureBindCount, 6);
  EXPECT_EQ(cache.BoundTextures, before);

  TKRTStateCache copy;
  // Set on the source only, to show that CopyFrom takes over the texture bindings but leaves the
  // pass number behind.
  cache.ReflectionPass = 1;
  copy.CopyFrom(&cache);
  EXPECT_EQ(copy.BoundTextures, cache.BoundTextures);
  EXPECT_EQ(copy.ReflectionPass, 0);
}

TEST_F(StateCache, FramebufferStackRebindsAndRefusesANinthPush) {
  // An off-screen context draws into a frame buffer of its own: popping the
  // stack empty goes back to it, not to the window's.
  TKRTFBOHandle own;
  own.Allocate();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, own.Name());
  TKRTFBOHandle fbos[9];
  for (auto& f : fbos) f.Allocate();
  EXPECT_TRUE(cache.PushFramebuffer(&fbos[0]));
  EXPECT_TRUE(cache.PushFramebuffer(&fbos[1]));
  EXPECT_FALSE(fbos[0].Bound());
  EXPECT_TRUE(cache.PushFramebuffer(&fbos[1]));  // already on top: nothing
  EXPECT_EQ(cache.FramebufferCount, 2);
  EXPECT_TRUE(fbos[1].Bound());
  cache.PopFramebuffer(&fbos[1]);
  EXPECT_FALSE(fbos[1].Bound());
  EXPECT_TRUE(fbos[0].Bound());
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(GLuint(bound), fbos[0].Name());
  // With the last entry gone, the binding returns to the frame buffer that was current before the
  // first push.
  cache.PopFramebuffer(&fbos[0]);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(GLuint(bound), own.Name());
  // The stack holds eight entries. A refused push must leave the count and the top entry as they
  // were.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(cache.PushFramebuffer(&fbos[i]));
  EXPECT_FALSE(cache.PushFramebuffer(&fbos[8]));
  EXPECT_EQ(cache.FramebufferCount, 8);
  EXPECT_EQ(cache.TopFramebuffer(), &fbos[7]);
}

TEST_F(StateCache, ShaderStackSuspendsAndResumes) {
  std::string log;
  TRecordingShader a(&log, "A"), b(&log, "B");
  cache.PushShader(&a, NoRenderContext(), nullptr);
  cache.PushShader(&a, NoRenderContext(), nullptr);  // equal to the top: not pushed
  EXPECT_EQ(cache.ShaderCount, 1);
  cache.EnableState(TKRTGLState::Lighting);
  cache.PushShader(&b, NoRenderContext(), nullptr);
  cache.PopShader(&b, NoRenderContext());
  // The first push initializes and applies A (iA+A), and the enabled state is reported to the top
  // shader (ELighting). Pushing B saves and unapplies A (sA-A) before B starts (iB+B). Popping B
  // unapplies it, then restores and reapplies A (-BrA+A) without a second iA.
  EXPECT_EQ(log, "iA+AELightingsA-AiB+B-BrA+A");
  cache.PopShader(&a, NoRenderContext());
  EXPECT_EQ(cache.ShaderCount, 0);
  std::vector<TRecordingShader*> many;
  for (int i = 0; i < 9; ++i) many.push_back(new TRecordingShader(&log, "x"));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(cache.PushShader(many[i], NoRenderContext(), nullptr));
  EXPECT_FALSE(cache.PushShader(many[8], NoRenderContext(), nullptr));
  EXPECT_EQ(cache.GetTopShader(), many[7]);
  for (auto* s : many) delete s;
}

// A library material as the shader sees it.
struct TUser : IKRTShaderUser {
  TKRTShader* shader = nullptr;
  int notified = 0;
  // Drops the reference only if it is the shader going away, so a user that has moved on to
  // another shader keeps it.
  void ShaderGone(TKRTShader* s) override {
    if (shader == s) shader = nullptr;
  }
  void NotifyUsers() override { ++notified; }
};

TEST_F(StateCache, ShaderLifecycle) {
  std::string log;
  TUser user;
  {
    TRecordingShader shader(&log, "S");
    user.shader = &shader;
    shader.AddUser(&user);
    shader.AddUser(&user);
    // Adding the same user twice registers it once, which is also why disabling the shader
    // notifies it once.
    EXPECT_EQ(shader.Users().size(), 1u);

    // Multi-pass: DoUnApply asks for a second pass once.
    shader.passes_ = 2;
    shader.Apply(NoRenderContext(), nullptr);
    EXPECT_TRUE(shader.UnApply(NoRenderContext()));
    EXPECT_TRUE(shader.Applied());
    EXPECT_FALSE(shader.UnApply(NoRenderContext()));
    EXPECT_FALSE(shader.Applied());
    EXPECT_EQ(log, "iS+S-S-S");

    // Disabling finalizes and tells the users; a disabled shader is marked
    // applied but does no GL work.
    log.clear();
    shader.SetEnabled(false);
    EXPECT_EQ(user.notified, 1);
    EXPECT_FALSE(shader.Initialized());
    shader.Apply(NoRenderContext(), nullptr);
    EXPECT_TRUE(shader.Applied());
    EXPECT_FALSE(shader.UnApply(NoRenderContext()));
    EXPECT_EQ(log, "fS");
    shader.SetEnabled(true);
    shader.Apply(NoRenderContext(), nullptr);
    // passes_ has already dropped to 0 by now, so a single UnApply ends the shader.
    shader.UnApply(NoRenderContext());
    EXPECT_EQ(log, "fSiS+S-S");
    EXPECT_EQ(shader.Handle().Name(), 1u);
  }
  // Leaving the block destroyed the shader, and ShaderGone cleared the pointer before it could
  // dangle.
  EXPECT_EQ(user.shader, nullptr);
}

}  // namespace
}  // namespace engine
