/*
 * Reads marker templates out of a parser tree, counts down the blinking of markers, and turns a
 * marker and its template into four corners with texture points. The collection empties itself
 * before it fills in one new template per child node, so template pointers handed out earlier die
 * with a reload. Blinking has no clock of its own: a marker moves on only when StepBlink is given
 * the elapsed seconds. MarkerQuad works from its arguments alone and changes nothing.
 */
#include "gui/minimap/markers.h"

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "render/materials/material.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXMMPrimitiveItem

void TXMMPrimitiveItem::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return;
  Name = node->ReadString("Name", MarkerTemplateNoName);
  LeftTop = {node->ReadSingle("LeftTop.X", 0), node->ReadSingle("LeftTop.Y", 0)};
  RightBottom = {node->ReadSingle("RightBottom.X", 0), node->ReadSingle("RightBottom.Y", 0)};
  Width = node->ReadSingle("Width", 2);
  Height = node->ReadSingle("Height", 2);
  CriticalScale = node->ReadSingle("CriticalScale", 0);
  node->ReadColor("CriticalColor", TVector4f{0, 0, 0, 0}, CriticalColor);
  NoZoom = node->ReadBoolean("NoZoom", false);
}

// ---------------------------------------------------------------------------
// TXMMPrimitiveCollection

TXMMPrimitiveCollection::TXMMPrimitiveCollection() : material_(std::make_unique<TKRTMaterial>()) {}
TXMMPrimitiveCollection::~TXMMPrimitiveCollection() = default;

TXMMPrimitiveItem* TXMMPrimitiveCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXMMPrimitiveItem& TXMMPrimitiveCollection::AddItem() {
  return *items_.emplace_back(std::make_unique<TXMMPrimitiveItem>());
}

int32_t TXMMPrimitiveCollection::IndexOfName(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(items_[size_t(i)]->Name, name)) return i;
  return -1;
}

TXMMPrimitiveItem* TXMMPrimitiveCollection::FindByName(std::string_view name) const {
  // A failed search gives -1, which GetItem's range check turns into nullptr.
  return GetItem(IndexOfName(name));
}

bool TXMMPrimitiveCollection::LoadFromParser(const TKRTParserStruct* node) {
  // Without a node the templates are gone all the same, while the material and ImageName stay as
  // they were.
  Clear();
  if (!node) return false;
  if (const TKRTParserStruct* items = node->FindPath("Items"))
    for (const TKRTParserStruct* child : items->Children()) AddItem().LoadFromParser(child);
  material_->LoadFromParser(node->FindPath("Material"));
  ImageName = node->ReadString("Material.Texture.Image", "");
  return true;
}

// ---------------------------------------------------------------------------
// TXPrimitive

void TXPrimitive::StartBlink(int32_t count, float interval) {
  if (BlinkInterval > 0) return;
  BlinkInterval = interval;
  BlinkCount = count;
  BlinkTime = 0;
}

void TXPrimitive::StopBlink() {
  // StartBlink tests the interval alone, so this value is what lets a new run begin.
  BlinkInterval = -1;
  BlinkCount = 0;
}

void TXPrimitive::StepBlink(float seconds) {
  if (!IsBlinking()) return;
  BlinkTime += seconds;
  // Time beyond the interval is dropped. A count of 4 runs shown at 4, hidden at 3, shown at 2,
  // hidden at 1, then shown for good.
  if (BlinkTime > BlinkInterval) {
    BlinkTime = 0;
    --BlinkCount;
  }
}

// ---------------------------------------------------------------------------
// Drawing

TXMarkerQuad MarkerQuad(const TXMMPrimitiveItem& item, const TXPrimitive& marker, float x, float y, float zoom) {
  // The factor gives half sizes: a Width of 16 at zoom 2 makes w 16, so the quad is 32 pixels
  // wide; with NoZoom w is 8.
  const float f = item.NoZoom ? 0.5f : zoom * 0.5f;
  const float w = item.Width * f, h = item.Height * f;
  const float dx = marker.DirectionX, dy = marker.DirectionY;
  TXMarkerQuad q;
  // The template's top edge faces (dx, -dy), as map y runs against image y. Direction (1, 0) puts
  // the first corner at (x - h, y + w). The direction's length scales the quad, so a length of 2
  // doubles it.
  q.Corners = {TTexPoint{x + dy * w - dx * h, y + dx * w + dy * h}, TTexPoint{x - dy * w - dx * h, y - dx * w + dy * h},
               TTexPoint{x - dy * w + dx * h, y - dx * w - dy * h},
               TTexPoint{x + dy * w + dx * h, y + dx * w - dy * h}};
  const TTexPoint lt = item.LeftTop, rb = item.RightBottom;
  q.TexCoords = {TTexPoint{lt.x, 1 - rb.y}, TTexPoint{rb.x, 1 - rb.y}, TTexPoint{rb.x, 1 - lt.y},
                 TTexPoint{lt.x, 1 - lt.y}};
  return q;
}

}  // namespace engine
