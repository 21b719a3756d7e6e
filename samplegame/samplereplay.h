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
// found visible only). Copies of one game that look at different places,
// or at none (a LAN game's members, a recording and its replay, a headless
// copy), then step the same objects and stay alike. The program calls it
// after each frame, as StepFixedFrame does.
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
