/*
 * Carries change notices up a chain of owners and keeps the process-wide list of components that a
 * frame clock can advance. Each link passes itself on as the sender, so a receiver sees its direct
 * child and not the object where the change began. The chain ends at the first owner that is
 * neither of the two update-able kinds.
 */
#include "base/classes/updateable.h"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------------------
// TKRTUpdateAbleObject

void TKRTUpdateAbleObject::NotifyChange(TObject*) {
  // A change during an open update is not recorded; the outermost EndUpdate notifies whether or
  // not anything changed.
  if (updateCount_ != 0) return;
  if (!owner_) return;  // an orphan reports nothing, not even its event
  if (auto* object = dynamic_cast<TKRTUpdateAbleObject*>(owner_))
    object->NotifyChange(this);
  else if (auto* component = dynamic_cast<TKRTUpdateAbleComponent*>(owner_))
    component->NotifyChange(this);
  // The event runs after the owners have been told, so its handler sees their reactions already
  // done.
  if (OnNotifyChange) OnNotifyChange(this);
}

void TKRTUpdateAbleObject::EndUpdate() {
  // An unmatched EndUpdate notifies too, but the count never goes below
  // zero: a negative count would silence every later change.
  if (updateCount_ > 0) --updateCount_;
  // An inner EndUpdate leaves the count above zero and stays silent.
  if (updateCount_ == 0) NotifyChange(this);
}

// ---------------------------------------------------------------------------
// Components

void TKRTCadenceAbleComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
}

void TKRTCadenceAbleComponent::ProgressFrame(const TKRTProgressTimes&) {}

void TKRTUpdateAbleComponent::NotifyChange(TObject*) {
  if (auto* owner = dynamic_cast<TKRTUpdateAbleComponent*>(Owner())) owner->NotifyChange(this);
}

// ---------------------------------------------------------------------------
// Registry

namespace {
std::vector<TKRTCadenceAbleComponent*>& CadenceRegistry() {
  // Being local to the function, the list is built on first use, so components constructed during
  // static initialisation can already register.
  static std::vector<TKRTCadenceAbleComponent*> list;  // references only
  return list;
}
}  // namespace

void RegisterCadenceAbleComponent(TKRTCadenceAbleComponent* component) {
  auto& list = CadenceRegistry();
  if (std::find(list.begin(), list.end(), component) == list.end()) list.push_back(component);
}

void UnregisterCadenceAbleComponent(TKRTCadenceAbleComponent* component) {
  auto& list = CadenceRegistry();
  // Removing a component that is not listed changes nothing, and the others keep their order.
  list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

// This is the live list and not a copy: registering or unregistering while a caller loops over it
// can invalidate the caller's iterators.
const std::vector<TKRTCadenceAbleComponent*>& CadenceAbleComponents() { return CadenceRegistry(); }

}  // namespace engine
