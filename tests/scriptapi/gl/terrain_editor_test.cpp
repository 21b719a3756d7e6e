// An editor's tool state on the sample map, compiled and run by the map's
// machine in the editor mode: it raises the ground at the map's centre,
// puts a rune and ties a second one to the archer; the decal follows the
// archer's next move, and a frame drawn offscreen shows the raised ground.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "project/camera/cameralist.h"
#include "project/map/map.h"
#include "project/project.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/decals/decal.h"

using namespace engine;

namespace {

class TerrainEditor : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  // The camera looks down at 45 degrees at the map's centre; one frame.
  TBitmapPixels DrawCentre() {
    auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
    if (!list) return {};
    list->Camera()->EnableProgress = false;
    project->Viewer().SetWidth(160);
    project->Viewer().SetHeight(120);
    list->Position().SetPoint(0, 0, 0);
    list->Camera()->Position().SetAsAffine({0, 10, 10});
    project->Viewer().Render();
    TKRTSceneBuffer* buffer = project->Viewer().Buffer();
    return buffer ? buffer->CaptureBitmap() : TBitmapPixels{};
  }
};

TEST_F(TerrainEditor, AToolStateRaisesTheGroundAndTiesARuneToTheArcher) {
  project->SetMode(TXProjectMode::pmEdit);
  const TBitmapPixels flat = DrawCentre();
  ASSERT_EQ(flat.Width, 160);

  TXStateMachine& machine = project->Map().StateMachine();
  machine.AddScriptState("RaiseCentre",
                         "var h: Float;"
                         "h := GetHeightData(0, 0);"
                         "RaiseTerrain(0, 0, True, 4, 3);"
                         "TerrainUpdate(True, True);"
                         "ConsoleWriteln(FloatToStr(GetHeightData(0, 0) - h));");
  machine.AddScriptState("Runes",
                         "var d, e: Integer;"
                         "d := PutDecalByName(12, -12, 'Rune');"
                         "e := AddNewDecalByLibName(" +
                             H(archer) +
                             ", 0, 0, 30, 'Rune', 'ArcherRune');"
                             "ConsoleWriteln(GetDecalNameByHandle(d) + ' ' + IntToStr(e));");
  machine.CompileAllStates();

  ScriptConsoleText().clear();
  machine.ExecuteStateByName("RaiseCentre");
  EXPECT_EQ(ScriptConsoleText(), "3\r\n") << "the centre vertex rose by the brush's amount";
  const TBitmapPixels raised = DrawCentre();
  ASSERT_EQ(raised.Pixels.size(), flat.Pixels.size());
  // The middle of the view (the ground round the centre) is drawn anew.
  int changed = 0, total = 0;
  for (int y = 30; y < 90; ++y)
    for (int x = 50; x < 110; ++x, ++total) {
      const size_t at = size_t((y * flat.Width + x) * 4);
      int d = 0;
      for (int k = 0; k < 3; ++k) d += std::abs(int(flat.Pixels[at + size_t(k)]) - int(raised.Pixels[at + size_t(k)]));
      if (d > 12) ++changed;
    }
  EXPECT_GT(changed, total / 5) << changed << " of " << total << " middle pixels changed";

  ScriptConsoleText().clear();
  machine.ExecuteStateByName("Runes");
  const std::string out = ScriptConsoleText();
  const size_t blank = out.find(' ');
  ASSERT_NE(blank, std::string::npos) << out;
  EXPECT_NE(out.substr(0, blank), "") << "the rune is named by the manager's counter";
  auto* tied = CheckScriptHandle<TXDecal>(std::atoi(out.c_str() + blank + 1));
  ASSERT_NE(tied, nullptr) << out;
  EXPECT_EQ(tied->Name, "ArcherRune");
  EXPECT_EQ(tied->AttachedObject(), archer);

  // The archer walks on; the frame after, the rune lies under it.
  archer->Position().SetX(archer->Position().X() + 2.5f);
  archer->Position().SetZ(archer->Position().Z() - 1.5f);
  Frame(0.05);
  EXPECT_FLOAT_EQ(tied->Position().X(), archer->AbsolutePosition().x);
  EXPECT_FLOAT_EQ(tied->Position().Z(), archer->AbsolutePosition().z);
}

}  // namespace
