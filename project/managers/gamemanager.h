// Game-mode input: the project hands it every mouse, wheel and key event in
// pmRun and calls its frame step once per frame. It feeds the GUI first;
// what the GUI does not take becomes camera control, selection of the
// current player's groups and objects, and orders: a GUI command (TXCmd)
// that may need a target (a point on the terrain, a unit, an arrow or a
// stretch line). The handlers record requests as bits of a request set
// with their data, and FrameStep carries them out, so at most one brush
// application of each kind happens per frame. Once the command has its
// target, the picked groups and objects run the command's state.
//
// The GUI root, the brushes and the stretch orders are reached through the
// roles of project/roles/gamelinks.h, with stand-ins where they are missing.
//
// Sections: TXGameManager (creation and reset, player, commands, selection,
// brushes, rays, options and camera requests, input, frame step)
//
// Ownership: the manager owns its picked set, command list, target
// coordinates, stretch groups, ray-trace list and GUI stand-in; the
// player, the command and the objects it targets are references (the
// targets checked ones: a freed object reads as nil).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "base/maths/vectortypes.h"
#include "content/properties/cmds.h"
#include "platform/window.h"
#include "project/managers/pickedobjects.h"
#include "project/roles/edittypes.h"
#include "project/roles/gamelinks.h"
#include "script/symbols/handles.h"

namespace engine {

class TKRTCoordinates;
class TKRTParserStruct;
class TKRTBaseSceneObject;
class TXCamera;
class TXGameObject;
class TXGroup;
class TXGroups;
class TXPlayer;
class TXPlayers;
class IXManagersHost;
class TXSelectionBrush;

// The request bits.
enum TXGameRequest : uint16_t {
  grArrow = 1,
  grStretch = 2,
  grSelection = 3,
  grDistance = 5,
  grRotation = 6,
  grUnitTarget = 7,
  grTerrainTarget = 8,
  grExecute = 9,
};

class TXGameManager : public TComponent {
 public:
  ENGINE_CLASS(TXGameManager)
  // project: the owner, read as the managers' host.
  explicit TXGameManager(IXManagersHost* project);
  ~TXGameManager() override;

  IXManagersHost* Project() const { return project_; }

  // --- Creation and reset
  // Back to no request, no brush, no selection and no command (at
  // creation, on every mode change, map change and player change).
  void Reset();
  // The project's mode became pmRun.
  void EnterRunMode();

  // --- What it reads through the project (nullptr when missing)
  TKRTBaseSceneObject* GuiBaseControl() const;
  TKRTBaseSceneObject* Terrain() const;
  TXSelectionBrush* SelectionBrush() const;
  TKRTBaseSceneObject* ArrowBrush() const;
  TKRTBaseSceneObject* StretchBrush() const;
  TKRTBaseSceneObject* CameraList() const;
  TXPlayers* Players() const;
  // The GUI root's role, else the stand-in.
  IXGameGuiLink& Gui() const;

  // --- Player
  TXPlayer* Player() const { return player_; }
  TXPlayer* DirectPlayer() const { return player_; }
  // Reset, then the player, which becomes cmPlayer; the camera follows it.
  void SetPlayer(TXPlayer* player);
  // The same without the reset and the control mode.
  void SetDirectPlayer(TXPlayer* player);
  // nullptr without a player.
  TXGroups* Groups() const;
  IXStretchGroups& UserStretchGroups() const { return *stretchGroups_; }

  // --- Selection and commands
  TXPickedGameObjects& PickedObjects() const { return *picked_; }
  TXCmds& GUICommands() const { return *commands_; }
  TXCmd* GUICommand() const { return command_; }
  // Clears every request and brush and the target; the cursor follows from
  // what the command needs; a command that needs nothing runs next frame.
  void SetGUICommand(TXCmd* command);
  // The unit target (a group, or a game object without group).
  TObject* GUICommandTargetObject() const { return FindScriptObject(targetObject_); }
  TKRTCoordinates& GUICommandTargetPosition() const { return *targetPosition_; }
  void SetGUICommandTargetPosition(const TKRTCoordinates& value);
  TXGameCursor GUIGameCursor = TXGameCursor::mgcNone;
  TXSelectionPickingMode PickingMode() const { return pickingMode_; }
  // The script's box selection from the last press.
  void StartSelection(TXSelectionPickingMode mode);
  void BeginSelectionUpdate();
  void EndSelectionUpdate();
  void CancelSelection(bool clearCommand);
  // Run by the picked set after each accepted change and by the hold.
  void SelectionChanged();
  // A command button's click.
  void CommandButtonClick(TXCmd* command);
  // The last applied selection was a click.
  bool ClickSelection() const { return clickFlag_; }

  // --- Brushes
  void StartBrush();
  void CancelBrush(bool clearCommand);
  bool IsSelectionMode() const { return HasRequest(grSelection); }
  bool IsBrushMode() const { return HasRequest(grArrow); }
  // A stretch runs and has been dragged at least 5 pixels.
  bool IsStretchBrushMode() const;
  // A stretch order is being dragged out (from its press to its release).
  bool StretchStateOn() const { return stretchState_ != 0; }
  IXFormationLogic* FormationSLogic() const { return formationSLogic_; }
  // nullptr takes the point logic of the stretch groups.
  void SetFormationSLogic(IXFormationLogic* logic);
  bool UseTargetBrush() const { return useTargetBrush_; }
  void SetUseTargetBrush(bool value);
  bool ShowStretchBrush = true;
  // The object hit at the stretch start; nullptr once freed.
  TXGameObject* StretchGameObject() const;
  // Where the stretch began: the object's position at its start, else the
  // ground point there (world frame).
  const TVec3f& StretchStartPoint() const { return stretchStart_; }
  bool StretchBrushLocked = false;
  float StretchBrushLockedOffset = 0;
  TVec3f StretchBrushLockedStart{}, StretchBrushLockedEnd{}, StretchBrushLockedDirection{};

  // --- Rays
  // The nearest game object on the segment that takes part in ray tests
  // (list nullptr: RayTraceList). A terrain hit strictly nearer gives
  // False, no object and the terrain's point.
  bool RayTraceGameObjects(TPersistentObjectList* list, const TVec3f& rayStart, TVec3f& hit, TObject*& object,
                           const TVec3f& rayEnd);
  // For each stretch group a ray from 100 above its target down to it.
  void RayTraceStretchGroups(IXStretchGroups& groups);
  TPersistentObjectList RayTraceList;

  // --- Camera control
  TXCameraControlMode CameraControlMode() const { return cameraControlMode_; }
  // Also the camera's AllowElasticMode (ccmRTS) and scenario mode (not).
  void SetCameraControlMode(TXCameraControlMode mode);
  bool CameraControlMouseWheelRotate = true;
  bool CameraControlMouseWheelDistance = true;
  // True while a camera-rotation request is pending.
  bool IsMouseNavigationMode() const { return HasRequest(grRotation); }
  void RequestDistance(float value);
  void RequestRotation(int32_t dx, int32_t dy);
  // The elastic distance a wheel step changes; degrees the camera turns per
  // pixel dragged.
  float CameraMouseDistanceSpeed = 1.0f;
  float CameraMouseRotateFactor = 0.5f;
  // Its part of the engine options ("GameManager"): the node is not read,
  // the two factors return to their defaults; nothing is written.
  void ReadOptions(const TKRTParserStruct* node);
  void WriteOptions(TKRTParserStruct* node) const;

  // --- Input
  platform::TShiftState ShiftState = 0;
  void MouseMove(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y);
  void MouseWheel(TObject* sender, platform::TShiftState shift, int32_t wheelDelta, int32_t x, int32_t y,
                  bool& handled);
  void KeyDown(TObject* sender, uint16_t& key, platform::TShiftState shift);
  void KeyUp(TObject* sender, uint16_t& key, platform::TShiftState shift);

  // --- Frame step: carries out the frame's requests.
  void FrameStep();

  bool HasRequest(TXGameRequest bit) const { return requests_ & (1u << bit); }

 private:
  enum class PressPlace : uint8_t { none, world, miniMap, control };

  void Request(TXGameRequest bit) { requests_ = uint16_t(requests_ | (1u << bit)); }
  void ClearRequest(TXGameRequest bit) { requests_ = uint16_t(requests_ & ~(1u << bit)); }
  TXCamera* Camera() const;
  IXArrowBrushLink* ArrowLink() const;
  IXStretchBrushLink* StretchLink() const;
  // The ground point under the cursor (world frame).
  TVec3f CursorGround() const;
  // The stretch groups belong to the player.
  void StretchGroupsForPlayer();
  void DropCommand();

  // Frame-step parts.
  void SelectionStep();
  void UpdateSelectionRect();
  void ApplySelection();
  void ArrowStep();
  void UpdateArrow();
  void StretchStep();
  void ApplyStretch();
  TVec3f StretchRayPoint(int32_t screenX, int32_t screenY, const TVec3f& cursor, const TVec3f& fallback);
  void UnitTargetStep();
  void ExecuteStep();
  void CameraSteps();
  void CursorStep();
  void StretchTakesCursor();

  IXManagersHost* project_;                          // the owner; not owned
  std::unique_ptr<TXPickedGameObjects> picked_;      // owned
  std::unique_ptr<TXCmds> commands_;                 // owned
  std::unique_ptr<TKRTCoordinates> targetPosition_;  // owned
  std::unique_ptr<IXStretchGroups> stretchGroups_;   // owned
  std::unique_ptr<IXGameGuiLink> guiStandIn_;        // owned
  TXPlayer* player_ = nullptr;                       // not owned
  std::unique_ptr<TXCmd> commandCopy_;               // owned: GUICommand
  TXCmd* command_ = nullptr;                         // commandCopy_ or nullptr
  ScriptObjectHandle targetObject_ = 0;              // checked reference
  ScriptObjectHandle stretchObject_ = 0;             // checked reference
  IXFormationLogic* formationSLogic_ = nullptr;      // not owned
  IXFormationLogic* pointLogicOf_ = nullptr;         // the stretch groups' point logic; not owned
  bool useTargetBrush_ = false;
  TXCameraControlMode cameraControlMode_ = TXCameraControlMode::ccmRTS;
  TXSelectionPickingMode pickingMode_ = TXSelectionPickingMode::spmNone;

  uint16_t requests_ = 0;
  TXBrushStateType boxState_ = TXBrushStateType::bstNone;
  int32_t rectX1_ = 0, rectY1_ = 0, rectX2_ = 0, rectY2_ = 0;
  int32_t arrowState_ = 0;
  TVec3f arrowStart_{}, arrowEnd_{};
  int32_t stretchState_ = 0;
  int32_t stretchStartX_ = 0, stretchStartY_ = 0, stretchX_ = 0, stretchY_ = 0;
  TVec3f stretchStart_{}, stretchCurrent_{};
  float requestedDistance_ = 0;
  int32_t rotateDX_ = 0, rotateDY_ = 0;
  int32_t holdCount_ = 0;
  bool pending_ = false;
  bool internalUpdate_ = false;
  bool clickFlag_ = false;
  std::array<uint8_t, 256> keyStates_{};  // the keyboard table at the last frame
  PressPlace pressPlace_ = PressPlace::none;
};

}  // namespace engine
