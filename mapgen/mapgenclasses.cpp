/*
 * Makes the map-generation classes known to the project, which can then create them by role name.
 */
#include "mapgen/mapgenclasses.h"

#include <memory>

#include "mapgen/castles/wallconstructor.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "mapgen/globalmap/projectdecalsets.h"
#include "mapgen/patterns/patterns.h"
#include "project/roles/projectobjects.h"

namespace engine {

void RegisterMapGenClasses() {
  RegisterProjectObject<TXGlobalMapGenerator>();
  RegisterProjectObject<TXPatternCollection>();
  RegisterProjectObject<TXWallConstructor>();
  RegisterProjectObject<TXMapGenerator>();
  // The name is passed by hand because the class name, TXProjectDecalSetManager, differs from the
  // role it fills.
  RegisterProjectObject("TXDecalSetManager",
                        []() -> std::unique_ptr<TComponent> { return std::make_unique<TXProjectDecalSetManager>(); });
}

}  // namespace engine
