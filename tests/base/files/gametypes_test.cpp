#include "base/files/gametypes.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "../../support/temp_folder.h"
#include "base/files/tree.h"
#include "base/ground/coordinates.h"

using namespace engine;

namespace {

// The count check behind ENGINE_ENUM_NAMES: a value added, a value missing
// or a gap in the values all break it, for scoped, plain and nested types.
enum class Three : uint8_t { a, b, c };
enum Plain { p0, p1, p2, p3 };
enum class Gap { g0, g2 = 2 };
struct Holder {
  enum class Nested { n0 };
};
static_assert(EnumHasExactly<Three, 3>() && !EnumHasExactly<Three, 2>() && !EnumHasExactly<Three, 4>());
static_assert(EnumHasExactly<Plain, 4>() && !EnumHasExactly<Plain, 3>());
static_assert(!EnumHasExactly<Gap, 2>() && !EnumHasExactly<Gap, 3>());
static_assert(EnumHasExactly<Holder::Nested, 1>());

// Every enumeration stored by name, with the number of its values.
template <typename E, int N>
struct Stored {
  using Enum = E;
  static constexpr int Count = N;
};

using AllStored =
    std::tuple<Stored<TXCollisionBoundingMode, 2>, Stored<TXCollisionBoundingData, 2>,
               Stored<TXCollisionBoundingSpace, 2>, Stored<TXControlMode, 3>, Stored<TActorAnimationMode, 7>,
               Stored<TXAnimationCyclesMode, 3>, Stored<TXMovementMode, 6>, Stored<TXTargetRotatingMode, 4>,
               Stored<TXGridFormat, 4>, Stored<TXRelativePosition, 3>, Stored<TXRelativeQuarter, 4>,
               Stored<TXCameraControlMode, 2>, Stored<TXOffsetCollideOption, 4>, Stored<TActorAnimationReference, 4>,
               Stored<TMeshNormalsOrientation, 2>, Stored<TActorFrameInterpolation, 4>, Stored<TMeshAutoCentering, 4>,
               Stored<TXSelectionOption, 3>, Stored<TXChildPropertyMode, 3>,
               Stored<TXFrameAnimationSynchronizeOption, 4>, Stored<TXMaterialAnimationSynchronizeOption, 4>,
               Stored<TXAnimationControllerSwitchAnimation, 3>, Stored<TXStateMachineProgressOption, 4>,
               Stored<TXStateMachineProgressChildrenOption, 4>, Stored<TXSelectionPickingMode, 5>, Stored<TXHDRType, 2>,
               Stored<TXDisplayMode, 4>, Stored<TKRTVAlign, 8>, Stored<TKRTHAlign, 8>, Stored<TXTriggerEventType, 3>,
               Stored<TXTriggerEventMode, 1>, Stored<TXGameMapType, 3>, Stored<TXProjectMode, 3>,
               Stored<TXEditTransformationEvent, 2>, Stored<TXGameCursor, 13>, Stored<TKRTCoordinatesKind, 3>>;

template <typename F>
void ForEachStored(F&& f) {
  std::apply([&](auto... s) { (f(s), ...); }, AllStored{});
}

}  // namespace

TEST(GameTypes, EveryValueRoundTripsThroughASavedTreeFile) {
  test::TempFolder tmp;
  const std::string path = tmp / "enums.cfg";
  // Write every value of every table under its own key, the way class
  // readers store them: the value's name as text.
  {
    TKRTParserEx doc;
    TKRTParserStruct* section = doc.AddSection();
    section->Name = "Enums";
    int table = 0;
    ForEachStored([&](auto s) {
      using E = typename decltype(s)::Enum;
      ASSERT_EQ(int(EnumNameTable<E>.size()), s.Count);
      for (int v = 0; v < s.Count; ++v)
        section->WriteString("T" + std::to_string(table) + ".V" + std::to_string(v), EnumToName(E(v)));
      ++table;
    });
    ASSERT_TRUE(doc.SaveToFile(path));
  }
  TKRTParserEx doc;
  ASSERT_TRUE(doc.LoadFromFile(path));
  ASSERT_EQ(doc.SectionCount(), 1);
  const TKRTParserStruct* section = doc.GetSection(0);
  int table = 0;
  ForEachStored([&](auto s) {
    using E = typename decltype(s)::Enum;
    for (int v = 0; v < s.Count; ++v) {
      std::string text = section->ReadString("T" + std::to_string(table) + ".V" + std::to_string(v), "");
      EXPECT_EQ(text, EnumToName(E(v))) << typeid(E).name();
      // Sentinel fallback: anything but the right value shows a failed lookup.
      EXPECT_EQ(int(EnumFromName(text, E(s.Count))), v) << text;
      EXPECT_EQ(int(EnumFromName(UpperCase(text), E(s.Count))), v) << text;
    }
    ++table;
  });
}

TEST(GameTypes, StoredNameQuirksThatFilesRelyOn) {
  // A hand-written file as content files hold it.
  test::TempFolder tmp;
  test::WriteWholeFile(tmp / "class.cfg",
                       "section.begin\r\n"
                       "   SelectionOption = STORECTANGLE\r\n"
                       "   OwnSelectionName = stoTexture\r\n"
                       "   ChildMode = achildRequered\r\n"
                       "   Display = dmwindowfullscreen\r\n"
                       "section.end\r\n");
  TKRTParserEx doc;
  ASSERT_TRUE(doc.LoadFromFile(tmp / "class.cfg"));
  const TKRTParserStruct* unit = doc.GetSection(0);
  auto option = [&](const char* key, TXSelectionOption keep) { return EnumFromName(unit->ReadString(key, ""), keep); };
  EXPECT_EQ(option("SelectionOption", TXSelectionOption::stoBox), TXSelectionOption::stoTexture);
  // The value's own identifier is no stored name: the reader keeps its value.
  EXPECT_EQ(option("OwnSelectionName", TXSelectionOption::stoBox), TXSelectionOption::stoBox);
  EXPECT_EQ(EnumToName(TXSelectionOption::stoTexture), "stoRectangle");
  EXPECT_EQ(EnumFromName(unit->ReadString("ChildMode", ""), TXChildPropertyMode::achildDisabled),
            TXChildPropertyMode::achildRequered);
  EXPECT_EQ(EnumFromName(unit->ReadString("Display", ""), TXDisplayMode::dmUndef), TXDisplayMode::dmWindowFullScreen);
  // A value outside its table has no name.
  EXPECT_EQ(EnumToName(TXProjectMode(9)), "");
}
