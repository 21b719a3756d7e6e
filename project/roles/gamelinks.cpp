/*
 * Holds one replaceable factory each for stretch groups and formation logics, shared by the whole
 * program; a newly set factory affects only later New calls.
 */
#include "project/roles/gamelinks.h"

#include <utility>

namespace engine {

namespace {
// Built on first use, so a registration during another file's static initialisation still finds a
// constructed, empty factory.
TXStretchGroupsFactory& StretchFactory() {
  static TXStretchGroupsFactory factory;
  return factory;
}
TXFormationLogicFactory& LogicFactory() {
  static TXFormationLogicFactory factory;
  return factory;
}
}  // namespace

void SetStretchGroupsFactory(TXStretchGroupsFactory factory) { StretchFactory() = std::move(factory); }
const TXStretchGroupsFactory& StretchGroupsFactory() { return StretchFactory(); }

std::unique_ptr<IXStretchGroups> NewStretchGroups() {
  std::unique_ptr<IXStretchGroups> groups;
  // Calling an empty std::function throws, hence the test before the call.
  if (StretchFactory()) groups = StretchFactory()();
  return groups ? std::move(groups) : std::make_unique<IXStretchGroups>();
}

void SetFormationLogicFactory(TXFormationLogicFactory factory) { LogicFactory() = std::move(factory); }

std::unique_ptr<IXFormationLogic> NewFormationLogic(TXFormationLogicKind kind) {
  std::unique_ptr<IXFormationLogic> logic;
  if (LogicFactory()) logic = LogicFactory()(kind);
  // A null from the factory also ends here, so callers always get an object.
  return logic ? std::move(logic) : std::make_unique<IXFormationLogic>();
}

}  // namespace engine
