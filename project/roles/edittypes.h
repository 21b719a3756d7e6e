// The map editor's brush kinds and records: the enumerations the edit
// manager keeps its tool and sub-modes in, the box-selection stages (the
// game manager's box selection runs the same stages), the decal and pattern
// brush records the editor's tool windows fill, and the handle record of
// the editor brush (the transform gizmo drawn around the selection).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TObject;

// The current tool of the editor.
enum class TXBrushType : uint8_t {
  mbtNone,
  mbtHeight,
  mbtTexture,
  mbtCliff,
  mbtGameObject,
  mbtDecal,
  mbtCollision,
  mbtConstructor,
  mbtArea,
  mbtPattern,
  mbtPatternMask
};
ENGINE_ENUM_NAMES(TXBrushType, 11, "mbtNone", "mbtHeight", "mbtTexture", "mbtCliff", "mbtGameObject", "mbtDecal",
                  "mbtCollision", "mbtConstructor", "mbtArea", "mbtPattern", "mbtPatternMask")

// The kind of height brush.
enum class TXBrushHeight : uint8_t { mbhNone, mbhRaise, mbhLower, mbhSmooth, mbhPlateau, mbhRandom };
ENGINE_ENUM_NAMES(TXBrushHeight, 6, "mbhNone", "mbhRaise", "mbhLower", "mbhSmooth", "mbhPlateau", "mbhRandom")

enum class TXBrushCollision : uint8_t { mbcNone, mbcDraw, mbcClear };
ENGINE_ENUM_NAMES(TXBrushCollision, 3, "mbcNone", "mbcDraw", "mbcClear")

enum class TXBrushPatternMask : uint8_t { mbpNone, mbpDraw, mbpClear, mbpFill };
ENGINE_ENUM_NAMES(TXBrushPatternMask, 4, "mbpNone", "mbpDraw", "mbpClear", "mbpFill")

// The stages of a box selection: pressed, held, released, done.
enum class TXBrushStateType : uint8_t { bstNone, bstStart, bstProcess, bstEnd };
ENGINE_ENUM_NAMES(TXBrushStateType, 4, "bstNone", "bstStart", "bstProcess", "bstEnd")

// The decal the decal brush moves, with three further values the tool
// window keeps with it.
struct TXDecalPaintBrush {
  std::string DecalName;
  std::array<int32_t, 3> Values{};
};

// The pattern the pattern brush places.
struct TXPatternPaintBrush {
  std::string PatternName;
};

// A pending decal move: the ground point (x, z) and the brush.
struct TXEventDecalPaint {
  float X = 0, Z = 0;
  std::string DecalName;
  std::array<int32_t, 3> Values{};
};

// A pending pattern placement at the ground point (x, z).
struct TXEventPatternPaint {
  float X = 0, Z = 0;
  std::string PatternName;
};

// The handle of the editor brush under the pointer, as its last pick found
// it (world frame).
struct TXEditorBrushPick {
  uint8_t PickMode = 0;  // 0 nothing hit, 1 move, 2 rotate, 3 scale
  // The axes of the handle: A 1, B 2, C 4; planes AB 3, BC 6, CA 5; the
  // centre 7.
  uint8_t PickAxes = 0;
  TObject* PickObject = nullptr;  // the entry of the hit frame; nullptr for the common frame
  std::array<TVector4f, 8> PickBox{};
  TVec3f PickCentre{}, PickAxisA{1, 0, 0}, PickAxisB{0, 1, 0}, PickAxisC{0, 0, 1};
  TVec3f PickPoint{};  // where the pick ray met the handle
};

}  // namespace engine
