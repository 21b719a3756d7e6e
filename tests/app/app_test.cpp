// The program's stand-in for the project: the sample scene file of the game
// folder, read for real, and the main window running it under the frame
// clock until it closes by itself after a few frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "app_fixture.h"
#include "base/files/platformhelpers.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/decals/decalchildren.h"
#include "behaviours/decals/decaltransform.h"
#include "behaviours/lifetime/delaydestroy.h"
#include "behaviours/paths/moverotatewave.h"
#include "behaviours/physics/inertia.h"
#include "content/materialinterface.h"
#include "content/tiles/cover.h"
#include "effects/animated/animatedsprite.h"
#include "effects/atmosphere/atmospherefx.h"
#include "effects/collection/pfxcollection.h"
#include "effects/collection/pfxlibrary.h"
#include "effects/fire/fire.h"
#include "effects/fountain/fountain.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/perlin.h"
#include "effects/particles/source.h"
#include "effects/shapes/sphere.h"
#include "effects/spritefx/animatedspritefx.h"
#include "effects/spritefx/spritefx.h"
#include "effects/tracer/tracer.h"
#include "effects/trail/trailfx.h"
#include "environment/environment.h"
#include "environment/hdr.h"
#include "environment/lightpatterns.h"
#include "environment/rendertree.h"
#include "environment/sky/air.h"
#include "environment/sky/clouds.h"
#include "environment/sky/lensflares.h"
#include "environment/sky/particlecubes.h"
#include "environment/sky/skydome.h"
#include "mesh/basemesh.h"
#include "objects/actors/animations.h"
#include "objects/actors/baseactor.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/renderpools.h"
#include "samplegame/sampleeffects.h"
#include "samplegame/samplescene.h"
#include "scene/tree/camera.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/decals/decalstrip.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"
#include "tests/support/test_paths.h"

using namespace engine;
namespace fs = std::filesystem;

using engine::test::InFolder;
using engine::test::kSamples;
using engine::test::RunProgramCapturing;

namespace {
// An off-screen viewer of width x height through the sample's camera, its
// context made; with the sample's background colour where asked.
void ViewSample(TKRTMemoryViewer& viewer, samplegame::TSampleScene& sample, int width, int height,
                bool background = false) {
  viewer.SetWidth(width);
  viewer.SetHeight(height);
  if (background) viewer.Buffer().SetBackgroundColor(sample.BackgroundColor);
  viewer.SetCamera(sample.Camera());
  viewer.EnsureContext();
}
}  // namespace

TEST(SampleScene, TheSamplesFolderHoldsALitTurningSolid) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  ASSERT_NE(sample.Solid(), nullptr);
  EXPECT_EQ(sample.Solid()->Corners.size(), 24u);
  // It turns through an inertia its node names, undamped, and a
  // move-rotate-wave behaviour that sets the turn from the clock.
  ASSERT_TRUE(sample.Solid()->HasBehaviours());
  ASSERT_EQ(sample.Solid()->GetBehaviours().Count(), 2);
  auto* inertia = dynamic_cast<TKRTBInertia*>(sample.Solid()->GetBehaviours().GetItem(0));
  ASSERT_NE(inertia, nullptr);
  EXPECT_EQ(inertia->TurnSpeed, 30);
  EXPECT_TRUE(inertia->RotationDamping().IsZero());
  EXPECT_EQ(sample.Solid()->TurnSpeed, 0);
  ASSERT_NE(sample.Light(), nullptr);
  EXPECT_EQ(sample.Scene().Light(0), sample.Light());
  EXPECT_EQ(sample.Light()->Name, "Sun");
  ASSERT_NE(sample.Camera(), nullptr);
  ASSERT_NE(sample.CameraTarget(), nullptr);
  EXPECT_EQ(sample.Camera()->TargetObject(), sample.CameraTarget());
  EXPECT_EQ(sample.CameraTarget()->AbsolutePosition().y, sample.Solid()->AbsolutePosition().y);
  // Beside it the tower model, with its library's materials.
  ASSERT_NE(sample.Model(), nullptr);
  EXPECT_EQ(sample.Model()->GetMeshObjects().CountTriangles(), 14);
  // The solid, the tower and the flag's stand stand in the space partition.
  ASSERT_NE(sample.Space(), nullptr);
  EXPECT_EQ(sample.Solid()->Parent(), sample.Space());
  EXPECT_EQ(sample.Model()->Parent(), sample.Space());
  // A crate stands there too, to go after 30 s of game time.
  TKRTBaseSceneObject* crate = sample.Space()->FindChild("Crate", true);
  ASSERT_NE(crate, nullptr);
  auto* delay = dynamic_cast<TXDelayDestroyBehaviour*>(crate->GetBehaviours().GetBehaviour(0));
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->DelayTime, 30);
  EXPECT_EQ(sample.Actor()->Parent()->Parent(), sample.Space());
  // The partition steps what the last frame saw: a first frame sees the
  // solid.
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 800, 600);
  viewer.Render();
  auto* wave = dynamic_cast<TXMoveRotateWaveBehaviour*>(sample.Solid()->GetBehaviours().GetItem(1));
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->TurnAngle, 20);
  ASSERT_EQ(wave->PathCount(), 1);
  EXPECT_EQ(wave->Path(0)->NodeCount(), 4);
  EXPECT_TRUE(wave->Path(0)->Looped);
  EXPECT_TRUE(wave->Path(0)->InTravel());
  // Turning is the solid's progress: the wave, which steps first, sets the
  // turn to 20 degrees a second of the clock, and the inertia adds its
  // TurnSpeed degrees a second for the frame.
  TVector4f before = sample.Solid()->Direction().AsVector();
  sample.Scene().Progress(0.5, 0.5);
  TVector4f after = sample.Solid()->Direction().AsVector();
  EXPECT_NEAR(after.y, before.y, 1e-5);
  float cosine = before.x * after.x + before.y * after.y + before.z * after.z;
  EXPECT_NEAR(std::acos(cosine) * 180 / 3.14159265f, wave->TurnAngle * 0.5f + inertia->TurnSpeed * 0.5f, 1e-2);
}

// The sample's environment shows its textured sun flare and its Moon; the
// light pattern "Day" sets the start, and a blend reaches "Dusk" (its time,
// sky and weather) after ten seconds.
TEST(SampleScene, TheFlaresAndLightPatternsOfTheSample) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  auto* environment = dynamic_cast<TXEnvironment*>(sample.Render().RenderTree().Environment());
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(environment->LensFlareFileName(), "data\\environment\\sun.lfl");
  EXPECT_TRUE(environment->GetLensFlareTextured());
  EXPECT_TRUE(environment->TexturedLensFlare()->Image(TKRTTextureLensFlare::imGlow).Enabled());
  EXPECT_EQ(environment->MoonFileName(), "data\\environment\\moon.cfg");
  EXPECT_TRUE(environment->Moon()->Image(TKRTTextureLensFlare::imGlow).Enabled());
  TXLightPatterns* patterns = sample.LightPatterns();
  ASSERT_NE(patterns, nullptr);
  EXPECT_EQ(environment->LightPatterns(), patterns);
  ASSERT_EQ(patterns->Count(), 2);
  EXPECT_EQ(environment->DateTimeManager().GetHour(), 10);
  EXPECT_TRUE(environment->CloudsBlock()->Visible());
  EXPECT_EQ(environment->SkyDome()->LibMaterial(), nullptr);  // coloured by the tables

  TKRTSceneBuffer buffer;
  sample.Scene().CurrentBuffer = &buffer;
  ASSERT_TRUE(sample.BlendToNextLightPattern());
  EXPECT_FALSE(sample.BlendToNextLightPattern());  // one blend at a time
  sample.Render().RenderTree().ProgressFrame({5, 5});
  EXPECT_FLOAT_EQ(patterns->BlendToPatternLerp(), 0.5f);
  EXPECT_TRUE(environment->SkyDome()->BlendMode);
  EXPECT_EQ(environment->GetEffectiveHour(), 14);  // half-way from 10 to 19: 14.5 to the even 14
  sample.Render().RenderTree().ProgressFrame({5, 10});
  EXPECT_FALSE(patterns->IsBlending());
  EXPECT_EQ(environment->DateTimeManager().GetHour(), 19);
  ASSERT_NE(environment->SkyDome()->LibMaterial(), nullptr);
  EXPECT_EQ(environment->SkyDome()->LibMaterial()->Name(), "DuskSky");
  EXPECT_EQ(environment->Air().Weather(), 80);
  sample.Scene().CurrentBuffer = nullptr;
}

// The sample's HDR settings: "Day" and the two-sided "Dusk" with its colour
// curve, selected by the light patterns; a blend toward "Dusk" moves the
// chain half-way after five seconds. The sample's own blur text replaces
// the built-in one.
TEST(SampleScene, TheHDRSettingsFollowTheLightPatterns) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  TXPHDRCollection* settings = sample.HDRSettings();
  ASSERT_NE(settings, nullptr);
  TXPHDR& chain = sample.Render().RenderTree().PHDR();
  EXPECT_EQ(chain.PHDRCollection(), settings);
  ASSERT_EQ(settings->Count(), 2);
  EXPECT_EQ(settings->CurrentHDRIndex(), 0);  // the pattern "Day"
  const TXPHDRItem& dusk = *settings->ItemAt(1);
  EXPECT_TRUE(dusk.TwoSideHDREnabled);
  EXPECT_EQ(dusk.SecondHDRIndex, 0);
  EXPECT_NE(chain.MaterialLibrary().FindLibMaterial(dusk.GammaTexName()), nullptr);
  EXPECT_NE(chain.GaussShader->GetFPProgram().find("straight"), std::string::npos);
  EXPECT_FLOAT_EQ(chain.ToneMapShader->ToneBlurOpacity, 0.3f);

  TKRTSceneBuffer buffer;
  sample.Scene().CurrentBuffer = &buffer;
  ASSERT_TRUE(sample.BlendToNextLightPattern());
  sample.Render().RenderTree().ProgressFrame({5, 5});
  // Facing the sun or not, "Dusk" is a blend of itself and "Day".
  settings->ApplyFrameSettings(true, 1);
  EXPECT_FLOAT_EQ(chain.ToneMapShader->ToneBlurOpacity, (0.3f + 0.45f) / 2);
  EXPECT_FLOAT_EQ(chain.ToneMapShader->GammaFade, 0);  // the curve of "Dusk" starts
  sample.Render().RenderTree().ProgressFrame({5, 10});
  EXPECT_EQ(settings->CurrentHDRIndex(), 1);
  sample.Scene().CurrentBuffer = nullptr;
}

// The tower's walls face outwards: drawn from the scene's camera with back
// faces culled, the feet of its front and right walls hide what lies behind
// them (the frame without the tower shows that). Walls wound inwards would
// be culled there, and the floorless tower would show the ground behind.
// The sample's environment brings its sky, weather, clouds and sediment,
// each from its own file with its pictures.
TEST(SampleScene, TheSkyWeatherCloudsAndSedimentOfTheSample) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  auto* environment = dynamic_cast<TXEnvironment*>(sample.Render().RenderTree().Environment());
  ASSERT_NE(environment, nullptr);
  const TXSkyDome& sky = *environment->SkyDome();
  EXPECT_TRUE(sky.DomeVisible);
  EXPECT_EQ(sky.DownSkyDomeBand.StartAngle(), -90);
  EXPECT_NE(sky.MaterialLibrary().FindLibMaterial("DaySky"), nullptr);
  EXPECT_TRUE(sky.Stars().Visible);
  EXPECT_TRUE(environment->Air().WeatherRandom);
  EXPECT_EQ(environment->Air().Weather(), 70);
  const TXCloudsBlock& clouds = *environment->CloudsBlock();
  EXPECT_EQ(clouds.CloudsCollection().Count(), 8);
  EXPECT_NE(clouds.MaterialLibraryInterface().FindLibMaterial("GreyCloud"), nullptr);
  EXPECT_FALSE(clouds.CandidateList(clouds.Season(), 70).empty());
  TXParticleCube* sediment = environment->ParticleCubeManager().FindByName("sediment");
  ASSERT_NE(sediment, nullptr);
  ASSERT_EQ(sediment->ParticleCollection().Count(), 2);
  EXPECT_TRUE(sediment->TypeExists(*sediment->ParticleCollection().Items(0)));   // rain in June
  EXPECT_FALSE(sediment->TypeExists(*sediment->ParticleCollection().Items(1)));  // no snow
  EXPECT_NE(environment->ParticleCubeManager().MaterialLibraryInterface().FindLibMaterial("RainDrop"), nullptr);
}

TEST(SampleScene, TheTowerShowsTheOutsideOfItsWalls) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  ASSERT_NE(sample.Model(), nullptr);
  // The grass at the walls' foot would stand in front of the points looked
  // at: the terrain's cover is off here.
  ASSERT_NE(sample.Terrain(), nullptr);
  sample.Terrain()->HeightField()->CoverEnabled = false;
  constexpr int kWidth = 800, kHeight = 600;  // the main window's size: the camera's view depends on it
  TKRTMemoryViewer viewer;
  viewer.SetWidth(kWidth);
  viewer.SetHeight(kHeight);
  viewer.Buffer().SetBackgroundColor(sample.BackgroundColor);
  ASSERT_TRUE(viewer.Buffer().FaceCulling());
  viewer.SetCamera(sample.Camera());
  viewer.EnsureContext();
  auto frame = [&] {
    viewer.Render();
    return viewer.Buffer().CreateSnapshot();
  };
  const auto withTower = frame();
  sample.Model()->SetVisible(false);
  const auto without = frame();
  // Row 0 of a snapshot is the bottom row, as in window coordinates.
  auto pixel = [](const auto& shot, int x, int y) {
    return shot->Data() + (size_t(y) * size_t(shot->Width()) + size_t(x)) * 4;
  };
  auto sameColor = [](const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > 8) return false;
    return true;
  };

  // Points in the tower's own space (a 1 x 1.5 x 1 block standing on y = 0
  // around its axis), a little above the foot of each wall.
  struct Case {
    const char* wall;
    TVector4f point;
  } cases[] = {{"front", {0, 0.1f, 0.5f, 1}}, {"right", {0.5f, 0.1f, 0, 1}}};
  const TMat4f& toWorld = sample.Model()->GetAbsoluteMatrix();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wall);
    const TVector4f screen = viewer.Buffer().WorldToScreen(Vec4fTransform(c.point, toWorld));
    const int x = int(screen.x), y = int(screen.y);
    ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << "," << y;
    EXPECT_FALSE(sameColor(pixel(withTower, x, y), pixel(without, x, y)))
        << "the wall at " << x << "," << y << " is not drawn";
  }
}

// The sun lights the tower's walls on its side; the walls in the shade
// keep the sky's light, dim but not black. In the morning the sun stands
// in the east and lights the right wall; in the afternoon it stands in the
// west and the right wall lies in the shade like the front wall, which the
// sun's path (east to west over the top) never meets. Normals pointing
// into the tower would light the walls the other way round.
TEST(SampleScene, TheTowersWallsAreLitOnTheSunsSide) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  ASSERT_NE(sample.Model(), nullptr);
  ASSERT_NE(sample.Terrain(), nullptr);
  sample.Terrain()->HeightField()->CoverEnabled = false;
  auto* environment = dynamic_cast<TXEnvironment*>(sample.Render().RenderTree().Environment());
  ASSERT_NE(environment, nullptr);
  constexpr int kWidth = 800, kHeight = 600;  // the main window's size: the camera's view depends on it
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, kWidth, kHeight);
  // A point half way up each wall the camera sees, in the tower's space.
  const TMat4f& toWorld = sample.Model()->GetAbsoluteMatrix();
  const TVector4f front = Vec4fTransform(TVector4f{0, 0.75f, 0.5f, 1}, toWorld),
                  right = Vec4fTransform(TVector4f{0.5f, 0.75f, 0, 1}, toWorld);
  constexpr int kNotBlack = 150;  // the sum of red, green and blue
  struct Case {
    int hour;
    bool rightInSun;
  } cases[] = {{10, true}, {17, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":00");
    environment->DateTimeManager().SetHour(c.hour);
    viewer.Render();  // the sun goes where the game time has it
    viewer.Render();
    EXPECT_EQ(sample.Light()->AbsolutePosition().x > 0, c.rightInSun) << "the sun is on the other side";
    const auto shot = viewer.Buffer().CreateSnapshot();
    auto brightness = [&](const TVector4f& point) {
      const TVector4f s = viewer.Buffer().WorldToScreen(point);
      const int x = int(s.x), y = int(s.y);
      if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) {
        ADD_FAILURE() << "the wall is out of view at " << x << "," << y;
        return 0;
      }
      const uint8_t* px = shot->Data() + (size_t(y) * size_t(shot->Width()) + size_t(x)) * 4;
      return px[0] + px[1] + px[2];
    };
    const int frontLight = brightness(front), rightLight = brightness(right);
    EXPECT_GT(frontLight, kNotBlack);
    EXPECT_GT(rightLight, kNotBlack);
    if (c.rightInSun)
      EXPECT_GT(rightLight, frontLight * 5 / 4) << "front " << frontLight;
    else
      EXPECT_LT(rightLight, frontLight * 5 / 4) << "front " << frontLight;
  }
}

// Beside the tower the flag waves: the MD2 flag played through its "wave"
// range, stepped by the scene's progress and drawn in its red material,
// between two frames as well as on one.
TEST(SampleScene, TheFlagWavesBesideTheTower) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  TXBaseActor* flag = sample.Actor();
  ASSERT_NE(flag, nullptr);
  ASSERT_NE(flag->Animations(), nullptr);
  EXPECT_EQ(flag->Animations()->Count(), 2);
  EXPECT_EQ(flag->FrameCount(), 2);
  EXPECT_EQ(flag->StartFrame(), 0);
  EXPECT_EQ(flag->EndFrame(), 1);
  EXPECT_EQ(flag->AnimationMode, TActorAnimationMode::aamLoop);
  EXPECT_EQ(flag->FrameInterpolation, TActorFrameInterpolation::afpLinear);
  ASSERT_EQ(flag->Interval, 400);
  // The sample's rain would cross the cloth at random places.
  auto* environment = dynamic_cast<TXEnvironment*>(sample.Render().RenderTree().Environment());
  ASSERT_NE(environment, nullptr);
  environment->ParticleCubeManager().Visible = false;
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 800, 600, true);
  // The partition steps what the last frame saw: a first frame sees the
  // flag.
  viewer.Render();
  sample.Scene().Progress(0.6, 0.6);  // one and a half frames
  EXPECT_EQ(flag->CurrentFrame(), 1);
  EXPECT_NEAR(flag->CurrentFrameDelta, 0.5f, 1e-5);
  sample.Scene().Progress(0.4, 1.0);  // round the loop
  EXPECT_EQ(flag->CurrentFrame(), 0);
  EXPECT_NEAR(flag->CurrentFrameDelta, 0.5f, 1e-5);

  // The middle of the cloth, in the scene, on the screen (the view is set
  // by a first render).
  viewer.Render();
  const TVector4f middle = Vec4fTransform({0.5f, 0.3f, 0, 1}, flag->Parent()->GetAbsoluteMatrix());
  const TVector4f screen = viewer.Buffer().WorldToScreen(middle);
  const int x = int(screen.x), y = int(screen.y);
  ASSERT_TRUE(x >= 0 && x < 800 && y >= 0 && y < 600) << x << "," << y;
  auto pixel = [&] {
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    const uint8_t* p = shot->Data() + (size_t(y) * size_t(shot->Width()) + size_t(x)) * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  for (float delta : {0.5f, 0.0f}) {
    SCOPED_TRACE(delta);
    flag->CurrentFrameDelta = delta;
    const auto cloth = pixel();
    EXPECT_GT(cloth[0], 2 * cloth[1]) << "red cloth";
    EXPECT_GT(cloth[0], 60);
  }
  flag->Parent()->SetVisible(false);
  const auto behind = pixel();
  EXPECT_LT(behind[0], 2 * behind[1]) << "no cloth";
}

// Right of the pond a row of flags: proxies of one library actor, each in
// its own phase and banner, the far ones on the actor's coarser level.
TEST(SampleScene, ARowOfFlagsWavesThroughProxiesOfOneActor) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  ASSERT_NE(sample.ActorLibrary(), nullptr);
  TXLODActorLibItem* entry = sample.ActorLibrary()->FindLibItem("men_flag");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->GetLODActorLoaded());
  const std::vector<TXLODProxyActor*>& flags = sample.Flags();
  ASSERT_EQ(flags.size(), 5u);
  for (size_t i = 0; i < flags.size(); ++i) {
    EXPECT_EQ(flags[i]->LODActor(), entry->GetLODActor()) << i;
    EXPECT_EQ(flags[i]->GetMaterialName(), i % 2 ? "BannerBlue" : "BannerRed") << i;
    EXPECT_EQ(flags[i]->GetCurrentAnimationName(), "wave") << i;
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(flags[i]->CurrentFrame() == flags[j]->CurrentFrame() &&
                   flags[i]->CurrentFrameDelta == flags[j]->CurrentFrameDelta)
          << "flags " << j << " and " << i << " wave in step";
  }
  auto* environment = dynamic_cast<TXEnvironment*>(sample.Render().RenderTree().Environment());
  ASSERT_NE(environment, nullptr);
  environment->ParticleCubeManager().Visible = false;
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 800, 600, true);
  viewer.Render();
  // Every flag moves on by the time it is drawn: half a frame of 400 ms.
  std::vector<float> before;
  for (TXLODProxyActor* flag : flags) before.push_back(float(flag->CurrentFrame()) + flag->CurrentFrameDelta);
  sample.Scene().Progress(0.2, 0.2);
  viewer.Render();
  for (size_t i = 0; i < flags.size(); ++i) {
    const float now = float(flags[i]->CurrentFrame()) + flags[i]->CurrentFrameDelta;
    EXPECT_NEAR(std::fmod(now - before[i] + 2, 2.0f), 0.5f, 1e-4) << i;
  }
  EXPECT_EQ(flags.front()->LODIndex, 0);
  EXPECT_EQ(flags.back()->LODIndex, 1);

  // The first two flags' cloth in their banners' colours.
  const auto shot = viewer.Buffer().CreateSnapshot();
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TVector4f middle = Vec4fTransform({0.5f, 0.3f, 0, 1}, flags[i]->Parent()->GetAbsoluteMatrix());
    const TVector4f screen = viewer.Buffer().WorldToScreen(middle);
    const int x = int(screen.x), y = int(screen.y);
    ASSERT_TRUE(x >= 0 && x < 800 && y >= 0 && y < 600) << x << "," << y;
    const uint8_t* p = shot->Data() + (size_t(y) * size_t(shot->Width()) + size_t(x)) * 4;
    if (i == 0)
      EXPECT_GT(p[0], 2 * p[2]) << "red: " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    else
      EXPECT_GT(p[2], 2 * p[0]) << "blue: " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  }
}

// Left of the solid three standards of the Men stand on the terrain, game
// objects set up from their class: the library's flag actor in banner
// cloth, waving; their state machine makes them hang still and wave again
// by turns.
TEST(SampleScene, ThreeStandardsStandOnTheTerrainAndWaveByTurns) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  const std::vector<TXGameObject*>& standards = sample.GameObjects();
  ASSERT_EQ(standards.size(), 3u);
  TXTerrain* terrain = sample.Terrain();
  ASSERT_NE(terrain, nullptr);
  TXLODActor* flag = sample.ActorLibrary()->FindLibItem("men_flag")->GetLODActor();
  for (TXGameObject* standard : standards) {
    SCOPED_TRACE(standard->Name);
    EXPECT_TRUE(standard->IsSetUp());
    EXPECT_TRUE(standard->IsWorldObject());
    EXPECT_EQ(standard->Parent(), sample.Space());
    EXPECT_EQ(standard->GetBaseName(), "Standard");
    EXPECT_EQ(standard->GetLODActor(), flag);
    const TVector4f& p = standard->Position().AsVector();
    EXPECT_FLOAT_EQ(p.y, terrain->GetHeightAt(p.x, -p.z));
    EXPECT_TRUE(standard->GetMaterialName() == "BannerRed" || standard->GetMaterialName() == "BannerBlue")
        << standard->GetMaterialName();
    EXPECT_EQ(standard->GetAnimationName(), "wave");
    EXPECT_EQ(standard->GetStateName(), "Flutter");
    // Its class gives it a rune circle of the sample's decal templates.
    auto* runes = dynamic_cast<TXDecalChildrenBehaviour*>(
        standard->GetBehaviours().GetByClass(TXDecalChildrenBehaviour::StaticItemClass()));
    ASSERT_NE(runes, nullptr);
    ASSERT_EQ(runes->Count(), 1);
    TXDecal* rune = runes->GetEntry(0)->Decal.Get();
    EXPECT_EQ(rune->Material().LibMaterialName(), "Rune");
    EXPECT_EQ(rune->Tag, standard);
    EXPECT_EQ(sample.Decals()->IndexOfDecal(rune) >= 0, true);
  }
  // Ten seconds of frames: each standard's machine runs every two seconds
  // of game time and turns its animation over each time. The partition
  // steps the objects of the sectors its last pass found visible.
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  viewer.Render();
  std::vector<int> switches(standards.size());
  std::vector<std::string> last(standards.size(), "wave");
  double now = 0;
  for (int frame = 0; frame < 40; ++frame) {
    now += 0.25;
    sample.Scene().Progress(0.25, now);
    for (size_t i = 0; i < standards.size(); ++i) {
      const std::string name = standards[i]->GetAnimationName();
      ASSERT_TRUE(name == "wave" || name == "still") << name;
      switches[i] += name != last[i];
      last[i] = name;
    }
  }
  for (size_t i = 0; i < standards.size(); ++i) EXPECT_GE(switches[i], 2) << i;
  // The rune circles lie under their standards.
  for (TXGameObject* standard : standards) {
    auto* runes = dynamic_cast<TXDecalChildrenBehaviour*>(
        standard->GetBehaviours().GetByClass(TXDecalChildrenBehaviour::StaticItemClass()));
    const TVector4f d = runes->GetEntry(0)->Decal.Get()->Position().AsVector();
    EXPECT_FLOAT_EQ(d.x, standard->Position().X());
    EXPECT_FLOAT_EQ(d.z, standard->Position().Z());
  }
}

// Right of the solid the pond's four water cells of the "Lake" type lie
// on the ground, drawn through the partition's water pool: where they are
// the frame is blue, where the ground shows through it is green.
TEST(SampleScene, ThePondShowsWater) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  ASSERT_NE(sample.Water(), nullptr);
  EXPECT_EQ(sample.Water()->GetCurrentWaterName(), "Lake");
  ASSERT_NE(sample.Water()->PoolItem(), nullptr);
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  // The middle of the pond (cells from x 1 to 3 and z -1 to 1).
  auto at = [&] {
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    const TVector4f s = viewer.Buffer().WorldToScreen(TVector4f{2, 0, 0, 1});
    EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x < 400 && s.y < 300) << s.x << "," << s.y;
    const uint8_t* px = shot->Data() + (size_t(s.y) * size_t(shot->Width()) + size_t(s.x)) * 4;
    return std::array<int, 3>{px[0], px[1], px[2]};
  };
  const auto water = at();
  EXPECT_GT(water[2], water[0] + 30) << "blue water";
  EXPECT_GT(water[2], water[1]);
  EXPECT_EQ(SpaceFrameStatistics().WaterCells, 4);
  sample.Water()->PoolItem()->SetMaxDist(0.1f);  // the cells are now too far to draw
  const auto ground = at();
  EXPECT_GT(ground[1], ground[2]) << "green ground";
}

// A campfire burns on the farmyard patch: a fire effect bound by name to
// the manager of the sample's effect file, drawn by the render tree's fire
// renderer, brightening the pixels above its carrier once flames are born.
TEST(SampleScene, ACampfireBurnsOnTheFarmyard) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  ASSERT_NE(sample.Effects(), nullptr);
  auto* manager = dynamic_cast<TKRTFireFXManager*>(sample.Effects()->FindManager("CAMPFIRE"));
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Renderer(), sample.Render().RenderTree().FireFXRenderer());
  EXPECT_EQ(manager->MaxParticles(), 96);
  ASSERT_FALSE(sample.Effects()->Carriers().empty());
  TKRTBaseSceneObject* carrier = sample.Effects()->Carriers()[0];
  EXPECT_EQ(carrier->Name, "Campfire");
  TKRTBFireFX* fire = FindFXOn<TKRTBFireFX>(*carrier, "campfire");
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->Manager(), manager);

  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  // The red of a small window just above the carrier.
  auto glow = [&] {
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    TVector4f at = carrier->AbsolutePosition();
    at.y += 0.15f;
    const TVector4f s = viewer.Buffer().WorldToScreen(at);
    EXPECT_TRUE(s.x >= 4 && s.y >= 4 && s.x < 396 && s.y < 296) << s.x << "," << s.y;
    int red = 0;
    for (int y = int(s.y) - 4; y <= int(s.y) + 4; ++y)
      for (int x = int(s.x) - 4; x <= int(s.x) + 4; ++x)
        red += shot->Data()[(size_t(y) * size_t(shot->Width()) + size_t(x)) * 4];
    return red;
  };
  const int cold = glow();
  EXPECT_EQ(manager->ParticleCount(), 0);
  for (int i = 1; i <= 20; ++i) {
    manager->ProgressFrame({0.05, 0.05 * i});
    viewer.Render();
  }
  EXPECT_GT(manager->ParticleCount(), 5);
  EXPECT_GT(glow(), cold + 300);
}

// Given the game's own effect collection and templates (as ./run hands it
// the project's), the scene makes its effects from them under their keys,
// and none while the collection is off (the profile's "PFX" False).
TEST(SampleScene, EffectsComeFromTheGamesCollectionAndStayOutWhileItIsOff) {
  InFolder in(kSamples);
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "on" : "off");
    TXMaterialLibraryInterface pictures;
    pictures.SetFileNameMaterialLibrary("data\\effects\\pfxmaterials.txt");
    TXPFXCollection collection;
    collection.SetMaterialInterface(&pictures);
    collection.LoadFromFile("data\\effects\\pfx.cfg");
    collection.SetEnabled(enabled);
    TXPFXSourceLibrary library;
    library.SetPFXCollection(&collection);
    library.LoadFromFile("data\\effects\\effectlib.cfg");
    ASSERT_EQ(library.Count(), 9);
    samplegame::TSampleScene sample;
    sample.SetEffectLibraries(&collection, &library);
    std::string error;
    ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
    EXPECT_EQ(sample.Effects()->Collection(), &collection);
    ASSERT_FALSE(sample.Effects()->Carriers().empty());
    ASSERT_FALSE(sample.GameObjects().empty());
    auto* campfire = FindFXOn<TKRTBFireFX>(*sample.Effects()->Carriers()[0], "Campfire");
    auto* beacon = FindFXOn<TKRTBAnimatedSpriteFX>(*sample.GameObjects()[0], "Beacon");
    if (enabled) {
      ASSERT_TRUE(campfire && beacon);
      EXPECT_EQ(campfire->Manager(), collection.FindByName("Campfire")->Manager());
      EXPECT_EQ(beacon->Manager(), collection.FindByName("Beacons")->Manager());
      EXPECT_EQ(beacon->AnimNameOnly, "wave") << "the template's settings";
      EXPECT_EQ(sample.Effects()->Bolts().size(), 1u);
    } else {
      EXPECT_EQ(campfire, nullptr);
      EXPECT_EQ(beacon, nullptr);
      EXPECT_TRUE(sample.Effects()->Bolts().empty());
      EXPECT_TRUE(sample.Effects()->ObjectEffects().empty());
    }
  }
}

// Smoke rises at the pond's edge: a particle source bound by name to the
// sample's Perlin manager (exactly the file's two life stages) puffs a
// burst when the scene loads and a stream as the scene advances, which the
// render tree's particle renderer draws, lightening the pixels above it.
TEST(SampleScene, SmokeRisesAtThePond) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  auto* smoke = dynamic_cast<TKRTPerlinPFXManager*>(sample.Effects()->FindManager("Smoke"));
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->LifeColors().Count(), 2);
  EXPECT_EQ(smoke->Renderer(), sample.Render().RenderTree().PerlinFXRenderer());
  TKRTBaseSceneObject* carrier = sample.Effects()->Carriers().at(1);
  TKRTSourcePFXEffect* source = FindFXOn<TKRTSourcePFXEffect>(*carrier, "smoke");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Manager(), smoke);
  EXPECT_EQ(smoke->ParticleCount(), 12);  // the file's burst

  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  auto brightness = [&] {
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    TVector4f at = carrier->AbsolutePosition();
    at.y += 0.6f;
    const TVector4f s = viewer.Buffer().WorldToScreen(at);
    int sum = 0;
    for (int y = int(s.y) - 6; y <= int(s.y) + 6; ++y)
      for (int x = int(s.x) - 6; x <= int(s.x) + 6; ++x) {
        const uint8_t* p = shot->Data() + (size_t(y) * size_t(shot->Width()) + size_t(x)) * 4;
        sum += p[0] + p[1] + p[2];
      }
    return sum;
  };
  smoke->Particles().Clear();
  const int clear = brightness();
  double t = 0;
  for (int i = 0; i < 40; ++i) {
    t += 0.05;
    sample.Scene().Progress(0.05, t);
    smoke->ProgressFrame({0.05, t});
  }
  EXPECT_GT(smoke->ParticleCount(), 15);
  float highest = 0;
  for (int i = 0; i < smoke->ParticleCount(); ++i) highest = std::max(highest, smoke->Particles().Get(i)->Position.y);
  EXPECT_GT(highest, carrier->AbsolutePosition().y + 0.5f);
  EXPECT_GT(brightness(), clear + 500);
}

// A beacon flickers above the fire: an animated sprite looping through the
// eight frames of the sample's sheet at twelve a second, its sheet found in
// its own library, its colour pulsing through a looping time line.
TEST(SampleScene, ABeaconFlickersAboveTheFire) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  ASSERT_EQ(sample.Effects()->Sprites().size(), 1u);
  TKRTAnimatedSprite* beacon = sample.Effects()->Sprites()[0];
  EXPECT_EQ(beacon->Name, "Beacon");
  EXPECT_EQ(beacon->AnimationMode(), TSpriteAnimationMode::samLoop);
  EXPECT_EQ(beacon->Interval(), 83);
  TSpriteAnimation* animation = beacon->CurrentAnimation();
  ASSERT_NE(animation, nullptr);
  EXPECT_NE(animation->GetLibMaterial(), nullptr);
  EXPECT_EQ(animation->LastFrame(), 7);
  std::vector<int32_t> frames;
  double t = 1;
  for (int i = 0; i < 10; ++i) {
    t += 0.1;
    beacon->ProgressFrame({0.1, t});
    frames.push_back(animation->CurrentFrame());
  }
  EXPECT_TRUE(std::find(frames.begin(), frames.end(), 0) != frames.end());  // it looped
  EXPECT_GT(beacon->BirthTime, 0);
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 200, 150);
  viewer.Render();  // draws the sheet's frame through the library material
  EXPECT_TRUE(beacon->Visible());
}

// A globe floats right of the solid in a shell of glowing air: a sphere
// wearing the sample's picture, scrolling eastward, with an atmosphere
// effect bound to the sample's atmosphere manager, drawn by the render
// tree's atmosphere renderer and lit by the environment's sun; the shell
// brightens the pixels just outside the globe's rim.
TEST(SampleScene, AGlobeGlowsInItsAtmosphere) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  ASSERT_EQ(sample.Effects()->Globes().size(), 1u);
  TKRTSphere* globe = sample.Effects()->Globes()[0];
  EXPECT_EQ(globe->Name, "Globe");
  EXPECT_FLOAT_EQ(globe->Radius(), 0.4f);
  auto* manager = dynamic_cast<TKRTAtmosphereFXManager*>(sample.Effects()->FindManager("Atmosphere"));
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Renderer(), sample.Render().RenderTree().AtmosphereFXRenderer());
  auto* shell = FindFXOn<TKRTBAtmosphereFX>(*globe, "Shell");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->Manager(), manager);
  ASSERT_NE(sample.Light(), nullptr);
  EXPECT_EQ(shell->Atmosphere().Sun(), sample.Light());
  EXPECT_FLOAT_EQ(shell->Atmosphere().AtmosphereRadius(), 0.5f);

  // The picture scrolls with the scene's time.
  const std::string libName = globe->Material().LibMaterialName();
  TKRTLibMaterial* picture = globe->Material().MaterialLibrary()->FindLibMaterial(libName);
  ASSERT_NE(picture, nullptr);
  const float before = picture->TextureOffset.X();
  sample.Scene().Progress(0.5, 0.5);
  EXPECT_NE(picture->TextureOffset.X(), before);

  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  // The light of a small window just outside the rim, on the side facing
  // the camera's right.
  auto rim = [&] {
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    const TVector4f centre = viewer.Buffer().WorldToScreen(globe->AbsolutePosition());
    TVector4f edge = globe->AbsolutePosition();
    edge.y += 0.45f;
    const TVector4f s = viewer.Buffer().WorldToScreen(edge);
    EXPECT_TRUE(s.x >= 3 && s.y >= 3 && s.x < 397 && s.y < 297) << s.x << "," << s.y;
    EXPECT_GT(std::fabs(s.y - centre.y), 3);
    int sum = 0;
    for (int y = int(s.y) - 2; y <= int(s.y) + 2; ++y)
      for (int x = int(s.x) - 2; x <= int(s.x) + 2; ++x) {
        const uint8_t* p = shot->Data() + (size_t(y) * size_t(shot->Width()) + size_t(x)) * 4;
        sum += p[0] + p[1] + p[2];
      }
    return sum;
  };
  const int glowing = rim();
  shell->Atmosphere().SetVisible(false);
  const int bare = rim();
  EXPECT_GT(glowing, bare + 100);
}

// A fountain plays in the pond, its drops bouncing on the ground under the
// water, and a bolt flickers from the first standard to the third: both
// bound by name to the sample's managers, drawn by the render tree's
// fountain and lightning renderers.
TEST(SampleScene, AFountainPlaysAndABoltJoinsTheStandards) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  auto* fountains = dynamic_cast<TKRTFountainFXManager*>(sample.Effects()->FindManager("Fountain"));
  ASSERT_NE(fountains, nullptr);
  EXPECT_EQ(fountains->Renderer(), sample.Render().RenderTree().FountainFXRenderer());
  ASSERT_NE(fountains->MaterialLibrary(), nullptr);
  EXPECT_NE(fountains->MaterialLibrary()->FindLibMaterial("Drop"), nullptr);
  TKRTBaseSceneObject* carrier = sample.Effects()->Carriers().back();
  EXPECT_EQ(carrier->Name, "Fountain");
  auto* fountain = FindFXOn<TKRTBFountainFX>(*carrier, "Fountain");
  ASSERT_NE(fountain, nullptr);
  EXPECT_EQ(fountain->Manager(), fountains);
  EXPECT_TRUE(fountain->Bounding);
  // The floor is the ground's height under the particle.
  ASSERT_TRUE(fountain->GetBoolProperty("OnCalcFloor"));
  TXFountainParticle probe;
  probe.Position = {2, 0, 0};
  ASSERT_NE(sample.Terrain(), nullptr);
  EXPECT_FLOAT_EQ(fountain->FloorAt(probe), sample.Terrain()->GetHeightAt(2, 0));

  auto* bolts = dynamic_cast<TKRTThorFXManager*>(sample.Effects()->FindManager("Bolt"));
  ASSERT_NE(bolts, nullptr);
  EXPECT_EQ(bolts->MaxPoints(), 32);
  EXPECT_EQ(bolts->Renderer(), sample.Render().RenderTree().ThorFXRenderer());
  ASSERT_GE(sample.GameObjects().size(), 3u);
  ASSERT_EQ(sample.Effects()->Bolts().size(), 1u);
  TKRTBThorFX* bolt = sample.Effects()->Bolts()[0];
  EXPECT_EQ(bolt->Manager(), bolts);
  EXPECT_EQ(bolt->GetOrigin(), sample.GameObjects()[0]);
  EXPECT_EQ(bolt->TargetObject(), sample.GameObjects()[2]);

  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  double t = 0;
  for (int i = 0; i < 30; ++i) {
    t += 0.05;
    sample.Scene().Progress(0.05, t);
    fountains->ProgressFrame({0.05, t});
    viewer.Render();
  }
  EXPECT_GT(fountain->NbParticles(), 20);
  EXPECT_EQ(bolts->PointCount(), 32);  // a bolt was generated in the last frame
}

// A beacon rides over each standard, shown only while the standard waves,
// and a glow pulses on the solid: effects bound by name to the sample's
// managers, which lend them the effect pictures and the render tree's
// sprite renderers.
TEST(SampleScene, BeaconsRideOnTheStandardsAndAGlowOnTheSolid) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  auto* beacons = dynamic_cast<TKRTAnimatedSpriteFXManager*>(sample.Effects()->FindManager("Beacons"));
  ASSERT_NE(beacons, nullptr);
  EXPECT_EQ(beacons->Renderer(), sample.Render().RenderTree().AnimatedSpriteFXRenderer());
  ASSERT_NE(beacons->MaterialLibrary(), nullptr);
  ASSERT_GE(sample.GameObjects().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    auto* beacon = FindFXOn<TKRTBAnimatedSpriteFX>(*sample.GameObjects()[i], "Beacon");
    ASSERT_NE(beacon, nullptr) << i;
    EXPECT_EQ(beacon->Manager(), beacons);
    EXPECT_TRUE(beacon->UseAnim);
    EXPECT_EQ(beacon->AnimNameOnly, "wave");
    ASSERT_EQ(beacon->Sprite().Animations().Count(), 1);
    EXPECT_NE(beacon->Sprite().Animations().Animation(0)->GetLibMaterial(), nullptr) << "the beacon sheet";
  }
  auto* glows = dynamic_cast<TKRTSpriteFXManager*>(sample.Effects()->FindManager("Glow"));
  ASSERT_NE(glows, nullptr);
  EXPECT_EQ(glows->Renderer(), sample.Render().RenderTree().SpriteFXRenderer());
  auto* glow = FindFXOn<TKRTBSpriteFX>(*sample.Solid(), "Glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->Manager(), glows);
  EXPECT_NE(glow->Sprite().Material().LibMaterial(), nullptr) << "the glow picture";

  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  double t = 0;
  bool shown = false;
  for (int i = 0; i < 40; ++i) {
    t += 0.05;
    sample.Scene().Progress(0.05, t);
    viewer.Render();
    for (size_t k = 0; k < 3; ++k)
      shown = shown || FindFXOn<TKRTBAnimatedSpriteFX>(*sample.GameObjects()[k], "Beacon")->Sprite().Visible();
  }
  EXPECT_GT(glow->Sprite().BirthTime, 0) << "the glow's time line runs";
  EXPECT_TRUE(shown) << "a waving standard shows its beacon";
}

// Two corners of the turning solid leave trails: a tracer's streak and a
// ribbon, each on a hidden dummy cube that travels with the solid, both
// drawing the sample's streak picture.
TEST(SampleScene, TheSolidsCornersLeaveAStreakAndARibbon) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  auto* streaks = dynamic_cast<TXTracerFXManager*>(sample.Effects()->FindManager("Streaks"));
  auto* ribbons = dynamic_cast<TKRTTrailFXManager*>(sample.Effects()->FindManager("Ribbons"));
  ASSERT_TRUE(streaks && ribbons);
  EXPECT_EQ(streaks->Renderer(), sample.Render().RenderTree().TracerFXRenderer());
  EXPECT_EQ(ribbons->Renderer(), sample.Render().RenderTree().TrailFXRenderer());
  EXPECT_EQ(streaks->FXRenderMode, TTracerFXRenderMode::tfxBillboardMode);
  EXPECT_EQ(streaks->PresetCount(), 3);
  EXPECT_NE(streaks->Material().LibMaterial(), nullptr) << "the streak picture";
  TKRTBaseSceneObject* streakCorner = sample.Solid()->FindChild("StreakCorner", true);
  TKRTBaseSceneObject* ribbonCorner = sample.Solid()->FindChild("RibbonCorner", true);
  ASSERT_TRUE(streakCorner && ribbonCorner);
  auto* streak = FindFXOn<TXTracerFX>(*streakCorner, "Streak");
  auto* ribbon = FindFXOn<TKRTBTrailFX>(*ribbonCorner, "Ribbon");
  ASSERT_TRUE(streak && ribbon);
  EXPECT_EQ(streak->Manager(), streaks);
  ASSERT_NE(streak->Particle(), nullptr);
  EXPECT_EQ(ribbon->Manager(), ribbons);
  EXPECT_NE(ribbon->Trail().Material().LibMaterial(), nullptr) << "the ribbon picture";

  // The scene steps what the viewer saw; the frame clock steps the
  // tracer manager.
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  double t = 0;
  for (int i = 0; i < 40; ++i) {
    t += 0.05;
    sample.Scene().Progress(0.05, t);
    streaks->ProgressFrame({0.05, t});
    viewer.Render();
  }
  ASSERT_GE(streak->Particle()->Points().size(), 4u) << "the streak follows its corner";
  EXPECT_GE(ribbon->Trail().VertexList().Count(), 4) << "the ribbon follows its corner";
  const TVec3f head = streak->Particle()->Points().back()->Position;
  EXPECT_LT(Vec3fDistance(head, streakCorner->AbsolutePosition().xyz()), 1e-3f);
}

// The sample's decals lie on the ground: a patch of trampled earth left of
// the solid and the rune circle's golden ring under it, both gone when the
// decals are hidden.
TEST(SampleScene, TheDecalsLieOnTheGround) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  TXDecalManager* decals = sample.Decals();
  ASSERT_NE(decals, nullptr);
  // The three placed decals, then the road's.
  ASSERT_GT(decals->Count(), 3);
  EXPECT_EQ(decals->GetDecal(0)->Material().LibMaterialName(), "Rune");
  EXPECT_EQ(decals->FindDecal("1")->Material().LibMaterialName(), "Dirt");
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  auto at = [&](const TVector4f& p) {
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    const TVector4f s = viewer.Buffer().WorldToScreen(p);
    EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x < 400 && s.y < 300) << s.x << "," << s.y;
    const uint8_t* px = shot->Data() + (size_t(s.y) * size_t(shot->Width()) + size_t(s.x)) * 4;
    return std::array<int, 3>{px[0], px[1], px[2]};
  };
  const TVector4f earth{-2, 0, 0.4f, 1}, ring{0, 0, 0.9f, 1};
  const auto earthShown = at(earth), ringShown = at(ring);
  EXPECT_GT(earthShown[0], earthShown[1]) << "brown earth";
  EXPECT_GT(ringShown[0], ringShown[2] + 40) << "gold";
  for (int32_t i = 0; i < decals->Count(); ++i) decals->GetDecal(i)->SetVisible(false);
  const auto earthHidden = at(earth), ringHidden = at(ring);
  EXPECT_GT(earthHidden[1], earthHidden[0]) << "green ground";
  EXPECT_GT(ringHidden[1], ringHidden[0]) << "green ground";
  // The rune circle pulses: a looping decal transform grows it in its start
  // phase and holds it grown through its life phase.
  TXDecal* rune = decals->GetDecal(0);
  ASSERT_TRUE(rune->HasBehaviours());
  auto* pulse = dynamic_cast<TXDecalTransformBehaviour*>(rune->GetBehaviours().GetBehaviour(0));
  ASSERT_NE(pulse, nullptr);
  EXPECT_TRUE(pulse->Loop);
  rune->GetBehaviours().ProgressBehaviours({0.1, 1});
  EXPECT_FLOAT_EQ(rune->DecalScale().x, 1);
  rune->GetBehaviours().ProgressBehaviours({0.1, 2});
  EXPECT_FLOAT_EQ(rune->DecalScale().x, 1.15f);
  EXPECT_FLOAT_EQ(rune->Width(), 2.2f);
  EXPECT_FLOAT_EQ(rune->TexRollAngle(), 30);
}

// The sample road: a strip of earth patches from behind the tower up the
// hill, a rune circle at either end, each decal draped over the terrain
// and shown there.
TEST(SampleScene, TheRoadLeadsUpTheHill) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  TXDecalSetManager* roads = sample.Roads();
  ASSERT_NE(roads, nullptr);
  TXDecalManager* decals = sample.Decals();
  // The road's decals follow the three placed ones; after them come the
  // rune circles the standards carry (tagged with their standard).
  int32_t end = decals->Count();
  while (end > 0 && decals->GetDecal(end - 1)->Tag) --end;
  EXPECT_EQ(decals->Count() - end, 3);
  const int32_t first = 3, count = end - first;
  ASSERT_GT(count, 10);
  EXPECT_GE(roads->DecalList.Count(), 5);  // a point or more per waypoint
  EXPECT_EQ(decals->GetDecal(first)->Material().LibMaterialName(), "Rune");
  EXPECT_EQ(decals->GetDecal(first + count - 1)->Material().LibMaterialName(), "Rune");
  for (int32_t i = first + 1; i + 1 < first + count; ++i)
    EXPECT_EQ(decals->GetDecal(i)->Material().LibMaterialName(), "Dirt") << i;
  // The last decals climb the hill.
  auto* terrain = dynamic_cast<TXTerrain*>(sample.Render().RenderTree().Terrain());
  ASSERT_NE(terrain, nullptr);
  const TVec3f top = decals->GetDecal(first + count - 1)->Position().GetAsAffine();
  EXPECT_GT(terrain->GetHeightAt(top.x, -top.z), 2);

  // The road decal nearest to (-5.5, -2.5) shows earth on the ground, and
  // grass once the decals are hidden.
  TXDecal* near = nullptr;
  float best = 1e9f;
  for (int32_t i = first; i < first + count; ++i) {
    const TVec3f p = decals->GetDecal(i)->Position().GetAsAffine();
    const float d = std::hypot(p.x + 5.5f, p.z + 2.5f);
    if (d < best) best = d, near = decals->GetDecal(i);
  }
  ASSERT_LT(best, 1.5f);
  const TVec3f p = near->Position().GetAsAffine();
  const TVector4f onGround{p.x, terrain->GetHeightAt(p.x, -p.z), p.z, 1};
  // the program's window: the road lies left of a
  // narrower view
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 800, 600);
  auto at = [&](const TVector4f& w) {
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    const TVector4f s = viewer.Buffer().WorldToScreen(w);
    EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x < 800 && s.y < 600) << s.x << "," << s.y;
    const uint8_t* px = shot->Data() + (size_t(s.y) * size_t(shot->Width()) + size_t(s.x)) * 4;
    return std::array<int, 3>{px[0], px[1], px[2]};
  };
  const auto shown = at(onGround);
  EXPECT_GT(shown[0], shown[1]) << "brown earth";
  for (int32_t i = first; i < first + count; ++i) decals->GetDecal(i)->SetVisible(false);
  const auto hidden = at(onGround);
  EXPECT_GT(hidden[1], hidden[0]) << "green ground";
}

// The actor's ranges must be readable and name the range played; a bad
// number in the range file names its line.
TEST(SampleScene, AnActorWithoutItsRangeIsRefusedWithAReason) {
  const std::string models = kSamples + "data/models/";
  fs::path folder = fs::temp_directory_path() / ("sampleactor_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "bad.aaf") << "AAF\r\n2\r\n\"wave\",0,1\r\n\"still\",0,x\r\n";
  std::ofstream(folder / "good.aaf") << "AAF\r\n1\r\n\"wave\",0,1\r\n";
  struct Case {
    const char* name;
    std::string ranges, range, reason;
  } cases[] = {
      {"no range file", (folder / "none.aaf").string(), "wave", "Cannot read the animation ranges"},
      {"a bad number", (folder / "bad.aaf").string(), "wave", "line 4"},
      {"no such range", (folder / "good.aaf").string(), "march", "no animation range march"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder / "actor.scene") << "section.begin\n   Solid.Corners[*] = 1 0 0\n   Solid.Corners[*] = 0 1 0\n"
                                             "   Solid.Corners[*] = 0 0 1\n   Actor.FileName = "
                                          << models << "flag.md2\n   Actor.Animations = " << c.ranges
                                          << "\n   Actor.Animation = " << c.range << "\nsection.end\n";
    samplegame::TSampleScene sample;
    std::string error;
    EXPECT_FALSE(sample.Load((folder / "actor.scene").string(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  fs::remove_all(folder);
}

TEST(SampleScene, DamagedFilesAreRefusedWithAReason) {
  struct Case {
    const char* name;
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"no file", nullptr, "Cannot read"},
      {"no solid", "section.begin\n   Background.Red = 1\nsection.end\n", "no Solid"},
      {"no corners", "section.begin\n   Solid.Name = x\nsection.end\n", "no Corners"},
      {"corners not in threes", "section.begin\n   Solid.Corners[*] = 1 2 3\nsection.end\n", "threes"},
      {"a corner of two numbers",
       "section.begin\n   Solid.Corners : struct.begin\n      [*] = 1 2\n      [*] = 1 2 3\n      [*] = 1 2 3\n"
       "   struct.end\nsection.end\n",
       "Not a corner: 1 2"},
      {"a corner that is no number",
       "section.begin\n   Solid.Corners : struct.begin\n      [*] = 1 2 x\n      [*] = 1 2 3\n      [*] = 1 2 3\n"
       "   struct.end\nsection.end\n",
       "Not a corner"},
      {"a missing environment file", "section.begin\n   Environment = data\\none.env\nsection.end\n",
       "Cannot read the environment file data/none.env"},
      {"an environment file outside the data tree", "section.begin\n   Environment = ..\\x.env\nsection.end\n",
       "Cannot read the environment file"},
      {"a missing terrain section", "section.begin\n   Ground.Terrain = data\\none.section\nsection.end\n",
       "Cannot read the terrain section data/none.section"},
      {"a terrain section outside the data tree", "section.begin\n   Ground.Terrain = ..\\x.section\nsection.end\n",
       "Cannot read the terrain section"},
      {"a missing light-pattern file", "section.begin\n   LightPatterns = data\\none.lpt\nsection.end\n",
       "Cannot read the light patterns data/none.lpt"},
  };
  fs::path folder = fs::temp_directory_path() / ("samplescene_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = folder / "broken.scene";
    fs::remove(file);
    if (c.text) std::ofstream(file) << c.text;
    samplegame::TSampleScene sample;
    std::string error;
    EXPECT_FALSE(sample.Load(file.string(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  fs::remove_all(folder);
}

// The ground is the sample map's terrain section, drawn by the terrain's
// height field in the scene's terrain set: the hill's top hides the sky
// behind it; beyond the map the horizon draws the ring of border patches.
TEST(SampleScene, TheGroundIsTheSampleMapsTerrain) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  TXTerrain* terrain = sample.Terrain();
  ASSERT_NE(terrain, nullptr);
  EXPECT_EQ(terrain, sample.Render().RenderTree().Terrain());
  ASSERT_NE(sample.Ground(), nullptr);
  EXPECT_EQ(sample.Ground()->Parent(), terrain);
  EXPECT_EQ(terrain->Width(), 64);
  ASSERT_NE(terrain->Borders, nullptr);
  EXPECT_EQ(terrain->Borders->Width(), 32);
  EXPECT_EQ(sample.Ground()->Corners.size(), size_t(64 * 64 * 6));  // the map, unit squares
  // The horizon draws the ring; the terrain wears the scene's terrain set.
  auto* horizon = dynamic_cast<TXHorizonRender*>(sample.Render().RenderTree().HorizonRender());
  ASSERT_NE(horizon, nullptr);
  EXPECT_TRUE(horizon->Enabled);
  EXPECT_EQ(&horizon->Borders(), terrain->Borders);
  ASSERT_NE(terrain->TerrainSet(), nullptr);

  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 800, 600);
  viewer.Render();
  viewer.Render();
  const auto shot = viewer.Buffer().CreateSnapshot();
  auto pixelAt = [&](const TVector4f& p) {
    const TVector4f s = viewer.Buffer().WorldToScreen(p);
    EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x < 800 && s.y < 600) << "out of view " << s.x << " " << s.y;
    const uint8_t* px = shot->Data() + (size_t(s.y) * size_t(shot->Width()) + size_t(s.x)) * 4;
    return std::array<int, 3>{px[0], px[1], px[2]};
  };
  const float top = terrain->GetHeightAt(-14, 14);
  EXPECT_GT(top, 4.5f);
  const std::array<int, 3> hill = pixelAt({-14, top - 0.2f, -14, 1}), sky = pixelAt({-14, top + 6, -14, 1});
  // The hill's top wears the meadow's rock tile, lit by the sun: no sky
  // blue, and far from the sky's colour.
  EXPECT_LT(hill[2], hill[1]);
  EXPECT_GT(std::abs(hill[0] - sky[0]) + std::abs(hill[1] - sky[1]) + std::abs(hill[2] - sky[2]), 60);
  EXPECT_GE(sky[2], sky[1]);  // the sky above it
  // Tufts of grass (the scene's cover file) grow near the camera.
  TXHeightField* field = terrain->HeightField();
  ASSERT_NE(field->CoverManager, nullptr);
  EXPECT_TRUE(field->IsCoverDrawn());
  EXPECT_GT(field->CoverManager->CoverMeshLibrary().InstanceCount, 50);
  // Beyond the map's far edge the ring goes on where the sky shows without
  // the horizon.
  const TVector4f beyond{4, terrain->GetHeightAt(4, 40) - 0.3f, -40, 1};
  const std::array<int, 3> ring = pixelAt(beyond);
  EXPECT_GT(horizon->Borders().PatchesDrawn, 0);
  horizon->Enabled = false;
  viewer.Render();
  const auto bareShot = viewer.Buffer().CreateSnapshot();
  const TVector4f at = viewer.Buffer().WorldToScreen(beyond);
  const uint8_t* bare = bareShot->Data() + (size_t(at.y) * size_t(bareShot->Width()) + size_t(at.x)) * 4;
  EXPECT_GT(std::abs(ring[0] - bare[0]) + std::abs(ring[1] - bare[1]) + std::abs(ring[2] - bare[2]), 60);
}

// The main window opens the project on the sample scene, draws frames
// through the project's viewer while its frame clock turns the solid, and
// closes by itself (the project's close request); the project file's
// resource configuration and user profile are loaded.
TEST(SampleScene, RunsAndClosesCleanly) {
  InFolder in(kSamples);
  app::StartupOptions options;
  options.gameFolder = kSamples;
  options.quitAfterFrames = 3;
  const auto [code, out] = RunProgramCapturing(options);
  EXPECT_EQ(code, 0);
  size_t at = out.find("Frames drawn: ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_GE(std::stoi(out.substr(at + 14)), 3) << out;
  EXPECT_NE(out.find(" frames per second on average", at), std::string::npos) << out;
  // The project file's resource configuration and profile: "player0" is
  // made in the save folder (the test program's own documents folder).
  EXPECT_NE(out.find("Resource configuration data/resources/sample.res, user profile player0 in " + GetSaveDirectory() +
                     "profiles/"),
            std::string::npos)
      << out;
  EXPECT_TRUE(fs::exists(GetSaveDirectory() + "profiles/player0/profile.cfg"));
}

// ULMAR_QUIT_AFTER_FRAMES: the window closes after the frame that makes the
// count, before another one is drawn; a count the start's own frames reach
// (its first paint and the start map's load repaints) holds the frames
// until the start is done.
TEST(SampleScene, TheWindowClosesAfterTheFramesAsked) {
  InFolder in(kSamples);
  for (const int32_t frames : {1, 15}) {
    SCOPED_TRACE(frames);
    app::StartupOptions options;
    options.gameFolder = kSamples;
    options.quitAfterFrames = frames;
    bool firstPaintDone = false, started = false;
    options.OnFirstPaint = [&](TXProject&) { firstPaintDone = true; };
    options.OnLastFrame = [&](TXProject&) { started = firstPaintDone; };
    const auto [code, out] = RunProgramCapturing(options);
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("Frames drawn: " + std::to_string(frames) + ","), std::string::npos) << out;
    EXPECT_TRUE(started) << "the start ran whole";
  }
}

// The sample is drawn through the render tree: the sun's shadow of the solid
// darkens the ground below it, and the same ground is lit with shadows off.
TEST(SampleScene, TheSolidCastsItsShadowOnTheGround) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  ASSERT_NE(sample.Ground(), nullptr);
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  // The first frame puts the sun where the game time has it (its offset
  // from what the camera looks at); where its ray through the solid's
  // centre meets the ground.
  viewer.Render();
  const TVector4f sun = sample.Light()->AbsolutePosition(), centre = sample.Solid()->AbsolutePosition();
  const float t = centre.y / sun.y;
  const TVector4f shade{centre.x - sun.x * t, 0, centre.z - sun.z * t, 1};
  auto groundAt = [&](const TVector4f& p) {
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    const TVector4f s = viewer.Buffer().WorldToScreen(p);
    const uint8_t* px = shot->Data() + (size_t(s.y) * size_t(shot->Width()) + size_t(s.x)) * 4;
    return px[0] + px[1] + px[2];
  };
  const int shadowed = groundAt(shade);
  sample.Render().RenderTree().SetShadowEnable(false);
  const int lit = groundAt(shade);
  EXPECT_GT(lit, 100);
  EXPECT_LT(shadowed, lit * 2 / 3);
}

// The environment lights the sample by the game time: the ground under the
// morning sun is brighter than under the Moon at midnight, and the main
// light takes the Moon's place and colours.
TEST(SampleScene, TheGameTimeLightsTheScene) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  auto* environment = dynamic_cast<TXEnvironment*>(sample.Render().RenderTree().Environment());
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(environment->DateTimeManager().GetHour(), 10);
  ASSERT_NE(sample.Ground(), nullptr);
  TKRTMemoryViewer viewer;
  ViewSample(viewer, sample, 400, 300);
  // A point of the ground behind the solid, away from its shadow.
  auto groundAt = [&] {
    viewer.Render();  // the sky light of this time
    viewer.Render();  // drawn with it
    const auto shot = viewer.Buffer().CreateSnapshot();
    const TVector4f s = viewer.Buffer().WorldToScreen(TVector4f{2.5f, 0, -2, 1});
    if (s.x < 0 || s.y < 0 || s.x >= 400 || s.y >= 300) {
      ADD_FAILURE() << "the point is out of view";
      return 0;
    }
    const uint8_t* px = shot->Data() + (size_t(s.y) * size_t(shot->Width()) + size_t(s.x)) * 4;
    return px[0] + px[1] + px[2];
  };
  const int day = groundAt();
  EXPECT_GT(sample.Light()->AbsolutePosition().y, 50);  // the morning sun, high in the east
  environment->DateTimeManager().SetHour(0);
  const int night = groundAt();
  EXPECT_LT(night * 2, day);
  const TVector4f moon = sample.Light()->Diffuse().Color();
  EXPECT_GT(moon.z, moon.x);  // bluish
  EXPECT_NEAR(sample.Light()->AbsolutePosition().x,
              environment->MoonPosition().x - sample.Camera()->AbsolutePosition().x, 1e-3f);
}
