// A String slot in script memory. Script classes align their fields to 4
// bytes or fewer (packed classes to 1), so a slot there may lie at any
// address and is never used as a TScriptString in place: TScriptStringSlot
// moves the slot's reference into an aligned value for its own lifetime and
// writes the value back into the slot when it ends. The reference moves, it
// is not copied, so the count stays what it was (an append in place still
// sees the slot as the only holder).
#pragma once

#include <cstring>
#include <type_traits>

#include "script/symbols/scriptstring.h"

namespace engine {

class TScriptStringSlot {
  // A TScriptString is its character pointer and nothing else: its bytes
  // are the slot's bytes.
  static_assert(std::is_standard_layout_v<TScriptString> && sizeof(TScriptString) == sizeof(char*));

 public:
  explicit TScriptStringSlot(void* slot) : slot_(slot) {
    std::memcpy(static_cast<void*>(&value_), slot, sizeof value_);
  }
  ~TScriptStringSlot() {
    std::memcpy(slot_, static_cast<const void*>(&value_), sizeof value_);
    std::memset(static_cast<void*>(&value_), 0, sizeof value_);  // the slot holds the reference now
  }
  TScriptStringSlot(const TScriptStringSlot&) = delete;
  TScriptStringSlot& operator=(const TScriptStringSlot&) = delete;

  TScriptString& operator*() { return value_; }
  TScriptString* operator->() { return &value_; }

  // The text of a slot at any address, without a reference taken.
  static TScriptStringRef Peek(const void* slot) {
    TScriptStringRef ref;
    std::memcpy(&ref.chars, slot, sizeof ref.chars);
    return ref;
  }

 private:
  void* slot_;
  TScriptString value_;
};

}  // namespace engine
