// The project file ("data\projects\project.main.prj"): which resource
// configuration the game uses, whether user data lives under the game folder
// or the save folder, the frame sleep time, the build version and the start
// map; the reset before it is read; the engine options of a user profile's
// "Engine" node; and the saving of the options.
//
// Sections:
//   helpers (value names)
//   the project file and the reset
//   engine options
//   saving the options
#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "environment/rendertree.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/mapfiles_internal.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/roles/projectlinks.h"
#include "project/userprofile.h"
#include "render/context/context.h"
#include "render/materials/texture.h"
#include "render/shaders/customshader.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/cadencer.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/fullscreenviewer.h"
#include "scene/viewers/videomodes.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/water/water.h"

namespace engine {

// ---------------------------------------------------------------------------
// Helpers

namespace {

// The order must follow the enum: ReadEngineOptions turns the index found here into the enum
// value, and WriteEngineOptions turns the value back into the name by indexing. Index 2 is "aa2x",
// for example, so it has to belong to the enumerator with value 2. The assertion below compares
// only the count, so two swapped names would still compile.
constexpr std::string_view kAntiAliasingNames[] = {"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};
static_assert(std::size(kAntiAliasingNames) == size_t(TKRTAntiAliasing::aa4xHQ) + 1, "anti-aliasing names out of step");

// The value named at key among names (ASCII case ignored, the last of
// equal names wins); def when the key is missing or names none.
template <typename E>
E ReadValueName(const TKRTParserStruct& node, std::string_view key, std::span<const std::string_view> names, E def) {
  // The default travels as an index and is cast back like a found one, so the values of E must
  // count up from 0 in the order of the names.
  return static_cast<E>(EnumNameIndexOf(names, node.ReadString(key, ""), static_cast<int>(def)));
}

template <typename E>
E ReadValueName(const TKRTParserStruct& node, std::string_view key, E def) {
  // For enums whose names come from EnumNameTable; anti-aliasing passes its own table to the
  // overload above instead.
  return ReadValueName(node, key, EnumNameTable<E>, def);
}

// The sound volume groups in the order of the "Sound" keys.
constexpr std::pair<TKRTSoundVolumeGroup, std::string_view> kVolumeKeys[] = {
    {TKRTSoundVolumeGroup::svgMusic, "Sound.svgMusic"},
    {TKRTSoundVolumeGroup::svgAmbient, "Sound.svgAmbient"},
    {TKRTSoundVolumeGroup::svgSFX, "Sound.svgSFX"},
    {TKRTSoundVolumeGroup::svgVoice, "Sound.svgVoice"},
    {TKRTSoundVolumeGroup::svgInterface, "Sound.svgInterface"},
};

}  // namespace

// ---------------------------------------------------------------------------
// The project file and the reset

void TXProject::LoadProjectFile(const std::string& fileName) {
  // Leaving before LoadFromStreamProject means a missing file keeps the current project as it is,
  // since the reset happens only in there.
  if (!FileStreamExists(fileName)) return;
  {
    // Others may read the file but not write it while it is parsed. The enclosing block releases
    // the stream before the name is recorded.
    std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    if (!stream) return;
    LoadFromStreamProject(stream.get());
  }
  // Has to come after the load, because ResetProject clears FileNameProject on the way. The name
  // is also set when the content was damaged; ProjectFileDamage tells the two cases apart.
  FileNameProject = fileName;
}

// Damage to the content is recorded as text in ProjectFileDamage, and an empty text means the file
// was read. A null stream clears that text and leaves the project without a reset.
void TXProject::LoadFromStreamProject(TStream* stream) {
  LogTimer("LoadFromStreamProject start");
  ProjectFileDamage.clear();
  if (stream) {
    // The reset comes before the parse, so a damaged file leaves a cleared project behind, not the
    // previous one.
    ResetProject();
    LogTimer("ResetProject");
    TKRTParserEx document;
    // Measured before the parser consumes the stream; afterwards an empty file could not be told
    // from one without sections.
    const bool empty = stream->Remaining() <= 0;
    if (!document.LoadFromStream(stream))
      ProjectFileDamage = document.LastErrorLine >= 0
                              ? Format("line %d does not fit its structure (or the file ends before its section)",
                                       document.LastErrorLine + 1)
                              : std::string("its binary form is corrupt");
    else if (document.SectionCount() == 0)
      ProjectFileDamage = empty ? "it is empty" : "it holds no section";
    // Only the first section is used, and the checks above make sure that it exists.
    if (ProjectFileDamage.empty()) {
      const TKRTParserStruct& root = *document.GetSection(0);
      if (const TKRTParserStruct* version = root.FindPath("BuildVersion"); version && version->HasValue()) {
        projectBuildVersion_ = version->Value;
        // The engine takes the version only while its own is still "0.0". If projects with
        // versions 1.2 and 1.3 are loaded in turn, the engine stays at 1.2, while the project and
        // the record manager move on to 1.3.
        if (EngineBuildVersion() == "0.0") EngineBuildVersion() = projectBuildVersion_;
        recordManager_->SetBuildVersion(projectBuildVersion_);
      }
      cadencer_->SleepLength = root.ReadInteger("FrameSleepTime", -1);
      // Must be read before the resource configuration, whose choice of folder below depends on
      // it.
      SaveToGameRoot = root.ReadBoolean("SaveToGameRoot", false);
      // ResetProject has cleared the name, so a file without this key leaves it empty.
      ProjectName = root.ReadString("ProjectName", ProjectName);
      const TKRTParserStruct* file = root.FindPath("Resource.LoadFromFile");
      // A name that would leave the game folder loads nothing.
      const std::string name = file && file->HasValue() ? DataTreeFileName(file->Value, "The project file") : "";
      if (!name.empty()) {
        resource_->FileName = name;
        // Without SaveToGameRoot the configuration saved in the save folder
        // (SaveProjectOptions) is the player's own.
        std::string from = name;
        if (!SaveToGameRoot) {
          // Only the file part is looked up, matching how SaveProjectOptions builds its target:
          // "data\a.cfg" is searched as "a.cfg" directly in the save folder.
          const std::string saved = GetSaveDirectory() + ExtractFileName(name);
          if (DiskFileExists(saved)) from = saved;
        }
        resource_->LoadFromFile(from);
        // Put back after the load, so that SaveProjectOptions starts from the project's name for
        // the configuration even when the copy in the save folder was read.
        resource_->FileName = name;
      }
      // The map's sound volumes play from the new configuration's library.
      BindSoundVolumesLibrary(*this);
      StartMapFile = root.ReadString("StartMapFile", StartMapFile);
      // Relies on the configuration being loaded, as that is where the profile's name comes from.
      // When that profile can't be selected, "player0" is created.
      if (!userProfile_->SelectProfile(resource_->ProfileName)) userProfile_->CreateProfile("player0");
    }
  }
  LogTimer("LoadFromStreamProject end");
}

void TXProject::ResetProject() {
  if (auto* viewer = LinkOf<IXGroupDataViewerLink>(RenderTree().GroupDataViewer())) viewer->ClearAll();
  gameManager_->Reset();
  editManager_->Reset();
  map_->Clear();
  resource_->Reset();
  cadencer_->RemoveSubscriber(players_.get());
  for (std::string* name : {&FileNameProject, &FileNameGameMap, &ProjectName, &MapName, &MapDescription}) name->clear();
  // A close request must outlive the reset of the deferred requests; otherwise loading a project
  // would cancel it before CadencerProgress serves it.
  const bool neededClose = NeededClose;
  ResetDeferredRequests();
  NeededClose = neededClose;
}

// ---------------------------------------------------------------------------
// Engine options

void TXProject::ReadEngineOptions(const TKRTParserStruct* node) {
  // Without a node nothing changes. With one, a missing key generally sets the default given here
  // and does not keep the current setting; WaterReflection is the exception.
  if (!node) return;
  const TKRTParserStruct& n = *node;
  TKRTFullScreenViewer& fullScreen = viewer_->FullScreenViewer();
  const int32_t width = n.ReadInteger("ScreenResolution.Width", 0);
  const int32_t height = n.ReadInteger("ScreenResolution.Height", 0);
  const int32_t frequency = n.ReadInteger("ScreenResolution.Frequency", 0);
  // Both sides must be positive. A width of 1920 with a height of 0 selects mode 0 and leaves the
  // viewer's stored size and refresh rate alone.
  if (width > 0 && height > 0) {
    // The wanted size stays with the viewer; an active viewer takes the
    // size of the display mode chosen.
    fullScreen.SetWidth(width);
    fullScreen.SetHeight(height);
    fullScreen.RefreshRate = frequency;
    fullScreen.ApplyScreenMode(FindVideoMode(width, height, 32, frequency));
  } else {
    fullScreen.ApplyScreenMode(0);
  }
  gameManager_->ReadOptions(n.FindPath("GameManager"));

  TXRenderTree& tree = RenderTree();
  tree.SetHDRType(ReadValueName(n, "HDRType", TXHDRType::htNone));
  tree.DOFEnable = n.ReadBoolean("DOFEnable", true);
  SetAntiAliasing(ReadValueName(n, "AntiAliasing", kAntiAliasingNames, TKRTAntiAliasing::aaDefault));
  viewer_->SetVSyncMode(ReadValueName(n, "VSyncMode", TVSyncMode::vsmNoSync));
  viewer_->SetTextureFilteringQuality(ReadValueName(n, "TextureFilteringQuality", tfNone));
  TXWaterManager& water = map_->WaterManager();
  // The current quality is the default, so a missing key or unknown name keeps it.
  water.SetQuality(ReadValueName(n, "WaterReflection", water.Quality()));
  TXShadowMap* shadowMap = tree.ShadowMap();
  const int32_t shadowMapSize = n.ReadInteger("ShadowMap", 1024);
  if (shadowMap) shadowMap->SetShadowMapResolution(shadowMapSize);
  tree.SetShadowEnable(n.ReadBoolean("ShadowMapEnabled", true));
  HorizonRenderEnabled = n.ReadBoolean("HorizonRenderEnabled", false);
  const TXShaderType shaderType = ReadValueName(n, "ShaderType", TXShaderType::stNone);
  if (shadowMap) shadowMap->LightShader().SetShaderLevel(shaderType);
  CoverEnabled = n.ReadBoolean("CoverEnabled", false);
  CoverPPLEnabled = n.ReadBoolean("CoverPPLEnabled", false);
  SelfShadowingTerrain = n.ReadBoolean("SelfShadowingTerrain", false);
  // The project keeps its own copy of these three switches, so they are held even when no height
  // field exists to take them.
  if (TXHeightField* field = HeightField()) {
    field->CoverEnabled = CoverEnabled;
    field->CoverPerPixel = CoverPPLEnabled;
    field->SelfShadowing = SelfShadowingTerrain;
  }
  resource_->PFXCollection().SetEnabled(n.ReadBoolean("PFX", true));
  for (const auto& [group, key] : kVolumeKeys) soundManager_->SetVolume(group, n.ReadSingle(key, 1.0f));
  soundManager_->SetMasterVolume(n.ReadSingle("Sound.Master", 1.0f));
}

// The counterpart of ReadEngineOptions: keys, value names and defaults must stay the same in both,
// or an option is lost between saving and loading.
void TXProject::WriteEngineOptions(TKRTParserStruct* node) const {
  if (!node) return;
  TKRTParserStruct& n = *node;
  const TKRTFullScreenViewer& fullScreen = viewer_->FullScreenViewer();
  n.WriteInteger("ScreenResolution.Width", fullScreen.Width());
  n.WriteInteger("ScreenResolution.Height", fullScreen.Height());
  n.WriteInteger("ScreenResolution.Frequency", fullScreen.RefreshRate);
  gameManager_->WriteOptions(n.ForcePath("GameManager"));

  const TXRenderTree& tree = RenderTree();
  n.WriteString("HDRType", EnumToName(tree.HDRType()));
  n.WriteBoolean("DOFEnable", tree.DOFEnable);
  n.WriteString("AntiAliasing", kAntiAliasingNames[size_t(AntiAliasing())]);
  n.WriteString("VSyncMode", EnumToName(viewer_->VSyncMode()));
  n.WriteString("TextureFilteringQuality", EnumToName(viewer_->TextureFilteringQuality()));
  n.WriteString("WaterReflection", EnumToName(map_->WaterManager().Quality()));
  const TXShadowMap* shadowMap = tree.ShadowMap();
  // Without a shadow map this writes 1024, and the shader type below stNone, the same defaults
  // that ReadEngineOptions uses for missing keys.
  n.WriteInteger("ShadowMap", shadowMap ? shadowMap->GetShadowMapResolution() : 1024);
  n.WriteBoolean("ShadowMapEnabled", tree.ShadowEnable());
  n.WriteBoolean("HorizonRenderEnabled", HorizonRenderEnabled);
  n.WriteString("ShaderType", EnumToName(shadowMap ? shadowMap->LightShader().ShaderLevel() : TXShaderType::stNone));
  const TXHeightField* field = HeightField();
  // The height field's own switches win over the project's copies, so a change made directly on
  // the field is what gets saved.
  n.WriteBoolean("CoverEnabled", field ? field->CoverEnabled : CoverEnabled);
  n.WriteBoolean("CoverPPLEnabled", field ? field->CoverPerPixel : CoverPPLEnabled);
  n.WriteBoolean("SelfShadowingTerrain", field ? field->SelfShadowing : SelfShadowingTerrain);
  n.WriteBoolean("PFX", resource_->PFXCollection().Enabled());
  for (const auto& [group, key] : kVolumeKeys) n.WriteSingle(key, soundManager_->Volume(group));
  n.WriteSingle("Sound.Master", soundManager_->MasterVolume());
}

// ---------------------------------------------------------------------------
// Saving the options

void TXProject::SaveProjectOptions() {
  TXResource& resource = *resource_;
  // Stored in the configuration before it is written, because LoadFromStreamProject picks the
  // profile by this name at the next load.
  resource.ProfileName = userProfile_->ProfileName();
  // A map file can set the configuration's FileName: the game folder is
  // written only below itself, anything else goes to the save folder.
  const std::string& name = resource.FileName;
  // Stays empty when no usable file name is found; the configuration is then not written and an
  // error is logged.
  std::string target;
  if (SaveToGameRoot && IsRelativeInsideName(name)) {
    target = name;
  } else {
    if (SaveToGameRoot)
      LogError("The resource configuration's file " + name + " is outside the game folder: saved to the save folder");
    const std::string part = ExtractFileName(name);
    if (IsPlainFileName(part)) target = GetSaveDirectory() + part;
  }
  if (target.empty())
    LogError("The resource configuration is not saved: its file name \"" + name + "\" names no file");
  else
    resource.SaveToFile(target);
  // Runs whether or not the configuration found a target, so the player's profile is saved even
  // with an unusable configuration name.
  userProfile_->SaveProfile();
}

}  // namespace engine
