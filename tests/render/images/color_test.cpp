/*
 * Checks that colour changes reach an owning object, that colours survive copying and streaming,
 * and that Windows colour values convert to float vectors. The owner logs S for a structure change
 * and N for a change notice, so the string shows both the order and the number of notifications.
 */
#include "render/images/color.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// An owner that caches its drawing and hears of changes.
class TOwner : public TKRTUpdateAbleObject, public IKRTStructureChange {
 public:
  TOwner() : TKRTUpdateAbleObject(nullptr) {}
  std::string log;
  void MarkStructureChanged() override { log += "S"; }
  void NotifyChange(TObject*) override { log += "N"; }
};

TEST(Color, ChangesReachTheOwner) {
  TOwner owner;
  TKRTColor color(&owner);
  EXPECT_EQ(color.AsString(), "(0; 0; 0; 1)");
  color.SetRed(0);  // unchanged: silent
  EXPECT_EQ(owner.log, "");
  color.SetRed(0.5f);
  EXPECT_EQ(owner.log, "SN");
  color.SetColor(color.Color());  // always notifies
  EXPECT_EQ(owner.log, "SNSN");
  // Setting the initial colour changes the value without telling the owner, so the log stays as it
  // was.
  color.SetInitialColor(ColorWhite);
  EXPECT_EQ(owner.log, "SNSN");
  EXPECT_EQ(color.AsString(), "(1; 1; 1; 1)");

  int events = 0;
  TKRTColor lonely(nullptr, ColorRed, [&](TObject*) { ++events; });
  lonely.SetColor(ColorBlue);
  EXPECT_EQ(events, 0);  // without an owner nothing is told

  TKRTColor copy(&owner);
  copy.Assign(&lonely);
  EXPECT_EQ(copy.Blue(), 1);
  EXPECT_THROW(copy.Assign(&owner), EConvertError);

  TMemoryStream stream;
  color.SetRGBA(0.25f, 0.5f, 0.75f, 1);
  color.WriteData(stream);
  EXPECT_EQ(stream.Size(), 20);
  // Writing left the position at the end, so it must go back to the start before reading.
  stream.Seek(0, TSeekOrigin::soBeginning);
  copy.ReadData(stream);
  EXPECT_EQ(copy.Green(), 0.5f);
}

TEST(Color, WindowsColourValues) {
  // The low byte is red and the third byte blue, so 0x0000FF gives x = 1.
  TVector4f red = ColorVectorFromTColor(0x0000FF, 0.5f);
  EXPECT_EQ(red.x, 1);
  EXPECT_EQ(red.z, 0);
  EXPECT_EQ(red.w, 0.5f);
  TVector4f blue = ColorVectorFromTColor(0xFF0000, 1);
  EXPECT_EQ(blue.x, 0);
  EXPECT_EQ(blue.z, 1);
  // The high bit marks a system colour and the low part is its index: 0x80000005 asks the provider
  // for 5 and gets pure green. The provider is global, so it is removed afterwards.
  SetSysColorProvider([](int index) { return index == 5 ? 0x00FF00u : 0u; });
  EXPECT_EQ(ColorVectorFromTColor(int32_t(0x80000005), 1).y, 1);
  SetSysColorProvider(nullptr);
  EXPECT_NEAR(ColorPurple.x, 0.419608f, 1e-6);
}

}  // namespace
}  // namespace engine
