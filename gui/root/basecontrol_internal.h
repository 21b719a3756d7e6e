// What the GUI root's sources share and nobody else sees: the scene of an
// object, the redraw hold around a state run, and the guards of the root's
// entry calls and of the event being dispatched.
#pragma once

#include "gui/root/basecontrol.h"
#include "scene/tree/scene.h"

namespace engine {

namespace guiroot {

// The scene of an object, through its scene tree.
inline TKRTScene* SceneOf(const TKRTBaseSceneObject* object) { return object ? object->Scene() : nullptr; }

// Holds the scene's redraw while a state runs, so that its changes are
// shown together.
class TRedrawHold {
 public:
  explicit TRedrawHold(TKRTScene* scene) : scene_(scene) {
    if (scene_) scene_->SuspendRedraw();
  }
  ~TRedrawHold() {
    if (scene_) scene_->ResumeRedraw();
  }
  TRedrawHold(const TRedrawHold&) = delete;
  TRedrawHold& operator=(const TRedrawHold&) = delete;

 private:
  TKRTScene* scene_;
};

// object is target or lies below it.
inline bool IsInside(const TKRTBaseSceneObject* object, const TKRTBaseSceneObject* target) {
  for (; object; object = object->Parent())
    if (object == target) return true;
  return false;
}

}  // namespace guiroot

// An input or frame call of the root: the outermost one frees, as it
// returns, the controls parked while it ran.
class TXBaseControl::EntryGuard {
 public:
  explicit EntryGuard(TXBaseControl& root) : root_(root) { ++root_.entryDepth_; }
  ~EntryGuard() {
    if (--root_.entryDepth_ == 0) root_.FreeParked();
  }
  EntryGuard(const EntryGuard&) = delete;
  EntryGuard& operator=(const EntryGuard&) = delete;

 private:
  TXBaseControl& root_;
};

// The event of a control runs: the control must outlive the run.
class TXBaseControl::DispatchGuard {
 public:
  DispatchGuard(TXBaseControl& root, TKRTBaseGuiControl* control) : root_(root) {
    root_.dispatching_.push_back(control);
  }
  ~DispatchGuard() { root_.dispatching_.pop_back(); }
  DispatchGuard(const DispatchGuard&) = delete;
  DispatchGuard& operator=(const DispatchGuard&) = delete;

 private:
  TXBaseControl& root_;
};

}  // namespace engine
