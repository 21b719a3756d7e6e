// The life colour effect's render hooks on a real GL context (Mesa under
// the offscreen driver): for every group of options the state after
// RenderPost is the state before RenderPre, cache and GL alike; the pixels
// drawn between them show the stage's look; the no-colour pass changes
// nothing and the shadow pass leaves blending alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "../../render/gl_fixture.h"
#include "behaviours/behaviourclasses.h"
#include "behaviours/objecteffects/lifecolor.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/sceneobject.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"
#include "tests/support/test_paths.h"

namespace engine::test {
namespace {

// Texture-matrix loads that reach GL through the cache.
int g_lifeColorMatrixLoads = 0;
// Takes the place of LoadMatrixf in the function table given to the cache. It counts the call and
// passes it on, so GL still gets the matrix; a load the cache leaves out never arrives here and is
// not counted.
void LifeColorCountingLoad(const GLfloat* m) {
  ++g_lifeColorMatrixLoads;
  KRTDirectGL.LoadMatrixf(m);
}

// Everything a hook may touch, cache and GL, by name.
std::map<std::string, double> LifeColorSnapshot(const TKRTStateCache& cache, const TRenderContextInfo& ctx) {
  // Values are kept by name, so a failed comparison of two snapshots tells which setting differs.
  // A double holds each flag, integer and float exactly, which lets the maps be compared with
  // plain equality.
  std::map<std::string, double> s;
  s["cache states"] = cache.EnabledStates;
  const std::pair<const char*, GLenum> caps[] = {
      {"GL alpha test", GL_ALPHA_TEST}, {"GL blend", GL_BLEND},           {"GL colour material", GL_COLOR_MATERIAL},
      {"GL cull face", GL_CULL_FACE},   {"GL depth test", GL_DEPTH_TEST}, {"GL fog", GL_FOG},
      {"GL lighting", GL_LIGHTING}};
  // The GL switches are read beside the cache's own record, so a hook that changes one without the
  // other is caught.
  for (const auto& [name, cap] : caps) s[name] = glIsEnabled(cap);
  GLboolean mask = 0;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  s["depth mask"] = mask;
  const std::pair<const char*, GLenum> ints[] = {{"blend src", GL_BLEND_SRC},
                                                 {"blend dst", GL_BLEND_DST},
                                                 {"alpha func", GL_ALPHA_TEST_FUNC},
                                                 {"colour material face", GL_COLOR_MATERIAL_FACE},
                                                 {"colour material parameter", GL_COLOR_MATERIAL_PARAMETER}};
  for (const auto& [name, e] : ints) {
    GLint v = 0;
    glGetIntegerv(e, &v);
    s[name] = v;
  }
  GLfloat ref = 0, color[4] = {}, texture[16] = {};
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  s["alpha ref"] = ref;
  glGetFloatv(GL_CURRENT_COLOR, color);
  glGetFloatv(GL_TEXTURE_MATRIX, texture);
  for (int i = 0; i < 4; ++i) s["current colour " + std::to_string(i)] = color[i];
  for (int i = 0; i < 16; ++i) s["texture matrix " + std::to_string(i)] = texture[i];
  s["texture identity flag"] = cache.TextureMatrixIdentity;
  const char* faces[2] = {"front", "back"};
  for (int f = 0; f < 2; ++f) {
    const GLenum face = f ? GL_BACK : GL_FRONT;
    // A key is made of face, slot and component: "cache material front 2.0" is the first component
    // of slot 2 on the front face. The shadow pass test looks it up by that spelling.
    for (int slot = 0; slot < 4; ++slot)
      for (int i = 0; i < 4; ++i)
        s[std::string("cache material ") + faces[f] + " " + std::to_string(slot) + "." + std::to_string(i)] =
            cache.MaterialColors[f][slot][i];
    s[std::string("cache shininess ") + faces[f]] = cache.Shininess[f];
    const std::pair<const char*, GLenum> params[] = {
        {"ambient", GL_AMBIENT}, {"diffuse", GL_DIFFUSE}, {"emission", GL_EMISSION}, {"specular", GL_SPECULAR}};
    for (const auto& [name, e] : params) {
      GLfloat v[4] = {};
      // Reads the material GL really holds, to go with the cached copy above.
      glGetMaterialfv(face, e, v);
      for (int i = 0; i < 4; ++i) s[std::string("GL ") + name + " " + faces[f] + "." + std::to_string(i)] = v[i];
    }
  }
  s["shader count"] = cache.ShaderCount;
  // Ignoring fog is counted in the context record and not in the cache, so the record has to be
  // part of the snapshot.
  s["fog-off count"] = ctx.FogDisableCount;
  return s;
}

// Gives each test a scene in which every setting that matters is known. Baseline puts cache, GL
// and context record into that state, Fresh makes an owner with a new effect, and the test then
// calls the hooks around DrawQuad. Context and cache must exist before either helper is used.
class LifeColorGLTest : public GLTest {
 protected:
  void SetUp() override {
    MakeContext(64, 64);
    RegisterBehaviourTableClasses();
    // A private copy of the direct table, so swapping one entry does not affect other users of it.
    watchedGL = KRTDirectGL;
    watchedGL.LoadMatrixf = &LifeColorCountingLoad;
    // The counter is global and would carry over from an earlier test.
    g_lifeColorMatrixLoads = 0;
    cache = std::make_unique<TKRTStateCache>(&watchedGL);
    glViewport(0, 0, 64, 64);
  }
  // A fresh context record and a lit, blended, alpha-tested, fogged,
  // depth-tested scene with a known material and current colour.
  void Baseline(bool cullFace = false, bool lit = true) {
    // Drops the pass flags and the fog count a previous case left behind, so settings a test wants
    // in ctx must be made after Baseline.
    ctx = TRenderContextInfo{};
    // The new record has lost its cache, and the hooks need it.
    ctx.StateCache = cache.get();
    cache->SetStateEnabled(TKRTGLState::Lighting, lit);
    cache->EnableState(TKRTGLState::DepthTest);
    cache->EnableState(TKRTGLState::Blend);
    cache->EnableState(TKRTGLState::AlphaTest);
    cache->EnableState(TKRTGLState::Fog);
    cache->SetStateEnabled(TKRTGLState::CullFace, cullFace);
    cache->DisableState(TKRTGLState::ColorMaterial);
    glEnable(GL_LIGHT0);
    const GLfloat none[4] = {0, 0, 0, 1};
    // Takes away GL's own ambient light, so a lit pixel depends on light 0 and the material alone.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    // Blending is on but simply overwrites, so a mixed pixel shows that some other function was
    // set.
    glBlendFunc(GL_ONE, GL_ZERO);
    glAlphaFunc(GL_GEQUAL, 0.9f);
    // Deliberately not GL's defaults: a hook that went back to those, and not to what it found,
    // would fail the comparison.
    glColorMaterial(GL_FRONT, GL_EMISSION);
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
      cache->SetMaterialColors(face, {0, 0, 0, 1}, {0.1f, 0.1f, 0.1f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}, 3);
    glColor4f(0.3f, 0.4f, 0.5f, 0.6f);
    cache->ResetTextureMatrix();
    glClearColor(1, 1, 1, 1);
    // Clearing depth obeys the depth mask, so writes have to be switched on above before this.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // A fresh effect with two stages, half-way from the first to the second.
  TXLifeColorEffect* Fresh() {
    // Replacing the owner also destroys its collection of effects, so a pointer from an earlier
    // call must not be used any more.
    owner = std::make_unique<TKRTBaseSceneObject>();
    auto* effect = dynamic_cast<TXLifeColorEffect*>(CreateEffectByName(*owner, "TXLifeColorEffect"));
    EXPECT_NE(effect, nullptr);
    effect->AddStage();
    effect->AddStage();
    TXLifeColor* first = effect->GetStage(0);
    // Red for the lit path and blue for the unlit one, so a pixel tells which of the two was used.
    first->Look.Diffuse = {1, 0, 0, 0.5f};
    first->Look.Color = {0, 0, 1, 1};
    // Both stages look alike, so the position between them makes no difference unless a test
    // changes one.
    effect->GetStage(1)->Look = first->Look;
    effect->CurrIndex = 0;
    return effect;
  }
  // A full-viewport quad facing the viewer; the centre pixel as 0..255.
  std::array<int, 4> DrawQuad() {
    glMatrixMode(GL_PROJECTION);
    // With identity matrices the corners at -1 and 1 fill the viewport exactly.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    // Light 0 shines along the z axis by default, so this normal receives the full diffuse light.
    glNormal3f(0, 0, 1);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    uint8_t px[4] = {};
    // The viewport is 64 by 64, so this is a pixel in its middle, away from the quad's edges.
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2], px[3]};
  }
  float AlphaRef() const {
    GLfloat ref = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    return ref;
  }

  // Declared before the cache, which is given its address: members are destroyed in reverse order,
  // so the table outlives the cache.
  TKRTStateCacheGL watchedGL{};
  std::unique_ptr<TKRTStateCache> cache;
  TRenderContextInfo ctx;
  std::unique_ptr<TKRTBaseSceneObject> owner;
};

using TOption = TXOverrideOption;

// Each case sets its options, takes a snapshot, runs the pre hook, draws, runs the post hook and
// compares. A case may also state that the hooks change nothing in between.
TEST_F(LifeColorGLTest, EveryOptionGroupLeavesTheStateAsItFoundIt) {
  struct Case {
    std::string name;
    std::function<void(TXLifeColorEffect&, TRenderContextInfo&)> setup;
    bool cullFace = false, lit = true;
    bool changes = true;  // the draw sees other state than before and after
  };
  std::vector<Case> cases = {
      {"defaults: diffuse and emission", [](TXLifeColorEffect&, TRenderContextInfo&) {}},
      {"ambient, specular, shininess",
       [](TXLifeColorEffect& e, TRenderContextInfo&) {
         e.Options.Set(TOption::UseAmbient, true);
         e.Options.Set(TOption::UseSpecular, true);
         e.Options.Set(TOption::UseShininess, true);
         // The first stage keeps its shininess of 1, so the half-way value is about 20, far from
         // the baseline's 3.
         e.SetIntProperty("Shininess[1]", 40);
       }},
      {"diffuse, alpha channel and colour on the front face",
       [](TXLifeColorEffect& e, TRenderContextInfo&) {
         e.Options.Set(TOption::UseAlphaChannel, true);
         e.Options.Set(TOption::UseColor, true);
         // Leaves the back face out, so the undo has to cope with two faces that were treated
         // differently.
         e.Options.Set(TOption::UseBackFace, false);
         e.SetFloatProperty("AlphaChannel[0]", 0.3f);
       }},
      {"depth writes and test off",
       [](TXLifeColorEffect& e, TRenderContextInfo&) {
         e.ZWrite = false;
         e.ZTest = false;
       }},
      {"fog ignored", [](TXLifeColorEffect& e, TRenderContextInfo&) { e.Options.Set(TOption::UseIgnoreFog, true); }},
      {"colour only on a lit owner",
       [](TXLifeColorEffect& e, TRenderContextInfo&) { e.Options.Set(TOption::UseNoLighting, true); }},
      {"colour only on an unlit owner", [](TXLifeColorEffect&, TRenderContextInfo&) {}, false, false},
      {"texture offset and scale",
       [](TXLifeColorEffect& e, TRenderContextInfo&) {
         e.Options.Set(TOption::UseTexOffset, true);
         e.Options.Set(TOption::UseTexScale, true);
         // Only the second stage is moved, so half-way between them the offset is 0.25.
         e.SetVectorProperty("TexOffset[1]", 0.5f, 0, 0);
         e.SetVectorProperty("TexScale", 2, 2, 1);
       }},
      {"texture scroll",
       [](TXLifeColorEffect& e, TRenderContextInfo&) {
         e.Options.Bits = 0;  // nothing else
         e.TexScrollCurrent = {0.25f, 0, 0};
       }},
      {"shader without a light shader (nothing to select)",
       [](TXLifeColorEffect& e, TRenderContextInfo&) {
         // The default diffuse and emission are cleared as well; they would change the material
         // and hide that the shader option alone does nothing here.
         e.Options.Bits = 0;
         e.Options.Set(TOption::UseShaderID, true);
       },
       false, true, false},
      {"zero texture offset, no scale",
       [](TXLifeColorEffect& e, TRenderContextInfo&) {
         // Again only one option is left, as this case expects no change at all during the draw.
         e.Options.Bits = 0;
         e.Options.Set(TOption::UseTexOffset, true);
       },
       false, true, false},
  };
  // The mode is captured by value, because the cases run after this loop has ended.
  for (TBlendingMode mode : {bmOpaque, bmTransparency, bmAdditive, bmAlphaTest50, bmAlphaTest100, bmModulate})
    cases.push_back({"blending " + std::string(EnumToName(mode)), [mode](TXLifeColorEffect& e, TRenderContextInfo&) {
                       e.Options.Set(TOption::UseBlendMode, true);
                       e.BlendingMode = mode;
                     }});
  // Twelve cases: three settings, each with and without culling in the context record and in the
  // state before the hooks.
  for (TFaceCulling culling : {fcBufferDefault, fcCull, fcNoCull})
    for (bool bufferCulls : {false, true})
      for (bool culled : {false, true})
        cases.push_back({"culling " + std::string(EnumToName(culling)) + (bufferCulls ? ", buffer culls" : "") +
                             (culled ? ", culling on" : ""),
                         [=](TXLifeColorEffect& e, TRenderContextInfo& c) {
                           // The default options stay on, so the material changes even where
                           // culling already is as wanted, and each of these cases can expect a
                           // difference.
                           e.Options.Set(TOption::UseCullFace, true);
                           e.FaceCulling = culling;
                           c.FaceCulling = bufferCulls;
                         },
                         culled});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXLifeColorEffect* effect = Fresh();
    effect->DeltaTime = 0.5f;
    // Has to come before the setup, which may write to ctx; Baseline would wipe the culling flag
    // again.
    Baseline(c.cullFace, c.lit);
    c.setup(*effect, ctx);
    // Taken after the setup, so the comparison covers only what the hooks do.
    const auto before = LifeColorSnapshot(*cache, ctx);
    effect->RenderPre(nullptr, ctx);
    const auto during = LifeColorSnapshot(*cache, ctx);
    DrawQuad();
    effect->RenderPost(nullptr, ctx);
    EXPECT_EQ(LifeColorSnapshot(*cache, ctx), before);
    if (c.changes) {
      // Without this a hook that did nothing would pass the comparison above.
      EXPECT_NE(during, before);
    } else {
      EXPECT_EQ(during, before);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(LifeColorGLTest, TheNoColourPassChangesNothingAndTheShadowPassLeavesBlending) {
  TXLifeColorEffect* effect = Fresh();
  effect->Options.Bits = 0x7FFF | (3u << 16);  // everything
  // Colour only would replace most of the other options, so it is taken out again to keep them all
  // in play.
  effect->Options.Set(TOption::UseNoLighting, false);
  effect->Options.Set(TOption::UseJustColorIfNoLight, false);
  effect->BlendingMode = bmOpaque;
  effect->TexScrollCurrent = {0.5f, 0, 0};
  Baseline();
  ctx.NoColor = true;
  // A value the hook has to overwrite: the owner's alpha becomes 1 in this pass although the stage
  // has 0.5.
  owner->GetEffects().OwnerAlpha = 0.3f;
  const auto before = LifeColorSnapshot(*cache, ctx);
  effect->RenderPre(nullptr, ctx);
  EXPECT_EQ(LifeColorSnapshot(*cache, ctx), before);
  EXPECT_EQ(owner->GetEffects().OwnerAlpha, 1.0f);
  effect->RenderPost(nullptr, ctx);
  EXPECT_EQ(LifeColorSnapshot(*cache, ctx), before);

  // The shadow pass: opaque would switch blending and alpha test off, but
  // they stay on with their functions; the material still changes.
  Baseline();
  // Set after Baseline, which has just cleared the no-colour flag along with the rest of the
  // record.
  ctx.ShadowPass = true;
  effect->Options.Bits = 0x2006 | (3u << 16);
  effect->Options.Set(TOption::UseBlendMode, true);
  const auto shadowBefore = LifeColorSnapshot(*cache, ctx);
  effect->RenderPre(nullptr, ctx);
  auto during = LifeColorSnapshot(*cache, ctx);
  EXPECT_EQ(during["GL blend"], 1);
  EXPECT_EQ(during["GL alpha test"], 1);
  EXPECT_FLOAT_EQ(float(during["alpha ref"]), 0.9f) << "no reference rule in the shadow pass";
  // The baseline's material has 0.8 here, so a 1 shows that the stage's red did reach the cache.
  EXPECT_FLOAT_EQ(float(during["cache material front 2.0"]), 1);
  effect->RenderPost(nullptr, ctx);
  EXPECT_EQ(LifeColorSnapshot(*cache, ctx), shadowBefore);
}

TEST_F(LifeColorGLTest, APixelShowsTheStageAndItsAlpha) {
  // Blending on: a lit red stage at half alpha over white.
  TXLifeColorEffect* effect = Fresh();
  effect->Options.Set(TOption::UseBlendMode, true);
  Baseline();
  // Fog would tint the pixel and spoil the expected numbers.
  cache->DisableState(TKRTGLState::Fog);
  // Lets every alpha through; the baseline's test against 0.9 would cut away a quad of alpha 0.5.
  glAlphaFunc(GL_ALWAYS, 0);
  effect->RenderPre(nullptr, ctx);
  EXPECT_EQ(owner->GetEffects().OwnerAlpha, 0.5f);
  const std::array<int, 4> blended = DrawQuad();
  effect->RenderPost(nullptr, ctx);
  EXPECT_NEAR(blended[0], 255, 2);
  // Half of the stage's 0 plus half of the white background's 255 gives about 128. The baseline's
  // overwriting function would have left 0.
  EXPECT_NEAR(blended[1], 128, 2);
  EXPECT_NEAR(blended[2], 128, 2);

  // Blend and alpha test on at 0.9: the reference drops below the alpha
  // while the owner draws (so it is drawn), and comes back.
  Baseline();
  cache->DisableState(TKRTGLState::Fog);
  // This part leaves UseBlendMode off, so the scene itself has to supply a function that mixes by
  // alpha.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  effect = Fresh();
  effect->RenderPre(nullptr, ctx);
  // The stage's alpha of 0.5 fails a test against 0.9; lowering the reference to 0.4 lets it pass.
  EXPECT_NEAR(AlphaRef(), 0.4f, 1e-6);
  const std::array<int, 4> tested = DrawQuad();
  effect->RenderPost(nullptr, ctx);
  EXPECT_NEAR(AlphaRef(), 0.9f, 1e-6);
  EXPECT_NEAR(tested[1], 128, 2) << "drawn, not cut away";

  // An unlit owner: the stage's colour through colour material.
  Baseline(false, false);
  cache->DisableState(TKRTGLState::Fog);
  // The quad should cover the white background completely, so that the pixel is the stage's colour
  // and nothing else.
  cache->DisableState(TKRTGLState::Blend);
  effect = Fresh();
  effect->RenderPre(nullptr, ctx);
  const std::array<int, 4> unlit = DrawQuad();
  effect->RenderPost(nullptr, ctx);
  EXPECT_EQ(unlit[0], 0);
  EXPECT_EQ(unlit[1], 0);
  // Blue is the stage's Color; its red Diffuse counts only when the owner is lit.
  EXPECT_EQ(unlit[2], 255);

  // Alpha test at 50 %: no blending, GL_GEQUAL 0.5 while drawn.
  Baseline();
  effect = Fresh();
  effect->Options.Set(TOption::UseBlendMode, true);
  effect->BlendingMode = bmAlphaTest50;
  effect->RenderPre(nullptr, ctx);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  GLint func = 0;
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
  EXPECT_EQ(func, GL_GEQUAL);
  // The mode brings its own reference in place of the baseline's 0.9.
  EXPECT_FLOAT_EQ(AlphaRef(), 0.5f);
  effect->RenderPost(nullptr, ctx);
}

TEST_F(LifeColorGLTest, TheLookBlendsBetweenStagesAndLoadsNoNeedlessMatrix) {
  struct Case {
    float deltaTime;
    float alpha;  // published and in the cached diffuse
  };
  // One position between the stages and both ends, where the look must be exactly that of one
  // stage.
  for (const Case& c : {Case{0.25f, 0.25f}, Case{1.0f, 1.0f}, Case{0.0f, 0.0f}}) {
    SCOPED_TRACE(c.deltaTime);
    TXLifeColorEffect* effect = Fresh();
    effect->Options.Set(TOption::UseAlphaChannel, true);
    effect->SetFloatProperty("AlphaChannel[0]", 0);
    // With alpha going from 0 to 1 the blended alpha equals DeltaTime, so 0.25 gives 0.25.
    effect->SetFloatProperty("AlphaChannel[1]", 1);
    effect->SetIntProperty("Shininess[1]", 4);
    effect->Options.Set(TOption::UseShininess, true);
    effect->DeltaTime = c.deltaTime;
    Baseline();
    effect->RenderPre(nullptr, ctx);
    EXPECT_FLOAT_EQ(owner->GetEffects().OwnerAlpha, c.alpha);
    // Asks for the back face, to show that the alpha reaches both sides and not only the front.
    EXPECT_FLOAT_EQ(cache->GetMaterialDiffuseAlpha(GL_BACK), c.alpha);
    // Shininess 1 to 4: 1.75 rounds to 2, 1 and 4 exactly.
    EXPECT_EQ(cache->GetMaterialShininess(GL_FRONT), c.deltaTime == 0.25f ? 2 : c.deltaTime == 1 ? 4 : 1);
    effect->RenderPost(nullptr, ctx);
  }

  // A zero offset with the scale off loads no texture matrix; a scroll
  // does, and its undo loads the identity.
  TXLifeColorEffect* effect = Fresh();
  effect->Options.Set(TOption::UseTexOffset, true);
  Baseline();
  // Baseline resets the texture matrix and may load one itself, so counting starts after it.
  g_lifeColorMatrixLoads = 0;
  effect->RenderPre(nullptr, ctx);
  effect->RenderPost(nullptr, ctx);
  // Neither hook may load a matrix, since the offset is zero and there is nothing to undo.
  EXPECT_EQ(g_lifeColorMatrixLoads, 0);
  EXPECT_TRUE(cache->TextureMatrixIdentity);
  effect->TexScrollCurrent = {0.25f, 0, 0};
  effect->RenderPre(nullptr, ctx);
  GLfloat m[16] = {};
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  // GL stores matrices by column, so element 12 is the shift in x.
  EXPECT_FLOAT_EQ(m[12], 0.25f);
  EXPECT_EQ(g_lifeColorMatrixLoads, 1);
  effect->RenderPost(nullptr, ctx);
  EXPECT_TRUE(cache->TextureMatrixIdentity);
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  // The cache's flag is checked above and GL's own matrix here, since the flag alone could be set
  // without the load.
  EXPECT_EQ(m[12], 0);
}

// The world light shader, reached through the owner's root game object,
// its space partition and the shadow map above it, runs the effect's
// program while the owner draws and its own selection afterwards.
TEST_F(LifeColorGLTest, TheShaderOfTheWorldSelectsTheEffectsProgramForOneDraw) {
  // The shader list is opened by a relative name, so the test moves to its folder for the load.
  // The old directory is kept and restored at once, before the test can be skipped.
  char cwd[PATH_MAX] = {};
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((std::string(ENGINE_SOURCE_DIR) + "/tests/render/data").c_str()), 0);
  TXShadowMap map;
  TXLightShader& shader = map.LightShader();
  shader.LoadFromFile("lightshaders.txt");
  ASSERT_EQ(chdir(cwd), 0);
  if (!shader.GLSLSupport()) GTEST_SKIP() << "no GLSL on this driver";
  shader.SetShaderLevel(TXShaderType::stSM20);
  // The target the post hook has to bring back, as opposed to the custom one it uses during the
  // draw.
  shader.SetShaderTarget(TXShaderTarget::stDef);
  auto* space = map.CreateChild<TXSpacePartition>();
  auto* object = new TXGameObject;
  object->SetIsWorldObject(true);
  space->AppendChild(object);
  // Checks the way from the object up through the space to the map. If it were broken, the hooks
  // would have no shader to select and the checks below would mean nothing.
  ASSERT_EQ(object->GetLightShader(), &shader);
  auto* effect = dynamic_cast<TXLifeColorEffect*>(CreateEffectByName(*object, "TXLifeColorEffect"));
  ASSERT_NE(effect, nullptr);
  effect->AddStage();
  // Only the program may influence the pixel, so the material options are cleared.
  effect->Options.Bits = 0;
  effect->Options.Set(TOption::UseShaderID, true);
  effect->ShaderID = 0;  // the library's program: a red uniform

  for (bool applied : {false, true}) {
    SCOPED_TRACE(applied ? "a program ran before" : "no program before");
    Baseline(false, false);
    // Fog, blending and the alpha test act after the program and could change or drop its red.
    cache->DisableState(TKRTGLState::Fog);
    cache->DisableState(TKRTGLState::Blend);
    cache->DisableState(TKRTGLState::AlphaTest);
    if (applied) {
      // Puts the shader's own program to work first, so the hooks have to return to it and not to
      // none.
      ASSERT_TRUE(cache->PushShader(&shader, ctx, nullptr));
    }
    // Taken after the push, so the post hook must give back the count it met and not simply zero.
    const int32_t count = cache->ShaderCount;
    effect->RenderPre(nullptr, ctx);
    EXPECT_EQ(shader.ShaderID, 0);
    EXPECT_EQ(shader.ShaderTarget(), TXShaderTarget::stCustom);
    const std::array<int, 4> drawn = DrawQuad();
    EXPECT_EQ(drawn[0], 255);
    // The background is white, so a quad that was not drawn would show 255 here.
    EXPECT_EQ(drawn[1], 0);
    effect->RenderPost(nullptr, ctx);
    EXPECT_EQ(cache->ShaderCount, count);
    EXPECT_EQ(shader.ShaderTarget(), TXShaderTarget::stDef);
    EXPECT_EQ(shader.ShaderID, -1);
    // A program that ran before must run again afterwards; where there was none, none may be left
    // behind.
    EXPECT_EQ(shader.AppliedShader() != nullptr, applied);
    // Balances the push above, so that the next use starts from an even count.
    if (applied) cache->PopShader(&shader, ctx);
  }
  // The id that selects no program leaves the shader's level alone.
  effect->ShaderID = -2;
  Baseline(false, false);
  effect->RenderPre(nullptr, ctx);
  effect->RenderPost(nullptr, ctx);
  // Compared with the level set before the loop, so it also shows that neither round changed it
  // for good.
  EXPECT_EQ(shader.ShaderLevel(), TXShaderType::stSM20);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace engine::test
