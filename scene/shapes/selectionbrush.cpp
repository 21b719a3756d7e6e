/*
 * Draws the outline of a rectangle, either on the ground or flat on the screen, as ScreenMode
 * selects. On the ground, DrawGeometry refills the nodes of the child lines object with points
 * sampled along the edges at the height OnGetHeight reports. On the screen, RenderContent draws
 * the four corners itself and borrows only the child's line state.
 */
#include "scene/shapes/selectionbrush.h"

#include <algorithm>
#include <cmath>

#include "base/files/tree.h"
#include "render/context/opengl.h"

namespace engine {

TXSelectionBrush::TXSelectionBrush(TComponent* owner) : TKRTBaseSceneObject(owner) {
  lines_ = CreateChild<TKRTLines>();
  for (TKRTObjectStyle s :
       {TKRTObjectStyle::osDirectDraw, TKRTObjectStyle::osIgnoreDepthBuffer, TKRTObjectStyle::osNoVisibilityCulling}) {
    lines_->IncludeStyle(int(s));
    IncludeStyle(int(s));
  }
  lines_->SetNodesAspect(lnaInvisible);
  lines_->LineColor().SetColor(ColorYellow);
  SetDirection({0, 1, 0, 0});
  TVector4f p = Position().AsVector();
  p.y = 0;
  SetPosition(p);
  Reset();
}

// The corners must run around the perimeter, since both drawing paths join them in the order A, B,
// C, D; swapping two neighbours would cross the outline.
void TXSelectionBrush::SetGroundRect(float x1, float y1, float x2, float y2) {
  CornerA = {x1, y1}, CornerB = {x2, y1}, CornerC = {x2, y2}, CornerD = {x1, y2};
  ScreenMode = false;
}

void TXSelectionBrush::SetScreenRect(float x1, float y1, float x2, float y2) {
  CornerA = {x1, y1}, CornerB = {x2, y1}, CornerC = {x2, y2}, CornerD = {x1, y2};
  ScreenMode = true;
}

void TXSelectionBrush::Reset() {
  CornerA = CornerB = CornerC = CornerD = {0, 0};
  ScreenMode = false;
  LineStep = 1;
}

bool TXSelectionBrush::LoadFromFile(const std::string& fileName) {
  TKRTParserEx doc;
  if (!doc.LoadFromFile(fileName) || doc.SectionCount() == 0) return false;
  LoadFromNode(doc.GetSection(0));
  return true;
}

void TXSelectionBrush::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  lines_->LoadFromParser(node->FindPath("LineSetup"));
  // The floor keeps a zero or negative step in a file from reaching the sampling.
  LineStep = std::max(node->ReadSingle("LineStep", 1), 0.01f);
}

void TXSelectionBrush::DrawGeometry(TRenderContextInfo&) {
  const TGetHeightEvent height = OnGetHeight ? OnGetHeight : TGetHeightEvent([](float& h, float, float) { h = 0; });
  TKRTNodes& nodes = lines_->Nodes();
  nodes.BeginUpdate();
  nodes.Clear();
  auto add = [&](float x, float y) {
    float h = 0;
    height(h, x, y);
    nodes.Add()->SetAsVector({x, y, h, 0});
  };
  const TTexPoint corners[4] = {CornerA, CornerB, CornerC, CornerD};
  for (int e = 0; e < 4; ++e) {
    const TTexPoint& a = corners[e];
    const TTexPoint& b = corners[(e + 1) % 4];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float sq = dx * dx + dy * dy;
    // An edge shorter than about 0.003 gets a single node, which also avoids dividing by a zero
    // length. After Reset this holds for all four edges.
    if (sq <= 1e-5f) {
      add(a.x, a.y);
      continue;
    }
    const float length = std::sqrt(sq);
    const float step = LineStep > 1e-40f ? LineStep : length;
    const float ux = dx / length, uy = dy / length;
    // Bounded: at most a million points per edge, however small the step.
    const float count = std::min(std::ceil(length / step), 1e6f);
    // The end corner is left to the next edge, so corners are not doubled: length 2.5 with step 1
    // gives nodes at 0, 1 and 2.
    for (int i = 0; float(i) < count; ++i) {
      const float t = float(i) * step;
      if (t >= length) break;
      add(a.x + ux * t, a.y + uy * t);
    }
  }
  // The last edge stops short of its end, so the first corner is repeated to close the outline.
  add(CornerA.x, CornerA.y);
  nodes.EndUpdate();
}

void TXSelectionBrush::RenderContent(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
  if (!ScreenMode) {
    TKRTBaseSceneObject::RenderContent(rci, renderSelf, renderChildren);
    return;
  }
  if (rci.IgnoreMaterials) return;
  const TKRTSceneBuffer* buffer = Scene() ? Scene()->CurrentBuffer : nullptr;
  const float vw = float(rci.ViewportWidth), vh = float(rci.ViewportHeight);
  const float s = float(rci.RenderDPI) / 96;
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  lines_->SetupLineState(rci);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(buffer ? buffer->BaseProjectionMatrix.data() : IdentityMat4f.data());
  // Maps pixels to the -1..1 range with y pointing down. With an 800 x 600 viewport at 96 DPI,
  // pixel (0, 0) lands at (-0.9975, 0.9967), near the top left, before the base matrix applies.
  // Projection is set to identity because that matrix already sits in the modelview.
  glScalef(2 / vw, -2 / vh, 1);
  glTranslatef(s - vw / 2, s - vh / 2, 0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_LINE_STRIP);
  for (const TTexPoint& p : {CornerA, CornerB, CornerC, CornerD, CornerA}) glVertex2f(p.x, p.y);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // The attribute stack is last in, first out, so the line state has to go before the enable bits.
  // Those do not cover the depth mask, which is why it is set back by hand.
  lines_->RestoreLineState();
  glDepthMask(GL_TRUE);
  glPopAttrib();
}

}  // namespace engine
