// The sample's tool states (data/scripts/tools.txt) run as a developer runs
// them from the script console, in the editor mode of the sample map drawn
// off screen: red boxes round Aldric's objects show in the frame until the
// debug lines are cleaned; the flag actor turned to imposters draws the
// standards through the imposter pool; the editor dialog asks for the
// Guard's columns and lays the Guard out in what was typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sample_objects.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "objects/imposters/imposter.h"
#include "platform/imguiform.h"
#include "platform/inputsynth.h"
#include "project/camera/cameralist.h"
#include "project/players/groups.h"
#include "project/resource.h"
#include "render/images/bitmap32.h"
#include "scene/tree/scene.h"
#include "scriptapi/editor/editor.h"
#include "scriptapi/tools/debugdraw.h"

using namespace engine;

namespace {

class SampleTools : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::SampleObjects::SetUp();
    project->SetMode(TXProjectMode::pmEdit);
  }
  void TearDown() override {
    platform::ImGuiFormFrameHook() = nullptr;
    scriptapi::FreeDebugDrawingManager();
    test::SampleObjects::TearDown();
  }
  // What a developer types into the console to run a state of the file.
  void RunToolState(const std::string& state) {
    Lines("StateMachineExecuteState(StateMachineLibraryGetOrAdd('data\\scripts\\tools.txt'), '" + state + "', 0);");
  }
  void LookAt(TXGameObject* object) {
    auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    list->Camera()->EnableProgress = false;
    project->Viewer().SetWidth(320);
    project->Viewer().SetHeight(240);
    const TVec3f at = object->AbsolutePosition().xyz();
    list->Position().SetPoint(at.x, at.y, at.z);
    list->Camera()->Position().SetAsAffine({0, 6, 6});
  }
  // Pure red pixels of a new frame (the snapshot keeps blue, green, red).
  int RedPixels() {
    project->Viewer().Render();
    const TBitmapPixels shot = project->Viewer().Buffer()->CaptureBitmap();
    int count = 0;
    for (size_t i = 0; i + 3 < shot.Pixels.size(); i += 4)
      count += shot.Pixels[i + 2] > 200 && shot.Pixels[i + 1] < 60 && shot.Pixels[i] < 60;
    return count;
  }
};

TEST_F(SampleTools, BoundsShowUntilCleanedAndTheStandardsTurnToImposters) {
  TXGameObject* standard = Find(aldric, "Standard");
  ASSERT_NE(standard, nullptr);
  LookAt(standard);
  RedPixels();  // the first frame loads what the later ones draw
  const int plain = RedPixels();

  RunToolState("ShowBounds");
  ASSERT_NE(scriptapi::DebugDrawingManager(), nullptr);
  EXPECT_EQ(scriptapi::DebugDrawingManager()->DebugParticle().Items.size(), 12u * size_t(aldric->GetGameObjectCount()))
      << "one box of 12 edges a object";
  EXPECT_GT(RedPixels(), plain + 50) << "the standard's box in red";
  RunToolState("ShowBounds");
  EXPECT_EQ(scriptapi::DebugDrawingManager()->DebugParticle().Items.size(), 12u * size_t(aldric->GetGameObjectCount()))
      << "a second run replaces the boxes";
  Lines("DebugDrawClean('');");
  EXPECT_EQ(RedPixels(), plain);

  TXLODActor* flag = project->Resource().LODActorLibrary().FindLibItem("men_flag")->GetLODActor();
  ASSERT_FALSE(flag->GetVariant(0)->Impostored());
  EXPECT_EQ(standard->GetImposterPool(), nullptr);
  RunToolState("FlagImposters");
  ASSERT_TRUE(flag->GetVariant(0)->Impostored());
  int standards = 0;
  for (TXPlayer* player : {aldric, sylva})
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
      TXGameObject* o = player->GetGameObjectAt(i);
      if (o->GetLODActor() != flag) continue;
      ++standards;
      EXPECT_NE(o->GetImposterPool(), nullptr) << o->GetBaseName() << " draws through the imposter pool";
    }
  EXPECT_GE(standards, 3);
  RedPixels();
  TKRTStaticImposterBuilder* builder = flag->GetVariant(0)->ImposterBuilder();
  ASSERT_NE(builder, nullptr);
  EXPECT_GT(builder->ImposterCount(), 0) << "the standards' imposter";
}

TEST_F(SampleTools, TheDialogAsksForTheGuardsColumns) {
  TXGroup* guard = aldric->Groups().FindByName("Guard");
  ASSERT_NE(guard, nullptr);
  // Types 2 over the current count in the box, then clicks Ok.
  platform::ImGuiFormFrameHook() = [step = 0](platform::TImGuiHost&, int32_t frame,
                                              const platform::TFormLayout& form) mutable {
    if (frame < 2) return;
    if (step == 0) {
      platform::SynthesizeMouseMove(form.Fields[1].Left + 20, form.Fields[1].Top + 8);
      platform::SynthesizeMouseButton(0, true);
      platform::SynthesizeMouseButton(0, false);
    } else if (step == 3) {
      scriptapi::SendKeys("{END}{BKSP 4}2", false);
    } else if (step == 12) {
      platform::SynthesizeMouseMove(form.Buttons[0].Left + 30, form.Buttons[0].Top + 10);
      platform::SynthesizeMouseButton(0, true);
      platform::SynthesizeMouseButton(0, false);
    }
    ++step;
  };
  RunToolState("AskColumns");
  EXPECT_EQ(scriptapi::ExecuteFormInstance().Caption(), "Guard");
  EXPECT_EQ(scriptapi::ExecuteFormInstance().Value("Columns"), "2");
  EXPECT_EQ(Line("IntToStr(GroupGameObjectsGridGetColumnsByHandle(GetPlayerGrHandle('Aldric', 'Guard')))"), "2");
}

}  // namespace
