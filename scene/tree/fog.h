// Fog settings of one scene buffer and their OpenGL set-up.
//
// The buffer switches GL_FOG on or off itself (from its FogEnable switch);
// this object only loads the fog parameters. Setters store silently: a change
// reaches the screen with the next frame. Assign notifies the owner.
#pragma once

#include <functional>
#include <memory>

#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "render/images/color.h"

namespace engine {

class TKRTContext;

enum class TFogMode : uint8_t { fmLinear, fmExp, fmExp2 };
ENGINE_ENUM_NAMES(TFogMode, 3, "fmLinear", "fmExp", "fmExp2")

enum class TFogDistance : uint8_t { fdDefault, fdEyeRadial, fdEyePlane };
ENGINE_ENUM_NAMES(TFogDistance, 3, "fdDefault", "fdEyeRadial", "fdEyePlane")

class TKRTFogEnvironment : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTFogEnvironment)
  // owner is the scene buffer the fog belongs to.
  explicit TKRTFogEnvironment(TPersistent* owner);
  ~TKRTFogEnvironment() override;

  // The owning buffer's rendering context (nullptr while it has none); the
  // buffer sets this when it creates the fog.
  std::function<TKRTContext*()> RenderingContext;

  TKRTColor& FogColor() const { return *fogColor_; }
  // Copies the four components; nullptr is ignored.
  void SetFogColor(const TKRTColor* color);
  float FogStart() const { return fogStart_; }
  void SetFogStart(float v) { fogStart_ = v; }
  float FogEnd() const { return fogEnd_; }
  void SetFogEnd(float v) { fogEnd_ = v; }
  TFogMode FogMode() const { return fogMode_; }
  void SetFogMode(TFogMode v) { fogMode_ = v; }
  TFogDistance FogDistance() const { return fogDistance_; }
  void SetFogDistance(TFogDistance v) { fogDistance_ = v; }

  // From another fog environment: copies the five settings and notifies.
  void Assign(const TPersistent* source) override;

  // Loads the fog parameters into OpenGL. Nothing without a rendering
  // context; with checkContext a context that is not current is made
  // current for the call. The exponential modes take their density from
  // the fog colour's alpha.
  void ApplyFog(bool checkContext);

 private:
  void LoadParameters() const;

  std::unique_ptr<TKRTColor> fogColor_;  // owned
  float fogStart_ = 10;
  float fogEnd_ = 1000;
  TFogMode fogMode_ = TFogMode::fmLinear;
  TFogDistance fogDistance_ = TFogDistance::fdDefault;
};

}  // namespace engine
