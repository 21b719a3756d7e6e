// The camera family ("RegisterCameraFunctions", the first family
// registered): scripts steer the game camera (where it looks, how it moves
// and springs back, what it follows and marks, its limits, lens and fog,
// how the mouse drives it), keep named views (presets) and fly the camera
// along tracks for cut scenes.
//
// Every row acts on the bound project's main camera, its camera list, its
// game manager, its space partition or its map's camera tracks. Without a
// project (scripts run without one in tests and in the resource's load
// script), or when the part is missing, a row does nothing and answers its
// default (0, False, 0.0, '', or -1 where its row says so), var
// parameters as they were. The two lens conversions need nothing.
//
// One table of 146 rows in registration order; the routines live by topic
// in control.cpp, views.cpp and tracks.cpp.
#pragma once

#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXCamera;
class TXCameraList;
class TXCameraTrackList;
class TXGameManager;
}  // namespace engine

namespace engine::scriptapi {

// The bound project's game manager; none without a project.
TXGameManager* ScriptGameManager();

TApiTable CameraRows();
std::vector<TApiTable> CameraTables();

}  // namespace engine::scriptapi
