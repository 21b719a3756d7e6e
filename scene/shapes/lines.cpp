/*
 * Draws a line through a list of coloured nodes as a strip, a loop, separate segments or a curve,
 * with an optional marker at each node. TKRTLineBase holds the line's look and brackets drawing
 * with SetupLineState and RestoreLineState, TKRTNodedLines owns the nodes and draws markers, and
 * TKRTLines turns nodes into vertices. A node's colour change goes to its collection, which marks
 * the owning line's structure changed unless an update is open. DrawGeometry draws the line first,
 * restores the state, and then draws the markers.
 */
#include "scene/shapes/lines.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/files/typedlists.h"
#include "base/maths/spline.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/tree/dummycube.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTLineBase

TKRTLineBase::TKRTLineBase(TComponent* owner)
    : TKRTImmaterialSceneObject(owner), lineColor_(std::make_unique<TKRTColor>(this, ColorWhite)) {}

TKRTLineBase::~TKRTLineBase() = default;

void TKRTLineBase::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTLineBase*>(source)) {
    if (other != this) {
      lineColor_->SetColor(other->lineColor_->Color());
      SetLinePattern(other->linePattern_);
      SetLineWidth(other->lineWidth_);
      SetAntiAliased(other->antiAliased_);
    }
  }
  TKRTImmaterialSceneObject::Assign(source);
}

void TKRTLineBase::NotifyChange(TObject* sender) {
  // The colour object is recognised by its address, which holds because the setters change its
  // value and never replace the object.
  if (sender == lineColor_.get()) MarkStructureChanged();
  TKRTImmaterialSceneObject::NotifyChange(sender);
}

void TKRTLineBase::SetLineColor(const TKRTColor& color) { lineColor_->SetColor(color.Color()); }

void TKRTLineBase::SetLinePattern(uint16_t value) {
  if (value == linePattern_) return;
  linePattern_ = value;
  MarkStructureChanged();
}

void TKRTLineBase::SetLineWidth(float value) {
  if (value == lineWidth_) return;
  lineWidth_ = value;
  MarkStructureChanged();
}

void TKRTLineBase::SetAntiAliased(bool value) {
  if (value == antiAliased_) return;
  antiAliased_ = value;
  MarkStructureChanged();
}

void TKRTLineBase::SetupLineState(TRenderContextInfo&) {
  // Saves the current colour, the line width and stipple, the enable flags and the blend function,
  // all changed below. Each call needs one RestoreLineState, or the attribute stack grows.
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  // A pattern with all 16 bits set has no gaps, so it is drawn as a plain line without stippling.
  if (linePattern_ == 0xFFFF) {
    glDisable(GL_LINE_STIPPLE);
  } else {
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineStipple(1, linePattern_);
  }
  if (antiAliased_) {
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_LINE_SMOOTH);
  }
  glLineWidth(lineWidth_);
  const TVector4f& c = lineColor_->Color();
  if (c.w != 1) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4fv(&c.x);
  } else {
    // The three-component call sets alpha to 1, which is the value c.w has in this branch.
    glColor3fv(&c.x);
  }
}

void TKRTLineBase::RestoreLineState() { glPopAttrib(); }

bool TKRTLineBase::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return false;
  SetAntiAliased(node->ReadBoolean("AntiAliased", false));
  TVector4f color;
  node->ReadColor("LineColor", ColorTransparentBlack, color);
  lineColor_->SetColor(color);
  // The cast keeps the low 16 bits: 65535 is the solid pattern 0xFFFF, while 65536 would become 0.
  SetLinePattern(uint16_t(node->ReadInteger("LinePattern", 65535)));
  SetLineWidth(node->ReadSingle("LineWidth", 1));
  SetVisible(node->ReadBoolean("Visible", false));
  return true;
}

// ---------------------------------------------------------------------------
// Nodes

namespace {

// The colour new nodes of a collection take: their line's node colour.
TVector4f NewNodeColor(TCollection* collection) {
  // A collection that is not owned by a noded line gives its nodes blue, which is also the colour
  // a new line starts with.
  const auto* lines = collection ? dynamic_cast<const TKRTNodedLines*>(collection->GetOwner()) : nullptr;
  return lines ? lines->NodeColor().Color() : ColorBlue;
}

// Exact comparison is enough here, because nodes that follow the line hold an unrounded copy of
// its colour.
bool SameColor(const TVector4f& a, const TVector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

}  // namespace

TKRTLinesNode::TKRTLinesNode(TCollection* collection)
    : TKRTNode(collection), color_(std::make_unique<TKRTColor>(this, NewNodeColor(collection), [this](TObject*) {
        if (auto* nodes = dynamic_cast<TKRTLinesNodes*>(Collection())) nodes->NotifyChange();
      })) {}

TKRTLinesNode::~TKRTLinesNode() = default;

void TKRTLinesNode::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTLinesNode*>(source)) color_->SetColor(other->color_->Color());
  TKRTNode::Assign(source);
}

TKRTLinesNodes::TKRTLinesNodes(TPersistent* owner)
    : TKRTNodes(owner, [](TCollection* c) -> TCollectionItem* { return new TKRTLinesNode(c); }) {}

void TKRTLinesNodes::NotifyChange() {
  // Between BeginUpdate and EndUpdate single node changes stay silent, so a loop over many nodes
  // does not mark the line each time.
  if (UpdateCount() != 0) return;
  if (auto* owner = dynamic_cast<TKRTBaseSceneObject*>(GetOwner())) owner->MarkStructureChanged();
}

// ---------------------------------------------------------------------------
// TKRTNodedLines

TKRTNodedLines::TKRTNodedLines(TComponent* owner)
    : TKRTLineBase(owner),
      nodes_(std::make_unique<TKRTLinesNodes>(this)),
      nodeColor_(std::make_unique<TKRTColor>(this, ColorBlue)) {}

TKRTNodedLines::~TKRTNodedLines() = default;

void TKRTNodedLines::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTNodedLines*>(source)) {
    if (other != this) {
      SetNodes(*other->nodes_);
      SetNodesAspect(other->nodesAspect_);
      SetNodeColor(*other->nodeColor_);
      SetNodeSize(other->nodeSize_);
    }
  }
  TKRTLineBase::Assign(source);
}

void TKRTNodedLines::NotifyChange(TObject* sender) {
  // Nodes that still have the line's former node colour follow the change; the others keep their
  // own. With blue as the former colour, nodes blue, blue and red become green, green and red when
  // the line turns green. The former colour is replaced after the loop, since the loop compares
  // against it.
  if (sender == nodeColor_.get()) {
    const TVector4f& now = nodeColor_->Color();
    nodes_->BeginUpdate();
    for (int i = 0; i < nodes_->Count(); ++i) {
      TKRTLinesNode* node = nodes_->Items(i);
      if (SameColor(node->Color().Color(), oldNodeColor_)) node->SetColor(now);
    }
    nodes_->EndUpdate();
    oldNodeColor_ = now;
    MarkStructureChanged();
  }
  TKRTLineBase::NotifyChange(sender);
}

// Gives the largest distance from the local origin on each axis, not half the width: nodes at x =
// -3 and x = 2 give 3. Without nodes the result is zero.
void TKRTNodedLines::GetHalfExtentsUnscaled(TVector4f& out) const {
  out = {0, 0, 0, 0};
  for (int i = 0; i < nodes_->Count(); ++i) {
    const TVector4f& v = nodes_->Items(i)->AsVector();
    out.x = std::max(out.x, std::fabs(v.x));
    out.y = std::max(out.y, std::fabs(v.y));
    out.z = std::max(out.z, std::fabs(v.z));
    out.w = std::max(out.w, std::fabs(v.w));
  }
}

void TKRTNodedLines::SetNodes(const TKRTLinesNodes& nodes) {
  // Assigning the collection to itself is stopped here, before Assign would use it as both source
  // and target.
  if (&nodes == nodes_.get()) return;
  nodes_->Assign(&nodes);
  MarkStructureChanged();
}

void TKRTNodedLines::SetNodeColor(const TKRTColor& color) {
  if (&color == nodeColor_.get()) return;
  nodeColor_->SetColor(color.Color());
}

void TKRTNodedLines::SetNodesAspect(TLineNodesAspect value) {
  if (value == nodesAspect_) return;
  nodesAspect_ = value;
  MarkStructureChanged();
}

void TKRTNodedLines::SetNodeSize(float value) {
  // The size is used as a scale factor for markers, so zero and negative values become 1.
  nodeSize_ = value > 0 ? value : 1;
  MarkStructureChanged();
}

void TKRTNodedLines::AddNode(const TVector4f& point) {
  // The new node starts with the line's node colour, through NewNodeColor.
  nodes_->Add()->SetAsVector(point);
  MarkStructureChanged();
}

void TKRTNodedLines::DrawNode(TRenderContextInfo& ctx, const TVector4f& color, float x, float y, float z) {
  // The marker is drawn around its own origin; the pushed matrix keeps the shift from adding up
  // from node to node.
  glPushMatrix();
  glTranslatef(x, y, z);
  switch (nodesAspect_) {
    case lnaAxes:
      DrawAxesMarker(ctx, 0xCCCC, nodeSize_ / 2);
      break;
    case lnaCube:
      DrawWireCube(ctx, false, color, nodeSize_);
      break;
    case lnaDodecahedron: {
      constexpr TVector4f kBlack{0, 0, 0, 1}, kAmbient{0.2f, 0.2f, 0.2f, 1};
      // With a cache present the colours go through it, so that its record stays in step with
      // OpenGL; without one they are set directly.
      if (ctx.StateCache) {
        ctx.StateCache->SetMaterialColors(GL_FRONT, kBlack, kAmbient, color, kBlack, 0);
      } else {
        glMaterialfv(GL_FRONT, GL_EMISSION, &kBlack.x);
        glMaterialfv(GL_FRONT, GL_AMBIENT, &kAmbient.x);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, &color.x);
        glMaterialfv(GL_FRONT, GL_SPECULAR, &kBlack.x);
        glMateriali(GL_FRONT, GL_SHININESS, 0);
      }
      if (nodeSize_ != 1) {
        glPushMatrix();
        glScalef(nodeSize_, nodeSize_, nodeSize_);
        DrawDodecahedron();
        glPopMatrix();
      } else {
        DrawDodecahedron();
      }
      break;
    }
    case lnaInvisible:
      break;
  }
  glPopMatrix();
}

// ---------------------------------------------------------------------------
// TKRTLines

TKRTLines::TKRTLines(TComponent* owner) : TKRTNodedLines(owner), curveKnots_(std::make_unique<TSingleList>()) {}

TKRTLines::~TKRTLines() = default;

void TKRTLines::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTLines*>(source)) {
    if (other != this) {
      SetDivision(other->division_);
      SetSplineMode(other->splineMode_);
      SetOptions(other->options_);
    }
  }
  TKRTNodedLines::Assign(source);
}

void TKRTLines::SetDivision(int32_t value) {
  if (value > kMaxLineDivision) {
    LogError("Line \"" + Name + "\": Division " + std::to_string(value) + " is more than " +
             std::to_string(kMaxLineDivision) + " points a node; " + std::to_string(kMaxLineDivision) + " taken");
    // The limits come before the comparison, so asking again for too large a value logs again but
    // marks no change. A division of 1 means straight pieces, because the curve branches need at
    // least 2.
    value = kMaxLineDivision;
  }
  value = std::max(value, 1);
  if (value == division_) return;
  division_ = value;
  MarkStructureChanged();
}

void TKRTLines::SetSplineMode(TLineSplineMode value) {
  if (value == splineMode_) return;
  splineMode_ = value;
  MarkStructureChanged();
}

void TKRTLines::SetOptions(TLinesOptions value) {
  options_ = value;
  MarkStructureChanged();
}

void TKRTLines::EmitPoints() {
  TKRTLinesNodes& nodes = Nodes();
  const int n = nodes.Count();
  const bool nodeColors = HasOption(loUseNodeColorForLines);
  if (splineMode_ == lsmCubicSpline && division_ >= 2) {
    const std::unique_ptr<TCubicSpline> spline = nodes.CreateSpline();
    const float step = 1.0f / float(division_);
    // Each gap between nodes gets division_ steps, and one point closes the line: 3 nodes at a
    // division of 4 give last = 8, so 9 points.
    const int last = (n - 1) * division_;
    for (int i = 0; i <= last; ++i) {
      if (nodeColors) {
        // k is the node before the point and t the share of the way to the next. At a division of
        // 4, i = 5 gives k = 1 and t = 0.25, a quarter of the way from node 1 to node 2, and the
        // spline is evaluated at 1.25.
        const int k = i / division_;
        if (k < n - 1) {
          const TVector4f& a = nodes.Items(k)->Color().Color();
          const TVector4f& b = nodes.Items(k + 1)->Color().Color();
          const float t = float(i % division_) * step;
          const TVector4f c{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
          glColor4fv(&c.x);
        } else {
          // The final point falls on the last node, which has no successor to blend with.
          glColor4fv(nodes.Items(n - 1)->Color().GetColorPointer());
        }
      }
      float x, y, z;
      spline->EvaluateXYZ(float(i) * step, x, y, z);
      glVertex3f(x, y, z);
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const TKRTLinesNode* node = nodes.Items(i);
    if (nodeColors) glColor4fv(node->Color().GetColorPointer());
    glVertex3f(node->X(), node->Y(), node->Z());
  }
}

void TKRTLines::DrawGeometry(TRenderContextInfo& ctx) {
  TKRTLinesNodes& nodes = Nodes();
  const int n = nodes.Count();
  // One node makes no line, and its marker is not drawn either. Leaving before SetupLineState
  // keeps the attribute stack balanced.
  if (n < 2) return;
  SetupLineState(ctx);
  if (HasOption(loColorLogicXor)) {
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
  }
  bool bezier = splineMode_ == lsmBezierSpline;
  const bool nurbs = splineMode_ == lsmNURBSCurve && division_ >= 2;
  if (bezier) {
    // An evaluator takes at most GL's largest order of control points; a
    // longer line is drawn through its nodes instead.
    GLint maxOrder = 0;
    glGetIntegerv(GL_MAX_EVAL_ORDER, &maxOrder);
    if (n > maxOrder) bezier = false;
  }
  std::vector<float> positions, colors;
  if (bezier || nurbs) {
    // Tightly packed, 3 floats for a position and 4 for a colour, to match the strides given to
    // OpenGL and GLU below.
    positions.reserve(size_t(n) * 3);
    colors.reserve(size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
      const TKRTLinesNode* node = nodes.Items(i);
      positions.insert(positions.end(), {node->X(), node->Y(), node->Z()});
      const TVector4f& c = node->Color().Color();
      colors.insert(colors.end(), {c.x, c.y, c.z, c.w});
    }
  }
  if (bezier) {
    glPushAttrib(GL_EVAL_BIT);
    glEnable(GL_MAP1_VERTEX_3);
    glEnable(GL_MAP1_COLOR_4);
    // One curve takes all nodes as control points over the range 0..1, so it touches the first and
    // last node and is merely pulled towards the others. The colour map blends the node colours in
    // the same way.
    glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, n, positions.data());
    glMap1f(GL_MAP1_COLOR_4, 0, 1, 4, n, colors.data());
  }
  if (nurbs) {
    // GLU reads (knots - order) control points: a knot vector that asks for
    // more than the nodes, or for fewer than the order, is not drawn.
    const int knots = CurveKnots().Count();
    const int controls = knots - CurveOrder;
    // With order 4 and 4 nodes, 8 knots ask for 4 control points and are accepted; 10 knots would
    // ask for 6 and read past the end of positions.
    if (CurveOrder > 0 && knots > 0 && controls >= CurveOrder && controls <= n) {
      GLUnurbsObj* renderer = gluNewNurbsRenderer();
      if (renderer) {
        gluNurbsProperty(renderer, GLU_SAMPLING_TOLERANCE, CurveTolerance);
        gluNurbsProperty(renderer, GLU_DISPLAY_MODE, GLU_FILL);
        gluBeginCurve(renderer);
        gluNurbsCurve(renderer, knots, CurveKnots().List(), 3, positions.data(), CurveOrder, GL_MAP1_VERTEX_3);
        gluEndCurve(renderer);
        gluDeleteNurbsRenderer(renderer);
      }
    }
  } else {
    // Separate segments join nodes 0-1, 2-3 and so on, and OpenGL ignores an odd last node. A
    // Bezier line that fell back to its nodes becomes a strip.
    glBegin(splineMode_ == lsmSegments ? GL_LINES : splineMode_ == lsmLoop ? GL_LINE_LOOP : GL_LINE_STRIP);
    if (bezier && division_ >= 2) {
      // Steps evenly through the range of the maps, both ends included: a division of 4 gives 5
      // points at 0, 0.25, 0.5, 0.75 and 1.
      for (int i = 0; i <= division_; ++i) glEvalCoord1f(float(i) / float(division_));
    } else {
      EmitPoints();
    }
    glEnd();
  }
  glDisable(GL_COLOR_LOGIC_OP);
  // The evaluator state was pushed after the line state, so it has to be popped first. The flag is
  // the one that guarded the push.
  if (bezier) glPopAttrib();
  RestoreLineState();

  // Markers come after the line state is restored, so the line's stipple, width and disabled
  // lighting do not carry over to them.
  if (NodesAspect() != lnaInvisible) {
    glPushAttrib(GL_ENABLE_BIT);
    if (!ctx.NoBlending) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    for (int i = 0; i < n; ++i) {
      const TKRTLinesNode* node = nodes.Items(i);
      DrawNode(ctx, node->Color().Color(), node->X(), node->Y(), node->Z());
    }
    glPopAttrib();
  }
}

}  // namespace engine
