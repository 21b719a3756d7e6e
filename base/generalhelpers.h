// Small free helpers used across the engine.
//
// Sections:
//   length-prefixed strings and markers   the string form of the binary map,
//                                          save, replay and recording streams
//   file names
//   enumeration value names               the converter pairs of the game-wide enumerations
//   delimited text and indexed names      used by the script API
//   text lists, integers
//   game objects
//
// Every stream helper does nothing, or gives an empty or zero result, when
// the stream is absent (nullptr).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TPersistentObjectList;

// ---------------------------------------------------------------------------
// Length-prefixed strings: int32 little-endian byte count, then the bytes.

// The longest string a stream may announce (bytes; the wide form counts
// 2 bytes per code unit). Longer, negative or past-the-end lengths are
// rejected with EReadError.
inline constexpr int32_t MaxStreamStringBytes = 1 << 20;

void StreamWriteString(TStream* stream, std::string_view text);
// '' when the four length bytes cannot be read. A negative length, one
// beyond the bytes left or above MaxStreamStringBytes raises EReadError with
// the position restored to the length field.
std::string StreamReadString(TStream* stream);
void StreamWriteWideString(TStream* stream, std::u16string_view text);
std::u16string StreamReadWideString(TStream* stream);
void StreamWriteInt32(TStream* stream, int32_t value);
// Raises EReadError when fewer than 4 bytes are left.
int32_t StreamReadInt32(TStream* stream);
// x, y and z as three 4-byte floats.
void StreamWriteVec3(TStream* stream, const TVec3f& v);
TVec3f StreamReadVec3(TStream* stream);

// Reads a length-prefixed string and compares it with expected ignoring
// ASCII case. Only a match with consume set leaves the position after the
// string; otherwise the position is restored.
bool StreamExpectString(TStream* stream, std::string_view expected, bool consume);

// Searches forward from the position for marker written as a length-prefixed
// string, at any byte offset, ignoring ASCII case. Found: True and the
// position just after the marker's text. Not found: False and the position
// at the end. An empty marker matches the first four zero bytes.
bool StreamSeekMarker(TStream* stream, std::string_view marker);

// ---------------------------------------------------------------------------
// File names ('\', '/' and ':' end a file-name part)

// "txt" for "a.txt"; '' without an extension.
std::string ExtractFileExtNoDot(std::string_view fileName);
// The file-name part without its extension: "file.tar" for "file.tar.gz",
// "file" for "C:\a.b\file".
std::string ExtractFileBaseName(std::string_view fileName);
// path with baseFile's folder removed from its front when that folder is an
// exact (case-sensitive) prefix, then ".\" put in front unless path already
// starts with ".\" or is absolute (contains ":\" or starts with '/').
std::string MakeDataRelativePath(std::string_view baseFile, std::string_view path);
// MakeDataRelativePath relative to the program's folder: the form of the
// pack archives' entry names.
std::string ProgramRelativePath(std::string_view path);

// ---------------------------------------------------------------------------
// Enumeration value names. A To-name function takes a valid value; a
// From-name function ignores ASCII case and gives the fallback (in brackets)
// for a text that names no value.

std::string ControlModeToName(TXControlMode value);
TXControlMode ControlModeFromName(std::string_view name);  // [cmNone]
std::string ActorAnimationModeToName(TActorAnimationMode value);
TActorAnimationMode ActorAnimationModeFromName(std::string_view name);  // [aamNone]
std::string AnimationCyclesModeToName(TXAnimationCyclesMode value);
TXAnimationCyclesMode AnimationCyclesModeFromName(std::string_view name);  // [acmNone]
std::string CollisionBoundingModeToName(TXCollisionBoundingMode value);
TXCollisionBoundingMode CollisionBoundingModeFromName(std::string_view name);  // [cbmAABB]
std::string CollisionBoundingDataToName(TXCollisionBoundingData value);
TXCollisionBoundingData CollisionBoundingDataFromName(std::string_view name);  // [cbdGeometry]
std::string CollisionBoundingSpaceToName(TXCollisionBoundingSpace value);
TXCollisionBoundingSpace CollisionBoundingSpaceFromName(std::string_view name);  // [cbsProj]
std::string MovementModeToName(TXMovementMode value);
TXMovementMode MovementModeFromName(std::string_view name);                  // [mmNone]
TXSelectionPickingMode SelectionPickingModeFromName(std::string_view name);  // [spmClear]
TXTargetRotatingMode TargetRotatingModeFromName(std::string_view name);      // [trmNone]
std::string GridFormatToName(TXGridFormat value);
TXGridFormat GridFormatFromName(std::string_view name);  // [gfNone]
std::string RelativePositionToName(TXRelativePosition value);
std::string RelativeQuarterToName(TXRelativeQuarter value);
TXRelativeQuarter RelativeQuarterFromName(std::string_view name);  // [rqBack]
std::string CameraControlModeToName(TXCameraControlMode value);
TXCameraControlMode CameraControlModeFromName(std::string_view name);  // [ccmNone]
std::string OffsetCollideOptionToName(TXOffsetCollideOption value);
TXOffsetCollideOption OffsetCollideOptionFromName(std::string_view name);  // [ocoTerrain]

std::string VAlignToName(TKRTVAlign value);
TKRTVAlign VAlignFromName(std::string_view name);  // [valTop]
std::string HAlignToName(TKRTHAlign value);
TKRTHAlign HAlignFromName(std::string_view name);  // [halLeft]

std::string TriggerEventTypeToName(TXTriggerEventType value);
TXTriggerEventType TriggerEventTypeFromName(std::string_view name);  // [tetOneShot]
std::string TriggerEventModeToName(TXTriggerEventMode value);
TXTriggerEventMode TriggerEventModeFromName(std::string_view name);  // [temCadencer]

// ---------------------------------------------------------------------------
// Delimited text. A field is a quoted string (quotes removed, a doubled
// quote inside stands for one) or a run of characters up to a blank
// (code 0..32) or the delimiter. Blanks separate fields too: "a,b", "a, b"
// and "a b" have 2 fields, "a," has 2 (the second empty), "a, " has 1.

// After the leading blanks, the delimiter occurs.
bool DelimiterCharExists(std::string_view text, char delimiter);
int DelimiterStringCount(std::string_view text, char delimiter, char quote);
// Field index (from 0); '' when there is no such field.
std::string DelimiterStringByIndex(std::string_view text, char delimiter, char quote, int index);
// All fields, in order.
std::vector<std::string> DelimiterStrings(std::string_view text, char delimiter, char quote);

// "Group[3,4][5]" gives 3 with baseName "Group" and rest "Group[4,5]";
// "Group[3]" gives 3 and rest "Group"; "Group" gives 0. Indices that are
// not numbers read as 0.
int32_t SplitIndexedName(std::string_view text, std::string& baseName, std::string& rest);

// ---------------------------------------------------------------------------
// Text lists and integers

// The first index in first..last whose line, trimmed and in lower case,
// starts with prefix in lower case; -1 when none or when last < first.
int FindLineStartingWith(const TStringList& lines, std::string_view prefix, int first, int last);

// Every character is 0-9 (True for '').
bool IsDigitsOnly(std::string_view text);
// high * 2^32 + low taken as unsigned.
int64_t Int64FromParts(int32_t high, int32_t low);
void SplitInt64(int64_t value, int32_t& high, int32_t& low);
// high * 65536 + (low and $FFFF).
int32_t MakeLongFromWords(int32_t low, int32_t high);
// The signed low (index 0) or high (index 1) 16-bit half of value.
int16_t WordOfLong(int32_t value, int index);

// ---------------------------------------------------------------------------
// Game objects

// For every item of list, from the last to the first, that is a game object
// belonging to a group: the group is appended unless the list holds it.
void AddGroupsOfGameObjects(TPersistentObjectList* list);

}  // namespace engine
