// The sample game folder's replay ("data\maps\sample.rep"): the sample map
// played 600 fixed frames of 1/60 s headless while the record manager
// records, saved as a replay. Written by tools/samplemap beside the sample
// map and compared by a test with the file; `ULMAR_START_MAP=
// data\maps\sample.rep ./run` plays it.
//
// The frame digest is the game state's digest (net/record/digest.h) that
// LAN members and replays compare.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class TStream;
class TXProject;
}  // namespace engine

namespace engine::samplegame {

inline constexpr const char* kSampleReplayFile = "data\\maps\\sample.rep";
inline constexpr int32_t kSampleReplayFrames = 600;
inline constexpr int32_t kFixedFramesPerSecond = 60;

// 16 hexadecimal digits: the digest of the project's game state.
std::string FrameDigest(TXProject& project);

// Every object of the loaded map steps each frame, whatever a view last
// saw (a map load leaves its partition stepping the objects of the sectors
// found visible only), and its animation advances by the frame's time
// whether it is drawn or not: a drawn object's proxy would spend the time
// at the draw, and only then, so that its frames, and the states an
// animation's end runs, would follow what the view looked at. Every copy
// of a game calls it after each frame, before the frame is drawn: the
// program, LAN members, recordings and replays, headless or not, so that
// they step the same objects alike (what each object's scripts decide is
// kept alike by the record manager: net/record/recordmanager.h).
void StepEveryMapObject(TXProject& project);

// Puts the project's frame clock under the caller's hand at time 0, every
// frame 1/kFixedFramesPerSecond of a second whatever the wall clock says,
// and the game seed at 0: recordings and their replays start alike.
void UseFixedFrames(TXProject& project);
// One frame, then StepEveryMapObject.
void StepFixedFrame(TXProject& project);

// The sample project (the current folder is the game folder), headless,
// in a game on the sample map, runs the frames, calling eachFrame after
// every one (when set), and saves the game as a replay. False, with the
// reason in error, when the project or the map is missing.
bool WriteSampleReplay(TStream& stream, std::string& error, const std::function<void(TXProject&)>& eachFrame = nullptr);

}  // namespace engine::samplegame
