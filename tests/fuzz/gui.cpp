// The readers of the in-game GUI: layer files (their controls made by class
// name, as the scene's GUI classes make them), button definitions, cursor
// lists and cursor files, bitmap and wide font lists, the progress bar
// list, and the GUI root's setup file and its map section. The sample game folder is the current folder, so the names
// the inputs carry (textures, font files, inherited layers) reach real files.
#include <vector>

#include "fuzz_support.h"
#include "gui/controls/button.h"
#include "gui/cursors/curfile.h"
#include "gui/cursors/cursors.h"
#include "gui/fonts/fonts.h"
#include "gui/guiclasses.h"
#include "gui/layers/layer.h"
#include "gui/progress/progressbarcollection.h"
#include "gui/root/basecontrol.h"
#include "readers.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

void Layer(const uint8_t* data, size_t size) {
  EnterGameFolder();
  RegisterGuiClasses();
  std::unique_ptr<TKRTParserEx> document = DocumentOf(data, size);
  if (!document) return;
  TXButtonCollection buttons;
  buttons.LoadFromFile("data\\gui\\buttons.txt");
  TXGuiLayer layer;
  layer.SetButtonCollection(&buttons);
  layer.LoadFromParser(document->GetSection(0), true);
}

void Buttons(const uint8_t* data, size_t size) {
  EnterGameFolder();
  RegisterGuiClasses();
  TXButtonCollection buttons;
  buttons.LoadFromStream(StreamOf(data, size).get());
  TXGuiLayer parent;
  if (buttons.GetItem(0)) buttons.CreateButton(&parent, buttons.GetItem(0)->Name);
}

void CursorFile(const uint8_t* data, size_t size) { ReadCursorFile(std::vector<uint8_t>(data, data + size)); }

// The setup file as the resource configuration names it: its state
// machine is compiled from the game folder.
void RootSetup(const uint8_t* data, size_t size) {
  EnterGameFolder();
  RegisterGuiClasses();
  std::unique_ptr<TKRTParserEx> document = DocumentOf(data, size);
  if (!document) return;
  TXBaseControl root;
  root.LoadSetupFromParser(*document->GetSection(0));
}

void RootMapSection(const uint8_t* data, size_t size) {
  EnterGameFolder();
  RegisterGuiClasses();
  TXBaseControl root;
  root.ReadMapPart(*StreamOf(data, size));
}

constexpr Reader kReaders[] = {
    {"guilayers", Layer},
    {"buttons", Buttons},
    // The cursor list, a cursor file.
    {"cursors", Parts<LoadStream<TXCursorsCollection>, CursorFile>},
    // Bitmap fonts, wide fonts.
    {"fonts", Parts<LoadStream<TXFontCollection>, LoadStream<TXWideFontCollection>>},
    {"progressbars", LoadStream<TXProgressBarCollection>},
    // The setup file, the map's GUI section.
    {"basecontrol", Parts<RootSetup, RootMapSection>},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
