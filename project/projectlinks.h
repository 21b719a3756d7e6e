// What the project asks of the scene objects of the in-game GUI that the
// render tree creates by class name (GUI root, progress bar, cursor layer,
// group data viewer, arrow and stretch brushes). The GUI subsystem's
// classes implement the role they play; the project finds it with a
// dynamic_cast and skips the step when an object lacks it or its class is
// not registered (the render tree's slot is then empty).
#pragma once

#include <cstdint>
#include <string>

#include "project/projectobjects.h"

namespace engine {

class TXMaterialLibraryInterface;
class TXProject;
class TXViewer;

// The GUI root ("TXBaseControl").
class IXGuiRootLink {
 public:
  virtual ~IXGuiRootLink() = default;
  virtual void SetProject(TXProject* project) = 0;
  // The states named by "SetGUIEventStateOnCreateGUI" and
  // "SetGUIEventStateOnDestroyGUI" (nothing when unnamed).
  virtual void RunCreateGUIState() = 0;
  virtual void RunDestroyGUIState() = 0;
  // Its layers take the scene buffer's size.
  virtual void ResizeLayers(int32_t width, int32_t height) = 0;
  // A new layout after the main window changed its size.
  virtual void LayoutAfterResize() = 0;
};

// The loading screen ("TXProgressBar").
class IXProgressBarLink {
 public:
  virtual ~IXProgressBarLink() = default;
  virtual void SetProject(TXProject* project) = 0;
};

// The cursor drawn in the scene ("TXCursorLayer").
class IXCursorLayerLink {
 public:
  virtual ~IXCursorLayerLink() = default;
  virtual void SetViewer(TXViewer* viewer) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  // Client pixels of the view.
  virtual void SetCursorPosition(int32_t x, int32_t y) = 0;
  // The cursor of the collection shown.
  virtual void SetCursorIndex(int32_t index) { (void)index; }
};

// The arrow and stretch brushes ("TXArrowBrush", "TXStretchBrush") and the
// group data viewer: they draw with the resource's brush materials.
class IXBrushMaterialLink {
 public:
  virtual ~IXBrushMaterialLink() = default;
  virtual void SetMaterialLibrary(TXMaterialLibraryInterface* library) = 0;
};

// GUI scene objects that read their look from a file: the minimap
// ("TXMiniMap"), the GUI root and the arrow and stretch brushes.
class IXFileLoadLink {
 public:
  virtual ~IXFileLoadLink() = default;
  virtual void LoadFromFile(const std::string& fileName) = 0;
};

// The group data viewer ("TXGroupDataViewer").
class IXGroupDataViewerLink : public IXBrushMaterialLink {
 public:
  // Every marker goes.
  virtual void ClearAll() = 0;
  virtual void SetGroundHeight(TXGroundHeightEvent height) = 0;
};

}  // namespace engine
