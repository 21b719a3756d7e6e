// The elements of the GUI root: making and wiring them, reading and
// writing them as files, and freeing them now, at the next frame step or
// after a delay, also while their own events run.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "gui/controls/background.h"
#include "gui/controls/button.h"
#include "gui/controls/listbox.h"
#include "gui/controls/pagecontrol.h"
#include "gui/controls/scroll.h"
#include "gui/fonts/fonts.h"
#include "gui/root/basecontrol.h"
#include "gui/root/basecontrol_internal.h"
#include "scene/gui/guistate.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"

namespace engine {

using guiroot::IsInside;
using guiroot::SceneOf;
using guiroot::TRedrawHold;

namespace {

const char* const kPhaseNames[] = {"in", "out", "freeze"};

}  // namespace

// ---------------------------------------------------------------------------
// Elements

void TXBaseControl::WireElement(TKRTBaseGuiControl* control) {
  control->OnMouseEnter = [this, control](TObject*) { ElementEnter(control); };
  control->OnMouseLeave = [this, control](TObject*) { ElementLeave(control); };
  if (control->Cursor <= 0) control->Cursor = DefaultCursorIndex;
  if (auto* image = dynamic_cast<TKRTImageGuiControl*>(control)) {
    if (ButtonCollection()) image->SetMaterialLibrary(ButtonCollection()->MaterialLibrary());
    image->OnFadeInEnd = [this, control](TObject*) { ElementFadeEnd(control, kPhaseNames[0]); };
    image->OnFadeOutEnd = [this, control](TObject*) { ElementFadeEnd(control, kPhaseNames[1]); };
    image->OnFadeFreezeEnd = [this, control](TObject*) { ElementFadeEnd(control, kPhaseNames[2]); };
  } else if (auto* frame = dynamic_cast<TXGuiBackground*>(control); frame && ButtonCollection()) {
    // All nine parts take the GUI's material library.
    frame->SetMaterialLibrary(ButtonCollection()->MaterialLibrary());
  }
}

void TXBaseControl::WireButton(TXButton* button) {
  button->OnPress = [this, button](TObject*) { PressElement(button); };
  button->OnUnPress = [this, button](TObject*) { ElementUnPress(button); };
  button->OnClick = [this, button](TObject*) { ElementClick(button); };
}

void TXBaseControl::WireByClass(TKRTBaseGuiControl* control) {
  if (dynamic_cast<TXGuiPageControlItem*>(control)) {
    // A page's tab keeps its page control's click handler.
  } else if (auto* button = dynamic_cast<TXButton*>(control)) {
    WireButton(button);
  } else if (auto* pages = dynamic_cast<TXGuiPageControl*>(control)) {
    pages->OnChange = [this, control](TObject*) { ElementSelect(control); };
  } else if (auto* scroll = dynamic_cast<TXGuiScroll*>(control)) {
    scroll->OnChange = [this, control](TObject*) { ElementScroll(control); };
  } else if (auto* list = dynamic_cast<TXGuiListBox*>(control)) {
    list->OnSelect = [this, control](TObject*) { ElementSelect(control); };
  } else if (auto* combo = dynamic_cast<TXGuiComboBox*>(control)) {
    combo->OnSelect = [this, control](TObject*) { ElementSelect(control); };
  } else {
    if (auto* layer = dynamic_cast<TXGuiLayer*>(control)) {
      layer->SetButtonCollection(ButtonCollection());
      layer->FontCollection = FontCollection;
      layer->WideFontCollection = WideFontCollection;
    }
    control->OnMouseDown = [this, control](TObject*, platform::TMouseButton, platform::TShiftState, int32_t, int32_t) {
      PressElement(control);
    };
    control->OnMouseUp = [this, control](TObject*, platform::TMouseButton, platform::TShiftState, int32_t, int32_t) {
      ElementUnPress(control);
    };
  }
  WireElement(control);
}

void TXBaseControl::WireChildren(TKRTBaseSceneObject* parent) {
  for (int i = 0; i < parent->GetChildCount(); ++i)
    if (auto* control = dynamic_cast<TKRTBaseGuiControl*>(parent->GetChild(i))) {
      WireByClass(control);
      // The parts a widget makes for itself (a bar's buttons, a list's
      // scroller, a combo box's list) keep the widget's own handlers.
      if (!dynamic_cast<TXGuiScroll*>(control) && !dynamic_cast<TXGuiListBox*>(control) &&
          !dynamic_cast<TXGuiComboBox*>(control))
        WireChildren(control);
    }
}

TXButton* TXBaseControl::AddNewElement(const std::string& definition, const std::string& name,
                                       TKRTBaseSceneObject* parent, int32_t tag) {
  if (!parent) parent = topLayer_;
  if (!ButtonCollection() || !parent) return nullptr;
  TXButton* button = ButtonCollection()->CreateButton(parent, definition);
  if (!button) return nullptr;
  WireButton(button);
  WireElement(button);
  button->ElementName = name;
  button->Tag = tag;
  return button;
}

TKRTBaseGuiControl* TXBaseControl::AddNewElementByClassName(const std::string& name, const std::string& className,
                                                            TKRTBaseSceneObject* parent, int32_t tag) {
  if (!parent) parent = topLayer_;
  TKRTGuiState* state = GuiState();
  const TKRTSceneObjectClass made = state ? state->FindGuiClass(className) : nullptr;
  if (!made || !parent) return nullptr;
  TKRTBaseSceneObject* object = nullptr;
  {
    TRedrawHold hold(SceneOf(this));
    object = parent->CreateChild(made);
  }
  auto* control = dynamic_cast<TKRTBaseGuiControl*>(object);
  if (!control) {
    delete object;  // a scene class that is no GUI control
    return nullptr;
  }
  WireByClass(control);
  control->ElementName = name;
  control->Tag = tag;
  return control;
}

bool TXBaseControl::SetupElementFromFile(TKRTBaseGuiControl* control, const std::string& fileName) {
  if (!control || !FileStreamExists(fileName)) return false;
  TKRTParserEx document;
  if (!document.LoadFromFile(fileName) || document.SectionCount() == 0) return false;
  const TKRTParserStruct* section = document.GetSection(0);
  auto* layer = dynamic_cast<TXGuiLayer*>(control);
  if (layer && !layer->ButtonCollection()) {
    layer->SetButtonCollection(ButtonCollection());
    layer->FontCollection = FontCollection;
    layer->WideFontCollection = WideFontCollection;
  }
  // The file may name the element's own material (a panel's background):
  // an image control without a library takes the GUI's, as one set up from
  // a template does (an empty container has none). A layer's scroll bars
  // are not made for it: made when the layer scrolls, they take it then.
  if (auto* image = dynamic_cast<TKRTImageGuiControl*>(control);
      image && !image->GetMaterialLibrary() && ButtonCollection())
    image->TKRTImageGuiControl::SetMaterialLibrary(ButtonCollection()->MaterialLibrary());
  control->LoadFromParser(section, false);
  // The control's own font, as every control made from the file gets its
  // own (a text set up alone would otherwise draw nothing).
  ApplyFonts(*control);
  // A layer reads its children with its own keys (a second reading would
  // make unnamed children twice).
  if (!layer) LoadChildren(section->FindPath("Setup"), control);
  WireChildren(control);
  return true;
}

bool TXBaseControl::StoreElementToFile(TKRTBaseGuiControl* control, const std::string& fileName) {
  if (!control) return false;
  TKRTParserEx document;
  TKRTParserStruct* section = document.AddSection();
  SaveChildren(section->ForcePath("Setup"), control);
  return document.SaveToFile(fileName);
}

void TXBaseControl::SetElementPressState(TKRTBaseGuiControl* control, const std::string& stateName) {
  if (control) control->PressStateIndex = stateMachine_->IndexOfState(stateName);
}

std::string TXBaseControl::GetElementPressState(const TKRTBaseGuiControl* control) const {
  return control ? stateMachine_->GetStateName(control->PressStateIndex) : std::string();
}

void TXBaseControl::ResetFonts(TKRTBaseSceneObject* control) {
  if (!control) control = this;
  for (int i = control->GetChildCount(); i-- > 0;) {
    TKRTBaseSceneObject* child = control->GetChild(i);
    ResetFonts(child);
    auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(child);
    if (!text) continue;
    TXFontItem* font = FontCollection ? FontCollection->FindByName(text->FontName) : nullptr;
    if (font) {
      // The outline font would win over the bitmap font: the named font is
      // the one drawn.
      text->SetSpaceText(nullptr);
      text->SetBitmapFont(font->Font());
      continue;
    }
    text->SetBitmapFont(nullptr);
    TXWideFontItem* wide = WideFontCollection ? WideFontCollection->FindByID(text->FontName) : nullptr;
    text->SetSpaceText(wide ? &wide->GetFont() : nullptr);
  }
}

void TXBaseControl::ClearAll() {
  TRedrawHold hold(SceneOf(this));
  for (TXGuiLayer* layer : {topLayer_, bottomLayer_, middleLayer_})
    if (layer) FreeElementChildren(layer);
  FreeChildren();
}

void TXBaseControl::FreeChildren() {
  FreeElementChildren(this);
  CaptureControl = nullptr;
}

// ---------------------------------------------------------------------------
// Freeing elements

bool TXBaseControl::IsFixedElement(const TKRTBaseSceneObject* object) const {
  return object && (object == this || object == topLayer_ || object == middleLayer_ || object == bottomLayer_ ||
                    object == miniMap_);
}

bool TXBaseControl::HoldsElement(const TKRTBaseSceneObject* object) const {
  if (!object) return false;
  const TKRTBaseSceneObject* top = object;
  for (; top->Parent(); top = top->Parent())
    if (top == this) return true;
  if (top == this) return true;
  return std::any_of(freeQueue_.begin(), freeQueue_.end(),
                     [top](const std::unique_ptr<TKRTBaseSceneObject>& q) { return q.get() == top; });
}

bool TXBaseControl::HoldsDispatched(const TKRTBaseSceneObject* object) const {
  return std::any_of(dispatching_.begin(), dispatching_.end(),
                     [object](const TKRTBaseGuiControl* d) { return IsInside(d, object); });
}

bool TXBaseControl::IsParked(const TKRTBaseSceneObject* object) const {
  for (; object; object = object->Parent())
    for (const auto& p : parked_)
      if (p.get() == object) return true;
  return false;
}

void TXBaseControl::ForgetSubtree(TKRTBaseSceneObject* object, bool keepHandles) {
  std::vector<TKRTBaseGui*> below;
  std::function<void(TKRTBaseSceneObject*)> collect = [&](TKRTBaseSceneObject* o) {
    if (auto* gui = dynamic_cast<TKRTBaseGui*>(o)) below.push_back(gui);
    for (int i = 0; i < o->GetChildCount(); ++i) collect(o->GetChild(i));
  };
  collect(object);
  const bool kept = keepHandles_;
  keepHandles_ = keepHandles;
  TKRTGuiState* state = GuiState();
  for (TKRTBaseGui* gui : below) {
    // The scene's references (hover, focus) go with the root's own.
    if (TKRTGuiState* own = gui->GuiState()) own->ControlFreed(gui);
    // A control out of the tree may still be the hover or focused one.
    if (state && gui->GuiState() != state) state->ControlFreed(gui);
    GuiControlFreed(gui);
  }
  keepHandles_ = kept;
}

void TXBaseControl::FreeElement(TKRTBaseGuiControl* control) {
  if (!control || IsFixedElement(control) || IsParked(control)) return;
  TRedrawHold hold(SceneOf(this));
  // Taken back from the removal list, which would free it again.
  std::unique_ptr<TKRTBaseSceneObject> owned;
  for (auto it = freeQueue_.begin(); it != freeQueue_.end(); ++it)
    if (it->get() == control) {
      owned = std::move(*it);
      freeQueue_.erase(it);
      break;
    }
  if (HoldsDispatched(control)) {
    control->SetVisible(false);
    ForgetSubtree(control, false);
    if (!owned) {
      control->Reparent(nullptr);
      owned.reset(control);
    }
    parked_.push_back(std::move(owned));
    return;
  }
  ForgetSubtree(control, false);
  if (owned)
    owned.reset();
  else
    delete control;
}

void TXBaseControl::FreeElementChildren(TKRTBaseSceneObject* parent) {
  if (!parent) return;
  TRedrawHold hold(SceneOf(this));
  for (int i = parent->GetChildCount(); i-- > 0;) {
    if (i >= parent->GetChildCount()) continue;
    TKRTBaseSceneObject* child = parent->GetChild(i);
    if (IsFixedElement(child)) continue;
    if (auto* control = dynamic_cast<TKRTBaseGuiControl*>(child))
      FreeElement(control);
    else if (parent != this || child != miniMap_)
      delete child;
  }
}

void TXBaseControl::FreeParked() {
  if (!dispatching_.empty() || parked_.empty()) return;
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> parked;
  parked.swap(parked_);
  for (auto& p : parked) ForgetSubtree(p.get(), false);
  parked.clear();
}

bool TXBaseControl::MoveElement(TKRTBaseGuiControl* control, TKRTBaseSceneObject* newParent) {
  if (!control || !newParent || IsFixedElement(control) || IsParked(control) || IsInside(newParent, control))
    return false;
  // A control the removal list holds stays there.
  for (const auto& queued : freeQueue_)
    if (queued.get() == control) return false;
  control->Reparent(newParent);
  return true;
}

void TXBaseControl::GuiControlFreed(const TKRTBaseGui* control) {
  if (HintControl == control) HintControl = nullptr;
  if (CaptureControl == control) CaptureControl = nullptr;
  if (CameraControl == control) CameraControl = nullptr;
  if (LastPressTarget == control) LastPressTarget = nullptr, PressCount = 0;
  if (CurrentEventSender == control) CurrentEventSender = nullptr;
  acceptedControls_.erase(std::remove(acceptedControls_.begin(), acceptedControls_.end(), control),
                          acceptedControls_.end());
  // A control freed before its time (with its parent, by ClearAll) leaves
  // no timed free behind.
  timedFrees_.erase(std::remove_if(timedFrees_.begin(), timedFrees_.end(),
                                   [control](const TimedFree& f) { return f.Control == control; }),
                    timedFrees_.end());
  if (!keepHandles_) ScriptHandles().Unregister(control);
}

// ---------------------------------------------------------------------------
// Deferred frees

bool TXBaseControl::InFreeQueue(const TKRTBaseSceneObject* object) const {
  for (const TKRTBaseSceneObject* o = object; o; o = o->Parent())
    for (const auto& queued : freeQueue_)
      if (queued.get() == o) return true;
  return IsParked(object);
}

void TXBaseControl::DelayFree(TKRTBaseGuiControl* control) {
  if (!control || IsFixedElement(control) || InFreeQueue(control) || IsDelayTimeFree(control)) return;
  TRedrawHold hold(SceneOf(this));
  control->SetVisible(false);
  // Out of the tree, the control is in no scene: the scene's GUI state and
  // the root drop every reference to it and to the controls below it now,
  // so that a release or a move later finds none of them. Its handle
  // answers until it is freed.
  ForgetSubtree(control, true);
  control->Reparent(nullptr);
  freeQueue_.emplace_back(control);
}

void TXBaseControl::FreeQueued() {
  // Freeing may run code that queues more: take the queue first. Out of
  // the scene, the controls withdraw their handles here.
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> queued;
  queued.swap(freeQueue_);
  for (auto& q : queued) ForgetSubtree(q.get(), false);
  queued.clear();
}

void TXBaseControl::DelayTimeFree(TKRTBaseGuiControl* control, float seconds) {
  if (!control || IsFixedElement(control)) return;
  if (InFreeQueue(control) || IsDelayTimeFree(control)) return;
  timedFrees_.push_back({seconds, control, ++serial_});
}

bool TXBaseControl::IsDelayTimeFree(const TKRTBaseGuiControl* control) const {
  if (!control) return false;
  for (const TimedFree& f : timedFrees_)
    if (IsInside(control, f.Control)) return true;
  return false;
}

void TXBaseControl::RemoveDelayTimeFree(const TKRTBaseGuiControl* control) {
  for (size_t i = timedFrees_.size(); i-- > 0;)
    if (timedFrees_[i].Control == control) {
      timedFrees_.erase(timedFrees_.begin() + std::ptrdiff_t(i));
      return;
    }
}

void TXBaseControl::CountDownTimedFrees(float dt) {
  // A control freed here frees the ones below it, whose entries go too:
  // the entries are found again by their serials.
  std::vector<uint64_t> serials;
  for (const TimedFree& f : timedFrees_) serials.push_back(f.Serial);
  for (size_t i = serials.size(); i-- > 0;) {
    auto found = std::find_if(timedFrees_.begin(), timedFrees_.end(),
                              [&](const TimedFree& f) { return f.Serial == serials[i]; });
    if (found == timedFrees_.end()) continue;
    found->Time -= dt;
    if (found->Time > 0) continue;
    TKRTBaseGuiControl* control = found->Control;
    timedFrees_.erase(found);
    FreeElement(control);
  }
}

void TXBaseControl::DelayClearAll() {
  std::vector<TKRTBaseGuiControl*> controls;
  for (TKRTBaseSceneObject* holder :
       std::initializer_list<TKRTBaseSceneObject*>{topLayer_, bottomLayer_, middleLayer_, this})
    for (int i = holder->GetChildCount(); i-- > 0;) {
      TKRTBaseSceneObject* child = holder->GetChild(i);
      if (IsFixedElement(child)) continue;
      if (auto* control = dynamic_cast<TKRTBaseGuiControl*>(child)) controls.push_back(control);
    }
  for (TKRTBaseGuiControl* control : controls) DelayFree(control);
}

}  // namespace engine
