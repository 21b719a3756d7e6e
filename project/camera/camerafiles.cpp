// The camera's records and files: presets in and out of the camera, the
// main camera's record and the list's record in map, save and replay
// files, the presets' text form and file, and the camera properties file.
//
// Binary records are little-endian field by field. A record is read whole
// into locals (its counts and lengths checked against the bytes left)
// before any of it applies, so a short or damaged record raises EReadError
// and changes nothing.
//
// Sections: names and fields | camera and presets | the camera's record |
// the properties file | the list's record | text form and files

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "core/exception.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "script/namedfiles.h"
#include "script/scripthost.h"

namespace engine {

// ---------------------------------------------------------------------------
// Names and fields

namespace {

// The smallest preset record: both mark names empty.
constexpr int64_t kMinPresetRecord = 114;

// A name as a length byte and CameraNameLength bytes.
void WriteName(TStream& s, const std::string& name) {
  // The field starts zeroed, so the bytes after a short name go out as zeros and equal names give
  // equal records.
  uint8_t field[1 + CameraNameLength] = {};
  // The length counts bytes, not characters. A longer name loses its tail here, and the length
  // byte agrees with the number of bytes copied.
  const size_t length = std::min(name.size(), CameraNameLength);
  field[0] = uint8_t(length);
  std::memcpy(field + 1, name.data(), length);
  s.WriteBuffer(field, sizeof field);
}

// A length byte above CameraNameLength is cut to it: the field is never
// read past.
std::string ReadName(TStream& s) {
  uint8_t field[1 + CameraNameLength];
  // Takes the whole fixed field even when the name is short; otherwise the next read would start
  // inside this name's padding.
  s.ReadBuffer(field, sizeof field);
  return std::string(reinterpret_cast<const char*>(field + 1), std::min<size_t>(field[0], CameraNameLength));
}

void WriteFloat(TStream& s, float v) { s.WriteValue<float>(v); }
float ReadFloat(TStream& s) { return s.ReadValue<float>(); }
void WriteBool(TStream& s, bool v) { s.WriteValue<uint8_t>(v ? 1 : 0); }
// Any byte other than 0 reads as true, though WriteBool puts out only 0 or 1.
bool ReadBool(TStream& s) { return s.ReadValue<uint8_t>() != 0; }

// Checks the byte before it becomes an enum, so an out-of-range value reaches neither a preset nor
// the camera. The bound is rqRight itself: an enumerator added after it would be written but
// refused here until the bound moves too.
TXRelativeQuarter ReadQuarter(TStream& s) {
  const uint8_t value = s.ReadValue<uint8_t>();
  if (value > uint8_t(TXRelativeQuarter::rqRight)) throw EReadError("Camera record: mark quarter out of range");
  return TXRelativeQuarter(value);
}

// The order of these writes is the format, and ReadPreset must take the fields in the same order.
// It is not the order of the camera's own record in TXCamera::SaveToStream: there the target goes
// out as x, z, y, AutoRayCast comes before the tracking flag, and the player name comes before the
// custom name. Adding or removing a field also changes the smallest record size, which the list's
// loader uses to check its count.
void WritePreset(TStream& s, const TXCameraInfo& p) {
  WriteName(s, p.Name);
  for (float v : {p.TargetX, p.TargetY, p.TargetZ, p.PosX, p.PosY, p.PosZ, p.DirX, p.DirY, p.DirZ, p.UpX, p.UpY, p.UpZ,
                  p.FocalLength, p.DepthOfView, p.MoveSpeedToMark, p.TurnSpeedToMark})
    WriteFloat(s, v);
  s.WriteValue<uint8_t>(uint8_t(p.RelativeMarkQuarter));
  WriteBool(s, p.MoveToMarkObject);
  WriteBool(s, p.TurnToMarkObject);
  WriteBool(s, p.Tracking);
  for (float v : {p.TrackingDistance, p.TrackingOffsetX, p.TrackingOffsetY, p.TrackingOffsetZ}) WriteFloat(s, v);
  StreamWriteString(&s, p.MarkCustomName);
  StreamWriteString(&s, p.MarkPlayerName);
  WriteBool(s, p.AutoRayCast);
}

// Fills a local and returns it, so an exception halfway through drops the partial preset and the
// caller's list never sees it.
TXCameraInfo ReadPreset(TStream& s) {
  TXCameraInfo p;
  p.Name = ReadName(s);
  // The pointers stand in the order in which WritePreset lists the values. Two of them swapped
  // would still load without an error, because the stream carries no field names.
  for (float* v : {&p.TargetX, &p.TargetY, &p.TargetZ, &p.PosX, &p.PosY, &p.PosZ, &p.DirX, &p.DirY, &p.DirZ, &p.UpX,
                   &p.UpY, &p.UpZ, &p.FocalLength, &p.DepthOfView, &p.MoveSpeedToMark, &p.TurnSpeedToMark})
    *v = ReadFloat(s);
  p.RelativeMarkQuarter = ReadQuarter(s);
  p.MoveToMarkObject = ReadBool(s);
  p.TurnToMarkObject = ReadBool(s);
  p.Tracking = ReadBool(s);
  for (float* v : {&p.TrackingDistance, &p.TrackingOffsetX, &p.TrackingOffsetY, &p.TrackingOffsetZ}) *v = ReadFloat(s);
  // The custom name comes first here, the player name first in the camera's record; both are plain
  // strings, so a mix-up would go unnoticed.
  p.MarkCustomName = StreamReadString(&s);
  p.MarkPlayerName = StreamReadString(&s);
  p.AutoRayCast = ReadBool(s);
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Camera and presets

bool TXCamera::LoadFromCameraInfo(const TXCameraInfo* info) {
  // A null preset is reported by the result and leaves the camera untouched.
  if (!info) return false;
  CameraName = CameraNameCut(info->Name);
  // The target is kept in target_ as well as in the target object, so it is stored even when there
  // is no such object. eye_ and Position() are kept in step the same way below.
  target_ = {info->TargetX, info->TargetY, info->TargetZ};
  if (TKRTBaseSceneObject* target = TargetObject()) target->Position().SetAsAffine(target_);
  eye_ = {info->PosX, info->PosY, info->PosZ};
  Position().SetAsAffine(eye_);
  // The fourth component is 0 because this is a direction, not a point: a translation must not
  // move it.
  SetDirection({info->DirX, info->DirY, info->DirZ, 0});
  SetUp({info->UpX, info->UpY, info->UpZ, 0});
  SetFocalLength(info->FocalLength);
  SetDepthOfView(info->DepthOfView);
  MoveSpeedToMark = info->MoveSpeedToMark;
  TurnSpeedToMark = info->TurnSpeedToMark;
  RelativeMarkQuarter = info->RelativeMarkQuarter;
  SetMoveToMarkObject(info->MoveToMarkObject);
  SetTurnToMarkObject(info->TurnToMarkObject);
  SetTracking(info->Tracking);
  TrackingDistance = info->TrackingDistance;
  TrackingOffset = {info->TrackingOffsetX, info->TrackingOffsetY, info->TrackingOffsetZ};
  // New names may mean another mark, so the object held for the old ones is cleared right after
  // them.
  MarkCustomName = info->MarkCustomName;
  MarkPlayerName = info->MarkPlayerName;
  AutoRayCast = info->AutoRayCast;
  // The names find the mark again when a mark mode needs it.
  markObject_.Clear();
  return true;
}

// Fills in everything but info->Name, which keeps whatever the caller put there. It is the
// counterpart of LoadFromCameraInfo, and a field added to one needs adding to the other.
bool TXCamera::SaveToCameraInfo(TXCameraInfo* info) const {
  if (!info) return false;
  // The pose is taken from the position and direction vectors themselves, not from the eye_ copy.
  const TVec3f target = TargetPosition(), eye = Position().GetAsAffine();
  const TVec3f direction = Direction().GetAsAffine(), up = Up().GetAsAffine();
  info->TargetX = target.x, info->TargetY = target.y, info->TargetZ = target.z;
  info->PosX = eye.x, info->PosY = eye.y, info->PosZ = eye.z;
  info->DirX = direction.x, info->DirY = direction.y, info->DirZ = direction.z;
  info->UpX = up.x, info->UpY = up.y, info->UpZ = up.z;
  info->FocalLength = FocalLength();
  info->DepthOfView = DepthOfView();
  info->MoveSpeedToMark = MoveSpeedToMark;
  info->TurnSpeedToMark = TurnSpeedToMark;
  info->RelativeMarkQuarter = RelativeMarkQuarter;
  // The mode flags are copied straight from the fields; on the way back LoadFromCameraInfo passes
  // them through their setters.
  info->MoveToMarkObject = moveToMarkObject_;
  info->TurnToMarkObject = turnToMarkObject_;
  info->Tracking = tracking_;
  info->MarkCustomName = MarkCustomName;
  info->MarkPlayerName = MarkPlayerName;
  info->AutoRayCast = AutoRayCast;
  info->TrackingOffsetX = TrackingOffset.x, info->TrackingOffsetY = TrackingOffset.y;
  info->TrackingOffsetZ = TrackingOffset.z;
  info->TrackingDistance = TrackingDistance;
  return true;
}

// ---------------------------------------------------------------------------
// The camera's record

void TXCamera::SaveToStream(TStream& s) const {
  // LoadFromStream reads this sequence back field by field, with no tags or version in between, so
  // any change of order, type or count must be made in both methods at once.
  WriteName(s, CameraName);
  const TVec3f target = TargetPosition();
  // The target goes out as x, z, y, unlike the vectors after it, which StreamWriteVec3 writes.
  // LoadFromStream undoes the swap by reading z before y.
  WriteFloat(s, target.x);
  WriteFloat(s, target.z);
  WriteFloat(s, target.y);
  StreamWriteVec3(&s, Position().GetAsAffine());
  StreamWriteVec3(&s, Direction().GetAsAffine());
  StreamWriteVec3(&s, Up().GetAsAffine());
  WriteFloat(s, FocalLength());
  WriteFloat(s, DepthOfView());
  WriteFloat(s, MoveSpeedToMark);
  WriteFloat(s, TurnSpeedToMark);
  s.WriteValue<uint8_t>(uint8_t(RelativeMarkQuarter));
  WriteBool(s, moveToMarkObject_);
  WriteBool(s, turnToMarkObject_);
  WriteBool(s, AutoRayCast);
  WriteBool(s, tracking_);
  StreamWriteString(&s, MarkPlayerName);
  StreamWriteString(&s, MarkCustomName);
  // The ends of a running move are saved apart from the current pose, so a move caught halfway can
  // go on to its own end after loading.
  StreamWriteVec3(&s, MoveEndEye);
  StreamWriteVec3(&s, MoveEndTarget);
  WriteBool(s, moveToPosition_);
  WriteBool(s, RotateToTargetDir);
  s.WriteValue<uint8_t>(uint8_t(MoveToTargetStyle));
  WriteFloat(s, MoveToTargetX);
  WriteFloat(s, MoveToTargetY);
  // The flag is in the record twice, here and before the moving style. Both bytes are part of the
  // layout, and the loader reads both.
  WriteBool(s, RotateToTargetDir);
  WriteBool(s, moveToTarget_);
  // These fourteen floats have to match limitFields in LoadFromStream in order and number.
  for (float v : {LeftX, RightX, ForwardY, BackwardY, HeightTargetMin, SphereHeight, SphereHeightMin, SphereLength,
                  SphereLengthMin, HeightVelocityFactor, MoveVelocity, RotationVelocity, TargetOffset, CameraOffset})
    WriteFloat(s, v);
  // An integer between two runs of floats: four bytes like them, but it must be read as int32_t or
  // the value turns into nonsense.
  s.WriteValue<int32_t>(IntervalTime);
  // Nine floats, matched by stepFields in LoadFromStream. HeightTarget closes the run although it
  // is a height and not a step time.
  for (float v : {StepTimeMove, StepTimeMoveDirection, StepTimeMoveAccel, StepTimeMoveDecel, StepTimeRotation,
                  StepTimeTargetRaycast, StepTimeCameraRaycast, StepTimeCameraDistance, HeightTarget})
    WriteFloat(s, v);
}

void TXCamera::LoadFromStream(TStream& s) {
  // The whole record first.
  const std::string name = ReadName(s);
  TVec3f target;
  // Reads z before y, mirroring SaveToStream.
  target.x = ReadFloat(s);
  target.z = ReadFloat(s);
  target.y = ReadFloat(s);
  // Declarators of one declaration are initialised from left to right, so the vectors come off the
  // stream as position, direction, up. As arguments of a single function call the three reads
  // would have no fixed order.
  const TVec3f position = StreamReadVec3(&s), direction = StreamReadVec3(&s), up = StreamReadVec3(&s);
  const float focalLength = ReadFloat(s), depthOfView = ReadFloat(s);
  const float moveSpeed = ReadFloat(s), turnSpeed = ReadFloat(s);
  const TXRelativeQuarter quarter = ReadQuarter(s);
  // Here too the order is that of the record: AutoRayCast stands before tracking, not after it as
  // in a preset.
  const bool moveToMark = ReadBool(s), turnToMark = ReadBool(s), autoRayCast = ReadBool(s), tracking = ReadBool(s);
  std::string playerName = StreamReadString(&s);
  std::string customName = StreamReadString(&s);
  const TVec3f endEye = StreamReadVec3(&s), endTarget = StreamReadVec3(&s);
  const bool moveToPosition = ReadBool(s);
  const bool rotateToTargetDir = ReadBool(s);
  const uint8_t style = s.ReadValue<uint8_t>();
  // Like the quarter, the style is checked before the cast, and the check relies on
  // movConstantTime being the highest value.
  if (style > uint8_t(TXMovingStyle::movConstantTime)) throw EReadError("Camera record: moving style out of range");
  const float toX = ReadFloat(s), toY = ReadFloat(s);
  const bool rotateAgain = ReadBool(s), moveToTarget = ReadBool(s);
  // The floats wait in plain arrays, since the end of the record can still turn out to be short.
  // They reach the fields through the pointer tables at the end of the method.
  float limits[14];
  for (float& v : limits) v = ReadFloat(s);
  const int32_t intervalTime = s.ReadValue<int32_t>();
  float steps[9];
  for (float& v : steps) v = ReadFloat(s);

  // From here on the record is known to be complete and the camera starts to change. The record
  // names no followed object, so the one followed before the load is let go.
  elasticTargetObject_.Clear();
  // Needs no CameraNameCut as in LoadFromCameraInfo, because ReadName returns at most
  // CameraNameLength bytes.
  CameraName = name;
  if (TKRTBaseSceneObject* object = TargetObject()) object->Position().SetAsAffine(target);
  target_ = target;
  Position().SetAsAffine(position);
  eye_ = position;
  SetDirection({direction.x, direction.y, direction.z, 0});
  SetUp({up.x, up.y, up.z, 0});
  SetFocalLength(focalLength);
  SetDepthOfView(depthOfView);
  MoveSpeedToMark = moveSpeed;
  TurnSpeedToMark = turnSpeed;
  // Until the recorded ends are set further down, the move's ends equal the loaded pose, so
  // nothing in between can meet the ends of a move from before the load.
  MoveEndTarget = target;
  MoveEndEye = position;
  RelativeMarkQuarter = quarter;
  // Set directly, while LoadFromCameraInfo goes through SetMoveToMarkObject; whatever that setter
  // does besides storing the flag does not happen here.
  moveToMarkObject_ = moveToMark;
  AutoRayCast = autoRayCast;
  SetTurnToMarkObject(turnToMark);
  SetTracking(tracking);
  MarkPlayerName = std::move(playerName);
  MarkCustomName = std::move(customName);
  markObject_.Clear();
  // The recorded ends go in before SetMoveToPosition, so the mode is switched with its own ends
  // already in place.
  MoveEndEye = endEye;
  MoveEndTarget = endTarget;
  SetMoveToPosition(moveToPosition);
  RotateToTargetDir = rotateToTargetDir;
  // Style and goal are set before SetMoveToTarget below for the same reason.
  MoveToTargetStyle = TXMovingStyle(style);
  MoveToTargetX = toX;
  MoveToTargetY = toY;
  // The second copy of the flag has the last word: if the two bytes differ, this one stays.
  RotateToTargetDir = rotateAgain;
  SetMoveToTarget(moveToTarget);
  // Index i here is the i-th float of the first run in SaveToStream. For example limits[4], the
  // fifth float written, goes to HeightTargetMin.
  float* const limitFields[14] = {
      &LeftX,        &RightX,           &ForwardY,     &BackwardY,       &HeightTargetMin,
      &SphereHeight, &SphereHeightMin,  &SphereLength, &SphereLengthMin, &HeightVelocityFactor,
      &MoveVelocity, &RotationVelocity, &TargetOffset, &CameraOffset};
  for (int i = 0; i < 14; ++i) *limitFields[i] = limits[i];
  IntervalTime = intervalTime;
  // The same pairing for the second run: steps[0] is StepTimeMove, and steps[8], the last, is
  // HeightTarget.
  float* const stepFields[9] = {&StepTimeMove,          &StepTimeMoveDirection,  &StepTimeMoveAccel,
                                &StepTimeMoveDecel,     &StepTimeRotation,       &StepTimeTargetRaycast,
                                &StepTimeCameraRaycast, &StepTimeCameraDistance, &HeightTarget};
  for (int i = 0; i < 9; ++i) *stepFields[i] = steps[i];
}

// ---------------------------------------------------------------------------
// The properties file

void TXCamera::LoadPropertiesFromFile(const std::string& fileName) {
  // Only the first section counts. A file that can't be loaded, or that has no section, leaves all
  // properties as they were.
  TKRTParserEx document;
  if (document.LoadFromFile(fileName) && document.SectionCount() > 0) LoadProperties(document.GetSection(0));
}

void TXCamera::LoadProperties(const TKRTParserStruct* node) {
  if (!node) return;
  // A group that is missing leaves its fields as they are; a key missing
  // from a group that is there takes its default.
  if (const TKRTParserStruct* group = node->FindPath("RestrictInfo")) {
    HeightTarget = group->ReadSingle("HeightTarget", 0.1f);
    HeightTargetMin = group->ReadSingle("HeightTargetMin", 0.1f);
    SphereHeight = group->ReadSingle("SphereHeight", 10);
    SphereHeightMin = group->ReadSingle("SphereHeightMin", 0.5f);
    SphereLength = group->ReadSingle("SphereLength", 10);
    SphereLengthMin = group->ReadSingle("SphereLengthMin", 1);
  }
  // Groups are independent of each other: a file with only ElasticInfo changes these fields and
  // leaves the height and sphere limits alone.
  if (const TKRTParserStruct* group = node->FindPath("ElasticInfo")) {
    MoveVelocity = group->ReadSingle("MoveVelocity", 1);
    HeightVelocityFactor = group->ReadSingle("HeightVelocityFactor", 0);
    RotationVelocity = group->ReadSingle("RotationVelocity", 0.2f);
    TargetOffset = group->ReadSingle("TargetOffset", -0.2f);
    CameraOffset = group->ReadSingle("CameraOffset", 2);
    IntervalTime = group->ReadInteger("IntervalTime", 500);
    // Each field is paired with its key so that the eight step times can share one loop and one
    // default, 0.05.
    const std::pair<float*, const char*> steps[] = {{&StepTimeMove, "StepTimeMove"},
                                                    {&StepTimeMoveDirection, "StepTimeMoveDirection"},
                                                    {&StepTimeMoveAccel, "StepTimeMoveAccel"},
                                                    {&StepTimeMoveDecel, "StepTimeMoveDecel"},
                                                    {&StepTimeRotation, "StepTimeRotation"},
                                                    {&StepTimeTargetRaycast, "StepTimeTargetRaycast"},
                                                    {&StepTimeCameraRaycast, "StepTimeCameraRaycast"},
                                                    {&StepTimeCameraDistance, "StepTimeCameraDistance"}};
    for (const auto& [field, key] : steps) *field = group->ReadSingle(key, 0.05f);
  }
  // The four angles are degrees, the unit of PitchAngle. The first pair holds at the bottom of the
  // height band, the second at its top, and AnglesFromHeightFactor blends between them.
  if (const TKRTParserStruct* group = node->FindPath("FreeRotationInfo")) {
    MinHeightMinAngle = group->ReadSingle("MinHeightMinAngle", -20);
    MinHeightMaxAngle = group->ReadSingle("MinHeightMaxAngle", 80);
    MaxHeightMinAngle = group->ReadSingle("MaxHeightMinAngle", -60);
    MaxHeightMaxAngle = group->ReadSingle("MaxHeightMaxAngle", 40);
    AngleLerpPower = group->ReadSingle("AngleLerpPower", 0.3f);
    MinDistToTargetObject = group->ReadSingle("MinDistToTargetObject", 4);
    MaxDistToTargetObject = group->ReadSingle("MaxDistToTargetObject", 10);
    MaxHeightLerpFactor = group->ReadSingle("MaxHeightLerpFactor", 0.1f);
  }
  // From here on the keys stand on the node itself, where no group test guards them: each one
  // missing is reset to its default. A file holding just a RestrictInfo group therefore still sets
  // Bounded to false and DistToGroups to 10.
  SetBounded(node->ReadBoolean("Bounded", false));
  DistToGroups = node->ReadSingle("DistToGroups", 10);
  MinFocalLength = node->ReadSingle("MinFocalLength", 30);
  MaxFocalLength = node->ReadSingle("MaxFocalLength", 50);
  FocalLengthPower = node->ReadSingle("FocalLengthPower", 0.5f);
  // Has to come after the groups: switching the mode on may normalise the camera at once, using
  // SphereLength, SphereLengthMin and the angle limits read above. Moved up, it would work with
  // the previous values.
  SetFreeRotationMode(node->ReadBoolean("FreeRotationMode", false));
  SetElasticTargetRaycastMode(node->ReadBoolean("ElasticTargetRaycastMode", true));
  SetElasticCameraRaycastMode(node->ReadBoolean("ElasticCameraRaycastMode", true));
  PowerDOF = node->ReadSingle("PowerDOF", 0.5f);
  MinLengthDOF = node->ReadSingle("MinLengthDOF", 128);
  MaxLengthDOF = node->ReadSingle("MaxLengthDOF", 128);
  MinNearDOF = node->ReadSingle("MinNearDOF", 256);
  MaxNearDOF = node->ReadSingle("MaxNearDOF", 256);
  MinFarDOF = node->ReadSingle("MinFarDOF", 256);
  MaxFarDOF = node->ReadSingle("MaxFarDOF", 256);
  SetDynFogDepth(node->ReadBoolean("DynFogDepth", false));
  SetDynFogStart(node->ReadSingle("DynFogStart", 1));
  SetDynFogEnd(node->ReadSingle("DynFogEnd", 1));
  SetDynFogDensity(node->ReadSingle("DynFogDensity", 1));
  DynFogPower = node->ReadSingle("DynFogPower", 0.5f);
  DynFogOffset = node->ReadSingle("DynFogOffset", 0);
}

// ---------------------------------------------------------------------------
// The list's record

void TXCameraList::SaveToStream(TStream& s) const {
  // The count leads, so the loader knows how many presets to read before the two smoothing values.
  s.WriteValue<int32_t>(Count());
  for (const auto& item : items_) WritePreset(s, *item);
  WriteBool(s, SmoothingChange);
  WriteFloat(s, SmoothingTime);
}

void TXCameraList::LoadFromStream(TStream& s, bool clear) {
  // A count below 1 holds no preset.
  const int32_t count = std::max(s.ReadValue<int32_t>(), 0);
  // Tested before the reserve, so a damaged count can't ask for a huge block of memory. The
  // constant is 64-bit, so the product can't overflow: even 2147483647 presets give 244813135758.
  // Ten presets need at least 1140 bytes. This is only a lower bound, as longer mark names can
  // still run out of bytes in ReadPreset. Of the 114 bytes, 85 are numbers and flags, the other 29
  // the name field and two empty strings.
  if (count * kMinPresetRecord > s.Remaining())
    throw EReadError("Camera list record: more presets than the bytes left can hold");
  std::vector<TXCameraInfo> read;
  read.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) read.push_back(ReadPreset(s));
  const bool smoothing = ReadBool(s);
  const float smoothingTime = ReadFloat(s);

  // Clearing waits until the last value has been read, so a record that raises leaves the old
  // presets in place. Without clear the new presets go after the old ones, and equal names are not
  // looked for.
  if (clear) Clear();
  for (TXCameraInfo& info : read) items_.push_back(std::make_unique<TXCameraInfo>(std::move(info)));
  SmoothingChange = smoothing;
  SmoothingTime = smoothingTime;
  // Tells whether this record brought presets, not whether the list has any. With clear false and
  // a count of 0, the old presets stay but the view goes back to the initial one.
  ApplyAfterLoad(count > 0);
}

// Both loaders end here, with the presets and smoothing values already in place. After an append,
// index 0 is the first preset of the whole list, which can be one that was there before the load.
void TXCameraList::ApplyAfterLoad(bool anyPreset) {
  if (!anyPreset) {
    InitCameraInfo(&current_);
    ApplyCameraInfo(&current_);
    return;
  }
  // The first preset as a jump, whatever the smoothing.
  const bool smoothing = SmoothingChange;
  // Switched off for this one call; the loaded value is put back right after, so later preset
  // changes are smoothed as the file says.
  SmoothingChange = false;
  ApplyCameraInfo(CameraInfoAt(0));
  SmoothingChange = smoothing;
}

// ---------------------------------------------------------------------------
// Text form and files

void TXCameraList::SaveToNode(TKRTParserStruct* node) const {
  if (!node) return;
  TKRTParserStruct* cameras = node->ForcePath("Cameras");
  for (const auto& item : items_) {
    const TXCameraInfo& p = *item;
    // LoadFromNode takes the children of Cameras one after another and doesn't look at their own
    // names; the preset's name is the Name key inside.
    TKRTParserStruct* n = cameras->ForcePath("*");
    n->WriteString("Name", p.Name);
    const std::pair<const char*, float> floats[] = {{"TargetX", p.TargetX},
                                                    {"TargetY", p.TargetY},
                                                    {"TargetZ", p.TargetZ},
                                                    {"PosX", p.PosX},
                                                    {"PosY", p.PosY},
                                                    {"PosZ", p.PosZ},
                                                    {"DirX", p.DirX},
                                                    {"DirY", p.DirY},
                                                    {"DirZ", p.DirZ},
                                                    {"UpX", p.UpX},
                                                    {"UpY", p.UpY},
                                                    {"UpZ", p.UpZ},
                                                    {"FocalLength", p.FocalLength},
                                                    {"DepthOfView", p.DepthOfView},
                                                    {"MoveSpeedToMark", p.MoveSpeedToMark},
                                                    {"TurnSpeedToMark", p.TurnSpeedToMark}};
    // The keys must be spelled exactly as in LoadFromNode: a key it can't find gives 0 there,
    // without an error.
    for (const auto& [key, value] : floats) n->WriteSingle(key, value);
    // Stored as a name, where the binary record has the enum's number; RelativeQuarterFromName
    // turns it back.
    n->WriteString("RelativeMarkQuarter", RelativeQuarterToName(p.RelativeMarkQuarter));
    n->WriteBoolean("MoveToMarkObject", p.MoveToMarkObject);
    n->WriteBoolean("TurnToMarkObject", p.TurnToMarkObject);
    n->WriteBoolean("Tracking", p.Tracking);
    n->WriteSingle("TrackingDistance", p.TrackingDistance);
    n->WriteSingle("TrackingOffsetX", p.TrackingOffsetX);
    n->WriteSingle("TrackingOffsetY", p.TrackingOffsetY);
    n->WriteSingle("TrackingOffsetZ", p.TrackingOffsetZ);
    n->WriteString("MarkCustomName", p.MarkCustomName);
    n->WriteString("MarkPlayerName", p.MarkPlayerName);
    n->WriteBoolean("AutoRayCast", p.AutoRayCast);
  }
  // The smoothing values sit beside Cameras, not in it, because every child of Cameras is read as
  // a preset.
  node->WriteBoolean("SmoothingChange", SmoothingChange);
  node->WriteSingle("SmoothingTime", SmoothingTime);
}

// A null node returns before Clear, so the list survives it. Unlike the binary loader this one
// clears first and adds presets as it reads them, because a missing key isn't an error here.
void TXCameraList::LoadFromNode(const TKRTParserStruct* node, bool clear) {
  if (!node) return;
  if (clear) Clear();
  int32_t added = 0;
  // A missing key reads as 0, False or '', not as the preset's default.
  if (const TKRTParserStruct* cameras = node->FindPath("Cameras")) {
    for (const TKRTParserStruct* n : cameras->Children()) {
      auto p = std::make_unique<TXCameraInfo>();
      p->Name = CameraNameCut(n->ReadString("Name", ""));
      // The first entry spells out std::pair so that the element type can be deduced; the bare
      // braces after it take that type. The fields are pointers into the new preset, so the loop
      // fills it in place.
      for (auto [key, field] : {std::pair{"TargetX", &p->TargetX},
                                {"TargetY", &p->TargetY},
                                {"TargetZ", &p->TargetZ},
                                {"PosX", &p->PosX},
                                {"PosY", &p->PosY},
                                {"PosZ", &p->PosZ},
                                {"DirX", &p->DirX},
                                {"DirY", &p->DirY},
                                {"DirZ", &p->DirZ},
                                {"UpX", &p->UpX},
                                {"UpY", &p->UpY},
                                {"UpZ", &p->UpZ},
                                {"FocalLength", &p->FocalLength},
                                {"DepthOfView", &p->DepthOfView},
                                {"MoveSpeedToMark", &p->MoveSpeedToMark},
                                {"TurnSpeedToMark", &p->TurnSpeedToMark},
                                {"TrackingDistance", &p->TrackingDistance},
                                {"TrackingOffsetX", &p->TrackingOffsetX},
                                {"TrackingOffsetY", &p->TrackingOffsetY},
                                {"TrackingOffsetZ", &p->TrackingOffsetZ}})
        *field = n->ReadSingle(key, 0);
      p->RelativeMarkQuarter = RelativeQuarterFromName(n->ReadString("RelativeMarkQuarter", ""));
      p->MoveToMarkObject = n->ReadBoolean("MoveToMarkObject", false);
      p->TurnToMarkObject = n->ReadBoolean("TurnToMarkObject", false);
      p->Tracking = n->ReadBoolean("Tracking", false);
      p->MarkCustomName = n->ReadString("MarkCustomName", "");
      p->MarkPlayerName = n->ReadString("MarkPlayerName", "");
      p->AutoRayCast = n->ReadBoolean("AutoRayCast", false);
      items_.push_back(std::move(p));
      ++added;
    }
  }
  // Read even when presets are only appended, so an import replaces the list's smoothing values in
  // either case; a file without the keys turns smoothing off.
  SmoothingChange = node->ReadBoolean("SmoothingChange", false);
  SmoothingTime = node->ReadSingle("SmoothingTime", 0);
  ApplyAfterLoad(added > 0);
}

bool TXCameraList::ExportTextCameras(const std::string& fileName) const {
  // An empty file name is refused before any file work; otherwise the result is that of
  // WriteNamedTreeFile.
  if (fileName.empty()) return false;
  return WriteNamedTreeFile(fileName, [this](TKRTParserStruct* node) { SaveToNode(node); });
}

// Gives no result, unlike the export. The list changes only through LoadFromNode, so if the
// callback isn't run, or gets a null node, the presets stay.
void TXCameraList::ImportTextCameras(const std::string& fileName, bool clear) {
  ReadNamedTreeFile(fileName, [this, clear](const TKRTParserStruct* node) { LoadFromNode(node, clear); });
}

}  // namespace engine
