/*
 * Keeps exactly one page's content showing by tying it to the enabled state of the tabs.
 * SetActivePage enables the old page, stores the new name and disables the new page, and the
 * page's own SetEnabled hides or shows its children to match. Only the name is stored, so the
 * active page is looked up again by ElementName each time it is needed. A click on a tab runs
 * through PageClick and SetActivePageByControl into SetActivePage.
 */
#include "gui/controls/pagecontrol.h"

#include "base/classes/classes.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXGuiPageControl

TXGuiPageControlItem* TXGuiPageControl::FindPage(const std::string& name) const {
  for (int i = 0; i < GetChildCount(); ++i)
    if (auto* page = dynamic_cast<TXGuiPageControlItem*>(GetChild(i)); page && SameText(page->ElementName, name))
      return page;
  return nullptr;
}

TXGuiPageControlItem* TXGuiPageControl::AddPage(const std::string& name) {
  if (TXGuiPageControlItem* page = FindPage(name)) return page;
  auto* page = CreateChild<TXGuiPageControlItem>();
  page->ElementName = name;
  page->SetMaterialLibrary(GetMaterialLibrary());
  page->OnClick = [this](TObject* sender) { PageClick(sender); };
  page->SetEnabled(true);
  // Has to come after SetEnabled(true): activation disables the page to show its content, and
  // enabling it afterwards would hide that content again.
  if (activePageName_.empty() && !name.empty()) SetActivePage(name);
  return page;
}

void TXGuiPageControl::RemovePage(const std::string& name) {
  if (TXGuiPageControlItem* page = FindPage(name)) delete page;
  if (SameText(name, activePageName_)) activePageName_.clear();
}

void TXGuiPageControl::SetActivePage(const std::string& name) {
  if (SameText(name, activePageName_)) return;
  // The old page must be fetched before the name changes, because GetActivePage searches by
  // activePageName_.
  if (TXGuiPageControlItem* old = GetActivePage()) old->SetEnabled(true);
  activePageName_ = name;
  if (TXGuiPageControlItem* page = GetActivePage()) {
    // Drawn last, over the other pages.
    page->MoveToIndex(GetChildCount() - 1);
    page->SetEnabled(false);
  }
  if (OnChange) OnChange(this);
}

void TXGuiPageControl::SetActivePageByControl(TKRTBaseGuiControl* page) {
  if (!page)
    SetActivePage("");
  else if (page->Parent() == this && dynamic_cast<TXGuiPageControlItem*>(page))
    SetActivePage(page->ElementName);
}

void TXGuiPageControl::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  TKRTImageGuiControl::SetMaterialLibrary(library);
  for (int i = 0; i < GetChildCount(); ++i)
    if (auto* page = dynamic_cast<TXGuiPageControlItem*>(GetChild(i))) page->SetMaterialLibrary(library);
}

void TXGuiPageControl::PageClick(TObject* sender) {
  if (auto* page = dynamic_cast<TXGuiPageControlItem*>(sender)) SetActivePageByControl(page);
}

// ---------------------------------------------------------------------------
// TXGuiPageControlItem

TXGuiPageControl* TXGuiPageControlItem::PageControl() const { return dynamic_cast<TXGuiPageControl*>(Parent()); }

bool TXGuiPageControlItem::IsActivePage() const {
  const TXGuiPageControl* owner = PageControl();
  return owner && SameText(ElementName, owner->ActivePageName());
}

void TXGuiPageControlItem::Assign(const TPersistent* source) {
  TXButton::Assign(source);
  // Whatever enabled state the copy leaves is overwritten, so that the tab still agrees with the
  // page control's active name.
  SetEnabled(!IsActivePage());
}

void TXGuiPageControlItem::RenderContent(TRenderContextInfo& ctx, bool, bool) {
  // The caller's flags are ignored: the tab is always drawn, and the children are drawn only for
  // the active page.
  TXButton::RenderContent(ctx, true, IsActivePage());
}

int32_t TXGuiPageControlItem::AnchorX(int32_t code, bool childAllowsScroll) const {
  if (const TXGuiPageControl* owner = PageControl()) return owner->AnchorX(code, childAllowsScroll);
  return TXButton::AnchorX(code, childAllowsScroll);
}

int32_t TXGuiPageControlItem::AnchorY(int32_t code, bool childAllowsScroll) const {
  if (const TXGuiPageControl* owner = PageControl()) return owner->AnchorY(code, childAllowsScroll);
  return TXButton::AnchorY(code, childAllowsScroll);
}

void TXGuiPageControlItem::SetEnabled(bool value) {
  TXButton::SetEnabled(value);
  // Only children present at this call are switched. A control added later keeps its own
  // visibility until the next SetEnabled.
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->SetVisible(!value);
}

}  // namespace engine
