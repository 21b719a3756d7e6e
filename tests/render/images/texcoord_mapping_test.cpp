/*
 * Checks which texture units receive coordinates and enables sent through the mapped calls.
 * Selecting a mode or unit list changes where MappedTexCoord2f and MappedEnable lead, and the
 * results are read back from GL unit by unit. The routing is global, so the fixture puts it back
 * to the null mode before a test, and a test that blocks the second unit must unblock it.
 */
#include "render/images/texcoord_mapping.h"
#include "render/context/opengl.h"

#include <gtest/gtest.h>

#include "../gl_fixture.h"

namespace engine {
namespace {

class TexCoordRouting : public test::GLTest {
 protected:
  void SetUp() override {
    MakeContext();
    SetTexCoordModeNull();
  }
  // The current texture coordinate s of a unit, read back from GL.
  float CurrentS(int unit) {
    glActiveTextureARB(GL_TEXTURE0 + unit);
    float coords[4] = {};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
    // Unit 0 is made active again so that reading a unit back does not disturb later calls.
    glActiveTextureARB(GL_TEXTURE0);
    return coords[0];
  }
  void Reset() {
    for (int u = 0; u < 3; ++u) glMultiTexCoord2fARB(GL_TEXTURE0 + u, 0, 0);
  }
};

TEST_F(TexCoordRouting, ModesSetTheCoordinatesOfTheirUnits) {
  struct Case {
    void (*select)();
    int bits;
    float unit[3];
  } cases[] = {
      {SetTexCoordModeNull, 0, {0, 0, 0}},
      {SetTexCoordModeMain, 1, {5, 0, 0}},
      {SetTexCoordModeSecond, 2, {0, 5, 0}},
      {SetTexCoordModeDual, 3, {5, 5, 0}},
      {[] { SetTexCoordUnitBits(0x105); }, 5, {5, 0, 5}},  // bit 8 ignored
  };
  // Coordinates are zeroed before a case because units outside the mode keep their old values. For
  // 0x105 only the low byte 0x05 counts: units 0 and 2 get s = 5 and unit 1 stays 0.
  for (const Case& c : cases) {
    Reset();
    c.select();
    EXPECT_EQ(GetTexCoordUnitBits(), c.bits);
    MappedTexCoord2f(5, 7);
    for (int u = 0; u < 3; ++u) EXPECT_EQ(CurrentS(u), c.unit[u]) << "bits " << c.bits << " unit " << u;
  }
}

TEST_F(TexCoordRouting, SecondUnitBlockedAndUpdateBlocks) {
  BlockSecondUnit();
  SetTexCoordModeSecond();
  EXPECT_EQ(GetTexCoordMode(), TMapTexCoordMode::mtcmNull);
  SetTexCoordModeDual();
  EXPECT_EQ(GetTexCoordMode(), TMapTexCoordMode::mtcmMain);
  // Bits 0 and 1 are requested, but the blocked second unit is dropped, leaving unit 0 and bits 1.
  SetTexCoordUnitBits(0x03);
  EXPECT_EQ(TexCoordArbitraryUnits(), std::vector<uint32_t>{GL_TEXTURE0});
  EXPECT_EQ(GetTexCoordUnitBits(), 1);
  UnblockSecondUnit();

  SetTexCoordModeMain();
  // Updates nest: the inner End must not install the dual routing, so the function pointer stays
  // the same while the mode already reads 3. Main is selected again before the outer End, which
  // therefore ends with the original pointer.
  auto installed = MappedTexCoord2f;
  BeginTexCoordUpdate();
  BeginTexCoordUpdate();
  SetTexCoordModeDual();
  EndTexCoordUpdate();
  EXPECT_EQ(GetTexCoordUnitBits(), 3);  // the requested mode
  EXPECT_EQ(MappedTexCoord2f, installed);
  SetTexCoordModeMain();
  EndTexCoordUpdate();
  EXPECT_EQ(GetTexCoordMode(), TMapTexCoordMode::mtcmMain);
  EXPECT_EQ(MappedTexCoord2f, installed);

  PushTexCoordMode();
  SetTexCoordModeSecond();
  PopTexCoordMode();
  EXPECT_EQ(GetTexCoordMode(), TMapTexCoordMode::mtcmMain);
  PopTexCoordMode();  // empty: nothing
  EXPECT_EQ(GetTexCoordMode(), TMapTexCoordMode::mtcmMain);
  TMapTexCoordMode mode{};
  EXPECT_TRUE(EnumFromName("mtcmArbitrary", mode));
  EXPECT_EQ(mode, TMapTexCoordMode::mtcmArbitrary);
  EXPECT_STREQ(EnumName(TMapTexCoordMode::mtcmDual), "mtcmDual");
}

TEST_F(TexCoordRouting, EmptyUnitListSendsNoCoordinatesButSelectsUnitZero) {
  SetTexCoordUnits({});
  Reset();
  MappedTexCoord2f(3, 3);
  EXPECT_EQ(CurrentS(0), 0);
  // Unit 2 is selected on purpose, so that finding unit 0 active afterwards proves MappedEnable
  // switched it.
  glActiveTextureARB(GL_TEXTURE2);
  MappedEnable(GL_TEXTURE_2D);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  // Enables reach every unit of the list, and unit 0 is selected after.
  SetTexCoordUnitBits(0x06);
  MappedEnable(GL_TEXTURE_2D);
  for (int u = 0; u < 3; ++u) {
    glActiveTextureARB(GL_TEXTURE0 + u);
    // Bits 0x06 stand for units 1 and 2. Unit 0 must still be off, which also shows that the
    // earlier call with the empty list enabled nothing there.
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), u != 0) << u;
  }
}

}  // namespace
}  // namespace engine
