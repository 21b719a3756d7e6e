// The environment's sky-light update: once per rendered frame the game time
// becomes the scene's ambient colour, the sun's and the Moon's places on
// their orbits around the camera, the main light's colours and place, the
// fog and the back-light factor.
//
// Sections:
//   orbits (OrbitPoint, ComputeOrbitPosition)
//   UpdateSkyLight
#include <algorithm>
#include <cmath>

#include "environment/environment.h"
#include "environment/sky/clouds.h"
#include "environment/sky/colortables.h"
#include "environment/sky/lensflares.h"
#include "environment/sky/lightsources.h"
#include "environment/sky/skydome.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/fog.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"
#include "terrain/space/worldviews.h"

namespace engine {

// ---------------------------------------------------------------------------
// Orbits

TVector4f OrbitPoint(const TXOrbit& orbit, int32_t hour, int32_t minute, int32_t second) {
  constexpr float kPi = 3.1415927f;
  auto seconds = [](int32_t h, int32_t m, int32_t s) { return float(h) * 3600 + float(m) * 60 + float(s); };
  float rise = seconds(orbit.RiseHour, orbit.RiseMinute, orbit.RiseSecond);
  float set = seconds(orbit.SetHour, orbit.SetMinute, orbit.SetSecond);
  const float time = seconds(hour, minute, second);
  float phase = 0;
  if (rise > set) {
    std::swap(rise, set);
    phase = kPi;
  }
  // Over the day arc f runs from 0 at the rise to 1 at the set; from the
  // set to the next rise it runs on from 1 to 2 (the rise itself counts as
  // night: f = 2 - 1/24 there). Without a day arc every time is night.
  float f;
  if (time > rise && set > rise) {
    f = (time - rise) / (set - rise);
  } else {
    const float night = 86400 - (set - rise);
    const long double part = (time - rise + night) / night;
    f = float(part + 1 - 1.0L / 24);
  }
  const float u = 0 + (kPi - 0) * f;
  const float a = orbit.Angle * kPi / 180;
  return {std::cos(a) * std::cos(u + phase), std::cos(a) * std::sin(u + phase),
          std::sin(a) * std::sin(u) + orbit.ZOffset, 1};
}

TVector4f TXEnvironment::ComputeOrbitPosition(const TXOrbit& orbit, const TVector4f& previous) const {
  const TXDateTimeManager* clock = dateTimeManager_.get();
  if (!clock) return previous;
  const TVector4f p = OrbitPoint(orbit, clock->GetHour(), clock->GetMinute(), clock->GetSecond());
  TXBlendTarget target;
  if (!lightPatterns_ || !lightPatterns_->IsBlending() || !lightPatterns_->GetBlendTarget(target)) return p;
  // A blend moves the body along the straight line between the two points.
  const TVector4f q = OrbitPoint(orbit, target.DateTimeHour, target.DateTimeMinute, target.DateTimeSecond);
  const float t = lightPatterns_->BlendToPatternLerp();
  return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, p.w + (q.w - p.w) * t};
}

// ---------------------------------------------------------------------------
// UpdateSkyLight

namespace {

TVector4f Mix(const TVector4f& a, const TVector4f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// A fog mode byte of the tables; an unknown value fogs linearly.
TFogMode FogModeOf(uint8_t mode) { return mode <= uint8_t(TFogMode::fmExp2) ? TFogMode(mode) : TFogMode::fmLinear; }

}  // namespace

void TXEnvironment::SkyFogColors(TVector4f& front, TVector4f& back) const {
  const TXColorTableInterface& tables = *colorTableInterface_;
  TKRTLibMaterial* dome = skyDome_ ? skyDome_->LibMaterial() : nullptr;
  TKRTLibMaterial* blend = skyDome_ ? skyDome_->BlendLibMaterial : nullptr;
  const bool blendUsable = lightPatterns_ && skyDome_ && skyDome_->BlendMode && blend && blend->Tag == 1;
  const float t = lightPatterns_ ? lightPatterns_->BlendToPatternLerp() : 0;
  auto ambients = [](TKRTLibMaterial* m, TVector4f& f, TVector4f& b) {
    f = m->Material().FrontProperties().Ambient.Color();
    b = m->Material().BackProperties().Ambient.Color();
  };
  TVector4f blendFront{}, blendBack{};
  if (blendUsable) ambients(blend, blendFront, blendBack);
  if (dome && dome->Tag == 1) {
    TVector4f domeFront, domeBack;
    ambients(dome, domeFront, domeBack);
    if (blendUsable) {
      front = Mix(domeFront, blendFront, t);
      back = Mix(domeBack, blendBack, t);
    } else {
      front = tables.MaterialColor(TXTableColor::tcFog, domeFront);
      back = tables.MaterialColor(TXTableColor::tcFogBack, domeBack);
    }
  } else if (blendUsable) {
    front = Mix(tables.TimeColor(TXTableColor::tcFog), blendFront, t);
    back = Mix(tables.TimeColor(TXTableColor::tcFogBack), blendBack, t);
  } else {
    front = tables.Color(TXTableColor::tcFog);
    back = tables.Color(TXTableColor::tcFogBack);
  }
}

void TXEnvironment::UpdateSkyLight() {
  TKRTScene* scene = Scene();
  if (!scene || !scene->CurrentBuffer || !dateTimeManager_ || !colorTableInterface_ || !lightSourceManager_) return;
  SyncScene();
  TKRTSceneBuffer& buffer = *scene->CurrentBuffer;
  const TXColorTableInterface& tables = *colorTableInterface_;
  const TXLightSourceManager& lights = *lightSourceManager_;
  TKRTCamera* camera = scene->CurrentCamera ? scene->CurrentCamera : buffer.Camera();
  const TVector4f eye = camera ? camera->AbsolutePosition() : buffer.CameraAbsolutePosition;
  auto point = [](const TVector4f& v) { return TVector4f{v.x, v.y, v.z, 1}; };
  auto offsetFromEye = [&](const TVector4f& v) { return TVector4f{eye.x + v.x, eye.y + v.y, eye.z + v.z, 1}; };

  // 1. The scene's ambient light.
  buffer.AmbientColor().SetColor(tables.Color(TXTableColor::tcAmbient));

  // 2-3. The Moon and the sun: a light of their role stands for them, else
  // their orbits around the camera.
  auto place = [&](TKRTLightSource* light, const TXOrbit& orbit, float radius, TVector4f& offset) {
    if (light) {
      offset = point(light->AbsolutePosition());
    } else {
      const TVector4f p = ComputeOrbitPosition(orbit, {0, 0, 0, 1});
      offset = {p.x * radius, p.y * radius, p.z * radius, 1};
    }
  };
  TXOrbit moon;
  moon.RiseHour = MoonSunriseHour, moon.SetHour = MoonDawnHour, moon.ZOffset = MoonZOffset, moon.Angle = MoonAngle;
  place(lights.MoonLight(), moon, MoonOrbitRadius, moonOffset_);
  moonPosition_ = offsetFromEye(moonOffset_);
  TXOrbit sun;
  sun.RiseHour = LensFlareSunriseHour, sun.SetHour = LensFlareDawnHour, sun.ZOffset = LensFlareZOffset,
  sun.Angle = LensFlareAngle;
  place(lights.LensFlareLight(), sun, LensFlareOrbitRadius, sunOffset_);
  sunPosition_ = offsetFromEye(sunOffset_);
  // The Moon and both sun flares stand there.
  if (moon_) moon_->SetAbsolutePosition(moonPosition_);
  if (lensFlare_) lensFlare_->SetAbsolutePosition(sunPosition_);
  if (texturedLensFlare_) texturedLensFlare_->SetAbsolutePosition(sunPosition_);

  // 4. The main light: the sun's colours by day (the set hour is night),
  // the Moon's while the Moon is up; the Moon wins when both hold. While
  // Attached it stands at the body's offset.
  if (TKRTLightSource* main = lights.MainLight()) {
    auto shine = [&](const TVector4f& offset, TXTableColor ambient, TXTableColor diffuse, TXTableColor specular) {
      if (lights.Attached) main->SetAbsolutePosition(offset);
      main->Ambient().SetColor(tables.Color(ambient));
      main->Diffuse().SetColor(tables.Color(diffuse));
      main->Specular().SetColor(tables.Color(specular));
    };
    int32_t h = GetEffectiveHour();
    if (LensFlareSunriseHour <= h && h < LensFlareDawnHour)
      shine(sunOffset_, TXTableColor::tcLSAmbient, TXTableColor::tcLSDiffuse, TXTableColor::tcLSSpecular);
    h = GetEffectiveHour();
    if (h >= MoonSunriseHour || h < MoonDawnHour)
      shine(moonOffset_, TXTableColor::tcMoonAmbient, TXTableColor::tcMoonDiffuse, TXTableColor::tcMoonSpecular);
    if (main->LightStyle() == TLightStyle::lsParallel) {
      const TVector4f p = main->AbsolutePosition();
      main->SpotDirection().SetVector(p.x, p.y, p.z);
    }
  }

  // 5. The fog colours toward the sun and away from it: from the tables,
  // or from the ambient colours of a sky material (Tag 1), and toward the
  // blend material of a running light-pattern blend.
  TVector4f front, back;
  SkyFogColors(front, back);

  // 6. Fog distances and mode: the horizon's while it is drawn.
  TKRTFogEnvironment& fog = buffer.FogEnvironment();
  const float depthFactor = tables.Scalar(TXTableScalar::tsFogDepthFactor);
  uint8_t mode;
  auto* horizon = dynamic_cast<IXHorizonView*>(horizonRender_);
  if (horizon && horizon->IsEnabled()) {
    fog.SetFogStart(tables.Scalar(TXTableScalar::tsHFogStart));
    fog.SetFogEnd(depthFactor * (horizon->IsFogCorrecting() ? float(horizon->TerrainExtent())
                                                            : tables.Scalar(TXTableScalar::tsFogEnd)));
    mode = tables.Mode(TXTableMode::tmHFogMode);
  } else {
    fog.SetFogStart(tables.Scalar(TXTableScalar::tsFogStart));
    fog.SetFogEnd(tables.Scalar(TXTableScalar::tsFogEnd) * depthFactor);
    mode = tables.Mode(TXTableMode::tmFogMode);
  }
  if (fog.FogMode() != FogModeOf(mode)) fog.SetFogMode(FogModeOf(mode));

  // 7. How much the camera looks toward the sun, over the ground: 1 facing
  // it, 0 facing away; 0.5 with the sun straight above or below.
  TVector4f d = camera ? camera->LastDirection() : TVector4f{0, 0, -1, 0};
  d.w = 0;
  const float dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (dl > 0) d = {d.x / dl, d.y / dl, d.z / dl, 0};
  const TVector4f v{sunPosition_.x - eye.x, 0, sunPosition_.z - eye.z, 0};
  const float l = std::sqrt(v.x * v.x + v.z * v.z);
  backLightLerpFactor_ = l > 0 ? (d.x * v.x + d.z * v.z + l) / (l * 2.0f) : 0.5f;

  // 8-10. The fog colour between back and front, its density scaled, and
  // the cloud layer's fog colour the same way.
  TVector4f color = Mix(back, front, backLightLerpFactor_);
  color.w *= tables.Scalar(TXTableScalar::tsFogExpDepthFactor);
  if (cloudsBlock_)
    cloudsBlock_->CloudFogColor = Mix(tables.Color(TXTableColor::tcCloudFogBackColor),
                                      tables.Color(TXTableColor::tcCloudFogColor), backLightLerpFactor_);
  fog.FogColor().SetColor(color);

  // 11. A game camera deepens the fog by how far it sees over the map.
  if (auto* dynamic = dynamic_cast<IXDynamicFogCamera*>(camera); dynamic && dynamic->DynFogDepth()) {
    float maxDistance = 0, distance = 0, t = 0;
    dynamic->GetDynamicFogDistance(true, maxDistance, distance, t);
    const float s0 = fog.FogStart(), e0 = fog.FogEnd(), a0 = fog.FogColor().Alpha();
    const float start = s0 + (s0 * dynamic->DynFogStart() - s0) * t;
    const float end = e0 + (e0 * dynamic->DynFogEnd() - e0) * t;
    fog.SetFogStart(start);
    fog.SetFogEnd(std::max(end, start));
    fog.FogColor().SetAlpha(a0 + (a0 * dynamic->DynFogDensity() - a0) * t);
  }
}

}  // namespace engine
