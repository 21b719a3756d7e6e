/*
 * Loads fog mode, density, colour and range into OpenGL, plus the distance mode where
 * NV_fog_distance is present. ApplyFog obtains the context through a callback and settles whether
 * it must be made current, then LoadParameters issues the calls. The remembered default distance
 * mode is shared by all fog objects in the process.
 */
#include "scene/tree/fog.h"

#include "render/context/context.h"
#include "render/context/opengl.h"

namespace engine {

namespace {
// The driver's fog distance mode, read at the first fdDefault application
// and restored by later ones (one driver per process).
bool defaultDistanceKnown = false;
GLint defaultDistanceMode = 0;
}  // namespace

TKRTFogEnvironment::TKRTFogEnvironment(TPersistent* owner)
    : TKRTUpdateAbleObject(owner), fogColor_(std::make_unique<TKRTColor>(this, TVector4f{0, 0, 0, 1})) {}

TKRTFogEnvironment::~TKRTFogEnvironment() = default;

void TKRTFogEnvironment::SetFogColor(const TKRTColor* color) {
  if (color) fogColor_->SetInitialColor(color->Color());
}

void TKRTFogEnvironment::Assign(const TPersistent* source) {
  if (auto* fog = dynamic_cast<const TKRTFogEnvironment*>(source)) {
    fogColor_->SetInitialColor(fog->fogColor_->Color());
    fogStart_ = fog->fogStart_;
    fogEnd_ = fog->fogEnd_;
    fogMode_ = fog->fogMode_;
    fogDistance_ = fog->fogDistance_;
    // Notification waits until all five settings are copied, so a listener never sees a mixture of
    // old and new values.
    NotifyChange(this);
    return;
  }
  TKRTUpdateAbleObject::Assign(source);
}

void TKRTFogEnvironment::ApplyFog(bool checkContext) {
  TKRTContext* context = RenderingContext ? RenderingContext() : nullptr;
  if (!context) return;
  // Only a context made current here is released again; one that was already current stays so.
  // With checkContext false the caller must have made it current.
  if (checkContext && !context->IsCurrent()) {
    context->MakeCurrent();
    try {
      LoadParameters();
    } catch (...) {
      context->ReleaseCurrent();
      throw;
    }
    context->ReleaseCurrent();
    return;
  }
  LoadParameters();
}

void TKRTFogEnvironment::LoadParameters() const {
  switch (fogMode_) {
    case TFogMode::fmLinear:
      glFogi(GL_FOG_MODE, GL_LINEAR);
      break;
    case TFogMode::fmExp:
      glFogi(GL_FOG_MODE, GL_EXP);
      // Alpha serves as the density, so a colour with alpha 0 gives no fog in the exponential
      // modes.
      glFogf(GL_FOG_DENSITY, fogColor_->Alpha());
      break;
    case TFogMode::fmExp2:
      glFogi(GL_FOG_MODE, GL_EXP2);
      glFogf(GL_FOG_DENSITY, fogColor_->Alpha());
      break;
  }
  glFogfv(GL_FOG_COLOR, fogColor_->GetColorPointer());
  // OpenGL uses start and end in linear mode only, so loading them for the exponential modes has
  // no effect on the picture.
  glFogf(GL_FOG_START, fogStart_);
  glFogf(GL_FOG_END, fogEnd_);
  if (GLCaps.NV_fog_distance) {
    switch (fogDistance_) {
      case TFogDistance::fdDefault:
        if (!defaultDistanceKnown) {
          glGetIntegerv(GL_FOG_DISTANCE_MODE_NV, &defaultDistanceMode);
          defaultDistanceKnown = true;
        } else {
          glFogi(GL_FOG_DISTANCE_MODE_NV, defaultDistanceMode);
        }
        break;
      case TFogDistance::fdEyeRadial:
        glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_RADIAL_NV);
        break;
      case TFogDistance::fdEyePlane:
        glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_PLANE);
        break;
    }
  }
}

}  // namespace engine
