// Map requests and application control from scripts: loading, generating
// and regenerating a map, closing, switching to another program and
// restarting are posted as the project's request properties (served once a
// frame, close before load before generation); the generators' random keys
// as two halves; the current map's file name and kind; the map's snapshot
// picture to and from a file; and a fresh start of the recording.
#include "base/files/fileio.h"
#include "base/generalhelpers.h"
#include "base/maths/seededrandom.h"
#include "content/tiles/seasons.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "net/record/recordmanager.h"
#include "platform/paths.h"
#include "project/mappicture.h"
#include "project/project.h"
#include "project/resource.h"
#include "render/images/bitmap32.h"
#include "scriptapi/control/control.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

// Brings a map's path to the form scripts see: relative to the game folder, with backslashes, led
// by ".\". With the folder "C:/game/", "C:/game/maps/a.map" loses the prefix, becomes "maps\a.map"
// and is returned as ".\maps\a.map". An empty name comes out as ".\".
std::string ScriptMapFileName(const std::string& fileNameGameMap, const std::string& gameFolder) {
  std::string name = fileNameGameMap;
  // The prefix is compared byte for byte, so case and slash direction count. A name shorter than
  // the folder simply fails to match. The folder has to bring its closing '/', since a '/' left at
  // the front would make the rest count as absolute in the next test.
  if (!gameFolder.empty() && name.compare(0, gameFolder.size(), gameFolder) == 0) name.erase(0, gameFolder.size());
  if (!name.empty() && name[0] == '/') return name;  // absolute: outside the game folder
  // Slashes are turned only after the test for an absolute name, which looks for '/' and would no
  // longer find it.
  for (char& c : name)
    if (c == '/') c = '\\';
  // "./maps/a.map" has become ".\maps\a.map" by now, so it is not given a second prefix.
  if (name.compare(0, 2, ".\\") != 0) name.insert(0, ".\\");
  return name;
}

namespace control_requests {
namespace {

// Shared entry of the routines that act on the project. The project is looked up anew at each
// call, so no pointer outlives a change of project. Being noexcept, it would end the program if an
// exception got out of Act, so the bodies below lean on Act to hold what they throw.
template <class R = void, class F>
R OnProject(F&& body) noexcept {
  return Act<R>(BoundProject(), std::forward<F>(body));
}

// ---------------------------------------------------------------------------
// Requests

void LoadMapNeeded(TScriptStringRef fileName) {
  // Nothing is loaded during the call: the name and the flag wait on the project. A second call
  // before the request is served replaces the first name, so the last one wins.
  OnProject([&](TXProject& p) {
    p.NeededMapFileName = fileName.str();
    // Raised after the name is stored, so a failed string copy cannot leave a fresh request
    // pointing at an older name.
    p.NeededMap = true;
  });
}

// The values of a generation request, in the order they are written.
struct TGenerationRequest {
  // The struct is filled by position, so the order of its members is part of its use: two strings
  // swapped here or in the initialiser would still compile and land in the wrong properties.
  std::string file, zone, preset;
  int32_t w, h, c, k0, k1;
  // Read only when currentSet is false.
  int32_t setInd;
  bool currentSet;  // the season set the resource's library has selected now
  int32_t seasInd, watInd;
  std::string mapInf, trig, sndVol, ambSnd, iniMach, iniMachState, gui, guiState, light, castle;
  bool border;
  std::string postState;
};
// Writes every field of the request, including those the simpler script routines do not offer, so
// no file name or state from an earlier request slips into this one.
void PostGeneration(TXProject& p, const TGenerationRequest& r) {
  p.NeededGenMap = true;
  p.NeededGenMapFile = r.file;
  p.NeededGenZone = r.zone;
  p.NeededGenPreset = r.preset;
  p.NeededGenWidth = r.w;
  p.NeededGenHeight = r.h;
  p.NeededGenNumCells = r.c;
  // k0 is the high half and k1 the low one: 1 and 0 give 4294967296, while 0 and 1 give 1.
  p.NeededGenRandKey = Int64FromParts(r.k0, r.k1);
  // The library's selection is turned into an index now, not when the map is generated, so
  // selecting another set after posting leaves this request as it was. A set index from the script
  // is stored without a range check.
  p.NeededGenSeasonSetLibInd = r.currentSet ? p.Resource().SeasonSetLibrary().DefaultIndex() : r.setInd;
  p.NeededGenSeasonInd = r.seasInd;
  p.NeededGenWaterInd = r.watInd;
  p.NeededGenMapInfoFile = r.mapInf;
  p.NeededGenTrigFile = r.trig;
  p.NeededGenSndVolFile = r.sndVol;
  p.NeededGenAmbSndFile = r.ambSnd;
  p.NeededGenInitMachineFile = r.iniMach;
  p.NeededGenInitMachineState = r.iniMachState;
  p.NeededGenGuiFile = r.gui;
  p.NeededGenGuiState = r.guiState;
  p.NeededGenLightName = r.light;
  p.NeededGenCastleTypeName = r.castle;
  p.NeededGenBorder = r.border;
  p.NeededGenPostGenerationState = r.postState;
}
// A script's generation request; with currentSet the season set is the one
// the resource's library has selected when the request is posted.
void PostScriptGeneration(TScriptStringRef file, TScriptStringRef zone, TScriptStringRef preset, int32_t w, int32_t h,
                          int32_t c, int32_t k0, int32_t k1, int32_t setInd, bool currentSet, int32_t seasInd,
                          int32_t watInd, TScriptStringRef mapInf, TScriptStringRef trig, TScriptStringRef sndVol,
                          TScriptStringRef ambSnd, TScriptStringRef iniMach, TScriptStringRef iniMachState,
                          TScriptStringRef gui, TScriptStringRef guiState, TScriptStringRef light,
                          TScriptStringRef castle, TScriptStringRef postState, bool border) {
  // The string arguments are copied inside the body, where Act already surrounds them; the request
  // needs its own copies because it is served after this call has returned.
  OnProject([&](TXProject& p) {
    // Border comes before the post state here, although the parameters end the other way round.
    // Braces refuse a narrowing from int32_t to bool, which catches some misplaced values, but not
    // two swapped strings.
    PostGeneration(p, {file.str(),
                       zone.str(),
                       preset.str(),
                       w,
                       h,
                       c,
                       k0,
                       k1,
                       setInd,
                       currentSet,
                       seasInd,
                       watInd,
                       mapInf.str(),
                       trig.str(),
                       sndVol.str(),
                       ambSnd.str(),
                       iniMach.str(),
                       iniMachState.str(),
                       gui.str(),
                       guiState.str(),
                       light.str(),
                       castle.str(),
                       border,
                       postState.str()});
  });
}
// The shortest form: it uses the season set selected at the moment, asks for a border and passes
// default values for the castle type and the post state.
void GenerateMapNeeded(TScriptStringRef file, TScriptStringRef zone, TScriptStringRef preset, int32_t w, int32_t h,
                       int32_t c, int32_t k0, int32_t k1, int32_t seasInd, int32_t watInd, TScriptStringRef mapInf,
                       TScriptStringRef trig, TScriptStringRef sndVol, TScriptStringRef ambSnd,
                       TScriptStringRef iniMach, TScriptStringRef iniMachState, TScriptStringRef gui,
                       TScriptStringRef guiState, TScriptStringRef light) {
  // The 0 only fills the place of the set index; the true after it makes PostGeneration ignore it.
  PostScriptGeneration(file, zone, preset, w, h, c, k0, k1, 0, true, seasInd, watInd, mapInf, trig, sndVol, ambSnd,
                       iniMach, iniMachState, gui, guiState, light, TScriptStringRef{}, TScriptStringRef{}, true);
}
// The fullest form, to which the Ext form forwards. Scripts pass border as an integer, which
// ArgBool turns into a bool.
void GenerateMapNeededExtBorder(TScriptStringRef file, TScriptStringRef zone, TScriptStringRef preset, int32_t w,
                                int32_t h, int32_t c, int32_t k0, int32_t k1, int32_t setInd, int32_t seasInd,
                                int32_t watInd, TScriptStringRef mapInf, TScriptStringRef trig, TScriptStringRef sndVol,
                                TScriptStringRef ambSnd, TScriptStringRef iniMach, TScriptStringRef iniMachState,
                                TScriptStringRef gui, TScriptStringRef guiState, TScriptStringRef light,
                                TScriptStringRef castle, TScriptStringRef postState, int32_t border) {
  // With currentSet false the script's set index counts as given, 0 included.
  PostScriptGeneration(file, zone, preset, w, h, c, k0, k1, setInd, false, seasInd, watInd, mapInf, trig, sndVol,
                       ambSnd, iniMach, iniMachState, gui, guiState, light, castle, postState, ArgBool(border));
}
void GenerateMapNeededExt(TScriptStringRef file, TScriptStringRef zone, TScriptStringRef preset, int32_t w, int32_t h,
                          int32_t c, int32_t k0, int32_t k1, int32_t setInd, int32_t seasInd, int32_t watInd,
                          TScriptStringRef mapInf, TScriptStringRef trig, TScriptStringRef sndVol,
                          TScriptStringRef ambSnd, TScriptStringRef iniMach, TScriptStringRef iniMachState,
                          TScriptStringRef gui, TScriptStringRef guiState, TScriptStringRef light,
                          TScriptStringRef castle) {
  // The closing 1 is the border argument, so the Ext form equals the ExtBorder form called with
  // True and a default post state.
  GenerateMapNeededExtBorder(file, zone, preset, w, h, c, k0, k1, setInd, seasInd, watInd, mapInf, trig, sndVol, ambSnd,
                             iniMach, iniMachState, gui, guiState, light, castle, TScriptStringRef{}, 1);
}
// Raises the flag alone. The file, sizes, season and random key stay as the project holds them, so
// a script that wants a different map from the same settings must post a full request with another
// key.
void RegenerateMapNeeded() {
  OnProject([](TXProject& p) { p.NeededGenMap = true; });
}

// ---------------------------------------------------------------------------
// Random keys as two halves: the high one first

void StoreKey(int64_t key, int32_t* high, int32_t* low) {
  // The split goes through locals because SplitInt64 fills both halves, while either pointer may
  // be null when a caller wants just one.
  int32_t h = 0, l = 0;
  SplitInt64(key, h, l);
  if (high) *high = h;
  if (low) *low = l;
}
void GenerateMapRandKey(int32_t* high, int32_t* low) {
  // For a draw of 0.5 the product 1073741823.5 is cut to 1073741823. The remainder maps a draw of
  // exactly 1 to 0, so draws from 0 to 1 give keys of 0 to 2147483646 and a high half of 0. The
  // key is handed to the script only; no generator takes it up here. No project is needed, hence
  // the bare guard.
  NativeGuard<void>("script API", [&] { StoreKey(int64_t(CosmeticRandom() * 2147483647.0) % 2147483647, high, low); });
}
TXGlobalMapGenerator* GlobalMapGenerator() { return BoundGlobalMapGenerator(); }
// Generator is a function, not an object: it is called at each use, so the key comes from the
// generator bound at that time. One body thus serves both the map generator and the global map
// generator.
template <auto Generator>
void GetKey(int32_t* high, int32_t* low) {
  // Without a generator both halves become 0, which a script cannot tell from a real key of 0.
  if (auto* generator = Generator())
    StoreKey(generator->RandKey, high, low);
  else
    ZeroVars(high, low);
}
template <auto Generator>
void SetKey(int32_t high, int32_t low) {
  // Changes the generator's own key, not the key stored in a posted generation request. Without a
  // generator the value is dropped silently.
  if (auto* generator = Generator()) generator->RandKey = Int64FromParts(high, low);
}

// ---------------------------------------------------------------------------
// Closing, switching, restarting

void CloseQuery() {
  OnProject([](TXProject& p) { p.NeededClose = true; });
}
void SwitchApplication(TScriptStringRef program, TScriptStringRef parameters) {
  // Both strings are passed on as copies, so the project does not depend on the script's own text.
  OnProject([&](TXProject& p) { p.SwitchApplication(program.str(), parameters.str()); });
}
void RestartApplication() {
  OnProject([](TXProject& p) { p.RestartApplication(); });
}

// ---------------------------------------------------------------------------
// The current map

void CurrentMapFileName(TScriptString* result) {
  TXProject* project = BoundProject();
  // The text goes out through the result pointer, not as a return value, so this uses ActText in
  // place of OnProject.
  ActText(result, project,
          [](TXProject& p) { return ScriptMapFileName(p.FileNameGameMap, platform::ProgramFolder()); });
}
int32_t CurrentGameMapType() {
  return OnProject<int32_t>([](TXProject& p) { return int32_t(p.GameMapType()); });
}
void ImportSnapShot(TScriptStringRef fileName) {
  OnProject([&](TXProject& p) {
    const std::string path = ScriptReadFileName(fileName.str());
    // An empty path or a missing file ends the import quietly, and the snapshot stays as it is.
    if (path.empty() || !FileStreamExists(path)) return;
    // A file that is no picture throws before the snapshot changes.
    std::unique_ptr<TStream> stream = CreateFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!stream) return;
    TKRTBitmap32 picture;
    ReadMapPicture(*stream, picture);
    p.SnapShotBitmap().Assign(&picture);
  });
}
void ExportSnapShot(TScriptStringRef fileName) {
  OnProject([&](TXProject& p) {
    const std::string path = ScriptWriteFileName(fileName.str());
    if (path.empty()) return;
    // Creating a file does not create its folders, so the path has to exist before the stream is
    // opened.
    EnsureDirectoryPath(ExtractFilePath(path));
    // fmCreate starts with an empty file, so a picture already stored under this name is replaced.
    // The stream closes when the pointer leaves the body.
    std::unique_ptr<TStream> stream = CreateFileStream(path, fmCreate);
    if (stream) WriteMapPicture(*stream, p.SnapShotBitmap());
  });
}
void CleanRecordManager() {
  OnProject([](TXProject& p) {
    // A project without a recorder is a normal case here and leaves nothing to restart.
    if (TXRecordManager* recorder = RecordManagerOf(p)) recorder->RestartRecording();
  });
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<project_order::Requests + 1>({
    Row<&LoadMapNeeded>("procedure LoadMapNeeded(const FileName: String)"),
    Row<&GenerateMapNeeded>(
        "procedure GenerateMapNeeded(const FileName, ZoneName, PresetName : String; const W, H, C, K0, K1, SeasInd, "
        "WatInd : Integer; const MapInfFile, TrigFile, SndVolFile, AmbSndFile, IniMachFile, IniMachState, GuiFile, "
        "GuiState, LightName : String)"),
    Row<&GenerateMapNeededExt>(
        "procedure GenerateMapNeededExt(const FileName, ZoneName, PresetName: String; const "
        "W,H,C,K0,K1,SetInd,SeasInd,WatInd: Integer; const MapInfFile, TrigFile, SndVolFile, AmbSndFile, "
        "IniMachFile, IniMachState, GuiFile, GuiState, LightName, CastType : String)"),
    Row<&GenerateMapNeededExtBorder>(
        "procedure "
        "GenerateMapNeededExtBorder(FileName,ZoneName,PresetName:String;W,H,C,K0,K1,SetInd,SeasInd,WatInd:Integer;"
        "MapInfFile,TrigFile,SndVolFile,AmbSndFile,IniMachFile,IniMachState,GuiFile,GuiState,LightName,CastType,"
        "PostState:String; Border : Boolean)"),
    Row<&RegenerateMapNeeded>("procedure RegenerateMapNeeded()"),
    Row<&GenerateMapRandKey>("procedure GenerateMapRandKey(var randKey0 : Integer; var randKey1 : Integer)"),
    Row<&GetKey<&BoundMapGenerator>>(
        "procedure GetMapGeneratorRandomKey(var randKey0 : Integer; var randKey1 : Integer)",
        {THandleKind::None, 0, 0, TVarsOnFailure::Zeroed, ""}),
    Row<&SetKey<&BoundMapGenerator>>("procedure SetMapGeneratorRandomKey(const randKey0, randKey1 : Integer)"),
    Row<&GetKey<&GlobalMapGenerator>>(
        "procedure GetGlobalMapGeneratorRandomKey(var randKey0 : Integer; var randKey1 : Integer)",
        {THandleKind::None, 0, 0, TVarsOnFailure::Zeroed, ""}),
    Row<&SetKey<&GlobalMapGenerator>>("procedure SetGlobalMapGeneratorRandomKey(const randKey0, randKey1 : Integer)"),
    Row<&CloseQuery>("procedure CloseQuery()"),
    Row<&SwitchApplication>("procedure SwitchApplication(const app: String; const params: String)"),
    Row<&RestartApplication>("procedure RestartApplication"),
    Row<&CurrentMapFileName>(" function GetCurrentMapFileName(): String"),
    Row<&CurrentGameMapType>(" function GetCurrentGameMapType: Integer"),
    Row<&ImportSnapShot>("procedure ImportSnapShotToCurrentMap(const sFile: String)"),
    Row<&ExportSnapShot>("procedure ExprotSnapShotFromCurrentMap(const sFile: String)"),
    Row<&CleanRecordManager>(" procedure CleanRecordManager"),
});
// Adding or removing a row means changing this count too. The texts in the rows are what scripts
// see, and their names may differ from the C++ ones: CurrentMapFileName is declared to scripts as
// GetCurrentMapFileName.
static_assert(std::size(kRows) == 18, "the requests topic has 18 members");

}  // namespace
}  // namespace control_requests

TApiTable ProjectRequestRows() { return control_requests::kRows; }

// Gathers the tables of the project's topics, the requests last. A new topic needs its function
// listed here to be part of the result.
std::vector<TApiTable> ProjectTables() {
  return {ProjectOptionRows(),  ProjectDisplayRows(),  ProjectAIRegionRows(), ProjectClockRows(),
          ProjectPickingRows(), ProjectMapQueryRows(), ProjectTerrainRows(),  ProjectDecalRows(),
          ProjectRaceRows(),    ProjectLodActorRows(), ProjectRequestRows()};
}

}  // namespace engine::scriptapi
