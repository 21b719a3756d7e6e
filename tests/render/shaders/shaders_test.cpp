// GLSL programs on Mesa: vendor blocks, the light-shader library with its
// fixed and custom programs, registers, per-object uniforms, build failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../gl_fixture.h"
#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/shaders/customshader.h"
#include "render/shaders/glslvendor_internal.h"
#include "render/shaders/lightshader.h"
#include "tests/support/test_paths.h"

namespace engine {

namespace {

using test::GLTest;

// Runs the body with the test data folder as the current folder (the
// library names its sources relative to the game folder).
struct InDataFolder {
  // The initialiser runs before the constructor body, so this holds the old folder by the time the
  // body switches away from it.
  std::filesystem::path saved = std::filesystem::current_path();
  InDataFolder() { std::filesystem::current_path(ENGINE_TEST_DATA); }
  // Runs on early returns too, so a failed ASSERT does not leave later tests in the data folder.
  ~InDataFolder() { std::filesystem::current_path(saved); }
};

// One run of the preprocessor: the vendor code to pretend, the raw text, and the exact text it
// must become.
struct VendorCase {
  uint8_t vendor;
  const char* in;
  const char* out;
};

TEST(GLSLVendor, Preprocess) {
  // Code 1 keeps the ATI blocks and code 2 the NVidia ones; a missing or other name matches
  // neither, so the else part stays. Markers and rejected lines are commented out, not removed,
  // which keeps the number of lines. Any of the three line breaks becomes CRLF, and a last line
  // without a break gains one: "c\rd" ends as "c\r\nd\r\n".
  const VendorCase cases[] = {
      {2, "a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
      {2, "#vendor_ifdef NVidia\nA\n#vendor_else\nB\n#vendor_endif\n",
       "//#vendor_ifdef NVidia\r\nA\r\n//#vendor_else\r\n//B\r\n//#vendor_endif\r\n"},
      {1, "#vendor_ifdef NVidia\nA\n#vendor_else\nB\n#vendor_endif",
       "//#vendor_ifdef NVidia\r\n//A\r\n//#vendor_else\r\nB\r\n//#vendor_endif\r\n"},
      {1, "  #VENDOR_IFDEF   ati\nA\n#Vendor_EndIf", "//  #VENDOR_IFDEF   ati\r\nA\r\n//#Vendor_EndIf\r\n"},
      {2, "  #VENDOR_IFDEF   ati\nA\n#vendor_endif", "//  #VENDOR_IFDEF   ati\r\n//A\r\n//#vendor_endif\r\n"},
      {2, "#vendor_ifdef Intel\nA\n#vendor_else\nB\n#vendor_endif",
       "//#vendor_ifdef Intel\r\n//A\r\n//#vendor_else\r\nB\r\n//#vendor_endif\r\n"},
      {1, "#vendor_ifdef\nA\n#vendor_endif", "//#vendor_ifdef\r\n//A\r\n//#vendor_endif\r\n"},
      // An unclosed block stops the processing.
      {2, "#vendor_ifdef ATI\nA\nB", "#vendor_ifdef ATI\r\nA\r\nB\r\n"},
      // Two blocks in a row.
      {1, "#vendor_ifdef ATI\nA\n#vendor_endif\n#vendor_ifdef NVidia\nB\n#vendor_endif",
       "//#vendor_ifdef ATI\r\nA\r\n//#vendor_endif\r\n//#vendor_ifdef NVidia\r\n//B\r\n//#vendor_endif\r\n"},
      // No nesting: the first endif closes the outer block.
      {2, "#vendor_ifdef ATI\n#vendor_ifdef NVidia\nA\n#vendor_endif\nB\n#vendor_endif",
       "//#vendor_ifdef ATI\r\n//#vendor_ifdef NVidia\r\n//A\r\n//#vendor_endif\r\nB\r\n#vendor_endif\r\n"},
      {2, "", ""},
  };
  for (const VendorCase& c : cases) {
    // The vendor code is global state, so it must be set before the call that reads it and reset
    // after the loop.
    GLSetGPUIdentification(c.vendor, 0, 0);
    std::string text = c.in;
    GLSLVendorPreprocess(text);
    EXPECT_EQ(text, c.out) << "vendor " << int(c.vendor) << " input:\n" << c.in;
  }
  GLResetGPUIdentification();
}

TEST(DynamicUniforms, BinaryFormRoundTripAndBadCounts) {
  TXDynamicUniforms list;
  for (int k = 0; k < 3; ++k) {
    TXDynamicUniform* item = list.Add();
    item->UIndex = k * 7 - 1;
    // The quarter is exact in a float, so the values can be compared with EXPECT_EQ after the
    // round trip. The targets are -1, 6 and 13, which covers a negative index.
    for (int i = 0; i < 16; ++i) item->UValue.data()[i] = float(k * 100 + i) + 0.25f;
  }
  TMemoryStream stream;
  list.WriteToStream(stream);
  // A 4-byte count, then 68 bytes an item: a 4-byte index and 16 floats of 4 bytes, 208 bytes in
  // all.
  ASSERT_EQ(stream.Size(), 4 + 3 * 68);
  stream.SetPosition(0);
  TXDynamicUniforms back;
  // A leftover item: reading must replace the list, since appending would give a count of 4.
  back.Add();
  back.ReadFromStream(stream);
  ASSERT_EQ(back.Count(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(back.GetItem(k)->UIndex, k * 7 - 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back.GetItem(k)->UValue.data()[i], float(k * 100 + i) + 0.25f);
  }

  // Counts that the bytes left cannot hold, negative or absurd ones.
  for (int32_t count : {-1, 4, 1 << 30, TXDynamicUniforms::MaxItems + 1}) {
    TMemoryStream bad;
    bad.WriteValue<int32_t>(count);
    // 51 zero integers are 204 bytes, exactly three items. A count of 4 would need 272, so it
    // fails by one item only.
    for (int i = 0; i < 3 * 17; ++i) bad.WriteValue<int32_t>(0);
    bad.SetPosition(0);
    // Makes sure the list is not empty before the read, so the zero count below shows that a
    // failed read clears it.
    back.Add();
    EXPECT_THROW(back.ReadFromStream(bad), EReadError) << count;
    EXPECT_EQ(back.Count(), 0);
  }
}

TEST(DynamicUniforms, NodeFormAndCopies) {
  TXDynamicUniforms a;
  a.Add()->UIndex = 1;
  a.Add()->UIndex = 2;
  // The last row of the last item, so a form that cuts the matrix short would lose it.
  a.GetItem(1)->UValue[3] = {1, 2, 3, 4};
  TKRTParserStruct node;
  a.SaveToNode(&node);
  TXDynamicUniforms b;
  b.LoadFromNode(&node);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.GetItem(1)->UIndex, 2);
  EXPECT_EQ(b.GetItem(1)->UValue[3].w, 4);

  // Only the common prefix whose targets agree takes the values.
  TXDynamicUniforms c;
  c.Add()->UIndex = 1;
  // The targets are 1, 5, 3 here against 1, 2 in the source. Item 0 agrees and is copied; at item
  // 1, 5 differs from 2 and the copying ends.
  c.Add()->UIndex = 5;
  c.Add()->UIndex = 3;
  // Changed after the node was saved, so a 9 in the other list can only come from the copy below.
  a.GetItem(0)->UValue[0].x = 9;
  c.CopyValuesFrom(a);
  EXPECT_EQ(c.GetItem(0)->UValue[0].x, 9);
  EXPECT_EQ(c.GetItem(1)->UValue[3].w, 0);
  // Unlike CopyValuesFrom, this takes over the whole list: three items shrink to two, and the
  // targets no longer have to agree.
  c.AssignFrom(&a);
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.GetItem(1)->UValue[3].z, 3);
}

TEST(LightShader, Selection) {
  TXLightShader ls;
  EXPECT_EQ(ls.CurrentShader(), nullptr);
  EXPECT_FALSE(ls.Enabled());
  ls.CustomShaderLib20->Add();
  ls.CustomShaderLib20->Add();
  ls.SetShaderLevel(TXShaderType::stSM20);
  EXPECT_TRUE(ls.Enabled());
  ls.SetShaderTarget(TXShaderTarget::stGrass);
  // Choosing a fixed target also writes its negative ID into ShaderID.
  EXPECT_EQ(ls.ShaderID, -4);
  EXPECT_EQ(ls.CurrentShader(), ls.GrassCustomShader20.get());
  // Set while the grass target is still chosen; switching to the custom target then keeps this
  // number instead of overwriting it.
  ls.ShaderID = 2;
  ls.SetShaderTarget(TXShaderTarget::stCustom);
  EXPECT_EQ(ls.ShaderID, 2);
  EXPECT_EQ(ls.CurrentShader(), nullptr);  // two entries only
  ls.CustomShaderLib20->Add();
  // The shader is looked up at the time of the call, so the unchanged ID 2 resolves as soon as a
  // third entry exists.
  EXPECT_EQ(ls.CurrentShader(), ls.CustomShaderLib20->GetShader(2));

  // Negative IDs name the fixed programs and the others index the custom library. A valid ID need
  // not have a shader: -2 is valid but gives null, so callers must test both. -8 and 3 lie just
  // past the two ranges.
  struct IdCase {
    int32_t id;
    TXCustomShader* shader;
    bool valid;
  } ids[] = {{-1, ls.DefCustomShader20.get(), true},        {-2, nullptr, true},
             {-3, ls.HFCustomShader20.get(), true},         {-6, ls.DecalCubeMapCustomShader20.get(), true},
             {-7, ls.NoneCustomShader20.get(), true},       {-8, nullptr, false},
             {2, ls.CustomShaderLib20->GetShader(2), true}, {3, nullptr, false}};
  for (const IdCase& c : ids) {
    EXPECT_EQ(ls.ShaderByID(c.id), c.shader) << c.id;
    EXPECT_EQ(ls.IsValidShaderID(c.id), c.valid) << c.id;
  }
  // The level is passed in, so the answer comes from the other set although the current level is
  // still stSM20.
  EXPECT_EQ(ls.ShaderByIDForLevel(-1, TXShaderType::stSM30), ls.DefCustomShader30.get());

  ls.SelectShaderByID(-5);
  EXPECT_EQ(ls.ShaderTarget(), TXShaderTarget::stDecal);
  ls.SelectShaderByID(1);
  EXPECT_EQ(ls.ShaderTarget(), TXShaderTarget::stCustom);
  EXPECT_EQ(ls.ShaderID, 1);
  // This ID switches the level to stNone rather than picking a program. Enabled stays true, so it
  // does not tell whether there is a shader to apply.
  ls.SelectShaderByID(-2);
  EXPECT_EQ(ls.ShaderLevel(), TXShaderType::stNone);
  EXPECT_TRUE(ls.Enabled());
  EXPECT_EQ(ls.CurrentShader(), nullptr);

  // Names are matched without regard to case, and an unknown one falls back to stNone instead of
  // throwing.
  EXPECT_EQ(ShaderTypeFromName("STSM30"), TXShaderType::stSM30);
  EXPECT_EQ(ShaderTypeFromName("sm3"), TXShaderType::stNone);
  EXPECT_EQ(ShaderTypeName(TXShaderType::stSM20), "stSM20");
}

// Shared ground for the tests that need a real context: a state cache wired into the render
// context, a quad to look at the applied program's output, and a reader for its uniforms.
class ShadersGL : public GLTest {
 protected:
  void SetUp() override {
    MakeContext();
    const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    ASSERT_NE(glsl, nullptr);
    ASSERT_TRUE(GLCaps.ARB_shader_objects && GLCaps.ARB_vertex_shader && GLCaps.ARB_fragment_shader) << "GLSL " << glsl;
    rc.StateCache = &cache;
  }
  void TearDown() override {
    // Done here so that a test which pretends a vendor cannot pass it on, even when it stops
    // early.
    GLResetGPUIdentification();
    GLTest::TearDown();
  }
  // A quad over the whole viewport; the colour at its centre.
  TVector4f DrawQuad() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without a program the quad shows this grey, which tells a popped shader apart from a quad
    // that was not drawn (black).
    glColor4f(0.25f, 0.25f, 0.25f, 1);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    uint8_t px[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0] / 255.f, px[1] / 255.f, px[2] / 255.f, px[3] / 255.f};
  }
  static GLint UniformInt(TXCustomShader* s, const char* name) {
    // GL leaves the variable alone when the uniform is not found, so a missing one reads -99 and
    // cannot pass for a real 0 or 1.
    GLint v = -99;
    glGetUniformivARB(s->ProgramHandle().Name(), s->ProgramHandle().GetUniformLocation(name), &v);
    return v;
  }
  TKRTStateCache cache;
  TRenderContextInfo rc;
};

MATCHER_P3(IsRGB, r, g, b, "") {
  // The tolerance covers 8-bit rounding: 0.25 is stored as 64 and comes back as 0.251. Alpha is
  // not compared.
  return std::fabs(arg.x - r) < 0.02f && std::fabs(arg.y - g) < 0.02f && std::fabs(arg.z - b) < 0.02f;
}

TEST_F(ShadersGL, LibraryBuildsAndDrawsUniformColours) {
  // Must come before the load and stay alive through the first push, which builds the programs.
  InDataFolder here;
  TXLightShader ls;
  ls.LoadFromFile("lightshaders.txt");
  EXPECT_EQ(ls.FileName, "lightshaders.txt");
  ASSERT_EQ(ls.CustomShaderLib20->Count(), 1);
  TXCustomShader* custom = ls.CustomShaderLib20->GetShader(0);
  ASSERT_EQ(custom->UniformsCount(), 2);
  EXPECT_EQ(custom->UsedTexLevels.Count(), 2);

  ls.SetShaderLevel(TXShaderType::stSM20);
  ls.SelectShaderByID(0);
  // The first push prepares the whole library, not just the selected program; the loop below
  // checks the fixed programs of both levels. It leaves out -2, which has no shader.
  ASSERT_TRUE(cache.PushShader(&ls, rc, nullptr));
  EXPECT_TRUE(ls.Prepared);
  for (TXShaderType level : {TXShaderType::stSM20, TXShaderType::stSM30})
    for (int32_t id : {-1, -3, -4, -5, -6, -7}) EXPECT_TRUE(ls.ShaderByIDForLevel(id, level)->Built) << id;
  ASSERT_EQ(ls.AppliedShader(), custom);
  // The uniform bound on start is red; a per-object value turns it green.
  EXPECT_THAT(DrawQuad(), IsRGB(1, 0, 0));
  EXPECT_EQ(cache.ShaderFeatures, 0b1100);
  // Bits 2 and 5, one for each of the two used texture levels; popping the shader has to clear
  // them again.
  EXPECT_EQ(cache.ShaderTexUnits, (1 << 2) | (1 << 5));
  TXDynamicUniforms perObject;
  TXDynamicUniform* item = perObject.Add();
  item->UValue[0] = {0, 1, 0, 1};
  perObject.Add()->UIndex = 7;  // no such uniform: skipped
  custom->ApplyDynamicUniforms(perObject);
  EXPECT_THAT(DrawQuad(), IsRGB(0, 1, 0));
  EXPECT_EQ(custom->Uniform(1)->Name(), "");  // not in the program: dropped for good
  cache.PopShader(&ls, rc);
  EXPECT_EQ(cache.ShaderFeatures, 0);
  EXPECT_EQ(cache.ShaderTexUnits, 0);
  EXPECT_EQ(ls.AppliedShader(), nullptr);
  EXPECT_THAT(DrawQuad(), IsRGB(0.25f, 0.25f, 0.25f));

  // The other level's default program has a static blue tint.
  ls.SetShaderLevel(TXShaderType::stSM30);
  // Needed because selecting ID 0 left the target at stCustom.
  ls.SetShaderTarget(TXShaderTarget::stDef);
  cache.PushShader(&ls, rc, nullptr);
  EXPECT_THAT(DrawQuad(), IsRGB(0, 0, 1));
  cache.PopShader(&ls, rc);
}

TEST_F(ShadersGL, RegistersFollowFogAndShadowState) {
  InDataFolder here;
  TXLightShader ls;
  ls.LoadFromFile("lightshaders.txt");
  ls.SetShaderLevel(TXShaderType::stSM20);
  ls.SetShaderTarget(TXShaderTarget::stHF);  // FogMode and Shadowed registers
  // A buffer whose fog environment is in mode 2.
  rc.Buffer = reinterpret_cast<TKRTSceneBuffer*>(&ls);
  // Sent to the program as 2 + 1 = 3, since 0 is kept for fog being off.
  rc.FogMode = 2;
  TXCustomShader* hf = ls.HFCustomShader20.get();

  // Fog off when applied: FogMode is 0, and a later enable leaves it so.
  cache.PushShader(&ls, rc, nullptr);
  EXPECT_EQ(UniformInt(hf, "FogMode"), 0);
  EXPECT_EQ(UniformInt(hf, "Shadowed"), 1);
  // Fog stays enabled after the pop, and the second push below relies on that.
  cache.EnableState(TKRTGLState::Fog);
  EXPECT_EQ(UniformInt(hf, "FogMode"), 0);
  cache.PopShader(&ls, rc);

  // Fog on: mode + 1, and disabling fog while applied sends 0.
  ls.Shadowed = false;
  cache.PushShader(&ls, rc, nullptr);
  EXPECT_EQ(UniformInt(hf, "FogMode"), 3);
  EXPECT_EQ(UniformInt(hf, "Shadowed"), 0);
  // Colour = vertex colour x (Shadowed + FogMode + 1).
  EXPECT_THAT(DrawQuad(), IsRGB(1, 1, 1));
  // The cache passes the change on to the applied program without another push. The factor drops
  // from 0 + 3 + 1 = 4 to 0 + 0 + 1 = 1, so the quad goes from white back to the 0.25 of its
  // vertices.
  cache.DisableState(TKRTGLState::Fog);
  EXPECT_EQ(UniformInt(hf, "FogMode"), 0);
  EXPECT_THAT(DrawQuad(), IsRGB(0.25f, 0.25f, 0.25f));
  cache.PopShader(&ls, rc);
}

TEST_F(ShadersGL, VendorCodesGiveTheirOwnTexts) {
  InDataFolder here;
  std::string texts[2];
  for (uint8_t vendor : {1, 2}) {
    // Set before the library is created and loaded, so each pass prepares its own text under its
    // own code.
    GLSetGPUIdentification(vendor, 0, 0);
    TXLightShader ls;
    ls.LoadFromFile("lightshaders.txt");
    ls.PrepareAll();
    EXPECT_TRUE(ls.DefCustomShader20->Built);
    texts[vendor - 1] = ls.DefCustomShader20->VertexProgram();
  }
  // The line break in front matters: without it, the search for an active line would also match
  // inside a commented one, which has the same text after its slashes.
  EXPECT_NE(texts[0].find("\r\n//  gl_Position = ftransform();\r\n"), std::string::npos);
  EXPECT_NE(texts[0].find("\r\n  gl_Position = gl_ModelViewProjectionMatrix"), std::string::npos);
  EXPECT_NE(texts[1].find("\r\n  gl_Position = ftransform();\r\n"), std::string::npos);
  EXPECT_NE(texts[1].find("\r\n//  gl_Position = gl_ModelViewProjectionMatrix"), std::string::npos);
}

TEST_F(ShadersGL, BuildFailuresCarryTheDriversLog) {
  TXCustomShader broken;
  broken.SetVertexProgram("void main() { gl_Position = gl_Vertex; }");
  // The vertex stage is valid and only this expression is malformed, so the error must name the
  // fragment handle.
  broken.SetFragmentProgram("void main() {\n  gl_FragColor = vec4(1.0 +, 0.0);\n}\n");
  try {
    broken.Apply(&cache, {});
    FAIL() << "no exception";
  } catch (const EKRTShader& e) {
    std::string m = e.what();
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(m.rfind("TKRTFragmentShaderHandle: ", 0), 0u) << m;
    // The prefix takes 26 characters, so more than 30 means that some log text follows it.
    EXPECT_GT(m.size(), 30u) << m;
  }
  EXPECT_FALSE(broken.Built);

  // Both stages compile, the link fails: a plain exception, and the next
  // Apply does nothing.
  TXCustomShader unlinked;
  // The function is declared and called but has no body, which a compiler accepts and only the
  // linker rejects.
  unlinked.SetVertexProgram("void helper();\nvoid main() { helper(); gl_Position = gl_Vertex; }");
  unlinked.SetFragmentProgram("void main() { gl_FragColor = vec4(1.0); }");
  EXPECT_THROW(unlinked.Apply(&cache, {}), Exception);
  EXPECT_FALSE(unlinked.Built);
  EXPECT_NO_THROW(unlinked.Apply(&cache, {}));
  EXPECT_FALSE(unlinked.Applied);
}

TEST_F(ShadersGL, BoneMatrixCountIsCappedByTheDriver) {
  GLint components = 0;
  glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB, &components);
  // A 4x4 matrix takes 16 components, so this is how many would fit if nothing else used uniforms.
  const int32_t n = components / 16;
  // The limit has a slack of 8, and passing it drops the count to n, not to n + 8. With 4096
  // components n is 256: asking for 264 keeps 264, while 265 becomes 256.
  for (auto [asked, kept] : {std::pair{n + 9, n}, std::pair{n + 8, n + 8}}) {
    TXCustomShader s;
    s.SetVertexProgram("void main() { gl_Position = gl_Vertex; }");
    s.SetFragmentProgram("void main() { gl_FragColor = vec4(1.0); }");
    s.SkinningBoneMatricesCount = asked;
    // The count is capped during the build, so it is only final afterwards.
    s.Build();
    EXPECT_EQ(s.SkinningBoneMatricesCount, kept);
  }
}

}  // namespace
}  // namespace engine
