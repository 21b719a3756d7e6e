/*
 * Keeps the table from class names to factories that project objects are made from, and the record
 * manager's default record section and delayed freeing. Creation looks the factory up and calls
 * it. RequestDestroy collects script handles in destroyRequests_, which FreeDestroyRequests later
 * empties.
 */
#include "project/roles/projectobjects.h"

#include <string>
#include <utility>

#include "base/classes/nameregistry.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "objects/gameobject.h"
#include "script/symbols/handles.h"

namespace engine {

namespace {

// Built on the first call, so registrations made during static initialization find the table
// ready.
TNameRegistry<TXProjectObjectFactory>& Registry() {
  static TNameRegistry<TXProjectObjectFactory> registry;
  return registry;
}

}  // namespace

void RegisterProjectObject(std::string_view className, TXProjectObjectFactory factory) {
  Registry().Register(className, std::move(factory));
}

void UnregisterProjectObject(std::string_view className) { Registry().Unregister(className); }

TXProjectObjectFactory FindProjectObject(std::string_view className) { return Registry().Lookup(className); }

std::unique_ptr<TComponent> NewProjectObject(std::string_view className) {
  TXProjectObjectFactory factory = FindProjectObject(className);
  // An unregistered name gives a null factory, which must not be called.
  return factory ? factory() : nullptr;
}

void LogRefusedProjectObject(std::string_view className, const TComponent& object, std::string_view roleName) {
  LogError("The class registered as " + std::string(className) + " (" + object.ClassName() + ") is no " +
           std::string(roleName) + ": a stand-in takes its place");
}

}  // namespace engine

namespace engine {

void IXRecordManager::WriteRecordSection(TStream& stream) {
  TKRTParserStruct node;
  node.WriteBinary(stream);
  stream.WriteValue<double>(0);
  StreamWriteZeros(stream, 108);
  stream.WriteValue<int32_t>(0);
}

int32_t IXRecordManager::RequestDestroy(TXGameObject* object) {
  if (!object) return 0;
  // An object may die before its turn, so its handle is kept and looked up again instead of a
  // pointer that could dangle.
  const int32_t handle = object->ScriptId.Handle();
  // Requests for A, B, A return 1, 2, 1.
  for (size_t i = 0; i < destroyRequests_.size(); ++i)
    if (destroyRequests_[i] == handle) return int32_t(i + 1);
  destroyRequests_.push_back(handle);
  return int32_t(destroyRequests_.size());
}

void IXRecordManager::FreeDestroyRequests() {
  // A destructor may run a state that asks again: those wait for the next
  // frame step.
  std::vector<int32_t> requests;
  // Requests added by a destructor go to the emptied member, so they cannot invalidate this loop's
  // iterators.
  requests.swap(destroyRequests_);
  for (int32_t handle : requests) delete CheckScriptHandle<TXGameObject>(handle);
  // The list's storage comes back when nobody asked meanwhile: a frame's
  // requests then take no new list.
  if (destroyRequests_.empty()) {
    // Drops the handled entries but keeps the capacity that the swap hands back.
    requests.clear();
    destroyRequests_.swap(requests);
  }
}

}  // namespace engine
