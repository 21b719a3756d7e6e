// The debug drawing family ("RegisterDebugFunctions"): scripts draw named
// coloured lines, boxes, spheres and axes into the scene and remove them by
// name, and read the OpenGL driver's identification numbers. The lines are
// one trail of a tracer manager of their own, drawn by the render tree's
// tracer renderer every frame until removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "effects/tracer/tracer.h"
#include "scriptapi/frame/rows.h"

namespace engine {
class TKRTBaseSceneObject;
}

namespace engine::scriptapi {

// One line: its name, ends and colour (alpha always 1).
struct TDebugPoint {
  std::string Name;
  TVec3f Start{}, End{};
  TVector4f Color{0, 0, 0, 1};
};

// The trail that holds the lines: never ends, draws them all as one batch
// of GL_LINES, the last first.
class TXDebugTracerParticle : public TXTracerParticle {
 public:
  using TXTracerParticle::TXTracerParticle;
  std::vector<TDebugPoint> Items;
  bool ProgressParticle(const TKRTProgressTimes&) override { return true; }
  void DrawParticle(TRenderContextInfo& ctx, TXTracerFXRenderer& renderer) override;
};

// A tracer manager with the one debug trail.
class TXDebugTracerFXManager : public TXTracerFXManager {
 public:
  ENGINE_CLASS(TXDebugTracerFXManager)
  explicit TXDebugTracerFXManager(TComponent* owner = nullptr);
  TXDebugTracerParticle& DebugParticle() const { return *particle_; }

 private:
  TXDebugTracerParticle* particle_;  // owned by the manager's trail list
};

// Lines drawn by the script functions, with the names they were given:
// a sphere's slices and stacks are cut to 256, a box's size and an axis's
// direction used as given.
void DebugDrawLine(const std::string& name, const TVec3f& a, const TVec3f& b, const TVec3f& rgb);
void DebugDrawBox(const std::string& name, const TVec3f& centre, float size, const TVec3f& rgb);
void DebugDrawSphere(const std::string& name, const TVec3f& centre, float radius, int32_t slices, int32_t stacks,
                     const TVec3f& rgb);
void DebugDrawAxis(const std::string& name, const TVec3f& origin, const TVec3f& direction, const TVec3f& rgb);
// Lines of that name (ASCII case ignored) go; an empty name removes all.
void DebugDrawClean(const std::string& name);
// The process-wide manager; nullptr until the first line. The first line
// makes it and attaches it to tracerRenderer (the project's, when given
// none).
TXDebugTracerFXManager* DebugDrawingManager();
void SetDebugDrawingRenderer(TKRTBaseSceneObject* tracerRenderer);
// Frees the manager and its lines (the program's end, tests).
void FreeDebugDrawingManager();

TApiTable DebugDrawRows();
std::vector<TApiTable> DebugDrawTables();

}  // namespace engine::scriptapi
