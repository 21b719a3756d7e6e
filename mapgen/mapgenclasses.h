// The map-generation classes the project creates by role name: the global
// map generator ("TXGlobalMapGenerator"), the project's decal-set manager
// ("TXDecalSetManager"), the pattern collection ("TXPatternCollection"), the
// wall constructor ("TXWallConstructor") and the map generator
// ("TXMapGenerator"). Registered once at program start, before the project
// is created.
#pragma once

namespace engine {

void RegisterMapGenClasses();

}  // namespace engine
