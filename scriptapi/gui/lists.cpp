// List boxes, combo boxes and page controls from scripts: rows of text and
// tag (8-bit or wide), the selection and the first row shown, row height
// and visible rows, the row materials and the mouse-track mark, tab
// columns, rows to and from the active tree node; the combo box dropped
// down; the pages of a page control and the active one.
//
// Every list row takes a combo box for its list box. A row given another
// kind of element does nothing and answers 0, False, "", or -1 (item
// index and searches) and 1 (row height, visible rows); an empty register
// is written for wide texts it cannot read.
//
// The Silent forms take the list's change event away for the call, so that
// nothing reacts to the change. 8-bit and wide texts convert through
// Windows-1252, as the wide-string registers do.
#include <string>
#include <utility>
#include <vector>

#include "base/files/tree.h"
#include "gui/controls/listbox.h"
#include "gui/controls/pagecontrol.h"
#include "gui/controls/scroll.h"
#include "gui/root/basecontrol.h"
#include "render/materials/material.h"
#include "scriptapi/gui/gui.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/parser/parser.h"

namespace engine::scriptapi {

namespace gui_lists {
namespace {

using List = TXGuiListBox;
using Combo = TXGuiComboBox;
using Pages = TXGuiPageControl;

// The failure entry for a row whose element handle is argument 0. That holds for every row of the
// table that takes a handle and answers 0, False or text, or nothing. Rows with another failure
// answer use GuiStated.
constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }
// For rows whose failure answer is not 0. The value has to equal the one the bound function passes
// to OnList as stated: ItemIndex has -1 in both places, RowHeight has 1 in both. Change the two
// together.
constexpr TApiFailure GuiStated(int32_t value) { return HandleArg(THandleKind::Gui, value, TVarsOnFailure::Left); }

// The list box a handle names: a list box, or a combo box's list.
List* ListOf(TKRTBaseGuiControl* element) {
  // The combo box is tried first and stands for the list inside it, so callers need not tell the
  // two apart. A null element passes both casts as null, and a null result is how "no list"
  // travels on to the callers.
  if (auto* combo = dynamic_cast<Combo*>(element)) return &combo->ListBox();
  return dynamic_cast<List*>(element);
}

// Runs body on the list a handle names and gives back its result; without a list, body is not run
// and stated is the answer. The default 0 reads as False for bool rows. Where 0 would be a real
// answer, such as the index of the first row, the caller must pass its own value.
template <class Ret = void, class F>
Ret OnList(int32_t handle, F&& body, int32_t stated = 0) {
  // Fetched once, so that the handle is resolved against the same root that body receives. The
  // functions that return handles ask that root for them.
  TXBaseControl* root = ScriptGuiRoot();
  // The root is dereferenced only inside the lambda, which needs a list that was found through
  // that root.
  return Act<Ret>(
      ListOf(ResolveLiveGuiHandle(root, handle)), [&](List& l) { return body(*root, l); }, stated);
}

// body runs with the list's change event taken away; the event comes back
// however body ends.
template <class F>
void Silently(List& list, F&& body) {
  // The destructor does the restoring, so the event also comes back when body throws. Without it,
  // one failed call would leave the list mute from then on. The list must outlive body, because
  // the destructor writes to it.
  struct Restore {
    List& list;
    // Holds the handler while body runs. Anything body itself assigns to OnSelect is overwritten
    // when the handler moves back.
    TNotifyEvent event;
    ~Restore() { list.OnSelect = std::move(event); }
  } restore{list, std::move(list.OnSelect)};
  // Moving from a handler does not promise to leave it empty, so it is cleared explicitly before
  // body can trigger it.
  list.OnSelect = nullptr;
  body();
}

// Rows in the list's own form, converted through Windows-1252.
void AddText(List& l, std::string_view text, int32_t tag) {
  // The list's mode decides the form stored, not the caller's: an 8-bit text added to a wide list
  // is widened first.
  if (l.WideMode())
    l.AddWideItem(CodePageToWide(text), tag);
  else
    l.AddItem(text, tag);
}
// The counterpart of AddText for wide input. In an 8-bit list only characters that Windows-1252
// has can survive: the euro sign U+20AC becomes byte 0x80, while a Cyrillic letter has no place
// there.
void AddWide(List& l, std::u16string_view text, int32_t tag) {
  if (l.WideMode())
    l.AddWideItem(text, tag);
  else
    l.AddItem(WideToCodePage(text), tag);
}
// Reads a row as 8-bit text whatever the list's mode. The getter is picked by WideMode(), so the
// mode must not change between storing a text and reading it this way.
std::string ItemText(const List& l, int32_t index) {
  return l.WideMode() ? WideToCodePage(l.GetItemWideText(index)) : l.GetItemText(index);
}
std::u16string ItemWide(const List& l, int32_t index) {
  return l.WideMode() ? l.GetItemWideText(index) : CodePageToWide(l.GetItemText(index));
}

// ---------------------------------------------------------------------------
// Mode and materials

// Every row keeps its text (converted) and tag.
void SetWideMode(int32_t handle, int32_t mode) {
  // Works in three steps: read all texts as wide, switch the mode, write them back in the new
  // form. Going from wide to 8-bit loses characters outside Windows-1252, and switching back does
  // not restore them.
  OnList(handle, [&](TXBaseControl&, List& l) {
    const bool wide = ArgBool(mode);
    // Asking for the mode already set leaves the rows untouched and skips both conversions.
    if (wide == l.WideMode()) return;
    std::vector<std::u16string> texts;
    texts.reserve(size_t(l.GetCount()));
    // This must run before the switch, since ItemWide chooses its getter by the current mode and
    // would afterwards look for the texts in the other form.
    for (int32_t i = 0; i < l.GetCount(); ++i) texts.push_back(ItemWide(l, i));
    l.SetWideMode(wide);
    // Texts go back by position, texts[i] to row i, which relies on the switch keeping the number
    // and order of rows. Tags are not written here; they stay with their rows.
    for (int32_t i = 0; i < l.GetCount(); ++i) {
      if (wide)
        l.SetItemWideText(i, texts[size_t(i)]);
      else
        l.SetItemText(i, WideToCodePage(texts[size_t(i)]));
    }
  });
}
bool WideMode(int32_t handle) {
  return OnList<bool>(handle, [](TXBaseControl&, List& l) { return l.WideMode(); });
}
void SetSelectedMaterial(int32_t handle, TScriptStringRef name) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.SelectedMaterial().SetLibMaterialName(name.str()); });
}
void SetScrollerMaterial(int32_t handle, TScriptStringRef name) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.Scroller().SetLibMaterialName(name.str()); });
}
void SetMouseTrackMaterial(int32_t handle, TScriptStringRef name) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.MouseTrackMaterial().SetLibMaterialName(name.str()); });
}
// The four values are stored in the order given and are not clamped here.
void SetMouseTrackFontColor(int32_t handle, float r, float g, float b, float a) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.MouseTrackFontColor = {r, g, b, a}; });
}

// ---------------------------------------------------------------------------
// Rows

int32_t ItemsCount(int32_t handle) {
  return OnList<int32_t>(handle, [](TXBaseControl&, List& l) { return l.GetCount(); });
}
void Clear(int32_t handle) {
  OnList(handle, [](TXBaseControl&, List& l) { l.Clear(); });
}
// Only OnSelect is held back, and only for this call; the rows go exactly as in Clear.
void ClearSilent(int32_t handle) {
  OnList(handle, [](TXBaseControl&, List& l) { Silently(l, [&] { l.Clear(); }); });
}
void AddItem(int32_t handle, TScriptStringRef value, int32_t tag) {
  OnList(handle, [&](TXBaseControl&, List& l) { AddText(l, value.view(), tag); });
}
// reg is the number of a wide-string register, not a text. The script fills that register
// beforehand, and the row is made from what it holds at the time of the call.
void AddWideItem(int32_t handle, int32_t reg, int32_t tag) {
  OnList(handle, [&](TXBaseControl&, List& l) { AddWide(l, WideStringRegister(reg), tag); });
}
void InsertItem(int32_t handle, int32_t index, TScriptStringRef value, int32_t tag) {
  OnList(handle, [&](TXBaseControl&, List& l) {
    if (l.WideMode())
      l.InsertWideItem(index, CodePageToWide(value.view()), tag);
    else
      l.InsertItem(index, value.view(), tag);
  });
}
void InsertWideItem(int32_t handle, int32_t index, int32_t reg, int32_t tag) {
  OnList(handle, [&](TXBaseControl&, List& l) {
    // A reference to the register itself, so a wide list gets the text without a further copy
    // being made here.
    const std::u16string& text = WideStringRegister(reg);
    if (l.WideMode())
      l.InsertWideItem(index, text, tag);
    else
      l.InsertItem(index, WideToCodePage(text), tag);
  });
}
void DeleteItem(int32_t handle, int32_t index) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.DeleteItem(index); });
}
void DeleteItemSilent(int32_t handle, int32_t index) {
  OnList(handle, [&](TXBaseControl&, List& l) { Silently(l, [&] { l.DeleteItem(index); }); });
}
// Only the text setter is called, so the row's tag is not touched; SetItemTag changes that
// separately.
void SetItemValue(int32_t handle, int32_t index, TScriptStringRef value) {
  OnList(handle, [&](TXBaseControl&, List& l) {
    if (l.WideMode())
      l.SetItemWideText(index, CodePageToWide(value.view()));
    else
      l.SetItemText(index, value.view());
  });
}
void SetItemWideValue(int32_t handle, int32_t index, int32_t reg) {
  OnList(handle, [&](TXBaseControl&, List& l) {
    const std::u16string& text = WideStringRegister(reg);
    if (l.WideMode())
      l.SetItemWideText(index, text);
    else
      l.SetItemText(index, WideToCodePage(text));
  });
}
void ItemValue(TScriptString* result, int32_t handle, int32_t index) {
  // The text is handed back through result, so this goes through ActText instead of OnList. A null
  // list gives the empty text.
  ActText(result, ListOf(ResolveLiveGuiHandle(handle)), [&](List& l) { return ItemText(l, index); });
}
void ItemWideValue(int32_t handle, int32_t index, int32_t reg) {
  // OnList would skip its body when there is no list, but the register has to be written in either
  // case. Otherwise the script would read whatever text an earlier call had left there and take it
  // for this row's.
  NativeGuard<void>("script API", [&] {
    List* l = ListOf(ResolveLiveGuiHandle(handle));
    WideStringRegister(reg) = l ? ItemWide(*l, index) : std::u16string();
  });
}
void SetItemTag(int32_t handle, int32_t index, int32_t tag) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.SetItemTag(index, tag); });
}
int32_t ItemTag(int32_t handle, int32_t index) {
  // 0 is the failure answer and also an ordinary tag, so a script cannot tell the two apart from
  // this result alone.
  return OnList<int32_t>(handle, [&](TXBaseControl&, List& l) { return l.GetItemTag(index); });
}

// ---------------------------------------------------------------------------
// Selection and view

void SetTopIndex(int32_t handle, int32_t index) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.SetTopIndex(index); });
}
int32_t TopIndex(int32_t handle) {
  return OnList<int32_t>(handle, [](TXBaseControl&, List& l) { return l.TopIndex(); });
}
// Clamped to -1 .. count - 1; a change fires the change event; the combo
// box closes; the root's hook hears geSelect in any case.
void SetItemIndex(int32_t handle, int32_t index) {
  OnList(handle, [&](TXBaseControl&, List& l) {
    // The selection comes first, so the change event fires before the combo box is told to close.
    // With 5 rows, index 9 selects row 4 and index -3 clears the selection to -1.
    l.SetItemIndex(index);
    // ComboBox is null for a list box that stands on its own, which then has nothing to close.
    if (l.ComboBox) l.ComboBox->CloseUp();
    // Not tied to a change: choosing the row that is already selected still reaches the hook.
    l.NotifyGuiEvent(&l, TKRTGuiEventKind::geSelect);
  });
}
void SetItemIndexSilent(int32_t handle, int32_t index) {
  // Unlike SetItemIndex, this neither closes the combo box nor sends geSelect; only the selection
  // moves.
  OnList(handle, [&](TXBaseControl&, List& l) { Silently(l, [&] { l.SetItemIndex(index); }); });
}
int32_t ItemIndex(int32_t handle) {
  // The explicit -1 is needed because the default answer 0 would name the first row.
  return OnList<int32_t>(
      handle, [](TXBaseControl&, List& l) { return l.ItemIndex(); }, -1);
}
int32_t IndexOfValue(int32_t handle, TScriptStringRef value) {
  return OnList<int32_t>(
      handle,
      [&](TXBaseControl&, List& l) {
        // The sought text is converted to the list's own form, so that like is compared with like.
        return l.WideMode() ? l.IndexOfWideText(CodePageToWide(value.view())) : l.IndexOfText(value.view());
      },
      -1);
}
int32_t IndexOfWideValue(int32_t handle, int32_t reg) {
  return OnList<int32_t>(
      handle,
      [&](TXBaseControl&, List& l) {
        // In an 8-bit list the register's text is narrowed before the search, just as AddWide
        // narrows it before storing, so a text added from a register is sought in the same
        // converted form.
        const std::u16string& text = WideStringRegister(reg);
        return l.WideMode() ? l.IndexOfWideText(text) : l.IndexOfText(WideToCodePage(text));
      },
      -1);
}
int32_t IndexOfTag(int32_t handle, int32_t tag) {
  return OnList<int32_t>(
      handle, [&](TXBaseControl&, List& l) { return l.IndexOfTag(tag); }, -1);
}
void SetRowHeight(int32_t handle, int32_t height) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.SetRowHeight(height); });
}
// The failure answer is 1, so a script that divides a height by it does not divide by zero.
int32_t RowHeight(int32_t handle) {
  return OnList<int32_t>(
      handle, [](TXBaseControl&, List& l) { return l.RowHeight(); }, 1);
}
void SetVisibleRows(int32_t handle, int32_t rows) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.SetVisibleRows(rows); });
}
int32_t VisibleRows(int32_t handle) {
  return OnList<int32_t>(
      handle, [](TXBaseControl&, List& l) { return l.VisibleRows(); }, 1);
}
void SetMouseTrack(int32_t handle, int32_t track) {
  // Only the lowest 8 bits are kept: 256 is stored as 0, 257 as 1 and -1 as 255.
  OnList(handle, [&](TXBaseControl&, List& l) { l.MouseTrack = uint8_t(track & 0xFF); });
}

// ---------------------------------------------------------------------------
// Related elements

int32_t ComboListHandle(int32_t handle) {
  // ListOf has already stepped from a combo box to its list, so the handle returned is the inner
  // list's. A plain list box answers with its own handle.
  return OnList<int32_t>(handle, [](TXBaseControl& r, List& l) { return r.ScriptGuiHandle(&l); });
}
int32_t ListComboHandle(int32_t handle) {
  // The reverse of ComboListHandle. It takes the element as it is, without ListOf, so that a combo
  // box can be told from its list.
  return OnGuiElement<int32_t>(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) -> int32_t {
    if (auto* combo = dynamic_cast<Combo*>(&c)) return r.ScriptGuiHandle(combo);
    auto* list = dynamic_cast<List*>(&c);
    // A list inside a combo box answers with its owner; one standing alone gives 0.
    return list && list->ComboBox ? r.ScriptGuiHandle(list->ComboBox) : 0;
  });
}
int32_t ScrollerHandle(int32_t handle) {
  return OnList<int32_t>(handle, [](TXBaseControl& r, List& l) { return r.ScriptGuiHandle(&l.Scroller()); });
}

// ---------------------------------------------------------------------------
// Rows and the active tree node

// One row per child of the active node: its value and its integer "Tag".
void FromActiveParser(int32_t handle) {
  OnList(handle, [](TXBaseControl&, List& l) {
    // Cleared before the node is looked up, so with no active node the list ends up empty instead
    // of keeping its old rows.
    l.Clear();
    const TKRTParserStruct* node = ActiveParser();
    if (!node) return;
    // A child without a value still makes a row, with empty text, so that row i stands for child
    // i. A child without "Tag" gets tag 0.
    for (const TKRTParserStruct* child : node->Children())
      AddText(l, child->HasValue() ? std::string_view(child->Value) : std::string_view(), child->ReadInteger("Tag", 0));
  });
}
// The active node emptied, then one child "*" per row with the row's text
// as its value and its tag under "Tag".
void ToActiveParser(int32_t handle) {
  // Writes what FromActiveParser reads: a row "A" with tag 5 becomes a child with value "A" and
  // "Tag" 5, and reading it back gives the same row. With no active node nothing is written.
  OnList(handle, [](TXBaseControl&, List& l) {
    TKRTParserStruct* node = ActiveParser();
    if (!node) return;
    // Old children must go first, or they would come back as extra rows on the next read.
    node->Clear();
    const std::string anyName(1, '*');
    for (int32_t i = 0; i < l.GetCount(); ++i) {
      // Passing node to the constructor hands the child over, so it must not be deleted here.
      auto* child = new TKRTParserStruct(node);  // owned by node
      child->Name = anyName;
      // Values are 8-bit: a wide list is narrowed through Windows-1252 on the way, so characters
      // outside it do not survive the trip.
      child->Value = ItemText(l, i);
      child->WriteInteger("Tag", l.GetItemTag(i));
    }
  });
}

// ---------------------------------------------------------------------------
// Tabs

int32_t TabsCount(int32_t handle) {
  return OnList<int32_t>(handle, [](TXBaseControl&, List& l) { return l.GetTabCount(); });
}
// The second and third values are blue and green, as they always were.
void TabProperty(int32_t handle, int32_t index, float* cr, float* cb, float* cg, float* ca, int32_t* width) {
  OnList(handle, [&](TXBaseControl&, List& l) {
    // A null tab means there is none at this index. The script then gets opaque white and width 0,
    // so the outputs are set whenever the handle names a list.
    const TXGuiListTab* tab = l.GetTab(index);
    const TVector4f colour = tab ? tab->Color : TVector4f{1, 1, 1, 1};
    // Each output is tested by itself, so a null one is skipped without holding back the others.
    if (cr) *cr = colour.x;
    if (cb) *cb = colour.z;
    if (cg) *cg = colour.y;
    if (ca) *ca = colour.w;
    if (width) *width = tab ? tab->Width : 0;
  });
}
// The second and third values fill green and blue, in that order.
void AddTab(int32_t handle, float cr, float cb, float cg, float ca, int32_t width, TScriptStringRef style) {
  OnList(handle, [&](TXBaseControl&, List& l) {
    l.AddTab({cr, cb, cg, ca}, width, ListTabStyleFromName(style.view()));
  });
}
void DeleteTab(int32_t handle, int32_t index) {
  OnList(handle, [&](TXBaseControl&, List& l) { l.DeleteTab(index); });
}

// ---------------------------------------------------------------------------
// Combo boxes

void SetDropDown(int32_t handle, int32_t drop) {
  // Combo is asked for by type, so only a combo box's own handle works here. The handle of its
  // inner list, which the list rows accept, does nothing.
  OnGuiElement<void, Combo>(handle, [&](TXBaseControl&, Combo& c) {
    if (ArgBool(drop))
      c.DropDown();
    else
      c.CloseUp();
  });
}
bool DropDown(int32_t handle) {
  return OnGuiElement<bool, Combo>(handle, [](TXBaseControl&, Combo& c) { return c.IsDroppedDown(); });
}
int32_t CurrentCombo() {
  // Takes no handle, which is why its table row has no failure entry for one.
  return OnGuiRoot<int32_t>([](TXBaseControl& r) -> int32_t {
    Combo* combo = Combo::DroppedComboBox();
    // The dropped-down combo box is looked up without reference to a root, so it is checked to
    // belong to this one before a handle is made. Otherwise, or with none dropped down, the answer
    // is 0.
    return combo && r.HoldsElement(combo) ? r.ScriptGuiHandle(combo) : 0;
  });
}

// ---------------------------------------------------------------------------
// Page controls

int32_t AddNewPage(int32_t handle, TScriptStringRef name, int32_t tag) {
  return OnGuiElement<int32_t, Pages>(handle, [&](TXBaseControl& r, Pages& p) {
    TXGuiPageControlItem* page = p.AddPage(name.str());
    // Set before the handle is returned, so the script never holds a page that lacks its tag.
    page->Tag = tag;
    return r.ScriptGuiHandle(page);
  });
}
// The page goes as the root frees elements (a page whose own event runs
// is parked until it returns); the page control then forgets the name.
void RemovePage(int32_t handle, TScriptStringRef name) {
  OnGuiElement<void, Pages>(handle, [&](TXBaseControl& r, Pages& p) {
    // The page must be found and freed while the control still knows its name; after RemovePage
    // the lookup by name would have nothing to go on.
    if (TXGuiPageControlItem* page = p.FindPage(name.str())) r.FreeElement(page);
    // Runs even when no page was found, so the name is dropped from the control in either case.
    p.RemovePage(name.str());
  });
}
int32_t ActivePage(int32_t handle) {
  return OnGuiElement<int32_t, Pages>(handle, [](TXBaseControl& r, Pages& p) -> int32_t {
    TXGuiPageControlItem* page = p.GetActivePage();
    // 0 means no active page, and SetActivePage reads 0 the same way, so a script can store this
    // answer and later pass it back to restore the state.
    return page ? r.ScriptGuiHandle(page) : 0;
  });
}
void SetActivePageByName(int32_t handle, TScriptStringRef name) {
  OnGuiElement<void, Pages>(handle, [&](TXBaseControl&, Pages& p) { p.SetActivePage(name.str()); });
}
// 0 deactivates every page; a handle that names no page of the control
// changes nothing.
void SetActivePage(int32_t handle, int32_t page) {
  OnGuiElement<void, Pages>(handle, [&](TXBaseControl& r, Pages& p) {
    // Tested before the handle is resolved: a stale handle also resolves to null, and passing that
    // on would switch off the active page instead of leaving it alone.
    if (page == 0) {
      p.SetActivePageByControl(nullptr);
      return;
    }
    if (TKRTBaseGuiControl* control = ResolveLiveGuiHandle(&r, page)) p.SetActivePageByControl(control);
  });
}

// Binds each function above to the declaration scripts see. The parameters must agree in order and
// kind: Boolean arguments arrive as int32_t and go through ArgBool, var parameters are pointers,
// and a String result is the extra leading TScriptString*. The failure entry must match what the
// function itself answers.
const auto kRows = Places<gui_order::Lists + 1>({
    // List boxes.
    Row<&SetWideMode>("procedure SetGUIListBoxWideMode(Index: Integer; aMode: Boolean)", GuiArg()),
    Row<&WideMode>(" function GetGUIListBoxWideMode(Index: Integer): Boolean", GuiArg()),
    Row<&SetSelectedMaterial>("procedure SetGUIListBoxSelectedMaterialName(Index: Integer; const aMaterial: String)",
                              GuiArg()),
    Row<&SetScrollerMaterial>("procedure SetGUIListBoxScrollerMaterialName(Index: Integer; const aMaterial: String)",
                              GuiArg()),
    Row<&SetMouseTrackMaterial>(
        "procedure SetGUIListBoxMouseTrackMaterialName(Index: Integer; const aMaterial: String)", GuiArg()),
    Row<&SetMouseTrackFontColor>(
        "procedure SetGUIListBoxMouseTrackFontColor(Index: Integer; r: Float; g: Float; b: Float; a: Float)", GuiArg()),
    Row<&ItemsCount>(" function GetGUIListBoxItemsCount(Index: Integer): Integer", GuiArg()),
    Row<&Clear>("procedure GUIListBoxClear(Index: Integer)", GuiArg()),
    Row<&ClearSilent>("procedure GUIListBoxClearSilent(Index: Integer)", GuiArg()),
    Row<&AddItem>("procedure GUIListBoxAddItem(Index: Integer; const aValue: String; aTag: Integer)", GuiArg()),
    Row<&AddWideItem>("procedure GUIListBoxAddWideItem(Index: Integer; arg: Integer; aTag: Integer)", GuiArg()),
    Row<&InsertItem>(
        "procedure GUIListBoxInsertItem(Index: Integer; aItemIndex: Integer; const aValue: String; aTag: Integer)",
        GuiArg()),
    Row<&InsertWideItem>(
        "procedure GUIListBoxInsertWideItem(Index: Integer; aItemIndex: Integer; arg: Integer; aTag: Integer)",
        GuiArg()),
    Row<&DeleteItem>("procedure GUIListBoxDeleteItem(Index: Integer; aItemIndex: Integer)", GuiArg()),
    Row<&DeleteItemSilent>("procedure GUIListBoxDeleteItemSilent(Index: Integer; aItemIndex: Integer)", GuiArg()),
    Row<&SetItemValue>(
        "procedure SetGUIListBoxItemValue(Index: Integer; aItemIndex: Integer; const aItemValue: String)", GuiArg()),
    Row<&SetItemWideValue>("procedure SetGUIListBoxItemWideValue(Index: Integer; aItemIndex: Integer; arg: Integer)",
                           GuiArg()),
    Row<&ItemValue>(" function GetGUIListBoxItemValue(Index: Integer; aItemIndex: Integer): String", GuiArg()),
    Row<&ItemWideValue>("procedure GetGUIListBoxItemWideValue(Index: Integer; aItemIndex: Integer; arg: Integer)",
                        GuiArg()),
    Row<&SetItemTag>("procedure SetGUIListBoxItemTag(Index: Integer; aItemIndex: Integer; aItemTag: Integer)",
                     GuiArg()),
    Row<&ItemTag>(" function GetGUIListBoxItemTag(Index: Integer; aItemIndex: Integer): Integer", GuiArg()),
    Row<&SetTopIndex>("procedure SetGUIListBoxTopIndex(Index: Integer; aItemIndex: Integer)", GuiArg()),
    Row<&TopIndex>(" function GetGUIListBoxTopIndex(Index: Integer): Integer", GuiArg()),
    Row<&SetItemIndex>("procedure SetGUIListBoxItemIndex(Index: Integer; aItemIndex: Integer)", GuiArg()),
    Row<&SetItemIndexSilent>("procedure SetGUIListBoxItemIndexSilent(Index: Integer; aItemIndex: Integer)", GuiArg()),
    Row<&ItemIndex>(" function GetGUIListBoxItemIndex(Index: Integer): Integer", GuiStated(-1)),
    Row<&IndexOfValue>(" function GetGUIListBoxItemIndexOfValue(Index: Integer; const aValue: String): Integer",
                       GuiStated(-1)),
    Row<&IndexOfWideValue>(" function GetGUIListBoxItemIndexOfWideValue(Index: Integer; arg: Integer): Integer",
                           GuiStated(-1)),
    Row<&IndexOfTag>(" function GetGUIListBoxItemIndexOfTag(Index: Integer; aTag: Integer): Integer", GuiStated(-1)),
    Row<&SetRowHeight>("procedure SetGUIListBoxRowHeight(Index: Integer; aRowHeight: Integer)", GuiArg()),
    Row<&RowHeight>(" function GetGUIListBoxRowHeight(Index: Integer): Integer", GuiStated(1)),
    Row<&SetVisibleRows>("procedure SetGUIListBoxVisibleRows(Index: Integer; aVisibleRows: Integer)", GuiArg()),
    Row<&VisibleRows>(" function GetGUIListBoxVisibleRows(Index: Integer): Integer", GuiStated(1)),
    Row<&SetMouseTrack>("procedure SetGUIListBoxMouseTrack(Index: Integer; aTrack: Integer)", GuiArg()),
    Row<&ComboListHandle>(" function GetGUIComboBoxListBoxHandle(Index: Integer): Integer", GuiArg()),
    Row<&ListComboHandle>(" function GetGUIListBoxComboBoxHandle(Index: Integer): Integer", GuiArg()),
    Row<&ScrollerHandle>(" function GetGUIListBoxScrollerHandle(Index: Integer): Integer", GuiArg()),
    Row<&FromActiveParser>("procedure SetGUIListBoxItemsFromActiveParser(Index: Integer)", GuiArg()),
    Row<&ToActiveParser>("procedure GetGUIListBoxItemsToActiveParser(Index: Integer)", GuiArg()),
    Row<&TabsCount>(" function GetGUIListBoxTabsCount(Index: Integer): Integer", GuiArg()),
    Row<&TabProperty>("procedure GetGUIListBoxTabProperty(Index: Integer; aTabIndex: Integer; var cr, cb, cg, ca: "
                      "Float; var width: Integer)",
                      GuiArg()),
    Row<&AddTab>("procedure AddGUIListBoxTabProperty(Index: Integer; cr, cb, cg, ca: Float; width: Integer; const "
                 "aTabStyle: String)",
                 GuiArg()),
    Row<&DeleteTab>("procedure DeleteGUIListBoxTab(Index: Integer; aTabIndex: Integer)", GuiArg()),
    // Combo boxes.
    Row<&SetDropDown>("procedure SetGUIComboBoxDropDown(Index: Integer; aDropDown: Boolean)", GuiArg()),
    Row<&DropDown>(" function GetGUIComboBoxDropDown(Index: Integer): Boolean", GuiArg()),
    Row<&CurrentCombo>(" function GetGUIComboBoxCurrent: Integer"),
    // Page controls.
    Row<&AddNewPage>(
        " function GetGUIPageControlAddNewPage(aIndex: Integer; const sName: String; aTag: Integer): Integer",
        GuiArg()),
    Row<&RemovePage>("procedure GUIPageControlRemovePage(aIndex: Integer; const sName: String)", GuiArg()),
    Row<&ActivePage>(" function GetGUIPageControlActivePage(aIndex: Integer): Integer", GuiArg()),
    Row<&SetActivePageByName>("procedure SetGUIPageControlActivePageByName(aIndex: Integer; const sPageName: String)",
                              GuiArg()),
    Row<&SetActivePage>("procedure SetGUIPageControlActivePage(aIndex: Integer; aPageIndex: Integer)", GuiArg()),
});
// 43 list box rows, 3 for combo boxes and 5 for page controls. Adding or dropping a row stops the
// build until this number is changed too.
static_assert(std::size(kRows) == 51, "the list box, combo box and page control rows");

}  // namespace
}  // namespace gui_lists

// The one function here outside the unnamed namespace; the bound functions are reached only
// through this table.
TApiTable GuiListRows() { return gui_lists::kRows; }

}  // namespace engine::scriptapi
