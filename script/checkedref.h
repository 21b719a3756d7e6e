// Checked references: a reference that does not keep its object alive and
// reads as none once the object is freed. It holds the object's script
// handle and resolves it at each read, so an object freed elsewhere (a
// decal cleared with its map, a game object destroyed by a script) can
// never be reached through it.
#pragma once

#include "script/handles.h"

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

}  // namespace engine
