// Behaviours and fire from scripts on the sample map drawn offscreen: a
// standard's state throws it at a point on the ground, and a script makes
// a fire manager, binds a fire effect of the archer to it and blows it up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "effects/collection/pfxcollection.h"
#include "effects/fire/fire.h"
#include "project/camera/cameralist.h"
#include "project/resource.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

namespace {

// Renders the sample project into a 160 by 120 memory viewer. DrawLookingAt makes the frame that
// FirePixels then reads back, so a pixel count belongs to the latest such call.
class DrawnBehaviours : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::SampleObjects::SetUp();
    project->Viewer().SetWidth(160);
    project->Viewer().SetHeight(120);
  }
  // Three fixed decimals make a number that can be pasted into script text: 2.5 becomes "2.500".
  // The rounding stays far inside the 0.1 tolerance of the landing check.
  static std::string F(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(v));
    return text;
  }
  // The camera looks down at 45 degrees at the object; one frame drawn.
  void DrawLookingAt(TXGameObject* object) {
    auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
    // A failed ASSERT returns from this helper only, and gtest allows it here because the helper
    // returns void.
    ASSERT_NE(list, nullptr);
    list->Camera()->EnableProgress = false;
    const TVec3f p = object->AbsolutePosition().xyz();
    list->Position().SetPoint(p.x, p.y, p.z);
    list->Camera()->Position().SetAsAffine({0, 8, 8});
    project->Viewer().Render();
  }
  // Pixels of the last frame that are fire: bright red, some green, little
  // blue.
  int FirePixels() {
    TKRTSceneBuffer* buffer = project->Viewer().Buffer();
    // -1 tells a missing buffer apart from a frame without fire, which gives 0.
    if (!buffer) return -1;
    const TBitmapPixels shot = buffer->CaptureBitmap();
    int count = 0;
    // Four bytes a pixel, blue first. The i + 3 bound drops an incomplete last pixel and copes
    // with an empty bitmap.
    for (size_t i = 0; i + 3 < shot.Pixels.size(); i += 4) {
      const int b = shot.Pixels[i], g = shot.Pixels[i + 1], r = shot.Pixels[i + 2];
      // Red 230, green 140, blue 40 counts, as 230 - 40 is 190. White fails on its blue, and red
      // 210 with blue 100 fails on the difference of 110.
      if (r > 200 && g > 90 && b < 110 && r - b > 120) ++count;
    }
    return count;
  }
};

TEST_F(DrawnBehaviours, AStateThrowsAStandardOntoAPointOfTheGround) {
  TXGameObject* standard = Find(aldric, "Standard");
  ASSERT_NE(standard, nullptr);
  const TVec3f from = standard->Position().GetAsAffine();
  const float tx = from.x + 4, tz = from.z - 1.5f;
  // TerrainHeightAt writes the ground's height at the target into ty.
  float ty = 0;
  project->TerrainHeightAt(ty, tx, tz);
  // The printed "x z" line does two jobs: it ends the frame loop below, and sscanf reads the
  // landing point from it.
  AddState(standard, "Landed",
           "if not BoolRegister0 then ConsoleWriteln(FloatToStr(GetGameObjectMyPositionX()) + ' ' + "
           "FloatToStr(GetGameObjectMyPositionZ()));");
  // The target and speed are set before the direction and speed calls that work on the same
  // behaviour. 'Landed' names the state above, which runs when the standard meets the terrain.
  AddState(standard, "Throw",
           "var b: Integer; var x, y, z: Float;"
           "b := BehaviourCreateWithKey(GetGameObjectMyHandle(), 'TXThrowBehaviour', 'Stone', False);"
           "SetBehaviourFloatProperty(b, 'Height', GetGameObjectMyPositionY());"
           "SetBehaviourFloatProperty(b, 'Speed', 10);"
           "SetBehaviourBoolProperty(b, 'Rotate', False);"
           "SetBehaviourStringProperty(b, 'OnTerrainCollideEvent', 'Landed');"
           "SetBehaviourAffineVectorProperty(b, 'TargetPosition', " +
               F(tx) + ", " + F(ty) + ", " + F(tz) +
               ");"
               "CalcThrowBehaviourDirection(b, x, y, z);"
               "SetupThrowBehaviourSpeed(b);");
  // Text left in the console would end the loop before its first frame.
  ScriptConsoleText().clear();
  standard->ExecuteState("Throw");
  // At most 120 steps of 1/30 s, so 4 s of flight; every tenth step is also drawn.
  for (int frame = 0; frame < 120 && ScriptConsoleText().empty(); ++frame) {
    Frame(1.0 / 30);
    if (frame % 10 == 0) DrawLookingAt(standard);
  }
  const std::string landed = ScriptConsoleText();
  ASSERT_FALSE(landed.empty()) << "no landing";
  float x = 0, z = 0;
  ASSERT_EQ(std::sscanf(landed.c_str(), "%f %f", &x, &z), 2) << landed;
  EXPECT_NEAR(x, tx, 0.1f) << landed;
  EXPECT_NEAR(z, tz, 0.1f) << landed;
}

// On the archer: the farm's house, drawn, would hide a fire that starts
// inside it.
TEST_F(DrawnBehaviours, AScriptBlowsUpAFireOnItsOwnManagerAndTheFrameShowsIt) {
  DrawLookingAt(archer);
  // The count before the fire is the baseline, since the map itself may hold pixels of these
  // colours.
  const int before = FirePixels();
  ASSERT_GE(before, 0);
  // The manager must exist before the effect is bound to it by name. Its limit of 1000 leaves room
  // for the 400 particles of the explosion, so the two printed counts are exactly 0 and 400.
  const std::vector<std::string> lines = Lines(
      "var e: Integer;"
      "GetOrCreatePFXManager('Blaze'); SetPFXManagerType('Blaze', 'pfxFire');"
      "SetPFXFireFXManagerMaxParticles('Blaze', 1000); SetPFXFireFXManagerParticleSize('Blaze', 0.6);"
      "ParserCreate('blaze'); ParserSetValueByKey('LibManagerName', 'Blaze');"
      "e := EffectCreateWithKey(" +
      H(archer) +
      ", 'TKRTBFireFX', 'Blaze', True);"
      "ConsoleWriteln(IntToStr(GetPFXFireFXManagerParticleCount('Blaze')));"
      "EffectFireFXIsotropicExplosion(e, 0.5, 1.5, 1, 400);"
      "ConsoleWriteln(IntToStr(GetPFXFireFXManagerParticleCount('Blaze')));");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0");
  EXPECT_EQ(lines[1], "400");
  DrawLookingAt(archer);
  const int after = FirePixels();
  EXPECT_GT(after, before + 50) << before << " fire pixels before, " << after << " after";
}

}  // namespace
