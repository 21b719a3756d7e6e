// These tests run with the movement and behaviour classes installed before
// anything is made, as the program installs them at start-up: the sample
// map's records are theirs (the barrels keep their behaviours there).
#include "behaviours/behaviourclasses.h"
#include "movement/movement.h"

namespace {
[[maybe_unused]] const bool g_installed =
    (engine::RegisterMovementClasses(), engine::RegisterBehaviourTableClasses(), true);
}  // namespace
