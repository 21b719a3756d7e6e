#include "project/roles/projectobjects.h"

#include <string>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "base/log.h"
#include "base/tree.h"

namespace engine {

namespace {

using Entry = std::pair<std::string, TXProjectObjectFactory>;

std::vector<Entry>& Registry() {
  static std::vector<Entry> registry;
  return registry;
}

std::vector<Entry>::iterator Find(std::string_view name) {
  auto& r = Registry();
  for (auto it = r.begin(); it != r.end(); ++it)
    if (SameText(it->first, name)) return it;
  return r.end();
}

}  // namespace

void RegisterProjectObject(std::string_view className, TXProjectObjectFactory factory) {
  if (className.empty() || !factory) return;
  auto it = Find(className);
  if (it != Registry().end())
    it->second = factory;
  else
    Registry().emplace_back(std::string(className), factory);
}

void UnregisterProjectObject(std::string_view className) {
  auto it = Find(className);
  if (it != Registry().end()) Registry().erase(it);
}

TXProjectObjectFactory FindProjectObject(std::string_view className) {
  auto it = Find(className);
  return it != Registry().end() ? it->second : nullptr;
}

std::unique_ptr<TComponent> NewProjectObject(std::string_view className) {
  TXProjectObjectFactory factory = FindProjectObject(className);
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

}  // namespace engine
