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

namespace gui_grouphud {
namespace {

using Hud = TXGroupHUDCollection;
using Item = TXGroupHUDItem;

// Each row here takes the element's handle as its first argument, so no place needs to be given.
constexpr TApiFailure GuiArg() { return HandleArg(THandleKind::Gui); }

// The settings of a collection or of an item; none for other elements.
TXGroupHUDSettings* SettingsOf(TKRTBaseGuiControl& element) {
  // Both kinds have TXGroupHUDSettings as a base. The cast finds the real type and the return
  // converts the pointer to that base, so one setter can serve collections and items alike.
  if (auto* hud = dynamic_cast<Hud*>(&element)) return hud;
  if (auto* item = dynamic_cast<Item*>(&element)) return item;
  return nullptr;
}

// Field picks the setting at compile time. ArgOf gives the form in which a script passes a value
// of that type and FromArg turns it back. The object inside decltype is never built; the reference
// its member expression carries is stripped to get the plain field type.
template <auto Field>
void SetSetting(int32_t handle, ArgOf<std::remove_reference_t<decltype(TXGroupHUDSettings{}.*Field)>> value) {
  using FieldType = std::remove_reference_t<decltype(TXGroupHUDSettings{}.*Field)>;
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& element) {
    // A null from SettingsOf means an element of another kind, which is left alone.
    if (TXGroupHUDSettings* settings = SettingsOf(element)) settings->*Field = FromArg<FieldType>(value);
  });
}

void Reset(int32_t handle) {
  OnGuiElement(handle, [](TXBaseControl&, TKRTBaseGuiControl& element) {
    // SettingsOf is not used here, because each kind is reset through its own type: a Reset
    // declared by the collection or by the item itself is then the one that runs.
    if (auto* hud = dynamic_cast<Hud*>(&element))
      hud->Reset();
    else if (auto* item = dynamic_cast<Item*>(&element))
      item->Reset();
  });
}

template <class F>
int32_t OnHud(int32_t handle, F&& body) {
  // Runs body only if the handle names a collection, and passes its integer on. Procedures go
  // through here too, which is why their lambdas end with return 0; they drop that value.
  return OnGuiElement<int32_t, Hud>(handle, [&](TXBaseControl& root, Hud& hud) { return body(root, hud); });
}

int32_t ItemByGroup(int32_t handle, int32_t group) {
  return OnHud(handle, [&](TXBaseControl& root, Hud& hud) {
    TXGroup* g = ResolveGroupHandle(group);
    // The group is looked up first, so the collection is never asked about a null group. The item
    // found is given to the script as a handle of the same root that holds the collection.
    return g ? GuiHandleOf(&root, hud.ItemByGroup(g)) : 0;
  });
}
int32_t AddGroup(int32_t handle, int32_t group) {
  return OnHud(handle, [&](TXBaseControl& root, Hud& hud) {
    TXGroup* g = ResolveGroupHandle(group);
    // A handle that does not resolve stops before AddGroup, so no item is made without a target.
    return g ? GuiHandleOf(&root, hud.AddGroup(g)) : 0;
  });
}
void DeleteGroup(int32_t handle, int32_t group) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    // Needs a real group: a handle that does not resolve must not reach the collection as null.
    if (TXGroup* g = ResolveGroupHandle(group)) hud.DeleteGroup(g);
    return 0;
  });
}
// A handle that names no player frees the items whose target has none.
void DeletePlayer(int32_t handle, int32_t player) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    // Unlike in DeleteGroup, a null is passed on here as a request of its own. A null test like
    // the one there would take away the only row that frees the items whose target has no player.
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
    // Follows ItemByGroup, but with the check for game object handles: a group handle and an
    // object handle are resolved by different functions and are not interchangeable.
    return o ? GuiHandleOf(&root, hud.ItemByGameObject(o)) : 0;
  });
}
int32_t AddObject(int32_t handle, int32_t object) {
  return OnHud(handle, [&](TXBaseControl& root, Hud& hud) {
    TXGameObject* o = CheckGameObjectHandle(object);
    // As with groups, the object is checked before the collection is asked to make an item for it.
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
  // Asks for an Item, so the handle of a collection does not match and changes nothing. Enabled
  // belongs to the single item and is not one of the shared settings.
  OnGuiElement<void, Item>(handle, [&](TXBaseControl&, Item& item) { item.Enabled = ArgBool(value); });
}

void LinesClear(int32_t handle) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    hud.ClearRestrictLines();
    return 0;
  });
}
// One body for all four sides, with the side given as a member function. For bottom and top, a and
// b are x1 and x2 and at is y; for left and right they are y1 and y2 and at is x. So 10, 200, 50
// means x 10 to 200 at y 50 for the top, but y 10 to 200 at x 50 for the left.
template <void (Hud::*Add)(int32_t, int32_t, int32_t)>
void AddLine(int32_t handle, int32_t a, int32_t b, int32_t at) {
  OnHud(handle, [&](TXBaseControl&, Hud& hud) {
    (hud.*Add)(a, b, at);
    return 0;
  });
}

// The rows count on from gui_order::GroupHUD + 1 in the order written, so that order must be kept.
// A new setting needs no function of its own, only a Row with SetSetting and its field.
const auto kRows = Places<gui_order::GroupHUD + 1>({
    // Settings of a collection or an item.
    Row<&Reset>("procedure SetGUIGroupHUDReset(aIndex: Integer)", GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::AutoDestroy>>(
        "procedure SetGUIGroupHUDAutoDestroy(aIndex: Integer; aValue: Boolean)", GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::MinDistance>>(
        "procedure SetGUIGroupHUDMinDistance(aIndex: Integer; aValue: Float)", GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::MidDistance>>(
        "procedure SetGUIGroupHUDMidDistance(aIndex: Integer; aValue: Float)", GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::MaxDistance>>(
        "procedure SetGUIGroupHUDMaxDistance(aIndex: Integer; aValue: Float)", GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::MaxScaleDistance>>(
        "procedure SetGUIGroupHUDMaxScaleDistance(aIndex: Integer; aValue: Float)", GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::MinScaleDistance>>(
        "procedure SetGUIGroupHUDMinScaleDistance(aIndex: Integer; aValue: Float)", GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::MinScale>>("procedure SetGUIGroupHUDMinScale(aIndex: Integer; aValue: Float)",
                                                    GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::MaxScale>>("procedure SetGUIGroupHUDMaxScale(aIndex: Integer; aValue: Float)",
                                                    GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::AlwaysShow>>(
        "procedure SetGUIGroupHUDAlwaysShow (aIndex: Integer; aValue: Boolean)", GuiArg()),
    Row<&SetSetting<&TXGroupHUDSettings::TerrainOffset>>(
        "procedure SetGUIGroupHUDTerrainOffset(aIndex: Integer; aValue: Float)", GuiArg()),
    // Items.
    Row<&ItemByGroup>(" function GetGUIGroupHUDCollectionItemByGroup(aIndex: Integer; aGroup: Integer):Integer",
                      GuiArg()),
    Row<&AddGroup>(" function GUIGroupHUDCollectionAddGroup(aIndex: Integer; aGroup: Integer):Integer", GuiArg()),
    Row<&DeleteGroup>("procedure GUIGroupHUDCollectionDeleteGroup(aIndex: Integer; aGroup: Integer)", GuiArg()),
    Row<&DeletePlayer>("procedure GUIGroupHUDCollectionDeletePlayer(aIndex: Integer; aPlayer: Integer)", GuiArg()),
    Row<&Clear>("procedure GUIGroupHUDCollectionClear(aIndex: Integer)", GuiArg()),
    Row<&ItemByObject>(
        " function GetGUIGroupHUDCollectionItemByGameObject(aIndex: Integer; aGameObject: Integer):Integer", GuiArg()),
    Row<&AddObject>(" function GUIGroupHUDCollectionAddGameObject(aIndex: Integer; aGameObject: Integer):Integer",
                    GuiArg()),
    Row<&DeleteObject>("procedure GUIGroupHUDCollectionDeleteGameObject(aIndex: Integer; aGameObject: Integer)",
                       GuiArg()),
    Row<&SetEnabled>("procedure SetGUIGroupHUDEnabled(aIndex: Integer; aValue: Boolean)", GuiArg()),
    // Restrict lines.
    Row<&LinesClear>("procedure GUIGroupHUDRestrictLinesClear(aIndex: Integer)", GuiArg()),
    Row<&AddLine<&Hud::AddRestrictLineBottom>>(
        "procedure SetGUIGroupHUDRestrictLinesAddBottom(aIndex: Integer; x1, x2, y: Integer)", GuiArg()),
    Row<&AddLine<&Hud::AddRestrictLineTop>>(
        "procedure SetGUIGroupHUDRestrictLinesAddTop(aIndex: Integer; x1, x2, y: Integer)", GuiArg()),
    Row<&AddLine<&Hud::AddRestrictLineLeft>>(
        "procedure SetGUIGroupHUDRestrictLinesAddLeft(aIndex: Integer; y1, y2, x: Integer)", GuiArg()),
    Row<&AddLine<&Hud::AddRestrictLineRight>>(
        "procedure SetGUIGroupHUDRestrictLinesAddRight(aIndex: Integer; y1, y2, x: Integer)", GuiArg()),
});
// 11 rows for settings with the reset, 9 for items and 5 for restrict lines.
static_assert(std::size(kRows) == 25, "the family's group HUD block: settings, items, restrict lines");

}  // namespace
}  // namespace gui_grouphud

TApiTable GuiGroupHUDRows() { return gui_grouphud::kRows; }

}  // namespace engine::scriptapi
