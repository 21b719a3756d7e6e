// The tabbed page container: an invisible control whose pages are buttons
// (the tabs) with the controls scripts put under them as their content.
//
// Sections: TXGuiPageControl | TXGuiPageControlItem
//
// Exactly the content of the active page shows: the active page's tab is
// disabled and its children visible, every other tab is enabled and its
// children hidden. A click on an enabled tab makes its page active. Pages
// are found by ElementName, letter case ignored.
//
// Ownership: the pages are the page control's children in the scene tree,
// their content the pages' children.
#pragma once

#include <string>

#include "gui/controls/button.h"

namespace engine {

class TXGuiPageControlItem;

// ---------------------------------------------------------------------------
// TXGuiPageControl

class TXGuiPageControl : public TKRTImageGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TXGuiPageControl)
  using TKRTImageGuiControl::TKRTImageGuiControl;

  // Empty: no page is active.
  const std::string& ActivePageName() const { return activePageName_; }
  // After every change of the active page's name.
  TNotifyEvent OnChange;

  // The first page child of that name; nil when none.
  TXGuiPageControlItem* FindPage(const std::string& name) const;
  // An existing page of that name, else a new enabled page (the first page
  // with a name becomes the active one).
  TXGuiPageControlItem* AddPage(const std::string& name);
  // Removing the active page leaves no page active, without OnChange.
  void RemovePage(const std::string& name);
  TXGuiPageControlItem* GetActivePage() const { return FindPage(activePageName_); }
  // A different name: the old page's content hides, the new page (when it
  // exists) goes to the end of the children and shows its content; then
  // OnChange, also when no page has the name.
  void SetActivePage(const std::string& name);
  // nil: no page; a page of this control: that page; anything else: no
  // change.
  void SetActivePageByControl(TKRTBaseGuiControl* page);

  // The pages draw as children; the control itself draws nothing.
  void Render2D(TRenderContextInfo&) override {}
  void SetMaterialLibrary(TKRTMaterialLibrary* library) override;

 private:
  void PageClick(TObject* sender);

  std::string activePageName_;
};

// ---------------------------------------------------------------------------
// TXGuiPageControlItem

class TXGuiPageControlItem : public TXButton {
 public:
  ENGINE_SCENE_OBJECT(TXGuiPageControlItem)
  using TXButton::TXButton;

  // The page control it belongs to: its parent when that is one.
  TXGuiPageControl* PageControl() const;
  // The active page of its page control (a page without one never is).
  bool IsActivePage() const;

  // The button's copy, then enabled exactly when not the active page.
  void Assign(const TPersistent* source) override;
  // The tab always; the content only while the page is active.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // Content anchored to its parent lays out against the page control.
  int32_t AnchorX(int32_t code, bool childAllowsScroll) const override;
  int32_t AnchorY(int32_t code, bool childAllowsScroll) const override;
  // The button's state, then every child visible exactly when disabled.
  void SetEnabled(bool value) override;
};

}  // namespace engine
