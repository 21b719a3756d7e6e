// The project's mode, its progress pause and the engine options by name:
// option screens and start-up scripts switch between editing and playing,
// read and change the quality and sound options through one table of
// named options ("ShaderType", "svgMusic", "qual.tiles" ...), save them
// into the user profile, and ask which program runs them.
//
// Option values travel as text: Booleans read "-1" and "0" and accept any
// text that reads as a Boolean, enumerations go by their value names,
// floats use the engine's float text, file names stay as written.
#include <algorithm>
#include <charconv>

#include "base/classes/classes.h"
#include "base/files/platformhelpers.h"
#include "base/files/texthelpers.h"
#include "environment/rendertree.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/roles/projectobjects.h"
#include "render/context/context.h"
#include "render/materials/texture.h"
#include "render/shaders/lightshader.h"
#include "scene/viewers/engineviewer.h"
#include "scriptapi/control/control.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/water/water.h"

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// Value texts

namespace control_options {
namespace {
// Lets scripts read and change project settings, with each option value passed as text through one
// table. A typed setter turns its value into text, SetProjectOptionText finds the row by name, and
// the row's Set function parses the text and applies it; reading runs from the row's Get function
// to text and then to the wanted type. Several settings live both in a live object and in the
// project, and their setters write both. Mode changes take a path of their own through
// SetProjectModeByName, where the order of steps matters. Calls that need a project use the one
// bound at that moment and fall back to a stated value without one.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}
}  // namespace
}  // namespace control_options

// The words are tried first, then any number, where all but 0 is true: "-1" and "2.5" give true,
// "0" and "0.0" false. Empty text and words such as "yes" give no value, so the caller chooses the
// fallback.
std::optional<bool> OptionTextToBoolean(std::string_view text) {
  const std::string trimmed = control_options::Trimmed(text);
  if (SameText(trimmed, "true")) return true;
  if (SameText(trimmed, "false")) return false;
  long double number = 0;
  if (!trimmed.empty() && TextToFloat(trimmed, number)) return number != 0;
  return std::nullopt;
}

std::optional<int32_t> OptionTextToInteger(std::string_view text) {
  const std::string trimmed = control_options::Trimmed(text);
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  // std::from_chars accepts a minus but no leading plus, so the plus is stepped over by hand.
  if (first != last && *first == '+') ++first;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text has to be used up: "12.5" stops at the point and gives no value. Empty text, a
  // lone plus and a number beyond 32 bits are refused as well.
  if (first == last || error != std::errc() || end != last) return std::nullopt;
  return value;
}

// Parsed at long double precision and narrowed at the end. Empty text is refused before the parser
// is called.
std::optional<float> OptionTextToFloat(std::string_view text) {
  const std::string trimmed = control_options::Trimmed(text);
  long double number = 0;
  if (trimmed.empty() || !TextToFloat(trimmed, number)) return std::nullopt;
  return float(number);
}

// The position of a name is the number of its enumeration value, and both reading and writing rely
// on that. The assertion below checks only how many names there are, so their order has to be kept
// by hand.
const std::string_view kAntiAliasingValueNames[6] = {"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};
static_assert(std::size(kAntiAliasingValueNames) == size_t(TKRTAntiAliasing::aa4xHQ) + 1,
              "anti-aliasing names out of step");

namespace control_options {
namespace {

// True is written as "-1", which OptionTextToBoolean reads as non-zero. One result is that a true
// Boolean option read as an integer gives -1, the same number OptionInteger gives for an unknown
// option.
std::string BooleanText(bool value) { return value ? "-1" : "0"; }

// The value named by text among E's names (ASCII case ignored, the last of
// equal names wins); fallback when it names none.
template <class E>
E NamedValue(std::string_view text, E fallback) {
  return EnumFromName<E>(text, fallback);
}

// ---------------------------------------------------------------------------
// The option table

enum class TOptionKind : uint8_t { Boolean, Enumeration, Float, FileName };

// One named option. Get and Set are plain function pointers, so a row can take either a named
// function or a lambda without captures.
struct TOption {
  const char* Name;
  // SetProjectOptionText uses it to decide whether the result of Set may reach the script. A row
  // that reports a changed file name must therefore carry the kind FileName.
  TOptionKind Kind;
  std::string (*Get)(TXProject& p);
  // Applies the text; the result only counts for the file-name rows.
  bool (*Set)(TXProject& p, std::string_view text);
};

// A Boolean row: its value and what an unreadable text gives.
template <bool (*Read)(TXProject&), void (*Write)(TXProject&, bool), bool Unreadable>
constexpr TOption BooleanOption(const char* name) {
  return {name, TOptionKind::Boolean, [](TXProject& p) { return BooleanText(Read(p)); },
          [](TXProject& p, std::string_view text) {
            // Unreadable text still writes a value, the one fixed by the row. "maybe" switches
            // DOFEnable on but SelfShadowingTerrain off.
            Write(p, OptionTextToBoolean(text).value_or(Unreadable));
            return false;
          }};
}

// The five volume groups, then the master volume: kept by the sound
// manager role, which reads the active output's when one is active and
// keeps the values itself otherwise.
template <TKRTSoundVolumeGroup Group>
constexpr TOption VolumeOption(const char* name) {
  return {name, TOptionKind::Float, [](TXProject& p) { return FloatToText(p.SoundManager().Volume(Group)); },
          [](TXProject& p, std::string_view text) {
            // Volumes are held between 0 and 1: "1.5" becomes 1 and "-3" becomes 0. Text that is
            // not a number counts as 0 and so silences the group.
            p.SoundManager().SetVolume(Group, std::clamp(OptionTextToFloat(text).value_or(0.0f), 0.0f, 1.0f));
            return false;
          }};
}

// A file-name row over the resource's property of that name: True when the
// name changes (ASCII case ignored); the setter has it either way.
template <const char* Property>
constexpr TOption FileNameOption(const char* name) {
  return {name, TOptionKind::FileName, [](TXProject& p) { return p.Resource().GetFileNameProperty(Property); },
          [](TXProject& p, std::string_view text) {
            const std::string value(text);
            // Compared before the new name is stored, since afterwards the two would be equal each
            // time. A change of letter case alone is stored but reported as no change.
            const bool changed = !SameText(p.Resource().GetFileNameProperty(Property), value);
            p.Resource().SetFileNameProperty(Property, value);
            return changed;
          }};
}

// May be null, so the shader functions below test it before use.
TXShadowMap* ShadowMapOf(TXProject& p) { return p.RenderTree().ShadowMap(); }

// From here on come pairs of a reader and a writer, which the table passes to BooleanOption as
// template arguments. Their signatures have to stay as they are to fit it.
bool DOF(TXProject& p) { return p.RenderTree().DOFEnable; }
void SetDOF(TXProject& p, bool v) { p.RenderTree().DOFEnable = v; }
bool Shadows(TXProject& p) { return p.RenderTree().ShadowEnable(); }
void SetShadows(TXProject& p, bool v) { p.RenderTree().SetShadowEnable(v); }
// The horizon's switch; the project keeps it too for the profile. On
// again, the height field's map texture is drawn anew.
bool Horizon(TXProject& p) {
  // A live horizon decides; the project's copy answers only while there is none.
  TXHorizonRender* horizon = HorizonOf(p);
  return horizon ? horizon->Enabled : p.HorizonRenderEnabled;
}
void SetHorizon(TXProject& p, bool v) {
  // The project's copy is written first and in any case, so the choice is not lost when no horizon
  // exists yet.
  p.HorizonRenderEnabled = v;
  if (TXHorizonRender* horizon = HorizonOf(p)) horizon->Enabled = v;
  if (TXHeightField* field = p.HeightField(); field && v) field->MapTextureDirty = true;
}
// Unlike the horizon, the borders have no copy in the project here. Without borders the option
// reads false, and setting it has no effect.
bool BordersEnabled(TXProject& p) {
  TXTerrainBorders* borders = TerrainBordersOf(p);
  return borders && borders->Enabled();
}
void SetBordersEnabled(TXProject& p, bool v) {
  if (TXTerrainBorders* borders = TerrainBordersOf(p)) borders->SetEnabled(v);
}
// A switch of its own beside BordersEnabled, with the same rule when there are no borders.
bool BordersVisible(TXProject& p) {
  TXTerrainBorders* borders = TerrainBordersOf(p);
  return borders && borders->Visible();
}
void SetBordersVisible(TXProject& p, bool v) {
  if (TXTerrainBorders* borders = TerrainBordersOf(p)) borders->SetVisible(v);
}
bool PFX(TXProject& p) { return p.Resource().PFXCollection().Enabled(); }
void SetPFX(TXProject& p, bool v) { p.Resource().PFXCollection().SetEnabled(v); }
// The height field's switches; the project keeps them for the profile and
// for a terrain loaded later.
bool Cover(TXProject& p) {
  // The live height field has the last word, and the project's copy stands in while no terrain is
  // loaded. CoverPPL and SelfShadowing follow the same pattern.
  TXHeightField* field = p.HeightField();
  return field ? field->CoverEnabled : p.CoverEnabled;
}
void SetCover(TXProject& p, bool v) {
  // Both places are written. Leaving out the project's copy would lose the choice for the profile,
  // and leaving out the field would delay it until another terrain is loaded.
  p.CoverEnabled = v;
  if (TXHeightField* field = p.HeightField()) field->CoverEnabled = v;
}
bool CoverPPL(TXProject& p) {
  TXHeightField* field = p.HeightField();
  return field ? field->CoverPerPixel : p.CoverPPLEnabled;
}
void SetCoverPPL(TXProject& p, bool v) {
  p.CoverPPLEnabled = v;
  if (TXHeightField* field = p.HeightField()) field->CoverPerPixel = v;
}
bool SelfShadowing(TXProject& p) {
  TXHeightField* field = p.HeightField();
  return field ? field->SelfShadowing : p.SelfShadowingTerrain;
}
void SetSelfShadowing(TXProject& p, bool v) {
  p.SelfShadowingTerrain = v;
  if (TXHeightField* field = p.HeightField()) field->SelfShadowing = v;
}

// Without a shadow map there is no light shader to ask, and the text is the name of stNone.
std::string ShaderTypeText(TXProject& p) {
  TXShadowMap* shadowMap = ShadowMapOf(p);
  return std::string(EnumToName(shadowMap ? shadowMap->LightShader().ShaderLevel() : TXShaderType::stNone));
}
// An unknown name sets stNone and does not keep the current level, so a misspelt value lowers the
// setting. Without a shadow map nothing is set or remembered.
bool SetShaderType(TXProject& p, std::string_view text) {
  if (TXShadowMap* shadowMap = ShadowMapOf(p))
    shadowMap->LightShader().SetShaderLevel(NamedValue(text, TXShaderType::stNone));
  return false;
}
std::string HDRTypeText(TXProject& p) { return std::string(EnumToName(p.RenderTree().HDRType())); }
// As with ShaderType, a name that is not known sets the none value, here htNone.
bool SetHDRTypeText(TXProject& p, std::string_view text) {
  p.RenderTree().SetHDRType(NamedValue(text, TXHDRType::htNone));
  return false;
}
std::string AntiAliasingText(TXProject& p) { return std::string(kAntiAliasingValueNames[size_t(p.AntiAliasing())]); }
// Looks the name up in the table above, whose index is the enumeration value: "aa2x" is at 2. An
// unknown name gives -1 and leaves the setting alone.
bool SetAntiAliasingText(TXProject& p, std::string_view text) {
  const int index = EnumNameIndexOf(kAntiAliasingValueNames, text, -1);
  if (index >= 0) p.SetAntiAliasing(TKRTAntiAliasing(index));
  return false;
}
std::string VSyncText(TXProject& p) { return std::string(EnumToName(p.Viewer().VSyncMode())); }
// The current mode is the fallback, so an unknown name sets the same mode again.
bool SetVSyncText(TXProject& p, std::string_view text) {
  p.Viewer().SetVSyncMode(NamedValue(text, p.Viewer().VSyncMode()));
  return false;
}
std::string WaterText(TXProject& p) { return std::string(EnumToName(p.Map().WaterManager().Quality())); }
// An unknown name keeps the current quality. The height field's map texture is marked for
// redrawing in every case, even if the quality stays the same.
bool SetWaterText(TXProject& p, std::string_view text) {
  TXWaterManager& water = p.Map().WaterManager();
  water.SetQuality(NamedValue(text, water.Quality()));
  if (TXHeightField* field = p.HeightField()) field->MapTextureDirty = true;
  return false;
}
std::string FilteringText(TXProject& p) { return std::string(EnumToName(p.Viewer().TextureFilteringQuality())); }
bool SetFilteringText(TXProject& p, std::string_view text) {
  const TKRTTextureFilteringQuality current = p.Viewer().TextureFilteringQuality();
  // The current quality is the fallback, so an unknown name and a repeated value both end without
  // a call to the viewer.
  const TKRTTextureFilteringQuality value = NamedValue(text, current);
  // Every texture reads the viewer's quality when it is bound.
  if (value != current) p.Viewer().SetTextureFilteringQuality(value);
  return false;
}
std::string MasterText(TXProject& p) { return FloatToText(p.SoundManager().MasterVolume()); }
// The same limits as for the volume groups: 0 to 1, and 0 for unreadable text.
bool SetMasterText(TXProject& p, std::string_view text) {
  p.SoundManager().SetMasterVolume(std::clamp(OptionTextToFloat(text).value_or(0.0f), 0.0f, 1.0f));
  return false;
}

// These are named arrays because a string literal cannot be a template argument, and
// FileNameOption takes the property name as one. The texts are used to look up properties of the
// resource and have to match their names there.
constexpr char kTiles[] = "TileBlocksLibMatFileName";
constexpr char kDecals[] = "DecalCollectionMaterialFileName";
constexpr char kMaterials[] = "MaterialLibraryInterfaceCollectionFileName";
constexpr char kGeometry[] = "LODActorLibraryFileName";
constexpr char kGrass[] = "CoverManagerFileName";

// The names in the first column are what scripts pass in, so changing one breaks the scripts that
// use it. A new row needs a matching Get and Set, and the count in the assertion below has to be
// raised. The true or false on a Boolean row is the value used for unreadable text.
const TOption kOptions[] = {
    {"ShaderType", TOptionKind::Enumeration, &ShaderTypeText, &SetShaderType},
    {"HDRType", TOptionKind::Enumeration, &HDRTypeText, &SetHDRTypeText},
    BooleanOption<&DOF, &SetDOF, true>("DOFEnable"),
    {"AntiAliasing", TOptionKind::Enumeration, &AntiAliasingText, &SetAntiAliasingText},
    {"VSyncMode", TOptionKind::Enumeration, &VSyncText, &SetVSyncText},
    {"WaterReflection", TOptionKind::Enumeration, &WaterText, &SetWaterText},
    {"TextureFilteringQuality", TOptionKind::Enumeration, &FilteringText, &SetFilteringText},
    BooleanOption<&Shadows, &SetShadows, true>("ShadowMapEnabled"),
    BooleanOption<&Horizon, &SetHorizon, true>("HorizonRenderEnabled"),
    BooleanOption<&BordersEnabled, &SetBordersEnabled, true>("TerrainBordersEnabled"),
    BooleanOption<&BordersVisible, &SetBordersVisible, true>("TerrainBordersVisible"),
    BooleanOption<&PFX, &SetPFX, true>("PFX"),
    BooleanOption<&Cover, &SetCover, true>("CoverEnabled"),
    BooleanOption<&CoverPPL, &SetCoverPPL, true>("CoverPPLEnabled"),
    BooleanOption<&SelfShadowing, &SetSelfShadowing, false>("SelfShadowingTerrain"),
    VolumeOption<TKRTSoundVolumeGroup::svgMusic>("svgMusic"),
    VolumeOption<TKRTSoundVolumeGroup::svgAmbient>("svgAmbient"),
    VolumeOption<TKRTSoundVolumeGroup::svgSFX>("svgSFX"),
    VolumeOption<TKRTSoundVolumeGroup::svgVoice>("svgVoice"),
    VolumeOption<TKRTSoundVolumeGroup::svgInterface>("svgInterface"),
    {"Sound.Master", TOptionKind::Float, &MasterText, &SetMasterText},
    FileNameOption<kTiles>("qual.tiles"),
    FileNameOption<kDecals>("qual.declas"),
    FileNameOption<kMaterials>("qual.materials"),
    FileNameOption<kGeometry>("qual.geometry"),
    FileNameOption<kGrass>("qual.grass"),
};
static_assert(std::size(kOptions) == 26, "the option table has 26 names");

// Letter case does not matter, and the first match wins. Null means there is no such option, which
// both callers check.
const TOption* FindOption(std::string_view name) {
  for (const TOption& option : kOptions)
    if (SameText(option.Name, name)) return &option;
  return nullptr;
}

}  // namespace
}  // namespace control_options

// An unknown option yields empty text. The typed readers cannot parse that, so they end at their
// own fallbacks.
std::string ProjectOptionText(TXProject& project, std::string_view option) {
  const control_options::TOption* row = control_options::FindOption(option);
  return row ? row->Get(project) : std::string();
}

bool SetProjectOptionText(TXProject& project, std::string_view option, std::string_view value) {
  const control_options::TOption* row = control_options::FindOption(option);
  // Set runs for each known option, and only then does the kind decide the result. True means that
  // a file name has changed; false does not mean failure. Setting "svgMusic" to "0.5" is applied
  // and returns false, while a new name for "qual.tiles" returns true.
  return row && row->Set(project, value) && row->Kind == control_options::TOptionKind::FileName;
}

// Only "pmNone" and "pmEdit" are recognised by name. Any other text, a misspelt one included,
// starts the run mode.
void SetProjectModeByName(TXProject& project, std::string_view name) {
  if (SameText(name, "pmNone")) {
    project.SetMode(TXProjectMode::pmNone);
  } else if (SameText(name, "pmEdit")) {
    // Switching resets the managers and the pause; the pause stays as it was.
    const bool paused = project.ProgressPauseMode();
    // The pause was read beforehand because this call resets it. Putting it back has to come after
    // the switch, or it would be reset again.
    project.SetMode(TXProjectMode::pmEdit);
    project.SetProgressPauseMode(paused);
  } else {
    // Only a game manager without a player is given one, so a choice made earlier stands. This
    // happens before the switch to pmRun, so that the player is already in place when the mode
    // changes.
    if (TXGameManager* game = project.GameManagerIfAny(); game && !game->Player()) {
      TXPlayers& players = project.Players();
      for (int32_t i = 0; i < players.GetPlayerCount(); ++i)
        if (TXPlayer* player = players.GetPlayerAt(i); player && player->ControlMode == TXControlMode::cmPlayer) {
          // The first player in list order under direct control is taken, and the search stops
          // there. If there is none, the game starts without a player being set.
          game->SetDirectPlayer(player);
          break;
        }
    }
    project.SetMode(TXProjectMode::pmRun);
  }
}

namespace control_options {
namespace {

template <class R = void, class F>
R OnProject(F&& body, int32_t stated = 0) noexcept {
  return Act<R>(BoundProject(), std::forward<F>(body), stated);
}

// ---------------------------------------------------------------------------
// Mode and pause

void ProjectModeText(TScriptString* result) {
  // Asks for the project inside the guarded part and reads pmNone without one, the same text the
  // row states for a failed call.
  Text(result, [] {
    TXProject* project = BoundProject();
    return std::string(EnumToName(project ? project->Mode() : TXProjectMode::pmNone));
  });
}
// Gives the number of the enumeration value, so reordering TXProjectMode would change what scripts
// see.
int32_t ProjectModeInt() {
  return OnProject<int32_t>([](TXProject& p) { return int32_t(p.Mode()); });
}
void SetProjectMode(TScriptStringRef mode) {
  OnProject([&](TXProject& p) { SetProjectModeByName(p, mode.view()); });
}
void SetPauseMode(int32_t value) {
  OnProject([&](TXProject& p) { p.SetProgressPauseMode(ArgBool(value)); });
}
bool PauseMode() {
  return OnProject<bool>([](TXProject& p) { return p.ProgressPauseMode(); });
}

// ---------------------------------------------------------------------------
// Options

bool SetOptionString(TScriptStringRef option, TScriptStringRef value) {
  // The result follows SetProjectOptionText: it is true only for a file name that has changed, and
  // this holds for the integer, Boolean and float variants too.
  return OnProject<bool>([&](TXProject& p) { return SetProjectOptionText(p, option.view(), value.view()); });
}
void OptionString(TScriptString* result, TScriptStringRef option) {
  ActText(result, BoundProject(), [&](TXProject& p) { return ProjectOptionText(p, option.view()); });
}
// The number goes through text, so the kind of the row decides what it means: 2 makes a Boolean
// option true, and a volume is cut to 1.
bool SetOptionInteger(TScriptStringRef option, int32_t value) {
  return OnProject<bool>([&](TXProject& p) { return SetProjectOptionText(p, option.view(), std::to_string(value)); });
}
bool SetOptionBoolean(TScriptStringRef option, int32_t value) {
  return OnProject<bool>(
      [&](TXProject& p) { return SetProjectOptionText(p, option.view(), BooleanText(ArgBool(value))); });
}
bool SetOptionFloat(TScriptStringRef option, float value) {
  return OnProject<bool>([&](TXProject& p) { return SetProjectOptionText(p, option.view(), FloatToText(value)); });
}
int32_t OptionInteger(TScriptStringRef option) {
  // -1 covers three cases: no project, an unknown option, and text that is not a whole number,
  // such as an enumeration name or "0.5".
  return OnProject<int32_t>(
      [&](TXProject& p) { return OptionTextToInteger(ProjectOptionText(p, option.view())).value_or(-1); }, -1);
}
// False also stands for no project, an unknown option and text without a Boolean meaning. A volume
// above 0 reads as true.
bool OptionBoolean(TScriptStringRef option) {
  return OnProject<bool>(
      [&](TXProject& p) { return OptionTextToBoolean(ProjectOptionText(p, option.view())).value_or(false); });
}
// Checks the project itself and calls the guard directly; its fallback is -1 in each case. The
// volume setters keep to 0 to 1, so -1 cannot be mistaken for a volume set through them.
float OptionFloat(TScriptStringRef option) {
  TXProject* project = BoundProject();
  if (!project) return -1.0f;
  return NativeGuard<float>(
      "script API", [&] { return OptionTextToFloat(ProjectOptionText(*project, option.view())).value_or(-1.0f); });
}
// The option setters in this table do not call it, so a script that wants its changes kept in the
// profile has to call it after them.
void SaveOptions() {
  OnProject([](TXProject& p) { p.SaveProjectOptions(); });
}

// ---------------------------------------------------------------------------
// Which program runs the script, and where it saves

bool IsEditor() { return false; }
// This answer and its two neighbours are constants and need no project. The row states 1 as its
// failure value, so that a failed call would also answer true.
bool IsEngine() { return true; }
bool IsEditorAIX() { return false; }
// Needs no bound project, so a start-up script can ask for the directory before one is loaded.
void AppSaveDirectory(TScriptString* result) {
  Text(result, [] { return GetSaveDirectory(); });
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<project_order::Options + 1>({
    Row<&ProjectModeText>(" function GetProjectMode(): String", {THandleKind::None, 0, 0, {}, "pmNone"}),
    Row<&ProjectModeInt>(" function GetProjectModeInt(): Integer"),
    Row<&SetProjectMode>("procedure SetProjectMode(const mode : String)"),
    Row<&SetPauseMode>("procedure SetProgressingPauseMode(Value: Boolean)"),
    Row<&PauseMode>(" function GetProgressingPauseMode:Boolean"),
    Row<&SetOptionString>(" function SetProjectOptionAsString(const aOption: String; const aValue: String): Boolean"),
    Row<&OptionString>(" function GetProjectOptionAsString(const aOption: String):String"),
    Row<&SetOptionInteger>(
        " function SetProjectOptionAsInteger(const aOption: String; const aValue: Integer): Boolean"),
    Row<&SetOptionBoolean>(
        " function SetProjectOptionAsBoolean(const aOption: String; const aValue: Boolean): Boolean"),
    Row<&SetOptionFloat>(" function SetProjectOptionAsFloat(const aOption: String; const aValue: Float): Boolean"),
    Row<&OptionInteger>(" function GetProjectOptionAsInteger(const aOption: String):Integer",
                        {THandleKind::None, 0, -1, {}, ""}),
    Row<&OptionBoolean>(" function GetProjectOptionAsBoolean(const aOption: String):Boolean"),
    Row<&OptionFloat>(" function GetProjectOptionAsFloat(const aOption: String):Float",
                      {THandleKind::None, 0, -1, {}, ""}),
    Row<&SaveOptions>("procedure ProjectSaveOptions"),
    Row<&IsEditor>(" function IsEditor : Boolean"),
    Row<&IsEngine>(" function IsEngine : Boolean", {THandleKind::None, 0, 1, {}, ""}),
    Row<&IsEditorAIX>(" function IsEditorAIX : Boolean"),
    Row<&AppSaveDirectory>(" function GetAppSaveDirectoryPath : String"),
});
// Adding or removing a row makes the build stop here until the number is changed as well.
static_assert(std::size(kRows) == 18, "the mode and options topic has 18 members");

}  // namespace
}  // namespace control_options

TApiTable ProjectOptionRows() { return control_options::kRows; }

}  // namespace engine::scriptapi
