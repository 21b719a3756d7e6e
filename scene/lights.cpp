/*
 * Loads one light record into a fixed-function GL light, expressing the light's style through the
 * position's w and the spot cut-off.
 */
#include "scene/lights.h"

#include "render/opengl.h"

namespace engine {

void SetupGLLight(uint32_t lightID, const TKRTLightRecord& light) {
  const GLenum id = lightID;
  if (light.LightStyle == TLightStyle::lsParallel) {
    const float dir[4] = {light.SpotDirection.x, light.SpotDirection.y, light.SpotDirection.z, 0};
    glLightfv(id, GL_POSITION, dir);
  } else {
    const float pos[4] = {light.Position.x, light.Position.y, light.Position.z, 1};
    glLightfv(id, GL_POSITION, pos);
  }
  glLightfv(id, GL_AMBIENT, &light.Ambient.x);
  glLightfv(id, GL_DIFFUSE, &light.Diffuse.x);
  glLightfv(id, GL_SPECULAR, &light.Specular.x);
  if (light.LightStyle != TLightStyle::lsSpot) {
    // A GL light keeps its values between calls, so a slot that last held a spot needs its cut-off
    // put back to 180, which means no cone.
    glLightf(id, GL_SPOT_CUTOFF, 180);
  } else {
    // At 180 GL applies no spot effect, so direction and exponent need not be sent.
    if (light.SpotCutOff != 180) {
      glLightfv(id, GL_SPOT_DIRECTION, &light.SpotDirection.x);
      glLightf(id, GL_SPOT_EXPONENT, light.SpotExponent);
    }
    glLightf(id, GL_SPOT_CUTOFF, light.SpotCutOff);
  }
  glLightf(id, GL_CONSTANT_ATTENUATION, light.ConstAttenuation);
  glLightf(id, GL_LINEAR_ATTENUATION, light.LinearAttenuation);
  glLightf(id, GL_QUADRATIC_ATTENUATION, light.QuadraticAttenuation);
}

}  // namespace engine
