// The bound project's resource as the rows reach it: through the project,
// or through a project link that offers its text tables (tests give their
// own).
#pragma once

namespace engine {
class TXLocaleTableList;
class TXResource;
}  // namespace engine

namespace engine::scriptapi {

// A project link that also offers the resource's text tables (the project
// does, through TXProject).
class IScriptTextTables {
 public:
  virtual ~IScriptTextTables() = default;
  virtual TXResource* ScriptResource() const = 0;
};

// The resource of the bound project; none without one.
TXResource* BoundResource();
// Its locale tables; none without a resource.
TXLocaleTableList* ScriptLocaleTables();

}  // namespace engine::scriptapi
