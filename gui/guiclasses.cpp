#include "gui/guiclasses.h"

#include "gui/brushes/arrowbrush.h"
#include "gui/brushes/editorbrush.h"
#include "gui/controls/background.h"
#include "gui/controls/button.h"
#include "gui/controls/cameracontrol.h"
#include "gui/controls/editcontrol.h"
#include "gui/controls/listbox.h"
#include "gui/controls/pagecontrol.h"
#include "gui/controls/scroll.h"
#include "gui/cursors/cursors.h"
#include "gui/guiresources.h"
#include "gui/hud/grouphud.h"
#include "gui/layers/layer.h"
#include "gui/minimap/minimap.h"
#include "gui/overlays/debugoverlays.h"
#include "gui/overlays/groupdataviewer.h"
#include "gui/progress/progressbar.h"
#include "gui/root/basecontrol.h"
#include "project/roles/projectobjects.h"
#include "scene/gui/guistate.h"
#include "scene/sceneclasses.h"

namespace engine {

void RegisterGuiClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterProjectObject<TXGuiResources>();
  RegisterProgramGuiClass<TXButton>();
  RegisterProgramGuiClass<TXGuiHScroll>();
  RegisterProgramGuiClass<TXGuiVScroll>();
  RegisterProgramGuiClass<TXGuiLayer>();
  RegisterProgramGuiClass<TXGUICameraControl>();
  RegisterProgramGuiClass<TXEditControl>();
  RegisterProgramGuiClass<TXGuiListBox>();
  RegisterProgramGuiClass<TXGuiComboBox>();
  RegisterProgramGuiClass<TXGuiPageControl>();
  RegisterProgramGuiClass<TXGuiBackground>();
  RegisterProgramGuiClass<TXGroupHUDCollection>();
  // The render tree makes the GUI root, the loading screen, the cursor
  // layer, the minimap, the aiming arrow and the group data overlay by
  // name.
  RegisterSceneObjectClass<TXBaseControl>();
  RegisterSceneObjectClass<TXProgressBar>();
  RegisterSceneObjectClass<TXCursorLayer>();
  RegisterMiniMapClass();
  RegisterSceneObjectClass<TXArrowBrush>();
  RegisterSceneObjectClass<TXGroupDataViewer>();
  // The world viewer, pattern mask and AI-region viewer the render tree
  // makes by name, and the editor's gizmo the edit manager makes.
  RegisterDebugOverlayClasses();
  RegisterEditorBrushClass();
  SetGuiRootCollectionsSource([](const TXResource& resource) {
    TXGuiRootCollections collections;
    if (TXGuiResources* resources = ResourceGuiResources(resource)) {
      collections.Buttons = &resources->ButtonCollection();
      collections.Fonts = &resources->FontCollection();
      collections.WideFonts = &resources->WideFontCollection();
    }
    return collections;
  });
}

}  // namespace engine
