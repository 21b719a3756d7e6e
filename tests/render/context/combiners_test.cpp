// Texture-combiner lines compiled on Mesa and read back from the texture
// environment of each unit.
#include <gtest/gtest.h>

#include "../gl_fixture.h"
#include "render/context/combiners.h"
#include "render/context/opengl.h"

namespace engine {
namespace {

// Every test here changes the global GLCaps to steer the combiner compiler, so the fixture
// snapshots the flags once the context exists and puts them back before the base teardown. A flag
// left switched would carry over into later tests.
class CombinersGL : public test::GLTest {
 protected:
  void SetUp() override {
    MakeContext();
    ASSERT_TRUE(GLCaps.ARB_texture_env_combine && GLCaps.ARB_multitexture);
    saved = GLCaps;
  }
  void TearDown() override {
    GLCaps = saved;
    test::GLTest::TearDown();
  }
  // Texture environment state belongs to the active unit, so this selects the unit, reads one
  // value and goes back to unit 0. The result stays -1 if GL rejects the query, which matches no
  // expected constant.
  static GLint Env(int unit, GLenum name) {
    glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
    GLint v = -1;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &v);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    return v;
  }
  TGLCapabilities saved;
};

// One source line with the state it must leave on its unit. Unused source slots are zero-filled,
// and the first zero ends the comparison.
struct LineCase {
  const char* line;
  int unit;
  bool alpha;
  GLint function;
  GLint sources[3];
  GLint operands[3];
};

TEST_F(CombinersGL, LinesSetTheTextureEnvironment) {
  // The first case reads Tex1 from unit 0, which needs crossbar. A unit's own texture is expected
  // as GL_TEXTURE and the unit just below as GL_PREVIOUS_ARB: in unit 3, tex2 becomes
  // GL_PREVIOUS_ARB.
  GLCaps.ARB_texture_env_crossbar = true;
  const LineCase cases[] = {
      {"Tex0:=Tex1*Tex0;", 0, false, GL_MODULATE, {GL_TEXTURE1, GL_TEXTURE}, {GL_SRC_COLOR, GL_SRC_COLOR}},
      {"Tex1:=Tex0+Col;", 1, false, GL_ADD, {GL_PREVIOUS_ARB, GL_PRIMARY_COLOR_ARB}, {GL_SRC_COLOR, GL_SRC_COLOR}},
      {" Tex2 := Tex1 + Tex2 - 0.5 ",
       2,
       false,
       GL_ADD_SIGNED_ARB,
       {GL_PREVIOUS_ARB, GL_TEXTURE},
       {GL_SRC_COLOR, GL_SRC_COLOR}},
      {"Tex0.a:=~Tex.a;", 0, true, GL_REPLACE, {GL_TEXTURE}, {GL_ONE_MINUS_SRC_ALPHA}},
      {"tex3:=interpolate(envcol,tex2.rgb,~col.alpha)",
       3,
       false,
       GL_INTERPOLATE_ARB,
       {GL_CONSTANT_ARB, GL_PREVIOUS_ARB, GL_PRIMARY_COLOR_ARB},
       {GL_SRC_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA}},
      {"TEX1:=~Tex1-ConstantColor",
       1,
       false,
       GL_SUBTRACT_ARB,
       {GL_TEXTURE, GL_CONSTANT_ARB},
       {GL_ONE_MINUS_SRC_COLOR, GL_SRC_COLOR}},
      {"tex1:=dot3(tex,primarycolor)",
       1,
       false,
       GL_DOT3_RGB_ARB,
       {GL_TEXTURE, GL_PRIMARY_COLOR_ARB},
       {GL_SRC_COLOR, GL_SRC_COLOR}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.function == GL_DOT3_RGB_ARB && !GLCaps.ARB_texture_env_dot3) continue;
    CompileCombinerLine(c.line);
    GLint active = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    // Env also ends on unit 0, so a different value here can only come from the compile call.
    EXPECT_EQ(active, GLint(GL_TEXTURE0_ARB));
    EXPECT_EQ(Env(c.unit, GL_TEXTURE_ENV_MODE), GLint(GL_COMBINE_ARB));
    EXPECT_EQ(Env(c.unit, c.alpha ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB), c.function);
    // The source and operand enums are consecutive, so adding k to the first one addresses
    // argument k.
    for (int k = 0; k < 3 && c.sources[k]; ++k) {
      EXPECT_EQ(Env(c.unit, (c.alpha ? GL_SOURCE0_ALPHA_ARB : GL_SOURCE0_RGB_ARB) + k), c.sources[k]) << k;
      EXPECT_EQ(Env(c.unit, (c.alpha ? GL_OPERAND0_ALPHA_ARB : GL_OPERAND0_RGB_ARB) + k), c.operands[k]) << k;
    }
  }
  // Comments and blank lines compile nothing.
  EXPECT_NO_THROW(SetupTextureCombiners("// note\r\n\r\n  ;\n"));
}

// Messages are compared in full. They quote the normalized text, so "Fog Color" is reported as
// "fogcolor".
TEST_F(CombinersGL, ErrorsNameTheirText) {
  struct ErrorCase {
    const char* line;
    bool crossbar;
    const char* message;
  } cases[] = {
      {"col:=tex", true, "Invalid destination \"col\""},
      {"tex:=tex", true, "Invalid destination texture unit \"tex\""},
      {"tex-1:=tex", true, "Invalid destination texture unit \"tex-1\""},
      {"tex0:=mix(tex,col)", true, "Invalid function \"mix\""},
      {"tex0:=interpolate(tex,col)", true, "Invalid parameter count"},
      {"tex0:=tex9", true, "invalid argument : \"tex9\""},
      {"tex0:=tex9", false, "Requires GL_ARB_texture_env_crossbar or NV_texture_env_combine4"},
      {"tex0:=tex.b", true, "invalid argument : \"tex.b\""},
      {"tex0:=Fog Color", true, "invalid argument : \"fogcolor\""},
  };
  for (const ErrorCase& c : cases) {
    // With both extensions off, tex9 fails for the missing extension; with crossbar on, the same
    // text fails as an invalid argument.
    GLCaps.ARB_texture_env_crossbar = c.crossbar;
    GLCaps.NV_texture_env_combine4 = false;
    try {
      CompileCombinerLine(c.line);
      ADD_FAILURE() << c.line << ": no error";
    } catch (const ETextureCombinerError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.line;
    }
  }
  GLCaps.ARB_texture_env_dot3 = false;
  EXPECT_THROW(CompileCombinerLine("tex0:=dot3(tex,col)"), ETextureCombinerError);

  // Without the combine extension nothing is compiled, nothing raises.
  GLCaps.ARB_texture_env_combine = false;
  // GL_MODULATE serves as a marker: the malformed line shows that nothing is parsed, and the valid
  // one would replace the mode with GL_COMBINE_ARB.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  EXPECT_NO_THROW(SetupTextureCombiners("bad line\r\ntex0:=tex"));
  EXPECT_EQ(Env(0, GL_TEXTURE_ENV_MODE), GLint(GL_MODULATE));
}

}  // namespace
}  // namespace engine
