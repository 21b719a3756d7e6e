// Values kept by class name, for the registries of factories that create
// objects by the names files and scripts give (the scene-object classes,
// the project's objects). Names compare ignoring ASCII case; a second
// registration of a name replaces the first, and entries keep the order
// they were first registered in.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

template <class Value>
class TNameRegistry {
 public:
  using Entry = std::pair<std::string, Value>;

  TNameRegistry() = default;
  TNameRegistry(std::initializer_list<Entry> entries) : entries_(entries) {}

  // An empty name or an empty value registers nothing.
  void Register(std::string_view name, Value value) {
    if (name.empty() || !value) return;
    if (auto it = Find(name); it != entries_.end())
      it->second = std::move(value);
    else
      entries_.emplace_back(std::string(name), std::move(value));
  }
  void Unregister(std::string_view name) {
    if (auto it = Find(name); it != entries_.end()) entries_.erase(it);
  }
  // The value of that name; an empty value when it is not registered.
  Value Lookup(std::string_view name) const {
    for (const Entry& entry : entries_)
      if (SameText(entry.first, name)) return entry.second;
    return Value{};
  }

 private:
  typename std::vector<Entry>::iterator Find(std::string_view name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (SameText(it->first, name)) return it;
    return entries_.end();
  }

  std::vector<Entry> entries_;
};

}  // namespace engine
