// The GUI's list widgets: a scrollable list of text rows, each with an
// integer tag, and a one-line combo box that drops such a list down below
// itself.
//
// Sections: TXGuiListTab | TXGuiListBox | TXGuiComboBox
//
// A list shows VisibleRows rows from TopIndex, marks the selected row
// (SelectedMaterial) and the row under the pointer (MouseTrackMaterial
// and/or MouseTrackFontColor), and reports a click as OnSelect and the GUI
// event geSelect. Rows may be split into tab columns at tab characters,
// each column drawn as text or as the library material its text names.
// Only the shown rows are touched when drawing. Rows are filled by code and
// scripts; streams and structured text carry none of them.
//
// At most one combo box of the program is dropped down at a time
// (DroppedComboBox); while it is, the GUI root offers it the mouse first
// and draws its list after the whole GUI, above everything.
//
// Ownership: the list owns its rows, tabs and the two row materials; the
// scroller (of the list) and the list (of the combo box) are children in
// the scene tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/gui/guiimage.h"

namespace engine {

class TXGuiComboBox;
class TXGuiVScroll;

// ---------------------------------------------------------------------------
// TXGuiListTab

enum class TXGuiListTabStyle : uint8_t { tsText, tsImage };
ENGINE_ENUM_NAMES(TXGuiListTabStyle, 2, "tsText", "tsImage")
// A name that matches neither gives tsText.
TXGuiListTabStyle ListTabStyleFromName(std::string_view name);

// One tab column: its cells are drawn in Color times the row's colour, and
// the next column starts Width logic units further right.
struct TXGuiListTab {
  TVector4f Color{1, 1, 1, 1};
  int32_t Width = 0;
  TXGuiListTabStyle Style = TXGuiListTabStyle::tsText;
};

// ---------------------------------------------------------------------------
// TXGuiListBox

class TXGuiListBox : public TKRTImageGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TXGuiListBox)
  // Takes the mouse (not keys, not the focus); the scroller made hidden,
  // anchored to the right edge.
  explicit TXGuiListBox(TComponent* owner = nullptr);
  ~TXGuiListBox() override;

  TKRTMaterial& SelectedMaterial() const { return *selectedMaterial_; }
  TKRTMaterial& MouseTrackMaterial() const { return *mouseTrackMaterial_; }
  TXGuiVScroll& Scroller() const { return *scroller_; }

  int32_t VisibleRows() const { return visibleRows_; }
  int32_t TopIndex() const { return topIndex_; }
  int32_t RowHeight() const { return rowHeight_; }
  int32_t ItemIndex() const { return itemIndex_; }
  bool WideMode() const { return wideMode_; }
  TNotifyEvent OnSelect;
  // What marks the row under the pointer: 0 nothing, 1 the font colour,
  // 2 the material, 3 both.
  uint8_t MouseTrack = 0;
  int32_t MouseTrackIndex = -1;
  TVector4f MouseTrackFontColor{0, 0, 0, 0};
  TXGuiComboBox* ComboBox = nullptr;  // the combo box that owns the list

  // --- Rows. Texts are converted to the list's mode; indexes outside the
  // rows read empty (tag 0) and write nothing.
  void AddItem(std::string_view text, int32_t tag);
  void AddWideItem(std::u16string_view text, int32_t tag);
  // Before index, for 0 <= index <= count.
  void InsertItem(int32_t index, std::string_view text, int32_t tag);
  void InsertWideItem(int32_t index, std::u16string_view text, int32_t tag);
  // The selection, the first row and the tracked row stay inside the rows
  // left (a selection that moves fires OnSelect).
  void DeleteItem(int32_t index);
  void Clear();
  std::string GetItemText(int32_t index) const;
  std::u16string GetItemWideText(int32_t index) const;
  int32_t GetItemTag(int32_t index) const;
  void SetItemText(int32_t index, std::string_view text);
  void SetItemWideText(int32_t index, std::u16string_view text);
  void SetItemTag(int32_t index, int32_t tag);
  // The first equal row, -1 when none: letter case ignored in 8-bit mode,
  // exact in wide mode.
  int32_t IndexOfText(std::string_view text) const;
  int32_t IndexOfWideText(std::u16string_view text) const;
  int32_t IndexOfTag(int32_t tag) const;
  int32_t GetCount() const { return int32_t(rows_.size()); }

  // --- Selection and view
  // Clamped to -1 .. count - 1.
  void SetItemIndex(int32_t index);
  // Fires OnSelect when the index changes.
  void SetItemIndexRaw(int32_t index);
  // At most count - VisibleRows, at least 0; the scroller stays.
  void SetTopIndex(int32_t index);
  // 0 or less: as many rows as the logic height holds (at least 1).
  void SetVisibleRows(int32_t rows);
  // 0 or less gives 1.
  void SetRowHeight(int32_t height);
  // Converts every row to the other form, tags kept.
  void SetWideMode(bool value);
  // The row at a screen y: within the shown rows and the list's rows; -1
  // for an empty list.
  int32_t RowAt(int32_t y) const;

  // --- Tabs
  TXGuiListTab& AddTab(const TVector4f& color, int32_t width, TXGuiListTabStyle style);
  void DeleteTab(int32_t index);
  TXGuiListTab* GetTab(int32_t index) const;  // nil outside the tabs
  int32_t GetTabCount() const { return int32_t(tabs_.size()); }
  void ClearTabs() { tabs_.clear(); }

  // --- Overrides
  // Children, then the list itself, then the scroller when it shows.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The scroller takes the height too.
  void SetLogicHeight(int32_t value) override;
  // The image and the control's own text, the row marks, then the shown
  // rows clipped to the logic rectangle.
  void RenderContent2D(TRenderContextInfo& ctx) override;
  void PrecacheTextures() override;
  // Selects the row under the pointer (OnSelect even when it is the same),
  // closes the owning combo box, tells the root (geSelect).
  void DoMouseDown(platform::TShiftState shift, platform::TMouseButton button, int32_t x, int32_t y) override;
  void DoMouseMove(platform::TShiftState shift, int32_t x, int32_t y) override;
  void DoMouseEnter(platform::TShiftState shift, int32_t x, int32_t y) override;
  void DoMouseLeave(platform::TShiftState shift, int32_t x, int32_t y) override;
  // The same library for both row materials and the scroller.
  void SetMaterialLibrary(TKRTMaterialLibrary* library) override;

 private:
  struct Row {
    std::string Text;         // in 8-bit mode
    std::u16string WideText;  // in wide mode
    int32_t Tag = 0;
  };
  bool InRange(int32_t index) const { return index >= 0 && index < GetCount(); }
  Row MakeRow(std::string_view text, std::u16string_view wide, bool isWide, int32_t tag) const;
  // The scroller shows exactly when there are more rows than shown.
  void UpdateScrollerVisibility();
  void Scrolled();
  int32_t LastShownRow() const;
  void DrawRowQuad(TRenderContextInfo& ctx, TKRTMaterial& material, int32_t index);
  void DrawRow(TRenderContextInfo& ctx, const Row& row, const TVector4f& colour, float y);

  std::unique_ptr<TKRTMaterial> selectedMaterial_, mouseTrackMaterial_;
  TXGuiVScroll* scroller_;  // child
  std::vector<Row> rows_;
  std::vector<TXGuiListTab> tabs_;
  int32_t visibleRows_ = 8, topIndex_ = 0, rowHeight_ = 13, itemIndex_ = -1;
  bool wideMode_ = false;
};

// ---------------------------------------------------------------------------
// TXGuiComboBox

class TXGuiComboBox : public TKRTImageGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TXGuiComboBox)
  // The list made hidden, centred below the box.
  explicit TXGuiComboBox(TComponent* owner = nullptr);
  // A dropped-down box going away leaves none dropped down.
  ~TXGuiComboBox() override;

  TXGuiListBox& ListBox() const { return *listBox_; }
  // Fired whenever the list fires its OnSelect.
  TNotifyEvent OnSelect;

  // The combo box of the program whose list shows; nil when none.
  static TXGuiComboBox* DroppedComboBox();
  // Closes the one that is down; the list shows around the selected row.
  void DropDown();
  void CloseUp();
  bool IsDroppedDown() const { return DroppedComboBox() == this; }
  // The list drawn on its own (the root calls it after the whole GUI).
  void DrawDropDown(TRenderContextInfo& ctx);

  // The selected row as the box's own text, then the image control's
  // drawing.
  void RenderContent2D(TRenderContextInfo& ctx) override;
  // Drops down or closes up, and tells the root (geMouseDown); the
  // control's own mouse-down event does not fire.
  void DoMouseDown(platform::TShiftState shift, platform::TMouseButton button, int32_t x, int32_t y) override;
  void DoMouseUp(platform::TShiftState, platform::TMouseButton, int32_t, int32_t) override {}
  // The box's fonts and library also for the list.
  void SetBitmapFont(TKRTCustomBitmapFont* font) override;
  void SetSpaceText(TKRTSpaceText* spaceText) override;
  void SetMaterialLibrary(TKRTMaterialLibrary* library) override;

 private:
  TXGuiListBox* listBox_;  // child
};

}  // namespace engine
