// Line scene objects.
//
//   TKRTLineBase     the line look (colour, stipple, width, smoothing) and
//                    the GL line state around any line drawing; the
//                    selection brush, the performance view, the arrow
//                    brush and the minimap read their line settings into one
//   TKRTLinesNode    a node with a colour of its own
//   TKRTNodedLines   a list of coloured nodes and the marker drawn at each
//   TKRTLines        the line through the nodes: straight, closed, separate
//                    segments, cubic spline, Bezier curve or NURBS curve
//
// The curve modes sample Division points per node interval; a content file
// cannot ask for more than kMaxLineDivision.
#pragma once

#include <cstdint>
#include <memory>

#include "base/ground/coordinates.h"
#include "render/images/color.h"
#include "scene/tree/scenekinds.h"

namespace engine {

class TKRTParserStruct;
class TSingleList;

// ---------------------------------------------------------------------------
// TKRTLineBase

class TKRTLineBase : public TKRTImmaterialSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTLineBase)
  // White, solid, width 1, not smoothed.
  explicit TKRTLineBase(TComponent* owner = nullptr);
  ~TKRTLineBase() override;

  // From a line base: the colour's value, pattern, width and smoothing;
  // then the base Assign.
  void Assign(const TPersistent* source) override;
  // The line colour's changes are structure changes.
  void NotifyChange(TObject* sender) override;

  TKRTColor& LineColor() const { return *lineColor_; }
  // Copies the value.
  void SetLineColor(const TKRTColor& color);
  // 16-bit stipple; 0xFFFF is solid.
  uint16_t LinePattern() const { return linePattern_; }
  void SetLinePattern(uint16_t value);
  float LineWidth() const { return lineWidth_; }
  void SetLineWidth(float value);
  bool AntiAliased() const { return antiAliased_; }
  void SetAntiAliased(bool value);

  // Pushes the current, line, enable and colour-buffer attributes, then:
  // lighting off, the stipple (with alpha blending), smoothing (with alpha
  // blending) when anti-aliased, the width and the colour (blending when
  // its alpha is not 1). Every call is paired with RestoreLineState.
  void SetupLineState(TRenderContextInfo& ctx);
  // Pops what SetupLineState pushed.
  void RestoreLineState();
  // AntiAliased (False), LineColor (transparent black), LinePattern
  // (65535), LineWidth (1) and Visible (False): a missing key gives the
  // value in brackets. False without a node.
  bool LoadFromParser(const TKRTParserStruct* node);

 private:
  std::unique_ptr<TKRTColor> lineColor_;  // owned
  uint16_t linePattern_ = 0xFFFF;
  float lineWidth_ = 1;
  bool antiAliased_ = false;
};

// ---------------------------------------------------------------------------
// Nodes

class TKRTLinesNodes;

// A node of a line, coloured as its line's NodeColor when made.
class TKRTLinesNode : public TKRTNode {
 public:
  ENGINE_CLASS(TKRTLinesNode)
  explicit TKRTLinesNode(TCollection* collection);
  ~TKRTLinesNode() override;
  // The colour's value, then the coordinates.
  void Assign(const TPersistent* source) override;

  TKRTColor& Color() const { return *color_; }
  // Copies the value; the line hears of it.
  void SetColor(const TVector4f& value) { color_->SetColor(value); }

 private:
  std::unique_ptr<TKRTColor> color_;  // owned; a change tells the collection
};

// The nodes of a noded line; a change marks the line's structure changed.
class TKRTLinesNodes : public TKRTNodes {
 public:
  ENGINE_CLASS(TKRTLinesNodes)
  explicit TKRTLinesNodes(TPersistent* owner);
  TKRTLinesNode* Items(int index) const { return static_cast<TKRTLinesNode*>(TKRTNodes::Items(index)); }
  TKRTLinesNode* Add() { return static_cast<TKRTLinesNode*>(TKRTNodes::Add()); }
  void NotifyChange() override;
};

// ---------------------------------------------------------------------------
// TKRTNodedLines

// What is drawn at each node.
enum TLineNodesAspect : uint8_t { lnaInvisible, lnaAxes, lnaCube, lnaDodecahedron };
ENGINE_ENUM_NAMES(TLineNodesAspect, 4, "lnaInvisible", "lnaAxes", "lnaCube", "lnaDodecahedron")

class TKRTNodedLines : public TKRTLineBase {
 public:
  ENGINE_SCENE_OBJECT(TKRTNodedLines)
  // No nodes, blue node colour, axes markers of size 1.
  explicit TKRTNodedLines(TComponent* owner = nullptr);
  ~TKRTNodedLines() override;

  // From noded lines: the nodes, the aspect, the node colour's value and the
  // node size; then the line base Assign.
  void Assign(const TPersistent* source) override;
  // A node colour change carries the nodes still in the old node colour
  // along to the new one.
  void NotifyChange(TObject* sender) override;
  // Per axis the largest absolute node coordinate; zeros without nodes.
  void GetHalfExtentsUnscaled(TVector4f& out) const override;

  TKRTLinesNodes& Nodes() const { return *nodes_; }
  void SetNodes(const TKRTLinesNodes& nodes);
  TKRTColor& NodeColor() const { return *nodeColor_; }
  // Copies the value.
  void SetNodeColor(const TKRTColor& color);
  TLineNodesAspect NodesAspect() const { return nodesAspect_; }
  void SetNodesAspect(TLineNodesAspect value);
  float NodeSize() const { return nodeSize_; }
  // Values above 0 are stored; anything else stores 1.
  void SetNodeSize(float value);

  // Appends a node at the point's four coordinates.
  void AddNode(const TVector4f& point);
  // The node marker at (x, y, z) in colour.
  void DrawNode(TRenderContextInfo& ctx, const TVector4f& color, float x, float y, float z);

 private:
  std::unique_ptr<TKRTLinesNodes> nodes_;  // owned
  std::unique_ptr<TKRTColor> nodeColor_;   // owned
  TVector4f oldNodeColor_{0, 0, 1, 1};     // the node colour before its last change
  TLineNodesAspect nodesAspect_ = lnaAxes;
  float nodeSize_ = 1;
};

// ---------------------------------------------------------------------------
// TKRTLines

// How a line runs through its nodes.
enum TLineSplineMode : uint8_t { lsmLines, lsmCubicSpline, lsmBezierSpline, lsmNURBSCurve, lsmSegments, lsmLoop };
ENGINE_ENUM_NAMES(TLineSplineMode, 6, "lsmLines", "lsmCubicSpline", "lsmBezierSpline", "lsmNURBSCurve", "lsmSegments",
                  "lsmLoop")

enum TLinesOption : uint8_t { loUseNodeColorForLines, loColorLogicXor };
ENGINE_ENUM_NAMES(TLinesOption, 2, "loUseNodeColorForLines", "loColorLogicXor")
using TLinesOptions = uint8_t;  // bit i = option i
constexpr TLinesOptions LinesOptionBit(TLinesOption o) { return TLinesOptions(1u << unsigned(o)); }

// The most curve points per node interval a line takes.
inline constexpr int32_t kMaxLineDivision = 1000;

class TKRTLines : public TKRTNodedLines {
 public:
  ENGINE_SCENE_OBJECT(TKRTLines)
  explicit TKRTLines(TComponent* owner = nullptr);
  ~TKRTLines() override;

  // From lines: Division, SplineMode and Options; then the noded Assign.
  void Assign(const TPersistent* source) override;
  // The line (nothing with fewer than two nodes), then the node markers.
  void DrawGeometry(TRenderContextInfo& ctx) override;

  int32_t Division() const { return division_; }
  // Below 1 stores 1; above kMaxLineDivision stores that, with a log line.
  void SetDivision(int32_t value);
  TLineSplineMode SplineMode() const { return splineMode_; }
  void SetSplineMode(TLineSplineMode value);
  TLinesOptions Options() const { return options_; }
  bool HasOption(TLinesOption o) const { return options_ & LinesOptionBit(o); }
  void SetOptions(TLinesOptions value);

  // The NURBS curve's knot vector, order and sampling tolerance: drawn
  // only with an order above 0 and knots.
  TSingleList& CurveKnots() const { return *curveKnots_; }
  int32_t CurveOrder = 0;
  float CurveTolerance = 50;

 private:
  // The vertices of the line between glBegin and glEnd for the modes that
  // do not go through an evaluator.
  void EmitPoints();

  std::unique_ptr<TSingleList> curveKnots_;  // owned
  int32_t division_ = 10;
  TLineSplineMode splineMode_ = lsmLines;
  TLinesOptions options_ = 0;
};

}  // namespace engine
