/*
 * Draws a scrolling list of text rows, plain or cut into columns, and a combo box that opens such
 * a list as its child. The rows, topIndex_ and visibleRows_ drive both drawing and hit testing;
 * the scroller child acts on the list only by moving topIndex_ through its OnChange. Both owners
 * keep their child's SuppressRender set and lift it around one explicit draw, which puts the
 * scroller over the rows and leaves the dropped list to DrawDropDown. A material library set on an
 * owner is passed on to its child.
 */
#include "gui/controls/listbox.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/classes/classes.h"
#include "base/files/texthelpers.h"
#include "gui/controls/scroll.h"
#include "render/context/contextstate.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

namespace engine {

using platform::TMouseButton;
using platform::TShiftState;

namespace {

// The cells of a row: the text cut at tab characters; a closing tab makes
// no empty last cell, and an empty text has none.
template <typename Char>
void ForEachCell(std::basic_string_view<Char> text, const auto& cell) {
  // With tabs shown as |, "a|b|" gives cell 0 "a" and cell 1 "b", while "a||b" keeps an empty cell
  // 1 so that later cells stay in their columns.
  size_t start = 0;
  int32_t k = 0;
  while (start < text.size()) {
    size_t end = text.find(Char(9), start);
    if (end == std::basic_string_view<Char>::npos) end = text.size();
    cell(k++, text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

TXGuiListTabStyle ListTabStyleFromName(std::string_view name) { return EnumFromName(name, TXGuiListTabStyle::tsText); }

// ---------------------------------------------------------------------------
// TXGuiListBox

TXGuiListBox::TXGuiListBox(TComponent* owner)
    : TKRTImageGuiControl(owner),
      selectedMaterial_(std::make_unique<TKRTMaterial>()),
      mouseTrackMaterial_(std::make_unique<TKRTMaterial>()) {
  Events |= ControlEventBit(TKRTControlEvent::ceMouse);
  scroller_ = CreateChild<TXGuiVScroll>();
  scroller_->SetVisible(false);
  // The ordinary child pass must skip the scroller; RenderContent draws it last.
  scroller_->SuppressRender = true;
  scroller_->HAlign = TKRTHAlign::halParentRightWidth;
  scroller_->VAlign = TKRTVAlign::valParentTop;
  scroller_->OnChange = [this](TObject*) { Scrolled(); };
}

TXGuiListBox::~TXGuiListBox() = default;

// --- Rows

TXGuiListBox::Row TXGuiListBox::MakeRow(std::string_view text, std::u16string_view wide, bool isWide,
                                        int32_t tag) const {
  // Only the string that matches wideMode_ is filled, so readers must pick the member by mode;
  // text given in the other form is converted here.
  Row row;
  row.Tag = tag;
  if (wideMode_)
    row.WideText = isWide ? std::u16string(wide) : AnsiToWide(text);
  else
    row.Text = isWide ? WideToAnsi(wide) : std::string(text);
  return row;
}

// Depends on the row count and visibleRows_, so it has to run after either changes. With 5 visible
// rows, 5 items hide the scroller and 6 show it.
void TXGuiListBox::UpdateScrollerVisibility() { scroller_->SetVisible(visibleRows_ < GetCount()); }

void TXGuiListBox::AddItem(std::string_view text, int32_t tag) {
  rows_.push_back(MakeRow(text, {}, false, tag));
  UpdateScrollerVisibility();
}

void TXGuiListBox::AddWideItem(std::u16string_view text, int32_t tag) {
  rows_.push_back(MakeRow({}, text, true, tag));
  UpdateScrollerVisibility();
}

void TXGuiListBox::InsertItem(int32_t index, std::string_view text, int32_t tag) {
  // An index equal to the count appends; anything outside 0 to count is ignored.
  if (index < 0 || index > GetCount()) return;
  rows_.insert(rows_.begin() + index, MakeRow(text, {}, false, tag));
  UpdateScrollerVisibility();
}

void TXGuiListBox::InsertWideItem(int32_t index, std::u16string_view text, int32_t tag) {
  if (index < 0 || index > GetCount()) return;
  rows_.insert(rows_.begin() + index, MakeRow({}, text, true, tag));
  UpdateScrollerVisibility();
}

void TXGuiListBox::DeleteItem(int32_t index) {
  if (!InRange(index)) return;
  rows_.erase(rows_.begin() + index);
  const int32_t count = GetCount();
  // A selection past the new end moves to the new last row and raises OnSelect; deleting the only
  // row, when selected, gives -1.
  if (itemIndex_ >= count) SetItemIndexRaw(count - 1);
  // Goes back to the last full page, or to 0 when the remaining rows all fit.
  if (topIndex_ >= count) topIndex_ = std::max(0, count - visibleRows_);
  if (MouseTrackIndex >= count) MouseTrackIndex = -1;
  UpdateScrollerVisibility();
}

void TXGuiListBox::Clear() {
  rows_.clear();
  MouseTrackIndex = -1;
  topIndex_ = 0;
  // Comes after the rows, hover and top index are reset, because OnSelect may run here and its
  // handler should find an empty list.
  SetItemIndexRaw(-1);
  scroller_->SetVisible(false);
}

std::string TXGuiListBox::GetItemText(int32_t index) const {
  // The combo box relies on the empty result: with nothing selected it asks for row -1 and shows
  // no text.
  if (!InRange(index)) return {};
  const Row& row = rows_[size_t(index)];
  return wideMode_ ? WideToAnsi(row.WideText) : row.Text;
}

std::u16string TXGuiListBox::GetItemWideText(int32_t index) const {
  if (!InRange(index)) return {};
  const Row& row = rows_[size_t(index)];
  return wideMode_ ? row.WideText : AnsiToWide(row.Text);
}

int32_t TXGuiListBox::GetItemTag(int32_t index) const { return InRange(index) ? rows_[size_t(index)].Tag : 0; }

void TXGuiListBox::SetItemText(int32_t index, std::string_view text) {
  if (InRange(index)) rows_[size_t(index)] = MakeRow(text, {}, false, rows_[size_t(index)].Tag);
}

void TXGuiListBox::SetItemWideText(int32_t index, std::u16string_view text) {
  if (InRange(index)) rows_[size_t(index)] = MakeRow({}, text, true, rows_[size_t(index)].Tag);
}

void TXGuiListBox::SetItemTag(int32_t index, int32_t tag) {
  if (InRange(index)) rows_[size_t(index)].Tag = tag;
}

int32_t TXGuiListBox::IndexOfText(std::string_view text) const {
  // The search text is converted to the mode the rows are stored in. The wide search hands over
  // only in the opposite mode, so the two cannot call each other endlessly.
  if (wideMode_) return IndexOfWideText(AnsiToWide(text));
  for (size_t i = 0; i < rows_.size(); ++i)
    if (SameText(rows_[i].Text, text)) return int32_t(i);
  return -1;
}

int32_t TXGuiListBox::IndexOfWideText(std::u16string_view text) const {
  if (!wideMode_) return IndexOfText(WideToAnsi(text));
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].WideText == text) return int32_t(i);
  return -1;
}

int32_t TXGuiListBox::IndexOfTag(int32_t tag) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Tag == tag) return int32_t(i);
  return -1;
}

// --- Selection and view

void TXGuiListBox::SetItemIndex(int32_t index) { SetItemIndexRaw(std::clamp(index, -1, GetCount() - 1)); }

void TXGuiListBox::SetItemIndexRaw(int32_t index) {
  // Setting the index it already has raises no OnSelect.
  if (index == itemIndex_) return;
  itemIndex_ = index;
  if (OnSelect) OnSelect(this);
}

// The lower bound is applied last because count minus visible rows is negative when everything
// fits. With 10 rows and 4 visible the top index stops at 6; with 3 rows it is 0.
void TXGuiListBox::SetTopIndex(int32_t index) { topIndex_ = std::max(0, std::min(index, GetCount() - visibleRows_)); }

void TXGuiListBox::SetVisibleRows(int32_t rows) {
  // Zero or less means fit to the height: a logic height of 100 with no text offset and rows of 18
  // gives 5. The minimum of 1 keeps the range that RowAt clamps to valid.
  visibleRows_ = rows > 0 ? rows : std::max(1, (LogicHeight() + TextOffsetY) / rowHeight_);
  UpdateScrollerVisibility();
}

// Keeps RowAt and SetVisibleRows from dividing by zero. The visible row count is not refitted
// here; call SetVisibleRows(0) afterwards for that.
void TXGuiListBox::SetRowHeight(int32_t height) { rowHeight_ = height > 0 ? height : 1; }

void TXGuiListBox::SetWideMode(bool value) {
  if (value == wideMode_) return;
  wideMode_ = value;
  // Moves each row's text to the other member, keeping the one-string-per-row rule of MakeRow.
  // Characters that the 8-bit text cannot hold do not come back on a later switch to wide.
  for (Row& row : rows_) {
    if (value) {
      row.WideText = AnsiToWide(row.Text);
      row.Text.clear();
    } else {
      row.Text = WideToAnsi(row.WideText);
      row.WideText.clear();
    }
  }
}

// Gives -1 for an empty list, which makes the drawing loop run zero times.
int32_t TXGuiListBox::LastShownRow() const { return std::min(topIndex_ + visibleRows_ - 1, GetCount() - 1); }

int32_t TXGuiListBox::RowAt(int32_t y) const {
  // With the control at y 100, rows of 20, no text offset and top index 3, a point at y 145 gives
  // 45 / 20, cut to 2, so row 5.
  int32_t v = int32_t(std::trunc((float(y + TextOffsetY) - Position().Y()) / float(rowHeight_))) + topIndex_;
  v = std::clamp(v, topIndex_, topIndex_ + visibleRows_ - 1);
  if (v < 0) return -1;
  // A point below the last item picks that item, and an empty list gives -1.
  return std::min(v, GetCount() - 1);
}

// The scroller's fraction of the rows that do not show, halves to even.
void TXGuiListBox::Scrolled() {
  // With 10 rows, 4 visible and the scroller at 0.75, 6 * 0.75 = 4.5 becomes top index 4. A
  // negative product, when all rows fit, ends as 0 in SetTopIndex.
  SetTopIndex(int32_t(std::nearbyint(float(GetCount() - visibleRows_) * scroller_->GetScrollPosition())));
}

// --- Tabs

TXGuiListTab& TXGuiListBox::AddTab(const TVector4f& color, int32_t width, TXGuiListTabStyle style) {
  // The returned reference points into tabs_, so do not keep it across later changes to the tabs.
  tabs_.push_back({color, width, style});
  return tabs_.back();
}

void TXGuiListBox::DeleteTab(int32_t index) {
  if (index >= 0 && index < GetTabCount()) tabs_.erase(tabs_.begin() + index);
}

TXGuiListTab* TXGuiListBox::GetTab(int32_t index) const {
  return index >= 0 && index < GetTabCount() ? const_cast<TXGuiListTab*>(&tabs_[size_t(index)]) : nullptr;
}

// --- Input

void TXGuiListBox::DoMouseDown(TShiftState shift, TMouseButton button, int32_t x, int32_t y) {
  // Written directly instead of through SetItemIndexRaw, so that a press on the row already
  // selected still raises OnSelect. The handler runs before the combo box closes and may get index
  // -1 from an empty list.
  itemIndex_ = RowAt(y);
  if (OnSelect) OnSelect(this);
  if (ComboBox) ComboBox->CloseUp();
  NotifyGuiEvent(this, TKRTGuiEventKind::geSelect);
  TKRTImageGuiControl::DoMouseDown(shift, button, x, y);
}

void TXGuiListBox::DoMouseMove(TShiftState shift, int32_t x, int32_t y) {
  MouseTrackIndex = RowAt(y);
  TKRTImageGuiControl::DoMouseMove(shift, x, y);
}

void TXGuiListBox::DoMouseEnter(TShiftState shift, int32_t x, int32_t y) {
  MouseTrackIndex = RowAt(y);
  TKRTImageGuiControl::DoMouseEnter(shift, x, y);
}

void TXGuiListBox::DoMouseLeave(TShiftState shift, int32_t x, int32_t y) {
  MouseTrackIndex = -1;
  TKRTImageGuiControl::DoMouseLeave(shift, x, y);
}

void TXGuiListBox::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  TKRTImageGuiControl::SetMaterialLibrary(library);
  // The two highlight materials are separate objects with their own library reference, so each
  // must be told.
  selectedMaterial_->SetMaterialLibrary(library);
  mouseTrackMaterial_->SetMaterialLibrary(library);
  scroller_->SetMaterialLibrary(library);
}

void TXGuiListBox::SetLogicHeight(int32_t value) {
  TKRTImageGuiControl::SetLogicHeight(value);
  // The scroller spans the list's full height. The visible row count stays as it was until
  // SetVisibleRows is called.
  scroller_->SetLogicHeight(value);
  scroller_->Height = value;
}

// --- Drawing

void TXGuiListBox::RenderContent(TRenderContextInfo& ctx, bool, bool renderChildren) {
  // Children are drawn first, then the list's own image and rows, so the rows cover the children;
  // the scroller follows on top.
  TKRTImageGuiControl::RenderContent(ctx, false, true);
  TKRTImageGuiControl::RenderContent(ctx, true, false);
  // A suppressed list, such as one inside a combo box, must not let its scroller appear through
  // the explicit call below.
  if (SuppressRender || !scroller_->Visible()) return;
  scroller_->SuppressRender = false;
  scroller_->RenderContent(ctx, true, renderChildren);
  scroller_->SuppressRender = true;
}

void TXGuiListBox::PrecacheTextures() {
  for (TKRTMaterial* material : {selectedMaterial_.get(), mouseTrackMaterial_.get()})
    if (TKRTLibMaterial* lib = material->LibMaterial()) lib->PrepareMaterial();
  TKRTImageGuiControl::PrecacheTextures();
}

// One quad of material under a shown row, across the control's Width.
void TXGuiListBox::DrawRowQuad(TRenderContextInfo& ctx, TKRTMaterial& material, int32_t index) {
  // Also turns away -1, which RenderContent2D passes unchecked when nothing is selected, since
  // topIndex_ is never below 0.
  if (index < topIndex_ || index > LastShownRow()) return;
  // Drawing y falls down the screen: with no offset, rows of 20 and top index 3, row 5 spans -40
  // to -60.
  const float top = float(TextOffsetY - (index - topIndex_) * rowHeight_);
  const float bottom = top - float(rowHeight_), right = float(Width);
  material.BindForRender(ctx);
  // Fading comes after the bind, so that these states override the material's own. A diffuse alpha
  // of 0.8 at blend 0.5 is drawn with 0.4.
  if (EffectiveBlend() < 1) {
    SetContextState(ctx, TKRTGLState::AlphaTest, true);
    SetContextState(ctx, TKRTGLState::Blend, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Chosen before ColorMaterial is switched on, because once enabled the current colour is
    // written to the tracked material properties at once.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    SetContextState(ctx, TKRTGLState::ColorMaterial, true);
    TVector4f colour = material.LibMaterial() ? material.LibMaterial()->Material().FrontProperties().Diffuse.Color()
                                              : material.FrontProperties().Diffuse.Color();
    colour.w *= EffectiveBlend();
    glColor4f(colour.x, colour.y, colour.z, colour.w);
  }
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, top);
  glTexCoord2f(0, -1);
  glVertex2f(0, bottom);
  glTexCoord2f(1, -1);
  glVertex2f(right, bottom);
  glTexCoord2f(1, 0);
  glVertex2f(right, top);
  glEnd();
  material.UnbindAfterRender(ctx);
}

void TXGuiListBox::DrawRow(TRenderContextInfo& ctx, const Row& row, const TVector4f& colour, float y) {
  // Without tabs the row is one text, tab characters included. The early return also guarantees a
  // last tab for the lookup below.
  if (tabs_.empty()) {
    if (wideMode_)
      DrawWideText(ctx, colour, 0, y, row.WideText, LogicWidth(), rowHeight_);
    else
      DrawText(ctx, colour, 0, y, row.Text, LogicWidth(), rowHeight_);
    return;
  }
  float x = 0;
  auto cell = [&](int32_t k, auto text) {
    constexpr bool wide = std::is_same_v<decltype(text), std::u16string_view>;
    // Cells beyond the last tab reuse it: with 2 tabs, cell 3 takes tab 1.
    const TXGuiListTab& tab = tabs_[size_t(std::min<int32_t>(k, GetTabCount() - 1))];
    // The tab colour tints the row colour per channel, so a white tab leaves it unchanged and a
    // hovered row's colour still shows through.
    const TVector4f c{tab.Color.x * colour.x, tab.Color.y * colour.y, tab.Color.z * colour.z, tab.Color.w * colour.w};
    if (tab.Style == TXGuiListTabStyle::tsImage) {
      // Names are looked up as the 8-bit text, letter case counting.
      std::string name;
      // The lambda is built once for each text type, and only the matching branch may be compiled.
      if constexpr (wide)
        name = WideToAnsi(text);
      else
        name = text;
      TKRTMaterialLibrary* library = GetMaterialLibrary();
      // An unknown name or a missing library leaves the cell blank, but x still moves on by the
      // tab's width.
      if (TKRTLibMaterial* lib = library ? library->Materials().FindByName(name) : nullptr)
        DrawLibMaterialQuad(ctx, lib, float(rowHeight_), float(tab.Width), y + float(TextOffsetY),
                            x + float(TextOffsetX));
    } else if constexpr (wide) {
      DrawWideText(ctx, c, x, y, text, tab.Width, rowHeight_);
    } else {
      DrawText(ctx, c, x, y, text, tab.Width, rowHeight_);
    }
    x += float(tab.Width);
  };
  if (wideMode_)
    ForEachCell<char16_t>(row.WideText, cell);
  else
    ForEachCell<char>(row.Text, cell);
}

void TXGuiListBox::RenderContent2D(TRenderContextInfo& ctx) {
  TKRTImageGuiControl::RenderContent2D(ctx);
  if (!BitmapFont() && !SpaceText()) return;
  const TVector4f rowColour = CurrentTextColor();
  // The highlights go before the text so that they lie under it, and before the clip is pushed, so
  // the logic rectangle does not cut them.
  DrawRowQuad(ctx, *selectedMaterial_, itemIndex_);
  // MouseTrack 1 recolours the hovered row's text, 2 draws the quad behind it and 3 does both.
  if (MouseTrackIndex >= 0 && (MouseTrack == 2 || MouseTrack == 3))
    DrawRowQuad(ctx, *mouseTrackMaterial_, MouseTrackIndex);
  TRect previous{};
  bool clipped = false;
  if (!PushLogicClipRect(ctx, previous, clipped)) return;
  const bool trackColour = MouseTrack == 1 || MouseTrack == 3;
  for (int32_t i = topIndex_, last = LastShownRow(); i <= last; ++i) {
    const TVector4f& colour = trackColour && i == MouseTrackIndex ? MouseTrackFontColor : rowColour;
    DrawRow(ctx, rows_[size_t(i)], colour, -float((i - topIndex_) * rowHeight_));
  }
  if (clipped) PopGuiClipRect(ctx, previous);
}

// ---------------------------------------------------------------------------
// TXGuiComboBox

namespace {
// One pointer for the whole program, returned by reference so that callers can replace it; this is
// what limits the GUI to one open combo box.
TXGuiComboBox*& Dropped() {
  static TXGuiComboBox* dropped = nullptr;
  return dropped;
}
}  // namespace

TXGuiComboBox::TXGuiComboBox(TComponent* owner) : TKRTImageGuiControl(owner) {
  Events |= ControlEventBit(TKRTControlEvent::ceMouse);
  listBox_ = CreateChild<TXGuiListBox>();
  listBox_->SetVisible(false);
  listBox_->SuppressRender = true;
  listBox_->HAlign = TKRTHAlign::halParentMiddle;
  listBox_->VAlign = TKRTVAlign::valParentBottom;
  // Selection changes are passed on with the combo box as sender, including those raised by
  // deleting or clearing rows.
  listBox_->OnSelect = [this](TObject*) {
    if (OnSelect) OnSelect(this);
  };
  // Lets a press on a row close the combo box from the list's DoMouseDown.
  listBox_->ComboBox = this;
}

TXGuiComboBox::~TXGuiComboBox() {
  // The shared pointer must not outlive the combo box it names.
  if (Dropped() == this) Dropped() = nullptr;
}

TXGuiComboBox* TXGuiComboBox::DroppedComboBox() { return Dropped(); }

void TXGuiComboBox::DropDown() {
  if (IsDroppedDown()) return;
  // Has to happen before this box is recorded, because the other's CloseUp sets the shared pointer
  // to null.
  if (TXGuiComboBox* other = Dropped()) other->CloseUp();
  Dropped() = this;
  TXGuiListBox& list = *listBox_;
  list.SetVisible(true);
  const int32_t hidden = list.GetCount() - list.VisibleRows();
  // This branch also keeps the division below away from zero.
  if (hidden <= 0) {
    list.Scroller().SetScrollPosition(0);
  } else {
    // Centres the selection: row 10 of 20 with 5 visible gives top index 8. Near the start the
    // result can be negative, and SetTopIndex raises it to 0, as it does the -1 for no selection.
    list.SetTopIndex(list.ItemIndex() >= 0 ? list.ItemIndex() - list.VisibleRows() / 2 : -1);
    // The inverse of the formula in Scrolled: top index 3 with 6 hidden rows gives 0.5, which maps
    // back to 3.
    list.Scroller().SetScrollPosition(float(list.TopIndex()) / float(hidden));
  }
}

void TXGuiComboBox::CloseUp() {
  if (!IsDroppedDown()) return;
  listBox_->SetVisible(false);
  Dropped() = nullptr;
}

void TXGuiComboBox::DrawDropDown(TRenderContextInfo& ctx) {
  listBox_->SuppressRender = false;
  listBox_->RenderContent(ctx, true, true);
  listBox_->SuppressRender = true;
}

void TXGuiComboBox::RenderContent2D(TRenderContextInfo& ctx) {
  // The caption is taken from the selected row at every draw, so a text set on the combo box
  // itself lasts only until the next one.
  const int32_t index = listBox_->ItemIndex();
  if (listBox_->WideMode())
    SetWideText(listBox_->GetItemWideText(index));
  else
    SetText(listBox_->GetItemText(index));
  TKRTImageGuiControl::RenderContent2D(ctx);
}

void TXGuiComboBox::DoMouseDown(TShiftState, TMouseButton, int32_t, int32_t) {
  // The base press step is not called; the notice goes out after the list has opened or closed.
  if (IsDroppedDown())
    CloseUp();
  else
    DropDown();
  NotifyGuiEvent(this, TKRTGuiEventKind::geMouseDown);
}

void TXGuiComboBox::SetBitmapFont(TKRTCustomBitmapFont* font) {
  TKRTImageGuiControl::SetBitmapFont(font);
  // The list draws no rows without a font of its own, so it has to receive the same one.
  listBox_->SetBitmapFont(font);
}

void TXGuiComboBox::SetSpaceText(TKRTSpaceText* spaceText) {
  TKRTImageGuiControl::SetSpaceText(spaceText);
  listBox_->SetSpaceText(spaceText);
}

void TXGuiComboBox::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  TKRTImageGuiControl::SetMaterialLibrary(library);
  listBox_->SetMaterialLibrary(library);
}

}  // namespace engine
