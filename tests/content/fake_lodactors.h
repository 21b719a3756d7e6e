// A stand-in LOD actor library for content tests: entries by name that
// count their loads. Actors are opaque here; only their identity is compared.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/classes/classes.h"
#include "content/objectcollection.h"

namespace engine::test {

class FakeLibItem : public ILODActorLibItem {
 public:
  explicit FakeLibItem(std::string file) : file_(std::move(file)) {}
  TXLODActor* GetLODActor() const override { return reinterpret_cast<TXLODActor*>(const_cast<FakeLibItem*>(this)); }
  std::string GetLODActorFileName() const override { return file_; }
  void Request() override { requested = true; }
  bool GetLODActorLoaded() const override { return loaded; }
  void SetLODActorLoaded(bool value) override {
    if (value && !loaded) ++loads;
    if (value) requested = true;
    loaded = value;
  }
  bool loaded = false;
  bool requested = false;
  int loads = 0;

 private:
  std::string file_;
};

class FakeLODActorLibrary : public ILODActorLibrary {
 public:
  ILODActorLibItem* FindLibItem(std::string_view name) override {
    ++lookups;
    for (auto& [key, item] : items)
      if (SameText(key, name)) return &item;
    return nullptr;
  }
  FakeLibItem& Add(const std::string& name, const std::string& file) { return items.emplace(name, file).first->second; }
  std::map<std::string, FakeLibItem> items;
  int lookups = 0;
};

}  // namespace engine::test
