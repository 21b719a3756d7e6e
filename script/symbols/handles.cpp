#include "script/symbols/handles.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "base/files/log.h"

namespace engine {

// ---------------------------------------------------------------------------
// TTable

template <class K, class V>
size_t TScriptHandleRegistry::TTable<K, V>::Home(K key) const {
  // Fibonacci hashing: objects lie 16 bytes or more apart, and the
  // product's high bits spread them. Handles are consecutive, and objects
  // made together (a game object and its state machine, the objects of a
  // map) take theirs one after another and mostly give them back together:
  // four neighbouring handles share a home run of four slots (one or two
  // cache lines, where each took one of its own), and the groups spread.
  const size_t mask = slots_.size() - 1;
  if constexpr (std::is_pointer_v<K>) {
    const uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(key));
    return size_t(((x ^ (x >> 32)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  } else {
    const uint64_t x = uint64_t(uint32_t(key));
    return size_t((((x >> 2) * 0x9E3779B97F4A7C15ull) >> 32) << 2 | (x & 3)) & mask;
  }
}

template <class K, class V>
const V* TScriptHandleRegistry::TTable<K, V>::Find(K key) const {
  if (!key || slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(key);; i = (i + 1) & mask) {
    if (slots_[i].first == key) return &slots_[i].second;
    if (!slots_[i].first) return nullptr;
  }
}

template <class K, class V>
void TScriptHandleRegistry::TTable<K, V>::Insert(K key, V value) {
  if (2 * (count_ + 1) > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  size_t i = Home(key);
  while (slots_[i].first) i = (i + 1) & mask;
  slots_[i] = {key, value};
  ++count_;
}

template <class K, class V>
void TScriptHandleRegistry::TTable<K, V>::Erase(K key) {
  if (!key || slots_.empty()) return;
  const size_t mask = slots_.size() - 1;
  size_t hole = Home(key);
  while (slots_[hole].first != key) {
    if (!slots_[hole].first) return;
    hole = (hole + 1) & mask;
  }
  // Later keys of the run move up into the hole when their home slot does
  // not lie between the hole and where they stand, so that every key stays
  // reachable from its home without a gap.
  for (size_t j = (hole + 1) & mask; slots_[j].first; j = (j + 1) & mask) {
    const size_t home = Home(slots_[j].first);
    const bool stays = hole <= j ? hole < home && home <= j : hole < home || home <= j;
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = {};
  --count_;
}

template <class K, class V>
void TScriptHandleRegistry::TTable<K, V>::Grow() {
  std::vector<std::pair<K, V>> old(std::max<size_t>(1024, 2 * slots_.size()));
  old.swap(slots_);
  count_ = 0;
  for (const auto& slot : old)
    if (slot.first) Insert(slot.first, slot.second);
}

// ---------------------------------------------------------------------------
// TScriptHandleRegistry

ScriptObjectHandle TScriptHandleRegistry::Register(TObject* object) {
  if (!object) return 0;
  std::lock_guard guard(lock_);
  if (const ScriptObjectHandle* found = byObject_.Find(object)) return *found;
  if (exhausted_) return 0;
  ScriptObjectHandle handle = next_;
  if (next_ == std::numeric_limits<ScriptObjectHandle>::max()) {
    // Ids are never reused, so the last one closes the sequence.
    exhausted_ = true;
    LogError("Script handles exhausted: later objects are not visible to scripts");
  } else {
    ++next_;
  }
  byHandle_.Insert(handle, object);
  byObject_.Insert(object, handle);
  return handle;
}

void TScriptHandleRegistry::Unregister(const TObject* object) {
  std::lock_guard guard(lock_);
  const ScriptObjectHandle* found = byObject_.Find(object);
  if (!found) return;
  byHandle_.Erase(*found);
  byObject_.Erase(object);
  withdrawn_.fetch_add(1, std::memory_order_acq_rel);
}

bool TScriptHandleRegistry::WasGivenOut(ScriptObjectHandle handle) const {
  if (handle < kFirstHandle) return false;
  std::lock_guard guard(lock_);
  return handle < next_;
}

TObject* TScriptHandleRegistry::Find(ScriptObjectHandle handle) const {
  if (handle < kFirstHandle) return nullptr;
  std::lock_guard guard(lock_);
  TObject* const* found = byHandle_.Find(handle);
  return found ? *found : nullptr;
}

ScriptObjectHandle TScriptHandleRegistry::HandleOf(const TObject* object) const {
  std::lock_guard guard(lock_);
  const ScriptObjectHandle* found = byObject_.Find(object);
  return found ? *found : 0;
}

std::string TScriptHandleRegistry::ClassNameOf(ScriptObjectHandle handle) const {
  TObject* object = Find(handle);
  return object ? object->ClassName() : std::string();
}

int TScriptHandleRegistry::Count() const {
  std::lock_guard guard(lock_);
  return int(byHandle_.Size());
}

std::vector<std::string> TScriptHandleRegistry::LiveClassNames() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> names;
  names.reserve(byHandle_.Size());
  byHandle_.ForEach([&](ScriptObjectHandle, TObject* object) { names.push_back(object->ClassName()); });
  return names;
}

TScriptHandleRegistry& ScriptHandles() {
  // Never destroyed: objects held by other statics (a program's script
  // host, a sound collection) withdraw their ids while the process exits,
  // and may be destroyed after any registry that static destruction would
  // have freed first.
  static TScriptHandleRegistry* const registry = new TScriptHandleRegistry;
  return *registry;
}

}  // namespace engine
