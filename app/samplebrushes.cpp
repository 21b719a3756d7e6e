/*
 * Lets a right press in the running game start the game manager's targeting brush, provided the
 * pointer is off the GUI, no stretch or arrow request is open and the cursor mode is a stretch or
 * arrow one.
 */
#include "app/samplebrushes.h"

#include "project/managers/gamemanager.h"
#include "project/project.h"
#include "project/roles/gamelinks.h"

namespace engine::app {

bool StartSampleBrush(TXProject& project, platform::TMouseButton button) {
  if (button != platform::TMouseButton::mbRight || project.Mode() != TXProjectMode::pmRun) return false;
  // Over a GUI control the press is the GUI's.
  if (auto* gui = dynamic_cast<IXGameGuiLink*>(project.GuiBaseControl()); gui && gui->ControlUnderPointer())
    return false;
  TXGameManager& manager = project.GameManager();
  if (manager.HasRequest(grStretch) || manager.HasRequest(grArrow)) return false;
  switch (manager.GUIGameCursor) {
    case TXGameCursor::mgcStretch:
    case TXGameCursor::mgcStretchPointOrObject:
    case TXGameCursor::mgcArrowPoint:
    case TXGameCursor::mgcArrowPointOrObject:
      manager.StartBrush();
      // Asking for the requests again tells whether StartBrush really opened one.
      return manager.HasRequest(grStretch) || manager.HasRequest(grArrow);
    default:
      return false;
  }
}

}  // namespace engine::app
