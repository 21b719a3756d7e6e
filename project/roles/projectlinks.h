// What the project asks of the scene objects of the in-game GUI that the
// render tree creates by class name (GUI root, progress bar, cursor layer,
// group data viewer, arrow and stretch brushes, pattern mask) and of the
// editor brush the edit manager creates by class name. The GUI subsystem's
// classes implement the role they play; the project finds it with a
// dynamic_cast and skips the step when an object lacks it or its class is
// not registered (the render tree's slot is then empty).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "project/roles/edittypes.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TComponent;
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
  // The states named by "SetGUIEventStateOnUpdateGUI" (after a map was
  // loaded or generated in pmRun) and "SetGUIEventStateOnAfterFullLoadMap"
  // (after a map file's sections were read).
  virtual void RunUpdateGUIState() {}
  virtual void RunAfterFullLoadState() {}
  // Its state machine runs the state of that name.
  virtual void RunStateByName(const std::string& /*name*/) {}
  // A LAN event (the script constants leReady .. leLocalSrvList, or the
  // session's own code) with its member's id or the end's reason.
  virtual void LanEvent(int32_t /*code*/, int32_t /*tag*/) {}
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
  // Cleared, given steps of these weights (percent of the whole) and shown;
  // its look from lookFile when that is not empty.
  virtual void ShowSteps(const std::vector<int32_t>& /*weights*/, const std::string& /*lookFile*/) {}
  // A step's share done, 0..100; True when the display changed.
  virtual int32_t StepPercent(int32_t /*step*/) const { return 0; }
  virtual bool SetStepPercent(int32_t /*step*/, int32_t /*percent*/) { return false; }
  // Hidden (its show count decremented).
  virtual void HideSteps() {}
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

// The editor brush ("TXEditorBrush"): the transform handles drawn around
// the editor's selection, which move or turn the selected objects.
class IXEditorBrushLink {
 public:
  virtual ~IXEditorBrushLink() = default;
  // Its switches as the editor wants them: one frame for the whole
  // selection, the objects' own axes, boxes shown, the move handles.
  virtual void SetEditorSwitches() = 0;
  // Every target goes.
  virtual void Clear() = 0;
  // A target, once; it goes when the object is freed.
  virtual void AddObject(TComponent* object) = 0;
  // The handle under client pixel (x, y) becomes the pick; False when none.
  virtual bool PickAt(int32_t x, int32_t y) = 0;
  virtual const TXEditorBrushPick& Pick() const = 0;
  // A drag of the handle: the targets' places relative to the handle's
  // centre are remembered; then the targets move so that the centre lies at
  // a world point, or turn about a world axis by an angle (radians) from
  // where the drag began.
  virtual void BeginDrag(const TXEditorBrushPick& pick) = 0;
  virtual void MoveTo(const TXEditorBrushPick& pick, const TVec3f& point) = 0;
  virtual void Rotate(const TXEditorBrushPick& pick, const TVec3f& axis, float angle) = 0;
  virtual void EndDrag(const TXEditorBrushPick& pick) = 0;
};

// The editor's pattern mask ("TXPatternMask"): one byte per map cell, rows
// along world z and columns along world x.
class IXPatternMaskLink {
 public:
  virtual ~IXPatternMaskLink() = default;
  // Cells outside the mask are ignored.
  virtual void SetCell(int32_t row, int32_t col, uint8_t value) = 0;
  // The mask's size (0 x 0 until the mask has one) and every cell back to
  // 0.
  virtual int32_t RowCount() const { return 0; }
  virtual int32_t ColCount() const { return 0; }
  virtual void Clear() {}
  // The cell under world point (x, z): column Floor(x) + columns div 2, row
  // Floor(z) + rows div 2 (not clamped).
  virtual void CornerToCell(const TVec3f& point, int32_t& col, int32_t& row) const = 0;
  // Flood fill from the cell under world point (x, z), within the fill
  // rectangle.
  virtual void FillAt(float x, float z) = 0;
  // The fill rectangle, also drawn as the highlight: the world points (x,
  // -z) of the two corners.
  virtual void SetFillRect(const TVec3f& from, const TVec3f& to) = 0;
};

}  // namespace engine
