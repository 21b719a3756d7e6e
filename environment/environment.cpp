// Sections:
//   construction, references, Reset
//   frame steps
//   the sun flares and the Moon
//   files
//   what the render tree asks
//   registration
// The sky-light update and the orbits are in skylight.cpp, the map-file
// section in environmentsection.cpp.
#include "environment/environment.h"

#include <cmath>
#include <utility>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "environment/lightpatterns.h"
#include "environment/sky/air.h"
#include "environment/sky/clouds.h"
#include "environment/sky/colortables.h"
#include "environment/sky/lensflares.h"
#include "environment/sky/lightsources.h"
#include "environment/sky/particlecubes.h"
#include "environment/sky/skydome.h"
#include "render/context/opengl.h"
#include "scene/sceneclasses.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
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
  // The clock comes first because the parts wired below keep a pointer to it; the colour tables
  // and the air are handed on in the same way. These are plain borrowed pointers, so the parts
  // must not use them after the destructor has freed their targets.
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  dateTimeManager_->MakeCurrent();
  colorTableInterface_->SetDateTimeManager(dateTimeManager_.get());
  skyDome_ = CreateChild<TXSkyDome>();
  skyDome_->SetDateTimeManager(dateTimeManager_.get());
  skyDome_->ColorTableInterface = colorTableInterface_.get();
  // Asks to be told when the dome is destroyed. Notification then clears skyDome_, which is why
  // later code tests the child pointers before use. The other children are registered for the same
  // reason.
  FreeNotification(skyDome_);
  air_->SetDateTimeManager(dateTimeManager_.get());
  cloudsBlock_ = CreateChild<TXCloudsBlock>();
  cloudsBlock_->Air = air_.get();
  cloudsBlock_->DateTimeManager = dateTimeManager_.get();
  cloudsBlock_->ColorTableInterface = colorTableInterface_.get();
  FreeNotification(cloudsBlock_);
  moon_ = CreateChild<TKRTTextureLensFlare>();
  moon_->SetAutoZTest(false);
  FreeNotification(moon_);
  lensFlare_ = CreateChild<TKRTLensFlare>();
  lensFlare_->SetVisible(true);
  FreeNotification(lensFlare_);
  texturedLensFlare_ = CreateChild<TKRTTextureLensFlare>();
  texturedLensFlare_->SetVisible(false);
  texturedLensFlare_->SetAutoZTest(false);
  FreeNotification(texturedLensFlare_);
  particleCubeManager_->DateTimeManager = dateTimeManager_.get();
  particleCubeManager_->Air = air_.get();
  // The w of 0 marks a direction rather than a point.
  SetDirection({-1, 0, 0, 0});
  // Runs last because it reaches through the clock, the tables, the air and the children set up
  // above.
  Reset();
}

TXEnvironment::~TXEnvironment() {
  // The patterns are told first, while the parts still exist. The field is emptied before the
  // call, so code that comes back into the environment finds no patterns.
  if (lightPatterns_) std::exchange(lightPatterns_, nullptr)->EnvironmentFreed(this);
  dateTimeManager_.reset();
  // The exchange empties the field before the dome's destructor runs, so a Notification sent from
  // there no longer matches it. Deleting a null pointer does nothing, which covers a child that
  // was already freed elsewhere.
  delete std::exchange(skyDome_, nullptr);
  colorTableInterface_.reset();
  air_.reset();
  delete std::exchange(cloudsBlock_, nullptr);
  delete std::exchange(lensFlare_, nullptr);
  delete std::exchange(texturedLensFlare_, nullptr);
  delete std::exchange(moon_, nullptr);
  lightSourceManager_.reset();
  particleCubeManager_.reset();
}

// Syncs before handing out the manager, so a caller does not get one still tied to a scene the
// environment has left.
TXLightSourceManager& TXEnvironment::LightSourceManager() const {
  SyncScene();
  return *lightSourceManager_;
}

// The manager receives its scene at construction, but the environment can join another one later.
// Comparing on demand avoids a hook on tree changes. The method can be const because it changes
// the object behind the pointer, not the pointer itself.
void TXEnvironment::SyncScene() const {
  if (lightSourceManager_->Scene() != Scene()) lightSourceManager_->SetScene(Scene());
}

void TXEnvironment::SetHorizonRender(TKRTBaseSceneObject* horizon) {
  // Setting the same object again leaves its registration alone. Otherwise the old object is
  // unregistered before the new one is registered, and null simply detaches.
  if (horizon == horizonRender_) return;
  if (horizonRender_) RemoveFreeNotification(horizonRender_);
  horizonRender_ = horizon;
  if (horizonRender_) FreeNotification(horizonRender_);
}

void TXEnvironment::SetLightPatterns(IXLightPatternsView* patterns) {
  // No free notification covers this pointer, so whoever owns the patterns must pass null here
  // before destroying them. The colour tables hold the same pointer and are updated together with
  // it.
  lightPatterns_ = patterns;
  colorTableInterface_->SetLightPatterns(patterns);
}

void TXEnvironment::Notification(TComponent* component, TOperation operation) {
  // The component is only compared by address here, never used, since it is on its way out. Owned
  // children and the borrowed horizon are treated alike: the field becomes null and later calls
  // skip that part.
  if (operation == TOperation::opRemove) {
    if (component == horizonRender_) horizonRender_ = nullptr;
    if (component == skyDome_) skyDome_ = nullptr;
    if (component == cloudsBlock_) cloudsBlock_ = nullptr;
    if (component == lensFlare_) lensFlare_ = nullptr;
    if (component == texturedLensFlare_) texturedLensFlare_ = nullptr;
    if (component == moon_) moon_ = nullptr;
  }
  TKRTBaseSceneObject::Notification(component, operation);
}

// The two sun flares, the Moon, their file names and the particle cubes are not touched here. The
// constructor also uses this method, so a value set here overrides the field's initial value.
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
  // Leaving here skips the base step too, so the children stand still along with the clock.
  if (!Active || !Scene() || !Scene()->CurrentBuffer) return;
  // The clock moves first, so the steps after it work with this frame's time.
  dateTimeManager_->Progress(times.DeltaTime);
  air_->Step();
  if (lightPatterns_) lightPatterns_->BlendStep(times);
  TKRTBaseSceneObject::ProgressFrame(times);
}

void TXEnvironment::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  TKRTScene* scene = Scene();
  // This does not depend on EnvironmentVisible: a hidden environment still updates the scene's
  // light, and only its children go undrawn.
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
  // The order of the tests matters: patterns may be null, and target may be read only after
  // GetBlendTarget has returned true. Any failed test gives the plain clock hour.
  if (!lightPatterns_ || !lightPatterns_->IsBlending() || !lightPatterns_->GetBlendTarget(target)) return hour;
  const float t = lightPatterns_->BlendToPatternLerp();
  // With hour 8, target hour 20 and progress 0.25 this gives 8 + 12 * 0.25 = 11. With 8 and 9 at
  // 0.5 the value 8.5 becomes 8 under the default rounding mode.
  return int32_t(std::nearbyint(float(hour) + float(target.DateTimeHour - hour) * t));
}

// ---------------------------------------------------------------------------
// The sun flares and the Moon

bool TXEnvironment::GetLensFlareTextured() const { return texturedLensFlare_ && texturedLensFlare_->Visible(); }

// The choice is not stored in a field of its own: GetLensFlareTextured reads it back from the
// textured flare's visibility. Both flags are set together so that the two sun flares do not show
// at once.
void TXEnvironment::SetLensFlareTextured(bool value) {
  if (texturedLensFlare_) texturedLensFlare_->SetVisible(value);
  if (lensFlare_) lensFlare_->SetVisible(!value);
}

void TXEnvironment::ApplyLensFlareData(const TXLensFlareData& data) {
  if (!data.Loaded()) return;
  if (lensFlare_) lensFlare_->Assign(data.Flare.get());
  if (texturedLensFlare_) texturedLensFlare_->Assign(data.TexturedFlare.get());
  // BlendLensFlares looks up its starting flares by this name, so it has to change together with
  // the settings.
  lensFlareFileName_ = data.FileName;
}

void TXEnvironment::BlendLensFlares(bool crossed) {
  TXBlendTarget target;
  if (!lightPatterns_ || !lightPatterns_->IsBlending() || !lightPatterns_->GetBlendTarget(target)) return;
  const TXLensFlareData* from = lightPatterns_->FindLensFlareData(lensFlareFileName_);
  const TXLensFlareData* to = lightPatterns_->FindLensFlareData(target.LensFlareFile);
  // Both ends must be in the list and loaded before their flares are dereferenced. Otherwise the
  // sun flares keep their present look.
  if (!from || !to || !from->Loaded() || !to->Loaded()) return;
  const float t = lightPatterns_->BlendToPatternLerp();
  // Both stored definitions are passed on each call, rather than the flare's present state as the
  // starting point.
  if (lensFlare_) lensFlare_->Blend(*from->Flare, *to->Flare, t);
  if (texturedLensFlare_) texturedLensFlare_->Blend(*from->TexturedFlare, *to->TexturedFlare, crossed, t);
}

namespace {

// A flare's step at its place: its absolute matrix on the model-view.
template <class Step>
void AtPlace(TKRTBaseSceneObject& flare, Step&& step) {
  // Push and pop act on the stack of the current matrix mode, so the mode is chosen explicitly.
  // The caller's model-view matrix should hold the view, since the flare's absolute matrix is
  // multiplied onto it.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(flare.GetAbsoluteMatrix().data());
  step();
  // The step may have left another matrix mode selected. Without this line the pop could take a
  // matrix from the wrong stack.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace

void TXEnvironment::RenderFlares(TRenderContextInfo& ctx) {
  if (!EnvironmentVisible) return;
  // At most one sun flare is drawn, and the textured one wins if both are visible. Active is not
  // consulted, so flares still appear while the environment is frozen.
  if (texturedLensFlare_ && texturedLensFlare_->Visible())
    AtPlace(*texturedLensFlare_, [&] { texturedLensFlare_->PreRender(ctx); });
  else if (lensFlare_ && lensFlare_->Visible())
    AtPlace(*lensFlare_, [&] { lensFlare_->PreRender(ctx); });
  if (moon_ && moon_->Visible()) AtPlace(*moon_, [&] { moon_->PreRender(ctx); });
}

void TXEnvironment::LoadLensFlareFromFile(const std::string& name) {
  // Both flares must exist because the loader takes them by reference and fills the pair from one
  // file.
  if (name.empty() || !lensFlare_ || !texturedLensFlare_) return;
  const std::string file = DataTreeFileName(name, "The lens-flare file name");
  bool textured = false;
  if (file.empty() || !LoadLensFlareDefinitionFile(file, *lensFlare_, *texturedLensFlare_, textured)) return;
  SetLensFlareTextured(textured);
  // Keeps the name as it was passed in, not the resolved path, and only after a successful load.
  lensFlareFileName_ = name;
}

void TXEnvironment::LoadMoonFromFile(const std::string& name) {
  if (name.empty() || !moon_) return;
  const std::string file = DataTreeFileName(name, "The Moon file name");
  if (file.empty() || !FileStreamExists(file)) return;
  TKRTParserEx document;
  // Every check that can refuse the file stands before the first setter, so a refused file leaves
  // the Moon as it was.
  if (!document.LoadFromFile(file) || document.SectionCount() == 0) return;
  document.Saving = false;
  const TKRTParserStruct& root = *document.GetSection(0);
  // A key missing from the file sets the default given here; it does not keep the Moon's present
  // value.
  moon_->SetSize(root.ReadInteger("size", 50));
  moon_->SetNumSecs(root.ReadInteger("numsecs", 50));
  moon_->SetSeed(root.ReadInteger("seed", 50));
  moon_->SetAutoZTest(root.ReadBoolean("autoztest", true));
  moon_->SetVisible(root.ReadBoolean("visible", true));
  // A missing node is handed on as none: that picture is switched off.
  moon_->Image(TKRTTextureLensFlare::imGlow).LoadFromParser(root.FindPath("imgglow"));
  moon_->Image(TKRTTextureLensFlare::imRays).LoadFromParser(root.FindPath("imgrays"));
  moon_->Image(TKRTTextureLensFlare::imSecondaries).LoadFromParser(root.FindPath("imgsecondaries"));
  moonFileName_ = name;
}

// ---------------------------------------------------------------------------
// Files

void TXEnvironment::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  // The name also serves as the referrer with which Load resolves the part files. A bare stream
  // has no name, so LoadFromStream passes a fixed text instead.
  Load(*stream, name);
  fileName_ = name;
}

void TXEnvironment::LoadFromStream(TStream& stream) { Load(stream, "The environment file"); }

void TXEnvironment::Load(TStream& stream, const std::string& referrer) {
  TKRTParserEx document;
  // Nothing has been changed up to this point. From here on settings are applied one by one, with
  // no step back if a part file fails to load.
  if (!document.LoadFromStream(&stream) || document.SectionCount() == 0) return;
  document.Saving = false;
  const TKRTParserStruct& root = *document.GetSection(0);
  // Missing settings keys fall back to defaults, whereas a missing part-file key leaves that part
  // as it is. The z offsets and angles are not read here and keep their values.
  EnvironmentVisible = root.ReadBoolean("visible", true);
  Active = root.ReadBoolean("active", true);
  LensFlareSunriseHour = uint16_t(root.ReadInteger("lensflaresunrisehour", 7));
  LensFlareDawnHour = uint16_t(root.ReadInteger("lensflaredawnhour", 20));
  LensFlareOrbitRadius = root.ReadSingle("lensflareorbitradius", 100);
  // The file's Moon hours default the other way round from the object's.
  MoonSunriseHour = uint16_t(root.ReadInteger("moonsunrisehour", 7));
  MoonDawnHour = uint16_t(root.ReadInteger("moondawnhour", 20));
  MoonOrbitRadius = root.ReadSingle("moonorbitradius", 100);

  // The part files, each named inside the data tree.
  auto partFile = [&](const char* key) {
    // An empty result means either that the key is absent or that the name was refused, so the
    // callers below need just one test.
    const std::string name = root.ReadString(key, "");
    return name.empty() ? name : DataTreeFileName(name, referrer);
  };
  if (std::string file = partFile(DateTimeManagerFileKey); !file.empty()) dateTimeManager_->LoadFromFile(file);
  if (std::string file = partFile("colortableinterface.loadfromfile"); !file.empty())
    colorTableInterface_->LoadFromFile(file);
  // The child is tested as well because it can have been freed elsewhere. The clock, the air and
  // the managers are owned outright and need no such test.
  if (std::string file = partFile("skydome.loadfromfile"); !file.empty() && skyDome_) skyDome_->LoadFromFile(file);
  if (std::string file = partFile("air.loadfromfile"); !file.empty()) air_->LoadFromFile(file);
  if (std::string file = partFile("cloudsblock.loadfromfile"); !file.empty() && cloudsBlock_)
    cloudsBlock_->LoadFromFile(file);
  if (std::string file = partFile("lensflare.loadfromfile"); !file.empty()) LoadLensFlareFromFile(file);
  if (std::string file = partFile("moon.loadfromfile"); !file.empty()) LoadMoonFromFile(file);
  if (std::string file = partFile("lightsourcemanager.loadfromfile"); !file.empty()) {
    // Brings the manager to the environment's current scene before the lights are read into it.
    SyncScene();
    lightSourceManager_->LoadFromFile(file);
  }
  if (std::string file = partFile("particlecubemanager.loadfromfile"); !file.empty())
    particleCubeManager_->LoadFromFile(file);
  if (std::string file = partFile("particlecubemanager.materiallibraryinterface.loadfromfile"); !file.empty())
    particleCubeManager_->LoadMaterialLibrary(file);
  // Last, so that it overrides the choice of the lens-flare file.
  SetLensFlareTextured(root.ReadBoolean("lensflaretextured", false));
}

// ---------------------------------------------------------------------------
// What the render tree asks

void TXEnvironment::ProgressParticleCubes(const TKRTProgressTimes& times) { particleCubeManager_->Progress(times); }

void TXEnvironment::RenderParticleCubes(TRenderContextInfo& ctx) { particleCubeManager_->Render(ctx); }

bool TXEnvironment::GetShadowLight(TXShadowLight& light) {
  SyncScene();
  TKRTLightSource* shadow = lightSourceManager_->ShadowLight();
  // Without a shadow light the caller's structure stays untouched, so its contents count only when
  // the result is true.
  if (!shadow) return false;
  light.Position = shadow->AbsolutePosition();
  shadow->GetAbsoluteUp(light.Up);
  // Place and up vector come from the shadow light, but whether it shines is taken from the main
  // light. Without a main light, Shining is false and the call still succeeds.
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
