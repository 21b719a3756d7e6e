// Scripts play game objects' animations: modes, frames, actor variants and
// materials, switches of frame animations and cycles, blend windows, the
// queue behind a blend and frame counts; on the sample game's start map
// (sample_objects.h), ending with the standards' own flutter on the frame
// clock.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "content/animations/animation.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "project/project.h"
#include "project/resource.h"
#include "script/statemachine.h"

using namespace engine;
using engine::test::SampleObjects;

namespace {

class AnimationRows : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    for (int32_t i = 0; i < aldric->GetGameObjectCount(); ++i)
      if (aldric->GetGameObjectAt(i)->GetBaseName() == "Standard") standards.push_back(aldric->GetGameObjectAt(i));
    ASSERT_GE(standards.size(), 2u);
    standard = standards[0];
    flag = standard->GetLODActor();
    ASSERT_TRUE(flag && flag->Animations());
    // Longer ranges than the flag's own two frames.
    AddAnimation("long", 0, 100);
    AddAnimation("other", 200, 300);
    AddAnimation("step", 10, 20);
    h = H(standard);
  }
  void AddAnimation(const std::string& name, int32_t start, int32_t end) {
    TXAnimation* a = flag->Animations()->Add();
    a->Name = name;
    a->StartFrame = start;
    a->EndFrame = end;
  }
  std::string Int(const std::string& expression) { return Line("IntToStr(" + expression + ")"); }
  std::string Run(const std::string& call) {
    Lines(call + ";");
    return {};
  }

  std::vector<TXGameObject*> standards;
  TXGameObject* standard = nullptr;
  TXLODActor* flag = nullptr;
  std::string h;
};

// The first draw after key: (key x 9301 + 49297) mod 233280, halved.
float HalfDrawAfter(int32_t key) { return float((int64_t(key) * 9301 + 49297) % 233280) / 233280.0f * 0.5f; }

TEST_F(AnimationRows, FailuresAnswerTheirStatedDefaults) {
  EXPECT_EQ(Line("GetGameObjectAnimationModeByHandle(0)"), "aamNone");
  EXPECT_EQ(Line("GetGameObjectMyAnimationMode()"), "aamNone") << "outside a machine";
  EXPECT_EQ(Int("GetGameObjectAnimationCycleIndexByName(0, 'Idle')"), "-1");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectIntervalFactorByHandle(0))"), "1");
  const std::vector<std::string> deferred = Lines(
      "var c, s, e: Integer; c := 7; s := 7; e := 7; GetGameObjectDeferredFramesByHandle(0, c, s, e);"
      "ConsoleWriteln(IntToStr(c) + ' ' + IntToStr(s) + ' ' + IntToStr(e));");
  ASSERT_EQ(deferred.size(), 1u);
  EXPECT_EQ(deferred[0], "-1 -1 -1");
  for (const std::string& handle : {std::string("0"), h}) {
    const std::vector<std::string> data =
        Lines("var s, e: Integer; s := 7; e := 7; if GetGameObjectFrameAnimationDataByHandle(" + handle +
              ", 'nothing', s, e) then ConsoleWriteln('found') else ConsoleWriteln('none'); "
              "ConsoleWriteln(IntToStr(s) + ' ' + IntToStr(e));");
    EXPECT_EQ(data, (std::vector<std::string>{"none", "0 0"})) << handle;
  }
  const std::vector<std::string> found = Lines("var s, e: Integer; if GetGameObjectFrameAnimationDataByHandle(" + h +
                                               ", 'STEP', s, e) then ConsoleWriteln(IntToStr(s) + ' ' + IntToStr(e));");
  EXPECT_EQ(found, std::vector<std::string>{"10 20"});
}

TEST_F(AnimationRows, ModesByNameAndWhatTheyDoToFramesAndChildren) {
  Run("SetGameObjectAnimationModeByHandle(" + h + ", 'AAMLOOP')");
  EXPECT_EQ(standard->GetAnimationMode(), TActorAnimationMode::aamLoop);
  EXPECT_EQ(Line("GetGameObjectAnimationModeByHandle(" + h + ")"), "aamLoop");
  Run("SetGameObjectAnimationModeByHandle(" + h + ", 'aamSideways')");
  EXPECT_EQ(standard->GetAnimationMode(), TActorAnimationMode::aamNone);

  // A play-once animation that is stopped rests on its end frame.
  Run("GameObjectSetFrameAnimationByHandle(" + h + ", 'long', False)");
  Run("SetGameObjectAnimationModeByHandle(" + h + ", 'aamPlayOnce'); SetGameObjectCurrentFrameByHandle(" + h + ", 40)");
  EXPECT_EQ(standard->GetCurrentFrame(), 40);
  Run("SetGameObjectAnimationModeByHandle(" + h + ", 'aamNone')");
  EXPECT_EQ(Int("GetGameObjectCurrentFrameByHandle(" + h + ")"), "100");

  // The farm's flag is a child: it follows as its class says.
  ASSERT_GE(farm->GetChildObjectCount(), 1);
  TXGameObject* child = farm->GetChildObject(0);
  TXFrameAnimationProperty* farmAnimation = farm->Properties()->FrameAnimationProperty();
  TXFrameAnimationProperty* childAnimation = child->Properties()->FrameAnimationProperty();
  ASSERT_TRUE(farmAnimation && childAnimation);
  farmAnimation->Enabled = childAnimation->Enabled = true;
  farmAnimation->FrameAnimationSwitchChildren = true;
  childAnimation->FrameAnimationSynchronizeOption = TXFrameAnimationSynchronizeOption::fasoNone;
  Run("SetGameObjectAnimationModeByHandle(" + H(farm) + ", 'aamBounceForward')");
  EXPECT_EQ(child->GetAnimationMode(), TActorAnimationMode::aamBounceForward);
  farmAnimation->FrameAnimationSwitchChildren = false;
  Run("SetGameObjectAnimationModeByHandle(" + H(farm) + ", 'aamLoopBackward')");
  EXPECT_EQ(child->GetAnimationMode(), TActorAnimationMode::aamBounceForward) << "children switched off";

  // The cycles mode also sets the animation mode.
  struct CyclesCase {
    const char* mode;
    TXAnimationCyclesMode cycles;
    TActorAnimationMode animation;
  };
  const CyclesCase cases[] = {
      {"ACMPLAYONCE", TXAnimationCyclesMode::acmPlayOnce, TActorAnimationMode::aamLoop},
      {"acmNone", TXAnimationCyclesMode::acmNone, TActorAnimationMode::aamNone},
      {"acmLoop", TXAnimationCyclesMode::acmLoop, TActorAnimationMode::aamLoop},
      {"acmSometimes", TXAnimationCyclesMode::acmNone, TActorAnimationMode::aamNone},
  };
  for (const CyclesCase& c : cases) {
    Run("SetGameObjectAnimationCyclesModeByHandle(" + h + ", '" + c.mode + "')");
    EXPECT_EQ(standard->AnimationController().GetMode(), c.cycles) << c.mode;
    EXPECT_EQ(standard->GetAnimationMode(), c.animation) << c.mode;
    EXPECT_EQ(Line("GetGameObjectAnimationCyclesModeByHandle(" + h + ")"), EnumToName(c.cycles)) << c.mode;
  }
  Run("SetGameObjectAnimationControlerEnabledByHandle(" + h + ", False)");
  EXPECT_FALSE(standard->AnimationController().GetEnabled());
  EXPECT_EQ(Line("BoolToStr(GetGameObjectAnimationControlerEnabledByHandle(" + h + "))"), Line("BoolToStr(False)"));
}

// A mode set by the state that the end of a play-once animation runs
// holds: the shared actor, which holds the object's state while it steps,
// takes it too, so the pull after the step does not bring back the stopped
// mode.
TEST_F(AnimationRows, AModeSetAtTheEndOfAPlayOnceAnimationHolds) {
  struct EndCase {
    const char* mode;
    TActorAnimationMode after;
    bool again;  // the end comes round again
  };
  const EndCase cases[] = {
      {"aamLoop", TActorAnimationMode::aamLoop, true},
      {"aamBounceForward", TActorAnimationMode::aamBounceForward, true},
      {"aamNone", TActorAnimationMode::aamNone, false},
  };
  project->SetMode(TXProjectMode::pmRun);  // the game clock runs
  int ends = 0;
  standard->SetOnEndFrameReachedHandler([&](TObject*) { ++ends; });
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.mode);
    AddState(standard, "Ended", std::string("SetGameObjectMyAnimationMode('") + c.mode + "');");
    standard->OnEndFrameReachedState = "Ended";
    Run("GameObjectSetFrameAnimationByHandle(" + h + ", 'wave', False); SetGameObjectAnimationModeByHandle(" + h +
        ", 'aamPlayOnce')");
    TXLODProxyActor& proxy = *standard->ProxyActor();
    proxy.AdvanceNow({0, now});
    ends = 0;
    // Steps of a tenth of a second, long enough for the flag's wave (its
    // two frames) to play several times over.
    for (int i = 0; i < 50; ++i) {
      now += 0.1;
      proxy.AdvanceNow({0.1, now});
    }
    EXPECT_EQ(standard->GetAnimationMode(), c.after);
    EXPECT_EQ(ends > 1, c.again) << ends;
    EXPECT_GE(ends, 1);
    if (!c.again) {
      EXPECT_EQ(standard->GetCurrentFrame(), 1) << "rests on the end frame";
    }
  }
}

// Variants and materials by name; an object without a material library
// has no material name and takes none.
TEST_F(AnimationRows, ActorVariantsAndMaterials) {
  const std::string variant = standard->GetActorName();
  ASSERT_FALSE(variant.empty());
  Run("SetGameObjectActorNameByHandle(" + h + ", 'NoSuchVariant')");
  EXPECT_EQ(Line("GameObjectGetActorNameByHandle(" + h + ")"), variant);

  const std::string other = standard->GetMaterialName() == "BannerRed" ? "BannerBlue" : "BannerRed";
  Run("SetGameObjectMaterialNameByHandle(" + h + ", '" + other + "')");
  EXPECT_EQ(Line("GetGameObjectMaterialNameByHandle(" + h + ")"), other);

  TXGameObject bare;
  ASSERT_EQ(bare.ProxyActor()->GetMaterialLibrary(), nullptr);
  const int32_t index = bare.GetMaterialIndex();
  Run("SetGameObjectMaterialNameByHandle(" + H(&bare) + ", 'BannerRed')");
  EXPECT_EQ(bare.GetMaterialIndex(), index);
  EXPECT_EQ(Line("'[' + GetGameObjectMaterialNameByHandle(" + H(&bare) + ") + ']'"), "[]");
}

// Frames are the object's own: the shared actor takes them only while it
// holds this object's state. Intervals belong to the shared actor.
TEST_F(AnimationRows, OwnFramesReachTheSharedActorOnlyWhileItHoldsThem) {
  TXGameObject* second = standards[1];
  ASSERT_EQ(second->GetLODActor(), flag);
  TXLODProxyActor& mine = *standard->ProxyActor();
  Run("GameObjectSetFrameAnimationByHandle(" + h + ", 'long', False); GameObjectSetFrameAnimationByHandle(" +
      H(second) + ", 'long', False)");
  mine.PushState();
  ASSERT_TRUE(mine.IsOwner());
  struct Setter {
    const char* call;
    int32_t value;
    int32_t (*proxy)(TXLODProxyActor&);
    int32_t (*actor)(TXLODActor&);
  };
  const Setter setters[] = {
      {"SetGameObjectStartFrameByHandle", 5, [](TXLODProxyActor& p) { return p.StartFrame(); },
       [](TXLODActor& a) { return a.StartFrame(); }},
      {"SetGameObjectEndFrameByHandle", 90, [](TXLODProxyActor& p) { return p.EndFrame(); },
       [](TXLODActor& a) { return a.EndFrame(); }},
      {"SetGameObjectCurrentFrameByHandle", 33, [](TXLODProxyActor& p) { return p.CurrentFrame(); },
       [](TXLODActor& a) { return a.CurrentFrame(); }},
      {"SetGameObjectCurrentFrameBlendByHandle", 12, [](TXLODProxyActor& p) { return p.CurrentFrameBlend(); },
       [](TXLODActor& a) { return a.CurrentFrameBlend; }},
      {"SetGameObjectStartFrameBlendByHandle", 11, [](TXLODProxyActor& p) { return p.StartFrameBlend(); },
       [](TXLODActor& a) { return a.StartFrameBlend; }},
      {"SetGameObjectEndFrameBlendByHandle", 17, [](TXLODProxyActor& p) { return p.EndFrameBlend(); },
       [](TXLODActor& a) { return a.EndFrameBlend; }},
  };
  for (const Setter& s : setters) {
    SCOPED_TRACE(s.call);
    // The other standard's state is not in the actor: only its proxy.
    const int32_t held = s.actor(*flag);
    Run(std::string(s.call) + "(" + H(second) + ", " + std::to_string(s.value + 1) + ")");
    EXPECT_EQ(s.proxy(*second->ProxyActor()), s.value + 1);
    EXPECT_EQ(s.actor(*flag), held);
    Run(std::string(s.call) + "(" + h + ", " + std::to_string(s.value) + ")");
    EXPECT_EQ(s.proxy(mine), s.value);
    EXPECT_EQ(s.actor(*flag), s.value);
  }
  Run("SetGameObjectCurrentFrameDeltaByHandle(" + h + ", 0.25)");
  EXPECT_FLOAT_EQ(flag->CurrentFrameDelta, 0.25f);
  EXPECT_EQ(
      Int("GetGameObjectStartFrameBlendByHandle(" + h + ")") + Int("GetGameObjectEndFrameBlendByHandle(" + h + ")"),
      "1117");
  mine.PullState();

  // Interval and OrignInterval: set through one object, read through the
  // other; the interval factor stretches this object's frames only.
  AddState(standard, "Slow", "SetGameObjectMyInterval(40);");
  AddState(second, "Ask", "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'I', GetGameObjectMyInterval());");
  standard->ExecuteStateNow("Slow");
  second->ExecuteStateNow("Ask");
  EXPECT_EQ(flag->Interval, 40);
  EXPECT_EQ(second->GetStateMachine()->GetIntValueByName("I"), 40);
  Run("SetGameObjectOrignIntervalByHandle(" + h + ", 120)");
  EXPECT_EQ(Int("GetGameObjectOrignIntervalByHandle(" + H(second) + ")"), "120");
  Run("SetGameObjectIntervalFactorByHandle(" + h + ", 2.5)");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectIntervalFactorByHandle(" + h + "))"), "2.5");
  mine.PushState();
  EXPECT_EQ(flag->Interval, 300);
  mine.PullState();
  second->ProxyActor()->PushState();
  EXPECT_EQ(flag->Interval, 120);
  second->ProxyActor()->PullState();
}

// A random start offset is the first draw of the animation generator from
// its key; the feedback animation only records its index.
TEST_F(AnimationRows, FrameAnimationSwitchesAndTheirRandomOffsets) {
  for (int32_t key : {0, 1, 4242, 233279}) {
    SCOPED_TRACE(key);
    SetAnimationRandomKey(key);
    Run("GameObjectSetFrameAnimationByHandle(" + h + ", 'long', True)");
    EXPECT_EQ(standard->GetAnimationName(), "long");
    EXPECT_EQ(standard->GetCurrentFrame(), int32_t(std::nearbyint(double(HalfDrawAfter(key)) * 100.0)));
    EXPECT_EQ(standard->ProxyActor()->CurrentFrameBlend(), -1) << "a running blend stops";
  }
  SetAnimationRandomKey(4242);
  Run("GameObjectSetFrameAnimationByHandle(" + h + ", 'other', False)");
  EXPECT_EQ(standard->GetCurrentFrame(), 200);
  EXPECT_EQ(GetAnimationRandomKey(), 4242) << "no draw without the offset";

  Run("GameObjectSetFBFrameAnimationByHandle(" + h + ", 'step', True)");
  EXPECT_EQ(standard->AnimationController().GetPendingFBAnimationIndex(), flag->Animations()->IndexOfAnimation("step"));
  EXPECT_EQ(standard->GetAnimationName(), "other") << "nothing else changes";
  Run("GameObjectSetFBFrameAnimationByHandle(" + h + ", 'nothing', False)");
  EXPECT_EQ(standard->AnimationController().GetPendingFBAnimationIndex(), -1);

  Run("GameObjectSwitchToFrameAnimationByHandle(" + h + ", 'step', False)");
  EXPECT_EQ(Line("GetGameObjectFrameAnimationNameByHandle(" + h + ")"), "step");
}

// The blend a Blend form starts lies in the window it gives, and the
// object keeps its own window.
TEST_F(AnimationRows, BlendFormsUseTheirWindowOnceAndLeaveTheObjectsOwn) {
  Run("SetGameObjectMinFrameBlendByHandle(" + h + ", 2); SetGameObjectMaxFrameBlendByHandle(" + h + ", 9)");
  struct WindowCase {
    int32_t from, least, most, length;
  };
  const WindowCase cases[] = {{50, 3, 5, 5}, {50, 4, 4, 4}, {98, 3, 5, 3}, {10, 1, 30, 30}};
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.from * 1000 + c.least * 100 + c.most);
    Run("GameObjectSetFrameAnimationByHandle(" + h + ", 'long', False); SetGameObjectCurrentFrameByHandle(" + h + ", " +
        std::to_string(c.from) + ")");
    Run("GameObjectSwitchToFrameAnimationBlendByHandle(" + h + ", 'other', False, True, " + std::to_string(c.least) +
        ", " + std::to_string(c.most) + ")");
    const int32_t start = std::stoi(Int("GetGameObjectStartFrameBlendByHandle(" + h + ")"));
    const int32_t end = std::stoi(Int("GetGameObjectEndFrameBlendByHandle(" + h + ")"));
    EXPECT_EQ(end - start, c.length);
    EXPECT_GE(end - start, c.least);
    EXPECT_LE(end - start, c.most);
    EXPECT_EQ(Int("GetGameObjectMinFrameBlendByHandle(" + h + ")") + " " +
                  Int("GetGameObjectMaxFrameBlendByHandle(" + h + ")"),
              "2 9");
    Run("GameObjectResetFrameAnimationBlend(" + h + ")");
    EXPECT_EQ(Int("GetGameObjectCurrentFrameBlendByHandle(" + h + ")"), "-1");
    EXPECT_EQ(standard->GetAnimationName(), "other");
  }
}

// The animation queued behind a blend, read and set by scripts; a reset
// of the blend starts it.
TEST_F(AnimationRows, TheQueueBehindABlend) {
  EXPECT_EQ(Line("BoolToStr(GetGameObjectDeferredFrameBlendByHandle(" + h + "))"), Line("BoolToStr(True)"));
  Run("SetGameObjectDeferredFrameBlendByHandle(" + h + ", False)");
  EXPECT_FALSE(standard->ProxyActor()->QueueAnimations);
  Run("GameObjectSetFrameAnimationByHandle(" + h + ", 'long', False); SetGameObjectAnimationModeByHandle(" + h +
      ", 'aamLoop')");
  Run("SetGameObjectDeferredFramesByHandle(" + h + ", 215, 210, 260)");
  const std::string read = "var c, s, e: Integer; GetGameObjectDeferredFramesByHandle(" + h +
                           ", c, s, e); ConsoleWriteln(IntToStr(c) + ' ' + IntToStr(s) + ' ' + IntToStr(e));";
  EXPECT_EQ(Lines(read), std::vector<std::string>{"215 210 260"});
  Run("GameObjectResetFrameAnimationBlend(" + h + ")");
  EXPECT_EQ(standard->GetCurrentFrame(), 215);
  EXPECT_EQ(standard->GetStartFrame(), 210);
  EXPECT_EQ(standard->GetEndFrame(), 260);
  EXPECT_EQ(Lines(read), std::vector<std::string>{"-1 -1 -1"});
  // A part of a range is no range: any negative value clears the queue.
  Run("SetGameObjectDeferredFramesByHandle(" + h + ", 5, -1, 9)");
  EXPECT_FALSE(standard->ProxyActor()->HasPendingAnimation());
  EXPECT_EQ(Lines(read), std::vector<std::string>{"-1 -1 -1"});
}

// Cycles lists by name, the cycles in them, and frame counts.
TEST_F(AnimationRows, CyclesListsNamesStatesAndFrameCounts) {
  TXAnimationsLibrary& library = project->Resource().AnimationsLibrary();
  Run("SetGameObjectAnimationCyclesListByHandle(" + h + ", 'KNIGHT')");
  EXPECT_EQ(Line("GetGameObjectAnimationCyclesListByHandle(" + h + ")"), "Knight");
  TXAnimationCyclesList* knight = standard->AnimationController().AnimationCyclesList;
  ASSERT_EQ(knight, library.FindList("Knight"));
  EXPECT_EQ(Int("GetGameObjectAnimationCycleIndexByName(" + h + ", 'walk')"),
            std::to_string(knight->IndexOfCycles("Walk")));
  EXPECT_EQ(Int("GetGameObjectAnimationCycleIndexByName(" + h + ", 'Fly')"), "-1");
  EXPECT_EQ(Line("GetGameObjectAnimationCycleNameByIndex(" + h + ", 0)"), knight->GetCycles(0)->GetName());
  EXPECT_EQ(
      Line("'[' + GetGameObjectAnimationCycleNameByIndex(" + h + ", " + std::to_string(knight->Count()) + ") + ']'"),
      "[]");

  // Cycles of the list: one step of 'step' (frames 10 to 20) three times,
  // then two of 'long' (0 to 100); a step the actor cannot play counts
  // nothing.
  TXAnimationCycles* drill = knight->AddCycles();
  drill->SetName("Drill");
  drill->AddItem(-1)->SetAnimationName("step");
  drill->GetItem(0)->SetNumberCycle(3);
  TXAnimationCycles* march = knight->AddCycles();
  march->SetName("March");
  march->AddItem(-1)->SetAnimationName("step");
  march->GetItem(0)->SetNumberCycle(3);
  march->AddItem(-1)->SetAnimationName("nothing");
  march->AddItem(-1)->SetAnimationName("long");
  march->GetItem(2)->SetNumberCycle(2);
  EXPECT_EQ(Int("GetGameObjectAnimationCycleCountFrameByHandle(" + h + ", 'drill')"), "30");
  EXPECT_EQ(Int("GetGameObjectAnimationCycleCountFrameByHandle(" + h + ", 'March')"), "230");
  EXPECT_EQ(Int("GetGameObjectAnimationCycleCountFrameByHandle(" + h + ", 'Nothing')"), "0");

  // Frames left of March over the step playing now and its repetition,
  // the object at frame 14 of 10 to 20.
  Run("GameObjectSwitchToAnimationCyclesByHandle(" + h + ", 'March', False, False)");
  ASSERT_EQ(standard->AnimationController().GetAnimationCycles(), march);
  standard->SetStartFrame(10);
  standard->SetEndFrame(20);
  standard->SetCurrentFrame(14);
  struct LeftCase {
    int32_t step, counter, left;
  };
  const LeftCase cases[] = {{0, 1, 226}, {0, 3, 206}, {1, 1, 206}, {2, 1, 16}, {2, 2, 6}, {3, 1, 0}};
  for (const LeftCase& c : cases) {
    standard->AnimationController().ItemIndex = c.step;
    standard->AnimationController().ItemCounter = c.counter;
    EXPECT_EQ(Int("GetGameObjectAnimationCycleLeftFrameByHandle(" + h + ")"), std::to_string(c.left))
        << c.step << " " << c.counter;
  }

  // An unknown list installs the library's default one.
  Run("SetGameObjectAnimationCyclesListByHandle(" + h + ", 'Dragons')");
  EXPECT_EQ(standard->AnimationController().AnimationCyclesList, library.GetDefaultList());
  EXPECT_EQ(Line("'[' + GetGameObjectAnimationCyclesListByHandle(" + h + ") + ']'"),
            "[" + library.GetDefaultList()->ListName + "]");

  // The state set: bit i for state i, nothing outside 0..7.
  struct StateCase {
    const char* call;
    int32_t state;
    uint8_t states;
  };
  standard->AnimationController().States = 1;
  const StateCase states[] = {{"Include", 3, 9},    {"Include", 7, 137}, {"Include", 8, 137}, {"Include", -1, 137},
                              {"Exclude", -3, 137}, {"Exclude", 0, 136}, {"Exclude", 9, 136}};
  for (const StateCase& s : states) {
    Run(std::string("GameObjectAnimationControllerStates") + s.call + "(" + h + ", " + std::to_string(s.state) + ")");
    EXPECT_EQ(standard->AnimationController().States, s.states) << s.call << " " << s.state;
  }

  // Feedback cycles: the name, the flag and the end state.
  Run("SetGameObjectOnStateFBEndCyclesReachedByHandle(" + h + ", 'Saluted')");
  EXPECT_EQ(standard->AnimationController().OnStateFBEndCyclesReached, "Saluted");
  EXPECT_EQ(Line("GetGameObjectOnStateFBEndCyclesReachedByHandle(" + h + ")"), "Saluted");
  Run("SetGameObjectAnimationCyclesListByHandle(" + h + ", 'Knight'); GameObjectSwitchToFBAnimationCyclesByHandle(" +
      h + ", 'Drill', False, False)");
  EXPECT_EQ(Line("GetGameObjectFBAnimationCycleNameByHandle(" + h + ")"), "Drill");
  EXPECT_EQ(Line("BoolToStr(GetGameObjectFeedBackPlayedByHandle(" + h + "))"), Line("BoolToStr(True)"));
}

// What a cycles switch leaves behind: the cycles and their places, the
// animation started (or queued behind the blend) and the draws it took.
struct SwitchOutcome {
  std::string cycles, feedback, animation;
  int32_t item, counter, fbItem, fbCounter, frame, key;
  bool operator==(const SwitchOutcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SwitchOutcome& o) {
  return out << o.cycles << " " << o.item << "/" << o.counter << ", fb " << o.feedback << " " << o.fbItem << "/"
             << o.fbCounter << ", " << o.animation << " at " << o.frame << ", key " << o.key;
}

// Cycles switches pass their choices on: True a random step or frame, False
// the first, the Default forms what the cycles say; compared with the
// controller's own switches from the same state and key.
TEST_F(AnimationRows, CyclesSwitchesPassTheirChoicesToTheController) {
  using S = TXAnimationControllerSwitchAnimation;
  Run("SetGameObjectAnimationCyclesListByHandle(" + h + ", 'Knight')");
  TXAnimationCyclesList* knight = standard->AnimationController().AnimationCyclesList;
  ASSERT_NE(knight, nullptr);
  auto steps = [](TXAnimationCycles* cycles, std::initializer_list<std::pair<const char*, int32_t>> items) {
    for (auto [animation, times] : items) {
      TXAnimationCycleItem* step = cycles->AddItem(-1);
      step->SetAnimationName(animation);
      step->SetNumberCycle(times);
    }
  };
  TXAnimationCycles* drill = knight->AddCycles();
  drill->SetName("Drill");
  steps(drill, {{"step", 3}});
  // Parade starts anywhere by its own options, at its first frame.
  TXAnimationCycles* parade = knight->AddCycles();
  parade->SetName("Parade");
  steps(parade, {{"long", 1}, {"other", 2}, {"step", 3}});
  parade->Options.Include(TXAnimationCyclesOption::acoRandomCycle);
  // From Drill to Parade the tree plays a march in, at a random frame.
  TXAnimationCycles* marchIn = knight->GetOrAddCycles("Drill", "Parade");
  steps(marchIn, {{"other", 2}, {"long", 2}});
  marchIn->Options.Include(TXAnimationCyclesOption::acoRandomFrame);

  TXAnimationController& controller = standard->AnimationController();
  TXLODProxyActor& proxy = *standard->ProxyActor();
  const int32_t key = 4242;
  auto prepare = [&] {
    controller.SwitchToFrameAnimation("long", false, false);  // no cycles, no feedback
    proxy.ApplyPendingAnimation();
    controller.SwitchToAnimationCycles("Drill", S::acsaFirst, S::acsaFirst);
    proxy.ApplyPendingAnimation();
    SetAnimationRandomKey(key);
  };
  auto outcome = [&] {
    return SwitchOutcome{controller.GetAnimationCyclesName(),
                         controller.GetFBAnimationCyclesName(),
                         standard->GetAnimationName(),
                         controller.ItemIndex,
                         controller.ItemCounter,
                         controller.FBItemIndex,
                         controller.FBItemCounter,
                         proxy.HasPendingAnimation() ? proxy.PendingFrame : proxy.CurrentFrame(),
                         GetAnimationRandomKey()};
  };
  enum Kind { kMain, kFeedback, kTree };
  auto direct = [&](Kind kind, S cycles, S frame, S fbCycles, S fbFrame) {
    prepare();
    if (kind == kMain) controller.SwitchToAnimationCycles("Parade", cycles, frame);
    if (kind == kFeedback) controller.SwitchToFBAnimationCycles("Parade", cycles, frame);
    if (kind == kTree) controller.SwitchToTreeAnimationCycles("Parade", cycles, frame, fbCycles, fbFrame);
    return outcome();
  };
  // The key chosen tells the choices apart.
  for (Kind kind : {kMain, kFeedback})
    EXPECT_NE(direct(kind, S::acsaRandom, S::acsaFirst, S::acsaFirst, S::acsaFirst),
              direct(kind, S::acsaFirst, S::acsaRandom, S::acsaFirst, S::acsaFirst))
        << kind;
  EXPECT_NE(direct(kTree, S::acsaFirst, S::acsaFirst, S::acsaRandom, S::acsaFirst),
            direct(kTree, S::acsaFirst, S::acsaFirst, S::acsaFirst, S::acsaRandom));

  const S R = S::acsaRandom, F = S::acsaFirst, D = S::acsaDefault;
  struct ChoiceCase {
    std::string call;
    Kind kind;
    S cycles, frame, fbCycles, fbFrame;
  };
  const ChoiceCase cases[] = {
      {"GameObjectSwitchToAnimationCyclesByHandle(#, 'Parade', True, False)", kMain, R, F, F, F},
      {"GameObjectSwitchToAnimationCyclesByHandle(#, 'Parade', False, True)", kMain, F, R, F, F},
      {"GameObjectSwitchToAnimationCyclesDefaultByHandle(#, 'Parade')", kMain, D, D, F, F},
      {"GameObjectSwitchToAnimationCyclesBlendByHandle(#, 'Parade', False, True, 1, 2)", kMain, F, R, F, F},
      {"GameObjectSwitchToAnimationCyclesBlendDefaultByHandle(#, 'Parade', 1, 2)", kMain, D, D, F, F},
      {"GameObjectSwitchToFBAnimationCyclesByHandle(#, 'Parade', True, False)", kFeedback, R, F, F, F},
      {"GameObjectSwitchToFBAnimationCyclesByHandle(#, 'Parade', False, True)", kFeedback, F, R, F, F},
      {"GameObjectSwitchToFBAnimationCyclesDefaultByHandle(#, 'Parade')", kFeedback, D, D, F, F},
      {"GameObjectSwitchToFBAnimationCyclesBlendByHandle(#, 'Parade', True, True, 1, 2)", kFeedback, R, R, F, F},
      {"GameObjectSwitchToFBAnimationCyclesBlendDefaultByHandle(#, 'Parade', 1, 2)", kFeedback, D, D, F, F},
      {"GameObjectSwitchToTreeAnimationCyclesByHandle(#, 'Parade', True, False, False, True)", kTree, R, F, F, R},
      {"GameObjectSwitchToTreeAnimationCyclesByHandle(#, 'Parade', False, True, True, False)", kTree, F, R, R, F},
      {"GameObjectSwitchToTreeAnimationCyclesDefaultByHandle(#, 'Parade')", kTree, D, D, D, D},
      {"GameObjectSwitchToTreeAnimationCyclesBlendByHandle(#, 'Parade', True, True, True, False, 1, 2)", kTree, R, R, R,
       F},
      {"GameObjectSwitchToTreeAnimationCyclesBlendDefaultByHandle(#, 'Parade', 1, 2)", kTree, D, D, D, D},
  };
  for (const ChoiceCase& c : cases) {
    std::string call = c.call;
    call.replace(call.find('#'), 1, h);
    SCOPED_TRACE(call);
    const SwitchOutcome expected = direct(c.kind, c.cycles, c.frame, c.fbCycles, c.fbFrame);
    prepare();
    Run(call);
    EXPECT_EQ(outcome(), expected);
  }
}

// Every Blend form starts a blend that lies in the window it gives, and the
// object keeps its own window.
TEST_F(AnimationRows, EveryBlendFormBlendsInItsWindowAndLeavesTheObjectsOwn) {
  Run("SetGameObjectAnimationCyclesListByHandle(" + h + ", 'Knight')");
  TXAnimationCyclesList* knight = standard->AnimationController().AnimationCyclesList;
  ASSERT_NE(knight, nullptr);
  TXAnimationCycles* drill = knight->AddCycles();
  drill->SetName("Drill");
  drill->AddItem(-1)->SetAnimationName("other");
  Run("SetGameObjectMinFrameBlendByHandle(" + h + ", 2); SetGameObjectMaxFrameBlendByHandle(" + h + ", 9)");
  const std::string forms[] = {
      "GameObjectSwitchToFrameAnimationBlendByHandle(#, 'other', False, True, 3, 5)",
      "GameObjectSwitchToAnimationCyclesBlendByHandle(#, 'Drill', False, False, 3, 5)",
      "GameObjectSwitchToAnimationCyclesBlendDefaultByHandle(#, 'Drill', 3, 5)",
      "GameObjectSwitchToFBAnimationCyclesBlendByHandle(#, 'Drill', False, False, 3, 5)",
      "GameObjectSwitchToFBAnimationCyclesBlendDefaultByHandle(#, 'Drill', 3, 5)",
      "GameObjectSwitchToTreeAnimationCyclesBlendByHandle(#, 'Drill', False, False, False, False, 3, 5)",
      "GameObjectSwitchToTreeAnimationCyclesBlendDefaultByHandle(#, 'Drill', 3, 5)",
  };
  for (std::string call : forms) {
    call.replace(call.find('#'), 1, h);
    SCOPED_TRACE(call);
    // From frame 50 of 'long', no cycles, no blend.
    Run("GameObjectSwitchToFrameAnimationByHandle(" + h + ", 'long', False); GameObjectResetFrameAnimationBlend(" + h +
        "); SetGameObjectCurrentFrameByHandle(" + h + ", 50)");
    ASSERT_EQ(Int("GetGameObjectCurrentFrameBlendByHandle(" + h + ")"), "-1");
    Run(call);
    EXPECT_EQ(standard->GetAnimationName(), "other");
    const int32_t length = std::stoi(Int("GetGameObjectEndFrameBlendByHandle(" + h + ")")) -
                           std::stoi(Int("GetGameObjectStartFrameBlendByHandle(" + h + ")"));
    EXPECT_GE(length, 3);
    EXPECT_LE(length, 5);
    EXPECT_EQ(Int("GetGameObjectMinFrameBlendByHandle(" + h + ")") + " " +
                  Int("GetGameObjectMaxFrameBlendByHandle(" + h + ")"),
              "2 9");
  }
}

// The synchronisation option as a number; the fast progress steps the
// object and its direct children.
TEST_F(AnimationRows, ChildrenSynchronisationAndTheFastProgress) {
  TXFrameAnimationProperty* fa = farm->Properties()->FrameAnimationProperty();
  ASSERT_NE(fa, nullptr);
  fa->Enabled = true;
  const std::string f = H(farm);
  for (int32_t option : {3, 0, 2, 1}) {
    Run("SetGameObjectFrameAnimationSynchronizeOptionByHandle(" + f + ", " + std::to_string(option) + ")");
    EXPECT_EQ(Int("GetGameObjectFrameAnimationSynchronizeOptionByHandle(" + f + ")"), std::to_string(option));
  }
  for (int32_t bad : {4, -1, 255}) {
    Run("SetGameObjectFrameAnimationSynchronizeOptionByHandle(" + f + ", " + std::to_string(bad) + ")");
    EXPECT_EQ(int32_t(fa->FrameAnimationSynchronizeOption), 1) << bad;
  }

  // The farm and its flag step up to the clock's time at once.
  ASSERT_GE(farm->GetChildObjectCount(), 1);
  const std::vector<TXGameObject*> moved{farm, farm->GetChildObject(0)};
  Frame(0.5);
  Frame(0.25);
  Run("GameObjectDoFastFrmAnimProgressChildrenByHandle(" + f + ")");
  int32_t stepped = 0;
  for (TXGameObject* o : moved)
    if (o->GetLODActor()) {
      EXPECT_DOUBLE_EQ(o->ProxyActor()->LastAdvanceTime(), 0.75) << o->GetBaseName();
      ++stepped;
    }
  EXPECT_GE(stepped, 1);
}

// The standards' own flutter on the frame clock: their machines run the
// sample's standard.txt, which hangs a waving standard still every two
// seconds and gives one that hung still a gust (its wave played once from a
// random point, at the standard's own pace); the end of the gust runs
// Waved once, and the standard waves on. Nothing draws here: the animations
// step on the script's demand each frame.
TEST_F(AnimationRows, TheStandardsFlutterByTheSamplesOwnStates) {
  project->SetMode(TXProjectMode::pmRun);
  const size_t n = standards.size();
  // Every end of the wave that a step reaches once the standard first hung
  // still, beside the state run for it.
  std::vector<int> ends(n), gusts(n), stills(n);
  std::vector<std::string> last(n);
  std::string progress;
  for (size_t i = 0; i < n; ++i) {
    ASSERT_NE(standards[i]->GetStateMachine()->StateByName("Waved"), nullptr) << "the sample's machine";
    standards[i]->SetOnEndFrameReachedHandler([&, i](TObject*) { ends[i] += stills[i] > 0; });
    last[i] = standards[i]->GetAnimationName();
    progress += "GameObjectDoFastFrmAnimProgressChildrenByHandle(" + H(standards[i]) + ");";
  }
  auto phase = [](TXGameObject* s) { return float(s->GetCurrentFrame()) + s->ProxyActor()->CurrentFrameDelta; };
  bool apart = false;
  // Seventeen and a half seconds: each machine hangs its standard still and
  // gives it a gust twice, and the last gust has ended.
  for (int frame = 0; frame < 175; ++frame) {
    Frame(0.1);
    Lines(progress);
    for (size_t i = 0; i < n; ++i) {
      const std::string name = standards[i]->GetAnimationName();
      ASSERT_TRUE(name == "wave" || name == "still") << name;
      if (name != last[i]) (name == "wave" ? gusts : stills)[i] += 1;
      last[i] = name;
    }
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < i; ++j)
        apart = apart || (last[i] == "wave" && last[j] == "wave" &&
                          std::fabs(phase(standards[i]) - phase(standards[j])) > 0.05f);
  }
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(stills[i], 2);
    EXPECT_GE(gusts[i], 2) << "a gust again after hanging still";
    // Once for each gust's wave played once, though the end frame comes
    // round again while the standard waves on after it.
    EXPECT_EQ(standards[i]->GetStateMachine()->GetIntValueByName("Gusts"), gusts[i]);
    EXPECT_GT(ends[i], gusts[i]);
    EXPECT_EQ(standards[i]->GetStateName(), "Flutter");
  }
  EXPECT_TRUE(apart) << "the standards wave in step";
}

}  // namespace
