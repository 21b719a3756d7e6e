// The rectangular selection frame of the editor and the game: a line on the
// ground through sampled points whose heights come from a callback (so the
// frame follows the terrain), or a frame in screen pixels. A child line
// object carries the look and, on the ground, the points.
#pragma once

#include <functional>
#include <string>

#include "scene/shapes/lines.h"

namespace engine {

// (out height; x, y): the ground height under a point.
using TGetHeightEvent = std::function<void(float& height, float x, float y)>;

class TXSelectionBrush : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXSelectionBrush)
  explicit TXSelectionBrush(TComponent* owner = nullptr);

  TKRTLines& Lines() const { return *lines_; }
  TGetHeightEvent OnGetHeight;  // none: height 0
  // Stored A, B, D, C; drawn A, B, C, D.
  TTexPoint CornerA{}, CornerB{}, CornerD{}, CornerC{};
  float LineStep = 1;
  bool ScreenMode = false;

  // A (x1, y1), B (x2, y1), C (x2, y2), D (x1, y2) on the ground.
  void SetGroundRect(float x1, float y1, float x2, float y2);
  // The same corners in pixels from the viewport's top-left corner.
  void SetScreenRect(float x1, float y1, float x2, float y2);
  // Every corner (0, 0), ground mode, LineStep 1.
  void Reset();
  bool LoadFromFile(const std::string& fileName);
  // "LineSetup" to the lines, "LineStep" (default 1, at least 0.01).
  void LoadFromNode(const TKRTParserStruct* node);

  bool HasBlending() const override { return true; }
  // Ground mode: fills the lines' nodes along the edges.
  void DrawGeometry(TRenderContextInfo& rci) override;
  void RenderContent(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;

 private:
  TKRTLines* lines_;  // a child: owned through the scene tree
};

}  // namespace engine
