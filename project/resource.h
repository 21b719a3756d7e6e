// The resource configuration of a project: the file that names every
// content library the game uses, relative to one folder (DirPath), the
// libraries it owns for the whole run and loads in a fixed order, the map's
// state-machine settings and a few start-up texts; and its record in map
// files (the resource section).
//
// Sections: creation and owned libraries | names | files | setters by
// property name | the resource section of map files
//
// File names join DirPath by plain concatenation ("DirPath + name"; a
// DirPath without a trailing backslash glues the folder to the name),
// except where a name is said to be taken alone. Libraries that subsystems
// above the project own (the GUI's cursors, fonts and progress screens,
// particle sources, light patterns, the HDR chain) are kept as names: they
// are read, stored and written back here, and their owners load them.
//
// The configuration file is a structured-tree document; its first section
// holds one key per name (see LoadFromStream and SaveToStream in the .cpp
// for the keys and their order).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"

namespace engine {

class IXGuiResources;
class IXPFXCollection;
class IXPFXSourceLibrary;
class IXSoundLibraryCollection;
class IXPatternCollection;
class TKRTBaseSceneObject;
class TKRTParserEx;
class TKRTParserStruct;
class TXAngleCollisionTagCollection;
class TXAnimationsLibrary;
class TXCliffBlockSetLibrary;
class TXDecalCollection;
class TXEnvironment;
class TXLightPatterns;
class TXLODActorLibrary;
class TXLocaleTable;
class TXLocaleTableList;
class TXMap;
class TXMaterialLibraryInterface;
class TXMaterialLibraryInterfaceCollection;
class TXProject;
class TXRaces;
class TXSeasonSetLibrary;
class TXTerrainSetLibrary;
class TXTileBlockLibrary;
class TXTileCollisionTagCollection;
class TXTileSeasonLibrary;
class TXTrackPointLibrary;
class TXWideTable;
class TXWideTableList;

class TXResource : public TComponent {
 public:
  ENGINE_CLASS(TXResource)

  // --- Creation and owned libraries
  // The libraries in their order of creation, linked to each other: the
  // terrain sets to the tile blocks and cliff sets, the season sets to the
  // terrain sets, the cliff sets to the season sets, the locale list to the
  // locale table. The particle collection and its template library come
  // by class name ("TXPFXCollection", "TXPFXSourceLibrary"); the collection
  // takes the particle material holder, the library the collection.
  // project may be nullptr (no map, profile or scene to reach).
  explicit TXResource(TXProject* project);
  // Frees the libraries in the order tile blocks, cliff sets, terrain sets,
  // season sets, races, decals, GUI collections, particle templates and collection, LOD actors,
  // material-library interfaces, tile and angle collision tags, brush materials,
  // pattern collection, tile seasons, locale and wide tables and their lists, animations,
  // particle materials, track points.
  ~TXResource() override;

  TXProject* Project() const { return project_; }
  TXTileBlockLibrary& TileBlockLibrary() const { return *tileBlockLibrary_; }
  TXCliffBlockSetLibrary& CliffBlockSetLibrary() const { return *cliffBlockSetLibrary_; }
  TXTerrainSetLibrary& TerrainSetlibrary() const { return *terrainSetLibrary_; }
  TXSeasonSetLibrary& SeasonSetLibrary() const { return *seasonSetLibrary_; }
  TXRaces& Races() const { return *races_; }
  // The ground decals' templates with their materials.
  TXDecalCollection& DecalCollection() const { return *decalCollection_; }
  IXPFXCollection& PFXCollection() const { return *pfxCollection_; }
  // The effect templates ("TXPFXSourceLibrary"), naming the collection's
  // managers.
  IXPFXSourceLibrary& PFXSourceLibrary() const { return *pfxSourceLibrary_; }
  // The sound libraries ("TXSoundLibraryCollection"), and the libraries of
  // that collection named by SoundLibraryAmbientName and
  // SoundLibraryVolumesName (nullptr when there is none).
  IXSoundLibraryCollection& SoundLibraryCollection() const { return *soundLibraryCollection_; }
  TComponent* SoundLibraryAmbient() const;
  TComponent* SoundLibraryVolumes() const;
  // The terrain patterns ("TXPatternCollection").
  IXPatternCollection& PatternCollection() const { return *patternCollection_; }
  // The GUI's button definitions and their material library
  // ("TXGuiResources").
  IXGuiResources& GuiResources() const { return *guiResources_; }
  TXMaterialLibraryInterface& PFXMaterialLibrary() const { return *pfxMaterialLibrary_; }
  TXMaterialLibraryInterfaceCollection& MaterialLibraryInterfaceCollection() const { return *interfaces_; }
  TXTileCollisionTagCollection& TileCollisionTagCollection() const { return *tileCollisionTags_; }
  TXAngleCollisionTagCollection& AngleCollisionTagCollection() const { return *angleCollisionTags_; }
  TXMaterialLibraryInterface& BrushMaterialLibrary() const { return *brushMaterialLibrary_; }
  TXTileSeasonLibrary& TileSeasonLibrary() const { return *tileSeasonLibrary_; }
  TXLocaleTable& LocaleTable() const { return *localeTable_; }
  TXWideTable& WideTable() const { return *wideTable_; }
  TXLocaleTableList& LocaleTableList() const { return *localeTableList_; }
  TXWideTableList& WideTableList() const { return *wideTableList_; }
  // The movement presets, and the animation cycles that name them.
  TXTrackPointLibrary& TrackPointLibrary() const { return *trackPointLibrary_; }
  TXAnimationsLibrary& AnimationsLibrary() const { return *animationsLibrary_; }
  // The LOD actors the races' classes use, with their materials from the
  // material-library interfaces.
  TXLODActorLibrary& LODActorLibrary() const { return *lodActorLibrary_; }
  // The light patterns of the game (presets of the world's look that
  // scripts switch and blend), acting on the project's environment.
  TXLightPatterns& LightPatternsLibrary() const { return *lightPatternsLibrary_; }

  // Read through the project (nullptr without one).
  TXMap* Map() const;
  TXEnvironment* Environment() const;
  // The render tree's minimap and GUI root, given by the project (not
  // owned; nullptr when their classes are not registered).
  TKRTBaseSceneObject* MiniMap = nullptr;
  TKRTBaseSceneObject* BaseControl = nullptr;

  // --- Names (stored as read; the setters by property name below load)
  std::string Name, FileName, DirPath;
  std::string ProfileName;  // the user profile the project file selects
  TXDisplayMode DisplayMode = TXDisplayMode::dmUndef;
  std::string HelloScreenLocale, OnLoadScriptFileName, PreviewVideoLibraryFileName;
  std::string DMScriptGlobalFileName;  // the global script declarations ('' none)
  // The owned libraries' files (each also a library of later subsystems).
  std::string RacesFileName, TileBlockLibraryFileName, TileBlocksLibMatFileName;
  std::string CliffBlockSetLibraryFileName, CliffBlockSetLibraryMaterialsFileName;
  std::string TerrainSetlibraryFileName, SeasonSetLibraryFileName;
  std::string DecalCollectionFileName, DecalCollectionMaterialFileName;
  std::string ButtonCollectionFileName, ButtonCollectionMaterialFileName, GUITextureLibraryFileName;
  std::string SoundLibraryCollectionFileName, PFXCollectionFileName, PFXSourceLibraryFileName;
  std::string PFXMaterialLibraryFileName, BrushMaterialLibraryFileName;
  std::string MaterialLibraryInterfaceCollectionFileName, LODActorLibraryFileName, LODActorAnimationGroupsRuleFileName;
  std::string CursorsFileName, FontCollectionFileName, WideFontCollectionFileName, ProgressBarCollectionFileName;
  std::string TileCollisionTagCollectionFileName, AngleCollisionTagCollectionFileName;
  // Loaded as they are read, from the game folder (no DirPath).
  std::string AnimationsLibraryFileName, TrackPointLibraryFileName;
  std::string PatternCollectionFileName, PatternRootDir, PatternRootExt;
  std::string TileSeasonLibraryFileName, LightPatternsLibraryFileName;
  std::string LocaleTableFileName, WideTableFileName, LocaleTableListFileName, WideTableListFileName;
  // Files of objects owned elsewhere.
  std::string EnvironmentFileName, WaterLibraryFileName, CoverManagerFileName, BloomCollectionFileName;
  std::string HDRCollectionFileName;  // read and written with the file; loads nothing
  std::string SoundManagerFileName, SoundLibraryAmbientName, SoundLibraryVolumesName;
  std::string MiniMapFileName, BaseControlFileName;
  std::string SelectionBrushFileName, StretchBrushFileName, ArrowBrushFileName, CameraElasticFileName;
  std::string LightShaderFileName, PHDRMaterialLibraryFileName, PHDRShaderLibFileName;
  std::string DecalSetListFileName, RiverDecalManagerFileName, CastleTypesFileName, CastleVariationsFileName;
  std::string GlobalMapSettingsFileName;
  std::string ProgressBarLoadName, ProgressBarSaveName;  // looked up in the progress-bar collection
  // The map generator's tables.
  std::string GenMapZonesFileName, GenClimaticZonesFileName, GenMapObjectsSettingsFileName, GenConfigFileName;
  std::string TileGroupsFileName, TileSubgroupsFileName, ObjectGroupsFileName, ZoneTilesFileName;
  std::string GenTerrainGlobalParamsFileName, GenTerrainLocalParamsFileName, MapCoverCollectionFileName;
  // The file names of the user profile's and of the map's state machines
  // ('' without them).
  std::string UserStateMachineFileName() const;
  std::string MapStateMachineFileName() const;

  // --- Files
  // Nothing when the file does not exist; else the document is read, the
  // file closed, and LoadFromDocument.
  void LoadFromFile(const std::string& fileName);
  // The document in the stream (nothing for nullptr); the stream stays the
  // caller's.
  void LoadFromStream(TStream* stream);
  // A document with a section 0: the on-load script, the names, and every
  // library loaded in order; any other document loads nothing.
  void LoadFromDocument(const TKRTParserEx& document);
  // One section with every name, in text form. False when the file could
  // not be made or its name is refused (CanSaveToFile: a name inside the
  // game folder or the save folder).
  bool SaveToFile(const std::string& fileName) const;
  void SaveToStream(TStream& stream) const;
  // Every library emptied, every name cleared (PatternRootDir and
  // PatternRootExt too: they come back at the next load), DisplayMode
  // dmUndef; the map's water types and cover emptied and its season set
  // the library's default.
  void Reset();
  // Frees the GL textures of the tile blocks, the decals' materials, the
  // GUI's button materials, the material-library interfaces, the LOD actors' imposters and the map's
  // cover; with makeContextCurrent the scene's
  // rendering context is made current around it when none is. Swallows
  // every exception.
  void UnloadTextures(bool makeContextCurrent);

  // --- Setters by property name (the published names, ignoring case)
  // A library's file name counts only when DirPath + value exists: then
  // the library loads it and the name is stored; else nothing changes.
  // MaterialLibraryInterfaceCollectionFileName, LODActorLibraryFileName,
  // DecalCollectionMaterialFileName, TileBlocksLibMatFileName and
  // CoverManagerFileName only take the name; WaterLibraryFileName and
  // BloomCollectionFileName load only with a map; BrushMaterialLibrary-
  // and PFXMaterialLibraryFileName hand the name to their interface;
  // SelectionBrush-, StretchBrush-, ArrowBrush-, CameraElastic-,
  // LightShader- and UserStateMachineFileName use the name alone, and
  // MapStateMachineFileName makes the map's machine load it. Other names
  // are stored. False for an unknown property.
  bool SetFileNameProperty(std::string_view property, const std::string& value);
  // The stored name, or the machine's file name for the two state-machine
  // properties; "" for an unknown property.
  std::string GetFileNameProperty(std::string_view property) const;

  // --- The resource section of map files
  // "ResourceBegin", 59 names, the version (8) and the names of versions 1
  // to 8, "ResourceEnd".
  void WriteMapSection(TStream& stream) const;
  // Nothing unless "ResourceBegin" is found. Everything the version holds
  // is read before anything changes (a damaged section raises EReadError
  // and changes nothing). A section of this configuration (Name, DirPath
  // and FileName equal ignoring case) changes nothing; one of another
  // configuration gives Name, DirPath and FileName only and loads nothing.
  void ReadMapSection(TStream& stream);
  static constexpr int32_t MapSectionVersion = 8;

 private:
  struct FileNameProperty;
  static const FileNameProperty* FindProperty(std::string_view property);
  // DirPath + name, when that stays inside the game folder (DataTreeFileName);
  // "" otherwise.
  std::string DataFile(const std::string& name) const;
  // name when it stays inside the game folder; "" otherwise.
  static std::string GameFile(const std::string& name);
  void ReadNames(const TKRTParserStruct& root);
  void LoadLibraries();
  void RunOnLoadScript(TKRTParserStruct& root);
  void SetUserStateMachineFileName(const std::string& value);
  void SetMapStateMachineFileName(const std::string& value);

  // Loaders, each given the whole file name (nothing for an empty name).
  void LoadTileBlocks(const std::string& file);
  void LoadCliffMaterials(const std::string& file);
  void LoadCliffSets(const std::string& file);
  void LoadWater(const std::string& file);
  void LoadCover(const std::string& file);
  void LoadTerrainSets(const std::string& file);
  void LoadSeasonSets(const std::string& file);
  void LoadRaces(const std::string& file);
  void LoadDecals(const std::string& file);
  void LoadEnvironment(const std::string& file);
  void LoadSoundManager(const std::string& file);
  void LoadSoundLibraries(const std::string& file);
  void LoadPFX(const std::string& file);
  void LoadInterfaces(const std::string& file);
  void LoadLODActors();
  void LoadButtons(const std::string& file);
  void LoadButtonMaterials(const std::string& file);
  void LoadCursors(const std::string& file);
  // The loading screens' list; with a map, its load and save screens by
  // ProgressBarLoadName and ProgressBarSaveName.
  void LoadProgressBars(const std::string& file);
  void LoadFonts(const std::string& file);
  void LoadWideFonts(const std::string& file);
  // The timing graphs draw with the first bitmap font (none when the list
  // is empty).
  void GivePerfViewsFont();
  void LoadMiniMap(const std::string& file);
  void LoadBaseControl(const std::string& file);
  void LoadTileTags(const std::string& file);
  void LoadAngleTags(const std::string& file);
  void LoadTileSeasons(const std::string& file);
  // The light patterns from the game folder, given the environment.
  void LoadLightPatterns(const std::string& file);
  void LoadPatterns(const std::string& file);
  void LoadDecalSets(const std::string& file);
  void LoadRiverDecals(const std::string& file);
  void LoadCastleTypes(const std::string& file);
  void LoadCastleVariations(const std::string& file);
  void LoadGenGlobalParams(const std::string& file);
  void LoadGenLocalParams(const std::string& file);
  void LoadMapCover(const std::string& file);
  void LoadGlobalMapSettings(const std::string& file);
  void LoadLocaleTable(const std::string& file);
  void LoadWideTable(const std::string& file);
  void LoadLocaleList(const std::string& file);
  void LoadWideList(const std::string& file);
  void LoadBrushMaterials(const std::string& file);
  void LoadPFXMaterials(const std::string& file);
  void LoadPFXSources(const std::string& file);
  void LoadSelectionBrush(const std::string& file);
  void LoadStretchBrush(const std::string& file);
  void LoadArrowBrush(const std::string& file);
  void LoadCameraElastic(const std::string& file);
  void LoadLightShader(const std::string& file);

  TXProject* project_;  // the owner; not owned
  // Owned, in the order of destruction.
  std::unique_ptr<TXTileBlockLibrary> tileBlockLibrary_;
  std::unique_ptr<TXCliffBlockSetLibrary> cliffBlockSetLibrary_;
  std::unique_ptr<TXTerrainSetLibrary> terrainSetLibrary_;
  std::unique_ptr<TXSeasonSetLibrary> seasonSetLibrary_;
  std::unique_ptr<TXRaces> races_;
  std::unique_ptr<TXDecalCollection> decalCollection_;
  std::unique_ptr<IXGuiResources> guiResources_;
  std::unique_ptr<IXPFXCollection> pfxCollection_;
  std::unique_ptr<IXPFXSourceLibrary> pfxSourceLibrary_;
  std::unique_ptr<IXSoundLibraryCollection> soundLibraryCollection_;
  std::unique_ptr<TXLODActorLibrary> lodActorLibrary_;
  std::unique_ptr<TXMaterialLibraryInterfaceCollection> interfaces_;
  std::unique_ptr<TXTileCollisionTagCollection> tileCollisionTags_;
  std::unique_ptr<TXAngleCollisionTagCollection> angleCollisionTags_;
  std::unique_ptr<TXMaterialLibraryInterface> brushMaterialLibrary_;
  std::unique_ptr<IXPatternCollection> patternCollection_;
  std::unique_ptr<TXTileSeasonLibrary> tileSeasonLibrary_;
  std::unique_ptr<TXLocaleTable> localeTable_;
  std::unique_ptr<TXWideTable> wideTable_;
  std::unique_ptr<TXLocaleTableList> localeTableList_;
  std::unique_ptr<TXWideTableList> wideTableList_;
  std::unique_ptr<TXAnimationsLibrary> animationsLibrary_;
  std::unique_ptr<TXMaterialLibraryInterface> pfxMaterialLibrary_;
  std::unique_ptr<TXTrackPointLibrary> trackPointLibrary_;
  std::unique_ptr<TXLightPatterns> lightPatternsLibrary_;
};

}  // namespace engine
