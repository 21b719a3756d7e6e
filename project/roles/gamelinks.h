// What the game manager asks of the in-game GUI (the GUI root with its
// command panel and minimap, the arrow and stretch brushes) and of the
// movement code's stretch orders (stretch groups and formation logics).
// Those subsystems live above this folder: their classes implement these
// roles. The GUI root and the brushes are the render tree's scene objects,
// found with a dynamic_cast; the stretch groups are made by the factory the
// movement code registers (SetStretchGroupsFactory).
//
// Without them the game manager takes stand-ins: a GUI with no control, no
// minimap and no buttons that confirms every command, and stretch groups
// that hold no group.
//
// Sections: IXGameGuiLink | brushes | stretch orders
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "platform/window.h"

namespace engine {

class TXCmd;
class TXGroup;
class TXPlayer;

// ---------------------------------------------------------------------------
// IXGameGuiLink

// What the GUI root is told (Value as given with each).
enum class TXGameGuiNotice : uint8_t {
  gnSelectionBegun,     // the first selection hold
  gnSelectionChanged,   // the picked set changed
  gnClickOrBox,         // a selection was applied; Value 1 click, 0 box
  gnStretchStarted,     // a stretch order has its groups
  gnDistanceChanged,    // the camera's elastic distance was set
  gnCameraRotated,      // the camera turned
  gnKeyboardChanged,    // the keyboard state changed
  gnCommandDone,        // the command ran
  gnCommandStateReset,  // the manager was reset
  gnRunModeEntered,     // the project entered pmRun
  gnWorldButtonDown,    // a press on the world; Value the virtual key
  gnWorldButtonUp,      // its release; Value the virtual key
};

// The minimap events: press, move, release.
inline constexpr int32_t MiniMapPress = -1, MiniMapMove = 0, MiniMapRelease = 1;

class IXGameGuiLink {
 public:
  virtual ~IXGameGuiLink() = default;
  // The input, first to the GUI (client pixels).
  virtual void GuiMouseMove(platform::TShiftState shift, int32_t x, int32_t y) = 0;
  virtual void GuiMouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y) = 0;
  virtual void GuiMouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y) = 0;
  virtual void GuiMouseWheel(platform::TShiftState shift, int32_t delta, int32_t x, int32_t y) = 0;
  virtual void GuiKeyDown(uint16_t key, platform::TShiftState shift) = 0;
  virtual void GuiKeyUp(uint16_t key, platform::TShiftState shift) = 0;
  // A move while a brush runs: to the captured control when it is visible,
  // then the pointer-tracking step.
  virtual void GuiCapturedMouseMove(platform::TShiftState shift, int32_t x, int32_t y) = 0;
  // Whether a visible control is under the pointer.
  virtual bool ControlUnderPointer() const = 0;
  virtual bool MiniMapUnderPointer() const = 0;
  // code MiniMapPress / Move / Release; button in the low byte and the
  // shift state in the high byte; the screen point the minimap turns into
  // its map point.
  virtual void MiniMapEvent(int32_t code, int32_t button, int32_t x, int32_t y) = 0;
  // The cursor of the control under the pointer (-1 when it has none or
  // there is none), the root's cursor and its default cursor.
  virtual int32_t ControlCursor() const = 0;
  virtual int32_t RootCursor() const = 0;
  virtual int32_t DefaultCursor() const = 0;
  virtual void Notify(TXGameGuiNotice notice, int32_t value) = 0;
  // Whether the command may run now.
  virtual bool ConfirmCommand(TXCmd* command) = 0;
  // The command panel: every button loses its text; or the buttons go back
  // to the pool (texts cleared) and each command gets a pool button (or a
  // new one) bound to it, whose click calls onClick with the command.
  virtual void ClearCommandButtons() = 0;
  virtual void BindCommandButtons(const std::vector<TXCmd*>& commands, std::function<void(TXCmd*)> onClick) = 0;
};

// ---------------------------------------------------------------------------
// Brushes ("TXArrowBrush", "TXStretchBrush")

// The ground height under a world point, asked with (x, -z) as the
// brushes' own height callbacks are.
using TXBrushHeightEvent = std::function<float(float x, float negZ)>;

class IXArrowBrushLink {
 public:
  virtual ~IXArrowBrushLink() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetGroundHeight(TXBrushHeightEvent height) = 0;
  // Start and end on the ground; the direction from the centre of the
  // picked objects.
  virtual void SetPoints(const TVec3f& start, const TVec3f& end, const TVec3f& pickedCentre) = 0;
  // Degrees.
  virtual float Angle() const = 0;
};

class IXStretchGroups;

class IXStretchBrushLink {
 public:
  virtual ~IXStretchBrushLink() = default;
  // Shown at once; hidden with the brush's fade.
  virtual void SetShown(bool shown) = 0;
  virtual void SetGroundHeight(TXBrushHeightEvent height) = 0;
  virtual void SetTargetMode(bool value) = 0;
  virtual void UpdateFromGroups(IXStretchGroups& groups) = 0;
};

// ---------------------------------------------------------------------------
// Stretch orders

class IXStretchGroups;

// A formation logic handed to stretch orders: it lays the stretch groups
// about one target point. The movement code's formation logics fill the
// role; the base is the stand-in that lays nothing.
class IXFormationLogic {
 public:
  virtual ~IXFormationLogic() = default;
  virtual void SetTargetPoint(const TVec3f& point) { (void)point; }
  virtual void LayGroups(IXStretchGroups& groups) { (void)groups; }
};

// The formation logics the players object holds one of each, in the order
// it makes them.
enum class TXFormationLogicKind : uint8_t {
  flkClassicDefence,
  flkClassicAttack,
  flkDeepDefence,
  flkDeepAttack,
  flkRightFlankDefence,
  flkRightFlankAttack,
  flkLeftFlankDefence,
  flkLeftFlankAttack,
  flkAntiCover,
  flkLine,
  flkPoint,
  flkPointDot,
  // Not one of the twelve: the lines collection the user's drag runs.
  flkStretchLines,
};
inline constexpr int32_t FormationLogicKindCount = 12;

// Made by the movement code; without a factory (or for a kind it does not
// make) the stand-in that lays nothing.
using TXFormationLogicFactory = std::function<std::unique_ptr<IXFormationLogic>(TXFormationLogicKind kind)>;
void SetFormationLogicFactory(TXFormationLogicFactory factory);
std::unique_ptr<IXFormationLogic> NewFormationLogic(TXFormationLogicKind kind);

// The stretch groups of one player (a stretch group per picked group).
// The base is the stand-in: it holds no group.
class IXStretchGroups : public TObject {
 public:
  ENGINE_CLASS(IXStretchGroups)
  TXPlayer* Player() const { return player_; }
  // Set up afresh for the player: no groups.
  virtual void SetPlayer(TXPlayer* player) { player_ = player; }
  virtual void Clear() {}
  // Marks the collection of the user's own drag.
  virtual void SetUserDrag(bool value) { (void)value; }
  virtual void AddGroup(TXGroup* group) { (void)group; }
  virtual int32_t Count() const { return 0; }
  virtual TXGroup* Group(int32_t index) const {
    (void)index;
    return nullptr;
  }
  // A ground point (x, z) brought inside the map.
  virtual void ClampToMap(TVec3f& point) const { (void)point; }
  virtual void Update() {}
  // The players' lines collection lays the groups along start-end in the
  // style of the chosen formation logic (nullptr: none).
  virtual void LayAlongLine(const TVec3f& start, const TVec3f& end, IXFormationLogic* style) {
    (void)start, (void)end, (void)style;
  }
  // Whether the last lay placed every group (the stand-in: always).
  virtual bool IsCompleted() const { return true; }
  // Each stretch group's proposal back into its group.
  virtual void WriteBack() {}
  // The rectangle restricting the player's placements: the corner of the
  // smaller x and z, and the opposite one; (0, 0, 0) twice for the
  // stand-in.
  virtual void GetRestrictRect(TVec3f& lt, TVec3f& rb) const { lt = rb = TVec3f{0, 0, 0}; }
  // The players' point formation logic; nullptr for the stand-in.
  virtual IXFormationLogic* PointLogic() { return nullptr; }
  // Each stretch group's target and what a ray down onto it met.
  virtual TVec3f TargetPoint(int32_t index) const {
    (void)index;
    return {};
  }
  virtual void SetRayTraceResult(int32_t index, TObject* object, const TVec3f& point, bool hit, float height) {
    (void)index, (void)object, (void)point, (void)hit, (void)height;
  }

 private:
  TXPlayer* player_ = nullptr;  // not owned
};

// Made by the movement code; without a factory the stand-in above.
using TXStretchGroupsFactory = std::function<std::unique_ptr<IXStretchGroups>()>;
void SetStretchGroupsFactory(TXStretchGroupsFactory factory);
const TXStretchGroupsFactory& StretchGroupsFactory();
std::unique_ptr<IXStretchGroups> NewStretchGroups();

}  // namespace engine
