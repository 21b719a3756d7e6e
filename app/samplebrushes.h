// The sample's own start of a command's brush, where a game's GUI script
// would call GameManagerStartBrush: in the running
// game, a right press on the world while the chosen command waits for its
// target starts the targeting there, so that a Move is dragged as a
// stretch line and a Face aimed as an arrow until the button is let go.
#pragma once

#include "platform/window.h"

namespace engine {
class TXProject;
}  // namespace engine

namespace engine::app {

// True when the press started the game manager's brush.
bool StartSampleBrush(TXProject& project, platform::TMouseButton button);

}  // namespace engine::app
