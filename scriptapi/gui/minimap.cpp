// The minimap from GUI scripts: its switch, size, texture size, skin (a
// custom material from a text file, a custom texture from an image file),
// anchor and offset, zoom, the view outline, a fresh render on request, its
// image written as a bitmap, whether the mouse is over it; and its markers,
// made from the templates by name and addressed by their place in the list.
//
// There is one minimap, the GUI root's; the rows need the bound project.
// Marker places shift when one before them goes: scripts that keep markers
// find them again by their tag.
//
// Safe forms: texture sizes are held to 1 .. the GL maximum; the bitmap goes
// only where screenshots may go (images.h); the skin's files are read from
// the save folder or the data tree.
#include <algorithm>

#include "gui/minimap/minimap.h"
#include "gui/root/basecontrol.h"
#include "project/project.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/gui/gui.h"
#include "scriptapi/gui/images.h"

namespace engine::scriptapi {

namespace gui_minimap {
namespace {

// The root's minimap, for a bound project only.
TXMiniMap* ScriptMiniMap() {
  if (!BoundProject()) return nullptr;
  TXBaseControl* root = ScriptGuiRoot();
  return root ? MiniMapOf(*root) : nullptr;
}

template <class R = void, class F>
R OnMiniMap(F&& body, int32_t stated = 0) noexcept {
  return Act<R>(ScriptMiniMap(), std::forward<F>(body), stated);
}
template <class R = void, class F>
R OnMarker(int32_t index, F&& body, int32_t stated = 0) noexcept {
  TXMiniMap* miniMap = ScriptMiniMap();
  return Act<R>(miniMap ? miniMap->GetPrimitive(index) : nullptr, std::forward<F>(body), stated);
}

int32_t TextureSide(int32_t value) { return std::clamp(value, 1, MaxTextureSide()); }

// ---------------------------------------------------------------------------
// The minimap

bool Visible() {
  return OnMiniMap<bool>([](TXMiniMap& m) { return m.Visible(); });
}
void SetVisible(int32_t visible) {
  OnMiniMap([&](TXMiniMap& m) { m.SetVisible(ArgBool(visible)); });
}
void Update() {
  OnMiniMap([](TXMiniMap& m) { m.Changed = false; });
}
float Width() {
  return OnMiniMap<float>([](TXMiniMap& m) { return m.Width(); });
}
float Height() {
  return OnMiniMap<float>([](TXMiniMap& m) { return m.Height(); });
}
void SetWidth(float width) {
  OnMiniMap([&](TXMiniMap& m) { m.SetWidth(width); });
}
void SetHeight(float height) {
  OnMiniMap([&](TXMiniMap& m) { m.SetHeight(height); });
}
void SetTextureSize(int32_t width, int32_t height) {
  OnMiniMap([&](TXMiniMap& m) {
    m.SetTextureWidth(TextureSide(width));
    m.SetTextureHeight(TextureSide(height));
  });
}
int32_t TextureWidth() {
  return OnMiniMap<int32_t>([](TXMiniMap& m) { return m.TextureWidth(); });
}
int32_t TextureHeight() {
  return OnMiniMap<int32_t>([](TXMiniMap& m) { return m.TextureHeight(); });
}
void SaveToBitmap(TScriptStringRef fileName) {
  OnMiniMap([&](TXMiniMap& m) {
    const std::string target = ScreenshotWriteName(fileName.str());
    if (!target.empty()) m.WriteBitmapFile(target);
  });
}
bool UseCustomMaterial() {
  return OnMiniMap<bool>([](TXMiniMap& m) { return m.UseCustomMaterial; });
}
void SetUseCustomMaterial(int32_t use) {
  OnMiniMap([&](TXMiniMap& m) { m.UseCustomMaterial = ArgBool(use); });
}
void LoadCustomMaterial(TScriptStringRef fileName) {
  OnMiniMap([&](TXMiniMap& m) {
    const std::string name = GuiFileReadName(fileName.str());
    if (!name.empty()) m.LoadCustomMaterial(name);
  });
}
// A refused name counts as a missing file: the texture is switched off.
void LoadCustomTexture(TScriptStringRef fileName) {
  OnMiniMap([&](TXMiniMap& m) { m.LoadCustomTexture(GuiFileReadName(fileName.str())); });
}
void VAlign(TScriptString* result) {
  ActText(result, ScriptMiniMap(), [](TXMiniMap& m) { return std::string(EnumToName(m.VAlign)); });
}
void HAlign(TScriptString* result) {
  ActText(result, ScriptMiniMap(), [](TXMiniMap& m) { return std::string(EnumToName(m.HAlign)); });
}
void SetVAlign(TScriptStringRef name) {
  OnMiniMap([&](TXMiniMap& m) { m.VAlign = EnumFromName(name.view(), TKRTVAlign::valTop); });
}
void SetHAlign(TScriptStringRef name) {
  OnMiniMap([&](TXMiniMap& m) { m.HAlign = EnumFromName(name.view(), TKRTHAlign::halLeft); });
}
float PositionX() {
  return OnMiniMap<float>([](TXMiniMap& m) { return m.Position().X(); });
}
float PositionY() {
  return OnMiniMap<float>([](TXMiniMap& m) { return m.Position().Y(); });
}
float PositionZ() {
  return OnMiniMap<float>([](TXMiniMap& m) { return m.Position().Z(); });
}
void SetPosition(float x, float y, float z) {
  OnMiniMap([&](TXMiniMap& m) {
    m.Position().SetX(x);
    m.Position().SetY(y);
    m.Position().SetZ(z);
  });
}
bool FrustumVisible() {
  return OnMiniMap<bool>([](TXMiniMap& m) { return m.FrustumVisible; });
}
void SetFrustumVisible(int32_t visible) {
  OnMiniMap([&](TXMiniMap& m) { m.FrustumVisible = ArgBool(visible); });
}
void SetZoom(float zoom) {
  OnMiniMap([&](TXMiniMap& m) { m.Zoom = zoom; });
}
float Zoom() {
  return OnMiniMap<float>([](TXMiniMap& m) { return m.Zoom; });
}
// The root's current mouse position against the minimap's rectangle.
bool UnderMouse() {
  return OnGuiRoot<bool>([](TXBaseControl& r) { return r.MiniMapUnderPointer(); });
}

// ---------------------------------------------------------------------------
// Markers

// The new marker's place; the count when no template has the name.
int32_t CreateMarker(TScriptStringRef name) {
  return OnMiniMap<int32_t>([&](TXMiniMap& m) {
    const int32_t count = m.GetPrimitiveCount();
    m.AddPrimitive(name.str());
    return count;
  });
}
void SetMarkerPosition(int32_t index, float x, float y) {
  OnMarker(index, [&](TXPrimitive& p) { p.SetPosition(x, y); });
}
void SetMarkerDirection(int32_t index, float x, float y) {
  OnMarker(index, [&](TXPrimitive& p) { p.SetDirection(x, y); });
}
void SetMarkerTag(int32_t index, int32_t tag) {
  OnMarker(index, [&](TXPrimitive& p) { p.Tag = tag; });
}
void SetMarkerName(int32_t index, TScriptStringRef name) {
  OnMiniMap([&](TXMiniMap& m) {
    TXPrimitive* marker = m.GetPrimitive(index);
    const int32_t item = m.PrimitivesCollection().IndexOfName(name.view());
    if (marker && item >= 0) marker->TemplateIndex = item;
  });
}
// A start while an interval is set (blinking, or a run that has ended) is
// ignored; any value not above 0 stops.
void SetMarkerBlink(int32_t index, float interval, int32_t count) {
  OnMarker(index, [&](TXPrimitive& p) {
    if (interval > 0 && count > 0)
      p.StartBlink(count, interval);
    else
      p.StopBlink();
  });
}
void SetMarkerVisible(int32_t index, int32_t visible) {
  OnMarker(index, [&](TXPrimitive& p) { p.Visible = ArgBool(visible); });
}
void ClearMarkers() {
  OnMiniMap([](TXMiniMap& m) { m.ClearPrimitives(); });
}
void RemoveMarker(int32_t index) {
  OnMiniMap([&](TXMiniMap& m) { m.RemovePrimitive(m.GetPrimitive(index)); });
}
int32_t MarkerTag(int32_t index) {
  return OnMarker<int32_t>(index, [](TXPrimitive& p) { return p.Tag; });
}
bool MarkerVisible(int32_t index) {
  return OnMarker<bool>(index, [](TXPrimitive& p) { return p.Visible; });
}
int32_t MarkerCount() {
  return OnMiniMap<int32_t>([](TXMiniMap& m) { return m.GetPrimitiveCount(); });
}
int32_t MarkerOfTag(int32_t tag) {
  return OnMiniMap<int32_t>(
      [&](TXMiniMap& m) {
        for (int32_t i = 0; i < m.GetPrimitiveCount(); ++i)
          if (m.GetPrimitive(i)->Tag == tag) return i;
        return -1;
      },
      -1);
}

constexpr TApiFailure MinusOne() { return {THandleKind::None, 0, -1}; }

const auto kRows = Places<gui_order::MiniMap + 1>({
    // The minimap.
    Row<&Visible>(" function GetGUIMiniMapVisible(): Boolean"),
    Row<&SetVisible>("procedure SetGUIMiniMapVisible(Visible: Boolean)"),
    Row<&Update>("procedure GUIMiniMapUpdate()"),
    Row<&Width>(" function GetGUIMiniMapWidth(): Float"),
    Row<&Height>(" function GetGUIMiniMapHeight(): Float"),
    Row<&SetWidth>("procedure SetGUIMiniMapWidth(Width: Float)"),
    Row<&SetHeight>("procedure SetGUIMiniMapHeight(Height: Float)"),
    Row<&SetTextureSize>("procedure SetGUIMiniMapTextureSize(Width, Height: Integer)"),
    Row<&TextureWidth>(" function GetGUIMiniMapTextureWidth(): Integer"),
    Row<&TextureHeight>(" function GetGUIMiniMapTextureHeight(): Integer"),
    Row<&SaveToBitmap>("procedure GUIMiniMapSaveToBitmap(const fileName : String)"),
    Row<&UseCustomMaterial>(" function GetGUIMiniMapUseCustomMaterial : Boolean"),
    Row<&SetUseCustomMaterial>("procedure SetGUIMiniMapUseCustomMaterial(const val : Boolean)"),
    Row<&LoadCustomMaterial>("procedure GUIMiniMapLoadCustomMaterialFromTextFile(const fileName : String)"),
    Row<&LoadCustomTexture>("procedure GUIMiniMapLoadCustomTextureFromImageFile(const fileName : String)"),
    Row<&VAlign>(" function GetGUIMiniMapVAlign(): String"),
    Row<&HAlign>(" function GetGUIMiniMapHAlign(): String"),
    Row<&SetVAlign>("procedure SetGUIMiniMapVAlign(const VAlign: String)"),
    Row<&SetHAlign>("procedure SetGUIMiniMapHAlign(const HAlign: String)"),
    Row<&PositionX>(" function GetGUIMiniMapPositionX(): Float"),
    Row<&PositionY>(" function GetGUIMiniMapPositionY(): Float"),
    Row<&PositionZ>(" function GetGUIMiniMapPositionZ(): Float"),
    Row<&SetPosition>("procedure SetGUIMiniMapPosition(X: Float; Y: Float; Z: Float)"),
    Row<&FrustumVisible>(" function GetMiniMapFrustumVisible(): Boolean"),
    Row<&SetFrustumVisible>("procedure SetMiniMapFrustumVisible(FrustumVisible: Boolean)"),
    Row<&SetZoom>("procedure SetGUIMinimapZoom(Zoom: Float)"),
    Row<&Zoom>(" function GetGUIMinimapZoom(): Float"),
    Row<&UnderMouse>(" function GetGUIMinimapUnderMouse:Boolean"),
    // Markers.
    Row<&CreateMarker>(" function CreateGUIMiniMapPrimitive(const Name: String): Integer"),
    Row<&SetMarkerPosition>("procedure SetGUIMiniMapPrimitivePosition(Index: Integer; x: Float; y: Float)"),
    Row<&SetMarkerDirection>("procedure SetGUIMiniMapPrimitiveDirection(Index: Integer; x: Float; y: Float)"),
    Row<&SetMarkerTag>("procedure SetGUIMiniMapPrimitiveTag(Index: Integer; Tag: Integer)"),
    Row<&SetMarkerName>("procedure SetGUIMiniMapPrimitiveName(Index: Integer; const aName: String)"),
    Row<&SetMarkerBlink>("procedure SetGUIMiniMapPrimitiveBlink(Index: Integer; aInterval: Float; aCount: Integer)"),
    Row<&SetMarkerVisible>("procedure SetGUIMiniMapPrimitiveVisible(Index: Integer; vis: Boolean)"),
    Row<&ClearMarkers>("procedure GUIMiniMapPrimitivesClear()"),
    Row<&RemoveMarker>("procedure RemoveGUIMiniMapPrimitive(Index: Integer)"),
    Row<&MarkerTag>(" function GetGUIMiniMapPrimitiveTag(Index: Integer): Integer"),
    Row<&MarkerVisible>(" function GetGUIMiniMapPrimitiveVisible(Index: Integer): Boolean"),
    Row<&MarkerCount>(" function GetGUIMiniMapPrimitivesCount(): Integer"),
    Row<&MarkerOfTag>(" function GetGUIMiniMapPrimitiveIndexOfTag(aTag : Integer): Integer", MinusOne()),
});
static_assert(std::size(kRows) == 41, "the minimap rows");

}  // namespace
}  // namespace gui_minimap

TApiTable GuiMiniMapRows() { return gui_minimap::kRows; }

}  // namespace engine::scriptapi
