// The brush tests run with the movement classes installed, as the program
// installs them at start-up.
#include "movement/movement.h"

namespace {
[[maybe_unused]] const bool g_installed = (engine::RegisterMovementClasses(), true);
}  // namespace
