// Group data viewer rows: the current values new marks, group zones and
// selection displays take, the requested and fixed marks, the group zones,
// the players' selection displays, the outline settings of the group zones
// and the player and free zones. Every row acts on the render tree's one
// overlay of the bound project, and does nothing (or reads 0 / False)
// without one. A group or player handle that does not resolve adds,
// removes and finds nothing; a zone index outside the list does nothing.
#include "content/materialinterface.h"
#include "environment/rendertree.h"
#include "gui/overlays/groupdataviewer.h"
#include "project/players/groups.h"
#include "project/project.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace gui_groupviewer {
namespace {

// For the rows whose first argument is a group handle. Rows that take a zone index use neither
// this nor PlayerArg, since an index is no handle; Zone checks it instead.
constexpr TApiFailure GroupArg() { return HandleArg(THandleKind::Group); }
constexpr TApiFailure PlayerArg() { return HandleArg(THandleKind::Player); }

// Asked anew on each call and never kept, so a row works on the overlay of the project bound at
// that moment. Each caller must be ready for null.
TXGroupDataViewer* Viewer() { return BoundGroupDataViewer(); }

// ---------------------------------------------------------------------------
// Current values

void SetMaterialName(TScriptStringRef name) {
  if (TXGroupDataViewer* v = Viewer()) {
    TXMaterialLibraryInterface* library = v->MaterialLibrary();
    // The name is turned into an index now, so the setting does not follow the name if the library
    // changes later. Without a library the index becomes -1, which also replaces an earlier
    // choice.
    v->CurrentLibMaterialIndex = library ? library->IndexOfMaterial(name.str()) : -1;
  }
}
template <auto Field>
void SetCurrent(ArgOf<std::remove_reference_t<decltype(std::declval<TXGroupDataViewer&>().*Field)>> value) {
  using FieldType = std::remove_reference_t<decltype(std::declval<TXGroupDataViewer&>().*Field)>;
  // One setter for all the plain fields of the viewer: Field selects the field, and FromArg
  // converts the script's form of the value, such as the integer of a Boolean. Nothing but the
  // field is written.
  if (TXGroupDataViewer* v = Viewer()) v->*Field = FromArg<FieldType>(value);
}

// ---------------------------------------------------------------------------
// Marks

template <bool Fixed>
TXGroupDataViewerCollection* Marks() {
  TXGroupDataViewer* v = Viewer();
  if (!v) return nullptr;
  // Fixed chooses between the viewer's two mark collections, so the mark rows exist once and are
  // used for both. The pointer leads into the viewer and should not be kept beyond the row's call.
  return Fixed ? &v->GroupDataViewerCollectionRenderFix() : &v->GroupDataViewerCollection();
}
template <bool Fixed>
void AddMark(int32_t group) {
  TXGroup* g = ResolveGroupHandle(group);
  // The mark is made first and bound to its group after, so both pointers are tested before Add:
  // otherwise a mark without a group could stay in the collection. No earlier mark is looked for,
  // so two calls for one group run Add twice.
  if (TXGroupDataViewerCollection* marks = Marks<Fixed>(); marks && g) marks->Add()->SetGroup(g);
}
template <bool Fixed>
void DeleteMark(int32_t group) {
  TXGroup* g = ResolveGroupHandle(group);
  // Acts on the collection Fixed selects, so a group marked in both has to be deleted through both
  // rows.
  if (TXGroupDataViewerCollection* marks = Marks<Fixed>(); marks && g) marks->DeleteGroup(g);
}
template <bool Fixed>
bool MarkExists(int32_t group) {
  TXGroup* g = ResolveGroupHandle(group);
  TXGroupDataViewerCollection* marks = Marks<Fixed>();
  // The null tests come first, so FindByGroup runs only with a collection and a group at hand; the
  // chain of && makes its result a Boolean.
  return marks && g && marks->FindByGroup(g);
}
template <bool Fixed>
void ClearMarks() {
  if (TXGroupDataViewerCollection* marks = Marks<Fixed>()) marks->Clear();
}
void FullClear() {
  // Goes to the viewer itself and not to one collection, unlike ClearMarks, which empties only the
  // one it was made for.
  if (TXGroupDataViewer* v = Viewer()) v->ClearAll();
}

// ---------------------------------------------------------------------------
// Group zones

void AddGroupZone(int32_t group) {
  TXGroup* g = ResolveGroupHandle(group);
  // The zone returned is not needed: the call is made for its effect, that the group has a zone
  // afterwards.
  if (TXGroupDataViewer* v = Viewer(); v && g) v->GroupZonesCollection().ZoneForGroup(g);
}
void DeleteGroupZone(int32_t group) {
  TXGroup* g = ResolveGroupHandle(group);
  // The group is what names the zone here; group zones have no index that scripts could pass.
  if (TXGroupDataViewer* v = Viewer(); v && g) v->GroupZonesCollection().DeleteGroup(g);
}
bool GroupZoneExists(int32_t group) {
  TXGroup* g = ResolveGroupHandle(group);
  TXGroupDataViewer* v = Viewer();
  // Like MarkExists, this is False without an overlay and for a handle that does not resolve, not
  // only when the zone is missing.
  return v && g && v->GroupZonesCollection().FindByGroup(g);
}
void ClearGroupZones() {
  if (TXGroupDataViewer* v = Viewer()) v->GroupZonesCollection().Clear();
}

// ---------------------------------------------------------------------------
// Selection displays

// A player that does not resolve leaves no current display.
void SelectPlayer(int32_t player) {
  // The null of an unknown player is passed on untested, in contrast to the zone rows for players.
  // The rows for the current selection act on the display chosen here, so a script calls this one
  // first.
  if (TXGroupDataViewer* v = Viewer()) v->SelectionFor(CheckPlayerHandle(player));
}
void ClearSelections() {
  if (TXGroupDataViewer* v = Viewer()) v->ClearSelections();
}
// A display whose player was freed is gone, and with it the current one.
TXGroupSelectionViewer* Current() {
  TXGroupDataViewer* v = Viewer();
  if (!v) return nullptr;
  // Must run before the current display is read, or the pointer handed out could belong to a
  // display whose player is gone.
  v->DropGoneSelections();
  // Null as long as no player is selected, so each caller tests the result. All rows on the
  // current selection come through here and get the cleaned-up state.
  return v->CurrentSelectionViewer();
}
void ClearCurrent() {
  if (TXGroupSelectionViewer* s = Current()) s->Clear();
}
void AddToCurrent(int32_t group) {
  TXGroup* g = ResolveGroupHandle(group);
  // Needs both a current display and a group; with either missing the call has no effect.
  if (TXGroupSelectionViewer* s = Current(); s && g) s->AddGroup(g);
}
void DeleteFromCurrent(int32_t group) {
  TXGroup* g = ResolveGroupHandle(group);
  // RemoveGroup touches only the current display, so the same group stays in the displays of other
  // players.
  if (TXGroupSelectionViewer* s = Current(); s && g) s->RemoveGroup(g);
}
bool InCurrent(int32_t group) {
  TXGroup* g = ResolveGroupHandle(group);
  TXGroupSelectionViewer* s = Current();
  // IndexOfGroup gives a place in the list, where 0 is the first group, so the test is for >= 0
  // and not for a non-zero value.
  return s && g && s->IndexOfGroup(g) >= 0;
}
void ApplyToCurrent() {
  if (TXGroupSelectionViewer* s = Current()) s->ApplyProperties();
}
void EnableCurrent(int32_t value) {
  // Switches the current display only. Enabled is a field of each display, so the others keep
  // their state.
  if (TXGroupSelectionViewer* s = Current()) s->Enabled = ArgBool(value);
}

// ---------------------------------------------------------------------------
// Outline of the group zones

template <auto Field>
void SetBorder(ArgOf<std::remove_reference_t<decltype(std::declval<TXGroupZonesCollection&>().*Field)>> value) {
  using FieldType = std::remove_reference_t<decltype(std::declval<TXGroupZonesCollection&>().*Field)>;
  // The script names of these rows speak of the selection border, but the value goes to the group
  // zones collection. It needs no current selection, and it is one setting for the collection, not
  // one for each zone.
  if (TXGroupDataViewer* v = Viewer()) v->GroupZonesCollection().*Field = FromArg<FieldType>(value);
}
void BorderInside(float r, float g, float b, float a) {
  // As with SetBorder, the colour belongs to the group zones as a whole. The player and free zones
  // have colours of their own, set through Colour.
  if (TXGroupDataViewer* v = Viewer()) v->GroupZonesCollection().BorderColorInside = {r, g, b, a};
}
void BorderOutside(float r, float g, float b, float a) {
  if (TXGroupDataViewer* v = Viewer()) v->GroupZonesCollection().BorderColorOutside = {r, g, b, a};
}

// ---------------------------------------------------------------------------
// Player and free zones

TXPlayerZonesCollection* Zones() {
  TXGroupDataViewer* v = Viewer();
  // Player zones and free zones live in this one collection. They share its indices and its count,
  // and clearing it removes both kinds.
  return v ? &v->PlayerZonesCollection() : nullptr;
}
TXPlayerZoneItem* Zone(int32_t index) {
  TXPlayerZonesCollection* zones = Zones();
  // Valid indices run from 0 to Count() - 1: with 3 zones, 2 gives the last one, and 3 or -1 gives
  // null. The check is against the present count only, so after a deletion the same number may
  // name another zone.
  return zones && index >= 0 && index < zones->Count() ? zones->GetItem(index) : nullptr;
}
// The first four values are the inner colour, the last four the outer one, each as red, green,
// blue, alpha. The outer red is spelled orr because or is a reserved operator word in C++.
void Colour(TXPlayerZoneItem& zone, float ir, float ig, float ib, float ia, float orr, float og, float ob, float oa) {
  zone.ColorIn = {ir, ig, ib, ia};
  zone.ColorOut = {orr, og, ob, oa};
}

void AddPlayerZone(int32_t player) {
  TXPlayer* p = CheckPlayerHandle(player);
  // The returned zone is not needed here; AddPlayerZoneColour makes the same call and colours it.
  if (TXPlayerZonesCollection* zones = Zones(); zones && p) zones->ZoneForPlayer(p);
}
void AddPlayerZoneColour(int32_t player, float ir, float ig, float ib, float ia, float orr, float og, float ob,
                         float oa) {
  // The result of ZoneForPlayer is dereferenced at once, so this relies on it giving a zone for
  // any real player. The tests for the collection and the player therefore have to stay in front.
  TXPlayer* p = CheckPlayerHandle(player);
  if (TXPlayerZonesCollection* zones = Zones(); zones && p)
    Colour(*zones->ZoneForPlayer(p), ir, ig, ib, ia, orr, og, ob, oa);
}
void DeletePlayerZone(int32_t player) {
  // The collection deletes by index, so the player's zone is found first and its own Index()
  // handed on. A player without a zone changes nothing.
  TXPlayer* p = CheckPlayerHandle(player);
  if (TXPlayerZonesCollection* zones = Zones(); zones && p)
    if (TXPlayerZoneItem* zone = zones->FindByPlayer(p)) zones->Delete(zone->Index());
}
bool PlayerZoneExists(int32_t player) {
  TXPlayer* p = CheckPlayerHandle(player);
  TXPlayerZonesCollection* zones = Zones();
  // Looks for the player's zone in the shared collection, so a free zone never answers for a
  // player.
  return zones && p && zones->FindByPlayer(p);
}
void ClearZones() {
  // Serves two rows, the one named for player zones and the one for zones in general. Both empty
  // the whole collection, free zones included.
  if (TXPlayerZonesCollection* zones = Zones()) zones->Clear();
}
void BuildRestrictZones() {
  if (TXPlayerZonesCollection* zones = Zones()) zones->BuildRestrictZones();
}
int32_t AddFreeZone() {
  TXPlayerZonesCollection* zones = Zones();
  // The index returned is what the colour, point and delete rows take as cIndex.
  return zones ? zones->AddFreeZone()->Index() : 0;
}
int32_t AddFreeZoneColour(float ir, float ig, float ib, float ia, float orr, float og, float ob, float oa) {
  TXPlayerZonesCollection* zones = Zones();
  if (!zones) return 0;
  TXPlayerZoneItem* zone = zones->AddFreeZone();
  // The eight values keep the order of the script call, inner colour before outer; swapping the
  // two groups would compile without a complaint, as all are floats.
  Colour(*zone, ir, ig, ib, ia, orr, og, ob, oa);
  return zone->Index();
}
void SetZoneColour(int32_t index, float ir, float ig, float ib, float ia, float orr, float og, float ob, float oa) {
  // Works on any zone in the list, so a player's zone can be recoloured through its index too.
  if (TXPlayerZoneItem* zone = Zone(index)) Colour(*zone, ir, ig, ib, ia, orr, og, ob, oa);
}
int32_t AddFreeZoneColourExt(float scale, float ir, float ig, float ib, float ia, float orr, float og, float ob,
                             float oa) {
  TXPlayerZonesCollection* zones = Zones();
  if (!zones) return 0;
  TXPlayerZoneItem* zone = zones->AddFreeZone();
  // The scale belongs to this zone alone, unlike the Size that SetupZones sets for the collection.
  zone->SizeScale = scale;
  Colour(*zone, ir, ig, ib, ia, orr, og, ob, oa);
  return zone->Index();
}
void SetZoneColourExt(int32_t index, float scale, float ir, float ig, float ib, float ia, float orr, float og, float ob,
                      float oa) {
  // Scale and colours are changed together or not at all: an index outside the list leaves the
  // zones as they were.
  if (TXPlayerZoneItem* zone = Zone(index)) {
    zone->SizeScale = scale;
    Colour(*zone, ir, ig, ib, ia, orr, og, ob, oa);
  }
}
void DeleteZone(int32_t index) {
  // Zone is called only for its check. A non-null answer proves that the collection exists and the
  // index is in range, so the second call to Zones() can be used without a test.
  if (Zone(index)) Zones()->Delete(index);
}
int32_t ZoneCount() {
  TXPlayerZonesCollection* zones = Zones();
  // The count takes in player and free zones alike, so the valid indices go up to this value less
  // one. Without an overlay it is 0, and a loop over the zones does nothing.
  return zones ? zones->Count() : 0;
}
void ZonePointsClear(int32_t index) {
  // Empties the point list and leaves the zone with its index, colours and scale, so a new set of
  // points can be added to the same zone.
  if (TXPlayerZoneItem* zone = Zone(index)) zone->Points.Flush();
}
void ZonePointsAdd(int32_t index, float x, float y, float z) {
  // Points are appended in the order of the calls, one for each call. To replace a list, clear it
  // first, since adding never overwrites.
  if (TXPlayerZoneItem* zone = Zone(index)) zone->Points.AppendVector(TVec3f{x, y, z});
}
void SetupZones(int32_t rayCast, float size, float offset, float step) {
  if (TXPlayerZonesCollection* zones = Zones()) {
    // These four fields belong to the collection, so they hold for player and free zones together
    // and not for a single zone. The Boolean arrives as an integer and is converted; the floats
    // are stored as they come.
    zones->RayCastEnabled = ArgBool(rayCast);
    zones->Size = size;
    zones->Offset = offset;
    zones->Step = step;
  }
}

// The rows count on from gui_order::GroupData + 1 in the order written. ClearZones stands in the
// list twice under two script names, and removing one as a duplicate would shift the rows after
// it.
const auto kRows = Places<gui_order::GroupData + 1>({
    // Current values.
    Row<&SetMaterialName>("procedure GUISetGroupDataViewerMatName(const MatName:String)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentBlinked>>("procedure GUISetGroupDataViewerBlinked(aValue:boolean)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentBlinkingCount>>(
        "procedure GUISetGroupDataViewerBlinkingCount(aValue:integer)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentBlinkingFreq>>(
        "procedure GUISetGroupDataViewerBlinkingFreq(aValue:Float)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentFade>>("procedure GUISetGroupDataViewerFade(aValue:boolean)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentFadeCount>>("procedure GUISetGroupDataViewerFadeCount(aValue:integer)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentFadeFreq>>("procedure GUISetGroupDataViewerFadeFreq(aValue:Float)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentSize>>("procedure GUISetGroupDataViewerSize(aValue:Float)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentMinDistance>>(
        "procedure GUISetGroupDataViewerMinDistance(aValue:Float)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentMidDistance>>(
        "procedure GUISetGroupDataViewerMidDistance(aValue:Float)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentMaxDistance>>(
        "procedure GUISetGroupDataViewerMaxDistance(aValue:Float)"),
    Row<&SetCurrent<&TXGroupDataViewer::CurrentAutoDestroy>>(
        "procedure GUISetGroupDataViewerAutoDestroy(aValue:Boolean)"),
    // Marks.
    Row<&AddMark<false>>("procedure GUIAddGroupDataViewer(aGrHandle:integer)", GroupArg()),
    Row<&DeleteMark<false>>("procedure GUIDeleteGroupDataViewer(aGrHandle:integer)", GroupArg()),
    Row<&MarkExists<false>>(" function GUIGetGroupDataViewerExist(aGrHandle:integer):Boolean", GroupArg()),
    Row<&ClearMarks<false>>("procedure GUIClearGroupDataViewer()"),
    Row<&FullClear>("procedure GUIFullClearGroupDataViewer"),
    Row<&AddMark<true>>("procedure GUIAddGroupDataViewerFixed(aGrHandle:integer)", GroupArg()),
    Row<&DeleteMark<true>>("procedure GUIDeleteGroupDataViewerFixed(aGrHandle:integer)", GroupArg()),
    Row<&MarkExists<true>>(" function GUIGetGroupDataViewerFixedExist(aGrHandle:integer):Boolean", GroupArg()),
    Row<&ClearMarks<true>>("procedure GUIClearGroupDataViewerFixed"),
    // Group zones.
    Row<&AddGroupZone>("procedure GUIAddGroupDataViewerZone(aGrHandle:integer)", GroupArg()),
    Row<&DeleteGroupZone>("procedure GUIDeleteGroupDataViewerZone(aGrHandle:integer)", GroupArg()),
    Row<&GroupZoneExists>(" function GUIGetGroupDataViewerZoneExist(aGrHandle:integer):Boolean", GroupArg()),
    Row<&ClearGroupZones>("procedure GUIClearGroupDataViewerZones"),
    // Selection displays.
    Row<&SelectPlayer>("procedure GUISetCurrentGroupDataViewerSelectionByPlayerHandle(aPlHandle:integer)", PlayerArg()),
    Row<&ClearSelections>("procedure GUIClearAllPlayersGroupDataViewerSelection"),
    Row<&ClearCurrent>("procedure GUIClearGroupDataViewerCurrentSelection"),
    Row<&AddToCurrent>("procedure GUIAddGroupDataViewerCurrentSelection(aGrHandle:integer)", GroupArg()),
    Row<&DeleteFromCurrent>("procedure GUIDeleteGroupDataViewerCurrentSelection(aGrHandle:integer)", GroupArg()),
    Row<&InCurrent>(" function GUIGetGroupDataViewerCurrentSelectionExist(aGrHandle:integer):Boolean", GroupArg()),
    Row<&ApplyToCurrent>("procedure GUICurrentGroupDataViewerSelectionApplyProperties"),
    Row<&EnableCurrent>("procedure GUISetGroupDataViewerCurrentSelectionEnabled(aValue: Boolean)"),
    // Outline of the group zones.
    Row<&SetBorder<&TXGroupZonesCollection::BorderRayCastEnabled>>(
        "procedure GUICurrentGroupDataViewerSelectionBorderRayCastEnabled(aRayCastEnabled : boolean)"),
    Row<&BorderInside>(
        "procedure GUICurrentGroupDataViewerSelectionBorderColorInside(r: Float; g: Float; b: Float; a: Float)"),
    Row<&BorderOutside>(
        "procedure GUICurrentGroupDataViewerSelectionBorderColorOutside(r: Float; g: Float; b: Float; a: Float)"),
    Row<&SetBorder<&TXGroupZonesCollection::BorderSize>>(
        "procedure GUICurrentGroupDataViewerSelectionBorderSize(aSize : Float)"),
    Row<&SetBorder<&TXGroupZonesCollection::BorderOffset>>(
        "procedure GUICurrentGroupDataViewerSelectionBorderOffset(aOffset : Float)"),
    Row<&SetBorder<&TXGroupZonesCollection::BorderTouchLength>>(
        "procedure GUICurrentGroupDataViewerSelectionBorderTouchLength(aTouchLength : Float)"),
    Row<&SetBorder<&TXGroupZonesCollection::BorderTouchEmptyLength>>(
        "procedure GUICurrentGroupDataViewerSelectionBorderTouchEmptyLength(aTouchEmptyLength : Float)"),
    Row<&SetBorder<&TXGroupZonesCollection::BorderTouchEnabled>>(
        "procedure GUICurrentGroupDataViewerSelectionBorderTouchEnabled(aTouchEnabled : boolean)"),
    Row<&SetBorder<&TXGroupZonesCollection::BorderAngleStep>>(
        "procedure GUICurrentGroupDataViewerSelectionBorderAngleStep(aAngleStep : Float)"),
    // Player and free zones.
    Row<&AddPlayerZone>("procedure GUIAddPlayerDataViewerZone(cPlHandle : Integer)", PlayerArg()),
    Row<&AddPlayerZoneColour>("procedure GUIAddPlayerWithColorDataViewerZone(cPlHandle : Integer; cInR, cInG, cInB, "
                              "cInA, cOutR, cOutG, cOutB, cOutA : Float)",
                              PlayerArg()),
    Row<&DeletePlayerZone>("procedure GUIDeletePlayerDataViewerZone(cPlHandle : Integer)", PlayerArg()),
    Row<&PlayerZoneExists>(" function GUIGetPlayerDataViewerZoneExist(cPlHandle : Integer) : Boolean", PlayerArg()),
    Row<&ClearZones>("procedure GUIClearPlayerDataViewerZones"),
    Row<&BuildRestrictZones>("procedure GUIBuildRestrictPlayerDataViewerZones"),
    Row<&AddFreeZone>(" function GUIAddDataViewerZone : Integer"),
    Row<&AddFreeZoneColour>(
        " function GUIAddDataViewerZoneColor(cInR, cInG, cInB, cInA, cOutR, cOutG, cOutB, cOutA : Float) : Integer"),
    Row<&SetZoneColour>("procedure GUISetDataViewerZoneColor(cIndex : Integer; cInR, cInG, cInB, cInA, cOutR, cOutG, "
                        "cOutB, cOutA : Float)"),
    Row<&AddFreeZoneColourExt>(" function GUIAddDataViewerZoneColorExt(cSizeScale, cInR, cInG, cInB, cInA, cOutR, "
                               "cOutG, cOutB, cOutA : Float) : Integer"),
    Row<&SetZoneColourExt>("procedure GUISetDataViewerZoneColorExt(cIndex : Integer; cSizeScale, cInR, cInG, cInB, "
                           "cInA, cOutR, cOutG, cOutB, cOutA : Float)"),
    Row<&DeleteZone>("procedure GUIDeleteDataViewerZone(cIndex : Integer)"),
    Row<&ZoneCount>(" function GUIGetDataViewerZoneCount : Integer"),
    Row<&ClearZones>("procedure GUIClearDataViewerZones"),
    Row<&ZonePointsClear>("procedure GUIDataViewerZonePointListClear(cIndex : Integer)"),
    Row<&ZonePointsAdd>("procedure GUIDataViewerZonePointListAdd(cIndex : Integer; x, y, z : Float)"),
    Row<&SetupZones>("procedure GUISetupDataViewerZone(rayCastEnabled : Boolean; size, offset, step : Float)"),
});
// 12 rows for current values, 9 for marks, 4 for group zones, 8 for selections, 9 for the outline
// and 17 for player and free zones.
static_assert(std::size(kRows) == 59, "the family's group data viewer block: values, marks, zones, selections");

}  // namespace
}  // namespace gui_groupviewer

TApiTable GuiGroupViewerRows() { return gui_groupviewer::kRows; }

}  // namespace engine::scriptapi
