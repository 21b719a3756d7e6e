/*
 * Keeps the short-cuts of a GUI by name and tests whether one is held. The list owns them in
 * registration order, while a map keyed by lower-case name points into the same objects, so both
 * must change together. Registering parses the key and mask texts into a key code and flag sets.
 * Unregistering takes a short-cut out of both, then retires it, which defers the freeing while a
 * walk is under way.
 */
#include "gui/root/shortcuts.h"

#include <algorithm>

#include "scene/viewers/keyboard.h"

namespace engine {

namespace {

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TrimBlanks(const std::string& text) {
  // For a text of blanks only, the forward search stops at the end and the backward one at the
  // beginning, so first < last fails and the result is empty.
  const auto first = std::find_if_not(text.begin(), text.end(), IsBlankChar);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlankChar).base();
  return first < last ? std::string(first, last) : std::string();
}

// The modifier flag a key code stands for in short-cut texts (Shift, Ctrl,
// Alt and the three mouse buttons); 0 for any other code.
uint8_t ModifierFlagOfKey(int32_t key) {
  switch (key) {
    case 1:
      return mfLeftButton;
    case 2:
      return mfRightButton;
    case 4:
      return mfMiddleButton;
    case 16:
      return mfShift;
    case 17:
      return mfCtrl;
    case 18:
      return mfAlt;
    default:
      return 0;
  }
}

}  // namespace

TXShortCutMode ShortCutModeFromName(std::string_view name) { return EnumFromName(name, TXShortCutMode::spiNone); }

// Extra flags in shift do no harm unless ExcludedShift names them: both sets are tested
// separately.
bool ShortCutHeld(const TXShortCutInfo& s, uint8_t shift) {
  return TKRTKeyboard::IsKeyPressed(s.Key) && (shift & s.Shift) == s.Shift && !(shift & s.ExcludedShift);
}

TXShortCutList::~TXShortCutList() {
  byName_.clear();
  items_.clear();
}

void TXShortCutList::Register(const std::string& keyText, const std::string& maskText, bool ignoreFocus, int32_t tag,
                              const std::string& stateName, const std::string& name, TXShortCutMode mode) {
  const std::string state = TrimBlanks(stateName);
  if (state.empty() || name.empty() || mode == TXShortCutMode::spiNone) return;
  uint8_t shift = 0, mask = 0;
  int32_t key = 0, maskKey = 0;
  // Both texts are parsed before the list is touched, so a refused text leaves a short-cut already
  // registered under this name as it was.
  if (!TKRTKeyboard::ParseShortCut(maskText, mask, maskKey)) return;
  if (!TKRTKeyboard::ParseShortCut(keyText, shift, key)) return;
  // A text of modifiers only ("SHIFT", "CTRL+ALT") is a short-cut of those
  // modifiers without a key (key 0 always reads as down), as is a key name
  // the table does not hold.
  if (const uint8_t own = ModifierFlagOfKey(key); own && (shift & own)) key = 0;
  // An update keeps the object, its place in the list and its Down flag, so pointers to it stay
  // valid.
  TXShortCutInfo* shortCut = Find(name);
  if (!shortCut) {
    items_.push_back(std::make_unique<TXShortCutInfo>());
    shortCut = items_.back().get();
    shortCut->Name = name;
    byName_[LowerCase(name)] = shortCut;
  }
  shortCut->IgnoreFocus = ignoreFocus;
  shortCut->KeyText = keyText;
  shortCut->Key = key;
  shortCut->Shift = shift;
  shortCut->Tag = tag;
  shortCut->Mode = mode;
  shortCut->StateName = state;
  // With the mask "SHIFT+CTRL" and the key text "CTRL+A", only Shift is excluded; otherwise the
  // required Ctrl would block its own short-cut.
  shortCut->ExcludedShift = uint8_t(mask & ~shift);
}

void TXShortCutList::Retire(std::unique_ptr<TXShortCutInfo> shortCut) {
  // The callback comes first because, with no walk under way, the short-cut is freed when this
  // method returns.
  if (OnRetire) OnRetire(*shortCut);
  if (walks_ > 0) retired_.push_back(std::move(shortCut));
}

void TXShortCutList::Unregister(const std::string& name) {
  TXShortCutInfo* named = Find(name);
  // An unknown name gives a null pointer, which matches no item, so nothing is counted or removed.
  auto found = std::find_if(items_.begin(), items_.end(),
                            [named](const std::unique_ptr<TXShortCutInfo>& s) { return s.get() == named; });
  if (found == items_.end()) return;
  ++removals_;
  std::unique_ptr<TXShortCutInfo> gone = std::move(*found);
  items_.erase(found);
  byName_.erase(LowerCase(gone->Name));
  Retire(std::move(gone));
}

void TXShortCutList::UnregisterAll() {
  ++removals_;
  std::vector<std::unique_ptr<TXShortCutInfo>> gone;
  // The list is emptied before the callbacks run, so OnRetire sees no short-cut of the old list in
  // it.
  gone.swap(items_);
  byName_.clear();
  for (auto& s : gone) Retire(std::move(s));
}

TXShortCutInfo* TXShortCutList::Find(const std::string& name) const {
  const auto found = byName_.find(LowerCase(name));
  return found == byName_.end() ? nullptr : found->second;
}

bool TXShortCutList::Contains(const TXShortCutInfo* shortCut, uint64_t removals) const {
  // Nothing unregistered since the walk began: every short-cut it holds is
  // alive.
  if (removals_ == removals) return true;
  return std::any_of(items_.begin(), items_.end(),
                     [shortCut](const std::unique_ptr<TXShortCutInfo>& s) { return s.get() == shortCut; });
}

}  // namespace engine
