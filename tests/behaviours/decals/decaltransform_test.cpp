// The decal transform on a real decal of the map: the three phases, the
// end of a cycle with and without Loop, and a restart by key.
#include <gtest/gtest.h>

#include "behaviours/decals/decaltransform.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

class DecalTransformTest : public BehaviourProjectTest {
 protected:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    decal = Decals().AddDecal();
    transform = dynamic_cast<TXDecalTransformBehaviour*>(CreateBehaviourByName(*decal, "TXDecalTransformBehaviour"));
    ASSERT_NE(transform, nullptr);
    // Scale and width grow from 1 to 2 and on to 4; the roll turns.
    transform->SetVectorProperty("LifeScale", 2, 2, 1);
    transform->SetVectorProperty("EndScale", 4, 4, 1);
    transform->SetFloatProperty("LifeWidth", 2);
    transform->SetFloatProperty("EndWidth", 4);
    transform->SetFloatProperty("EndTexRoll", 90);
  }
  void At(double time) { decal->GetBehaviours().ProgressBehaviours({0.1, time}); }

  TXDecal* decal = nullptr;
  TXDecalTransformBehaviour* transform = nullptr;
};

TEST_F(DecalTransformTest, ACycleRunsThroughItsPhasesAndEndsIdleWithTheLastValues) {
  EXPECT_EQ(transform->Name(), "DecalTransformBehaviour");
  At(5);
  EXPECT_EQ(transform->TimeBegin, 0) << "no phase has a length: nothing happens";
  for (const char* phase : {"StartTime", "LifeTime", "EndTime"}) transform->SetFloatProperty(phase, 1);

  struct TStep {
    double time;
    float width, roll;
  };
  // Begun at 10: the start blends 1 -> 2, the life holds 2, the end blends
  // 2 -> 4 and its last frame passes the end values (k is not clamped).
  for (const TStep& s :
       {TStep{10, 1, 0}, TStep{10.5, 1.5, 0}, TStep{11.5, 2, 0}, TStep{12.5, 3, 45}, TStep{13.25, 4.5, 112.5}}) {
    SCOPED_TRACE(s.time);
    At(s.time);
    EXPECT_FLOAT_EQ(decal->Width(), s.width);
    EXPECT_FLOAT_EQ(decal->DecalScale().x, s.width);
    EXPECT_FLOAT_EQ(decal->TexRollAngle(), s.roll);
  }
  EXPECT_EQ(transform->TimeBegin, 10);
  EXPECT_EQ(transform->GetFloatProperty("StartTime"), 0) << "the cycle ended without Loop";
  EXPECT_EQ(transform->GetFloatProperty("LifeTime") + transform->GetFloatProperty("EndTime"), 0);
  At(14);
  EXPECT_FLOAT_EQ(decal->Width(), 4.5f) << "idle, the decal keeps its last values";
}

TEST_F(DecalTransformTest, WithoutAStartPhaseTheCycleBeginsInTheLifePhase) {
  transform->SetFloatProperty("LifeTime", 1);
  At(3);
  EXPECT_FLOAT_EQ(decal->Width(), 2);
  EXPECT_FLOAT_EQ(decal->DecalScale().y, 2);
}

TEST_F(DecalTransformTest, ALoopStartsANewCycleAndTimeBeginZeroRestartsIt) {
  for (const char* phase : {"StartTime", "LifeTime", "EndTime"}) transform->SetFloatProperty(phase, 1);
  transform->SetBoolProperty("Loop", true);
  At(10);
  At(13);
  EXPECT_FLOAT_EQ(decal->Width(), 4) << "the end frame";
  EXPECT_EQ(transform->TimeBegin, 13) << "the next cycle begins at the frame that ended this one";
  At(13.25);
  EXPECT_FLOAT_EQ(decal->Width(), 1.25f);
  At(14.5);
  EXPECT_FLOAT_EQ(decal->Width(), 2);
  transform->SetFloatProperty("TimeBegin", 0);
  At(14.6);
  EXPECT_FLOAT_EQ(transform->TimeBegin, 14.6f);
  EXPECT_FLOAT_EQ(decal->Width(), 1) << "back at the start";
}

}  // namespace
}  // namespace engine::test
