#include "script/symbols/handles.h"

#include <limits>

#include "base/files/log.h"

namespace engine {

ScriptObjectHandle TScriptHandleRegistry::Register(TObject* object) {
  if (!object) return 0;
  std::lock_guard guard(lock_);
  auto found = byObject_.find(object);
  if (found != byObject_.end()) return found->second;
  if (exhausted_) return 0;
  ScriptObjectHandle handle = next_;
  if (next_ == std::numeric_limits<ScriptObjectHandle>::max()) {
    // Ids are never reused, so the last one closes the sequence.
    exhausted_ = true;
    LogError("Script handles exhausted: later objects are not visible to scripts");
  } else {
    ++next_;
  }
  byHandle_.emplace(handle, object);
  byObject_.emplace(object, handle);
  return handle;
}

void TScriptHandleRegistry::Unregister(const TObject* object) {
  std::lock_guard guard(lock_);
  auto found = byObject_.find(object);
  if (found == byObject_.end()) return;
  byHandle_.erase(found->second);
  byObject_.erase(found);
  withdrawn_.fetch_add(1, std::memory_order_acq_rel);
}

TObject* TScriptHandleRegistry::Find(ScriptObjectHandle handle) const {
  if (handle < kFirstHandle) return nullptr;
  std::lock_guard guard(lock_);
  auto found = byHandle_.find(handle);
  return found == byHandle_.end() ? nullptr : found->second;
}

ScriptObjectHandle TScriptHandleRegistry::HandleOf(const TObject* object) const {
  std::lock_guard guard(lock_);
  auto found = byObject_.find(object);
  return found == byObject_.end() ? 0 : found->second;
}

std::string TScriptHandleRegistry::ClassNameOf(ScriptObjectHandle handle) const {
  TObject* object = Find(handle);
  return object ? object->ClassName() : std::string();
}

int TScriptHandleRegistry::Count() const {
  std::lock_guard guard(lock_);
  return int(byHandle_.size());
}

std::vector<std::string> TScriptHandleRegistry::LiveClassNames() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> names;
  names.reserve(byHandle_.size());
  for (const auto& [handle, object] : byHandle_) names.push_back(object->ClassName());
  return names;
}

TScriptHandleRegistry& ScriptHandles() {
  static TScriptHandleRegistry registry;
  return registry;
}

}  // namespace engine
