// Change notification through owned sub-objects and components.
//
// Sections:
//   TKRTProgressTimes            the record every per-frame step receives
//   TKRTUpdateAbleObject         owned sub-objects that report changes to their owner
//   TKRTCadenceAbleComponent     components a frame clock advances
//   TKRTUpdateAbleComponent      components that pass changes up their owner chain
//   cadence-able registry        the process-wide list of game managers
//
// A change climbs the owner chain: an update-able object calls its owner's
// NotifyChange (another update-able object or an update-able component); an
// update-able component calls its owner's NotifyChange when that owner is an
// update-able component too. BeginUpdate/EndUpdate nest and deliver one
// notification when the outermost EndUpdate runs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

// Handed to every per-frame step: seconds since the previous step of the
// clock, and the clock's time in seconds after this step.
struct TKRTProgressTimes {
  double DeltaTime = 0;
  double NewTime = 0;
};

// The change event of an update-able object: called with the object.
using TNotifyEvent = std::function<void(TObject* sender)>;

// ---------------------------------------------------------------------------
// TKRTUpdateAbleObject

// Base of owned sub-objects (colours, textures, materials, coordinates, fog,
// vertex lists). The owner is only pointed to from here; the owner creates
// and frees the object.
class TKRTUpdateAbleObject : public TPersistent {
 public:
  ENGINE_CLASS(TKRTUpdateAbleObject)
  explicit TKRTUpdateAbleObject(TPersistent* owner) : owner_(owner) {}
  TKRTUpdateAbleObject(const TKRTUpdateAbleObject&) = delete;
  TKRTUpdateAbleObject& operator=(const TKRTUpdateAbleObject&) = delete;

  // Reports a change to the owner (unless an update is in progress or there
  // is no owner), then fires OnNotifyChange.
  virtual void NotifyChange(TObject* sender);
  void BeginUpdate() { ++updateCount_; }
  // Ends one BeginUpdate; when none is left open, notifies once.
  void EndUpdate();
  TPersistent* GetOwner() const override { return owner_; }
  TPersistent* Owner() const { return owner_; }
  int32_t UpdateCount() const { return updateCount_; }

  TNotifyEvent OnNotifyChange;

 private:
  TPersistent* owner_;  // not owned
  int32_t updateCount_ = 0;
};

// ---------------------------------------------------------------------------
// TKRTCadenceAbleComponent / TKRTUpdateAbleComponent

// A component that a frame clock advances through ProgressFrame.
class TKRTCadenceAbleComponent : public TComponent {
 public:
  ENGINE_CLASS(TKRTCadenceAbleComponent)
  explicit TKRTCadenceAbleComponent(TComponent* owner = nullptr) : TComponent(owner) {}

  // Drops the free-notification link of a removed component; nothing else.
  void Notification(TComponent* component, TOperation operation) override;
  // Tells this component that `component` is gone.
  void NotifyRemoved(TComponent* component) { Notification(component, TOperation::opRemove); }
  // The per-frame step; empty here.
  virtual void ProgressFrame(const TKRTProgressTimes& times);
};

// A cadence-able component that passes changes to an update-able owner.
class TKRTUpdateAbleComponent : public TKRTCadenceAbleComponent {
 public:
  ENGINE_CLASS(TKRTUpdateAbleComponent)
  explicit TKRTUpdateAbleComponent(TComponent* owner = nullptr) : TKRTCadenceAbleComponent(owner) {}

  virtual void NotifyChange(TObject* sender);
};

// ---------------------------------------------------------------------------
// Registry of cadence-able components: game managers list themselves here
// in their constructors and leave in their destructors. Holds references
// only. Adding a listed component again keeps one entry.
void RegisterCadenceAbleComponent(TKRTCadenceAbleComponent* component);
void UnregisterCadenceAbleComponent(TKRTCadenceAbleComponent* component);
// The listed components, in registration order.
const std::vector<TKRTCadenceAbleComponent*>& CadenceAbleComponents();

}  // namespace engine
