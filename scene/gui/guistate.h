// What the GUI controls of one scene share: the root that hears GUI
// events, the hover and focused controls, the drag state, the scissor
// stack, the classes that layer files and scripts create by name, the pool
// that batches image quads per material, and the cache of hit masks.
//
// Sections:
//   TRect, TKRTGuiEventKind     screen rectangles, GUI event kinds
//   TKRTGuiHitMask              a bitmap's non-black pixels as hit flags
//   TKRTInstancePoolCollection  controls collected per library material
//   TKRTGuiState                the shared state of one scene
//
// One state per scene, reached from a control through its scene
// (GuiStateOf), so that two scenes never share a hover or focused control.
// The state is a component of the scene: made on first use, freed with the
// scene after its object tree.
//
// Ownership: the state owns its pool items and its hit masks (masks live
// until the state goes; controls only point to them). The root, hover,
// focused and pooled controls are only pointed to; a GUI control that is
// freed clears every reference to itself (ControlFreed).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/gametypes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTBaseGui;
class TKRTBaseGuiControl;
class TKRTLibMaterial;
class TKRTScene;

// A screen rectangle in viewport pixels (top-left origin); Right and Bottom
// lie just outside it.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
};
// What a control without a place on screen reports.
inline constexpr TRect EmptyGuiRect{0, 0, -1, -1};
// The overlap of a and b; EmptyGuiRect when they do not overlap.
TRect IntersectGuiRect(const TRect& a, const TRect& b);

enum class TKRTGuiEventKind : uint8_t {
  geNone,
  geMouseDown,
  geMouseUp,
  geClick,
  geMouseEnter,
  geMouseLeave,
  geMouseWheel,
  geKeyDown,
  geKeyUp,
  geKeyRepeat,
  geSelect,
  geScroll
};
ENGINE_ENUM_NAMES(TKRTGuiEventKind, 12, "geNone", "geMouseDown", "geMouseUp", "geClick", "geMouseEnter", "geMouseLeave",
                  "geMouseWheel", "geKeyDown", "geKeyUp", "geKeyRepeat", "geSelect", "geScroll")

// ---------------------------------------------------------------------------
// TKRTGuiHitMask

// Largest side a hit-mask bitmap may have: a mask covers part of the screen.
inline constexpr int32_t MaxGuiHitMaskSide = 4096;

class TKRTGuiHitMask {
 public:
  int32_t Width = 0, Height = 0;
  std::string FileName;

  // Reads a Windows bitmap: every pixel that is not black is a hit.
  // Width and Height are set last. A missing file, a file that is no
  // bitmap or a side above MaxGuiHitMaskSide raises (nothing is allocated
  // for a refused size).
  void LoadFromFile(const std::string& fileName);
  // False outside 0 .. Width - 1, 0 .. Height - 1.
  bool Test(int32_t x, int32_t y) const;

 private:
  std::vector<uint8_t> hits_;  // row by row, one flag per pixel
};

// ---------------------------------------------------------------------------
// TKRTInstancePoolCollection

struct TKRTInstancePoolItem {
  TKRTLibMaterial* Material = nullptr;  // not owned
  std::vector<TKRTBaseGui*> Controls;   // not owned; emptied per collection
};

class TKRTInstancePoolCollection {
 public:
  bool Collecting = false;
  // Empties every item's list (items and their storage stay), then
  // Collecting := true.
  void BeginCollect();
  void EndCollect() { Collecting = false; }
  // Appends control to the item of material, searched from the last item;
  // a new item when none.
  void Add(TKRTLibMaterial* material, TKRTBaseGui* control);
  // Frees every item.
  void Clear() { items_.clear(); }
  // Forgets a control that goes away.
  void Remove(TKRTBaseGui* control);
  std::vector<TKRTInstancePoolItem>& Items() { return items_; }

 private:
  std::vector<TKRTInstancePoolItem> items_;
};

// ---------------------------------------------------------------------------
// TKRTGuiState

class TKRTGuiState final : public TComponent {
 public:
  ENGINE_CLASS(TKRTGuiState)
  // The GUI classes of the scene layer are registered from the start.
  explicit TKRTGuiState(TComponent* owner = nullptr);
  ~TKRTGuiState() override;

  TKRTBaseGuiControl* Root = nullptr;          // hears NotifyGuiEvent; not owned
  TKRTBaseGuiControl* HoverControl = nullptr;  // under the mouse, or capturing it
  TKRTBaseGuiControl* FocusedControl = nullptr;
  bool Dragging = false;
  int32_t DragOffsetX = 0, DragOffsetY = 0;
  // The scissor stack (see TKRTBaseGui::PushGuiClipRect).
  int32_t ClipDepth = 0;
  TRect ClipRect{};
  // GL's scissor box and switch before the outermost push.
  int32_t SavedScissorBox[4] = {};
  bool SavedScissorTest = false;
  // The viewport the controls are laid out in: set by the outermost
  // control of each 2-D pass and by UpdateLayout from the scene's buffer.
  int32_t ViewportWidth = 0, ViewportHeight = 0;
  TKRTInstancePoolCollection InstancePool;

  // --- Classes by name (the name compared without regard to case; a
  // later registration of a name replaces the earlier). A name this state
  // does not know is looked up in the program's GUI classes (below).
  void RegisterGuiClass(std::string_view name, TKRTSceneObjectClass objectClass);
  template <class T>
  void RegisterGuiClass() {
    RegisterGuiClass(T::StaticClassName(), &T::NewObject);
  }
  TKRTSceneObjectClass FindGuiClass(std::string_view name) const;

  // --- Hit masks by file name (case ignored). The cached mask; else nil
  // for an empty name or a file that does not exist (nothing cached); else
  // the file is read once and cached. A file that cannot be read raises
  // and leaves nothing cached, so the next control naming it tries again.
  TKRTGuiHitMask* GetHitMask(const std::string& fileName);
  int32_t HitMaskCount() const { return int32_t(hitMasks_.size()); }

  // A GUI control goes away: every reference to it is cleared.
  void ControlFreed(TKRTBaseGui* control);

 private:
  std::map<std::string, TKRTSceneObjectClass> classes_;              // by lower-case name
  std::map<std::string, std::unique_ptr<TKRTGuiHitMask>> hitMasks_;  // by lower-case name
};

// The GUI classes of the layers above the scene (buttons, layers, ...),
// which every scene's state knows: registered once at program start, the
// name compared without regard to case, a later registration replacing
// the earlier.
void RegisterProgramGuiClass(std::string_view name, TKRTSceneObjectClass objectClass);
template <class T>
void RegisterProgramGuiClass() {
  RegisterProgramGuiClass(T::StaticClassName(), &T::NewObject);
}

// The scene's GUI state, made on first use.
TKRTGuiState& GuiStateOf(TKRTScene& scene);
// The scene's GUI state when it has one.
TKRTGuiState* FindGuiState(const TKRTScene& scene);

}  // namespace engine
