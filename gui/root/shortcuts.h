// Keyboard and mouse short-cuts of the GUI root: what a short-cut is, and
// the list that owns them by name. The root (basecontrol.h) decides when a
// short-cut runs and runs its state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"

namespace engine {

// When a short-cut runs: on press, on release, or on press and then
// repeated while held.
enum class TXShortCutMode : uint8_t { spiNone, spiDown, spiUp, spiRepeat };
ENGINE_ENUM_NAMES(TXShortCutMode, 4, "spiNone", "spiDown", "spiUp", "spiRepeat")
// The mode of a name, letter case ignored; spiNone for any other text.
TXShortCutMode ShortCutModeFromName(std::string_view name);

// A key (or mouse button) with the modifiers and buttons that must and
// must not be held, and the state it runs.
class TXShortCutInfo : public TObject {
 public:
  ENGINE_CLASS(TXShortCutInfo)
  int32_t Key = 0;        // virtual key (a mouse button's code for mouse short-cuts)
  std::string KeyText;    // as registered
  uint8_t Shift = 0;      // modifier and button flags that must be held
  std::string StateName;  // in the root's state machine
  int32_t Tag = 0;        // the "Tag" register
  TXShortCutMode Mode = TXShortCutMode::spiDown;
  std::string Name;           // unique, letter case ignored
  bool Down = false;          // held at the last evaluation
  bool IgnoreFocus = false;   // works while a control that takes keys has the focus
  uint8_t ExcludedShift = 0;  // flags that must not be held
};

// The mask of a short-cut registered without one: any other modifier or
// mouse button held blocks it.
inline constexpr const char* DefaultShortCutMask = "SHIFT+CTRL+ALT+LBUTTON+RBUTTON+MBUTTON";

// The short-cut's key is down (per the engine's key table) with its
// modifier flags held and none of its excluded ones.
bool ShortCutHeld(const TXShortCutInfo& shortCut, uint8_t shift);

// The short-cuts by name, in registration order. A state that a short-cut
// runs may register and unregister short-cuts, its own among them: a walk
// over the list (Walk) keeps the short-cuts unregistered meanwhile alive
// until the outermost walk ends, so that the walk's copy of the list never
// points to freed memory, nor to a new short-cut made at a freed one's
// address.
class TXShortCutList {
 public:
  TXShortCutList() = default;
  TXShortCutList(const TXShortCutList&) = delete;
  TXShortCutList& operator=(const TXShortCutList&) = delete;
  ~TXShortCutList();

  // A registration with an empty (trimmed) state name or name, mode
  // spiNone, or a key or mask text that names no key is ignored; a name
  // already registered (letter case ignored) is updated. ExcludedShift is
  // the mask's flags without the key text's.
  void Register(const std::string& keyText, const std::string& maskText, bool ignoreFocus, int32_t tag,
                const std::string& stateName, const std::string& name, TXShortCutMode mode);
  void Unregister(const std::string& name);
  void UnregisterAll();
  TXShortCutInfo* Find(const std::string& name) const;
  int32_t Count() const { return int32_t(items_.size()); }
  const std::vector<std::unique_ptr<TXShortCutInfo>>& Items() const { return items_; }

  // Told of each short-cut as it leaves the list (before it may be freed).
  std::function<void(const TXShortCutInfo&)> OnRetire;

  // Unregistrations so far: a walk that saw none since it began needs not
  // look each short-cut up again.
  uint64_t Removals() const { return removals_; }
  // The short-cut is still registered; removals is Removals() when the
  // walk began.
  bool Contains(const TXShortCutInfo* shortCut, uint64_t removals) const;

  class Walk {
   public:
    explicit Walk(TXShortCutList& list) : list_(list) { ++list_.walks_; }
    ~Walk() {
      if (--list_.walks_ == 0) list_.retired_.clear();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    TXShortCutList& list_;
  };

 private:
  // Out of the list: freed now, or after the walks under way.
  void Retire(std::unique_ptr<TXShortCutInfo> shortCut);

  std::vector<std::unique_ptr<TXShortCutInfo>> items_;
  // By their names in small letters; only points into items_.
  std::unordered_map<std::string, TXShortCutInfo*> byName_;
  uint64_t removals_ = 0;
  int32_t walks_ = 0;
  // Unregistered during a walk, owned here until the outermost walk ends.
  std::vector<std::unique_ptr<TXShortCutInfo>> retired_;
};

}  // namespace engine
