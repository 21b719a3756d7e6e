/*
 * Checks how driver texts become capability flags and GPU numbers, then how a live context fills
 * the same kind of data. The text tests pass plain strings and local capability records, so they
 * need no context. The binding tests create one on Mesa and look at process-wide state: GLCaps,
 * the loaded entry points, the GPU identification and the error suppression switch. Whatever they
 * override there has to be put back before they end, because it outlives the context.
 */
#include "render/context/opengl.h"

#include <gtest/gtest.h>

#include "../gl_fixture.h"

namespace engine {
namespace {

// In the first case the first hit is followed by X, so the answer is false although the whole name
// comes later. A blank or the end of the text both close a name.
TEST(GLTextRules, ExtensionTestLooksAtTheFirstOccurrenceOnly) {
  struct Case {
    const char* name;
    const char* text;
    bool found;
  } cases[] = {
      {"GL_ARB_texture_env_combine", "GL_ARB_texture_env_combineX GL_ARB_texture_env_combine", false},
      {"GL_ARB_texture_env_combine", "GL_A GL_ARB_texture_env_combine GL_B", true},
      {"GL_ARB_texture_env_combine", "GL_A GL_ARB_texture_env_combine", true},
      {"GL_EXT_bgra", "", false},
      // The text before the name is not looked at.
      {"GL_EXT_bgra", "XGL_EXT_bgra ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(GLHasExtension(c.name, c.text), c.found) << c.text;
}

// Flag i stands for version 1.i, so "1.4.0" sets the first five and a higher major version such as
// 4.6 sets all six. A text without a minor number, "2" or "1.", yields 1.0 alone.
TEST(GLTextRules, VersionAndExtensionFlagsFromTexts) {
  struct Case {
    const char* version;
    bool flags[6];  // 1.0 to 1.5
  } cases[] = {
      {"4.6.0 Mesa", {1, 1, 1, 1, 1, 1}},
      {"1.4.0", {1, 1, 1, 1, 1, 0}},
      {"2", {1, 0, 0, 0, 0, 0}},
      {"1.", {1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A fresh record for each row keeps flags of the previous version from hiding a missing one.
    TGLCapabilities caps;
    GLDetectFromTexts(caps, c.version, "", "1.3", "", "");
    bool got[6] = {caps.GL_1_0, caps.GL_1_1, caps.GL_1_2, caps.GL_1_3, caps.GL_1_4, caps.GL_1_5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.flags[i]) << c.version << " flag 1." << i;
    EXPECT_TRUE(caps.GLU_1_3);
  }
  // Leading words are skipped, and both numbers may have several digits.
  EXPECT_EQ(GLParseVersion("OpenGL ES 12.34 x").major, 12);
  EXPECT_EQ(GLParseVersion("OpenGL ES 12.34 x").minor, 34);

  TGLCapabilities caps;
  // The multisample name is searched with a leading blank: not at the start,
  // and the window-system name does not count for it.
  GLDetectFromTexts(caps, "1.5", "GL_ARB_multisample WGL_ARB_multisample GL_EXT_stencil_two_side", "1.2",
                    "GLU_EXT_nurbs_tessellator", "WGL_ARB_pixel_format WGL_ARB_pbuffer");
  EXPECT_FALSE(caps.ARB_multisample);
  EXPECT_TRUE(caps.EXT_stencil_two_side);
  EXPECT_TRUE(caps.GLUEXT_nurbs_tessellator);
  EXPECT_FALSE(caps.GLU_1_3);
  EXPECT_TRUE(caps.WGL_ARB_pixel_format);
  EXPECT_FALSE(caps.WGL_ARB_pbuffer);  // its name carries a trailing blank
  // Here a blank precedes the name, so the search that failed above succeeds.
  GLDetectFromTexts(caps, "1.5", "GL_X GL_ARB_multisample", "", "", "");
  EXPECT_TRUE(caps.ARB_multisample);
}

// Version digits are joined across the dots, 2.1.2 giving 212, and -1 stands for no digits or a
// number too large to hold. Renderer digits are not joined: the 2 after PCIe leaves 8800 as it is.
TEST(GLTextRules, GpuNumbers) {
  EXPECT_EQ(GLVendorIDFromText("NVIDIA Corporation"), 2);
  EXPECT_EQ(GLVendorIDFromText("Mesa"), 1);
  EXPECT_EQ(GLVersionNumberFromText("2.1.2"), 212);
  EXPECT_EQ(GLVersionNumberFromText("no digits"), -1);
  EXPECT_EQ(GLVersionNumberFromText("9.9.9.9.9.9.9.9.9.9.9"), -1);  // too large
  EXPECT_EQ(GLRendererNumberFromText("GeForce 8800 GTX/PCIe 2"), 8800);
  EXPECT_EQ(GLRendererNumberFromText("Radeon X"), -1);
}

// LLVM in the text is not enough to count as software, as the radeonsi and SVGA3D rows show. An
// empty text counts as hardware.
TEST(GLTextRules, SoftwareRenderers) {
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"GDI Generic", true},
      {"D3D12 (Microsoft Basic Render Driver)", true},
      {"Apple Software Renderer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 580 Series (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)", false},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
      {"SVGA3D; build: RELEASE; LLVM;", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(GLRendererTextIsSoftware(c.renderer), c.software) << c.renderer;
}

class GLBinding : public test::GLTest {};

TEST_F(GLBinding, FirstContextLoadsEntryPointsAndFlags) {
  // Dropping any earlier binding first makes the next context do the loading, whatever tests ran
  // before.
  GLResetBinding();
  MakeContext();
  EXPECT_TRUE(GLCaps.GL_1_5);
  EXPECT_TRUE(GLCaps.ARB_multitexture);
  EXPECT_TRUE(GLCaps.EXT_framebuffer_object);
  EXPECT_TRUE(GLCaps.ARB_shader_objects);
  EXPECT_TRUE(GLCaps.WGL_EXT_swap_control);
  EXPECT_NE(glActiveTextureARB, nullptr);
  EXPECT_NE(glGenFramebuffersEXT, nullptr);
  EXPECT_GE(GLMaxAnisotropy, 1.0f);
  EXPECT_TRUE(GLUsesMesa());
  EXPECT_TRUE(GLRendererIsSoftware());  // the tests draw on llvmpipe
  EXPECT_GT(GLEntryPointCount(), 350);
  // Mesa is not NVidia; an injected vendor takes the NVidia branches.
  EXPECT_EQ(GLGetVendorID(), 1);
  EXPECT_GT(GLGetVersionNumber(), 0);
  // The arguments are vendor, version number and renderer number. They override what the driver
  // reports until the reset below, after which the vendor reads 1 again.
  GLSetGPUIdentification(2, 212, 8800);
  EXPECT_EQ(GLGetVendorID(), 2);
  EXPECT_EQ(GLGetRendererNumber(), 8800);
  GLResetGPUIdentification();
  EXPECT_EQ(GLGetVendorID(), 1);
}

TEST_F(GLBinding, ErrorsAreDrainedNotRaised) {
  MakeContext();
  GLuint name = 4242;
  glDeleteLists(name, -1);  // GL_INVALID_VALUE
  glEnable(0xFFFF);         // GL_INVALID_ENUM
  EXPECT_NO_THROW(GLCheckError());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The same invalid enum now raises, which shows that the switch alone decides between draining
  // and throwing. The checks are EXPECTs, so a failure still reaches the line that turns
  // suppression back on.
  GLSuppressErrors = false;
  glEnable(0xFFFF);
  EXPECT_THROW(GLCheckError(), EOpenGLError);
  GLSuppressErrors = true;
}

}  // namespace
}  // namespace engine
