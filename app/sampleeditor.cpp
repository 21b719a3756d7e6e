/*
 * Switches the project between play and map editing and turns keys into settings of the edit
 * manager. Enter notes the map and readies the brush, KeyDown changes the tool, Save writes the
 * map out, and Leave asks the game to load a map again. The brush itself lives in the edit
 * manager, where Caption reads it back; kept here are the two file names and the places in the
 * tile and pattern cycles.
 */
#include "app/sampleeditor.h"

#include <algorithm>
#include <cstdio>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "platform/keycodes.h"
#include "platform/paths.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/managers/editmanager.h"
#include "project/players/players.h"
#include "project/project.h"

namespace engine::app {

namespace {

// The sample's patterns and the tiles of its ground set the keys go
// through.
constexpr const char* kPatterns[] = {"Mound", "StoneRing"};
constexpr int32_t kTiles = 4;
// A press of the raising or lowering brush moves the ground by this much
// at its middle: a hill grows in a second of held button.
constexpr float kRaising = 0.05f;
constexpr int32_t kMinSize = 1, kMaxSize = 8, kStartSize = 3;

const char* HeightName(TXBrushHeight kind) {
  switch (kind) {
    case TXBrushHeight::mbhRaise:
      return "raise";
    case TXBrushHeight::mbhLower:
      return "lower";
    case TXBrushHeight::mbhSmooth:
      return "smooth";
    case TXBrushHeight::mbhPlateau:
      return "level";
    default:
      return "height";
  }
}

}  // namespace

bool TSampleEditor::Active() const { return project_.Mode() == TXProjectMode::pmEdit; }

// A second call while editing does nothing, so mapFile_ keeps the map the editor opened on. Tool
// and size start afresh on each entry, while the tile and pattern cycles go on from where they
// stood.
void TSampleEditor::Enter() {
  if (Active()) return;
  mapFile_ = project_.FileNameGameMap;
  project_.SetProgressPauseMode(false);
  project_.SetMode(TXProjectMode::pmEdit);
  // The view is the editor's: a fly-over or a glide of the game stops.
  if (TXCameraTrackList* tracks = project_.CameraTrackList()) tracks->Enabled = false;
  if (auto* cameras = dynamic_cast<TXCameraList*>(project_.CameraList()); cameras && cameras->Camera())
    cameras->Camera()->SetMoveToPosition(false);
  TXEditManager& edit = project_.EditManager();
  edit.TerrainRaisingFactor = kRaising;
  edit.TerrainBrush.Round = true;
  SetSize(kStartSize);
  UseHeightBrush(int32_t(TXBrushHeight::mbhRaise));
  LogInfo("The editor opens on " + mapFile_);
}

void TSampleEditor::Leave() {
  if (!Active()) return;
  const std::string file = saved_.empty() ? mapFile_ : saved_;
  project_.SetMode(TXProjectMode::pmRun);
  // The game takes the map as its file holds it: what the editor changed
  // and did not save goes.
  if (!file.empty()) {
    // The map is not loaded here: the name and the flag stay on the project as a request. With no
    // file known, no request is made.
    project_.NeededMapFileName = file;
    project_.NeededMap = true;
  }
  LogInfo("The editor closes; the game loads " + file);
}

// kind is the number of a TXBrushHeight value; callers must pass one that exists.
void TSampleEditor::UseHeightBrush(int32_t kind) {
  TXEditManager& edit = project_.EditManager();
  edit.EditBrushType = TXBrushType::mbtHeight;
  edit.TerrainBrushHeight = TXBrushHeight(kind);
}

void TSampleEditor::SetSize(int32_t size) {
  // Clamped as an int before it is narrowed: a step down from 1 gives 0 and lands on 1 again, a
  // step up from 8 stays at 8.
  project_.EditManager().TerrainBrush.Size = uint8_t(std::clamp(size, kMinSize, kMaxSize));
}

// True means the key was used up, even if the save it asked for failed. Escape is tested first and
// so works with Ctrl held too.
bool TSampleEditor::KeyDown(uint16_t key, platform::TShiftState shift) {
  if (!Active()) return false;
  TXEditManager& edit = project_.EditManager();
  const bool ctrl = (shift & platform::ssCtrl) != 0;
  if (key == platform::VK_ESCAPE) {
    Leave();
  } else if (ctrl && key == 'S') {
    Save();
  } else if (ctrl) {
    // Other Ctrl chords are passed on, so Ctrl+T does not pick a tile.
    return false;
  } else if (key >= '1' && key <= '4') {
    // Counts on the four height brushes being numbered in a row from mbhRaise: '3' adds 2 and
    // gives the smoothing one.
    UseHeightBrush(int32_t(TXBrushHeight::mbhRaise) + (key - '1'));
  } else if (key == 'T') {
    // tile_ starts at -1, so the first press picks tile 0; after tile 3 comes 0 again.
    tile_ = (tile_ + 1) % kTiles;
    edit.EditBrushType = TXBrushType::mbtTexture;
    edit.TerrainBrush.TileBrush = int8_t(tile_);
  } else if (key == 'P') {
    pattern_ = (pattern_ + 1) % int32_t(std::size(kPatterns));
    edit.EditBrushType = TXBrushType::mbtPattern;
    edit.PatternPaintPrush.PatternName = kPatterns[pattern_];
  } else if (key == 'O') {
    TXPlayers& players = project_.Players();
    edit.EditBrushType = TXBrushType::mbtGameObject;
    // On a map without players the template's player is null.
    edit.ObjectTemplate.Player = players.GetPlayerCount() > 0 ? players.GetPlayerAt(0) : nullptr;
    edit.ObjectTemplate.RaceName = "Men";
    edit.ObjectTemplate.ItemName = "Barrel";
  } else if (key == platform::VK_OEM_MINUS) {
    SetSize(edit.TerrainBrush.Size - 1);
  } else if (key == platform::VK_OEM_PLUS) {
    SetSize(edit.TerrainBrush.Size + 1);
  } else {
    return false;
  }
  return true;
}

bool TSampleEditor::Save() {
  // The map's folder is dropped and its file name kept, so the save lands in the maps folder under
  // the same name.
  std::string name = ExtractFileName(platform::SlashPath(mapFile_));
  if (name.empty()) name = "edited.map";
  const std::string folder = GetSaveDirectory() + "maps/";
  const std::string file = folder + name;
  if (!EnsureDirectoryPath(folder) || !project_.SaveGameMapFile(file)) {
    const std::string text = "The editor could not save the map to " + file + " (the log says why)";
    std::fprintf(stderr, "%s\n", text.c_str());
    LogError(text);
    return false;
  }
  // Set after a successful write, so a failed save leaves Leave with the file it would have used
  // before.
  saved_ = file;
  project_.EditManager().MapChanged = false;
  std::printf("The editor saved the map to %s\n", file.c_str());
  std::fflush(stdout);
  LogInfo("The editor saved the map to " + file);
  return true;
}

std::string TSampleEditor::Caption() const {
  const TXEditManager& edit = project_.EditManager();
  std::string tool;
  switch (edit.EditBrushType) {
    case TXBrushType::mbtHeight:
      tool = HeightName(edit.TerrainBrushHeight);
      break;
    case TXBrushType::mbtTexture:
      // Shown from 1, while tile_ counts from 0.
      tool = Format("tile %d", tile_ + 1);
      break;
    case TXBrushType::mbtPattern:
      tool = "pattern " + edit.PatternPaintPrush.PatternName;
      break;
    case TXBrushType::mbtGameObject:
      tool = "barrels";
      break;
    default:
      tool = "select";
      break;
  }
  return Format(
      " - Editor: %s, size %d%s - 1-4 height, T tiles, P patterns, O barrels, -/= size, Ctrl+S save, "
      "Esc back",
      tool.c_str(), int(edit.TerrainBrush.Size), edit.MapChanged ? " (changed)" : "");
}

}  // namespace engine::app
