// Group HUD rows: banners that a TXGroupHUDCollection keeps over groups and
// game objects. The setting rows act on a collection (what items made later
// take; items already made keep theirs) or on an item (its own value); the
// item rows act on a collection only, but for the Enabled switch, which is
// an item's. An element of another kind, or none, does nothing and reads 0.
//
// Items follow their group or game object through the group watcher and
// the component free notification, so a freed target never stays behind a
// live item: the item goes with it.
#include "gui/hud/grouphud.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace {

using Hud = TXGroupHUDCollection;
using Item = TXGroupHUDItem;

constexpr int16_t At(int16_t place) { return int16_t(gui_order::GroupHUD + place); }
constexpr TApiFailure GuiArg() { return HandleArg(THandleKind::Gui); }

// The settings of a collection or of an item; none for other elements.
TXGroupHUDSettings* SettingsOf(TKRTBaseGuiControl& element) {
  if (auto* hud = dynamic_cast<Hud*>(&element)) return hud;
  if (auto* item = dynamic_cast<Item*>(&element)) return item;
  return nullptr;
}

template <auto Field>
void SetSetting(int32_t handle, ArgOf<std::remove_reference_t<decltype(TXGroupHUDSettings{}.*Field)>> value) {
  using V = std::remove_reference_t<decltype(TXGroupHUDSettings{}.*Field)>;
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& element) {
    if (TXGroupHUDSettings* settings = SettingsOf(element)) settings->*Field = FromArg<V>(value);
  });
}

void Reset(int32_t handle) {
  OnGuiElement(handle, [](TXBaseControl&, TKRTBaseGuiControl& element) {
    if (auto* hud = dynamic_cast<Hud*>(&element))
      hud->Reset();
    else if (auto* item = dynamic_cast<Item*>(&element))
      item->Reset();
  });
}

template <class F>
int32_t OnHud(int32_t handle, F&& body) {
  return OnGuiElement<int32_t, Hud>(handle, [&](TXBaseControl& root, Hud& hud) { return body(root, hud); });
}

int32_t ItemByGroup(int32_t handle, int32_t group) {
  return OnHud(handle, [&](TXBaseControl& root, Hud& hud) {
    TXGroup* g = ResolveGroupHandle(group);
    return g ? GuiHandleOf(&root, hud.ItemByGroup(g)) : 0;
  });
}
int32_t AddGroup(int32_t handle, int32_t group) {
  return OnHud(handle, [&](TXBaseControl& root, Hud& hud) {
    TXGroup* g = ResolveGroupHandle(group);
    return g ? GuiHandleOf(&root, hud.AddGroup(g)) : 0;
  });
}
void DeleteGroup(int32_t handle, int32_t group) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    if (TXGroup* g = ResolveGroupHandle(group)) hud.DeleteGroup(g);
    return 0;
  });
}
// A handle that names no player frees the items whose target has none.
void DeletePlayer(int32_t handle, int32_t player) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    hud.DeletePlayer(CheckPlayerHandle(player));
    return 0;
  });
}
void Clear(int32_t handle) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    hud.Clear();
    return 0;
  });
}
int32_t ItemByObject(int32_t handle, int32_t object) {
  return OnHud(handle, [&](TXBaseControl& root, Hud& hud) {
    TXGameObject* o = CheckGameObjectHandle(object);
    return o ? GuiHandleOf(&root, hud.ItemByGameObject(o)) : 0;
  });
}
int32_t AddObject(int32_t handle, int32_t object) {
  return OnHud(handle, [&](TXBaseControl& root, Hud& hud) {
    TXGameObject* o = CheckGameObjectHandle(object);
    return o ? GuiHandleOf(&root, hud.AddGameObject(o)) : 0;
  });
}
void DeleteObject(int32_t handle, int32_t object) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    if (TXGameObject* o = CheckGameObjectHandle(object)) hud.DeleteGameObject(o);
    return 0;
  });
}
void SetEnabled(int32_t handle, int32_t value) {
  OnGuiElement<void, Item>(handle, [&](TXBaseControl&, Item& item) { item.Enabled = ArgBool(value); });
}

void LinesClear(int32_t handle) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    hud.ClearRestrictLines();
    return 0;
  });
}
template <void (Hud::*Add)(int32_t, int32_t, int32_t)>
void AddLine(int32_t handle, int32_t a, int32_t b, int32_t at) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    (hud.*Add)(a, b, at);
    return 0;
  });
}

using S = TXGroupHUDSettings;

const TApiRow kRows[] = {
    // Settings of a collection or an item.
    Row<&Reset>(At(1), "procedure SetGUIGroupHUDReset(aIndex: Integer)", GuiArg()),
    Row<&SetSetting<&S::AutoDestroy>>(At(2), "procedure SetGUIGroupHUDAutoDestroy(aIndex: Integer; aValue: Boolean)",
                                      GuiArg()),
    Row<&SetSetting<&S::MinDistance>>(At(3), "procedure SetGUIGroupHUDMinDistance(aIndex: Integer; aValue: Float)",
                                      GuiArg()),
    Row<&SetSetting<&S::MidDistance>>(At(4), "procedure SetGUIGroupHUDMidDistance(aIndex: Integer; aValue: Float)",
                                      GuiArg()),
    Row<&SetSetting<&S::MaxDistance>>(At(5), "procedure SetGUIGroupHUDMaxDistance(aIndex: Integer; aValue: Float)",
                                      GuiArg()),
    Row<&SetSetting<&S::MaxScaleDistance>>(
        At(6), "procedure SetGUIGroupHUDMaxScaleDistance(aIndex: Integer; aValue: Float)", GuiArg()),
    Row<&SetSetting<&S::MinScaleDistance>>(
        At(7), "procedure SetGUIGroupHUDMinScaleDistance(aIndex: Integer; aValue: Float)", GuiArg()),
    Row<&SetSetting<&S::MinScale>>(At(8), "procedure SetGUIGroupHUDMinScale(aIndex: Integer; aValue: Float)", GuiArg()),
    Row<&SetSetting<&S::MaxScale>>(At(9), "procedure SetGUIGroupHUDMaxScale(aIndex: Integer; aValue: Float)", GuiArg()),
    Row<&SetSetting<&S::AlwaysShow>>(At(10), "procedure SetGUIGroupHUDAlwaysShow (aIndex: Integer; aValue: Boolean)",
                                     GuiArg()),
    Row<&SetSetting<&S::TerrainOffset>>(At(11), "procedure SetGUIGroupHUDTerrainOffset(aIndex: Integer; aValue: Float)",
                                        GuiArg()),
    // Items.
    Row<&ItemByGroup>(At(12), " function GetGUIGroupHUDCollectionItemByGroup(aIndex: Integer; aGroup: Integer):Integer",
                      GuiArg()),
    Row<&AddGroup>(At(13), " function GUIGroupHUDCollectionAddGroup(aIndex: Integer; aGroup: Integer):Integer",
                   GuiArg()),
    Row<&DeleteGroup>(At(14), "procedure GUIGroupHUDCollectionDeleteGroup(aIndex: Integer; aGroup: Integer)", GuiArg()),
    Row<&DeletePlayer>(At(15), "procedure GUIGroupHUDCollectionDeletePlayer(aIndex: Integer; aPlayer: Integer)",
                       GuiArg()),
    Row<&Clear>(At(16), "procedure GUIGroupHUDCollectionClear(aIndex: Integer)", GuiArg()),
    Row<&ItemByObject>(
        At(17), " function GetGUIGroupHUDCollectionItemByGameObject(aIndex: Integer; aGameObject: Integer):Integer",
        GuiArg()),
    Row<&AddObject>(At(18),
                    " function GUIGroupHUDCollectionAddGameObject(aIndex: Integer; aGameObject: Integer):Integer",
                    GuiArg()),
    Row<&DeleteObject>(At(19), "procedure GUIGroupHUDCollectionDeleteGameObject(aIndex: Integer; aGameObject: Integer)",
                       GuiArg()),
    Row<&SetEnabled>(At(20), "procedure SetGUIGroupHUDEnabled(aIndex: Integer; aValue: Boolean)", GuiArg()),
    // Restrict lines.
    Row<&LinesClear>(At(21), "procedure GUIGroupHUDRestrictLinesClear(aIndex: Integer)", GuiArg()),
    Row<&AddLine<&Hud::AddRestrictLineBottom>>(
        At(22), "procedure SetGUIGroupHUDRestrictLinesAddBottom(aIndex: Integer; x1, x2, y: Integer)", GuiArg()),
    Row<&AddLine<&Hud::AddRestrictLineTop>>(
        At(23), "procedure SetGUIGroupHUDRestrictLinesAddTop(aIndex: Integer; x1, x2, y: Integer)", GuiArg()),
    Row<&AddLine<&Hud::AddRestrictLineLeft>>(
        At(24), "procedure SetGUIGroupHUDRestrictLinesAddLeft(aIndex: Integer; y1, y2, x: Integer)", GuiArg()),
    Row<&AddLine<&Hud::AddRestrictLineRight>>(
        At(25), "procedure SetGUIGroupHUDRestrictLinesAddRight(aIndex: Integer; y1, y2, x: Integer)", GuiArg()),
};
static_assert(std::size(kRows) == 25, "the family's group HUD block: settings, items, restrict lines");

}  // namespace

TApiTable GuiGroupHUDRows() { return kRows; }

}  // namespace engine::scriptapi
