// Scripts write recorded synch blocks through the project's real record
// manager and post the project's map requests; on the sample game's start
// map (sample_objects.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "../own_documents.h"
#include "../sample_objects.h"
#include "base/files/platformhelpers.h"
#include "base/generalhelpers.h"
#include "content/tiles/seasons.h"
#include "mapgen/generator/climaticzones.h"
#include "mapgen/generator/mapgenerator.h"
#include "net/record/recordmanager.h"
#include "platform/paths.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "project/project.h"
#include "project/resource.h"
#include "render/images/bitmap32.h"
#include "script/scripthost.h"
#include "scriptapi/control/control.h"

using namespace engine;

namespace {

// Fixture for scripts that drive the record manager and post map requests. Recording tests compare
// the bytes of the current frame package; request tests read the project's properties, since
// posting a request only writes them and a later frame serves it.
class ControlScripts : public test::SampleObjects {
 protected:
  // The user's save folder in a folder of the test's own.
  test::OwnDocuments documents;

  // The cast to a reference throws if the project holds some other kind of record manager, so a
  // test cannot go on with the wrong one.
  TXRecordManager& Recorder() const { return dynamic_cast<TXRecordManager&>(*project->RecordManager()); }
  // Copies the bytes, so the result stays valid after the recording is reset. The length is passed
  // explicitly because the body may contain zero bytes.
  std::string FrameBody() const {
    const TXPackage& p = Recorder().FramePackage();
    return std::string(reinterpret_cast<const char*>(p.Body()), size_t(p.BodyLength()));
  }
  // Runs code as a state of the archer's machine (a game object owns it,
  // so a synch block opens for it).
  void RunAsArcher(const std::string& code) {
    AddState(archer, "Scripted", code);
    archer->GetStateMachine()->ExecuteStateByName("Scripted");
  }
};

// ---------------------------------------------------------------------------
// Synch blocks

TEST_F(ControlScripts, ScriptsWriteTheSynchBlocksTheRecordManagerWouldWrite) {
  TXRecordManager& rm = Recorder();
  TXStateMachine& machine = *archer->GetStateMachine();
  machine.OwnerObject = archer;  // as the archer's own runs set it
  // The variable has to exist before the block runs, since the block refers to it by name and the
  // hand-written version looks up its index.
  machine.SetValueByName("Kept", "41");
  const std::string block =
      "RecordSynchBegin(); RecordSynchState(''); RecordSynchState('Scripted'); RecordSynchStackIntByName('Kept');"
      "RecordSynchStackIntByName('unknown'); RecordSynchIntRegister(8); RecordSynchIntRegister(2);"
      "RecordSynchStackStringByIndex(0); RecordSynchEnd();";
  // The same block through the record manager itself.
  auto byHand = [&] {
    // The reset leaves recording off, so RecordEnabled has to be set after it and not before.
    rm.ResetRecording();
    rm.RecordEnabled = true;
    const int32_t current = machine.CurrentIndex;
    // In a lambda this assertion returns only from the lambda. The test itself goes on to the
    // check that the expected body is not empty.
    ASSERT_TRUE(rm.BeginSynch(&machine));
    rm.SynchState(current);
    rm.SynchState(machine.IndexOfState("Scripted"));
    rm.SynchStackInt(machine.Variables->IndexOfName("Kept"), false);
    // An index of -1 is what the script's unknown variable name has to turn into.
    rm.SynchStackInt(-1, false);
    rm.SynchIntRegister(8);
    rm.SynchIntRegister(2);
    rm.SynchStackString(0, false);
    rm.EndSynch();
  };

  // Mode 2 is the one in which blocks are written; modes 0 and 1 are shown below to write nothing.
  rm.SetRecordMode(2);
  AddState(archer, "Scripted", block);  // so that both see the same states
  byHand();
  const std::string expected = FrameBody();
  // Without this check two empty bodies would compare equal and the test would pass with nothing
  // recorded.
  ASSERT_FALSE(expected.empty());
  // The first byte tells the kind of the recorded entry. The cast matters because char may be
  // signed, and a value above 127 would then compare as negative.
  EXPECT_EQ(uint8_t(expected[0]), kActSynch);

  // Starts from an empty package again, so the second body holds the script's block alone.
  rm.ResetRecording();
  rm.RecordEnabled = true;
  RunAsArcher(block);
  EXPECT_EQ(FrameBody(), expected);
  EXPECT_FALSE(rm.SynchOpen());

  // A second opener keeps the open block and complains once.
  rm.ResetRecording();
  rm.RecordEnabled = true;
  // The first call opens the block for the archer. The other two, for the farm and the map, find
  // it open and must neither replace nor close it.
  RunAsArcher("RecordSynchBegin(); RecordSynchBeginByHandle(" + H(farm) + "); RecordSynchBeginMAP();");
  EXPECT_TRUE(rm.SynchOpen());
  // The second end has no open block left to close. The body still holds what the first opener
  // wrote.
  RunAsArcher("RecordSynchEnd(); RecordSynchEnd();");
  EXPECT_FALSE(FrameBody().empty());

  // Modes 0 and 1, and recording off, write nothing.
  for (int32_t mode : {0, 1}) {
    rm.ResetRecording();
    // Recording is switched on in each pass, so only the mode can be what keeps the body empty.
    rm.RecordEnabled = true;
    rm.SetRecordMode(mode);
    RunAsArcher(block);
    EXPECT_TRUE(FrameBody().empty()) << mode;
  }
  rm.SetRecordMode(2);
  // RecordEnabled is not set again after this reset, and the reset itself turns recording off;
  // that is the case under test.
  rm.ResetRecording();
  RunAsArcher(block);
  EXPECT_TRUE(FrameBody().empty()) << "recording off";

  // By handle: a group, a game object or a player opens; others nothing.
  struct Case {
    std::string handle;
    bool opens;
  };
  // A block opens only for a machine whose owner is set, so the three machines get the owners that
  // their own runs would give them.
  farm->GetStateMachine()->OwnerObject = farm;
  aldric->GlobalStateMachine().OwnerObject = aldric;
  TXGroup* guard = aldric->Groups().GetGroup(0);
  ASSERT_NE(guard, nullptr);
  guard->GetStateMachine()->OwnerObject = guard;
  // The handle is built from the player's index and the group's index 0, the same index the group
  // was fetched with above.
  const std::string guardHandle = std::to_string(EncodeScriptGroupHandle(aldric->PlayerIndex(), 0));
  const Case cases[] = {{H(farm), true}, {H(aldric), true}, {guardHandle, true}, {"0", false}, {"12345", false}};
  for (const Case& c : cases) {
    rm.ResetRecording();
    rm.RecordEnabled = true;
    // This script has no owner, so the handle alone decides whose machine the block is opened for.
    Lines("RecordSynchBeginByHandle(" + c.handle + ");");
    EXPECT_EQ(rm.SynchOpen(), c.opens) << c.handle;
    // Also runs where nothing was opened, and otherwise makes sure that no block stays open for
    // the next case.
    Lines("RecordSynchEnd();");
  }
}

TEST_F(ControlScripts, RecordingSwitchesAndTheirEffectOnStates) {
  TXRecordManager& rm = Recorder();
  rm.SetRecordMode(1);
  // Compares against whatever the flags hold at this moment, joined as for example "TrueFalse", so
  // no default is assumed.
  EXPECT_EQ(Line("BoolToStr(GetRecordEnabled) + BoolToStr(GetRecordInitializeEnabled)"),
            std::string(rm.RecordEnabled ? "True" : "False") + (rm.RecordInitializeEnabled ? "True" : "False"));
  // The two flags get opposite values, so setters that were swapped would show.
  Lines("SetRecordEnabled(True); SetRecordInitializeEnabled(False);");
  EXPECT_TRUE(rm.RecordEnabled);
  EXPECT_FALSE(rm.RecordInitializeEnabled);
  // A replay runs a plain state only when recording is off.
  AddState(archer, "Plain", "SetGameObjectIntValueByHandle(" + H(archer) + ", 'Ran', 1);");
  // The state leaves a 1 in the archer's own machine if it runs. With recording on in mode 1 it is
  // skipped and the value reads 0; the same call after recording is switched off runs it.
  archer->GetStateMachine()->ExecuteStateByName("Plain");
  EXPECT_EQ(archer->GetStateMachine()->GetIntValueByName("Ran"), 0);
  Lines("SetRecordEnabled(False);");
  archer->GetStateMachine()->ExecuteStateByName("Plain");
  EXPECT_EQ(archer->GetStateMachine()->GetIntValueByName("Ran"), 1);

  // CleanRecordManager: a fresh recording, enabled as initialised.
  archer->GetStateMachine()->OwnerObject = archer;
  rm.SetRecordMode(2);
  rm.RecordEnabled = true;
  // Gives the parser a child, so that the count of 0 after the cleaning means something.
  rm.RecordParser().WriteString("Kept", "x");
  RunAsArcher("RecordSynchBegin(); RecordSynchState(''); RecordSynchEnd();");
  ASSERT_FALSE(FrameBody().empty());
  // The initialize flag is raised before the cleaning, because the fresh recording takes its
  // enabled state from it.
  Lines("SetRecordInitializeEnabled(True); CleanRecordManager;");
  EXPECT_TRUE(FrameBody().empty());
  EXPECT_EQ(rm.RecordParser().ChildCount(), 0);
  EXPECT_TRUE(rm.RecordEnabled);
}

// ---------------------------------------------------------------------------
// Requests

TEST_F(ControlScripts, RequestsWriteTheProjectsPropertiesAndNothingElse) {
  TXProject& p = *project;
  // Clears requests left from before, so the flags checked below can only come from these scripts.
  p.ResetDeferredRequests();
  Lines(
      "GenerateMapNeeded('gen.map', 'Steppe', 'Hills', 64, 48, 3, 0, -1, 2, 1, 'i', 't', 's', 'a', 'm', 'Init', 'g',"
      "'Gui', 'Noon');");
  EXPECT_TRUE(p.NeededGenMap);
  EXPECT_FALSE(p.NeededMap);
  EXPECT_FALSE(p.NeededClose);
  // The key arrives as two 32-bit halves, high one first. Here they are 0 and -1, and the low half
  // counts as unsigned: 0 * 2^32 + 4294967295. Extending its sign would give -1 instead.
  EXPECT_EQ(p.NeededGenRandKey, 4294967295LL);
  EXPECT_EQ(p.NeededGenMapFile + p.NeededGenZone + p.NeededGenPreset, "gen.mapSteppeHills");
  // Packs three sizes into one number: 64 * 10000 + 48 * 10 + 3 = 640483.
  EXPECT_EQ(p.NeededGenWidth * 10000 + p.NeededGenHeight * 10 + p.NeededGenNumCells, 640483);
  // This form of the call has no argument for the season set, so the library's default index is
  // used.
  EXPECT_EQ(p.NeededGenSeasonSetLibInd, p.Resource().SeasonSetLibrary().DefaultIndex());
  EXPECT_EQ(p.NeededGenSeasonInd * 10 + p.NeededGenWaterInd, 21);
  // Nearly every file argument is a different single letter, so joining the properties in order
  // reveals an argument stored in the wrong place.
  EXPECT_EQ(p.NeededGenMapInfoFile + p.NeededGenTrigFile + p.NeededGenSndVolFile + p.NeededGenAmbSndFile +
                p.NeededGenInitMachineFile + p.NeededGenInitMachineState + p.NeededGenGuiFile + p.NeededGenGuiState +
                p.NeededGenLightName,
            "itsamInitgGuiNoon");
  EXPECT_EQ(p.NeededGenCastleTypeName, "");
  EXPECT_TRUE(p.NeededGenBorder);
  EXPECT_EQ(p.NeededGenPostGenerationState, "");

  Lines(
      "GenerateMapNeededExtBorder('b.map', 'Z', 'P', 8, 8, 1, 1, 0, 3, 0, 0, '', '', '', '', '', '', '', '', '',"
      "'Keep', 'After', False);");
  // High half 1 and low half 0 give 1 * 2^32 = 4294967296, which shows which half comes first.
  EXPECT_EQ(p.NeededGenRandKey, 4294967296LL);
  EXPECT_EQ(p.NeededGenSeasonSetLibInd, 3);
  EXPECT_EQ(p.NeededGenCastleTypeName + p.NeededGenPostGenerationState, "KeepAfter");
  EXPECT_FALSE(p.NeededGenBorder);
  Lines(
      "GenerateMapNeededExt('e.map', 'Z', 'P', 8, 8, 1, 0, 5, 4, 0, 0, '', '', '', '', '', '', '', '', '', 'Tower');");
  // This form takes a castle but no state to run afterwards. The result is "Tower" and not
  // "TowerAfter", so the value from the previous call was cleared; the border is likewise back on.
  EXPECT_EQ(p.NeededGenCastleTypeName + p.NeededGenPostGenerationState, "Tower");
  EXPECT_TRUE(p.NeededGenBorder);

  // Regenerating reuses every value.
  p.NeededGenMap = false;
  Lines("RegenerateMapNeeded();");
  EXPECT_TRUE(p.NeededGenMap);
  EXPECT_EQ(p.NeededGenMapFile, "e.map");
  EXPECT_EQ(p.NeededGenRandKey, 5);

  // Two loads keep the second; close and load are both posted.
  Lines("LoadMapNeeded('first.map'); LoadMapNeeded('second.map'); CloseQuery();");
  EXPECT_TRUE(p.NeededMap);
  EXPECT_EQ(p.NeededMapFileName, "second.map");
  EXPECT_TRUE(p.NeededClose);
  // Leaves no request posted that a later frame would serve.
  p.ResetDeferredRequests();
}

TEST_F(ControlScripts, RandomKeysCrossAsTwoHalves) {
  // Both halves go through signed integers, so a low half of -1 must come back as -1 and not as a
  // large number.
  EXPECT_EQ(Lines("var k0, k1: Integer;\n"
                  "SetMapGeneratorRandomKey(1, 0); GetMapGeneratorRandomKey(k0, k1);\n"
                  "ConsoleWriteln(IntToStr(k0) + ' ' + IntToStr(k1));\n"
                  "SetMapGeneratorRandomKey(0, -1); GetMapGeneratorRandomKey(k0, k1);\n"
                  "ConsoleWriteln(IntToStr(k0) + ' ' + IntToStr(k1));"),
            (std::vector<std::string>{"1 0", "0 -1"}));
  auto* generator = dynamic_cast<TXMapGenerator*>(&project->MapGen());
  ASSERT_NE(generator, nullptr);
  // The last pair set was 0 and -1. Joined with the low half unsigned that is 4294967295.
  EXPECT_EQ(generator->RandKey, 4294967295LL);
  EXPECT_EQ(Lines("var k0, k1: Integer;\n"
                  "SetGlobalMapGeneratorRandomKey(-2, 7); GetGlobalMapGeneratorRandomKey(k0, k1);\n"
                  "ConsoleWriteln(IntToStr(k0) + ' ' + IntToStr(k1));"),
            std::vector<std::string>{"-2 7"});
  // The key is random, so its range is checked over 20 draws. The variables start at 5 and -5,
  // which shows that both are overwritten: the high half is 0 each time and the low half lies
  // between 0 and 2^31 - 2.
  for (int i = 0; i < 20; ++i) {
    const std::vector<std::string> key = Lines(
        "var k0, k1: Integer; k0 := 5; k1 := -5; GenerateMapRandKey(k0, k1);"
        "ConsoleWriteln(IntToStr(k0)); ConsoleWriteln(IntToStr(k1));");
    ASSERT_EQ(key.size(), 2u);
    EXPECT_EQ(key[0], "0");
    EXPECT_GE(std::stoll(key[1]), 0);
    EXPECT_LE(std::stoll(key[1]), 2147483646);
  }
}

TEST_F(ControlScripts, TheCurrentMapsFileNameAndType) {
  const std::string folder = "/games/ulmar/";
  struct Case {
    std::string stored, expected;
  };
  // A path inside the game's folder loses that prefix, gains ".\" and has its slashes turned, so
  // "/games/ulmar/data/maps/a.map" becomes ".\data\maps\a.map". A relative path gets ".\" unless
  // it already has it. An absolute path elsewhere is returned untouched, forward slashes included.
  const Case cases[] = {
      {"/games/ulmar/data/maps/a.map", ".\\data\\maps\\a.map"},
      {"data\\maps\\sample.map", ".\\data\\maps\\sample.map"},
      {".\\data\\x.map", ".\\data\\x.map"},
      {"/other/place/b.map", "/other/place/b.map"},
      {"/GAMES/ulmar/c.map", "/GAMES/ulmar/c.map"},  // an exact match only
      {"", ".\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(scriptapi::ScriptMapFileName(c.stored, folder), c.expected) << c.stored;

  EXPECT_EQ(Line("GetCurrentMapFileName() + ' ' + IntToStr(GetCurrentGameMapType)"), ".\\data\\maps\\sample.map 0");
  // The sample map's type reads as 0 and a replay as 2, so scripts see the number of the type and
  // not its name.
  project->SetGameMapType(TXGameMapType::gmtReplay);
  EXPECT_EQ(Line("IntToStr(GetCurrentGameMapType)"), "2");
}

// A preset statistics picture takes each pixel's colour from the map
// generator's climatic zones (the sample's map cover): the zone's preset's
// red, green and blue; a pair that names no zone or preset is black.
TEST_F(ControlScripts, PresetStatisticsDrawTheZonesPresetColours) {
  auto* generator = dynamic_cast<TXMapGenerator*>(&project->MapGen());
  ASSERT_NE(generator, nullptr);
  const TXClimaticZoneItem* zone = generator->ClimaticZonesCollection.Get(0);
  ASSERT_NE(zone, nullptr);
  const TXTerrainLocalPreset* preset = zone->TerrainLocalPresetList.Get(0);
  ASSERT_NE(preset, nullptr);
  // A black preset could not be told from the black that a missing pair gives.
  ASSERT_NE(preset->Red + preset->Green + preset->Blue, 0) << "the sample's preset has a colour";
  // W = 3, H = 1: (0, 0), (0, preset count), (-1, 0).
  const std::string presets = std::to_string(zone->TerrainLocalPresetList.Count());
  // The file holds width and height, then one pair of zone and preset index for each pixel. The
  // first pixel names a real preset, the second a preset past the end, the third a zone that
  // cannot exist.
  Lines(
      "OpenFileStreamForWrite('stats.bin'); FileStreamWriteInteger(3); FileStreamWriteInteger(1);"
      "FileStreamWriteInteger(0); FileStreamWriteInteger(0);"
      "FileStreamWriteInteger(0); FileStreamWriteInteger(" +
      presets +
      ");"
      "FileStreamWriteInteger(-1); FileStreamWriteInteger(0);"
      "CloseFileStream; SavePresetStatsToBMP('stats.bin', 'stats.bmp');");
  const std::string bmp = test::ReadWholeFile(GetSaveDirectory() + "stats.bmp");
  // The headers take 14 + 40 = 54 bytes. A row of three 24-bit pixels has 9 bytes, and BMP rows
  // are padded to a multiple of 4, so 12.
  ASSERT_EQ(bmp.size(), 54u + 12) << "one row of 9 bytes padded to 12";
  // BMP stores a pixel as blue, green, red, the reverse of the preset's order.
  const std::string bgr = {char(preset->Blue), char(preset->Green), char(preset->Red)};
  // Skips the headers and leaves out the three padding bytes: one coloured pixel, then two black
  // ones.
  EXPECT_EQ(bmp.substr(54, 9), bgr + std::string(6, '\0'));
}

// The map's snapshot goes to a BMP file in the save folder and comes back;
// names that leave the game's folders do nothing.
TEST_F(ControlScripts, TheSnapShotPictureGoesToAFileAndBack) {
  TKRTBitmap32& snapshot = project->SnapShotBitmap();
  snapshot.SetWidth(8);
  snapshot.SetHeight(6);
  // Every fourth byte is set to 255 and the others to a pattern cut to a byte, for example i = 40
  // gives 280, stored as 24. Neighbouring pixels differ, so a shifted or flipped picture would
  // show.
  for (int32_t i = 0; i < snapshot.DataSize(); ++i) snapshot.Data()[i] = uint8_t(i % 4 == 3 ? 255 : i * 7);
  // A copy is needed because the bitmap is emptied before the import.
  const std::vector<uint8_t> pixels(snapshot.Data(), snapshot.Data() + snapshot.DataSize());
  // The first name is relative and also needs its subfolder and its backslash handled. The second
  // is absolute and must write nothing.
  Lines("ExprotSnapShotFromCurrentMap('pics\\snap.bmp'); ExprotSnapShotFromCurrentMap('/tmp/ulmar_snap.bmp');");
  EXPECT_TRUE(std::filesystem::is_regular_file(GetSaveDirectory() + "pics/snap.bmp"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/ulmar_snap.bmp"));
  // Emptied so that the picture seen at the end can only come from the file.
  snapshot.SetWidth(0);
  snapshot.SetHeight(0);
  // One name climbs out of the folder and the other has no file behind it; either way the bitmap
  // stays empty.
  Lines("ImportSnapShotToCurrentMap('..\\pics\\snap.bmp'); ImportSnapShotToCurrentMap('pics\\none.bmp');");
  EXPECT_TRUE(snapshot.IsEmpty());
  Lines("ImportSnapShotToCurrentMap('pics\\snap.bmp');");
  ASSERT_EQ(snapshot.Width(), 8);
  ASSERT_EQ(snapshot.Height(), 6);
  // The fourth byte of each pixel is left out of the comparison; only the colour bytes have to
  // survive the trip.
  for (int32_t i = 0; i < snapshot.DataSize(); ++i)
    if (i % 4 != 3) {
      EXPECT_EQ(snapshot.Data()[i], pixels[size_t(i)]) << i;
    }
}

// End to end on the frame clock: a state of the map's machine sorts and
// logs values and posts the sample map's load together with a close; the
// first frame step serves the close only, the next loads the map, and a
// state of the new map's machine reads its name and type.
TEST_F(ControlScripts, AMapStatePostsALoadThatTheNextFrameStepsServe) {
  TXStateMachine& machine = project->Map().StateMachine();
  machine.AddScriptState(
      "Post",
      "var i: Integer;\nvar s: String;\n"
      "ArrayClear(); ArrayPushValue(5); ArrayPushValue(-2); ArrayPushValue(9); ArraySort(True);\n"
      "s := ''; for i := 0 to ArrayGetCount() - 1 do s := s + IntToStr(ArrayGetValueByIndex(i)) + ' ';\n"
      "SetMapValue('Sorted', s); LoadMapNeeded('data\\maps\\sample.map'); CloseQuery();");
  // A name that differs from the requested one makes it visible when the load takes place.
  project->FileNameGameMap = "elsewhere.map";
  machine.ExecuteStateByName("Post");
  // Sorting 5, -2 and 9 with True gives descending order. Each value is followed by a space, which
  // explains the one at the end. The map's machine can still be read here because the load is only
  // posted.
  EXPECT_EQ(machine.GetValueByName("Sorted"), "9 5 -2 ");
  EXPECT_TRUE(project->NeededClose && project->NeededMap);
  // Close and load are both waiting, and one step serves just one of them. The file name checked
  // below shows that the map has not changed yet.
  Frame(0.05);
  EXPECT_FALSE(project->NeededClose);
  EXPECT_TRUE(project->NeededMap) << "the close went first";
  EXPECT_EQ(project->FileNameGameMap, "elsewhere.map");
  Frame(0.05);
  EXPECT_FALSE(project->NeededMap);
  EXPECT_EQ(project->FileNameGameMap, "data\\maps\\sample.map");
  // The machine is fetched again because the map has been loaded anew; the reference taken at the
  // start must not be used from here on.
  TXStateMachine& loaded = project->Map().StateMachine();
  loaded.AddScriptState("Read",
                        "SetMapValue('Name', GetCurrentMapFileName() + ' ' + IntToStr(GetCurrentGameMapType));");
  loaded.ExecuteStateByName("Read");
  EXPECT_EQ(loaded.GetValueByName("Name"), ".\\data\\maps\\sample.map 0");
}

}  // namespace
