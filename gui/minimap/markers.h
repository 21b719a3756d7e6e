// The minimap's markers: small textured quads standing for units,
// buildings or events at a map position, turned by a direction and
// optionally blinking; and the templates they are drawn from, each a
// rectangle of one shared marker texture with an on-screen size.
//
// Sections:
//   TXMMPrimitiveItem        one template (read from a setup node)
//   TXMMPrimitiveCollection  the templates in file order and their material
//   TXPrimitive              one marker: position, direction, blinking
//   TXMarkerQuad             a marker's four corners and texture points
//
// Ownership: the collection owns its templates and its material; the
// minimap owns its markers. A marker names its template by index and
// keeps that index when the templates are reloaded (an index naming no
// template is skipped when drawing).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/maths/vectortypes.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTMaterial;
class TKRTParserStruct;

inline constexpr const char* MarkerTemplateNoName = "<noname>";

// One template: the rectangle of the marker texture it shows (texture
// units, y counted downwards from the top) and its size in pixels at a
// zoom of 1.
struct TXMMPrimitiveItem {
  std::string Name = MarkerTemplateNoName;
  TTexPoint LeftTop{0, 0};
  TTexPoint RightBottom{0, 0};
  float Width = 2, Height = 2;
  // Read and kept for scripts; the minimap's drawing does not use them.
  float CriticalScale = 0;
  TVector4f CriticalColor{0, 0, 0, 0};
  // Keeps its pixel size whatever the minimap's zoom.
  bool NoZoom = false;

  // Every key falls back to its default; nothing without a node.
  void LoadFromParser(const TKRTParserStruct* node);
};

class TXMMPrimitiveCollection {
 public:
  TXMMPrimitiveCollection();
  ~TXMMPrimitiveCollection();

  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr outside 0 .. Count - 1.
  TXMMPrimitiveItem* GetItem(int32_t index) const;
  // A new template named "<noname>" at the end.
  TXMMPrimitiveItem& AddItem();
  void Clear() { items_.clear(); }
  // The first template of that name, letter case ignored; nullptr.
  TXMMPrimitiveItem* FindByName(std::string_view name) const;
  int32_t IndexOfName(std::string_view name) const;

  // The templates go first; false without a node. Else every child of
  // "Items" becomes a template, the material reads "Material" and the
  // marker texture's name is kept from "Material.Texture.Image".
  bool LoadFromParser(const TKRTParserStruct* node);

  // All markers are drawn through it (owned).
  TKRTMaterial& Material() const { return *material_; }
  std::string ImageName;

 private:
  std::vector<std::unique_ptr<TXMMPrimitiveItem>> items_;
  std::unique_ptr<TKRTMaterial> material_;
};

class TXPrimitive {
 public:
  float PositionX = 0, PositionY = 0;    // world x and world z
  float DirectionX = 1, DirectionY = 0;  // turns the quad; not normalised
  int32_t TemplateIndex = -1;
  int32_t Tag = 0;  // free for scripts
  int32_t BlinkCount = 0;
  float BlinkInterval = 0;  // seconds per step; -1 after a stop
  float BlinkTime = 0;      // seconds since the last step
  bool Visible = true;
  // The scene object the marker follows (set by the object's marker
  // behaviour); not owned.
  TKRTBaseSceneObject* Owner = nullptr;

  void SetPosition(float x, float y) { PositionX = x, PositionY = y; }
  void SetDirection(float x, float y) { DirectionX = x, DirectionY = y; }
  // Nothing while an interval above 0 is set, so a run that ended still
  // blocks a new one until StopBlink.
  void StartBlink(int32_t count, float interval);
  void StopBlink();
  bool IsBlinking() const { return BlinkCount > 0 && BlinkInterval > 0; }
  // While blinking: the time grows, and once past the interval it starts
  // again at 0 and the count drops by one (at most one step a call).
  void StepBlink(float seconds);
  // Visible, and not in the off phase of blinking (an odd count left).
  bool IsShown() const { return Visible && !(IsBlinking() && (BlinkCount & 1)); }
};

// A marker as drawn: corners counter-clockwise from the one at the
// template's bottom-left, in pixels from the minimap's centre (y up), with
// the texture points of the template's rectangle.
struct TXMarkerQuad {
  std::array<TTexPoint, 4> Corners{};
  std::array<TTexPoint, 4> TexCoords{};
};

// The quad of a marker whose centre lands at (x, y): the template's size
// halved (and times zoom unless NoZoom), turned by the marker's direction.
TXMarkerQuad MarkerQuad(const TXMMPrimitiveItem& item, const TXPrimitive& marker, float x, float y, float zoom);

}  // namespace engine
