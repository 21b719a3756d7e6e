// The map-generation classes the project creates by role name: the global
// map generator ("TXGlobalMapGenerator") and the project's decal-set
// manager ("TXDecalSetManager"). Registered once at program start, before
// the project is created.
#pragma once

namespace engine {

void RegisterMapGenClasses();

}  // namespace engine
