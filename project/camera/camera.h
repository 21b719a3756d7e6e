// The game's main camera: a strategy-game camera that always looks at a
// target point on the map, with the eye held at an offset from it.
//
// The camera list (project/camera/cameralist.h) creates exactly one TXCamera as
// its own scene child and is the camera's target object: the camera's
// Position is the eye offset from the target point, moving the list moves
// the camera, and the inherited camera code turns the view toward the list
// every frame. The camera's per-frame step runs at most one scripted
// motion (a one-second move of the target to a ground point, a smooth move
// of eye and target to a stored position, or the mark modes that follow and
// orbit a marked game object), keeps eye and target above the ground, lets
// its lens follow the height and writes eye and target back. It also
// answers the sky light's dynamic-fog query.
//
// The interactive control (elastic mode, free rotation, the bounded area
// around the player's groups) hooks into the step at the points marked
// "control hooks" (cameracontrol.cpp).
//
// Sections: enumerations and the preset record | TXCamera (creation, state,
// setters, ground queries, frame step, scripted motions, lens and fog,
// presets and records, control hooks)
//
// Sources: camera.cpp (creation, setters, ground, frame step, hooks),
// cameramotions.cpp (scripted motions), cameralens.cpp (lens, dynamic fog),
// camerafiles.cpp (the camera's record and properties file, presets),
// cameracontrol.cpp (elastic control, follow, bounded area).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "base/maths/vectortypes.h"
#include "environment/environment.h"
#include "scene/tree/camera.h"
#include "script/symbols/checkedref.h"

namespace engine {

class TAffineVectorList;
class TKRTParserStruct;
class TStream;
class IXTerrainGround;
class TXCameraList;
class TXDateTimeManager;
class TXPlayer;
class TXPlayers;
class TXProject;
class TXShadowMap;
class TXSpacePartition;

// ---------------------------------------------------------------------------
// IXCameraHost

// What the camera reads of its project through its list (the project
// installs its own with TXCameraList::SetProject); each is nullptr when the
// project has none at the time.
class IXCameraHost {
 public:
  virtual ~IXCameraHost() = default;
  // The ground the camera keeps above.
  virtual IXTerrainGround* Ground() const = 0;
  // Where the objects whose tops the camera keeps above are found.
  virtual TXSpacePartition* SpacePartition() const = 0;
  // The game clock that scales the rebuild of the restriction polygon.
  virtual TXDateTimeManager* DateTimeManager() const = 0;
  // The players whose objects a mark names.
  virtual TXPlayers* Players() const = 0;
  // The shadow map whose frustum sides the lens's distance rays follow.
  virtual TXShadowMap* ShadowMap() const = 0;
};

// ---------------------------------------------------------------------------
// Enumerations and the preset record

// The bits of TXCamera::ElasticModes (bit = value).
enum class TXElasticMode : uint8_t {
  emMoveAcceleration,
  emMoveDeceleration,
  emMovement,
  emRotation,
  emDistance,
  emTargetRaycast,
  emCameraRaycast,
  emCameraRestrict,
  emTargetObjRotate,
  emVRotation
};
ENGINE_ENUM_NAMES(TXElasticMode, 10, "emMoveAcceleration", "emMoveDeceleration", "emMovement", "emRotation",
                  "emDistance", "emTargetRaycast", "emCameraRaycast", "emCameraRestrict", "emTargetObjRotate",
                  "emVRotation")

// How a move of the target to a ground point runs: only movConstantTime
// moves (in one second); movConstantSpeed never progresses.
enum class TXMovingStyle : uint8_t { movConstantSpeed, movConstantTime };
ENGINE_ENUM_NAMES(TXMovingStyle, 2, "movConstantSpeed", "movConstantTime")

// Preset and camera names are stored as a length byte and 20 characters.
inline constexpr size_t CameraNameLength = 20;
// The name cut to CameraNameLength bytes.
std::string CameraNameCut(const std::string& name);

// One named camera view (a preset).
struct TXCameraInfo {
  std::string Name;  // at most CameraNameLength characters, compared ignoring case
  float TargetX = 0, TargetY = 0, TargetZ = 0;
  float PosX = 0, PosY = 12, PosZ = 6;  // eye offset from the target
  float DirX = 0, DirY = 0, DirZ = -1;
  float UpX = 0, UpY = 1, UpZ = 0;
  float FocalLength = 50, DepthOfView = 50;
  float MoveSpeedToMark = 1.0f, TurnSpeedToMark = 0.1f;
  TXRelativeQuarter RelativeMarkQuarter = TXRelativeQuarter::rqBack;
  bool MoveToMarkObject = false, TurnToMarkObject = false, Tracking = false;
  float TrackingDistance = 1.0f;
  float TrackingOffsetX = 0, TrackingOffsetY = 1, TrackingOffsetZ = 0;
  std::string MarkCustomName, MarkPlayerName;
  bool AutoRayCast = false;
};

// ---------------------------------------------------------------------------
// TXCamera

class TXCamera : public TKRTCamera, public IXDynamicFogCamera {
 public:
  ENGINE_SCENE_OBJECT(TXCamera)
  // The initial values, the restriction rectangle from the map size (1 x 1
  // before a list sets it), then ResetView.
  explicit TXCamera(TComponent* owner = nullptr);
  ~TXCamera() override;

  // --- Creation and reset
  // Direction (0, 0, -1), Up (0, 1, 0), perspective, scene scales 2,
  // Position (0, 12, 6), focal length 50, depth of view 50, target at the
  // origin, ResetMotion, no mark, rqBack, progress on.
  void ResetView();
  // Every motion and mark setting back to its default, the move ends at the
  // current eye and target, the restriction rectangle from the map size,
  // ResetElastic.
  void ResetMotion();

  // --- The list and what it gives
  TXCameraList* CameraList() const { return cameraList_; }
  // The list's map size; 1 without a list.
  int32_t MapW() const;
  int32_t MapH() const;
  // The list's project and the host it reads the project through; nullptr
  // without them.
  TXProject* Project() const;
  IXCameraHost* Host() const;

  // --- Target and eye. Target x and z are the target point's x and z, its
  // y the target's height (TargetZ).
  float TargetX() const;
  float TargetY() const;
  float TargetZ() const;
  float RayCastTargetX() const { return TargetX(); }
  float RayCastTargetY() const { return TargetY(); }
  // Set the target's x, respectively z, unless a mark mode or a target
  // move is on.
  void SetTargetX(float value);
  void SetTargetY(float value);
  // The target's height, always.
  void SetTargetZ(float value);
  // Set the target's x, respectively z, always; then, unless a mark mode or
  // a target move is on, the target drops to the ground under the camera
  // and the camera stays at least 1 above that ground.
  void SetRayCastTargetX(float value);
  void SetRayCastTargetY(float value);
  float PositionY() const { return Position().Y(); }
  // Nothing while a mark mode, a target move or the elastic mode is on.
  void SetPositionY(float value);
  // The camera's height above the ground under it.
  float CurrentTrnHeight();
  // Turns the eye about the target by angle degrees about Up, its angle to
  // Up kept within [0.025, pi - 0.025] radians. Nothing while a move or a
  // mark mode is on.
  void TurnAroundTarget(float angle);

  // --- Ground
  // The terrain's height at (x, z), raised to the water surface of the
  // water cell there when that is higher; 0 without a list or terrain.
  float GroundHeightAt(float x, float z) const;
  // The highest point of the camera-collider objects of the space partition
  // under (x, z) (their footprints widened by 0.5), found by a ray straight
  // down; False when none is hit (height then -3.4e38).
  bool GetObjectTopAt(float x, float z, float& height, TVec3f& point) const;

  // --- Scripted motions (cameramotions.cpp)
  bool MoveToPosition() const { return moveToPosition_; }
  bool MoveToTarget() const { return moveToTarget_; }
  // True starts a smooth move from the current eye and target to MoveEndEye
  // and MoveEndTarget over the list's SmoothingTime (the caller stores the
  // ends first); False ends it.
  void SetMoveToPosition(bool value);
  // True starts a one-second move of the target from where it stands to
  // (MoveToTargetX, MoveToTargetY) (the caller stores the destination
  // first); False ends it.
  void SetMoveToTarget(bool value);
  bool MoveToMarkObject() const { return moveToMarkObject_; }
  bool TurnToMarkObject() const { return turnToMarkObject_; }
  bool Tracking() const { return tracking_; }
  // True first ends both moves.
  void SetMoveToMarkObject(bool value);
  void SetTurnToMarkObject(bool value);
  void SetTracking(bool value);
  bool AnyMarkMode() const { return moveToMarkObject_ || turnToMarkObject_ || tracking_; }
  // The mark: stored as a checked reference (a freed object reads as none);
  // the names become the object's player's name and custom name when it is
  // a game object, else empty.
  void SetMarkObject(TObject* object);
  // The mark; when it is none and both names are set, it is looked up by
  // them first (FindMarkObject).
  TObject* GetMarkObject();
  // Empties both names, then the game object of that custom name of the
  // player of that name (through the list's project) becomes the mark.
  void FindMarkObject(const std::string& playerName, const std::string& customName);

  // --- Lens and fog (cameralens.cpp)
  // The lens follows the height (DynamicFocalLength, DynamicDOF) and the
  // running move.
  void LensStep();
  // The lens start and end values of a move between the two pairs.
  void ComputeMoveLens(const TVec3f& startTarget, const TVec3f& endTarget, const TVec3f& startEye,
                       const TVec3f& endEye);
  // The lens along a move: the share of the ground distance travelled.
  void LensAlongMove(const TVec3f& from, const TVec3f& to);
  // How far the map reaches in the view direction: the largest distance,
  // the distance and the fog weight (0..1).
  void GetDynamicFogDistance(bool useFrustum, float& maxDistance, float& distance, float& weight) override;
  bool DynFogDepth() const override { return dynFogDepth_; }
  float DynFogStart() const override { return dynFogStart_; }
  float DynFogEnd() const override { return dynFogEnd_; }
  float DynFogDensity() const override { return dynFogDensity_; }
  void SetDynFogDepth(bool value) { dynFogDepth_ = value; }
  void SetDynFogStart(float value) { dynFogStart_ = value; }
  void SetDynFogEnd(float value) { dynFogEnd_ = value; }
  void SetDynFogDensity(float value) { dynFogDensity_ = value; }

  // --- Presets and records (camerafiles.cpp)
  // The preset's view and mark settings become the camera's; no mark
  // object (the names stay). False for nullptr.
  bool LoadFromCameraInfo(const TXCameraInfo* info);
  // The camera's view and mark settings into the preset (its Name kept).
  bool SaveToCameraInfo(TXCameraInfo* info) const;
  // The camera's record in map, save and replay files (231 bytes with
  // empty mark names). Reading checks the whole record before it applies.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);
  // The camera properties file: limits, elastic, free-rotation, lens and
  // fog settings. Nothing when the file cannot be read.
  void LoadPropertiesFromFile(const std::string& fileName);
  void LoadProperties(const TKRTParserStruct* node);

  // --- The frame step
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // Recomputes the view basis after Direction or Up changed.
  void AdjustToCoordinateChange(TKRTCoordinates* sender) override;
  // The horizontal axis the free rotation pitches about.
  const TVec3f& PitchAxis() const { return pitchAxis_; }
  // The horizontal view direction.
  const TVec3f& ForwardDirection() const { return forward_; }
  // The working copies of one frame step: the eye offset and the target.
  const TVec3f& Eye() const { return eye_; }
  const TVec3f& Target() const { return target_; }

  // --- Elastic control, free rotation and bounded area
  bool AllowElasticMode() const { return allowElasticMode_; }
  // Nothing when unchanged; the wanted follow eye becomes the current eye;
  // switching on resynchronises the elastic distances.
  void SetAllowElasticMode(bool value);
  bool FreeRotationMode() const { return freeRotationMode_; }
  // Switching on with the elastic mode brings the view to free-rotation
  // form: the target 0.1 in front of the eye, the height limit over the
  // ground and the pitch inside its limits.
  void SetFreeRotationMode(bool value);
  // The world eye kept, the eye offset 0.1 long, the target in front of it.
  void NormalizePairToFreeRotation(TVec3f& target, TVec3f& eye) const;
  void NormalizeInfoToFreeRotation(TXCameraInfo& info) const;
  // The mouse turn of the free-rotation camera (degrees): an orbit about the
  // target, or about the pivot behind a followed object.
  void RotateFreeCamera(float pitchDelta, float turnDelta);
  // The view's pitch in degrees, negative looking down (from Position).
  float GetPitchAngle() const;
  // The target's share (0..1) of the height band over the ground.
  float HeightFactorAt(const TVec3f& target) const;
  float PitchAngle = 0, MinAngle = -20, MaxAngle = 80;  // degrees
  bool Bounded() const { return bounded_; }
  // Stores it and forgets the nearest group.
  void SetBounded(bool value);
  bool HasElasticMode(TXElasticMode mode) const { return ElasticModes & (1u << unsigned(mode)); }
  void IncludeElasticMode(TXElasticMode mode) { ElasticModes = uint16_t(ElasticModes | (1u << unsigned(mode))); }
  void ExcludeElasticMode(TXElasticMode mode) { ElasticModes = uint16_t(ElasticModes & ~(1u << unsigned(mode))); }
  void SetElasticTargetRaycastMode(bool value);
  void SetElasticCameraRaycastMode(bool value);
  // ElasticResync off, no move offsets, the wanted distance the eye's
  // horizontal distance.
  void ResetElastic();
  // d clamped to the distance limits becomes the wanted distance.
  void SetElasticCameraDist(float d);
  // The elastic eye height over a ground point at horizontal offset (x, z)
  // from the target: 0 at the target, SphereHeight at SphereLength.
  float ElasticHeight(float x, float z) const;
  TKRTBaseSceneObject* ElasticTargetObject() const { return elasticTargetObject_.Get(); }

  // --- Elastic control wishes (cameracontrol.cpp): input sets them, the
  // frame step turns them into motion in whole steps of their periods.
  // True starts (or resumes) the move, accelerating unless
  // StepTimeMoveAccel is 0; False lets it decelerate to a stop.
  void SetElasticMoveMode(bool value);
  bool GetElasticMoveMode() const;
  bool GetElasticRotateMode() const;
  // Ignored when (nearly) zero; else normalised.
  void SetElasticMoveDirection(const TVec3f& direction);
  void SetElasticRotateMode(bool value);
  void SetElasticVRotateMode(bool value);
  void SetElasticCameraRastrictMode(bool value);
  bool GetElasticTargetRaycastMode() const { return HasElasticMode(TXElasticMode::emTargetRaycast); }
  bool GetElasticCameraRaycastMode() const { return HasElasticMode(TXElasticMode::emCameraRaycast); }
  bool GetElasticCameraRastrictMode() const { return HasElasticMode(TXElasticMode::emCameraRestrict); }
  // LeftX, RightX, ForwardY, BackwardY, HeightTargetMin, SphereHeight,
  // SphereHeightMin, SphereLength, SphereLengthMin; then the wanted
  // distance and the target height are brought inside them.
  void SetRestrictInfo(const float (&values)[9]);
  void SetHeightTarget(float value);
  // The object the camera follows (held by its script handle). An object
  // of an enemy of Player is refused while bounded; releasing the object
  // while bounded glides the target back into the area.
  void SetElasticTargetObject(TKRTBaseSceneObject* object);
  void SetElasticTargetAngle(float angle);
  void SetElasticTargetDistance(float distance);
  float GetElasticTargetAngle() const;
  float GetElasticTargetDistance() const;
  // A preset's target and eye brought inside the elastic limits.
  void NormalizeInfoToElastic(TXCameraInfo& info) const;
  // The working target moved onto the area around the groups: the target
  // itself when inside (or without an area), else the nearest boundary
  // point shifted inward.
  TVec3f NearestInsidePoint() const;
  // The area around the groups of Player and its friends: their centres'
  // hull widened by DistToGroups (empty without Player or groups).
  void RebuildRestrictPolygon();
  void BuildGroupsHull();
  void OffsetRestrictPolygon();
  // to, cut where the move from from leaves the area (or brought to the
  // area's nearest edge point when neither end is inside).
  TVec3f ClipMoveToPolygon(const TVec3f& from, const TVec3f& to) const;

  // --- State (plain fields; those with setters above are private)
  std::string CameraName;                      // the preset last applied (at most 20 characters)
  float MoveFromX = 0, MoveFromZ = 0;          // start of the target move
  float MoveToTargetX = 0, MoveToTargetY = 0;  // its destination (x, z)
  TXMovingStyle MoveToTargetStyle = TXMovingStyle::movConstantTime;
  float MoveToTargetTime = 0;  // seconds since the target move started
  bool RotateToTargetDir = false;
  TVec3f TargetDirection{1, 0, 0};
  float MoveElapsed = 0;  // seconds since the smooth move started
  TVec3f MoveStartEye{}, MoveStartTarget{}, MoveEndEye{}, MoveEndTarget{};
  float MoveSpeedToMark = 1.0f;  // units per second
  float TurnSpeedToMark = 0.1f;  // radians per second
  TXRelativeQuarter RelativeMarkQuarter = TXRelativeQuarter::rqBack;
  float TrackingDistance = 1.0f;
  TVec3f TrackingOffset{0, 1, 0};
  bool AutoRayCast = false;
  std::string MarkCustomName, MarkPlayerName;
  bool ElasticResync = false;  // a scripted motion ran

  // The map rectangle for the target and the height and distance limits of
  // the eye.
  float LeftX = -0.5f, RightX = 0.5f, ForwardY = -0.5f, BackwardY = 0.5f;
  float HeightTargetMin = 0.1f, SphereHeight = 10, SphereHeightMin = 0.5f, SphereLength = 10, SphereLengthMin = 1;
  // Elastic settings.
  float HeightVelocityFactor = 0.1f, MoveVelocity = 8, RotationVelocity = 0.2f, TargetOffset = -0.2f,
        CameraOffset = 2.0f;
  int32_t IntervalTime = 500;  // milliseconds of one time unit
  float StepTimeMove = 0.05f, StepTimeMoveDirection = 0.05f, StepTimeMoveAccel = 0.05f, StepTimeMoveDecel = 0.05f,
        StepTimeRotation = 0.05f, StepTimeTargetRaycast = 0.05f, StepTimeCameraRaycast = 0.05f,
        StepTimeCameraDistance = 0.05f;
  // Free-rotation settings.
  float MinHeightMinAngle = -20, MinHeightMaxAngle = 80, MaxHeightMinAngle = -60, MaxHeightMaxAngle = 40,
        AngleLerpPower = 0.3f, MinDistToTargetObject = 4, MaxDistToTargetObject = 15, MaxHeightLerpFactor = 0.1f;
  TVec3f WantedMoveDirection{1, 0, 0}, CurrentMoveDirection{1, 0, 0};
  float MoveSpeed = 0, CurrentTargetOffset = 0, CurrentCameraOffset = 0;
  float ElasticCameraDist = 6;  // wanted horizontal eye distance
  float HeightTarget = 0;       // height of the target above the ground
  // Bit i = TXElasticMode value i.
  uint16_t ElasticModes = (1u << unsigned(TXElasticMode::emTargetRaycast)) |
                          (1u << unsigned(TXElasticMode::emCameraRaycast)) |
                          (1u << unsigned(TXElasticMode::emCameraRestrict));
  float RotateFactor = 0, VRotateFactor = 0, MoveFactor = 0;
  double StepAccumulators[8] = {};  // one per step time, in their order
  TVec3f WantedTargetObjectEye{1, 1, 1};
  int32_t NearestGroupIndex = -1;
  bool ScenarioMode = false;   // no ground clamps
  bool EnableProgress = true;  // the camera's own frame step runs
  float HeightFactor = 0;
  TXPlayer* Player = nullptr;  // whose groups bound the camera; not owned
  float DistToGroups = 35;
  float Interval = 2500;  // milliseconds between two rebuilds of the bounding polygon
  float DeltaTime = 0;    // share of Interval elapsed
  float TargetObjectDistance = -1;
  float MaxHeight = 10, DTimeMaxHeight = 10, AbsoluteElasticHeight = 0;
  float ShiftEpsilon = 0.0001f;  // corrected points go inward by this times the edge length
  float StepForward = 3;         // extra distance of the glide back into the area
  const TAffineVectorList& RestrictPolygon() const { return *restrictPolygon_; }

  // Lens: focal length and depth-of-field distances at the bottom (Min) and
  // top (Max) of the height band; the start and end values of a move (-1
  // when none is prepared).
  bool DynamicFocalLength = false;
  float MinFocalLength = 45, MaxFocalLength = 50, StartFocalLength = 45, EndFocalLength = 50;
  float FocalLengthPower = 0.5f;
  bool DynamicDOF = false;
  float PowerDOF = 0.5f;
  float LengthDOF = 128, MinLengthDOF = 128, MaxLengthDOF = 128, StartLengthDOF = 128, EndLengthDOF = 128;
  float NearDOF = 256, MinNearDOF = 256, MaxNearDOF = 256, StartNearDOF = 256, EndNearDOF = 256;
  float FarDOF = 256, MinFarDOF = 256, MaxFarDOF = 256, StartFarDOF = 256, EndFarDOF = 256;
  // Dynamic fog: the last measured distance to the map edge, the weight's
  // exponent and the offset added to both distances.
  float DynFogDistance = 0, DynFogPower = 0.5f, DynFogOffset = 0;

 private:
  friend class TXCameraList;

  // The space partition's objects under a point, kept between the calls of
  // GetObjectTopAt (every frame step makes one) with their room.
  mutable TPersistentObjectList objectsAtPoint_;

  // --- Frame step parts
  // The working target's and eye's ground clamp; the heights come from the
  // objects' current positions.
  void ClampToGround(bool cameraFlag, bool targetFlag);
  // A step that sets the camera's world position: on the camera object
  // and carried into the working eye (relative to the working target), so
  // the write-back at the end of the frame keeps it.
  void SetWorldPositionInStep(const TVec3f& world);
  // The target drops to the ground under the camera; the camera stays at
  // least 1 above that ground.
  void SnapTargetToGround();
  void SetTargetComponent(int index, float value);
  TVec3f TargetPosition() const;
  TVec3f WorldPosition();
  void RestrictRectangleFromMap();
  void RecomputeViewBasis();
  void SmoothMoveStep(float dt);
  void TargetMoveStep(float dt);
  void MarkStep(float dt);
  // The signed angle from u to v (radians, in [-pi, pi]).
  static float SignedAngle(const TVec3f& u, const TVec3f& v);
  // The turn of a target move toward TargetDirection: the camera turns
  // about base by the share fraction of the angle still to go (a0 the
  // angle of TargetDirection, reference the eye's ground offset before the
  // target moved this frame).
  void TurnAboutTarget(const TVec3f& reference, float a0, float fraction, const TVec3f& base);
  // The height fraction k (0..1) of the pair; False when the band is empty.
  bool HeightFraction(const TVec3f& target, const TVec3f& eye, bool inLensStep, float& k) const;

  // --- Control steps: the elastic and free-rotation steps and the bounded
  // area (cameracontrol.cpp, camerafreerotation.cpp).
  void ElasticStep(bool active);
  // The step ticker: accumulator index of the step time, its period and
  // the frame's time units; True with the whole steps' length when the
  // action runs.
  bool TickStep(int index, float period, float units, float& step);
  // The target glides back into the area (or jumps when input moved it).
  void GlideBackInside(bool moved);
  // The frame's time in time units (IntervalTime ms).
  float FrameUnits() const;
  void FollowStep();
  void FreeRotationStep(bool active);
  // Step 3 of the elastic step, shared with free rotation: True when the
  // move ran (input moved the target).
  bool ElasticMoveStep(bool active, float units);
  // The working eye turned so that the pitch grows by degrees.
  void PitchEye(float degrees);
  void ClampPitch();
  void FreeFollowStep();
  // MinAngle and MaxAngle from HeightFactor.
  void AnglesFromHeightFactor();

  TXCameraList* cameraList_ = nullptr;  // the owning list; not owned
  bool moveToTarget_ = false, moveToPosition_ = false;
  bool moveToMarkObject_ = false, turnToMarkObject_ = false, tracking_ = false;
  TXCheckedRef<TObject> markObject_;
  TXCheckedRef<TKRTBaseSceneObject> elasticTargetObject_;
  bool allowElasticMode_ = false, freeRotationMode_ = false, bounded_ = true;
  std::unique_ptr<TAffineVectorList> restrictPolygon_;  // owned
  bool dynFogDepth_ = false;
  float dynFogStart_ = 1, dynFogEnd_ = 1, dynFogDensity_ = 1;
  TVec3f eye_{0, 12, 6}, target_{};
  float frameDt_ = 0;  // seconds of the running frame step
  TVec3f pitchAxis_{1, 0, 0}, forward_{0, 0, -1};
};

}  // namespace engine
