/*
 * Measures how many triangles a second the graphics card draws, by filling an off-screen target
 * with stacked quads until the asked time is up. RunQualityBenchmark checks the extensions, sets
 * up the context and the optional shader, then times whole frames drawn through
 * DrawQualityBenchmarkQuads. That function sets no matrices, so its caller must have a context
 * current and the view in place.
 */
#include "app/qualitybench.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "core/exception.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/shaders/customshader.h"
#include "scene/tree/scene.h"

namespace engine::app {

namespace {

constexpr float kDepthStep = 1.0f / 100000.0f;

// The off-screen target is a frame buffer object here, where the window
// system's pbuffers would serve elsewhere: either will do.
bool BenchmarkExtensions(bool withShader) {
  if (!(GLCaps.WGL_ARB_pbuffer || GLCaps.EXT_framebuffer_object) || !GLCaps.WGL_ARB_pixel_format) return false;
  return !withShader || (GLCaps.ARB_shader_objects && GLCaps.ARB_vertex_shader && GLCaps.ARB_fragment_shader &&
                         GLCaps.ARB_depth_texture && GLCaps.ARB_shadow);
}

}  // namespace

void DrawQualityBenchmarkQuads(TQualityQuadPath path) {
  if (path == TQualityQuadPath::Immediate) {
    for (int32_t i = 0; i < kQualityBenchmarkQuads; ++i) {
      // Each quad lies one step behind the one before: z runs from -0.00001 for the first to -0.01
      // for the thousandth.
      const float z = -float(i + 1) * kDepthStep;
      glBegin(GL_TRIANGLES);
      glNormal3f(0, 0, -1);
      glVertex3f(-1, -1, z);
      glVertex3f(1, -1, z);
      glVertex3f(1, 1, z);
      glVertex3f(-1, -1, z);
      glVertex3f(1, 1, z);
      glVertex3f(-1, 1, z);
      glEnd();
    }
    return;
  }
  // Built on the first call and kept: 1000 quads of 6 corners with 3 floats make 18000 floats,
  // drawn as 6000 vertices.
  static const std::vector<float> vertices = [] {
    std::vector<float> v;
    for (int32_t i = 0; i < kQualityBenchmarkQuads; ++i) {
      const float z = -float(i + 1) * kDepthStep;
      const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) v.insert(v.end(), {c[0], c[1], z});
    }
    return v;
  }();
  glNormal3f(0, 0, -1);
  glEnableClientState(GL_VERTEX_ARRAY);
  // OpenGL reads straight from the vector here, which holds as long as no buffer object is bound
  // to GL_ARRAY_BUFFER.
  glVertexPointer(3, GL_FLOAT, 0, vertices.data());
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 3));
  glDisableClientState(GL_VERTEX_ARRAY);
}

int32_t RunQualityBenchmark(bool withShader, double seconds, const std::function<void(double)>& progress) {
  if (!BenchmarkExtensions(withShader)) return 0;
  using Clock = std::chrono::steady_clock;
  int64_t frames = 0;
  double elapsed = 0;
  // Declared outside the try so that the release after it can still reach them when an exception
  // ends the run.
  TKRTMemoryViewer viewer;
  TXCustomShader shader;
  TKRTContext* context = nullptr;
  // Whatever fails (no context, a missing or broken shader) ends the run
  // with the frames drawn so far.
  try {
    viewer.SetWidth(1024);
    viewer.SetHeight(768);
    viewer.EnsureContext();
    context = viewer.Buffer().RenderingContext();
    if (!context || !context->IsCreated()) return 0;
    context->MakeCurrent();
    glViewport(0, 0, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1024.0 / 768.0, 1.0, 50.0);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glShadeModel(GL_SMOOTH);
    if (withShader) {
      std::string vertex, fragment;
      if (!ReadTextFile(kQualityTestVertexShader, vertex) || !ReadTextFile(kQualityTestFragmentShader, fragment))
        throw Exception("The benchmark's test shader is missing");
      shader.SetVertexProgram(vertex);
      shader.SetFragmentProgram(fragment);
      shader.Build();
    }
    const Clock::time_point start = Clock::now();
    while (elapsed < seconds) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      // Two units away the 45 degree view is about 1.66 high and 2.21 wide, so the 2 x 2 quads
      // cover its full height and about nine tenths of its width.
      glTranslatef(0, 0, -2);
      if (withShader) shader.ProgramHandle().UseProgram();
      DrawQualityBenchmarkQuads(TQualityQuadPath::Immediate);
      if (withShader) shader.ProgramHandle().EndUseProgram();
      // An off-screen target has no buffers to swap: waiting for the frame
      // makes each counted frame a drawn one.
      glFinish();
      ++frames;
      // The clock runs on during progress, so time spent in the callback falls into the next
      // frame's reading and lowers the score.
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      if (progress) progress(std::min(1.0, elapsed / seconds));
    }
  } catch (const std::exception& e) {
    LogError(std::string("Rendering benchmark: ") + e.what());
  }
  if (context && context->IsCreated()) {
    // The program belongs to the context, so it is released while that context is still current.
    shader.ReleaseProgram();
    context->ReleaseCurrent();
  }
  // A run that drew nothing has no rate.
  if (frames == 0 || elapsed <= 0) return 0;
  // Two triangles a quad: 300 frames in 5 seconds give 1000 * 300 * 2 / 5 = 120000. The 1000 has
  // to follow kQualityBenchmarkQuads.
  return int32_t(std::lround(1000.0 * double(frames) * 2.0 / elapsed));
}

}  // namespace engine::app
