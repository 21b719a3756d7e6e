/*
 * Draws a line strip through nodes with a configurable look. DrawGeometry places its vertices
 * between SetupLineState and RestoreLineState, which must be called in pairs because they push and
 * pop GL's attribute stack. Adding a node or changing the mode marks the structure changed.
 */
#include "scene/lines.h"

#include "base/tree.h"
#include "render/opengl.h"

namespace engine {

TKRTLineBase::TKRTLineBase(TComponent* owner)
    : TKRTImmaterialSceneObject(owner), lineColor_(std::make_unique<TKRTColor>(this, ColorWhite)) {}

TKRTLineBase::~TKRTLineBase() = default;

void TKRTLineBase::SetupLineState(TRenderContextInfo&) {
  // The pushed groups cover all that is changed below: the enables, the current colour, line width
  // and stipple, and the blend function, which belongs to the colour buffer group.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  if (LinePattern != 0xFFFF) {
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, LinePattern);
  } else {
    glDisable(GL_LINE_STIPPLE);
  }
  const TVector4f& c = lineColor_->Color();
  if (AntiAliased) {
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_LINE_SMOOTH);
  }
  glLineWidth(LineWidth);
  // Tested apart from smoothing: a line with alpha 0.5 has to blend even when it is not
  // anti-aliased.
  if (c.w != 1) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glColor4f(c.x, c.y, c.z, c.w);
}

void TKRTLineBase::RestoreLineState() { glPopAttrib(); }

bool TKRTLineBase::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return false;
  AntiAliased = node->ReadBoolean("AntiAliased", AntiAliased);
  TVector4f color;
  node->ReadColor("LineColor", lineColor_->Color(), color);
  lineColor_->SetColor(color);
  LinePattern = uint16_t(node->ReadInteger("LinePattern", LinePattern));
  LineWidth = node->ReadSingle("LineWidth", LineWidth);
  SetVisible(node->ReadBoolean("Visible", Visible()));
  return true;
}

TKRTNodedLines::TKRTNodedLines(TComponent* owner) : TKRTLineBase(owner), nodes_(std::make_unique<TKRTNodes>(this)) {}

TKRTNodedLines::~TKRTNodedLines() = default;

void TKRTNodedLines::AddNode(const TVector4f& point) {
  nodes_->Add()->SetAsVector(point);
  MarkStructureChanged();
}

void TKRTLines::SetSplineMode(TLineSplineMode value) {
  // Setting the mode it already has returns early, so the structure is not marked changed for
  // nothing.
  if (value == splineMode_) return;
  splineMode_ = value;
  MarkStructureChanged();
}

void TKRTLines::DrawGeometry(TRenderContextInfo& rci) {
  // A strip needs two points. Leaving before SetupLineState keeps push and pop paired.
  if (Nodes().Count() < 2) return;
  SetupLineState(rci);
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < Nodes().Count(); ++i) {
    const TKRTNode* n = Nodes().Items(i);
    glVertex3f(n->X(), n->Y(), n->Z());
  }
  glEnd();
  RestoreLineState();
}

}  // namespace engine
