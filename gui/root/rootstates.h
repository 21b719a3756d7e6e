// The events of the GUI root that run a state named in its setup file.
//
// One list names each of them once: the field of TXBaseControl that holds
// the state's name, and the setup file's key for it. The list makes the
// fields, the enumeration TXGuiRootState (in the same order) and the
// enumeration's name table, which is the keys: EnumToName gives the key of
// an event, and TXBaseControl::EventStateName the field that an event
// indexes.
#pragma once

#include <cstdint>

#include "base/files/gametypes.h"

namespace engine {

// X(field, "setup key"), in the order the setup file's reader takes them.
// The keys are the fields' names, except the after-save one's.
#define ENGINE_GUI_ROOT_STATES(X)                           \
  X(StateCreateGUI, "StateCreateGUI")                       \
  X(StateDestroyGUI, "StateDestroyGUI")                     \
  X(StateUpdateGUI, "StateUpdateGUI")                       \
  X(StateOnPressGUI, "StateOnPressGUI")                     \
  X(StateOnUnPressGUI, "StateOnUnPressGUI")                 \
  X(StateOnClickGUI, "StateOnClickGUI")                     \
  X(StateOnMouseEnterGUI, "StateOnMouseEnterGUI")           \
  X(StateOnMouseLeaveGUI, "StateOnMouseLeaveGUI")           \
  X(StateOnMouseMove, "StateOnMouseMove")                   \
  X(StateOnMouseDown, "StateOnMouseDown")                   \
  X(StateOnMouseUp, "StateOnMouseUp")                       \
  X(StateOnProcessSelection, "StateOnProcessSelection")     \
  X(StateOnBeginSelection, "StateOnBeginSelection")         \
  X(StateOnEndSelection, "StateOnEndSelection")             \
  X(StateOnCameraRotate, "StateOnCameraRotate")             \
  X(StateOnCameraDistance, "StateOnCameraDistance")         \
  X(StateOnCmdExecute, "StateOnCmdExecute")                 \
  X(StateOnBeforeCmdExecute, "StateOnBeforeCmdExecute")     \
  X(StateOnBeforeSWallProcess, "StateOnBeforeSWallProcess") \
  X(StateProgressGUI, "StateProgressGUI")                   \
  X(StateOnPressMiniMap, "StateOnPressMiniMap")             \
  X(StateResizeGUI, "StateResizeGUI")                       \
  X(StateOnKeyDown, "StateOnKeyDown")                       \
  X(StateOnHintGUI, "StateOnHintGUI")                       \
  X(StateOnChange, "StateOnChange")                         \
  X(StateOnLanChange, "StateOnLanChange")                   \
  X(StateOnGUIHookEvent, "StateOnGUIHookEvent")             \
  X(StateOnBeforeLoadMap, "StateOnBeforeLoadMap")           \
  X(StateOnAfterLoadMap, "StateOnAfterLoadMap")             \
  X(StateOnAfterFullLoadMap, "StateOnAfterFullLoadMap")     \
  X(StateOnBeforeSaveMap, "StateOnBeforeSaveMap")           \
  X(StateOnAfterSaveMap, "FStateOnAfterSaveMap")            \
  X(StateOnMouseWheel, "StateOnMouseWheel")

#define ENGINE_GUI_ROOT_STATE_VALUE(field, key) field,
#define ENGINE_GUI_ROOT_STATE_KEY(field, key) key,
enum class TXGuiRootState : uint8_t { ENGINE_GUI_ROOT_STATES(ENGINE_GUI_ROOT_STATE_VALUE) };
inline constexpr int32_t GuiRootStateCount = 33;
ENGINE_ENUM_NAMES(TXGuiRootState, GuiRootStateCount, ENGINE_GUI_ROOT_STATES(ENGINE_GUI_ROOT_STATE_KEY))
#undef ENGINE_GUI_ROOT_STATE_KEY
#undef ENGINE_GUI_ROOT_STATE_VALUE

}  // namespace engine
