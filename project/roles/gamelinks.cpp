#include "project/roles/gamelinks.h"

#include <utility>

namespace engine {

namespace {
TXStretchGroupsFactory& StretchFactory() {
  static TXStretchGroupsFactory factory;
  return factory;
}
}  // namespace

void SetStretchGroupsFactory(TXStretchGroupsFactory factory) { StretchFactory() = std::move(factory); }

std::unique_ptr<IXStretchGroups> NewStretchGroups() {
  std::unique_ptr<IXStretchGroups> groups;
  if (StretchFactory()) groups = StretchFactory()();
  return groups ? std::move(groups) : std::make_unique<IXStretchGroups>();
}

}  // namespace engine
