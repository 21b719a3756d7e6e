// The enumerations the game layer shares across subsystems, and the tables
// of names under which their values are stored in tree files.
//
// Cheap to include: enumerations, name tables and the name lookups only.
// A stored value is the text of its name; reading looks the text up without
// regard to ASCII case. Where a table's name differs from the value's own
// identifier (TXSelectionOption::stoTexture is stored as "stoRectangle"),
// the table is what files hold.
//
// Sections:
//   name-table machinery (EnumNameTable, EnumToName, EnumFromName,
//   EnumHasExactly)
//   game-wide enumerations, in declaration order
//   model-layer enumerations stored by the game layer
//   GUI alignments and trigger events
//   name tables
//   what the base layer knows of game objects and groups
#pragma once

#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

namespace engine {

// ---------------------------------------------------------------------------
// Name tables

// The index of text among names, ASCII case ignored; when a name occurs
// twice the later one wins. fallback when absent.
int EnumNameIndexOf(std::span<const std::string_view> names, std::string_view text, int fallback);

// The names of E, one per value in value order; empty for an enumeration
// without a table. The tables are spans of
// string_view, the form the tree's name-table readers take.
template <typename E>
inline constexpr std::span<const std::string_view> EnumNameTable{};

// The stored name of a value; '' for a value outside the table.
template <typename E>
constexpr std::string_view EnumToName(E value) {
  auto names = EnumNameTable<E>;
  auto i = static_cast<size_t>(value);
  return i < names.size() ? names[i] : "";
}

// The value whose stored name is text (ASCII case ignored), else fallback.
template <typename E>
E EnumFromName(std::string_view text, E fallback) {
  return static_cast<E>(EnumNameIndexOf(EnumNameTable<E>, text, static_cast<int>(fallback)));
}

// Whether static_cast<E>(N) names an enumerator of E, read at compile time
// from the compiler's spelling of the template argument: a named value is
// spelt by its name, any other value as a cast, "(E)N".
template <auto V>
constexpr bool IsNamedEnumValue() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr size_t at = signature.rfind("V = ");
  static_assert(at != std::string_view::npos, "unknown spelling of the template argument");
  return signature[at + 4] != '(';
}

template <typename E, size_t... I>
constexpr bool EnumValuesNamed(std::index_sequence<I...>) {
  return (IsNamedEnumValue<static_cast<E>(I)>() && ...);
}

// True when the enumerators of E are exactly 0 .. count - 1: ties a count
// (and the tables sized by it) to the enumeration itself.
template <typename E, size_t Count>
constexpr bool EnumHasExactly() {
  return EnumValuesNamed<E>(std::make_index_sequence<Count>{}) && !IsNamedEnumValue<static_cast<E>(Count)>();
}

// Declares the name table of ENUM; COUNT is the number of values: the
// enumeration must have exactly that many (0 .. COUNT - 1) and the table
// that many names.
#define ENGINE_ENUM_NAMES(ENUM, COUNT, ...)                                                             \
  inline constexpr std::string_view ENUM##Names[] = {__VA_ARGS__};                                      \
  static_assert(::engine::EnumHasExactly<ENUM, (COUNT)>(), #ENUM " has not exactly " #COUNT " values"); \
  static_assert(std::size(ENUM##Names) == (COUNT), #ENUM " names out of step");                         \
  template <>                                                                                           \
  inline constexpr std::span<const std::string_view> EnumNameTable<ENUM> = ENUM##Names;

// ---------------------------------------------------------------------------
// Game-wide enumerations

enum class TXGameMapType : uint8_t { gmtOriginal, gmtSave, gmtReplay };

enum class TXStateMachineProgressOption : uint8_t { smpoVisible, smpoAlways, smpoActive, smpoNever };

enum class TXStateMachineProgressChildrenOption : uint8_t {
  smpcoHigherPriority,
  smpcoLowerPriority,
  smpcoAnyPriority,
  smpcoNever
};

enum class TXCollisionBoundingMode : uint8_t { cbmAABB, cbmSphere };
enum class TXCollisionBoundingData : uint8_t { cbdGeometry, cbdCustom };
enum class TXCollisionBoundingSpace : uint8_t { cbsProj, cbsAbs };
enum class TXHDRType : uint8_t { htNone, htPseudoHDR };
enum class TXControlMode : uint8_t { cmNone, cmPC, cmPlayer };

enum class TXFrameAnimationSynchronizeOption : uint8_t { fasoInherited, fasoFrame, fasoAnimation, fasoNone };

// The second value is stored as "stoRectangle".
enum class TXSelectionOption : uint8_t { stoCircle, stoTexture, stoBox };

enum class TXProjectMode : uint8_t { pmNone, pmEdit, pmRun };

enum class TXMovementMode : uint8_t {
  mmNone,
  mmDoTrackOnce,
  mmDoTrackListLoop,
  mmDoTrackListBounceForward,
  mmDoTrackListBounceBackward,
  mmDoTrackPosition
};

enum class TXRelativeQuarter : uint8_t { rqBack, rqLeft, rqFront, rqRight };
enum class TXGridFormat : uint8_t { gfNone, gfWedge, gfLine, gfChess };
enum class TXEditTransformationEvent : uint8_t { eteMove, eteRotate };
enum class TXCameraControlMode : uint8_t { ccmNone, ccmRTS };

enum class TXGameCursor : uint8_t {
  mgcNone,
  mgcStretch,
  mgcStretchPointOrObject,
  mgcStretchPointOrObjectClick,
  mgcTargetPoint,
  mgcArrowPoint,
  mgcTargetObject,
  mgcTargetPointOrObject,
  mgcArrowPointOrObject,
  mgcTargetPointClick,
  mgcTargetObjectClick,
  mgcTargetPointOrObjectClick,
  mgcArrowPointOrObjectClick
};

enum class TXSelectionPickingMode : uint8_t { spmNone, spmClear, spmXor, spmNot, spmRunTime };
enum class TXDisplayMode : uint8_t { dmUndef, dmWindow, dmWindowFullScreen, dmFullScreen };
enum class TXAnimationCyclesMode : uint8_t { acmNone, acmPlayOnce, acmLoop };

enum class TXTargetRotatingMode : uint8_t {
  trmNone,
  trmToTargetObject,
  trmToTargetCoordinates,
  trmToTargetDirectionVector
};

enum class TXRelativePosition : uint8_t { rpNone, rpLeft, rpRight };
enum class TXOffsetCollideOption : uint8_t { ocoTerrain, ocoWater, ocoTerrainWater, ocoNone };
// The first name is stored with its historical spelling.
enum class TXChildPropertyMode : uint8_t { achildRequered, achildAdditional, achildDisabled };

enum class TXMaterialAnimationSynchronizeOption : uint8_t { masoInherited, masoMaterial, masoAnimation, masoNone };

// How an animation or cycles switch picks where it starts: the default
// offset, the first frame or cycle, or a random one.
enum class TXAnimationControllerSwitchAnimation : uint8_t { acsaDefault, acsaFirst, acsaRandom };

// ---------------------------------------------------------------------------
// Model-layer enumerations whose names the game layer stores. The model and
// actor code use these declarations.

enum class TActorAnimationMode : uint8_t {
  aamNone,
  aamPlayOnce,
  aamLoop,
  aamBounceForward,
  aamBounceBackward,
  aamLoopBackward,
  aamExternal
};

enum class TActorAnimationReference : uint8_t { aarMorph, aarSkeleton, aarNone, aarTransform };
enum class TMeshNormalsOrientation : uint8_t { mnoDefault, mnoInvert };
enum class TActorFrameInterpolation : uint8_t { afpNone, afpLinear, afpSkin, afpLSkin };
// Values of the auto-centring set (one bit each).
enum class TMeshAutoCentering : uint8_t { macCenterX, macCenterY, macCenterZ, macUseBarycenter };

// ---------------------------------------------------------------------------
// Enumerations of other layers that the base helpers convert by name.

// The vertical and horizontal alignments of GUI elements.
enum class TKRTVAlign : uint8_t {
  valTop,
  valBottom,
  valMiddle,
  valBottomHeight,
  valParentTop,
  valParentBottom,
  valParentMiddle,
  valParentBottomHeight
};
enum class TKRTHAlign : uint8_t {
  halLeft,
  halRight,
  halMiddle,
  halRightWidth,
  halParentLeft,
  halParentRight,
  halParentMiddle,
  halParentRightWidth
};
ENGINE_ENUM_NAMES(TKRTVAlign, 8, "valTop", "valBottom", "valMiddle", "valBottomHeight", "valParentTop",
                  "valParentBottom", "valParentMiddle", "valParentBottomHeight")
ENGINE_ENUM_NAMES(TKRTHAlign, 8, "halLeft", "halRight", "halMiddle", "halRightWidth", "halParentLeft", "halParentRight",
                  "halParentMiddle", "halParentRightWidth")
// The triggers' event types and modes.
enum class TXTriggerEventType : uint8_t { tetOneShot, tetContinuous, tetPeriodic };
enum class TXTriggerEventMode : uint8_t { temCadencer };
ENGINE_ENUM_NAMES(TXTriggerEventType, 3, "tetOneShot", "tetContinuous", "tetPeriodic")
ENGINE_ENUM_NAMES(TXTriggerEventMode, 1, "temCadencer")
// ---------------------------------------------------------------------------
// Name tables, in their historical order.

ENGINE_ENUM_NAMES(TXCollisionBoundingMode, 2, "cbmAABB", "cbmSphere")
ENGINE_ENUM_NAMES(TXCollisionBoundingData, 2, "cbdGeometry", "cbdCustom")
ENGINE_ENUM_NAMES(TXCollisionBoundingSpace, 2, "cbsProj", "cbsAbs")
ENGINE_ENUM_NAMES(TXControlMode, 3, "cmNone", "cmPC", "cmPlayer")
ENGINE_ENUM_NAMES(TActorAnimationMode, 7, "aamNone", "aamPlayOnce", "aamLoop", "aamBounceForward", "aamBounceBackward",
                  "aamLoopBackward", "aamExternal")
ENGINE_ENUM_NAMES(TXAnimationCyclesMode, 3, "acmNone", "acmPlayOnce", "acmLoop")
ENGINE_ENUM_NAMES(TXMovementMode, 6, "mmNone", "mmDoTrackOnce", "mmDoTrackListLoop", "mmDoTrackListBounceForward",
                  "mmDoTrackListBounceBackward", "mmDoTrackPosition")
ENGINE_ENUM_NAMES(TXTargetRotatingMode, 4, "trmNone", "trmToTargetObject", "trmToTargetCoordinates",
                  "trmToTargetDirectionVector")
ENGINE_ENUM_NAMES(TXGridFormat, 4, "gfNone", "gfWedge", "gfLine", "gfChess")
ENGINE_ENUM_NAMES(TXRelativePosition, 3, "rpNone", "rpLeft", "rpRight")
ENGINE_ENUM_NAMES(TXRelativeQuarter, 4, "rqBack", "rqLeft", "rqFront", "rqRight")
ENGINE_ENUM_NAMES(TXCameraControlMode, 2, "ccmNone", "ccmRTS")
ENGINE_ENUM_NAMES(TXOffsetCollideOption, 4, "ocoTerrain", "ocoWater", "ocoTerrainWater", "ocoNone")
ENGINE_ENUM_NAMES(TActorAnimationReference, 4, "aarMorph", "aarSkeleton", "aarNone", "aarTransform")
ENGINE_ENUM_NAMES(TMeshNormalsOrientation, 2, "mnoDefault", "mnoInvert")
ENGINE_ENUM_NAMES(TActorFrameInterpolation, 4, "afpNone", "afpLinear", "afpSkin", "afpLSkin")
ENGINE_ENUM_NAMES(TMeshAutoCentering, 4, "macCenterX", "macCenterY", "macCenterZ", "macUseBarycenter")
ENGINE_ENUM_NAMES(TXSelectionOption, 3, "stoCircle", "stoRectangle", "stoBox")
ENGINE_ENUM_NAMES(TXChildPropertyMode, 3, "achildRequered", "achildAdditional", "achildDisabled")
ENGINE_ENUM_NAMES(TXFrameAnimationSynchronizeOption, 4, "fasoInherited", "fasoFrame", "fasoAnimation", "fasoNone")
ENGINE_ENUM_NAMES(TXMaterialAnimationSynchronizeOption, 4, "masoInherited", "masoMaterial", "masoAnimation", "masoNone")
ENGINE_ENUM_NAMES(TXAnimationControllerSwitchAnimation, 3, "acsaDefault", "acsaFirst", "acsaRandom")
ENGINE_ENUM_NAMES(TXStateMachineProgressOption, 4, "smpoVisible", "smpoAlways", "smpoActive", "smpoNever")
ENGINE_ENUM_NAMES(TXStateMachineProgressChildrenOption, 4, "smpcoHigherPriority", "smpcoLowerPriority",
                  "smpcoAnyPriority", "smpcoNever")
ENGINE_ENUM_NAMES(TXSelectionPickingMode, 5, "spmNone", "spmClear", "spmXor", "spmNot", "spmRunTime")
ENGINE_ENUM_NAMES(TXHDRType, 2, "htNone", "htPseudoHDR")
ENGINE_ENUM_NAMES(TXDisplayMode, 4, "dmUndef", "dmWindow", "dmWindowFullScreen", "dmFullScreen")

// Enumerations that no file stores; their names serve logs and scripts.
ENGINE_ENUM_NAMES(TXGameMapType, 3, "gmtOriginal", "gmtSave", "gmtReplay")
ENGINE_ENUM_NAMES(TXProjectMode, 3, "pmNone", "pmEdit", "pmRun")
ENGINE_ENUM_NAMES(TXEditTransformationEvent, 2, "eteMove", "eteRotate")
ENGINE_ENUM_NAMES(TXGameCursor, 13, "mgcNone", "mgcStretch", "mgcStretchPointOrObject", "mgcStretchPointOrObjectClick",
                  "mgcTargetPoint", "mgcArrowPoint", "mgcTargetObject", "mgcTargetPointOrObject",
                  "mgcArrowPointOrObject", "mgcTargetPointClick", "mgcTargetObjectClick", "mgcTargetPointOrObjectClick",
                  "mgcArrowPointOrObjectClick")

// ---------------------------------------------------------------------------
// Game objects and groups as the base layer sees them. The game object
// class (TXGameObject) implements IXGameObject; a group (TXGroup) is only
// stored and compared by reference here, so it is known as an object.

class TObject;

class IXGameObject {
 public:
  // The group the object belongs to (a TXGroup), or nullptr.
  virtual TObject* GameObjectGroup() const = 0;

 protected:
  ~IXGameObject() = default;
};

}  // namespace engine
