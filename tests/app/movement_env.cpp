// These tests run with the movement classes installed before anything is
// made, as the program installs them at start-up: the sample map's records
// are theirs.
#include "movement/movement.h"

namespace {
[[maybe_unused]] const bool g_installed = (engine::RegisterMovementClasses(), true);
}  // namespace
