// Script object handles: the integers scripts hold for engine objects.
//
// A script may pass any integer where a handle is expected, and on Linux a
// bad pointer cannot be examined safely; so a handle is never an address.
// Every object that scripts may name registers here and receives an id from
// one process-wide sequence: ids start at 65535 (above every player and
// group index), are never given out twice in a run, and are withdrawn when
// the object is destroyed. A lookup answers the object only when the id
// denotes a live object of the expected class; anything else, 0 included,
// answers none. Negative values are group and GUI handles, decoded by the
// script host; they never denote a registered object.
//
// Sections: TScriptHandleRegistry | TScriptObjectId
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

// The script-visible identity of an engine object; 0 is none.
using ScriptObjectHandle = int32_t;

class TScriptHandleRegistry {
 public:
  static constexpr ScriptObjectHandle kFirstHandle = 65535;

  // The object's id, registering it with the next id when it has none.
  // 0 for none, or when the run has used every id (logged once).
  ScriptObjectHandle Register(TObject* object);
  // Withdraws the object's id; nothing when it has none.
  void Unregister(const TObject* object);
  // The live object with that id, or none.
  TObject* Find(ScriptObjectHandle handle) const;
  // True for an id this run has given out, whether its object lives or not.
  bool WasGivenOut(ScriptObjectHandle handle) const;
  // The object's id, 0 when it is not registered.
  ScriptObjectHandle HandleOf(const TObject* object) const;
  // How many ids were withdrawn so far. While it stands still no object
  // with an id was freed, so that pointers checked against their handles
  // since are still good (a holder of many checked references checks them
  // again only when it moved).
  uint64_t WithdrawnCount() const { return withdrawn_.load(std::memory_order_acquire); }
  // The live object with that id when it is a T (or derives from T).
  template <class T>
  T* Check(ScriptObjectHandle handle) const {
    return dynamic_cast<T*>(Find(handle));
  }
  // The class name of the object the id denotes, "" for none.
  std::string ClassNameOf(ScriptObjectHandle handle) const;
  int Count() const;
  // Class names of the objects still registered (for leak reports).
  std::vector<std::string> LiveClassNames() const;

 private:
  // A table of keys to values in one array, searched from the key's hash
  // slot onwards; 0 (a null pointer) is no key. A map load registers and
  // withdraws tens of thousands of objects: a node of a standard hash map
  // for each, allocated and freed, and a walk to it at every search, were a
  // twentieth of the load.
  template <class K, class V>
  class TTable {
   public:
    const V* Find(K key) const;
    // key must not be in the table.
    void Insert(K key, V value);
    void Erase(K key);
    size_t Size() const { return count_; }
    template <class F>
    void ForEach(F f) const {
      for (const auto& slot : slots_)
        if (slot.first) f(slot.first, slot.second);
    }

   private:
    size_t Home(K key) const;
    void Grow();
    std::vector<std::pair<K, V>> slots_;  // a power of two, at most half full
    size_t count_ = 0;
  };

  mutable std::mutex lock_;
  TTable<ScriptObjectHandle, TObject*> byHandle_;
  TTable<const TObject*, ScriptObjectHandle> byObject_;
  ScriptObjectHandle next_ = kFirstHandle;
  std::atomic<uint64_t> withdrawn_{0};
  bool exhausted_ = false;
};

// The one registry of the process.
TScriptHandleRegistry& ScriptHandles();

// Shorthands on the process registry.
inline TObject* FindScriptObject(ScriptObjectHandle handle) { return ScriptHandles().Find(handle); }
template <class T>
T* CheckScriptHandle(ScriptObjectHandle handle) {
  return ScriptHandles().Check<T>(handle);
}
inline ScriptObjectHandle ScriptHandleOf(const TObject* object) {
  return object ? ScriptHandles().HandleOf(object) : 0;
}

// A member that gives its object a script id for the object's lifetime:
//   class TXDecal : public TObject { ... TScriptObjectId ScriptId{this}; };
// It registers at construction and withdraws the id when the object is
// destroyed, so a stale id can never reach a freed object.
class TScriptObjectId {
 public:
  explicit TScriptObjectId(TObject* self) : self_(self), handle_(ScriptHandles().Register(self)) {}
  ~TScriptObjectId() { ScriptHandles().Unregister(self_); }
  TScriptObjectId(const TScriptObjectId&) = delete;
  TScriptObjectId& operator=(const TScriptObjectId&) = delete;
  ScriptObjectHandle Handle() const { return handle_; }

 private:
  TObject* self_;  // the object this member belongs to
  ScriptObjectHandle handle_;
};

}  // namespace engine
