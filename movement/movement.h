// The movement layer as the program installs it: the classes that objects/
// and project/ make through their factories and roles.
#pragma once

namespace engine {

// Installs the working collision interface (movement/collision/), track
// point (movement/track/), path thread (movement/path/), the players'
// groups (movement/groups/), the stretch groups and the players' formation
// logics (movement/stretch/) and the render tree's stretch brush
// (movement/brush/).
// Call once at program start, before the first world or game object is
// made.
void RegisterMovementClasses();

}  // namespace engine
