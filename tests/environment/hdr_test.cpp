// The HDR chain on real frames (Mesa's software renderer, offscreen, 800 x
// 600): the passes, the buffers they build, the shader variants, the
// settings file and items, and their blends (also from light patterns).
#include "environment/hdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../render/gl_fixture.h"
#include "../support/temp_folder.h"
#include "base/files/fileio.h"
#include "base/files/texthelpers.h"
#include "environment/lightpatterns.h"
#include "environment_files.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/scene.h"

using namespace engine;

namespace {
bool Same(const TVector4f& a, const TVector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
}  // namespace
using engine::test::InFolder;
using engine::test::TempFolder;

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr float kGrey = 128.0f / 255;

// The chain driven pass by pass in an 800 x 600 context, with the default
// item of a collection of one.
class HDRChain : public engine::test::GLTest {
 protected:
  void SetUp() override {
    MakeContext(kWidth, kHeight);
    ctx.Buffer = &buffer;
    ctx.StateCache = &buffer.StateCache;
    SetViewport(kWidth, kHeight);
    phdr = std::make_unique<TXPHDR>();
    phdr->SetPHDRCollection(&collection);
    collection.SetHDR(phdr.get());
    collection.AddItem();
    collection.SetCurrentHDRIndex(0);
    phdr->SetDOFEnabled(false);
  }
  void TearDown() override {
    phdr.reset();
    GLResetGPUIdentification();
    GLTest::TearDown();
  }
  void SetViewport(int w, int h) {
    ctx.ViewportWidth = w, ctx.ViewportHeight = h;
    glViewport(0, 0, w, h);
  }
  // Multisample capture on this driver: an NVidia adapter and four samples.
  void ForceMultisample() {
    GLSetGPUIdentification(2, GLGetVersionNumber(), GLGetRendererNumber());
    buffer.SetDirectAntiAliasing(TKRTAntiAliasing::aa4x);
  }
  // One frame of a screen-filling grey quad at depth 0.5 through the
  // passes; the screen's pixels, row 0 at the bottom.
  std::vector<uint8_t> Frame(float grey = kGrey) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    phdr->BeginCapture(ctx);
    DrawGrey(grey);
    phdr->EndCapture(ctx);
    phdr->RenderBlur(ctx);
    phdr->RenderToneMap(ctx);
    glFinish();
    std::vector<uint8_t> px(size_t(ctx.ViewportWidth * ctx.ViewportHeight * 4));
    glReadPixels(0, 0, ctx.ViewportWidth, ctx.ViewportHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  void DrawGrey(float grey) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    buffer.StateCache.DisableState(TKRTGLState::Lighting);
    buffer.StateCache.DisableState(TKRTGLState::Texture2D);
    buffer.StateCache.EnableState(TKRTGLState::DepthTest);
    glColor4f(grey, grey, grey, 1);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
  }
  int Red(const std::vector<uint8_t>& px, int x, int y) const { return px[size_t((y * ctx.ViewportWidth + x) * 4)]; }
  // The object type and name of the base frame buffer's depth attachment.
  std::pair<GLint, GLint> DepthAttachment() {
    GLint previous = 0, type = 0, name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, phdr->BaseFrameBuffer()->Name());
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT, &type);
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
    return {type, name};
  }

  TKRTSceneBuffer buffer;
  TRenderContextInfo ctx;
  TXPHDRCollection collection;
  std::unique_ptr<TXPHDR> phdr;
};

// 0.7027 (scene plus 0.4 x blurred scene) times 0.8235 (the tone curve of
// intensity 0.7 and bright maximum 0.7) plus the 8-bit bright pass 6/255.
constexpr int kToneMappedGrey = 152;

}  // namespace

TEST_F(HDRChain, SupportOnThisDriverAndNoMultisampleForOtherVendors) {
  EXPECT_TRUE(TXPHDR::HDRSupport());
  EXPECT_TRUE(TXPHDR::DOFSupport());
  buffer.SetDirectAntiAliasing(TKRTAntiAliasing::aa4x);
  for (uint8_t vendor : {uint8_t(1), uint8_t(2)}) {
    GLSetGPUIdentification(vendor, GLGetVersionNumber(), GLGetRendererNumber());
    EXPECT_EQ(phdr->MultisampleUsable(ctx), vendor == 2 && TXPHDR::MultisampleSupport()) << int(vendor);
  }
  // One sample asks for no multisample buffer.
  buffer.SetDirectAntiAliasing(TKRTAntiAliasing::aaNone);
  EXPECT_FALSE(phdr->MultisampleUsable(ctx));
  // Vendor 1 captures single-sampled even when four samples are asked for.
  GLSetGPUIdentification(1, GLGetVersionNumber(), GLGetRendererNumber());
  buffer.SetDirectAntiAliasing(TKRTAntiAliasing::aa4x);
  Frame();
  EXPECT_EQ(phdr->BuildCounts().Multisample, 0);
  EXPECT_EQ(phdr->MultisampleFrameBuffer(), nullptr);
}

TEST_F(HDRChain, GreyComesOutToneMappedSingleAndMultisampled) {
  for (bool multisample : {false, true}) {
    SCOPED_TRACE(multisample);
    if (multisample) ForceMultisample();
    GLClearErrors();
    const auto px = Frame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (auto [x, y] : {std::pair{400, 300}, {0, 0}, {799, 599}, {10, 590}})
      EXPECT_NEAR(Red(px, x, y), kToneMappedGrey, 1);
    EXPECT_FALSE(phdr->Applyed());
    EXPECT_EQ(phdr->BuildCounts().Multisample, multisample ? 1 : 0);
  }
}

// The multisample capture is resolved colour and depth: the depth of the
// grey quad (0.5) reaches the depth texture of the DOF pass.
TEST_F(HDRChain, TheMultisampleResolveCopiesDepthToo) {
  ForceMultisample();
  phdr->SetDOFEnabled(true);
  GLClearErrors();
  const auto px = Frame();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ASSERT_NE(phdr->DepthTexture(), 0u);
  std::vector<float> depth(size_t(kWidth * kHeight));
  glBindTexture(GL_TEXTURE_2D, phdr->DepthTexture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  buffer.StateCache.ForgetTextures();
  EXPECT_NEAR(depth[size_t(300 * kWidth + 400)], 0.5f, 1e-3f);
  // Near plane 1, far 256: the quad lies at about 2 units, short of the
  // focus at 128, so the scene stays sharp.
  EXPECT_NEAR(Red(px, 400, 300), kToneMappedGrey, 1);
}

TEST_F(HDRChain, DepthOfFieldAttachesTheDepthTextureAndOffPutsTheRenderBufferBack) {
  phdr->SetDOFEnabled(true);
  GLClearErrors();
  Frame();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(phdr->DepthAttached());
  EXPECT_EQ(DepthAttachment(), (std::pair<GLint, GLint>{GL_TEXTURE, GLint(phdr->DepthTexture())}));
  phdr->SetDOFEnabled(false);
  Frame();
  EXPECT_FALSE(phdr->DepthAttached());
  EXPECT_EQ(DepthAttachment(),
            (std::pair<GLint, GLint>{GL_RENDERBUFFER_EXT, GLint(phdr->BaseFrameBuffer()->DepthBuffer()->Name())}));
  EXPECT_EQ(phdr->BuildCounts().Depth, 1);
}

TEST_F(HDRChain, AResizeRebuildsEachBufferOnce) {
  ForceMultisample();
  phdr->SetDOFEnabled(true);
  Frame();
  Frame();
  const TXPHDR::TBuildCounts one{1, 1, 1, 1};
  auto same = [](const TXPHDR::TBuildCounts& a, const TXPHDR::TBuildCounts& b) {
    return a.Base == b.Base && a.Depth == b.Depth && a.Multisample == b.Multisample && a.Blur == b.Blur;
  };
  EXPECT_TRUE(same(phdr->BuildCounts(), one));
  SetViewport(640, 480);
  const auto px = Frame();
  Frame();
  EXPECT_TRUE(same(phdr->BuildCounts(), {2, 2, 2, 2}));
  EXPECT_EQ(phdr->BaseWidth(), 640);
  EXPECT_EQ(phdr->BlurWidth(), 160);
  EXPECT_NEAR(Red(px, 320, 240), kToneMappedGrey, 1);
  // Released buffers are built again on demand.
  phdr->ReleaseBuffers();
  EXPECT_EQ(phdr->BaseTexture(), 0u);
  EXPECT_EQ(phdr->BlurTexture(1), 0u);
  Frame();
  EXPECT_TRUE(same(phdr->BuildCounts(), {3, 3, 3, 3}));
}

TEST_F(HDRChain, VignetteKeepsTheCentreAndDarkensTheCorners) {
  TXPHDRItem& item = *collection.ItemAt(0);
  item.ContrastEnabled = true;
  item.ContrastVignetteAdjust = 1;
  item.ContrastVignetteInner = 0.5f;
  item.ContrastVignetteOuter = 1.5f;
  collection.SetCurrentHDRIndex(0);
  const auto px = Frame();
  EXPECT_NEAR(Red(px, 400, 300), kToneMappedGrey, 1);
  auto smoothstep = [](float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
  };
  const float corner = kToneMappedGrey * (1 - smoothstep(0.5f, 1.5f, std::sqrt(2.0f)));
  for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {0, 599}, {799, 599}}) EXPECT_NEAR(Red(px, x, y), corner, 2);
}

TEST_F(HDRChain, AGammaCurveAtFadeZeroEqualsThePlainToneMap) {
  // A curve that maps every value to white.
  TBitmapPixels white;
  white.Width = 4, white.Height = 1;
  white.Pixels.assign(16, 255);
  phdr->MaterialLibrary().AddTextureMaterialFromBitmap("White", white);
  TXPHDRItem& item = *collection.ItemAt(0);
  item.GammaEnabled = true;
  item.SetGammaTexName("White");
  struct Case {
    float fade;
    int red;
  } cases[] = {{0, kToneMappedGrey}, {1, 255}, {0.5f, (kToneMappedGrey + 255) / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fade);
    item.GammaFade = c.fade;
    collection.SetCurrentHDRIndex(0);
    EXPECT_TRUE(phdr->GammaEnabled());
    EXPECT_NEAR(Red(Frame(), 400, 300), c.red, 1);
  }
}

TEST_F(HDRChain, DisabledOrUnsupportedPassesLeaveTheScreenAlone) {
  collection.SetCurrentHDRIndex(7);  // names no item: HDR off
  EXPECT_EQ(collection.CurrentHDRIndex(), -1);
  EXPECT_FALSE(phdr->Enabled());
  const auto px = Frame();
  EXPECT_NEAR(Red(px, 400, 300), 128, 1);  // drawn straight to the screen
  EXPECT_EQ(phdr->BuildCounts().Base, 0);
}

TEST_F(HDRChain, ShaderTextsFromTheNamesFileAndLinkFailures) {
  TempFolder folder;
  InFolder in(folder.Path());
  EnsureDirectoryPath("data/hdr");
  // A blur that paints everything white, named by the file; the filter's
  // file is missing.
  WriteTextFile("data/hdr/white.fp", "void main() { gl_FragColor = vec4(1.0); }\n");
  WriteTextFile("data/hdr/names.txt",
                "section.begin\n   GaussFP = data\\hdr\\white.fp\n   FilterFP = data\\hdr\\missing.fp\n"
                "   ToneFP = ..\\outside.fp\nsection.end\n");
  phdr->LoadShaderNames("data/hdr/names.txt");
  EXPECT_EQ(phdr->GaussShader->GetFPProgram(), "void main() { gl_FragColor = vec4(1.0); }\n");
  EXPECT_TRUE(phdr->FilterShader->TextFP.empty());
  EXPECT_TRUE(phdr->ToneMapShader->FileFP[tvTone].empty());  // outside the data tree: not read
  // Blurred scene and bright pass white: (0.502 + 0.4) x (0.8235 + 1).
  EXPECT_EQ(Red(Frame(), 400, 300), 255);

  // A fragment program that compiles but does not link.
  phdr->GaussShader->TextFP = "vec4 Missing();\nvoid main() { gl_FragColor = Missing(); }\n";
  phdr->GaussShader->NotifyChange(nullptr);
  try {
    Frame();
    FAIL() << "no exception";
  } catch (const EXPHDRShader& e) {
    EXPECT_NE(std::string(e.what()).find("Missing"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------------------
// Items and the settings file

TEST_F(HDRChain, TheSettingsFileDefaultsDifferFromACreatedItem) {
  TempFolder folder;
  const std::string file = folder.Path() + "/hdr.txt";
  WriteTextFile(file,
                "section.begin\n"
                "   Items : struct.begin\n"
                "      i0 : struct.begin\n      struct.end\n"
                "      i1 : struct.begin\n"
                "         Name = Dusk\n         BlurNumPasses = 100000\n         HDRNumPasses = -3\n"
                "         TMHDRIntencity = 0.9\n"
                "         TMMulColor : struct.begin\n            X = 0.5\n            Y = 0.25\n         struct.end\n"
                "      struct.end\n"
                "   struct.end\n"
                "   CurrentHDRIndex = 1\n"
                "section.end\n");
  TXPHDRCollection loaded;
  loaded.SetHDR(phdr.get());
  loaded.LoadFromFile(file);
  ASSERT_EQ(loaded.Count(), 2);
  const TXPHDRItem created;
  const TXPHDRItem& fromFile = *loaded.ItemAt(0);
  EXPECT_EQ(created.Name, "PHDRDefName");
  EXPECT_EQ(fromFile.Name, "HDRDefName");
  EXPECT_EQ(std::vector<float>({created.FocalLength, created.FocalDNear, created.FocalDFar}),
            std::vector<float>({0, 0, 0}));
  EXPECT_EQ(std::vector<float>({fromFile.FocalLength, fromFile.FocalDNear, fromFile.FocalDFar}),
            std::vector<float>({128, 256, 256}));
  EXPECT_EQ(fromFile.SecondHDRIndex, -1);
  EXPECT_FLOAT_EQ(fromFile.BlurOffset, 0.00390625f);
  // The second item is current: applied, pass counts kept within bounds.
  const TXPHDRItem& dusk = *loaded.ItemAt(1);
  EXPECT_EQ(loaded.CurrentHDRIndex(), 1);
  EXPECT_EQ(dusk.BlurNumPasses, kMaxHDRBlurPasses);
  EXPECT_EQ(dusk.HDRNumPasses, 0);
  EXPECT_EQ(phdr->NumPassesBlur(), kMaxHDRBlurPasses);
  EXPECT_FLOAT_EQ(phdr->ToneMapShader->ToneHDRIntencity, 0.9f);
  EXPECT_TRUE(Same(phdr->ToneMapShader->MulColor, {0.5f, 0.25f, 0, 0}));
  // The map stream holds the index.
  TMemoryStream stream;
  loaded.WriteToStream(stream);
  EXPECT_EQ(stream.Size(), 4);
  loaded.SetCurrentHDRIndex(0);
  stream.SetPosition(0);
  loaded.ReadFromStream(stream);
  EXPECT_EQ(loaded.CurrentHDRIndex(), 1);
  // A missing file changes nothing.
  loaded.LoadFromFile(folder.Path() + "/none.txt");
  EXPECT_EQ(loaded.Count(), 2);
}

TEST_F(HDRChain, TwoSidedItemsBlendByTheBackLightUnlessTheyNameThemselves) {
  TXPHDRItem& front = *collection.ItemAt(0);
  TXPHDRItem& back = collection.AddItem();
  front.TMBlurOpacity = 0.8f;
  back.TMBlurOpacity = 0.2f;
  front.TwoSideHDREnabled = true;
  struct Case {
    int32_t second;
    float expected;
  } cases[] = {{1, 0.2f + (0.8f - 0.2f) * 0.25f}, {0, 0.3f}, {-1, 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    front.SecondHDRIndex = c.second;
    phdr->ToneMapShader->ToneBlurOpacity = 0.3f;
    collection.ApplyFrameSettings(true, 0.25f);
    EXPECT_FLOAT_EQ(phdr->ToneMapShader->ToneBlurOpacity, c.expected);
  }
}

// Light patterns select the current item, and while they blend toward a
// pattern whose item exists the phdr gets the blend of both items; the
// gamma curve of the target starts at fade 0 half-way.
TEST_F(HDRChain, LightPatternsSelectAndBlendItems) {
  TBitmapPixels pixel;
  pixel.Width = pixel.Height = 1;
  pixel.Pixels.assign(4, 255);
  phdr->MaterialLibrary().AddTextureMaterialFromBitmap("Day", pixel);
  TKRTLibMaterial* dusk = phdr->MaterialLibrary().AddTextureMaterialFromBitmap("Dusk", pixel);
  TXPHDRItem& day = *collection.ItemAt(0);
  TXPHDRItem& evening = collection.AddItem();
  day.TMBlurOpacity = 0.2f, evening.TMBlurOpacity = 0.6f;
  day.BlurNumPasses = 2, evening.BlurNumPasses = 5;
  day.GammaEnabled = evening.GammaEnabled = true;
  day.SetGammaTexName("Day");
  evening.SetGammaTexName("Dusk");
  evening.GammaFade = 0.8f;

  TXLightPatterns patterns;
  collection.SetLightPatterns(&patterns);
  EXPECT_EQ(patterns.PHDRCollection(), &collection);
  for (auto [id, index] : {std::pair{"A", 0}, {"B", 1}, {"Off", 9}}) {
    TXLightPattern& p = patterns.Add();
    p.ID = id;
    p.HDRIndex = index;
  }
  patterns.SetPatternByID("B");
  EXPECT_EQ(collection.CurrentHDRIndex(), 1);
  patterns.SetPatternByID("Off");
  EXPECT_EQ(collection.CurrentHDRIndex(), -1);
  EXPECT_FALSE(phdr->Enabled());
  patterns.SetPatternByID("A");
  EXPECT_TRUE(phdr->Enabled());

  patterns.StartBlendTo("B");
  patterns.BlendStep({5.0, 5.0});  // half of the 10 s interval
  ASSERT_FLOAT_EQ(patterns.BlendToPatternLerp(), 0.5f);
  collection.ApplyFrameSettings(true, 1);
  EXPECT_FLOAT_EQ(phdr->ToneMapShader->ToneBlurOpacity, 0.4f);
  EXPECT_EQ(phdr->NumPassesBlur(), 4);  // 3.5 to the even neighbour
  EXPECT_FLOAT_EQ(phdr->ToneMapShader->GammaFade, 0);
  EXPECT_EQ(phdr->ToneMapShader->GammaTexture, dusk);
  // The focus of the camera reaches both items of the blend.
  collection.SetDOFFocus(10, 20, 30);
  EXPECT_EQ(day.FocalDFar, 30);
  EXPECT_EQ(evening.FocalDFar, 30);
  EXPECT_EQ(phdr->ToneMapShader->DOFFocalLength, 10);
  // Patterns that go leave the collection.
  collection.SetLightPatterns(nullptr);
  EXPECT_EQ(patterns.PHDRCollection(), nullptr);
}
