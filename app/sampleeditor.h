// The sample's way into the engine's map editor: the main menu's Editor
// puts the project in its editor mode on the map it shows, where the mouse
// goes to the edit manager (the left button applies the tool, the right
// one pans, the middle one turns the view, the wheel zooms) and the keys
// choose the tool:
//   1 raise, 2 lower, 3 smooth, 4 level (the height brushes),
//   T paint tiles (again: the next tile), P place a pattern (again: the
//   next pattern), O place barrels (the first player's),
//   - and = a smaller or larger brush,
//   Ctrl+S save the map into the save folder's maps folder,
//   Escape back to the game: the map loads again from its file (the saved
//   one once saved) and the main menu shows.
// The window's caption names the tool and the keys.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace engine {
class TXProject;
}

namespace engine::app {

class TSampleEditor {
 public:
  explicit TSampleEditor(TXProject& project) : project_(project) {}

  // The project goes to its editor mode with the raising brush.
  void Enter();
  // Back to the game (see the top of this file).
  void Leave();
  bool Active() const;
  // A key in the editor; true when it was the editor's.
  bool KeyDown(uint16_t key, platform::TShiftState shift);
  // Saves the map; false (said on stderr and in the log) when it could not.
  bool Save();
  // The file Save wrote last ("" before).
  const std::string& SavedFile() const { return saved_; }
  // The tool and the keys, for the caption.
  std::string Caption() const;

 private:
  void UseHeightBrush(int32_t kind);
  void SetSize(int32_t size);

  TXProject& project_;
  std::string mapFile_;  // the map the editor opened on
  std::string saved_;
  int32_t tile_ = -1, pattern_ = -1;
};

}  // namespace engine::app
