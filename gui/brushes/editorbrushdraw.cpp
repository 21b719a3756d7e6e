// The editor's transform gizmo drawn: the selection marks of the selected
// game objects, then each frame twice (first where it lies behind the
// scene, then where it lies in front): its bounding box, the plane squares
// and the arrows, rings or scale boxes of the current mode. A handle of the
// last pick is highlighted: its lines twice as wide, in half the colour.
#include <cmath>

#include "base/maths/vectorgeometry.h"
#include "gui/brushes/editorbrush.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"

namespace engine {

namespace {

void Colour(const TVector4f& c, float f = 1) { glColor4f(c.x * f, c.y * f, c.z * f, c.w * f); }
void Vertex(const TVec3f& p) { glVertex3f(p.x, p.y, p.z); }
void Vertex(const TVector4f& p) { glVertex3f(p.x, p.y, p.z); }

// The twelve edges of a box in face order: the two faces, then the edges
// joining corner i to corner i + 4.
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

}  // namespace

bool TXEditorBrush::Highlighted(uint8_t mode, int axis, const TXBrushSceneObject* entry) const {
  if (pick_.PickMode == 0) return false;
  // Plane handles answer to any mode.
  if (mode != 0 && pick_.PickMode != mode) return false;
  if ((pick_.PickAxes & (1 << axis)) == 0) return false;
  return pick_.PickObject == entry;
}

void TXEditorBrush::DrawGeometry(TRenderContextInfo& ctx) {
  if (objects_.empty() || ctx.IgnoreMaterials || (Mode == 0 && !ShowBoxes)) return;
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT |
               GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  // The selection marks, each in its object's frame.
  for (const auto& entry : objects_)
    if (auto* object = dynamic_cast<TXGameObject*>(entry->Target)) {
      if (ctx.ModelViewMatrix) glLoadMatrixf(ctx.ModelViewMatrix->data());
      glMultMatrixf(object->GetAbsoluteMatrix().data());
      object->DrawSelection(ctx);
    }

  // The handles in world space.
  glDepthMask(GL_FALSE);
  if (ctx.ModelViewMatrix) glLoadMatrixf(ctx.ModelViewMatrix->data());
  int32_t index = 0;
  TXBrushFrame frame;
  while (NextFrame(index, frame)) DrawFrame(frame, CommonFrame ? nullptr : frame.Entry);

  glPopMatrix();
  glPopAttrib();
}

void TXEditorBrush::DrawFrame(const TXBrushFrame& frame, TXBrushSceneObject* entry) {
  const TVec3f& c = frame.Centre;
  const TVec3f axes[3] = {frame.AxisA, frame.AxisB, frame.AxisC};
  const TVector4f colours[3] = {AxisColorA, AxisColorB, AxisColorC};
  const TVector4f planeColours[3] = {PlaneColorAB, PlaneColorBC, PlaneColorCA};
  std::vector<TVec3f> ring;

  // A line in a colour, highlighted or not.
  const auto line = [](const TVec3f& a, const TVec3f& b, const TVector4f& colour, bool lit) {
    glLineWidth(lit ? 2.0f : 1.0f);
    Colour(colour, lit ? 0.5f : 1.0f);
    glBegin(GL_LINES);
    Vertex(a);
    Vertex(b);
    glEnd();
  };

  for (const GLenum depthFunc : {GLenum(GL_GEQUAL), GLenum(GL_LESS)}) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(depthFunc);
    glDisable(GL_BLEND);

    if (ShowBoxes) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glLineWidth(1);
      Colour(BoxColor);
      glBegin(GL_LINES);
      for (const auto& [a, b] : kBoxEdges) {
        Vertex(frame.Box[size_t(a)]);
        Vertex(frame.Box[size_t(b)]);
      }
      glEnd();
      glDisable(GL_BLEND);
    }
    if (Mode == 0) continue;

    // The plane squares (A, B), (B, C), (C, A).
    for (int n = 0; n < 3; ++n) {
      const int i = n, j = (n + 1) % 3;
      const TVec3f p1 = Vec3fAddScaled(c, axes[i], PlaneSize);
      const TVec3f p2 = Vec3fAddScaled(p1, axes[j], PlaneSize);
      const TVec3f p3 = Vec3fAddScaled(c, axes[j], PlaneSize);
      const bool litI = Highlighted(0, i, entry), litJ = Highlighted(0, j, entry);
      if (litI && litJ) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        Colour(planeColours[n]);
        glBegin(GL_QUADS);
        Vertex(c);
        Vertex(p1);
        Vertex(p2);
        Vertex(p3);
        glEnd();
        glDisable(GL_BLEND);
      }
      line(c, Vec3fAddScaled(c, axes[i], AxisLength - 0.01f), colours[i], litI);
      line(p1, p2, colours[i], litI);
      line(p2, p3, colours[j], litJ);
    }

    for (int k = 0; k < 3; ++k) {
      const TVec3f& axis = axes[k];
      const TVec3f tip = Vec3fAddScaled(c, axis, AxisLength);
      const bool lit = Highlighted(Mode, k, entry);
      const float shade = lit ? 0.5f : 1.0f;
      glLineWidth(lit ? 2.0f : 1.0f);
      if (Mode == 1) {
        // The cone: a fan from the tip over the rim, the base cap a fan
        // from a point just inside it, the rim's segments in half colour.
        RingPoints(Vec3fAddScaled(tip, axis, -ArrowLength), axis, ArrowRadius, 16, ring);
        for (const TVec3f& apex : {tip, Vec3fAddScaled(tip, axis, -(ArrowLength - ArrowCapInset))}) {
          glBegin(GL_TRIANGLE_FAN);
          glColor4f(0, 0, 0, 1);
          Vertex(apex);
          Colour(colours[k], shade);
          for (const TVec3f& p : ring) Vertex(p);
          glEnd();
        }
        Colour(colours[k], shade * 0.5f);
        glBegin(GL_LINES);
        for (size_t p = 0; p + 1 < ring.size(); p += 2) {
          Vertex(ring[p]);
          Vertex(ring[p + 1]);
        }
        glEnd();
      } else if (Mode == 2) {
        RingPoints(c, axis, AxisLength, 32, ring);
        Colour(colours[k], shade);
        glBegin(GL_LINE_STRIP);
        for (const TVec3f& p : ring) Vertex(p);
        glEnd();
      } else if (Mode == 3) {
        // A cube on the tip along the frame's axes.
        const float h = BoxSize / 2;
        TVec3f corner[8];
        for (int m = 0; m < 8; ++m) {
          TVec3f p = tip;
          for (int a = 0; a < 3; ++a) p = Vec3fAddScaled(p, Vec3fNormalize(axes[a]), (m >> a) & 1 ? h : -h);
          corner[m] = p;
        }
        static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        Colour(colours[k], shade);
        glBegin(GL_QUADS);
        for (const auto& face : kFaces)
          for (int v : face) Vertex(corner[v]);
        glEnd();
        Colour(colours[k], shade * 0.7f);
        glBegin(GL_LINES);
        for (int m = 0; m < 8; ++m)
          for (int a = 0; a < 3; ++a)
            if (!((m >> a) & 1)) {
              Vertex(corner[m]);
              Vertex(corner[m | (1 << a)]);
            }
        glEnd();
      }
    }
  }
}

}  // namespace engine
