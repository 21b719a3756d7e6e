// Sections:
//   construction, references, Reset
//   frame steps
//   files
//   what the render tree asks
//   registration
// The sky-light update and the orbits are in skylight.cpp.
#include "environment/environment.h"

#include <cmath>
#include <utility>

#include "base/fileio.h"
#include "base/tree.h"
#include "environment/air.h"
#include "environment/clouds.h"
#include "environment/colortables.h"
#include "environment/lightsources.h"
#include "environment/particlecubes.h"
#include "environment/skydome.h"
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
      air_(std::make_unique<TXAir>()),
      lightSourceManager_(std::make_unique<TXLightSourceManager>(Scene())),
      particleCubeManager_(std::make_unique<TXParticleCubeManager>()) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  dateTimeManager_->MakeCurrent();
  colorTableInterface_->SetDateTimeManager(dateTimeManager_.get());
  skyDome_ = CreateChild<TXSkyDome>();
  skyDome_->SetDateTimeManager(dateTimeManager_.get());
  skyDome_->ColorTableInterface = colorTableInterface_.get();
  FreeNotification(skyDome_);
  air_->SetDateTimeManager(dateTimeManager_.get());
  cloudsBlock_ = CreateChild<TXCloudsBlock>();
  cloudsBlock_->Air = air_.get();
  cloudsBlock_->DateTimeManager = dateTimeManager_.get();
  cloudsBlock_->ColorTableInterface = colorTableInterface_.get();
  FreeNotification(cloudsBlock_);
  particleCubeManager_->DateTimeManager = dateTimeManager_.get();
  particleCubeManager_->Air = air_.get();
  SetDirection({-1, 0, 0, 0});
  Reset();
}

TXEnvironment::~TXEnvironment() {
  dateTimeManager_.reset();
  delete std::exchange(skyDome_, nullptr);
  colorTableInterface_.reset();
  air_.reset();
  delete std::exchange(cloudsBlock_, nullptr);
  lightSourceManager_.reset();
  particleCubeManager_.reset();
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
  if (operation == TOperation::opRemove) {
    if (component == horizonRender_) horizonRender_ = nullptr;
    if (component == skyDome_) skyDome_ = nullptr;
    if (component == cloudsBlock_) cloudsBlock_ = nullptr;
  }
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
  if (skyDome_) skyDome_->Reset();
  air_->Reset();
  if (cloudsBlock_) cloudsBlock_->Reset();
  lightSourceManager_->SetScene(Scene());
  fileName_.clear();
  backLightLerpFactor_ = 0;
}

// ---------------------------------------------------------------------------
// Frame steps

void TXEnvironment::ProgressFrame(const TKRTProgressTimes& times) {
  if (!Active || !Scene() || !Scene()->CurrentBuffer) return;
  dateTimeManager_->Progress(times.DeltaTime);
  air_->Step();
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

  // The part files, each named inside the data tree. (Flares and the Moon
  // have no part here yet.)
  auto partFile = [&](const char* key) {
    const std::string name = root.ReadString(key, "");
    return name.empty() ? name : DataTreeFileName(name, referrer);
  };
  if (std::string file = partFile(DateTimeManagerFileKey); !file.empty()) dateTimeManager_->LoadFromFile(file);
  if (std::string file = partFile("colortableinterface.loadfromfile"); !file.empty())
    colorTableInterface_->LoadFromFile(file);
  if (std::string file = partFile("skydome.loadfromfile"); !file.empty() && skyDome_) skyDome_->LoadFromFile(file);
  if (std::string file = partFile("air.loadfromfile"); !file.empty()) air_->LoadFromFile(file);
  if (std::string file = partFile("cloudsblock.loadfromfile"); !file.empty() && cloudsBlock_)
    cloudsBlock_->LoadFromFile(file);
  if (std::string file = partFile("lightsourcemanager.loadfromfile"); !file.empty()) {
    SyncScene();
    lightSourceManager_->LoadFromFile(file);
  }
  if (std::string file = partFile("particlecubemanager.loadfromfile"); !file.empty())
    particleCubeManager_->LoadFromFile(file);
  if (std::string file = partFile("particlecubemanager.materiallibraryinterface.loadfromfile"); !file.empty())
    particleCubeManager_->LoadMaterialLibrary(file);
}

// ---------------------------------------------------------------------------
// What the render tree asks

void TXEnvironment::ProgressParticleCubes(const TKRTProgressTimes& times) { particleCubeManager_->Progress(times); }

void TXEnvironment::RenderParticleCubes(TRenderContextInfo& ctx) { particleCubeManager_->Render(ctx); }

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
