// Line scene objects, as far as the selection brush builds on them: the
// line look (colour, width, stipple, smoothing) and a line drawn through
// nodes in order.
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

 private:
  std::unique_ptr<TKRTNodes> nodes_;
};

// A line strip through the nodes in order.
class TKRTLines : public TKRTNodedLines {
 public:
  ENGINE_SCENE_OBJECT(TKRTLines)
  using TKRTNodedLines::TKRTNodedLines;
  void DrawGeometry(TRenderContextInfo& rci) override;
};

}  // namespace engine
