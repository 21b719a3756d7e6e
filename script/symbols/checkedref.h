// Checked references: a reference that does not keep its object alive and
// reads as none once the object is freed. It holds the object's script
// handle and resolves it at each read, so an object freed elsewhere (a
// decal cleared with its map, a game object destroyed by a script) can
// never be reached through it.
#pragma once

#include <cstdint>
#include <vector>

#include "script/symbols/handles.h"

namespace engine {

// An object without a script handle cannot be held (the reference stays
// none); a handle that names an object of another class reads as none.
template <class T>
class TXCheckedRef {
 public:
  TXCheckedRef() = default;
  explicit TXCheckedRef(const TObject* object) { Set(object); }
  void Set(const TObject* object) { handle_ = ScriptHandleOf(object); }
  // Takes a handle as it stands; Get answers none unless it names a live T.
  void SetHandle(ScriptObjectHandle handle) { handle_ = handle; }
  void Clear() { handle_ = 0; }
  T* Get() const { return handle_ ? CheckScriptHandle<T>(handle_) : nullptr; }
  ScriptObjectHandle Handle() const { return handle_; }

 private:
  ScriptObjectHandle handle_ = 0;
};

// A list of references by identity: every entry keeps its object's script
// handle beside the pointer, and an entry whose object was freed reads as
// none (its place stays, so later indexes do not move). The pointers are
// checked again only after the registry withdrew a handle, so reading a
// long list costs no lookups while nothing is freed. Main thread only.
template <class T>
class TXCheckedList {
 public:
  int32_t Count() const { return int32_t(entries_.size()); }
  // nullptr outside 0..Count-1 and for an object that is gone.
  T* Get(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    Check();
    return entries_[size_t(index)].Live;
  }
  // Appends object under its handle (an object without one reads as gone
  // once any handle is withdrawn).
  void Add(T* object, ScriptObjectHandle handle) {
    Check();
    entries_.push_back({object, handle});
  }
  // Whether a live entry is object.
  bool Contains(const T* object) const {
    if (!object) return false;
    Check();
    for (const TEntry& e : entries_)
      if (e.Live == object) return true;
    return false;
  }
  void Clear() { entries_.clear(); }

 private:
  struct TEntry {
    T* Live;  // not owned; nullptr once the object is gone
    ScriptObjectHandle Handle;
  };
  void Check() const {
    const uint64_t withdrawn = ScriptHandles().WithdrawnCount();
    if (withdrawn == checkedAt_) return;
    for (TEntry& e : entries_)
      if (e.Live && !ScriptHandles().Find(e.Handle)) e.Live = nullptr;
    checkedAt_ = withdrawn;
  }
  mutable std::vector<TEntry> entries_;
  mutable uint64_t checkedAt_ = 0;
};

}  // namespace engine
