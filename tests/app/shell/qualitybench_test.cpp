// The rendering benchmark on the off-screen Mesa context: it draws and
// scores, follows its run with the progress it reports, and scores 0
// without the extensions or the shader it needs.
#include "app/qualitybench.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../../support/temp_folder.h"
#include "app/hardwareinfo.h"
#include "render/context/opengl.h"

namespace engine::app {
namespace {

using test::TempFolder;
using test::WriteWholeFile;

TEST(QualityBenchmark, ScoresTrianglesPerSecondOrZeroWithoutWhatItNeeds) {
  TempFolder folder;
  const std::filesystem::path previous = std::filesystem::current_path();
  // The benchmark finds its shaders by a path relative to the current folder, so the test moves
  // into its own folder and returns at the end.
  std::filesystem::current_path(folder.Path());
  // The machine's capabilities come from the detection, as in the dialog.
  TXHardwareInfo hardware;
  ASSERT_TRUE(hardware.ContextCreated);
  const TGLCapabilities detected = GLCaps;
  // Both must be present at first, or the cases that switch one off would prove nothing.
  ASSERT_TRUE(GLCaps.EXT_framebuffer_object && GLCaps.WGL_ARB_pixel_format);

  struct Case {
    const char* name;
    bool withShader, shaderFiles, brokenShader, offscreenTarget, pixelFormat;
    bool scores;
  };
  for (const Case& c : {
           Case{"fixed function", false, false, false, true, true, true},
           Case{"with the test shader", true, true, false, true, true, true},
           Case{"shader files missing", true, false, false, true, true, false},
           Case{"a shader that does not compile", true, true, true, true, true, false},
           Case{"no off-screen target", false, false, false, false, true, false},
           Case{"no pixel-format choice", false, false, false, true, false, false},
       }) {
    SCOPED_TRACE(c.name);
    // Clears the shaders left by the round before; otherwise "shader files missing" would find the
    // earlier ones.
    std::filesystem::remove_all(folder / "data");
    if (c.shaderFiles) {
      WriteWholeFile(folder / "data/shaders/obj/test.vert",
                     "void main() { gl_Position = ftransform(); gl_FrontColor = gl_Color; }\n");
      // The broken variant uses an undeclared name, so the file is found and read but fails to
      // compile.
      WriteWholeFile(folder / "data/shaders/obj/test.frag",
                     c.brokenShader ? "void main() { gl_FragColor = undefinedName; }\n"
                                    : "void main() { gl_FragColor = vec4(gl_Color.rgb, 0.5); }\n");
    }
    // Each round starts from the detected flags, because the one before may have switched some
    // off.
    GLCaps = detected;
    // With pbuffers ruled out, the framebuffer object is the only off-screen target left, so
    // clearing it leaves none.
    GLCaps.WGL_ARB_pbuffer = false;
    GLCaps.EXT_framebuffer_object = c.offscreenTarget;
    GLCaps.WGL_ARB_pixel_format = c.pixelFormat;
    std::vector<double> progress;
    const int32_t score = RunQualityBenchmark(c.withShader, 0.2, [&](double f) { progress.push_back(f); });
    if (c.scores) {
      EXPECT_GT(score, 0);
      ASSERT_FALSE(progress.empty());
      // Equal neighbours pass; only a step backwards fails.
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
      EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    } else {
      EXPECT_EQ(score, 0);
      // A run that cannot score must give up before its first progress report.
      EXPECT_TRUE(progress.empty());
    }
  }
  // The flags are global, so the detected ones are put back for later tests.
  GLCaps = detected;
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace engine::app
