// Start-up registration of the effect families: the effect classes with the
// collection item registry (streams and scripts create them by class name)
// and the renderers with the scene-object class registry (the render tree
// makes one of each family by name); the game's effect collection and
// template library with the project objects the resource configuration
// makes by class name.
#pragma once

namespace engine {

// A second call does nothing.
void RegisterEffectClasses();
// Unregisters them again (at shutdown, or for a test).
void UnregisterEffectClasses();

}  // namespace engine
