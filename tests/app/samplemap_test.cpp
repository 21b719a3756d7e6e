// The sample game folder's start map: the file the build wrote is what the
// sample project writes now, byte for byte, and the engine program loads it
// at its first paint and runs it in pmRun (off screen, real OpenGL).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app_fixture.h"
#include "base/classes/classes.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/animation/tlfanimation.h"
#include "behaviours/timed/conditions.h"
#include "behaviours/timed/minimapmarker.h"
#include "behaviours/timed/progress.h"
#include "behaviours/turning/rotation.h"
#include "behaviours/turning/tilt.h"
#include "content/properties/cmds.h"
#include "environment/environment.h"
#include "environment/lightpatterns.h"
#include "environment/rendertree.h"
#include "environment/sky/skydome.h"
#include "gui/minimap/minimap.h"
#include "mapgen/castles/wallconstructor.h"
#include "movement/groups/group.h"
#include "movement/stretch/formationlogic.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "platform/paths.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/images/bitmap32.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/shaders/lightshader.h"
#include "samplegame/sampleaims.h"
#include "samplegame/samplemap.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/camera.h"
#include "scene/tree/fog.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "scene/viewers/engineviewer.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "sound/map/ambientthreads.h"
#include "sound/map/soundvolumes.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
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

// The sample project without a viewer, its start map loaded; nullptr, with
// a failure, when the map does not load.
std::unique_ptr<TXProject> LoadSampleMapHeadless() {
  samplegame::RegisterEngineClasses();
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  if (!project->LoadGameMapFile(samplegame::kSampleMapFile, "", false)) {
    ADD_FAILURE() << "the sample map does not load";
    return nullptr;
  }
  return project;
}

}  // namespace

TEST(SampleMap, IsWhatTheSampleProjectWrites) {
  InFolder in(kSamples);
  TMemoryStream written;
  std::string error;
  ASSERT_TRUE(samplegame::WriteSampleMap(written, error)) << error;
  std::ifstream file(kSamples + "data/maps/sample.map", std::ios::binary);
  const std::string built{std::istreambuf_iterator<char>(file), {}};
  ASSERT_EQ(size_t(written.Size()), built.size()) << "the build target sample_map writes it";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.Memory()), size_t(written.Size())), built)
      << "the build target sample_map writes it";
}

// The program loads the project's start map at its first paint, runs it in
// pmRun and draws the ground.
TEST(SampleMap, TheEngineProgramRunsTheStartMap) {
  InFolder in(kSamples);
  app::StartupOptions options;
  options.gameFolder = kSamples;
  options.quitAfterFrames = 4;
  bool firstPaint = false, lastFrame = false;
  options.OnFirstPaint = [&](TXProject& project) {
    firstPaint = true;
    EXPECT_EQ(platform::SlashPath(project.FileNameGameMap), "data/maps/sample.map");
    EXPECT_EQ(project.Map().UniqueId, "UIDSampleMap");
    EXPECT_EQ(project.MapName, "Sample");
  };
  options.OnLastFrame = [&](TXProject& project) {
    lastFrame = true;
    EXPECT_EQ(project.Mode(), TXProjectMode::pmRun);
    EXPECT_EQ(project.MapWidth(), 32);
    EXPECT_EQ(project.MapHeight(), 32);
    // Aldric, Sylva, the keep's, Gorwen, and the pool's that the map's
    // start fills with arrows.
    ASSERT_EQ(project.Players().GetPlayerCount(), 5);
    const TXPlayer* men = project.Players().FindPlayerByName("Aldric");
    const TXPlayer* elves = project.Players().FindPlayerByName("Sylva");
    const TXPlayer* keep = project.Players().FindPlayerByName("castle");
    ASSERT_TRUE(men && elves && keep && project.Players().FindPlayerByName("Gorwen") &&
                project.Players().FindPlayerByName("@pool"));
    // The keep: four towers, a gate and fourteen wall pieces, in the wall
    // constructor's castle with a walkway per run.
    EXPECT_EQ(keep->GetGameObjectCount(), 19);
    auto* walls = dynamic_cast<TXWallConstructor*>(&project.WallConstructor());
    ASSERT_NE(walls, nullptr);
    ASSERT_EQ(walls->Castles.Count(), 1);
    EXPECT_EQ(walls->Castles.GetCastle(0)->MainWallBlocks().Count(), 19);
    EXPECT_EQ(walls->WallCount(), 5);
    // His own five, the arrow waiting for its launch, the two standards
    // of the stamped "StoneRing", three barrels, the two archers of his
    // group "Archers", the swinging gate, the sentry and the
    // standard-bearer.
    EXPECT_EQ(men->GetGameObjectCount(), 16);
    // The program hung the gate's two lanterns on its swing.
    for (int32_t i = 0; i < men->GetGameObjectCount(); ++i) {
      TXGameObject* gate = men->GetGameObjectAt(i);
      if (gate->GetBaseName() != "Gate") continue;
      auto* follower = dynamic_cast<TXTLFAnimationChildrenBehaviour*>(
          gate->GetBehaviours().GetByClass(TXTLFAnimationChildrenBehaviour::StaticItemClass()));
      ASSERT_NE(follower, nullptr);
      EXPECT_EQ(follower->GetCount(), 2);
      EXPECT_EQ(follower->TLFObject(), gate);
    }
    // Her ranger and oak, and the two rangers the Elves' start adds once
    // the map has loaded.
    EXPECT_EQ(elves->GetGameObjectCount(), 4);
    // His archer and knights stand as his group "Guard", picked as one.
    auto* guard = dynamic_cast<TXFormationGroup*>(men->Groups().FindByName("Guard"));
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(guard->CountGameObjects(), 3);
    EXPECT_EQ(guard->GameObjectsGrid().GridRows(), 2);
    EXPECT_EQ(guard->GetGameObject(0)->GetBaseName(), "Archer");
    guard->SetPicked(true);
    for (TXGameObject* member : guard->GameObjects()) EXPECT_TRUE(member->Picked) << member->GetBaseName();
    guard->SetPicked(false);
    // The project's players' site names every object apart (its player's
    // index and the partition's counter).
    std::set<std::string> names;
    for (const TXPlayer* player : {men, elves})
      for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
        const TXGameObject* object = player->GetGameObjectAt(i);
        EXPECT_TRUE(names.insert(object->GetCustomName()).second) << object->GetCustomName();
      }
    // Class behaviours: each ranger keeps its minimap marker in step, the
    // farm smokes through its own copy of its chimney machine, and each
    // standard's condition machine waits to hang it once the wind is up.
    auto behaviourOf = [](TXGameObject& object, const TKRTCollectionItemClass* itemClass) {
      TKRTBehaviours& behaviours = object.GetBehaviours();
      for (int i = 0; i < behaviours.Count(); ++i)
        if (behaviours.GetItem(i)->ItemClass() == itemClass) return behaviours.GetBehaviour(i);
      return static_cast<TKRTBehaviour*>(nullptr);
    };
    int rangers = 0, farms = 0, standards = 0;
    for (const TXPlayer* player : {men, elves})
      for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
        TXGameObject* object = player->GetGameObjectAt(i);
        const std::string base = object->GetBaseName();
        SCOPED_TRACE(base);
        if (base == "Ranger") {
          ++rangers;
          auto* marker = dynamic_cast<TXMiniMapPrimitiveBehaviour*>(
              behaviourOf(*object, TXMiniMapPrimitiveBehaviour::StaticItemClass()));
          ASSERT_NE(marker, nullptr);
          EXPECT_TRUE(marker->Enabled);
          EXPECT_EQ(marker->TemplateName(), "Elf");
          ASSERT_NE(marker->FindMarker(), nullptr);
          EXPECT_EQ(marker->FindMarker()->Owner, object);
        } else if (base == "Farm") {
          ++farms;
          auto* smoke = dynamic_cast<TXProgressStateMachineBehaviour*>(
              behaviourOf(*object, TXProgressStateMachineBehaviour::StaticItemClass()));
          ASSERT_NE(smoke, nullptr);
          EXPECT_TRUE(smoke->OwnsMachine());
          EXPECT_EQ(smoke->GetStateName(), "Smoke");
          EXPECT_EQ(smoke->Interval, 5000);
        } else if (base == "Standard") {
          ++standards;
          auto* wind = dynamic_cast<TXConditionMachineBehaviour*>(
              behaviourOf(*object, TXConditionMachineBehaviour::StaticItemClass()));
          ASSERT_NE(wind, nullptr);
          EXPECT_EQ(wind->GetStateName(), "Hang");
          EXPECT_EQ(wind->Machine(), object->GetStateMachine());
          ASSERT_EQ(wind->Conditions().Count(), 1);
          EXPECT_EQ(wind->Conditions().GetNode(0)->StackKey, "Wind");
        }
      }
    EXPECT_EQ(rangers, 3);
    EXPECT_EQ(farms, 1);
    EXPECT_EQ(standards, 3);
    // The pond's water and the air's wind and birds play.
    auto* volumes = dynamic_cast<TXSoundVolumes*>(project.SoundVolumes());
    ASSERT_NE(volumes, nullptr);
    ASSERT_EQ(volumes->VolumeCount(), 1);
    EXPECT_EQ(volumes->GetVolume(0)->SoundName(), "Water");
    EXPECT_TRUE(volumes->GetVolume(0)->Playing());
    auto* ambient = dynamic_cast<TXAmbientThreadCollection*>(&project.Map().AmbientSound());
    ASSERT_NE(ambient, nullptr);
    ASSERT_NE(ambient->FindByName("Air"), nullptr);
    EXPECT_TRUE(ambient->FindByName("Air")->Playing());
    // The ground fills the lower half of the view, in the terrain's green.
    TKRTSceneBuffer* buffer = project.Viewer().Buffer();
    ASSERT_NE(buffer, nullptr);
    const auto shot = buffer->CreateSnapshot();
    ASSERT_GT(shot->Width(), 0);
    int green = 0, samples = 0;
    for (int32_t y = shot->Height() / 10; y < shot->Height() / 3; y += 7)  // row 0 is the bottom
      for (int32_t x = shot->Width() / 10; x < shot->Width() * 9 / 10; x += 11) {
        const uint8_t* p = shot->Data() + (size_t(y) * size_t(shot->Width()) + size_t(x)) * 4;
        ++samples;
        if (p[1] > p[2] + 20) ++green;
      }
    EXPECT_GT(green, samples / 2) << green << " of " << samples;
  };
  const auto [code, out] = RunProgramCapturing(options);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(firstPaint);
  EXPECT_TRUE(lastFrame);
  // A check inside a frame hook reports to the captured output.
  if (testing::Test::HasFailure()) std::cerr << out;
  EXPECT_NE(out.find("Start map data/maps/sample.map: 32 x 32 cells, 5 players"), std::string::npos) << out;
}

// The program draws the fog the sky light sets. The start view lies inside
// the fog's start; seen from three times as far, the map drawn with the
// fog differs from the map drawn without it far more than two draws with
// it do, and where it differs the fogged pixel lies nearer the fog colour.
// The debug overlays (the game's O key) are shown: their grey cells lie
// in the fog as the ground does.
TEST(SampleMap, TheProgramDrawsTheSkyLightsFog) {
  InFolder in(kSamples);
  app::StartupOptions options;
  options.gameFolder = kSamples;
  options.quitAfterFrames = 4;
  bool lastFrame = false;
  options.OnLastFrame = [&](TXProject& project) {
    lastFrame = true;
    for (TKRTBaseSceneObject* overlay : {project.RenderTree().WorldViewer(), project.RenderTree().AIRegionViewer()})
      if (overlay) overlay->SetVisible(true);
    TKRTSceneBuffer* buffer = project.Viewer().Buffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->FogEnable());
    TKRTCamera* camera = buffer->Camera();
    ASSERT_NE(camera, nullptr);
    const TVector4f at = camera->Position().AsVector();
    camera->SetPosition(TVector4f{3 * at.x, 3 * at.y, 3 * at.z, 1});
    buffer->CreateSnapshot();  // the sky light sets the fog while it draws
    const TKRTFogEnvironment& fogSettings = buffer->FogEnvironment();
    EXPECT_LT(fogSettings.FogStart(), fogSettings.FogEnd());
    const TVector4f fog = fogSettings.FogColor().Color();
    const auto fogged = buffer->CreateSnapshot(), again = buffer->CreateSnapshot();
    buffer->SetFogEnable(false);
    const auto clear = buffer->CreateSnapshot();
    buffer->SetFogEnable(true);
    camera->SetPosition(at);
    ASSERT_GT(fogged->Width(), 0);
    ASSERT_EQ(clear->Width(), fogged->Width());
    const size_t pixels = size_t(fogged->Width()) * size_t(fogged->Height());
    auto differ = [](const uint8_t* a, const uint8_t* b) {
      return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
    };
    auto toFog = [&](const uint8_t* p) {
      return std::abs(float(p[0]) - 255 * fog.x) + std::abs(float(p[1]) - 255 * fog.y) +
             std::abs(float(p[2]) - 255 * fog.z);
    };
    size_t noise = 0, changed = 0, nearer = 0;
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t *a = fogged->Data() + i * 4, *b = again->Data() + i * 4, *c = clear->Data() + i * 4;
      noise += differ(a, b);
      if (!differ(a, c)) continue;
      ++changed;
      nearer += toFog(a) < toFog(c);
    }
    EXPECT_GT(changed, pixels / 40) << "of " << pixels;
    EXPECT_GT(changed, 4 * noise);
    EXPECT_GT(nearer, changed * 3 / 4) << "of " << changed;
  };
  const auto [code, out] = RunProgramCapturing(options);
  EXPECT_TRUE(code == 0 && !HasFailure()) << out;
  EXPECT_TRUE(lastFrame);
}

// A script's light pattern is the one the program shows: a blend to "Dusk"
// started by compiled script text at the first paint ends within the next
// frames (the start's first ones hold the game clock) in the evening under
// the dusk sky. From the first paint on, each frame steps the game clock a
// tenth of a second, so that the frames left cover the blend's second and
// the day's clock stays in the hour of dusk however slowly they are drawn
// (at half a frame a second each frame was a whole second, and the day
// reached 20 o'clock).
TEST(SampleMap, AScriptsLightPatternBlendReachesTheDrawnEnvironment) {
  InFolder in(kSamples);
  app::StartupOptions options;
  options.gameFolder = kSamples;
  options.quitAfterFrames = 40;
  TXEnvironment* environment = nullptr;
  std::string target;
  int32_t startHour = -1;
  options.OnFirstPaint = [&](TXProject& project) {
    environment = dynamic_cast<TXEnvironment*>(project.RenderTree().Environment());
    ASSERT_NE(environment, nullptr);
    startHour = environment->DateTimeManager().GetHour();
    project.Cadencer().FPS = 10;
    ScriptConsoleText().clear();
    TXDMScript& host = DMScriptInstance();
    std::unique_ptr<TDSProgram> program = host.CompileText(
        "SetBlendToLightPatternInterval(1); SetBlendToLightPattern('Dusk'); ConsoleWrite(GetBlendToLightPattern);");
    ASSERT_TRUE(program);
    program->Run();
    target = ScriptConsoleText();
  };
  bool lastFrame = false;
  options.OnLastFrame = [&](TXProject&) {
    lastFrame = true;
    ASSERT_NE(environment, nullptr);
    auto* patterns = dynamic_cast<TXLightPatterns*>(environment->LightPatterns());
    ASSERT_NE(patterns, nullptr);
    EXPECT_FALSE(patterns->IsBlending());
    EXPECT_EQ(environment->DateTimeManager().GetHour(), 19);
    ASSERT_NE(environment->SkyDome()->LibMaterial(), nullptr);
    EXPECT_EQ(environment->SkyDome()->LibMaterial()->Name(), "DuskSky");
  };
  const auto [code, out] = RunProgramCapturing(options);
  EXPECT_TRUE(code == 0 && !HasFailure()) << out;
  EXPECT_TRUE(lastFrame);
  EXPECT_EQ(target, "Dusk");
  EXPECT_EQ(startHour, 10) << "the morning of the pattern Day";
}

// The minimap at the bottom left shows the start map from above, with a
// marker on each of the two players' objects (the ranger's blinking) and
// the main camera's view outlined in yellow; its top view is rendered with
// the world's extras off, and the horizon's far ring wears it.
TEST(SampleMap, TheMiniMapShowsTheMapFromAbove) {
  InFolder in(kSamples);
  app::StartupOptions options;
  options.gameFolder = kSamples;
  options.quitAfterFrames = 4;
  // What the world looked like while the top view drew, and after.
  struct Switches {
    bool shadowed, lightShader, horizon;
    TXHDRType hdr;
    bool operator==(const Switches&) const = default;
  };
  std::vector<Switches> during;
  Switches before{};
  int32_t startObjects = 0;
  auto read = [](TXRenderTree& tree) {
    auto* horizon = dynamic_cast<TXHorizonRender*>(tree.HorizonRender());
    return Switches{tree.ShadowMap()->ShadowedFlag(), tree.ShadowMap()->LightShader().Enabled(),
                    horizon && horizon->Enabled, tree.HDRType()};
  };
  options.OnFirstPaint = [&](TXProject& project) {
    TXRenderTree& tree = project.RenderTree();
    auto* miniMap = dynamic_cast<TXMiniMap*>(tree.MiniMap());
    ASSERT_NE(miniMap, nullptr);
    tree.ShadowMap()->SetShadowed(true);
    tree.SetHDRType(TXHDRType::htPseudoHDR);
    before = read(tree);
    startObjects = project.Players().FindPlayerByName("Aldric")->GetGameObjectCount() +
                   project.Players().FindPlayerByName("Sylva")->GetGameObjectCount();
  };
  bool lastFrame = false;
  options.OnLastFrame = [&](TXProject& project) {
    lastFrame = true;
    TXRenderTree& tree = project.RenderTree();
    auto* miniMap = dynamic_cast<TXMiniMap*>(tree.MiniMap());
    ASSERT_NE(miniMap, nullptr);
    EXPECT_TRUE(miniMap->Visible());
    EXPECT_EQ(miniMap->Width(), 256.0f);
    EXPECT_EQ(miniMap->PrimitivesCollection().Count(), 3);
    EXPECT_GT(miniMap->MapWidth, 0);
    // A frame step draws the view asked for. Drawn through a probe for a
    // target, it notes the world's switches while it draws.
    auto* probe = project.Render().Scene().ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    probe->OnRender = [&](TObject*, TRenderContextInfo& ctx) {
      if (ctx.DrawState == TDrawState::dsPrinting) during.push_back(read(tree));
    };
    TKRTBaseSceneObject* target = miniMap->TargetObject();
    miniMap->SetTargetObject(probe);
    const int32_t renders = miniMap->TopViewRenders;
    miniMap->ProgressFrame(TKRTProgressTimes{0.02, 1});
    EXPECT_GT(miniMap->TopViewRenders, renders);
    EXPECT_TRUE(miniMap->Changed);
    miniMap->SetTargetObject(target);
    delete probe;
    // The top view sees every sector; the partition's own view is what the
    // next step progresses, so it must be the main view's again after it.
    TXSpacePartition* space = project.SpacePartition();
    ASSERT_NE(space, nullptr);
    TXSpaceVisibility seen, after;
    space->SaveVisibility(seen);
    // As if the main view had looked away from the map: no sector seen.
    seen.Visible = seen.Horizon = EmptySectorRect;
    std::fill(seen.Flags.begin(), seen.Flags.end(), uint8_t(0));
    ASSERT_FALSE(seen.Flags.empty());
    space->RestoreVisibility(seen);
    const int32_t rendersBefore = miniMap->TopViewRenders;
    miniMap->TopViewUsed();
    miniMap->ProgressFrame(TKRTProgressTimes{0.02, 1.02});
    EXPECT_GT(miniMap->TopViewRenders, rendersBefore);
    space->SaveVisibility(after);
    EXPECT_EQ(after.Visible, seen.Visible);
    EXPECT_EQ(after.Horizon, seen.Horizon);
    EXPECT_EQ(after.Flags, seen.Flags);
    // A marker for each of the players' objects at the start, and the GUI
    // script's on the standards (no owner, tagged from 1000, the first
    // blinking).
    int owned = 0, scripted = 0;
    for (int32_t i = 0; i < miniMap->GetPrimitiveCount(); ++i) {
      const TXPrimitive* marker = miniMap->GetPrimitive(i);
      if (marker->Owner) {
        ++owned;
        continue;
      }
      EXPECT_EQ(marker->Tag, 1000 + scripted);
      EXPECT_EQ(marker->IsBlinking(), scripted == 0) << marker->Tag;
      ++scripted;
    }
    ASSERT_EQ(owned, startObjects);
    EXPECT_EQ(scripted, 3);
    // The rangers' markers blink, the others stand.
    int rangers = 0;
    for (int32_t i = 0; i < miniMap->GetPrimitiveCount(); ++i) {
      const TXPrimitive* marker = miniMap->GetPrimitive(i);
      if (!marker->Owner) continue;
      auto* object = dynamic_cast<TXGameObject*>(marker->Owner);
      ASSERT_NE(object, nullptr);
      const bool ranger = object->GetBaseName() == "Ranger";
      rangers += ranger;
      EXPECT_EQ(marker->IsBlinking(), ranger) << object->GetBaseName();
    }
    EXPECT_GE(rangers, 1);
    // The top view: the world's extras off while it drew, back after.
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.back(), (Switches{false, false, false, TXHDRType::htNone}));
    EXPECT_EQ(read(tree), before);
    EXPECT_TRUE(before.horizon);
    // The image shows the terrain: not one colour.
    TKRTContext* context = miniMap->PBuffer().Buffer().RenderingContext();
    ASSERT_TRUE(context && context->IsCreated());
    std::vector<uint8_t> texels(size_t(miniMap->TextureWidth()) * size_t(miniMap->TextureHeight()) * 4);
    context->MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, miniMap->Material().Texture().Handle().Name());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    context->ReleaseCurrent();
    std::set<uint32_t> colours;
    for (size_t i = 0; i < texels.size(); i += 4 * 97)
      colours.insert(uint32_t(texels[i]) << 16 | uint32_t(texels[i + 1]) << 8 | texels[i + 2]);
    EXPECT_GT(colours.size(), 8u);
    // The horizon's far ring wears the top view: the map texture is drawn.
    auto* terrain = dynamic_cast<TXTerrain*>(project.Terrain());
    ASSERT_TRUE(terrain && terrain->HeightField());
    EXPECT_FALSE(terrain->HeightField()->MapTextureDirty);
    EXPECT_TRUE(terrain->HeightField()->MapTexture().Texture().HasHandle());
    // On the screen: the view outline in yellow inside the minimap's
    // square (rows from the bottom), none elsewhere in the lower corner.
    TKRTSceneBuffer* buffer = project.Viewer().Buffer();
    ASSERT_NE(buffer, nullptr);
    const auto shot = buffer->CreateSnapshot();
    ASSERT_GE(shot->Width(), 300);
    auto yellow = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      int n = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          const uint8_t* p = shot->Data() + (size_t(y) * size_t(shot->Width()) + size_t(x)) * 4;
          n += p[0] > 200 && p[1] > 200 && p[2] < 60;
        }
      return n;
    };
    EXPECT_GT(yellow(0, 0, 256, 256), 20);
  };
  const auto [code, out] = RunProgramCapturing(options);
  // Failures inside the frame hooks print into the captured output.
  EXPECT_TRUE(code == 0 && !HasFailure()) << out;
  EXPECT_TRUE(lastFrame);
}

// The generated map: the file the build wrote is what the generator makes
// now, byte for byte (in any locale), and the engine program starts with it:
// 64 x 64 cells of the zone's several tiles, the border ring, the pattern
// player's stone rings and groves.
TEST(GeneratedMap, IsWhatTheGeneratorWritesAndTheProgramRunsIt) {
  InFolder in(kSamples);
  TMemoryStream written;
  std::string error;
  ASSERT_TRUE(samplegame::WriteGeneratedMap(written, error)) << error;
  {
    std::ifstream file(kSamples + "data/maps/generated.map", std::ios::binary);
    const std::string built{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(size_t(written.Size()), built.size()) << "the build target generated_map writes it";
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(written.Memory()), size_t(written.Size())) == built)
        << "the build target generated_map writes it";
  }
  app::StartupOptions options;
  options.gameFolder = kSamples;
  options.startMap = samplegame::kGeneratedMapFile;
  options.quitAfterFrames = 2;
  bool lastFrame = false;
  options.OnLastFrame = [&](TXProject& project) {
    lastFrame = true;
    EXPECT_EQ(project.Map().UniqueId, "UIDGeneratedMap");
    EXPECT_EQ(project.MapWidth(), samplegame::kGeneratedMapCells);
    auto* terrain = dynamic_cast<TXTerrain*>(project.Terrain());
    ASSERT_TRUE(terrain && terrain->TerrainData());
    EXPECT_TRUE(terrain->Borders && terrain->Borders->Enabled());
    std::set<uint8_t> tiles;
    for (int32_t row = 0; row < terrain->TerrainData()->Rows(); ++row)
      for (int32_t col = 0; col < terrain->TerrainData()->Cols(); ++col)
        for (uint8_t type : terrain->TerrainData()->GetTileCell(row, col).Types) tiles.insert(type);
    EXPECT_GE(tiles.size(), 2u);
    const TXPlayer* nature = project.Players().FindPlayerByName("Nature");
    ASSERT_NE(nature, nullptr);
    std::set<std::string> kinds;
    for (int32_t i = 0; i < nature->GetGameObjectCount(); ++i) kinds.insert(nature->GetGameObjectAt(i)->GetBaseName());
    EXPECT_EQ(kinds, (std::set<std::string>{"Oak", "Standard"}));
  };
  const auto [code, out] = RunProgramCapturing(options);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(lastFrame);
  EXPECT_NE(out.find("Start map data/maps/generated.map: 64 x 64 cells"), std::string::npos) << out;
}

// Loaded headless, the map's objects stand in its cells: the farm's
// footprint blocks the archer, whose path to the pond goes round it.
TEST(SampleMap, ObjectsStandInTheirCellsAndPathsGoRoundThem) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSampleMapHeadless();
  ASSERT_NE(project, nullptr);
  TXPlayer* aldric = project->Players().FindPlayerByName("Aldric");
  ASSERT_NE(aldric, nullptr);
  TXGameObject *archer = nullptr, *farm = nullptr;
  for (int32_t i = 0; i < aldric->GetGameObjectCount(); ++i) {
    TXGameObject* o = aldric->GetGameObjectAt(i);
    if (o->GetBaseName() == "Archer" && !archer) archer = o;  // the Guard's, made first
    if (o->GetBaseName() == "Farm") farm = o;
  }
  ASSERT_TRUE(archer && farm);
  TXWorld& world = project->Map().World();
  TXCollisionInterface& farmCi = *farm->CollisionInterface();
  TXCollisionInterface& archerCi = *archer->CollisionInterface();
  ASSERT_TRUE(farmCi.IsStanding && archerCi.IsStanding);
  // The farm's 6 x 4 footprint stands in 24 cells, each blocking the archer.
  int32_t farmCells = 0;
  for (int32_t r = 0; r < world.Height(); ++r)
    for (int32_t c = 0; c < world.Width(); ++c)
      if (world.Cell(r, c).IndexOf(&farmCi) >= 0) {
        ++farmCells;
        EXPECT_FALSE(archerCi.IsPlaceFree(c, r)) << c << "," << r;
      }
  EXPECT_EQ(farmCells, 24);

  // The straight way to the pond crosses the farm; the path goes round.
  const TVec3f from = archer->Position().GetAsAffine(), pond{4, 0, 3.5f};
  TVec3f lastFree;
  EXPECT_EQ(archerCi.CheckLine(from, pond, lastFree), 2);
  ASSERT_EQ(archer->FindPath(from, pond, 20, 0, 0, true), 1);
  const std::vector<TVec3f> points = archer->TrackPoint()->Points();
  ASSERT_GE(points.size(), 3u);
  for (size_t i = 0; i + 1 < points.size(); ++i)
    EXPECT_EQ(archerCi.CheckLine(points[i], points[i + 1], lastFree), 0) << i;
  EXPECT_LT(std::abs(points.back().x - pond.x) + std::abs(points.back().z - pond.z), 4);
}

// What a load rebuilds of the ground in passes over whole grids is what the
// rebuild cell by cell gives on the same ground: each cell's cliff record,
// its cliff proxy (block code, position) and water proxy; each path block's
// flag is what a look at its cells gives. The sample map, given plateaus of
// one and two levels, a ramp up one, a pond and a blocked wall, is saved
// and loaded over itself.
TEST(SampleMap, TheLoadRebuildsTheGroundAsACellByCellRebuildDoes) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSampleMapHeadless();
  ASSERT_NE(project, nullptr);
  TXTerrain& terrain = *project->Map().GetTerrain();
  TXTerrainData& data = *terrain.TerrainData();
  auto stroke = [&](float x, float y, int8_t level, uint8_t size, bool ramp, int8_t water) {
    TXTerrainBrushParams brush;
    brush.CliffBrush = 0;
    brush.WaterBrush = water;
    brush.CliffApply = water >= 0 ? 1 : 3;
    brush.Level = level;
    brush.Size = size;
    brush.Ramp = ramp;
    terrain.PaintTerrain(brush, true, x, y);
  };
  stroke(8, 8, 1, 3, false, -1);
  stroke(-8, 6, 2, 2, false, -1);
  // A ramp where a stroke across the first plateau's edge first finds a
  // raised quarter.
  auto anyRamp = [&] {
    for (int32_t row = 0; row < data.Rows(); ++row)
      for (int32_t col = 0; col < data.Cols(); ++col)
        if (data.GetCliffCell(row, col).CountRamps(1) > 0) return true;
    return false;
  };
  for (float x = 2; x <= 8 && !anyRamp(); x += 0.25f) stroke(x, 8.25f, 0, 0, true, -1);
  stroke(-6, -8, -1, 2, false, 0);
  for (int32_t c = 10; c < 30; ++c) project->Map().World().SetCellState(40, c, 3);
  TMemoryStream file;
  project->SaveGameMapToStream(&file);
  file.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&file, "", false));
  struct CellShape {
    TXTerrainCliffCell cliff;
    std::string block;  // "-" without a cliff proxy, "?" for a proxy without a block
    std::array<float, 3> cliffAt{}, waterAt{};
    bool water = false;
    bool operator==(const CellShape&) const = default;
  };
  auto shapes = [&] {
    std::vector<CellShape> all;
    for (int32_t row = 0; row < data.Rows(); ++row)
      for (int32_t col = 0; col < data.Cols(); ++col) {
        CellShape shape{data.GetCliffCell(row, col), "-"};
        if (const TXCliffProxy* cliff = data.GetCliffProxy(row, col)) {
          const auto* block = dynamic_cast<const TXCliffBlock*>(cliff->MasterObject());
          shape.block = block ? block->IDString : "?";
          shape.cliffAt = {cliff->Position().X(), cliff->Position().Y(), cliff->Position().Z()};
        }
        if (const TXWaterProxy* water = data.GetWaterProxy(row, col)) {
          shape.water = true;
          shape.waterAt = {water->Position().X(), water->Position().Y(), water->Position().Z()};
        }
        all.push_back(shape);
      }
    return all;
  };
  const std::vector<CellShape> loaded = shapes();
  int32_t flat = 0, cliffs = 0, ramps = 0, wet = 0;
  for (const CellShape& shape : loaded) {
    flat += shape.cliff.IsFlat() && shape.block == "-";
    cliffs += shape.block != "-" && shape.block != "?";
    ramps += shape.cliff.CountRamps(1) > 0;
    wet += shape.water;
  }
  EXPECT_GT(flat, 0);
  EXPECT_GT(cliffs, 0);
  EXPECT_GT(ramps, 0);
  EXPECT_GT(wet, 0);

  data.MarkAllChanged();
  for (int32_t row = 0; row < data.Rows(); ++row)
    for (int32_t col = 0; col < data.Cols(); ++col) {
      terrain.UpdateCellCliffCode(row, col);
      terrain.RebuildCellProxies(row, col);
    }
  const std::vector<CellShape> cellByCell = shapes();
  ASSERT_EQ(cellByCell.size(), loaded.size());
  for (size_t i = 0; i < loaded.size(); ++i)
    EXPECT_TRUE(cellByCell[i] == loaded[i]) << "cell " << i / size_t(data.Cols()) << ", " << i % size_t(data.Cols())
                                            << ": " << loaded[i].block << " loaded, " << cellByCell[i].block;

  TXWorld& world = project->Map().World();
  int32_t occupied = 0;
  for (int32_t br = 0; br < world.BlockRows(); ++br)
    for (int32_t bc = 0; bc < world.BlockCols(); ++bc) {
      EXPECT_EQ(world.Block(br, bc).Occupied, world.IsBlockOccupied(br, bc)) << br << ", " << bc;
      occupied += world.Block(br, bc).Occupied;
    }
  EXPECT_GT(occupied, 0);
}

// The map's groups: Aldric's Guard and Sylva's Grove come back with their
// members, grid and machine (standing in its Idle state), and step it; the
// players section, read and written again, gives the same bytes (once the
// static pool player, which it does not store, is gone).
TEST(SampleMap, TheGroupsComeFromTheMapAndRunTheirStates) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSampleMapHeadless();
  ASSERT_NE(project, nullptr);
  auto groupOf = [&](const char* player, const char* name) -> TXFormationGroup* {
    TXPlayer* owner = project->Players().FindPlayerByName(player);
    return owner ? dynamic_cast<TXFormationGroup*>(owner->Groups().FindByName(name)) : nullptr;
  };
  TXFormationGroup* guard = groupOf("Aldric", "Guard");
  TXFormationGroup* grove = groupOf("Sylva", "Grove");
  ASSERT_TRUE(guard && grove);
  ASSERT_EQ(guard->CountGameObjects(), 3);
  EXPECT_EQ(guard->GetGameObject(0)->GetBaseName(), "Archer");
  EXPECT_EQ(guard->GameObjectsGrid().GridFormat(), TXGridFormat::gfLine);
  EXPECT_EQ(guard->GameObjectsGrid().GridCols(), 2);
  for (TXGameObject* member : guard->GameObjects()) {
    EXPECT_EQ(member->Group, guard);
    EXPECT_GE(guard->GameObjectsGrid().FindObjectPosition(member), 0) << member->GetCustomName();
  }
  ASSERT_EQ(grove->CountGameObjects(), 1);
  EXPECT_EQ(grove->GetGameObject(0)->GetBaseName(), "Ranger");

  project->SetMode(TXProjectMode::pmRun);
  for (TXFormationGroup* group : {guard, grove}) {
    ASSERT_NE(group->GetStateMachine(), nullptr);
    EXPECT_EQ(group->GetStateMachine()->GetCurrentStateName(), "Idle");
    group->Interval = 100;
    group->StepStateMachine(0.25, 1);
    EXPECT_FLOAT_EQ(group->DeltaTime, 0.5f) << group->Name << ": one run, the fraction kept";
  }

  // The pool's player that the map's start made is static: the section
  // stores no record of it (its game fills the pool again), so the bytes
  // settle from the first reading on.
  ASSERT_NE(project->Players().FindPlayerByName("@pool"), nullptr);
  TMemoryStream first;
  project->Players().WriteToStream(first);
  first.SetPosition(0);
  project->Players().ReadFromStream(first);
  EXPECT_EQ(project->Players().FindPlayerByName("@pool"), nullptr);
  TMemoryStream section;
  project->Players().WriteToStream(section);
  section.SetPosition(0);
  project->Players().ReadFromStream(section);
  TMemoryStream again;
  project->Players().WriteToStream(again);
  ASSERT_EQ(again.Size(), section.Size());
  EXPECT_EQ(std::memcmp(again.Memory(), section.Memory(), size_t(section.Size())), 0);
  EXPECT_EQ(groupOf("Aldric", "Guard")->CountGameObjects(), 3);
}

// Aldric's two groups as a stretch order gathers them: the user's drag over
// both fills the game manager's collection, and the base placement lays the
// Guard (priority 0) at the target and the Archers (priority 2) in the row
// behind it, both on free cells.
TEST(SampleMap, AStretchGathersBothGroupsAndTheBaseRunPlacesThem) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSampleMapHeadless();
  ASSERT_NE(project, nullptr);
  project->SetMode(TXProjectMode::pmRun);
  TXPlayer* aldric = project->Players().FindPlayerByName("Aldric");
  ASSERT_NE(aldric, nullptr);
  auto* guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
  auto* archers = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Archers"));
  ASSERT_TRUE(guard && archers);
  EXPECT_EQ(guard->Priority, 0);
  EXPECT_EQ(archers->Priority, 2);
  ASSERT_EQ(archers->CountGameObjects(), 2);
  for (TXGameObject* member : archers->GameObjects()) EXPECT_EQ(member->GetBaseName(), "Archer");

  // The drag: both groups picked, a command that takes a stretch line.
  TXGameManager& manager = project->GameManager();
  manager.SetPlayer(aldric);
  manager.PickedObjects().Add(archers);
  manager.PickedObjects().Add(guard);
  TXCmd form(nullptr);
  form.NeedTargetStretchLine = true;
  manager.SetGUICommand(&form);
  manager.StartBrush();
  manager.FrameStep();
  auto* drag = dynamic_cast<TXStretchGroupCollection*>(&manager.UserStretchGroups());
  ASSERT_NE(drag, nullptr) << "the movement code's collection, through the factory";
  EXPECT_TRUE(drag->UserDrag);
  EXPECT_EQ(drag->Player(), aldric);
  ASSERT_EQ(drag->GetCount(), 2);
  EXPECT_GE(drag->IndexOfGroup(archers), 0);
  EXPECT_GE(drag->IndexOfGroup(guard), 0);
  TVec3f far{100, 0, -100};
  drag->ClampToMap(far);
  EXPECT_EQ(far.x, 16) << "the map is 32 units wide";
  EXPECT_EQ(far.z, -16);
  // The drag aimed at one ground point: the players' point logic took it;
  // the two groups stand apart, so the classic attack laid them about the
  // point, the Guard (priority 0) in front and the Archers (2) behind, on
  // free cells.
  auto& point = dynamic_cast<TXFormationLogicPoint&>(project->Players().FormationLogic(TXFormationLogicKind::flkPoint));
  auto& attack =
      dynamic_cast<TXFormationLogicBase&>(project->Players().FormationLogic(TXFormationLogicKind::flkClassicAttack));
  EXPECT_EQ(manager.FormationSLogic(), &point);
  EXPECT_EQ(point.Collection, drag);
  EXPECT_TRUE(point.IsScattered());
  EXPECT_EQ(attack.Collection, drag);
  EXPECT_TRUE(drag->Completed);
  EXPECT_EQ(drag->GetGroup(0), guard) << "sorted by priority";
  for (TXFormationGroup* group : {guard, archers}) {
    SCOPED_TRACE(group->Name);
    EXPECT_LT(std::hypot(group->StretchPosition.x - attack.TargetPosition.x,
                         group->StretchPosition.z - attack.TargetPosition.z),
              6);
    EXPECT_TRUE(attack.CellFree(group->StretchPosition));
  }
  const TVec3f ahead{archers->StretchPosition.x - guard->StretchPosition.x, 0,
                     archers->StretchPosition.z - guard->StretchPosition.z};
  EXPECT_LT(ahead.x * attack.Direction.x + ahead.z * attack.Direction.z, -1) << "the Archers behind the Guard";
  ASSERT_EQ(drag->GetCount(), 2);

  // The base placement on the player's own collection.
  auto& order = dynamic_cast<TXStretchGroupCollection&>(aldric->StretchGroups());
  order.AddGroup(archers);
  order.AddGroup(guard);
  TXFormationLogicBase logic;
  logic.TargetPosition = {10, 0, 2};
  logic.Process(order);
  ASSERT_FALSE(logic.IsTargetInvalid());
  ASSERT_EQ(order.GetCount(), 2);
  EXPECT_EQ(order.GetGroup(0), guard) << "sorted by priority";
  EXPECT_EQ(order.GetGroup(1), archers);
  EXPECT_NEAR(std::hypot(logic.Direction.x, logic.Direction.z), 1, 1e-5f);
  order.Completed = true;
  logic.PlaceRowCentred(logic.TargetPosition, logic.Side(), 0, 0);
  logic.PlaceRowCentred(logic.RearLineOfPriority(logic.TargetPosition, 0), logic.Side(), 2, 0);
  logic.FinishAngles();
  EXPECT_TRUE(order.Completed);
  EXPECT_NEAR(guard->StretchPosition.x, logic.TargetPosition.x, 1e-5f);
  EXPECT_NEAR(guard->StretchPosition.z, logic.TargetPosition.z, 1e-5f);
  const TVec3f back{archers->StretchPosition.x - guard->StretchPosition.x, 0,
                    archers->StretchPosition.z - guard->StretchPosition.z};
  EXPECT_NEAR(back.x * logic.Direction.x + back.z * logic.Direction.z, -(guard->GetStretchDepth() + 0.5f), 1e-4f)
      << "one row back";
  for (TXFormationGroup* group : {guard, archers}) {
    EXPECT_TRUE(logic.CellFree(group->StretchPosition)) << group->Name;
    EXPECT_NEAR(group->StretchArrowAngle, HeadingDegrees(logic.Direction) - 180, 1e-4f);
  }
}

// Aldric's defence on the hill: the map was written after the classic
// defence laid his Archers (priority 2) in the front row on the hill's
// eastern shoulder, facing Sylva's grove, and the Guard (priority 0) in the
// row behind them, and sent both there. On the loaded map both groups are
// on their way, each member's track ending in its group's place, and the
// Guard's place one row behind the Archers'.
TEST(SampleMap, AldricsGroupsMarchToTheirRowsOnTheHill) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSampleMapHeadless();
  ASSERT_NE(project, nullptr);
  TXPlayer* aldric = project->Players().FindPlayerByName("Aldric");
  ASSERT_NE(aldric, nullptr);
  auto* guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
  auto* archers = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Archers"));
  ASSERT_TRUE(guard && archers);
  const TVec3f target{-11, 0, -11}, grove{6, 0, -4};
  const float len = std::hypot(grove.x - target.x, grove.z - target.z);
  const TVec3f facing{(grove.x - target.x) / len, 0, (grove.z - target.z) / len};
  for (TXFormationGroup* group : {guard, archers}) {
    SCOPED_TRACE(group->Name);
    EXPECT_FALSE(group->DesignTime) << "sent, not put";
    EXPECT_NEAR(group->FormationDirection.x, facing.x, 1e-3f);
    EXPECT_NEAR(group->FormationDirection.z, facing.z, 1e-3f);
    for (TXGameObject* member : group->GameObjects()) {
      auto* track = dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint());
      ASSERT_TRUE(track && track->GetPointCount() > 0) << member->GetCustomName();
      EXPECT_EQ(track->MovementMode, TXMovementMode::mmDoTrackOnce);
      const TVec3f end = track->GetPoint(track->GetPointCount() - 1);
      EXPECT_LT(std::hypot(end.x - group->FormationPosition.x, end.z - group->FormationPosition.z), 2)
          << member->GetCustomName();
      const TVec3f at = member->Position().GetAsAffine();
      EXPECT_GT(std::hypot(end.x - at.x, end.z - at.z), 5) << "still in the camp";
    }
  }
  // The Archers' front row at the target, the Guard's row behind it.
  EXPECT_NEAR(archers->StateTargetPosition.x, target.x, 0.5f);
  EXPECT_NEAR(archers->StateTargetPosition.z, target.z, 0.5f);
  const TVec3f back{guard->StateTargetPosition.x - archers->StateTargetPosition.x, 0,
                    guard->StateTargetPosition.z - archers->StateTargetPosition.z};
  EXPECT_NEAR(back.x * facing.x + back.z * facing.z, -(archers->GetStretchDepth() + 0.5f), 1e-3f);
  EXPECT_NEAR(back.z * facing.x - back.x * facing.z, 0, 1e-3f) << "one behind the other";
  // The Guard's first knight carries its flag, and the knights give way to
  // each other on the march (their class switches collision inertia on).
  ASSERT_NE(guard->Flagman(), nullptr);
  EXPECT_EQ(guard->Flagman()->GetBaseName(), "Knight");
  for (TXGameObject* member : guard->GameObjects())
    EXPECT_EQ(member->InertiaEnabled(), member->GetBaseName() == "Knight") << member->GetCustomName();
}

// The waypoint road: its nodes come back from the map linked both ways,
// the Guard's route to the Grove walks it from the node nearest the camp to
// the node nearest the grove, and a route to the hill's top takes the
// layer-1 node.
TEST(SampleMap, TheRoadLinksTheCampsAndClimbsTheHill) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSampleMapHeadless();
  ASSERT_NE(project, nullptr);
  TXTrackNodeList* road = project->Map().World().TrackNodes().GetActiveList();
  ASSERT_NE(road, nullptr);
  ASSERT_EQ(road->Count(), 8);
  EXPECT_FLOAT_EQ(road->Offset, 0.5f);
  EXPECT_EQ(road->CountInLayer(0), 7);
  for (int32_t i = 0; i + 1 < 7; ++i) {
    TXTrackNode* a = road->GetNode(i);
    TXTrackNode* b = road->GetNode(i + 1);
    EXPECT_TRUE(a->HasNeighbour(b) && b->HasNeighbour(a)) << a->Name << " - " << b->Name;
  }
  TXTrackNode* top = road->FindByName("Hilltop");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Layer, 1);
  EXPECT_GT(top->Position.y, 3) << "on the hill";

  TXPlayer* aldric = project->Players().FindPlayerByName("Aldric");
  auto* guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
  ASSERT_NE(guard, nullptr);
  guard->FastCalcCentralPosition();
  const TVec3f grove{6, 0, -4};
  ASSERT_TRUE(guard->PlanGroupPath(*road, guard->CentralPosition, grove));
  const std::vector<TVec3f>& route = road->TrackPoints;
  size_t next = 1;  // Road1 is the node nearest the camp, Road5 the grove's
  for (const TVec3f& p : route)
    if (next <= 5 && std::hypot(p.x - road->GetNode(int32_t(next))->Position.x,
                                p.z - road->GetNode(int32_t(next))->Position.z) <= 0.5f)
      ++next;
  EXPECT_EQ(next, 6u) << "Road1 to Road5 walked in order";
  EXPECT_NEAR(route.back().x, grove.x, 0.5f);
  EXPECT_NEAR(route.back().z, grove.z, 0.5f);

  ASSERT_TRUE(road->FindRoute(guard->CentralPosition, top->Position, 1, 0, false));
  EXPECT_TRUE(Vec3fNearlyEquals(road->TrackPoints.back(), top->PathPosition));
}

// The map's motion: the archer marches to the hill with the Guard, the standard
// turns toward the pond, and the arrow, two seconds before its launch,
// lands by the oak.
TEST(SampleMap, TheArcherMarchesTheStandardTurnsAndTheArrowFlies) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSampleMapHeadless();
  ASSERT_NE(project, nullptr);
  TXPlayer* aldric = project->Players().FindPlayerByName("Aldric");
  TXPlayer* sylva = project->Players().FindPlayerByName("Sylva");
  ASSERT_TRUE(aldric && sylva);
  auto find = [](TXPlayer* player, const std::string& name) -> TXGameObject* {
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i)
      if (player->GetGameObjectAt(i)->GetBaseName() == name) return player->GetGameObjectAt(i);
    return nullptr;
  };
  TXGameObject *archer = find(aldric, "Archer"), *standard = find(aldric, "Standard"), *arrow = find(aldric, "Arrow"),
               *oak = find(sylva, "Oak");
  ASSERT_TRUE(archer && standard && arrow && oak);
  auto* walk = dynamic_cast<TXMovingTrackPoint*>(archer->TrackPoint());
  auto* turn = dynamic_cast<TXMovingTrackPoint*>(standard->TrackPoint());
  auto* flight = dynamic_cast<TXMovingTrackPoint*>(arrow->TrackPoint());
  ASSERT_TRUE(walk && turn && flight);
  // The archer marches with the Guard to the hill (its walk round the farm
  // ends there): its track ends at its place in the Guard's row.
  EXPECT_EQ(walk->MovementMode, TXMovementMode::mmDoTrackOnce);
  ASSERT_GT(walk->GetPointCount(), 0);
  auto* guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
  ASSERT_NE(guard, nullptr);
  const TVec3f end = walk->GetPoint(walk->GetPointCount() - 1);
  EXPECT_LT(std::hypot(end.x - guard->FormationPosition.x, end.z - guard->FormationPosition.z), 2);
  EXPECT_EQ(walk->AnimationNameMove, "walk");
  EXPECT_EQ(turn->TargetRotatingMode, TXTargetRotatingMode::trmToTargetCoordinates);
  ASSERT_TRUE(flight->Fly);
  EXPECT_FLOAT_EQ(flight->ArrowTime, -2);
  // Two seconds wait, then a flight of about 1.7 s.
  flight->ProgressArrow(1.5);
  EXPECT_TRUE(flight->Fly);
  flight->ProgressArrow(1.0);
  EXPECT_TRUE(flight->Fly);
  flight->ProgressArrow(1.5);
  EXPECT_FALSE(flight->Fly);
  const TVec3f landed = arrow->Position().GetAsAffine(), tree = oak->Position().GetAsAffine();
  EXPECT_LT(std::abs(landed.x - tree.x) + std::abs(landed.z - tree.z), 3);
}

// The standard turns toward the nearest Elf once the program has aimed its
// rotation behaviour (its track turns it no more), the archer carries a
// tilt that banks it into the turns of its walk, and the gate carries the
// lanterns the program hung on it with its swing.
TEST(SampleMap, TheStandardTurnsToTheNearestElfTheArcherBanksAndTheGateSwings) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSampleMapHeadless();
  ASSERT_NE(project, nullptr);
  TXPlayer* aldric = project->Players().FindPlayerByName("Aldric");
  ASSERT_NE(aldric, nullptr);
  TXGameObject *standard = nullptr, *archer = nullptr;
  for (int32_t i = 0; i < aldric->GetGameObjectCount(); ++i) {
    TXGameObject* object = aldric->GetGameObjectAt(i);
    if (object->GetBaseName() == "Standard") standard = object;
    if (object->GetBaseName() == "Archer" && !archer) archer = object;
  }
  ASSERT_TRUE(standard && archer);
  auto* tilt = dynamic_cast<TXTiltBehaviour*>(archer->GetBehaviours().GetByClass(TXTiltBehaviour::StaticItemClass()));
  ASSERT_NE(tilt, nullptr);
  EXPECT_EQ(tilt->MaxAngle, 8);

  auto* rotation =
      dynamic_cast<TXRotationBehaviour*>(standard->GetBehaviours().GetByClass(TXRotationBehaviour::StaticItemClass()));
  ASSERT_NE(rotation, nullptr);
  EXPECT_EQ(rotation->TargetObj(), nullptr) << "the class aims at nothing";
  // His standard and the two of the stamped "StoneRing".
  EXPECT_EQ(samplegame::AimSampleStandards(*project), 3);
  TXGameObject* elf = rotation->TargetObj();
  ASSERT_NE(elf, nullptr);
  EXPECT_EQ(elf->GetBaseName(), "Ranger");
  auto* turn = dynamic_cast<TXMovingTrackPoint*>(standard->TrackPoint());
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(turn->TargetRotatingMode, TXTargetRotatingMode::trmNone);
  double now = 0;
  for (int frame = 0; frame < 250; ++frame) {
    now += 0.05;
    standard->GetBehaviours().ProgressBehaviours({0.05, now});
  }
  // The cloth (the standard's x axis) points at the Elf, seen from above.
  const TVec3f side = standard->GetAbsoluteMatrix()[0].xyz();
  const TVec3f way = Vec3fSub(elf->AbsolutePosition().xyz(), standard->AbsolutePosition().xyz());
  const float cosine = (side.x * way.x + side.z * way.z) / (std::hypot(side.x, side.z) * std::hypot(way.x, way.z));
  EXPECT_GT(cosine, std::cos(0.02f));

  // The gate's lanterns swing with its leaf about the hinge: 40 degrees at
  // frame 10 of its 40.
  TXGameObject* gate = nullptr;
  for (int32_t i = 0; i < aldric->GetGameObjectCount(); ++i)
    if (aldric->GetGameObjectAt(i)->GetBaseName() == "Gate") gate = aldric->GetGameObjectAt(i);
  ASSERT_NE(gate, nullptr);
  ASSERT_EQ(gate->GetChildObjectCount(), 2);
  gate->SetCurrentFrame(0);
  EXPECT_EQ(samplegame::HangSampleLanterns(*project), 2);
  EXPECT_EQ(samplegame::HangSampleLanterns(*project), 0) << "hung once";
  TXGameObject* lantern = gate->GetChildObject(0);
  const TVec3f hinge = gate->AbsolutePosition().xyz();
  auto arm = [&] {
    const TVec3f p = Vec3fSub(lantern->AbsolutePosition().xyz(), hinge);
    return TVec3f{p.x, 0, p.z};
  };
  const TVec3f before = arm();
  EXPECT_GT(Vec3fLength(before), 1.4f) << "at the leaf's far end";
  gate->SetCurrentFrame(10);
  gate->GetBehaviours().ProgressBehaviours({0.05, now += 0.05});
  const TVec3f after = arm();
  EXPECT_NEAR(Vec3fLength(after), Vec3fLength(before), 1e-3f);
  EXPECT_NEAR(std::acos(std::clamp(Vec3fDot(before, after) / (Vec3fLength(before) * Vec3fLength(after)), -1.0f, 1.0f)),
              40 * std::numbers::pi_v<float> / 180, 1e-3f);
}

// The barrels: the two on the north-west hill arc up and down its flank
// toward the pond, bounce and slide to rest on the ground, the third drops
// from five units up; at rest each behaviour frees itself.
TEST(SampleMap, TheBarrelsArcDownTheHillAndComeToRest) {
  InFolder in(kSamples);
  std::unique_ptr<TXProject> project = LoadSampleMapHeadless();
  ASSERT_NE(project, nullptr);
  TXPlayer* aldric = project->Players().FindPlayerByName("Aldric");
  auto* terrain = dynamic_cast<TXTerrain*>(project->Terrain());
  ASSERT_TRUE(aldric && terrain);
  std::vector<TXGameObject*> barrels;
  for (int32_t i = 0; i < aldric->GetGameObjectCount(); ++i)
    if (aldric->GetGameObjectAt(i)->GetBaseName() == "Barrel") barrels.push_back(aldric->GetGameObjectAt(i));
  ASSERT_EQ(barrels.size(), 3u);
  const TVec3f pond{4, 0, 3.5f};
  auto groundUnder = [&](const TVec3f& p) { return terrain->GetHeightAt(p.x, -p.z); };
  auto toPond = [&](const TVec3f& p) { return std::hypot(p.x - pond.x, p.z - pond.z); };
  for (TXGameObject* barrel : barrels) {
    ASSERT_TRUE(barrel->HasBehaviours());
    const TVec3f start = barrel->Position().GetAsAffine();
    const bool thrown = std::string(barrel->GetBehaviours().GetItem(0)->ClassName()) == "TXThrowBehaviour";
    // A thrown barrel rolls as it goes (the sample gives it a roll
    // behaviour, stored with the throw); the dropped one only falls.
    const int rolls = thrown ? 1 : 0;
    ASSERT_EQ(barrel->GetBehaviours().Count(), 1 + rolls);
    if (thrown) {
      EXPECT_STREQ(barrel->GetBehaviours().GetItem(1)->ClassName(), "TXRollBehaviour");
    }
    const TVec3f up = barrel->Up().GetAsAffine();
    if (thrown)
      EXPECT_GT(groundUnder(start), 3) << "high on the hill";
    else
      EXPECT_NEAR(start.y - groundUnder(start), 5, 1e-4);
    float highest = start.y;
    double now = 0;
    for (int frame = 0; frame < 500 && barrel->GetBehaviours().Count() > rolls; ++frame) {
      now += 0.02;
      barrel->GetBehaviours().ProgressBehaviours({0.02, now});
      highest = std::max(highest, barrel->Position().Y());
    }
    EXPECT_EQ(barrel->GetBehaviours().Count(), rolls) << "at rest the throw or fall frees itself";
    const TVec3f rest = barrel->Position().GetAsAffine();
    EXPECT_NEAR(rest.y, groundUnder(rest), 1e-3);
    if (thrown) {
      EXPECT_LT(toPond(rest), toPond(start) - 2) << "thrown toward the pond";
      EXPECT_GT(highest, start.y + 0.5f) << "an arc, not a slide";
      EXPECT_LT(rest.y, start.y - 0.5f) << "down the hill";
      EXPECT_LT(Vec3fDot(barrel->Up().GetAsAffine(), up), 0.99f) << "rolled";
    }
  }
}

// A move order given by a script in the running program: a state of
// Aldric's machine sends the Guard to (-10, 3) in his camp, far from his
// enemies (their groups would fight it), through its handle, and the
// program's own frame steps (a tenth of a game second each) walk it there.
// Once no member moves, each stands on the ground at its place, the last
// point of its track, round the target.
TEST(SampleMap, AScriptOrderWalksTheGuardToItsPlacesInTheRunningProgram) {
  InFolder in(kSamples);
  app::StartupOptions options;
  options.gameFolder = kSamples;
  // At most 20 game seconds after the order (200 steps), and the start.
  options.quitAfterFrames = 240;
  TXFormationGroup* guard = nullptr;
  double orderedAt = -1, stoppedAt = -1;
  options.OnFirstPaint = [&](TXProject& project) {
    TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
    ASSERT_NE(aldric, nullptr);
    guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
    ASSERT_NE(guard, nullptr);
    TXStateMachine& machine = aldric->GlobalStateMachine();
    machine.AddScriptState("MoveGuard",
                           "GroupSetPositionByHandle(" + std::to_string(GroupHandleEncode(guard)) + ", -10, 0, 3);");
    machine.CompileAllStates();
    machine.OwnerObject = aldric;
    TKRTCadencer& cadencer = project.Cadencer();
    cadencer.FPS = 10;
    cadencer.OnProgressEnd = [&, end = cadencer.OnProgressEnd](TObject* sender, double dt, double nt) {
      end(sender, dt, nt);
      if (orderedAt < 0) {
        ASSERT_GE(machine.ExecuteStateByName("MoveGuard"), 0);
        orderedAt = nt;
      } else if (stoppedAt < 0 && guard->MovementGameObjects == 0 && nt - orderedAt > 0.5) {
        stoppedAt = nt;
      }
    };
  };
  bool lastFrame = false;
  options.OnLastFrame = [&](TXProject&) {
    lastFrame = true;
    ASSERT_NE(guard, nullptr);
    ASSERT_GE(stoppedAt, 0) << "the Guard still walks " << guard->MovementGameObjects << " members";
    EXPECT_LE(stoppedAt - orderedAt, 20);
    EXPECT_FLOAT_EQ(guard->FormationPosition.x, -10);
    EXPECT_FLOAT_EQ(guard->FormationPosition.z, 3);
    for (TXGameObject* member : guard->GameObjects()) {
      SCOPED_TRACE(member->GetCustomName());
      auto* track = dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint());
      ASSERT_TRUE(track && track->GetPointCount() > 0);
      const TVec3f place = track->GetPoint(track->GetPointCount() - 1);
      const TVec3f at = member->Position().GetAsAffine();
      EXPECT_LT(std::hypot(place.x + 10, place.z - 3), 4) << "a place round the target";
      EXPECT_LT(std::hypot(at.x - place.x, at.z - place.z), 0.5f) << "stands at its place";
      ASSERT_NE(member->GetGround(), nullptr);
      EXPECT_NEAR(at.y, member->GetGround()->GetGroundHeight(at.x, -at.z) + member->GetOffsetY(), 1e-3)
          << "on the ground";
    }
  };
  const auto [code, out] = RunProgramCapturing(options);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(lastFrame);
  if (testing::Test::HasFailure()) std::cerr << out;
}
