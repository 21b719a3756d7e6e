// A surface z = f(x, y) sampled on a regular grid and drawn as one triangle
// strip: a height callback gives height, colour and texture coordinate per
// grid point; normals come from the neighbouring heights.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/classes/updateable.h"
#include "base/maths/vectortypes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

// The sampling of one axis: grid points Origin + k * Step within Min..Max.
class TKRTSamplingScale : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTSamplingScale)
  explicit TKRTSamplingScale(TPersistent* owner) : TKRTUpdateAbleObject(owner) {}

  float Min() const { return min_; }
  float Max() const { return max_; }
  float Origin() const { return origin_; }
  float Step() const { return step_; }
  // Max is raised to a larger Min, Min lowered to a smaller Max.
  void SetMin(float value);
  void SetMax(float value);
  void SetOrigin(float value);
  // A step of 0 or below becomes 1.
  void SetStep(float value);

  bool IsValid() const { return max_ != min_; }
  // The first grid point at or above Min.
  float StepBase() const;
  int32_t MaxStepCount() const;
  void Assign(const TPersistent* source) override;

 private:
  float min_ = 0, max_ = 0, origin_ = 0, step_ = 0.1f;
};

enum class THeightFieldColorMode : uint8_t { hfcmNone, hfcmEmission, hfcmAmbient, hfcmDiffuse, hfcmAmbientAndDiffuse };
enum class THeightFieldOption : uint8_t { hfoTextureCoordinates, hfoTwoSided };
std::string HeightFieldColorModeName(THeightFieldColorMode mode);
std::optional<THeightFieldColorMode> HeightFieldColorModeFromName(const std::string& name);

using THeightFieldGetHeightEvent =
    std::function<void(float x, float y, float& z, TVector4f& color, TTexPoint& texPoint)>;
using THeightFieldGetHeight2Event =
    std::function<void(TObject* sender, float x, float y, float& z, TVector4f& color, TTexPoint& texPoint)>;

class TKRTHeightField : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTHeightField)
  explicit TKRTHeightField(TComponent* owner = nullptr);

  TKRTSamplingScale& XSamplingScale() { return xScale_; }
  TKRTSamplingScale& YSamplingScale() { return yScale_; }
  // Kept and copied; drawing does not use them.
  TKRTSamplingScale& XSamplingScaleUnbounded() { return xScaleUnbounded_; }
  TKRTSamplingScale& YSamplingScaleUnbounded() { return yScaleUnbounded_; }

  THeightFieldColorMode ColorMode() const { return colorMode_; }
  void SetColorMode(THeightFieldColorMode value);
  bool HasOption(THeightFieldOption o) const { return options_ & (1u << unsigned(o)); }
  uint8_t Options() const { return options_; }  // bit i = option i
  void SetOptions(uint8_t value);
  void SetOnGetHeight(THeightFieldGetHeightEvent event);
  void SetOnGetHeight2(THeightFieldGetHeight2Event event);

  void Assign(const TPersistent* source) override;
  void NotifyChange(TObject* sender) override;
  void DrawGeometry(TRenderContextInfo& ctx) override;

  // Triangles of the last drawing.
  int32_t TriangleCount = 0;

 private:
  void Height(float x, float y, float& z, TVector4f& color, TTexPoint& texPoint);

  TKRTSamplingScale xScale_, yScale_, xScaleUnbounded_, yScaleUnbounded_;  // owned
  THeightFieldColorMode colorMode_ = THeightFieldColorMode::hfcmNone;
  uint8_t options_ = 1u << unsigned(THeightFieldOption::hfoTwoSided);
  THeightFieldGetHeightEvent onGetHeight_;
  THeightFieldGetHeight2Event onGetHeight2_;
};

}  // namespace engine
