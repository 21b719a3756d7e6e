// The movement layer as the program installs it: the classes that objects/
// and project/ make through their factories and roles.
#pragma once

namespace engine {

// Installs the working collision interface (movement/collision/), track
// point (movement/track/), path thread (movement/path/) and the players'
// groups (movement/groups/). Call once
// at program start, before the first world or game object is made.
void RegisterMovementClasses();

}  // namespace engine
