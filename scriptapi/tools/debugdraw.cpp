// Debug lines from scripts and the OpenGL driver's numbers.
#include "scriptapi/tools/debugdraw.h"

#include <algorithm>
#include <cmath>

#include "base/classes/classes.h"
#include "environment/rendertree.h"
#include "project/project.h"
#include "render/context/opengl.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"

namespace engine::scriptapi {

namespace tools_debugdraw {
namespace {

// Keeps a list of named, coloured line segments that scripts add to, and draws it with OpenGL
// through a tracer effects manager. The script routines pack loose floats into vectors and call
// the DebugDraw functions, which break boxes, spheres and axes into single segments. Each segment
// goes through Add into the particle's Items, and DrawParticle later sends that list to OpenGL.
// One manager, made when the first segment is added, is shared by drawing and cleaning, and its
// segments stay until they are cleaned or the manager is freed.
constexpr int32_t kMaxSphereSteps = 256;
constexpr double kDegrees = 3.14159265358979323846 / 180;

// Gives the owning pointer itself, which may be null. Code that must not create a manager, such as
// cleaning, asks here; code that needs one calls Manager().
std::unique_ptr<TXDebugTracerFXManager>& Instance() {
  static std::unique_ptr<TXDebugTracerFXManager> manager;
  return manager;
}

// A borrowed pointer, written only by SetDebugDrawingRenderer and kept apart from the manager, so
// a choice made before the first line is still there when Manager() attaches.
TKRTBaseSceneObject*& ChosenRenderer() {
  static TKRTBaseSceneObject* renderer = nullptr;
  return renderer;
}

TXDebugTracerFXManager& Manager() {
  std::unique_ptr<TXDebugTracerFXManager>& manager = Instance();
  if (!manager) manager = std::make_unique<TXDebugTracerFXManager>();
  // Attached on first use, and again after the renderer went (a project
  // freed and another made).
  if (!manager->Renderer()) {
    TKRTBaseSceneObject* renderer = ChosenRenderer();
    // An explicitly chosen renderer wins over the project's. The project's one is not stored in
    // ChosenRenderer, so it is looked up afresh on the next attachment.
    if (!renderer)
      if (TXProject* project = BoundProject()) renderer = project->RenderTree().TracerFXRenderer();
    manager->SetRenderer(AsPFXRenderer(renderer));
  }
  return *manager;
}

// The debug lines are bounded: at most kMaxDebugLines are kept until a
// clean, and a name longer than kMaxDebugName draws nothing (each line keeps
// its name, and a sphere of 64 KiB names made 131,072 copies of it).
constexpr size_t kMaxDebugLines = 1 << 20;
constexpr size_t kMaxDebugName = 1024;

// The manager is fetched before the limits are checked, so even a refused segment creates and
// attaches it. A name of exactly 1024 characters is accepted. Once the list is full, new segments
// are dropped and the older ones stay, so a shape may be kept only in part. Alpha is fixed at 1.
void Add(const std::string& name, const TVec3f& a, const TVec3f& b, const TVec3f& rgb) {
  std::vector<TDebugPoint>& items = Manager().DebugParticle().Items;
  if (name.size() > kMaxDebugName || items.size() >= kMaxDebugLines) return;
  items.push_back({name, a, b, {rgb.x, rgb.y, rgb.z, 1}});
}

// Script routines.
void Clean(TScriptStringRef name) { DebugDrawClean(name.str()); }
void Line(TScriptStringRef name, float x1, float y1, float z1, float x2, float y2, float z2, float r, float g,
          float b) {
  DebugDrawLine(name.str(), {x1, y1, z1}, {x2, y2, z2}, {r, g, b});
}
void Box(TScriptStringRef name, float x, float y, float z, float size, float r, float g, float b) {
  DebugDrawBox(name.str(), {x, y, z}, size, {r, g, b});
}
void Sphere(TScriptStringRef name, float x, float y, float z, float radius, int32_t slices, int32_t stacks, float r,
            float g, float b) {
  DebugDrawSphere(name.str(), {x, y, z}, radius, slices, stacks, {r, g, b});
}
void Axis(TScriptStringRef name, float x, float y, float z, float nx, float ny, float nz, float r, float g, float b) {
  DebugDrawAxis(name.str(), {x, y, z}, {nx, ny, nz}, {r, g, b});
}
// The mask keeps the low seven bits of the vendor id, so the script receives 0 to 127: 0x83 would
// arrive as 3.
void OGLInfo(int32_t* vendor, int32_t* version, int32_t* renderer) {
  *vendor = GLGetVendorID() & 0x7F;
  *version = GLGetVersionNumber();
  *renderer = GLGetRendererNumber();
}

const auto kRows = Places<1>({
    Row<&Clean>("procedure DebugDrawClean(const name: string)"),
    Row<&Line>("procedure DebugDrawLine(const name: string; x1, y1, z1, x2, y2, z2: Float; r, g, b: Float)"),
    Row<&Box>("procedure DebugDrawBox(const name: string; x, y, z, size, r, g, b: Float)"),
    Row<&Sphere>("procedure DebugDrawSphere(const name: string; x, y, z, radius: Float; slices, stacks: Integer; r, "
                 "g, b: Float)"),
    Row<&Axis>("procedure DebugDrawAxis(const name: string; x, y, z, nx,ny,nz: Float; r, g, b: Float)"),
    Row<&OGLInfo>("procedure DebugOGLInfo(var iglVendor : Integer; var iglVersion : Integer; var iglRenderer : "
                  "Integer)"),
});
static_assert(std::size(kRows) == 6, "the debug drawing family has 6 members");

}  // namespace
}  // namespace tools_debugdraw

// Runs from the newest segment to the oldest. The colour is set before the two vertices because
// OpenGL applies the current colour to the vertices that follow.
void TXDebugTracerParticle::DrawParticle(TRenderContextInfo&, TXTracerFXRenderer&) {
  if (Items.empty()) return;
  glBegin(GL_LINES);
  for (size_t i = Items.size(); i-- > 0;) {
    const TDebugPoint& p = Items[i];
    glColor4f(p.Color.x, p.Color.y, p.Color.z, p.Color.w);
    glVertex3f(p.Start.x, p.Start.y, p.Start.z);
    glVertex3f(p.End.x, p.End.y, p.End.z);
  }
  glEnd();
}

// The base class adopts the particle, while particle_ keeps a typed pointer to it; the cast holds
// because the adopted object was just made as that type.
TXDebugTracerFXManager::TXDebugTracerFXManager(TComponent* owner) : TXTracerFXManager(owner) {
  particle_ = static_cast<TXDebugTracerParticle*>(AdoptParticle(std::make_unique<TXDebugTracerParticle>(*this)));
}

void DebugDrawLine(const std::string& name, const TVec3f& a, const TVec3f& b, const TVec3f& rgb) {
  tools_debugdraw::Add(name, a, b, rgb);
}

// The size is half an edge: 0.5 gives a cube one unit wide, centred on c.
void DebugDrawBox(const std::string& name, const TVec3f& c, float size, const TVec3f& rgb) {
  // Corner k: x from + when bit 0 is set, y bit 1, z bit 2; an edge joins
  // corners that differ in one bit.
  TVec3f corners[8];
  for (int k = 0; k < 8; ++k)
    corners[k] = {c.x + (k & 1 ? size : -size), c.y + (k & 2 ? size : -size), c.z + (k & 4 ? size : -size)};
  // Joining only from the corner whose bit is clear adds each edge once. Corner 0 joins 1, 2 and
  // 4, corner 7 joins none, and the total is 12 segments.
  for (int k = 0; k < 8; ++k)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(k & bit)) tools_debugdraw::Add(name, corners[k], corners[k | bit], rgb);
}

void DebugDrawSphere(const std::string& name, const TVec3f& c, float radius, int32_t slices, int32_t stacks,
                     const TVec3f& rgb) {
  if (stacks <= 0 || slices <= 0) return;
  // The clamp bounds the work of one call: at 256 by 256 it adds 256 * 257 * 2 = 131,584 segments.
  slices = std::min(slices, tools_debugdraw::kMaxSphereSteps);
  stacks = std::min(stacks, tools_debugdraw::kMaxSphereSteps);
  const auto point = [&](double latitude, double longitude) {
    const double phi = latitude * tools_debugdraw::kDegrees, lambda = longitude * tools_debugdraw::kDegrees;
    return TVec3f{float(c.x + radius * std::cos(phi) * std::sin(lambda)), float(c.y + radius * std::sin(phi)),
                  float(c.z + radius * std::cos(phi) * std::cos(lambda))};
  };
  const double band = 180.0 / stacks, step = 360.0 / slices;
  // Bands run from the north pole (latitude 90) down to -90; with 2 stacks they are 90 to 0 and 0
  // to -90. Inside a band the segments zigzag: a diagonal from the previous bottom point to the
  // next top one, then straight down the meridian.
  for (int32_t s = 0; s < stacks; ++s) {
    const double upper = 90 - s * band, lower = upper - band;
    TVec3f previous = point(upper, 0);
    // The bound is inclusive so that the last step reaches 360 degrees and closes the band where
    // it began.
    for (int32_t k = 0; k <= slices; ++k) {
      const TVec3f top = point(upper, k * step), bottom = point(lower, k * step);
      tools_debugdraw::Add(name, previous, top, rgb);
      tools_debugdraw::Add(name, top, bottom, rgb);
      previous = bottom;
    }
  }
}

void DebugDrawAxis(const std::string& name, const TVec3f& origin, const TVec3f& direction, const TVec3f& rgb) {
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  // Written as a negated comparison so that a NaN length is refused along with a zero or tiny one,
  // before the divisions below.
  if (!(length > 1e-6f)) return;
  DebugDrawBox(name, origin, 0.005f, rgb);
  // Dividing by the length makes the line one unit long whatever the direction's size: (0, 3, 4)
  // has length 5 and ends at origin + (0, 0.6, 0.8).
  const TVec3f end{origin.x + direction.x / length, origin.y + direction.y / length, origin.z + direction.z / length};
  tools_debugdraw::Add(name, origin, end, rgb);
}

// An empty name removes every segment, named ones included. Cleaning before anything was drawn
// does nothing and creates no manager.
void DebugDrawClean(const std::string& name) {
  TXDebugTracerFXManager* manager = tools_debugdraw::Instance().get();
  if (!manager) return;
  std::vector<TDebugPoint>& items = manager->DebugParticle().Items;
  if (name.empty()) {
    items.clear();
    return;
  }
  std::erase_if(items, [&](const TDebugPoint& p) { return SameText(p.Name, name); });
}

// Null until the first segment is added, and again after FreeDebugDrawingManager.
TXDebugTracerFXManager* DebugDrawingManager() { return tools_debugdraw::Instance().get(); }

// The choice is remembered even when no manager exists yet, and an existing one is switched at
// once. Passing null drops the choice, so Manager() turns to the project's renderer when it next
// finds none attached.
void SetDebugDrawingRenderer(TKRTBaseSceneObject* tracerRenderer) {
  tools_debugdraw::ChosenRenderer() = tracerRenderer;
  if (TXDebugTracerFXManager* manager = tools_debugdraw::Instance().get())
    manager->SetRenderer(AsPFXRenderer(tracerRenderer));
}

// The stored segments go with the manager, but the chosen renderer is kept, so a later draw starts
// an empty list on the same choice.
void FreeDebugDrawingManager() { tools_debugdraw::Instance().reset(); }

TApiTable DebugDrawRows() { return tools_debugdraw::kRows; }
std::vector<TApiTable> DebugDrawTables() { return {DebugDrawRows()}; }

}  // namespace engine::scriptapi
