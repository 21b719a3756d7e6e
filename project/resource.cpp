// Sections:
//   helpers
//   creation and destruction
//   reading the configuration (names, on-load script, blank defaults)
//   loading the libraries, in their fixed order
//   saving
//   reset and textures
//   setters by property name
//   the resource section of map files
#include "project/resource.h"

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "content/materialinterface.h"
#include "content/objectcollection.h"
#include "content/properties/collisiontags.h"
#include "content/races.h"
#include "content/tables/texttables.h"
#include "content/tiles/cover.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "content/tiles/tileseasons.h"
#include "environment/environment.h"
#include "environment/lightpatterns.h"
#include "environment/perfview.h"
#include "environment/rendertree.h"
#include "objects/actors/lodactorlibrary.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/map/map.h"
#include "project/project.h"
#include "project/projecttext_internal.h"
#include "project/roles/projectlinks.h"
#include "project/roles/projectobjects.h"
#include "project/userprofile.h"
#include "render/context/context.h"
#include "render/materials/materiallibrary.h"
#include "render/shaders/lightshader.h"
#include "scene/shapes/selectionbrush.h"
#include "scene/tree/scene.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/water/water.h"

namespace engine {

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Used twice: the constructor sets them, and ReadNames falls back to them when the configuration
// has no such key or a blank one.
constexpr const char* kDefaultPatternRootDir = ".\\data\\pattern\\";
constexpr const char* kDefaultPatternRootExt = ".pattern";

// Step 2 of a load: the keys read with the current value as default, in
// file order, and the names they fill.
struct KeyField {
  // The key in the configuration file, which is not always the field's own name:
  // "CursorsCollectionFileName" fills CursorsFileName and "FontsCollectionFileName" fills
  // FontCollectionFileName. Existing files depend on the key, so a field can be renamed but its
  // key cannot.
  std::string_view key;
  std::string TXResource::*field;
};
// Three methods walk this table: ReadNames fills the fields, SaveToStream writes them under the
// same keys, and Reset clears them. A name added here is therefore read, saved and cleared without
// further code, unless SaveToStream is told to leave it for a later place.
constexpr KeyField kReadKeys[] = {
    {"Name", &TXResource::Name},
    {"ProfileName", &TXResource::ProfileName},
    {"DirPath", &TXResource::DirPath},
    {"RacesFileName", &TXResource::RacesFileName},
    {"TileBlocksLibMatFileName", &TXResource::TileBlocksLibMatFileName},
    {"TileBlockLibraryFileName", &TXResource::TileBlockLibraryFileName},
    {"CliffBlockSetLibraryFileName", &TXResource::CliffBlockSetLibraryFileName},
    {"CliffBlockSetLibraryMaterialsFileName", &TXResource::CliffBlockSetLibraryMaterialsFileName},
    {"WaterLibraryFileName", &TXResource::WaterLibraryFileName},
    {"CoverManagerFileName", &TXResource::CoverManagerFileName},
    {"BloomCollectionFileName", &TXResource::BloomCollectionFileName},
    {"HDRCollectionFileName", &TXResource::HDRCollectionFileName},
    {"TerrainSetLibraryFileName", &TXResource::TerrainSetlibraryFileName},
    {"SeasonSetLibraryFileName", &TXResource::SeasonSetLibraryFileName},
    {"DecalCollectionFileName", &TXResource::DecalCollectionFileName},
    {"DecalCollectionMaterialFileName", &TXResource::DecalCollectionMaterialFileName},
    {"EnvironmentFileName", &TXResource::EnvironmentFileName},
    {"ButtonCollectionFileName", &TXResource::ButtonCollectionFileName},
    {"ButtonCollectionMaterialFileName", &TXResource::ButtonCollectionMaterialFileName},
    {"CursorsCollectionFileName", &TXResource::CursorsFileName},
    {"FontsCollectionFileName", &TXResource::FontCollectionFileName},
    {"WideFontCollectionFileName", &TXResource::WideFontCollectionFileName},
    {"ProgressBarCollectionFileName", &TXResource::ProgressBarCollectionFileName},
    {"SoundManagerFileName", &TXResource::SoundManagerFileName},
    {"SoundLibraryCollectionFileName", &TXResource::SoundLibraryCollectionFileName},
    {"SoundLibraryAmbientName", &TXResource::SoundLibraryAmbientName},
    {"SoundLibraryVolumesName", &TXResource::SoundLibraryVolumesName},
    {"PFXCollectionFileName", &TXResource::PFXCollectionFileName},
    {"PFXSourceLibraryFileName", &TXResource::PFXSourceLibraryFileName},
    {"MaterialLibraryInterfaceCollectionFileName", &TXResource::MaterialLibraryInterfaceCollectionFileName},
    {"LODActorLibraryFileName", &TXResource::LODActorLibraryFileName},
    {"LODActorAnimationGroupsRuleFileName", &TXResource::LODActorAnimationGroupsRuleFileName},
    {"MiniMapFileName", &TXResource::MiniMapFileName},
    {"BaseControlFileName", &TXResource::BaseControlFileName},
    {"GenMapZonesFileName", &TXResource::GenMapZonesFileName},
    {"GenClimaticZonesFileName", &TXResource::GenClimaticZonesFileName},
    {"GenMapObjectsSettingsFileName", &TXResource::GenMapObjectsSettingsFileName},
    {"GenConfigFileName", &TXResource::GenConfigFileName},
    {"TileGroupsFileName", &TXResource::TileGroupsFileName},
    {"TileSubgroupsFileName", &TXResource::TileSubgroupsFileName},
    {"ObjectGroupsFileName", &TXResource::ObjectGroupsFileName},
    {"ZoneTilesFileName", &TXResource::ZoneTilesFileName},
    {"GenTerrainGlobalParamsFileName", &TXResource::GenTerrainGlobalParamsFileName},
    {"GenTerrainLocalParamsFileName", &TXResource::GenTerrainLocalParamsFileName},
    {"MapCoverCollectionFileName", &TXResource::MapCoverCollectionFileName},
    {"CastleTypesFileName", &TXResource::CastleTypesFileName},
    {"CastleVariationsFileName", &TXResource::CastleVariationsFileName},
    {"TileCollisionTagCollectionFileName", &TXResource::TileCollisionTagCollectionFileName},
    {"AngleCollisionTagCollectionFileName", &TXResource::AngleCollisionTagCollectionFileName},
    {"PatternCollectionFileName", &TXResource::PatternCollectionFileName},
    {"PatternRootDir", &TXResource::PatternRootDir},
    {"PatternRootExt", &TXResource::PatternRootExt},
    {"TileSeasonLibraryFileName", &TXResource::TileSeasonLibraryFileName},
    {"DecalSetListFileName", &TXResource::DecalSetListFileName},
    {"RiverDecalManagerFileName", &TXResource::RiverDecalManagerFileName},
    {"PreviewVideoLibraryFileName", &TXResource::PreviewVideoLibraryFileName},
};
// Catches an entry added or lost by accident. Whoever changes the table on purpose changes the
// number too and checks the exceptions in SaveToStream's loop.
static_assert(std::size(kReadKeys) == 56, "the names read plainly are out of step");

// Step 3: names that take a default when blank. They name files inside
// the game folder, not below DirPath.
constexpr std::pair<std::string TXResource::*, const char*> kBlankDefaults[] = {
    {&TXResource::GenTerrainGlobalParamsFileName, ".\\data\\generator\\globalparams.cfg"},
    {&TXResource::GenTerrainLocalParamsFileName, ".\\data\\generator\\localparams.cfg"},
    {&TXResource::MapCoverCollectionFileName, ".\\data\\generator\\mapcover.cfg"},
    {&TXResource::PatternCollectionFileName, ".\\data\\pattern\\pattern.cfg"},
    {&TXResource::PatternRootDir, kDefaultPatternRootDir},
    {&TXResource::PatternRootExt, kDefaultPatternRootExt},
    {&TXResource::TileSeasonLibraryFileName, ".\\data\\tileseason\\tileseason.cfg"},
};

}  // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

TXResource::TXResource(TXProject* project) : project_(project) {
  // The libraries refer to each other by plain pointers, so each one is created before its address
  // is handed on. The terrain sets need the cliff sets and tile blocks, and the season sets need
  // the terrain sets.
  tileBlockLibrary_ = std::make_unique<TXTileBlockLibrary>();
  cliffBlockSetLibrary_ = std::make_unique<TXCliffBlockSetLibrary>();
  terrainSetLibrary_ = std::make_unique<TXTerrainSetLibrary>();
  terrainSetLibrary_->SetCliffBlockSetLibrary(cliffBlockSetLibrary_.get());
  terrainSetLibrary_->SetTileBlockLibrary(tileBlockLibrary_.get());
  seasonSetLibrary_ = std::make_unique<TXSeasonSetLibrary>();
  seasonSetLibrary_->SetTerrainSetLibrary(terrainSetLibrary_.get());
  // This closes a ring: the cliff sets point at the season sets, which reach back to the cliff
  // sets through the terrain sets. It can only be set once the season library exists.
  cliffBlockSetLibrary_->SeasonSetLibrary = seasonSetLibrary_.get();
  pfxMaterialLibrary_ = std::make_unique<TXMaterialLibraryInterface>();
  // The object is created by its class name and used at once without a test, so the creation has
  // to yield one. The same holds for the other objects made this way below.
  pfxCollection_ = CreateProjectObject<IXPFXCollection>("TXPFXCollection");
  pfxCollection_->SetProject(project);
  pfxCollection_->SetMaterialInterface(pfxMaterialLibrary_.get());
  pfxSourceLibrary_ = CreateProjectObject<IXPFXSourceLibrary>("TXPFXSourceLibrary");
  pfxSourceLibrary_->SetProject(project);
  pfxSourceLibrary_->SetPFXCollection(pfxCollection_.get());
  soundLibraryCollection_ = CreateProjectObject<IXSoundLibraryCollection>("TXSoundLibraryCollection");
  soundLibraryCollection_->SetProject(project);
  interfaces_ = std::make_unique<TXMaterialLibraryInterfaceCollection>();
  decalCollection_ = std::make_unique<TXDecalCollection>();
  // Without a project there is no height field yet. LoadDecals and Reset set the pointer again, so
  // a height field that changed later is picked up there.
  if (project) decalCollection_->HeightField = project->HeightField();
  guiResources_ = CreateProjectObject<IXGuiResources>("TXGuiResources");
  guiResources_->SetProject(project);
  lodActorLibrary_ = std::make_unique<TXLODActorLibrary>();
  // The actors look for their materials in the interface collection, which is why interfaces_ is
  // made first; the races in turn are built on the actor library.
  lodActorLibrary_->SetMaterialLibraryInterfaceCollection(interfaces_.get());
  races_ = std::make_unique<TXRaces>(lodActorLibrary_.get());
  tileCollisionTags_ = std::make_unique<TXTileCollisionTagCollection>();
  angleCollisionTags_ = std::make_unique<TXAngleCollisionTagCollection>();
  brushMaterialLibrary_ = std::make_unique<TXMaterialLibraryInterface>();
  trackPointLibrary_ = std::make_unique<TXTrackPointLibrary>();
  animationsLibrary_ = std::make_unique<TXAnimationsLibrary>();
  // The animations' cycles name presets of the track-point library, so the pointer must be in
  // place before any animation file is read.
  animationsLibrary_->TrackPointLibrary = trackPointLibrary_.get();
  patternCollection_ = CreateProjectObject<IXPatternCollection>("TXPatternCollection");
  patternCollection_->SetProject(project);
  // Set here so that a resource that never reads a configuration still has a usable pattern folder
  // and extension.
  PatternRootDir = kDefaultPatternRootDir;
  PatternRootExt = kDefaultPatternRootExt;
  tileSeasonLibrary_ = std::make_unique<TXTileSeasonLibrary>();
  localeTable_ = std::make_unique<TXLocaleTable>();
  wideTable_ = std::make_unique<TXWideTable>();
  localeTableList_ = std::make_unique<TXLocaleTableList>();
  // The list gets the single table as its default. It only borrows it, and localeTable_ stays the
  // owner.
  localeTableList_->DefaultTable = localeTable_.get();
  wideTableList_ = std::make_unique<TXWideTableList>();
  lightPatternsLibrary_ = std::make_unique<TXLightPatterns>();
  DisplayMode = TXDisplayMode::dmUndef;
}

// The order of destruction is written out instead of being left to the order in which the members
// are declared, because several libraries hold plain pointers into others.
TXResource::~TXResource() {
  lightPatternsLibrary_.reset();
  tileBlockLibrary_.reset();
  cliffBlockSetLibrary_.reset();
  terrainSetLibrary_.reset();
  seasonSetLibrary_.reset();
  races_.reset();
  decalCollection_.reset();
  guiResources_.reset();
  // The sources point at the collection and the collection at pfxMaterialLibrary_, so they go in
  // that order, with the materials further down.
  pfxSourceLibrary_.reset();
  pfxCollection_.reset();
  // The actors point at the interfaces' items: they go first.
  lodActorLibrary_.reset();
  interfaces_.reset();
  tileCollisionTags_.reset();
  angleCollisionTags_.reset();
  brushMaterialLibrary_.reset();
  patternCollection_.reset();
  tileSeasonLibrary_.reset();
  localeTable_.reset();
  wideTable_.reset();
  localeTableList_.reset();
  wideTableList_.reset();
  // The animations hold a pointer to the track-point library, which therefore goes after them.
  animationsLibrary_.reset();
  pfxMaterialLibrary_.reset();
  trackPointLibrary_.reset();
}

// Null without a project. The callers in this source test the result, which lets a resource work
// on its own, for instance to read and write names.
TXMap* TXResource::Map() const { return project_ ? &project_->Map() : nullptr; }
TXEnvironment* TXResource::Environment() const { return project_ ? project_->Environment() : nullptr; }

// The name is not kept in a field of the resource. It belongs to the user profile's state machine,
// and is blank when there is no project.
std::string TXResource::UserStateMachineFileName() const {
  return project_ ? project_->UserProfile().StateMachine().FileName : std::string();
}

std::string TXResource::MapStateMachineFileName() const {
  return project_ ? project_->Map().StateMachine().FileName : std::string();
}

// ---------------------------------------------------------------------------
// Reading the configuration

void TXResource::LoadFromFile(const std::string& fileName) {
  // A missing file is not an error: the call returns and what was loaded before stays as it is.
  if (!FileStreamExists(fileName)) return;
  TKRTParserEx document;
  {
    std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    if (!stream) return;
    document.LoadFromStream(stream.get());
  }  // the file is closed before anything loads
  LoadFromDocument(document);
}

// Unlike LoadFromFile, the stream belongs to the caller and stays open while the libraries load.
void TXResource::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  document.LoadFromStream(stream);
  LoadFromDocument(document);
}

void TXResource::LoadFromDocument(const TKRTParserEx& document) {
  // An empty document changes nothing, neither names nor libraries. Otherwise only the first
  // section is used.
  if (document.SectionCount() == 0) return;
  TKRTParserStruct& root = *document.GetSection(0);
  // The script's name is read ahead of all others because the script runs before them. The current
  // value is the default, so a configuration without the key keeps the script that was set before.
  OnLoadScriptFileName = root.ReadString("OnLoadScriptFileName", OnLoadScriptFileName);
  // The script gets the tree itself and not a copy. What it changes there is seen by ReadNames, so
  // this call has to stay in front of it.
  RunOnLoadScript(root);
  ReadNames(root);
  // Loading starts only when all names are known, since the loaders join them to DirPath and some
  // use a second name, such as the tile blocks' material file.
  LoadLibraries();
}

// The script sees the configuration's tree through IntRegister0 while it
// runs, and only then.
void TXResource::RunOnLoadScript(TKRTParserStruct& root) {
  if (OnLoadScriptFileName.empty()) return;
  TXDMScript& host = DMScriptInstance();
  // A script cannot hold a C++ pointer, so the tree is registered and passed as a handle. The
  // handle is withdrawn after the run because the tree lives only as long as the caller's
  // document.
  const ScriptObjectHandle handle = ScriptHandles().Register(&root);
  host.IntRegister0 = handle;
  host.RunScriptFile(OnLoadScriptFileName);
  host.IntRegister0 = 0;
  ScriptHandles().Unregister(&root);
}

void TXResource::ReadNames(const TKRTParserStruct& root) {
  // Plainly stored names.
  for (const KeyField& k : kReadKeys) {
    std::string& field = this->*k.field;
    // By default a key that is missing leaves the field alone, so a second configuration can be
    // laid over a first one and change only the names it lists.
    std::string def = field;
    // The pattern folder and extension are the exception: without a key they go back to the fixed
    // default and do not keep the value of an earlier configuration.
    if (k.field == &TXResource::PatternRootDir) def = kDefaultPatternRootDir;
    if (k.field == &TXResource::PatternRootExt) def = kDefaultPatternRootExt;
    field = root.ReadString(k.key, def);
  }
  // This runs after the plain read, so it also catches a key that is present but blank. For
  // example, a PatternRootExt of two spaces is trimmed to nothing and becomes ".pattern", whereas
  // any other text is kept untrimmed.
  for (const auto& [field, def] : kBlankDefaults)
    if (TrimText(this->*field).empty()) this->*field = def;

  // Names whose setters act, in file order.
  auto viaSetter = [&](std::string_view key, std::string_view property) {
    SetFileNameProperty(property, root.ReadString(key, GetFileNameProperty(property)));
  };
  // From here on names are set through SetFileNameProperty, which may load files at once. DirPath
  // has been read by now, which matters because some rules test and load DirPath + name. The
  // current name is the default, so a missing key sets the same name again and can load its file
  // again.
  viaSetter("BrushMaterialLibraryFileName", "BrushMaterialLibraryFileName");
  viaSetter("PFXMaterialLibraryFileName", "PFXMaterialLibraryFileName");
  viaSetter("SelectionBrushFileName", "SelectionBrushFileName");
  viaSetter("StretchBrushFileName", "StretchBrushFileName");
  viaSetter("ArrowBrushFileName", "ArrowBrushFileName");
  viaSetter("CameraElasticFileName", "CameraElasticFileName");
  // The two loading screens are stored by name only. LoadProgressBars turns them into indices once
  // the screens are loaded.
  ProgressBarLoadName = root.ReadString("ProgressBarLoadName", ProgressBarLoadName);
  ProgressBarSaveName = root.ReadString("ProgressBarSaveName", ProgressBarSaveName);
  viaSetter("UserStateMachineFileName", "UserStateMachineFileName");
  viaSetter("LocaleTableFileName", "LocaleTableFileName");
  viaSetter("WideTableFileName", "WideTableFileName");
  DMScriptGlobalFileName = root.ReadString("DMScriptGlobalFileName", DMScriptGlobalFileName);
  // The track points first: the animations' cycles name their presets.
  // Both names are taken from the game folder.
  TrackPointLibraryFileName = GameFile(root.ReadString("TrackPointLibraryFileName", ""));
  // Loaded directly and not through the property table, where both libraries' names are only
  // stored.
  trackPointLibrary_->LoadFromFile(TrackPointLibraryFileName);
  AnimationsLibraryFileName = GameFile(root.ReadString("AnimationsLibraryFileName", ""));
  animationsLibrary_->LoadFromFile(AnimationsLibraryFileName);
  // The default is blank here, not the current name. With a project, a configuration without this
  // key therefore clears the stored name, and LoadLightShader does nothing for a blank one.
  SetFileNameProperty("LightShaderFileName", root.ReadString("LightShaderFileName", ""));
  LightPatternsLibraryFileName = root.ReadString("LightPatternsLibraryFileName", LightPatternsLibraryFileName);
  // Loaded at this point because LoadLibraries does not load the light patterns.
  LoadLightPatterns(LightPatternsLibraryFileName);
  GlobalMapSettingsFileName = root.ReadString("GlobalMapSettingsFileName", GlobalMapSettingsFileName);
  viaSetter("LocaleTableListFileName", "LocaleTableListFileName");
  viaSetter("WideTableListFileName", "WideTableListFileName");
  viaSetter("PHDRMaterialLibraryFileName", "PHDRMaterialLibraryFileName");
  viaSetter("PHDRShaderLibFileName", "PHDRShaderLibFileName");
  ObjectGroupsFileName = root.ReadString("ObjectGroupsFileName", ObjectGroupsFileName);

  // The map's state-machine settings.
  viaSetter("MapStateMachineFileName", "MapStateMachineFileName");
  // These settings live in the map, so without a map they are passed over. Each takes the map's
  // present value as default, so a missing key leaves the map unchanged.
  if (TXMap* map = Map()) {
    map->InitState = root.ReadString("MapInitState", map->InitState);
    map->SaveState = root.ReadString("MapSaveState", map->SaveState);
    map->LoadState = root.ReadString("MapLoadState", map->LoadState);
    map->LoadFullState = root.ReadString("MapLoadFullState", map->LoadFullState);
    map->StateMachineStore = root.ReadBoolean("MapStateMachineStore", map->StateMachineStore);
    map->StackStore = root.ReadBoolean("MapStackStore", map->StackStore);
    map->StateMachineReset = root.ReadBoolean("MapStateMachineReset", map->StateMachineReset);
    map->InfoStructStore = root.ReadBoolean("MapInfoStructStore", map->InfoStructStore);
    map->InfoStructReset = root.ReadBoolean("MapInfoStructReset", map->InfoStructReset);
  }
  HelloScreenLocale = root.ReadString("HelloScreenLocale", HelloScreenLocale);
  // The only setting besides the light shader and the two animation libraries that does not fall
  // back to its current value: a missing or blank key leads to dmUndef.
  DisplayMode = EnumFromName(root.ReadString("DisplayMode", ""), TXDisplayMode::dmUndef);
  // Read here, loaded with the libraries (without DirPath).
  GUITextureLibraryFileName = root.ReadString("GUITextureLibraryFileName", GUITextureLibraryFileName);
}

// ---------------------------------------------------------------------------
// Loading the libraries

void TXResource::LoadLibraries() {
  // The map is looked up once here for the water and the cover; the loaders that need it ask for
  // it again, because the setters also call them directly.
  TXMap* map = Map();
  // The order follows the pointers between the libraries: tile blocks, cliff materials and cliff
  // sets must be loaded before the terrain sets, and the terrain sets before the season sets that
  // refer to them.
  LoadTileBlocks(DataFile(TileBlockLibraryFileName));
  LoadCliffMaterials(DataFile(CliffBlockSetLibraryMaterialsFileName));
  LoadCliffSets(DataFile(CliffBlockSetLibraryFileName));
  if (map) {
    LoadWater(DataFile(WaterLibraryFileName));
    LoadCover(DataFile(CoverManagerFileName));
    // The map's HDR collection (BloomCollectionFileName) comes with the HDR
    // chain.
  }
  LoadTerrainSets(DataFile(TerrainSetlibraryFileName));
  LoadSeasonSets(DataFile(SeasonSetLibraryFileName));
  LoadRaces(DataFile(RacesFileName));
  LoadDecals(DataFile(DecalCollectionFileName));
  LoadEnvironment(DataFile(EnvironmentFileName));
  // The button definitions, then their material library (the looks find
  // their materials by name when they are first drawn), the cursors, the
  // bitmap and the wide fonts, the loading screens (and the map's indices of
  // its load and save screens).
  LoadButtons(DataFile(ButtonCollectionFileName));
  LoadButtonMaterials(DataFile(ButtonCollectionMaterialFileName));
  LoadCursors(DataFile(CursorsFileName));
  LoadProgressBars(DataFile(ProgressBarCollectionFileName));
  LoadFonts(DataFile(FontCollectionFileName));
  LoadWideFonts(DataFile(WideFontCollectionFileName));
  // The sound manager's file is named from the game folder, so DirPath is not put in front. The
  // tile seasons, the patterns and the generator's three tables below are passed the same way.
  LoadSoundManager(SoundManagerFileName);
  LoadSoundLibraries(DataFile(SoundLibraryCollectionFileName));
  // The collection comes before the sources, which hold a pointer to it and are built from its
  // effects.
  LoadPFX(DataFile(PFXCollectionFileName));
  LoadPFXSources(DataFile(PFXSourceLibraryFileName));
  // The material interfaces come before the actors, because the actor library works with this
  // collection.
  LoadInterfaces(DataFile(MaterialLibraryInterfaceCollectionFileName));
  LoadLODActors();
  LoadMiniMap(DataFile(MiniMapFileName));
  LoadBaseControl(DataFile(BaseControlFileName));
  LoadTileTags(DataFile(TileCollisionTagCollectionFileName));
  LoadAngleTags(DataFile(AngleCollisionTagCollectionFileName));
  LoadTileSeasons(TileSeasonLibraryFileName);
  LoadPatterns(PatternCollectionFileName);
  LoadDecalSets(DataFile(DecalSetListFileName));
  LoadRiverDecals(DataFile(RiverDecalManagerFileName));
  // The castles are cleared once for both files that follow. The two loaders do not clear anything
  // themselves, so setting one of their names as a property calls no ClearCastles.
  if (project_) project_->WallConstructor().ClearCastles();
  LoadCastleTypes(DataFile(CastleTypesFileName));
  LoadCastleVariations(DataFile(CastleVariationsFileName));
  LoadGenGlobalParams(GenTerrainGlobalParamsFileName);
  LoadGenLocalParams(GenTerrainLocalParamsFileName);
  LoadMapCover(MapCoverCollectionFileName);
  // Light patterns come with the environment's light patterns.
  LoadGlobalMapSettings(DataFile(GlobalMapSettingsFileName));
  // LoadFonts gives the views their font only when it loads a file. This call covers a
  // configuration whose font file is blank or missing.
  GivePerfViewsFont();
  // The wide fonts build the characters of the wide text table.
  guiResources_->SetWideFontRange(wideTable_->MinCharCode, wideTable_->MaxCharCode);
}

// The loaders below take the whole file name; an empty name (a name the
// configuration leaves blank, joined to nothing, or one refused for leaving
// the game folder) loads nothing.
namespace {
// The test compares lengths because the name has already been joined. With DirPath "data\" (5
// characters) and a blank name the joined text has 5 characters, and 5 > 5 is false. With "a.cfg"
// it has 10 and counts. A refused name comes back empty, and 0 is never greater. Without a second
// argument it simply means "not empty".
bool Named(const std::string& file, const std::string& dirPath = {}) { return file.size() > dirPath.size(); }
}  // namespace

// For names that already start at the game folder. The result is empty when the name leads out of
// that folder, so callers have to allow for an empty name.
std::string TXResource::GameFile(const std::string& name) {
  return DataTreeFileName(name, "The resource configuration");
}

// The two parts are joined as plain text and no separator is put between them: "data" and "a.cfg"
// would give "dataa.cfg". DirPath has to end in its own separator.
std::string TXResource::DataFile(const std::string& name) const {
  return DataTreeFileName(DirPath + name, "The resource configuration");
}

void TXResource::LoadTileBlocks(const std::string& file) {
  if (!Named(file, DirPath)) return;
  // The material file's name has to be in place before the library reads its own file. A change of
  // TileBlocksLibMatFileName alone is only stored and takes effect with the next load of the tile
  // blocks.
  tileBlockLibrary_->TileBlocksLibMatFileName = DataFile(TileBlocksLibMatFileName);
  tileBlockLibrary_->LoadFromFile(file);
}

void TXResource::LoadCliffMaterials(const std::string& file) {
  if (Named(file, DirPath)) cliffBlockSetLibrary_->LoadMaterials(file);
}

void TXResource::LoadCliffSets(const std::string& file) {
  if (Named(file, DirPath)) cliffBlockSetLibrary_->LoadFromFile(file);
}

void TXResource::LoadWater(const std::string& file) {
  // The map is tested here as well as in LoadLibraries, since the property setter reaches this
  // loader on another path.
  TXMap* map = Map();
  if (map && Named(file, DirPath)) map->WaterManager().LoadWaters(file);
}

void TXResource::LoadCover(const std::string& file) {
  TXMap* map = Map();
  if (map && Named(file, DirPath)) map->CoverManager().LoadFromFile(file);
}

void TXResource::LoadTerrainSets(const std::string& file) {
  // The links are set again before every load, even when the name is blank, so the terrain sets
  // always resolve against the libraries this resource holds now.
  terrainSetLibrary_->SetCliffBlockSetLibrary(cliffBlockSetLibrary_.get());
  terrainSetLibrary_->SetTileBlockLibrary(tileBlockLibrary_.get());
  if (Named(file, DirPath)) terrainSetLibrary_->LoadFromFile(file);
}

void TXResource::LoadSeasonSets(const std::string& file) {
  seasonSetLibrary_->SetTerrainSetLibrary(terrainSetLibrary_.get());
  if (Named(file, DirPath)) seasonSetLibrary_->LoadFromFile(file);
  // The map keeps a pointer to the current season set. A load may have replaced the sets, so the
  // pointer is renewed each time, also when no file was named.
  if (TXMap* map = Map()) map->SeasonSet = seasonSetLibrary_->GetCurrentSeasonSet();
}

void TXResource::LoadRaces(const std::string& file) {
  if (Named(file, DirPath)) races_->LoadFromFile(file);
}

// The materials first (a name left blank keeps the last ones), then the
// templates, given the terrain's height field.
void TXResource::LoadDecals(const std::string& file) {
  // The file parameter names the templates only. The material file comes from its own field, so
  // changing that name alone has no effect until the decals are loaded again.
  const std::string materials = DataFile(DecalCollectionMaterialFileName);
  if (Named(materials, DirPath)) decalCollection_->MaterialLibraryInterface().SetFileNameMaterialLibrary(materials);
  // The height field must be set before the templates are read. Without a project it becomes null
  // and does not keep an old terrain's field.
  decalCollection_->HeightField = project_ ? project_->HeightField() : nullptr;
  if (Named(file, DirPath)) decalCollection_->LoadFromFile(file);
}

void TXResource::LoadEnvironment(const std::string& file) {
  TXEnvironment* environment = Environment();
  if (environment && Named(file, DirPath)) environment->LoadFromFile(file);
}

void TXResource::LoadSoundManager(const std::string& file) {
  // The name is not joined to DirPath, so the plain test for an empty name is enough.
  if (project_ && !file.empty()) project_->SoundManager().LoadFromFile(file);
}

void TXResource::LoadSoundLibraries(const std::string& file) {
  if (Named(file, DirPath)) soundLibraryCollection_->LoadFromFile(file);
}

// Found by name on every call and not cached, so the result stays right after the collection is
// loaded again or the name is changed. The pointer should not be kept across a load for the same
// reason.
TComponent* TXResource::SoundLibraryAmbient() const {
  return soundLibraryCollection_->FindLibrary(SoundLibraryAmbientName);
}

TComponent* TXResource::SoundLibraryVolumes() const {
  return soundLibraryCollection_->FindLibrary(SoundLibraryVolumesName);
}

void TXResource::LoadPFX(const std::string& file) {
  if (Named(file, DirPath)) pfxCollection_->LoadFromFile(file);
}

void TXResource::LoadPFXSources(const std::string& file) {
  if (Named(file, DirPath)) pfxSourceLibrary_->LoadFromFile(file);
}

void TXResource::LoadInterfaces(const std::string& file) {
  if (Named(file, DirPath)) interfaces_->LoadFromFile(file);
}

// The animation-group rules, the library, then every actor's groups
// resolved against the rules.
void TXResource::LoadLODActors() {
  // Both names are stored without loading when set as properties, so this method is where a new
  // actor library or new rules take effect.
  const std::string rules = DataFile(LODActorAnimationGroupsRuleFileName);
  if (Named(rules, DirPath)) lodActorLibrary_->LoadAnimationGroupsFromFile(rules);
  const std::string library = DataFile(LODActorLibraryFileName);
  if (Named(library, DirPath)) lodActorLibrary_->LoadFromFile(library);
  // Runs even when neither file was named, so actors and rules that were loaded earlier are linked
  // again.
  lodActorLibrary_->LinkAnimationGroups();
}

// The GUI's files load only when they exist; a name that finds no file
// leaves what was loaded.
void TXResource::LoadButtons(const std::string& file) {
  if (Named(file, DirPath) && FileStreamExists(file)) guiResources_->LoadButtonCollection(file);
}

void TXResource::LoadButtonMaterials(const std::string& file) {
  if (Named(file, DirPath) && FileStreamExists(file)) guiResources_->LoadButtonMaterials(file);
}

void TXResource::LoadCursors(const std::string& file) {
  if (Named(file, DirPath) && FileStreamExists(file)) guiResources_->LoadCursors(file);
}

void TXResource::LoadProgressBars(const std::string& file) {
  if (Named(file, DirPath) && FileStreamExists(file)) guiResources_->LoadProgressBars(file);
  // The indices are worked out even when no file was loaded. The names of the two screens may have
  // changed while the screens stayed the same, and an index from an earlier collection would point
  // at the wrong screen.
  if (TXMap* map = Map()) {
    map->PBarActiveLoadIndex = guiResources_->ProgressBarIndexOfName(ProgressBarLoadName);
    map->PBarActiveSaveIndex = guiResources_->ProgressBarIndexOfName(ProgressBarSaveName);
  }
}

void TXResource::LoadFonts(const std::string& file) {
  // Returns early so that the views keep their font when the collection has not been replaced.
  if (!Named(file, DirPath) || !FileStreamExists(file)) return;
  guiResources_->LoadFontCollection(file);
  // The fonts the views drew with are gone.
  GivePerfViewsFont();
}

void TXResource::LoadWideFonts(const std::string& file) {
  if (Named(file, DirPath) && FileStreamExists(file)) guiResources_->LoadWideFontCollection(file);
}

void TXResource::GivePerfViewsFont() {
  if (!project_) return;
  const TXRenderTree& tree = project_->RenderTree();
  // Each of the three views may be missing and is tested in turn. They all get the first font of
  // the collection, so the order of the fonts in the file decides what they draw with.
  for (TXPerfView* view : {tree.PerfView(), tree.PerfViewRender(), tree.PerfViewProgress()})
    if (view) view->SetBitmapFont(guiResources_->FirstBitmapFont());
}

void TXResource::LoadMiniMap(const std::string& file) {
  // MiniMap is a general scene object that may be missing or may not read files; in both cases the
  // cast gives null and the step is skipped. The name can still be stored by the setter.
  if (auto* link = dynamic_cast<IXFileLoadLink*>(MiniMap); link && Named(file, DirPath)) link->LoadFromFile(file);
}

void TXResource::LoadBaseControl(const std::string& file) {
  // Same handling as the minimap: no object or no such role means that nothing is loaded.
  if (auto* link = dynamic_cast<IXFileLoadLink*>(BaseControl); link && Named(file, DirPath)) link->LoadFromFile(file);
}

void TXResource::LoadTileTags(const std::string& file) {
  if (Named(file, DirPath)) tileCollisionTags_->LoadFromFile(file);
}

void TXResource::LoadAngleTags(const std::string& file) {
  if (Named(file, DirPath)) angleCollisionTags_->LoadFromFile(file);
}

void TXResource::LoadTileSeasons(const std::string& file) {
  // The name comes without DirPath, so it is tested for being empty and then resolved from the
  // game folder.
  if (Named(file)) tileSeasonLibrary_->LoadFromFile(GameFile(file));
}

void TXResource::LoadLightPatterns(const std::string& file) {
  // The environment is given before the file is read and also when no file is named, so the
  // patterns never keep working on an environment from before. It may be null without a project.
  lightPatternsLibrary_->SetEnvironment(Environment());
  if (Named(file)) lightPatternsLibrary_->LoadFromFile(GameFile(file));
}

// The patterns' grid files lie in PatternRootDir (named from the game
// folder), the description file is named from the game folder too.
void TXResource::LoadPatterns(const std::string& file) {
  // The old patterns go even when no new file is named, so a blank name leaves the collection
  // empty. This differs from most loaders here, which keep what they had.
  patternCollection_->Clear();
  // Folder and extension have to be known before the description file is read, because the grid
  // files are found through them.
  patternCollection_->SetPatternRoot(PatternRootDir, PatternRootExt);
  if (Named(file)) patternCollection_->LoadFromFile(GameFile(file));
}

void TXResource::LoadDecalSets(const std::string& file) {
  // The decal sets belong to the project and not to the resource, so without a project there is
  // nothing to load into.
  if (project_ && Named(file, DirPath)) project_->DecalSetManager().LoadDecalSetList(file);
}

void TXResource::LoadRiverDecals(const std::string& file) {
  if (project_ && Named(file, DirPath)) project_->DecalSetManager().LoadRiverDecalSetList(file);
}

void TXResource::LoadCastleTypes(const std::string& file) {
  if (project_ && Named(file, DirPath)) project_->WallConstructor().LoadCastleTypes(file);
}

void TXResource::LoadCastleVariations(const std::string& file) {
  if (project_ && Named(file, DirPath)) project_->WallConstructor().LoadCastleVariations(file);
}

// The generator belongs to the project. The name is checked through GameFile, so one that is blank
// or refused loads nothing.
void TXResource::LoadGenGlobalParams(const std::string& file) {
  if (project_ && Named(GameFile(file))) project_->MapGen().LoadGlobalParams(file);
}

void TXResource::LoadGenLocalParams(const std::string& file) {
  if (project_ && Named(GameFile(file))) project_->MapGen().LoadLocalParams(file);
}

void TXResource::LoadMapCover(const std::string& file) {
  if (project_ && Named(GameFile(file))) project_->MapGen().LoadMapCover(file);
}

void TXResource::LoadGlobalMapSettings(const std::string& file) {
  // Goes to the global map generator, a different object from the one that takes the three tables
  // above, and its file does lie below DirPath.
  if (project_ && Named(file, DirPath)) project_->GlobalMapGen().LoadSettings(file);
}

// The four table loaders make no test of their own. They are reached through the setter's Library
// rule, which has already made sure that the name is not blank and the file exists.
void TXResource::LoadLocaleTable(const std::string& file) { localeTable_->LoadFromFile(file); }
void TXResource::LoadWideTable(const std::string& file) { wideTable_->LoadFromFile(file); }
void TXResource::LoadLocaleList(const std::string& file) { localeTableList_->LoadFromFile(file); }
void TXResource::LoadWideList(const std::string& file) { wideTableList_->LoadFromFile(file); }
// Reached through the Alone rule, which tests nothing, so a blank name is handed on too.
void TXResource::LoadBrushMaterials(const std::string& file) {
  brushMaterialLibrary_->SetFileNameMaterialLibrary(file);
}
void TXResource::LoadPFXMaterials(const std::string& file) { pfxMaterialLibrary_->SetFileNameMaterialLibrary(file); }

void TXResource::LoadSelectionBrush(const std::string& file) {
  // The blank test is needed because the Alone rule passes on whatever it stored, also a name that
  // was just cleared. The brush itself may be missing from the render tree.
  if (!project_ || file.empty()) return;
  if (TXSelectionBrush* brush = project_->RenderTree().SelectionBrush()) brush->LoadFromFile(file);
}

void TXResource::LoadStretchBrush(const std::string& file) {
  if (!project_ || file.empty()) return;
  // The brush is only known as a scene object and is asked for its role, so a tree without this
  // brush, or with one that cannot read files, is passed over.
  if (auto* link = dynamic_cast<IXFileLoadLink*>(project_->RenderTree().StretchBrush())) link->LoadFromFile(file);
}

void TXResource::LoadArrowBrush(const std::string& file) {
  if (!project_ || file.empty()) return;
  if (auto* link = dynamic_cast<IXFileLoadLink*>(project_->RenderTree().ArrowBrush())) link->LoadFromFile(file);
}

void TXResource::LoadCameraElastic(const std::string& file) {
  if (!project_ || file.empty()) return;
  // Two things may be missing, the list in its real class and a current camera in it. The settings
  // go to the camera that is current at this moment, not to every camera in the list.
  if (auto* cameras = dynamic_cast<TXCameraList*>(project_->CameraList()))
    if (TXCamera* camera = cameras->Camera()) camera->LoadPropertiesFromFile(file);
}

void TXResource::LoadLightShader(const std::string& file) {
  if (!project_ || file.empty()) return;
  // The light shader is part of the shadow map, so without a shadow map there is nothing to load
  // into, although the setter has stored the name by then.
  if (TXShadowMap* shadowMap = project_->RenderTree().ShadowMap()) shadowMap->LightShader().LoadFromFile(file);
}

// ---------------------------------------------------------------------------
// Saving

bool TXResource::SaveToFile(const std::string& fileName) const {
  // Asked before the stream is created, so that a refused target is not touched. False means that
  // nothing was written.
  if (!CanSaveToFile(fileName)) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
  if (!stream) return false;
  SaveToStream(*stream);
  return true;
}

void TXResource::SaveToStream(TStream& stream) const {
  TKRTParserEx document;
  TKRTParserStruct& root = *document.AddSection();
  // Keys must be spelled as ReadNames reads them, since a key that differs is not found on the
  // next load and the setting falls back to its default. Blank values are written too.
  auto put = [&](std::string_view key, const std::string& value) { root.WriteString(key, value); };
  put("Name", Name);
  put("ProfileName", ProfileName);
  put("DirPath", DirPath);
  // The table holds 56 names. Three were written above, the video list and the three generator
  // tables follow below, so the loop writes 49. A name that is skipped here must have its own line
  // elsewhere in this method or it is lost on saving.
  for (const KeyField& k : kReadKeys) {
    // The names read plainly, in their order, up to the video list, which
    // goes further down.
    if (k.field == &TXResource::Name || k.field == &TXResource::ProfileName || k.field == &TXResource::DirPath ||
        k.field == &TXResource::PreviewVideoLibraryFileName)
      continue;
    // The generator's terrain tables go after the track-point library.
    if (k.field == &TXResource::GenTerrainGlobalParamsFileName ||
        k.field == &TXResource::GenTerrainLocalParamsFileName || k.field == &TXResource::MapCoverCollectionFileName)
      continue;
    // The table's key is used and not the field's name, so reading and writing cannot drift apart
    // for these names.
    put(k.key, this->*k.field);
  }
  put("SelectionBrushFileName", SelectionBrushFileName);
  put("StretchBrushFileName", StretchBrushFileName);
  put("ArrowBrushFileName", ArrowBrushFileName);
  put("CameraElasticFileName", CameraElasticFileName);
  put("ProgressBarLoadName", ProgressBarLoadName);
  put("ProgressBarSaveName", ProgressBarSaveName);
  put("BrushMaterialLibraryFileName", BrushMaterialLibraryFileName);
  // Taken from the user profile's machine, as there is no field for it; blank without a project.
  put("UserStateMachineFileName", UserStateMachineFileName());
  put("LocaleTableFileName", LocaleTableFileName);
  put("WideTableFileName", WideTableFileName);
  put("DMScriptGlobalFileName", DMScriptGlobalFileName);
  // ReadNames stored this name and the next one as GameFile returned them, so that form is what
  // gets saved and not the text of the original configuration.
  put("AnimationsLibraryFileName", AnimationsLibraryFileName);
  put("TrackPointLibraryFileName", TrackPointLibraryFileName);
  put("GenTerrainGlobalParamsFileName", GenTerrainGlobalParamsFileName);
  put("GenTerrainLocalParamsFileName", GenTerrainLocalParamsFileName);
  put("MapCoverCollectionFileName", MapCoverCollectionFileName);
  put("GUITextureLibraryFileName", GUITextureLibraryFileName);
  put("PFXMaterialLibraryFileName", PFXMaterialLibraryFileName);
  put("LightShaderFileName", LightShaderFileName);
  put("PreviewVideoLibraryFileName", PreviewVideoLibraryFileName);
  put("LightPatternsLibraryFileName", LightPatternsLibraryFileName);
  put("GlobalMapSettingsFileName", GlobalMapSettingsFileName);
  put("LocaleTableListFileName", LocaleTableListFileName);
  put("WideTableListFileName", WideTableListFileName);
  put("PHDRMaterialLibraryFileName", PHDRMaterialLibraryFileName);
  put("PHDRShaderLibFileName", PHDRShaderLibFileName);
  put("MapStateMachineFileName", MapStateMachineFileName());
  // Without a map the states are written blank and the flags as true. Reading such a file into a
  // resource with a map therefore sets these values on that map, since the keys are present.
  const TXMap* map = Map();
  put("MapInitState", map ? map->InitState : std::string());
  put("MapSaveState", map ? map->SaveState : std::string());
  put("MapLoadState", map ? map->LoadState : std::string());
  put("MapLoadFullState", map ? map->LoadFullState : std::string());
  root.WriteBoolean("MapStateMachineStore", map ? map->StateMachineStore : true);
  root.WriteBoolean("MapStackStore", map ? map->StackStore : true);
  root.WriteBoolean("MapStateMachineReset", map ? map->StateMachineReset : true);
  root.WriteBoolean("MapInfoStructStore", map ? map->InfoStructStore : true);
  root.WriteBoolean("MapInfoStructReset", map ? map->InfoStructReset : true);
  put("OnLoadScriptFileName", OnLoadScriptFileName);
  put("HelloScreenLocale", HelloScreenLocale);
  // Written as the value's name, which ReadNames turns back with EnumFromName, so renaming a value
  // makes older files fall back to dmUndef.
  put("DisplayMode", std::string(EnumToName(DisplayMode)));
  document.SaveToStream(&stream);
}

// ---------------------------------------------------------------------------
// Reset and textures

void TXResource::Reset() {
  // The libraries are emptied but not destroyed, so pointers to the libraries themselves stay
  // valid. Pointers to items inside them do not, which is why some links are renewed along the
  // way.
  cliffBlockSetLibrary_->Clear();
  cliffBlockSetLibrary_->ClearMaterials();
  tileBlockLibrary_->Clear();
  TXMap* map = Map();
  if (map) {
    TXWaterManager& water = map->WaterManager();
    water.Collection().Clear();
    // The water's materials lie in a library of their own, and clearing the collection is followed
    // by clearing them explicitly. The cover below is treated alike.
    water.Collection().MaterialLibrary().Materials().Clear();
    water.ResetToDefault();
    TXCoverManager& cover = map->CoverManager();
    cover.CoverMeshLibrary().Clear();
    cover.MatLib()->Materials().Clear();
    cover.CoverLibrary().Clear();
  }
  terrainSetLibrary_->SetCliffBlockSetLibrary(cliffBlockSetLibrary_.get());
  terrainSetLibrary_->SetTileBlockLibrary(tileBlockLibrary_.get());
  terrainSetLibrary_->Clear();
  seasonSetLibrary_->Clear();
  seasonSetLibrary_->SetTerrainSetLibrary(terrainSetLibrary_.get());
  // The sets have just been cleared, so the map must not keep its old pointer. It gets whatever
  // the empty library now reports as current.
  if (map) map->SeasonSet = seasonSetLibrary_->GetCurrentSeasonSet();
  races_->ClearRaces();
  decalCollection_->Clear();
  decalCollection_->MaterialLibraryInterface().ClearMaterials();
  decalCollection_->HeightField = project_ ? project_->HeightField() : nullptr;
  guiResources_->Clear();
  // Clearing the GUI resources removes the fonts the performance views draw with, so they are
  // given the present first font at once and do not draw with one that is gone.
  GivePerfViewsFont();
  if (TXEnvironment* environment = Environment()) environment->Reset();
  // The sources refer to the effects of the collection, so they are cleared before it.
  pfxSourceLibrary_->Clear();
  pfxCollection_->Clear();
  soundLibraryCollection_->Clear();
  // The actors point at items of the interfaces, so they are cleared first, in the same order as
  // in the destructor.
  lodActorLibrary_->Clear();
  interfaces_->Clear();
  tileSeasonLibrary_->Clear();
  tileCollisionTags_->Clear();
  angleCollisionTags_->Clear();
  brushMaterialLibrary_->ClearMaterials();
  pfxMaterialLibrary_->ClearMaterials();
  animationsLibrary_->Clear();
  // The library carries the name of the file it came from, apart from the resource's own field, so
  // both have to be cleared.
  animationsLibrary_->FileName.clear();
  trackPointLibrary_->ClearPresets();
  lightPatternsLibrary_->Clear();
  lightPatternsLibrary_->FileName.clear();
  trackPointLibrary_->FileName.clear();
  localeTable_->Clear();
  wideTable_->Clear();
  localeTableList_->Clear();
  wideTableList_->Clear();
  // DirPath and the pattern folder and extension are among these 56, so after a reset they are
  // blank. The constructor's defaults do not come back here but with the next ReadNames.
  for (const KeyField& k : kReadKeys) (this->*k.field).clear();
  // The names that are not in kReadKeys. A new name read outside that table must be added here, or
  // it survives the reset and becomes the default for the next configuration.
  for (std::string* name : {&FileName,
                            &HelloScreenLocale,
                            &OnLoadScriptFileName,
                            &DMScriptGlobalFileName,
                            &BrushMaterialLibraryFileName,
                            &PFXMaterialLibraryFileName,
                            &GUITextureLibraryFileName,
                            &AnimationsLibraryFileName,
                            &TrackPointLibraryFileName,
                            &LightPatternsLibraryFileName,
                            &LocaleTableFileName,
                            &WideTableFileName,
                            &LocaleTableListFileName,
                            &WideTableListFileName,
                            &SelectionBrushFileName,
                            &StretchBrushFileName,
                            &ArrowBrushFileName,
                            &CameraElasticFileName,
                            &LightShaderFileName,
                            &PHDRMaterialLibraryFileName,
                            &PHDRShaderLibFileName,
                            &GlobalMapSettingsFileName,
                            &ProgressBarLoadName,
                            &ProgressBarSaveName})
    name->clear();
  DisplayMode = TXDisplayMode::dmUndef;
}

void TXResource::UnloadTextures(bool makeContextCurrent) {
  // Stays null unless this call picks a context to make current, so a context that the caller had
  // current is never released below.
  TKRTContext* context = nullptr;
  try {
    // Texture handles can only be freed while a GL context is current. A context is borrowed from
    // the scene's buffer only when the caller asks for it and none is current; a missing buffer or
    // context is passed over and the unloading is still tried.
    if (makeContextCurrent && project_ && !GLGetCurrentContext())
      if (TKRTSceneBuffer* buffer = project_->Scene().CurrentBuffer)
        if ((context = buffer->RenderingContext())) context->MakeCurrent();
    // All of this shares one try block, so an exception in one library skips those after it but
    // not the release of the context.
    tileBlockLibrary_->UnloadTextures();
    decalCollection_->MaterialLibraryInterface().UnloadTextures();
    guiResources_->UnloadTextures();
    interfaces_->UnloadTexturesAll();
    lodActorLibrary_->DestroyImposterHandles();
    if (TXMap* map = Map()) map->CoverManager().MatLib()->Materials().FreeTextureHandles();
  } catch (...) {
    // Textures are reloaded with the new settings whatever happened here.
  }
  if (context) {
    // The release has its own guard, so that a failure while cleaning up does not reach the caller
    // either.
    try {
      context->ReleaseCurrent();
    } catch (...) {
    }
  }
}

// ---------------------------------------------------------------------------
// Setters by property name

// How a property's setter treats a name.
enum class TXNameRule : uint8_t {
  Plain,     // stored
  Library,   // counts when DirPath + name exists: loaded, then stored
  GameFile,  // counts when the name itself exists: loaded, then stored
  NameOnly,  // counts when DirPath + name exists: stored, nothing loaded
  MapFile,   // counts when DirPath + name exists: stored, loaded with a map
  Alone,     // stored and handed on as it is, without an existence test
  Special,   // the state machines' file names
};

// One row describes how a property is set. The field is null just for the two state machines,
// whose names live in other objects, and the loader is null when setting the name does not load
// anything.
struct TXResource::FileNameProperty {
  std::string_view name;
  std::string TXResource::*field;
  TXNameRule rule;
  // The loader gets the name its rule has tested: DirPath + name for Library and MapFile, the name
  // alone for GameFile and Alone.
  void (TXResource::*load)(const std::string& file);
};

// A linear search without regard to case, so "racesfilename" finds RacesFileName. The result
// points into a static table and stays valid for the whole run; it is null for an unknown name.
const TXResource::FileNameProperty* TXResource::FindProperty(std::string_view property) {
  using R = TXResource;
  using N = TXNameRule;
  // The names here are property names and not configuration keys: the cursors are
  // "CursorsFileName" here but "CursorsCollectionFileName" in the file. A name that ReadNames sets
  // through viaSetter needs a row, since without one the value is dropped.
  static const FileNameProperty kProperties[] = {
      {"Name", &R::Name, N::Plain, nullptr},
      {"FileName", &R::FileName, N::Plain, nullptr},
      {"DirPath", &R::DirPath, N::Plain, nullptr},
      {"ProfileName", &R::ProfileName, N::Plain, nullptr},
      {"HelloScreenLocale", &R::HelloScreenLocale, N::Plain, nullptr},
      {"OnLoadScriptFileName", &R::OnLoadScriptFileName, N::Plain, nullptr},
      {"DMScriptGlobalFileName", &R::DMScriptGlobalFileName, N::Plain, nullptr},
      {"PreviewVideoLibraryFileName", &R::PreviewVideoLibraryFileName, N::Plain, nullptr},
      {"RacesFileName", &R::RacesFileName, N::Library, &R::LoadRaces},
      {"TileBlockLibraryFileName", &R::TileBlockLibraryFileName, N::Library, &R::LoadTileBlocks},
      {"TileBlocksLibMatFileName", &R::TileBlocksLibMatFileName, N::NameOnly, nullptr},
      {"CliffBlockSetLibraryFileName", &R::CliffBlockSetLibraryFileName, N::Library, &R::LoadCliffSets},
      {"CliffBlockSetLibraryMaterialsFileName", &R::CliffBlockSetLibraryMaterialsFileName, N::Library,
       &R::LoadCliffMaterials},
      {"TerrainSetlibraryFileName", &R::TerrainSetlibraryFileName, N::Library, &R::LoadTerrainSets},
      {"SeasonSetLibraryFileName", &R::SeasonSetLibraryFileName, N::Library, &R::LoadSeasonSets},
      {"DecalCollectionFileName", &R::DecalCollectionFileName, N::Library, &R::LoadDecals},
      {"DecalCollectionMaterialFileName", &R::DecalCollectionMaterialFileName, N::NameOnly, nullptr},
      {"ButtonCollectionFileName", &R::ButtonCollectionFileName, N::Library, &R::LoadButtons},
      {"ButtonCollectionMaterialFileName", &R::ButtonCollectionMaterialFileName, N::Library, &R::LoadButtonMaterials},
      {"GUITextureLibraryFileName", &R::GUITextureLibraryFileName, N::GameFile, nullptr},
      {"SoundLibraryCollectionFileName", &R::SoundLibraryCollectionFileName, N::Library, &R::LoadSoundLibraries},
      {"PFXCollectionFileName", &R::PFXCollectionFileName, N::Library, &R::LoadPFX},
      {"PFXSourceLibraryFileName", &R::PFXSourceLibraryFileName, N::Library, &R::LoadPFXSources},
      {"PFXMaterialLibraryFileName", &R::PFXMaterialLibraryFileName, N::Alone, &R::LoadPFXMaterials},
      {"BrushMaterialLibraryFileName", &R::BrushMaterialLibraryFileName, N::Alone, &R::LoadBrushMaterials},
      {"MaterialLibraryInterfaceCollectionFileName", &R::MaterialLibraryInterfaceCollectionFileName, N::NameOnly,
       nullptr},
      {"LODActorLibraryFileName", &R::LODActorLibraryFileName, N::NameOnly, nullptr},
      {"LODActorAnimationGroupsRuleFileName", &R::LODActorAnimationGroupsRuleFileName, N::Plain, nullptr},
      {"CursorsFileName", &R::CursorsFileName, N::Library, nullptr},
      {"FontCollectionFileName", &R::FontCollectionFileName, N::Library, &R::LoadFonts},
      {"WideFontCollectionFileName", &R::WideFontCollectionFileName, N::Library, &R::LoadWideFonts},
      {"ProgressBarCollectionFileName", &R::ProgressBarCollectionFileName, N::Library, &R::LoadProgressBars},
      {"TileCollisionTagCollectionFileName", &R::TileCollisionTagCollectionFileName, N::Library, &R::LoadTileTags},
      {"AngleCollisionTagCollectionFileName", &R::AngleCollisionTagCollectionFileName, N::Library, &R::LoadAngleTags},
      {"AnimationsLibraryFileName", &R::AnimationsLibraryFileName, N::Plain, nullptr},
      {"TrackPointLibraryFileName", &R::TrackPointLibraryFileName, N::Plain, nullptr},
      {"PatternCollectionFileName", &R::PatternCollectionFileName, N::GameFile, nullptr},
      {"PatternRootDir", &R::PatternRootDir, N::Plain, nullptr},
      {"PatternRootExt", &R::PatternRootExt, N::Plain, nullptr},
      {"TileSeasonLibraryFileName", &R::TileSeasonLibraryFileName, N::GameFile, &R::LoadTileSeasons},
      {"LightPatternsLibraryFileName", &R::LightPatternsLibraryFileName, N::Library, nullptr},
      {"LocaleTableFileName", &R::LocaleTableFileName, N::Library, &R::LoadLocaleTable},
      {"WideTableFileName", &R::WideTableFileName, N::Library, &R::LoadWideTable},
      {"LocaleTableListFileName", &R::LocaleTableListFileName, N::Library, &R::LoadLocaleList},
      {"WideTableListFileName", &R::WideTableListFileName, N::Library, &R::LoadWideList},
      {"EnvironmentFileName", &R::EnvironmentFileName, N::Library, &R::LoadEnvironment},
      {"WaterLibraryFileName", &R::WaterLibraryFileName, N::MapFile, &R::LoadWater},
      {"CoverManagerFileName", &R::CoverManagerFileName, N::NameOnly, nullptr},
      {"BloomCollectionFileName", &R::BloomCollectionFileName, N::MapFile, nullptr},
      {"SoundManagerFileName", &R::SoundManagerFileName, N::GameFile, &R::LoadSoundManager},
      {"SoundLibraryAmbientName", &R::SoundLibraryAmbientName, N::Plain, nullptr},
      {"SoundLibraryVolumesName", &R::SoundLibraryVolumesName, N::Plain, nullptr},
      {"MiniMapFileName", &R::MiniMapFileName, N::Library, &R::LoadMiniMap},
      {"BaseControlFileName", &R::BaseControlFileName, N::Library, &R::LoadBaseControl},
      {"SelectionBrushFileName", &R::SelectionBrushFileName, N::Alone, &R::LoadSelectionBrush},
      {"StretchBrushFileName", &R::StretchBrushFileName, N::Alone, &R::LoadStretchBrush},
      {"ArrowBrushFileName", &R::ArrowBrushFileName, N::Alone, &R::LoadArrowBrush},
      {"CameraElasticFileName", &R::CameraElasticFileName, N::Alone, &R::LoadCameraElastic},
      {"LightShaderFileName", &R::LightShaderFileName, N::Alone, &R::LoadLightShader},
      {"PHDRMaterialLibraryFileName", &R::PHDRMaterialLibraryFileName, N::Plain, nullptr},
      {"PHDRShaderLibFileName", &R::PHDRShaderLibFileName, N::Plain, nullptr},
      {"DecalSetListFileName", &R::DecalSetListFileName, N::Library, &R::LoadDecalSets},
      {"RiverDecalManagerFileName", &R::RiverDecalManagerFileName, N::Library, &R::LoadRiverDecals},
      {"CastleTypesFileName", &R::CastleTypesFileName, N::Library, &R::LoadCastleTypes},
      {"CastleVariationsFileName", &R::CastleVariationsFileName, N::Library, &R::LoadCastleVariations},
      {"GlobalMapSettingsFileName", &R::GlobalMapSettingsFileName, N::Library, &R::LoadGlobalMapSettings},
      {"ProgressBarLoadName", &R::ProgressBarLoadName, N::Plain, nullptr},
      {"ProgressBarSaveName", &R::ProgressBarSaveName, N::Plain, nullptr},
      {"GenMapZonesFileName", &R::GenMapZonesFileName, N::Plain, nullptr},
      {"GenClimaticZonesFileName", &R::GenClimaticZonesFileName, N::Plain, nullptr},
      {"GenMapObjectsSettingsFileName", &R::GenMapObjectsSettingsFileName, N::Plain, nullptr},
      {"GenConfigFileName", &R::GenConfigFileName, N::Plain, nullptr},
      {"TileGroupsFileName", &R::TileGroupsFileName, N::Plain, nullptr},
      {"TileSubgroupsFileName", &R::TileSubgroupsFileName, N::Plain, nullptr},
      {"ObjectGroupsFileName", &R::ObjectGroupsFileName, N::Plain, nullptr},
      {"ZoneTilesFileName", &R::ZoneTilesFileName, N::Plain, nullptr},
      {"GenTerrainGlobalParamsFileName", &R::GenTerrainGlobalParamsFileName, N::Plain, nullptr},
      {"GenTerrainLocalParamsFileName", &R::GenTerrainLocalParamsFileName, N::Plain, nullptr},
      {"MapCoverCollectionFileName", &R::MapCoverCollectionFileName, N::Plain, nullptr},
      {"UserStateMachineFileName", nullptr, N::Special, nullptr},
      {"MapStateMachineFileName", nullptr, N::Special, nullptr},
  };
  // The first match wins, so a name must appear only once in the table.
  for (const FileNameProperty& p : kProperties)
    if (SameText(p.name, property)) return &p;
  return nullptr;
}

bool TXResource::SetFileNameProperty(std::string_view property, const std::string& given) {
  const FileNameProperty* p = FindProperty(property);
  // False means that the property is unknown. It does not report a value that was turned down:
  // setting RacesFileName to a file that does not exist returns true and keeps the old name.
  if (!p) return false;
  // Every name stays inside the game folder; one that leaves it is taken
  // as no name.
  const std::string value = GameFile(given);
  // Handled before the field is used, because the field pointer of these rows is null. The text is
  // compared again to tell the two machines apart.
  if (p->rule == TXNameRule::Special) {
    if (SameText(property, "UserStateMachineFileName"))
      SetUserStateMachineFileName(value);
    else
      SetMapStateMachineFileName(value);
    return true;
  }
  std::string& field = this->*p->field;
  switch (p->rule) {
    case TXNameRule::Plain:
      // Stored without looking at the disk, so a blank value clears the name.
      field = value;
      break;
    case TXNameRule::Library:
    case TXNameRule::NameOnly:
    case TXNameRule::MapFile:
      // A blank name or a missing file leaves both the field and the loaded library as they were.
      // With DirPath "data\" and the value "races.cfg" the file tested is "data\races.cfg", while
      // the field receives "races.cfg" without the folder.
      if (value.empty() || !FileStreamExists(DataFile(value))) break;
      // The environment's file means nothing without an environment.
      if (p->load == &TXResource::LoadEnvironment && !Environment()) break;
      // Loading comes before storing, so a loader that throws leaves the old name in place. For
      // MapFile without a map only the loading is skipped; the name is kept, and LoadLibraries can
      // use it once there is a map.
      if (p->load && (p->rule != TXNameRule::MapFile || Map())) (this->*p->load)(DataFile(value));
      field = value;
      break;
    case TXNameRule::GameFile:
      // Same steps as above, but the name is tested as it stands, without DirPath.
      if (value.empty() || !FileStreamExists(value)) break;
      if (p->load) (this->*p->load)(value);
      field = value;
      break;
    case TXNameRule::Alone:
      // The light shader's file needs the project's shadow map.
      if (p->load == &TXResource::LoadLightShader && !project_) break;
      // Stored first and loaded second, the reverse of the other rules, since nothing here depends
      // on the file being found. A blank value is stored as well, and the loaders of the brushes,
      // the camera and the light shader return on it.
      field = value;
      if (p->load) (this->*p->load)(value);
      break;
    // Cannot be reached, since these rows returned above; the case keeps the switch complete.
    case TXNameRule::Special:
      break;
  }
  return true;
}

std::string TXResource::GetFileNameProperty(std::string_view property) const {
  const FileNameProperty* p = FindProperty(property);
  // An unknown property gives a blank text, the same as a name that is not set. Callers who need
  // to tell them apart can use the result of SetFileNameProperty.
  if (!p) return {};
  // These rows have no field, so the name is fetched from the machine that owns it.
  if (p->rule == TXNameRule::Special)
    return SameText(property, "UserStateMachineFileName") ? UserStateMachineFileName() : MapStateMachineFileName();
  return this->*p->field;
}

void TXResource::SetUserStateMachineFileName(const std::string& value) {
  if (!project_) return;
  TXStateMachine& machine = project_->UserProfile().StateMachine();
  // Setting the name the machine already has does nothing. ReadNames relies on this: a
  // configuration without the key sets the current name again, and the profile's machine is not
  // loaded anew. A difference in case alone does not count as a change.
  if (!SameText(value, machine.FileName)) machine.LoadFromFile(value);
}

void TXResource::SetMapStateMachineFileName(const std::string& value) {
  // Unlike the user's machine there is no comparison, so the map's machine is loaded on every
  // call, also by a configuration that repeats the name or leaves it out. Without a map nothing
  // happens.
  if (TXMap* map = Map()) map->StateMachine().LoadFromFile(value);
}

// ---------------------------------------------------------------------------
// The resource section of map files

namespace {

// The 59 names every version holds, in stream order.
constexpr std::string TXResource::*kSectionNames[] = {
    &TXResource::Name,
    &TXResource::DirPath,
    &TXResource::FileName,
    &TXResource::RacesFileName,
    &TXResource::TileBlockLibraryFileName,
    &TXResource::CliffBlockSetLibraryFileName,
    &TXResource::CliffBlockSetLibraryMaterialsFileName,
    &TXResource::WaterLibraryFileName,
    &TXResource::TerrainSetlibraryFileName,
    &TXResource::SeasonSetLibraryFileName,
    &TXResource::EnvironmentFileName,
    &TXResource::DecalCollectionFileName,
    &TXResource::DecalCollectionMaterialFileName,
    &TXResource::ButtonCollectionFileName,
    &TXResource::ButtonCollectionMaterialFileName,
    &TXResource::SoundLibraryCollectionFileName,
    &TXResource::SoundLibraryAmbientName,
    &TXResource::SoundLibraryVolumesName,
    &TXResource::PFXCollectionFileName,
    &TXResource::MaterialLibraryInterfaceCollectionFileName,
    &TXResource::LODActorLibraryFileName,
    &TXResource::MiniMapFileName,
    &TXResource::BaseControlFileName,
    &TXResource::GenMapZonesFileName,
    &TXResource::GenClimaticZonesFileName,
    &TXResource::GenMapObjectsSettingsFileName,
    &TXResource::GenConfigFileName,
    &TXResource::TileGroupsFileName,
    &TXResource::TileSubgroupsFileName,
    &TXResource::ObjectGroupsFileName,
    &TXResource::ZoneTilesFileName,
    &TXResource::CastleTypesFileName,
    &TXResource::CastleVariationsFileName,
    &TXResource::CursorsFileName,
    &TXResource::FontCollectionFileName,
    &TXResource::ProgressBarCollectionFileName,
    &TXResource::TileCollisionTagCollectionFileName,
    &TXResource::AngleCollisionTagCollectionFileName,
    &TXResource::SelectionBrushFileName,
    &TXResource::ArrowBrushFileName,
    &TXResource::StretchBrushFileName,
    &TXResource::CameraElasticFileName,
    &TXResource::ProgressBarLoadName,
    &TXResource::ProgressBarSaveName,
    &TXResource::BrushMaterialLibraryFileName,
    nullptr,  // the user profile's state machine
    &TXResource::LocaleTableFileName,
    &TXResource::AnimationsLibraryFileName,
    &TXResource::PFXSourceLibraryFileName,
    &TXResource::TileBlocksLibMatFileName,
    &TXResource::CoverManagerFileName,
    &TXResource::BloomCollectionFileName,
    &TXResource::GUITextureLibraryFileName,
    &TXResource::PFXMaterialLibraryFileName,
    &TXResource::LightShaderFileName,
    &TXResource::HDRCollectionFileName,
    &TXResource::WideFontCollectionFileName,
    &TXResource::WideTableFileName,
    &TXResource::TrackPointLibraryFileName,
};
// The number of strings is part of the stream's format and the version number only follows them,
// so this list cannot grow or change order without making existing maps unreadable. New names
// belong in a new version group.
static_assert(std::size(kSectionNames) == 59, "the resource section's names are out of step");
// The position of the null entry above, counted from 0. The writer must not go through that
// pointer and puts the profile's name there; if the list is ever reordered, this number has to
// move with it.
constexpr size_t kUserMachineEntry = 45;

// The names of versions 1 to 7, in stream order; each group is present
// when the version is above its number.
struct VersionGroup {
  // Compared with a strict "greater than". A section of version 3 holds the groups 0, 1 and 2,
  // which makes 1 + 1 + 7 = 9 names, and not the group marked 3.
  int32_t above;
  // Seven is the size of the largest group. The unused places of shorter groups are null, and both
  // the writer and the reader skip them, so they take no room in the stream.
  std::array<std::string TXResource::*, 7> names;
};
// The groups must stay in rising order, because the reader stops at the first one its version does
// not reach. Together they hold 15 names.
constexpr VersionGroup kVersionGroups[] = {
    {0, {&TXResource::LODActorAnimationGroupsRuleFileName}},
    {1, {&TXResource::SoundManagerFileName}},
    {2,
     {&TXResource::GenTerrainGlobalParamsFileName, &TXResource::GenTerrainLocalParamsFileName,
      &TXResource::MapCoverCollectionFileName, &TXResource::PatternCollectionFileName,
      &TXResource::TileSeasonLibraryFileName, &TXResource::LightPatternsLibraryFileName,
      &TXResource::GlobalMapSettingsFileName}},
    {3, {&TXResource::DecalSetListFileName, &TXResource::RiverDecalManagerFileName}},
    {4, {&TXResource::LocaleTableListFileName, &TXResource::WideTableListFileName}},
    {5, {&TXResource::PHDRMaterialLibraryFileName}},
    {6, {&TXResource::PHDRShaderLibFileName}},
};

}  // namespace

void TXResource::WriteMapSection(TStream& stream) const {
  // The marker lets the reader find the section by searching and not by a fixed position.
  StreamWriteString(&stream, "ResourceBegin");
  // The choice on the index keeps the null entry from being used as a member pointer. The order
  // written here is the one ReadMapSection counts on.
  for (size_t i = 0; i < std::size(kSectionNames); ++i)
    StreamWriteString(&stream, i == kUserMachineEntry ? UserStateMachineFileName() : this->*kSectionNames[i]);
  // The groups and the state settings below are written without looking at this number, while the
  // reader decides by it. It has to be above 7 for the reader to take in everything that is
  // written.
  StreamWriteInt32(&stream, MapSectionVersion);
  for (const VersionGroup& group : kVersionGroups)
    for (auto field : group.names)
      if (field) StreamWriteString(&stream, this->*field);
  const TXMap* map = Map();
  // Five strings in a fixed order: the machine's file, then the initial, save, load and full-load
  // states. They are written blank without a map, so the count stays the same for the reader.
  for (const std::string& state :
       {MapStateMachineFileName(), map ? map->InitState : std::string(), map ? map->SaveState : std::string(),
        map ? map->LoadState : std::string(), map ? map->LoadFullState : std::string()})
    StreamWriteString(&stream, state);
  // One byte for each flag, five in all, matching the five bytes the reader takes in one go.
  // Without a map they are written as 1, as in SaveToStream.
  for (bool flag :
       {map ? map->StateMachineStore : true, map ? map->StackStore : true, map ? map->StateMachineReset : true,
        map ? map->InfoStructStore : true, map ? map->InfoStructReset : true})
    stream.WriteValue<uint8_t>(flag ? 1 : 0);
  StreamWriteString(&stream, "ResourceEnd");
}

void TXResource::ReadMapSection(TStream& stream) {
  // A stream without the marker leaves the resource as it is.
  if (!StreamSeekMarker(&stream, "ResourceBegin")) return;
  // Everything the version holds is read first; only the identity is used.
  std::string stored[std::size(kSectionNames)];
  // All 59 strings have to be read although only three are used, because the version number comes
  // after them and strings have no fixed length to jump over.
  for (std::string& text : stored) text = StreamReadString(&stream);
  const int32_t version = StreamReadInt32(&stream);
  for (const VersionGroup& group : kVersionGroups) {
    // Leaves the loop at the first group the version does not hold. Version 0 reads none, and
    // version 5 reads the groups 0 to 4, which is 13 names.
    if (version <= group.above) break;
    // The texts are read only to move the stream forward; the result is dropped on purpose.
    for (auto field : group.names)
      if (field) StreamReadString(&stream);
  }
  // Sections above version 7 end with the map's five state names and five flag bytes. They are
  // passed over here as well, so the map's state settings do not change by reading this section.
  if (version > 7) {
    for (int i = 0; i < 5; ++i) StreamReadString(&stream);
    uint8_t flags[5];
    stream.ReadBuffer(flags, sizeof flags);
  }
  // These positions follow the start of kSectionNames: name, folder, file.
  const std::string& name = stored[0];
  const std::string& dirPath = stored[1];
  const std::string& fileName = stored[2];
  // When the three differ only in case they count as the same resource and the present spelling
  // stays. If any of them differs, all three are replaced together, so they always describe one
  // resource. Only the names are set; no library is loaded here.
  if (LowerCase(dirPath) != LowerCase(DirPath) || LowerCase(fileName) != LowerCase(FileName) ||
      LowerCase(name) != LowerCase(Name)) {
    Name = name;
    DirPath = dirPath;
    FileName = fileName;
  }
  // Moves on to the end marker, so whatever follows the section in the map file is read from the
  // right place even when the section holds more than was read above.
  StreamSeekMarker(&stream, "ResourceEnd");
}

}  // namespace engine
