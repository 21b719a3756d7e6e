// Line scene objects, as far as the selection brush and the shown movement
// paths build on them: the line look (colour, width, stipple, smoothing)
// and a line drawn through nodes in order. The line keeps the curve mode
// it is given; until the curve drawers exist every mode draws the strip
// through the nodes.
#pragma once

#include <cstdint>
#include <memory>

#include "base/coordinates.h"
#include "render/color.h"
#include "scene/scenekinds.h"

namespace engine {

class TKRTParserStruct;

class TKRTLineBase : public TKRTImmaterialSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTLineBase)
  explicit TKRTLineBase(TComponent* owner = nullptr);
  ~TKRTLineBase() override;

  TKRTColor& LineColor() const { return *lineColor_; }
  uint16_t LinePattern = 0xFFFF;  // all bits set: no stipple
  float LineWidth = 1;
  bool AntiAliased = false;

  // Pushes the GL attributes, then: lighting off, the stipple, smoothing
  // and blending when anti-aliased, the width, the colour (blending when
  // its alpha is not 1).
  void SetupLineState(TRenderContextInfo& rci);
  // Pops what SetupLineState pushed.
  void RestoreLineState();
  // AntiAliased, LineColor, LinePattern, LineWidth and Visible; False
  // without a node.
  bool LoadFromParser(const TKRTParserStruct* node);

 private:
  std::unique_ptr<TKRTColor> lineColor_;
};

// What is drawn at each node.
enum TLineNodesAspect : uint8_t { lnaInvisible, lnaAxes, lnaCube, lnaDodecahedron };
ENGINE_ENUM_NAMES(TLineNodesAspect, 4, "lnaInvisible", "lnaAxes", "lnaCube", "lnaDodecahedron")

class TKRTNodedLines : public TKRTLineBase {
 public:
  ENGINE_SCENE_OBJECT(TKRTNodedLines)
  explicit TKRTNodedLines(TComponent* owner = nullptr);
  ~TKRTNodedLines() override;
  TKRTNodes& Nodes() const { return *nodes_; }
  TLineNodesAspect NodesAspect = lnaAxes;
  // Appends a node at the point's four coordinates.
  void AddNode(const TVector4f& point);

 private:
  std::unique_ptr<TKRTNodes> nodes_;
};

// How a line runs through its nodes.
enum TLineSplineMode : uint8_t { lsmLines, lsmCubicSpline, lsmBezierSpline, lsmNURBSCurve, lsmSegments, lsmLoop };
ENGINE_ENUM_NAMES(TLineSplineMode, 6, "lsmLines", "lsmCubicSpline", "lsmBezierSpline", "lsmNURBSCurve", "lsmSegments",
                  "lsmLoop")

// A line strip through the nodes in order.
class TKRTLines : public TKRTNodedLines {
 public:
  ENGINE_SCENE_OBJECT(TKRTLines)
  using TKRTNodedLines::TKRTNodedLines;
  void DrawGeometry(TRenderContextInfo& rci) override;

  TLineSplineMode SplineMode() const { return splineMode_; }
  // Stored; the structure changes when the mode does.
  void SetSplineMode(TLineSplineMode value);

 private:
  TLineSplineMode splineMode_ = lsmLines;
};

}  // namespace engine
