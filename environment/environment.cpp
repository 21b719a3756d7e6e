// Sections:
//   construction, references, Reset
//   frame steps
//   files
//   what the render tree asks
//   registration
// The sky-light update and the orbits are in skylight.cpp.
#include "environment/environment.h"

#include <cmath>

#include "base/fileio.h"
#include "base/tree.h"
#include "environment/colortables.h"
#include "environment/lightsources.h"
#include "scene/lights.h"
#include "scene/scene.h"
#include "scene/sceneclasses.h"
#include "script/gameclock.h"

namespace engine {

// ---------------------------------------------------------------------------
// Construction, references, Reset

TXEnvironment::TXEnvironment(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      dateTimeManager_(std::make_unique<TXDateTimeManager>()),
      colorTableInterface_(std::make_unique<TXColorTableInterface>()),
      lightSourceManager_(std::make_unique<TXLightSourceManager>(Scene())) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  dateTimeManager_->MakeCurrent();
  colorTableInterface_->SetDateTimeManager(dateTimeManager_.get());
  SetDirection({-1, 0, 0, 0});
  Reset();
}

TXEnvironment::~TXEnvironment() {
  dateTimeManager_.reset();
  colorTableInterface_.reset();
  lightSourceManager_.reset();
}

TXLightSourceManager& TXEnvironment::LightSourceManager() const {
  SyncScene();
  return *lightSourceManager_;
}

void TXEnvironment::SyncScene() const {
  if (lightSourceManager_->Scene() != Scene()) lightSourceManager_->SetScene(Scene());
}

void TXEnvironment::SetHorizonRender(TKRTBaseSceneObject* horizon) {
  if (horizon == horizonRender_) return;
  if (horizonRender_) RemoveFreeNotification(horizonRender_);
  horizonRender_ = horizon;
  if (horizonRender_) FreeNotification(horizonRender_);
}

void TXEnvironment::SetLightPatterns(IXLightPatternsView* patterns) {
  lightPatterns_ = patterns;
  colorTableInterface_->SetLightPatterns(patterns);
}

void TXEnvironment::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == horizonRender_) horizonRender_ = nullptr;
  TKRTBaseSceneObject::Notification(component, operation);
}

void TXEnvironment::Reset() {
  SetVisibilityCulling(TKRTVisibilityCulling::vcNone);
  EnvironmentVisible = Active = true;
  LensFlareSunriseHour = 7;
  LensFlareDawnHour = 20;
  LensFlareOrbitRadius = 100;
  MoonSunriseHour = 20;
  MoonDawnHour = 7;
  MoonOrbitRadius = 100;
  colorTableInterface_->Reset();
  dateTimeManager_->Reset();
  lightSourceManager_->SetScene(Scene());
  fileName_.clear();
  backLightLerpFactor_ = 0;
}

// ---------------------------------------------------------------------------
// Frame steps

void TXEnvironment::ProgressFrame(const TKRTProgressTimes& times) {
  if (!Active || !Scene() || !Scene()->CurrentBuffer) return;
  dateTimeManager_->Progress(times.DeltaTime);
  if (lightPatterns_) lightPatterns_->BlendStep(times);
  TKRTBaseSceneObject::ProgressFrame(times);
}

void TXEnvironment::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  TKRTScene* scene = Scene();
  if (Active && scene && scene->CurrentBuffer) {
    scene->HoldChanges();
    UpdateSkyLight();
    scene->ReleaseChanges();
  }
  if (EnvironmentVisible) TKRTBaseSceneObject::RenderContent(ctx, renderSelf, renderChildren);
}

int32_t TXEnvironment::GetEffectiveHour() const {
  const int32_t hour = dateTimeManager_->GetHour();
  TXBlendTarget target;
  if (!lightPatterns_ || !lightPatterns_->IsBlending() || !lightPatterns_->GetBlendTarget(target)) return hour;
  const float t = lightPatterns_->BlendToPatternLerp();
  return int32_t(std::nearbyint(float(hour) + float(target.DateTimeHour - hour) * t));
}

// ---------------------------------------------------------------------------
// Files

void TXEnvironment::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  Load(*stream, name);
  fileName_ = name;
}

void TXEnvironment::LoadFromStream(TStream& stream) { Load(stream, "The environment file"); }

void TXEnvironment::Load(TStream& stream, const std::string& referrer) {
  TKRTParserEx document;
  if (!document.LoadFromStream(&stream) || document.SectionCount() == 0) return;
  document.Saving = false;
  const TKRTParserStruct& root = *document.GetSection(0);
  EnvironmentVisible = root.ReadBoolean("visible", true);
  Active = root.ReadBoolean("active", true);
  LensFlareSunriseHour = uint16_t(root.ReadInteger("lensflaresunrisehour", 7));
  LensFlareDawnHour = uint16_t(root.ReadInteger("lensflaredawnhour", 20));
  LensFlareOrbitRadius = root.ReadSingle("lensflareorbitradius", 100);
  // The file's Moon hours default the other way round from the object's.
  MoonSunriseHour = uint16_t(root.ReadInteger("moonsunrisehour", 7));
  MoonDawnHour = uint16_t(root.ReadInteger("moondawnhour", 20));
  MoonOrbitRadius = root.ReadSingle("moonorbitradius", 100);

  // The part files, each named inside the data tree. (Sky dome, air,
  // clouds, flares, Moon and particle cubes have no part here yet.)
  auto partFile = [&](const char* key) {
    const std::string name = root.ReadString(key, "");
    return name.empty() ? name : DataTreeFileName(name, referrer);
  };
  if (std::string file = partFile(DateTimeManagerFileKey); !file.empty()) dateTimeManager_->LoadFromFile(file);
  if (std::string file = partFile("colortableinterface.loadfromfile"); !file.empty())
    colorTableInterface_->LoadFromFile(file);
  if (std::string file = partFile("lightsourcemanager.loadfromfile"); !file.empty()) {
    SyncScene();
    lightSourceManager_->LoadFromFile(file);
  }
}

// ---------------------------------------------------------------------------
// What the render tree asks

bool TXEnvironment::GetShadowLight(TXShadowLight& light) {
  SyncScene();
  TKRTLightSource* shadow = lightSourceManager_->ShadowLight();
  if (!shadow) return false;
  light.Position = shadow->AbsolutePosition();
  shadow->GetAbsoluteUp(light.Up);
  const TKRTLightSource* main = lightSourceManager_->MainLight();
  light.Shining = main && main->Shining();
  light.BlendingDiffuse = colorTableInterface_->Color(TXTableColor::tcShadowBlendingDiffuse);
  light.SpaceHeightScale = colorTableInterface_->Scalar(TXTableScalar::tsSpaceHeightScale);
  return true;
}

// ---------------------------------------------------------------------------
// Registration

void RegisterEnvironmentClasses() { RegisterSceneObjectClass<TXEnvironment>(); }

}  // namespace engine
