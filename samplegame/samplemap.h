// The sample game folder's start map ("data\maps\sample.map", which the
// sample project's "StartMapFile" names): written by tools/samplemap from
// the sample project, and compared by a test with the committed file.
#pragma once

#include <cstdint>
#include <string>

namespace engine {
class TStream;
}  // namespace engine

namespace engine::samplegame {

// The sample game folder's project, and the file its start map is
// written to (both inside the game folder).
inline constexpr const char* kProjectFile = "data\\projects\\project.main.prj";
inline constexpr const char* kSampleMapFile = "data\\maps\\sample.map";
// The map's own state machine, which the map file keeps.
inline constexpr const char* kSampleMapMachineFile = "data\\scripts\\map.txt";
// The machine of the map's "Clock" trigger, which the map file keeps too.
inline constexpr const char* kSampleClockMachineFile = "data\\scripts\\clock.txt";
// The trigger's "Dusk" state runs this many seconds into the game: 20:00 on
// the sample's game clock, which the map's Init state sets to 6:00 and which
// runs a day in four minutes.
inline constexpr double kSampleDuskTime = 140;
// The machine of the players' scenario list, which the map file keeps: the
// states of the recorded scenario "Dawn", which the Init state plays.
inline constexpr const char* kSampleScenarioMachineFile = "data\\scripts\\scenario.txt";
inline constexpr const char* kSampleScenario = "Dawn";

// The classes the render tree makes by name, the model file formats, the
// map's scene classes (camera list, water fields), the project's LAN object
// and the script functions of the sample's state machines, as the engine
// program registers them before it makes its project; and the script API
// every script host made afterwards registers.
void RegisterEngineClasses();

// The sample project (the current folder is the game folder), headless,
// with a new 32 x 32 map: two players of the sample races with a few game
// objects each and a group each (Aldric's "Guard", Sylva's "Grove") running
// data/scripts/groups.txt, the map's machine with its Init state, a camera
// preset, a water field, an AI region, a sound volume at the pond and an
// ambient thread of wind and birds; a fixed
// identifier, fixed player keys and game time 0, so the bytes are the same
// at every run. False, with the reason in error, when the project or its
// races are missing.
bool WriteSampleMap(TStream& stream, std::string& error);

// A map the generator makes from the sample project's "Temperate" zone
// ("Mixed" preset, 64 x 64 cells, the border ring, the "Keep" castle at
// its centre, a fixed key), written by
// tools/genmap: `ULMAR_START_MAP=data\maps\generated.map ./run` shows it.
inline constexpr const char* kGeneratedMapFile = "data\\maps\\generated.map";
inline constexpr const char* kGeneratedMapZone = "Temperate";
inline constexpr const char* kGeneratedMapPreset = "Mixed";
inline constexpr int32_t kGeneratedMapCells = 64;
inline constexpr int64_t kGeneratedMapKey = 20261214;
inline constexpr const char* kGeneratedMapCastle = "Keep";

// The generated map with a fixed identifier and name, so the bytes are the
// same at every run. False, with the reason in error, when the project is
// missing or the generation fails.
bool WriteGeneratedMap(TStream& stream, std::string& error);

}  // namespace engine::samplegame
