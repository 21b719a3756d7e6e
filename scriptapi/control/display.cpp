// Display and frame control from scripts: the viewer's size and display
// modes, the screen resolutions written into the active parser, rendering
// switches (shadows, depth of field, texture filtering, anti-aliasing,
// vertical sync, fog, HDR preset, visibility culling, terrain and border
// visibility), a few environment settings, redraws and frame-clock steps,
// frame-rate figures, and the camera list's files.
//
// Without a project the setters do nothing and the getters answer False,
// 0 or the first value name.
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "environment/environment.h"
#include "environment/hdr.h"
#include "environment/rendertree.h"
#include "environment/sky/clouds.h"
#include "environment/sky/skydome.h"
#include "project/camera/cameralist.h"
#include "project/map/map.h"
#include "project/project.h"
#include "project/resource.h"
#include "render/context/context.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/fullscreenviewer.h"
#include "scene/viewers/videomodes.h"
#include "scene/viewers/viewer.h"
#include "script/namedfiles.h"
#include "scriptapi/control/control.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/parser/parser.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// Screen resolutions

bool AvailableResolutionsToActiveParser(bool wide, int32_t minWidth, int32_t minHeight) {
  // The parser must have been made active before the call. False means only that there was none; a
  // search that finds no fitting mode still returns true and leaves the parser empty.
  TKRTParserStruct* parser = ActiveParser();
  if (!parser) return false;
  // Entries from an earlier call would otherwise mix with the new ones.
  parser->Clear();
  const std::vector<TVideoMode>& modes = VideoModes();
  const platform::TDisplayMode screen = DesktopVideoMode();
  // Entry 0 is passed over. i is the position in the whole mode list, not a count of the entries
  // written, and goes into "Index" so that a script can hand it to SetFullScreenMode unchanged.
  for (size_t i = 1; i < modes.size(); ++i) {
    const TVideoMode& m = modes[i];
    // Both sides must reach their minimum. With 1024 x 768 asked for, 1280 x 720 is dropped
    // because 720 is below 768, although it is wide enough.
    if (m.ColorDepth != 32 || m.Width < minWidth || m.Height < minHeight) continue;
    // The caller gets one shape or the other, never both. 1920 x 1080 has a ratio of about 1.78
    // and counts as wide, 1280 x 1024 has 1.25 and does not. A full list takes two calls, and the
    // second clears what the first wrote.
    if (!(wide ? IsWideVideoMode(m) : IsNarrowVideoMode(m))) continue;
    // Each accepted mode needs a child of its own, or the values of the next one would overwrite
    // it.
    TKRTParserStruct* child = parser->ForcePath("*");
    child->WriteInteger("Index", int32_t(i));
    child->WriteInteger("Width", m.Width);
    child->WriteInteger("Height", m.Height);
    child->WriteInteger("ColorDepth", m.ColorDepth);
    child->WriteInteger("MaxFrequency", m.MaxFrequency);
    child->WriteString("Description", m.Description);
    // The key is written only when it is true, so a reader must take a missing "Default" as False.
    // If the list holds the screen's size several times at 32 bits, each of those entries carries
    // it.
    if (m.Width == screen.Width && m.Height == screen.Height) child->WriteBoolean("Default", true);
  }
  return true;
}

namespace control_display {
namespace {

template <class R = void, class F>
R OnProject(F&& body, int32_t stated = 0) noexcept {
  // The body gets a reference and needs no test, because Act runs it only with a project. stated
  // is the answer without one; its default of 0 reads as False or 0.0 for the other result types.
  return Act<R>(BoundProject(), std::forward<F>(body), stated);
}
// The body on the project's part that part(project) gives; the default
// without a project or the part.
template <class R = void, class Part, class F>
R OnPart(Part part, F&& body) noexcept {
  // part takes a reference, so it is called only once a project is known. A missing project and a
  // missing part both become null here and end in the same default answer.
  TXProject* project = BoundProject();
  return Act<R>(project ? part(*project) : nullptr, std::forward<F>(body));
}
// A String result: text(project), or fallback without a project.
template <class F>
void ProjectText(TScriptString* result, const char* fallback, F&& text) noexcept {
  // The fallback has to match the text stated in the routine's row at the end of the file, as
  // "dmUndef" does for DisplayModeText.
  Text(result, [&]() -> std::string {
    TXProject* project = BoundProject();
    return project ? text(*project) : std::string(fallback);
  });
}

// This and the selectors after it are the part arguments for OnPart. They return pointers because
// a part may be absent, and null then turns the whole call into the default answer.
TKRTSceneBuffer* BufferOf(TXProject& p) { return p.Viewer().Buffer(); }
TXSpacePartition* PartitionOf(TXProject& p) { return p.SpacePartition(); }
TXHeightField* FieldOf(TXProject& p) { return p.HeightField(); }
TXEnvironment* EnvironmentOf(TXProject& p) { return p.Environment(); }
TXSkyDome* DomeOf(TXProject& p) {
  // The environment is tested before its sky dome is asked for, so the absence of either gives
  // null.
  TXEnvironment* environment = p.Environment();
  return environment ? environment->SkyDome() : nullptr;
}
TXCloudsBlock* CloudsOf(TXProject& p) {
  // As with the sky dome, a missing environment must not be dereferenced on the way to its clouds.
  TXEnvironment* environment = p.Environment();
  return environment ? environment->CloudsBlock() : nullptr;
}
TXCameraList* CamerasOf(TXProject& p) { return CameraListOf(p); }

// ---------------------------------------------------------------------------
// Viewer and display modes

int32_t ViewerWidth() {
  return OnProject<int32_t>([](TXProject& p) { return p.Viewer().Width(); });
}
int32_t ViewerHeight() {
  return OnProject<int32_t>([](TXProject& p) { return p.Viewer().Height(); });
}
bool Resolutions(int32_t wide, int32_t minWidth, int32_t minHeight) {
  // Calls the function shared with the configuration dialog, which needs no project but only an
  // active parser. It therefore does not go through OnProject and gets its guard against
  // exceptions here.
  return NativeGuard<bool>("script API",
                           [&] { return AvailableResolutionsToActiveParser(ArgBool(wide), minWidth, minHeight); });
}
// An index outside the display-mode list is ignored.
void SetFullScreenMode(int32_t mode) {
  OnProject([&](TXProject& p) {
    // With n modes the accepted range is 0 to n - 1. Index 0 is valid here although the resolution
    // list never offers it.
    if (mode < 0 || mode >= VideoModeCount()) return;
    p.Viewer().FullScreenViewer().ApplyScreenMode(mode);
  });
}
int32_t CurrentResolutionMode() {
  // This number is on the same scale as the argument of SetFullScreenMode, so a script can store
  // it and set it again later.
  return OnProject<int32_t>([](TXProject& p) { return p.Viewer().FullScreenViewer().ScreenMode(); });
}
void SetDisplayMode(TScriptStringRef mode) {
  // The present mode serves as the fallback, so an unknown name sets the project to the mode it
  // already has. SetDisplayMode is called in that case too.
  OnProject([&](TXProject& p) { p.SetDisplayMode(EnumFromName(mode.view(), p.Resource().DisplayMode)); });
}
void DisplayModeText(TScriptString* result) {
  // The answer comes from the project's resource, the same value that SetDisplayMode above falls
  // back on.
  ProjectText(result, "dmUndef", [](TXProject& p) { return std::string(EnumToName(p.Resource().DisplayMode)); });
}

// ---------------------------------------------------------------------------
// Rendering switches

bool ShadowEnabled() {
  return OnProject<bool>([](TXProject& p) { return p.RenderTree().ShadowEnable(); });
}
void SetShadowEnabled(int32_t on) {
  OnProject([&](TXProject& p) { p.RenderTree().SetShadowEnable(ArgBool(on)); });
}
bool DOFEnable() {
  return OnProject<bool>([](TXProject& p) { return p.RenderTree().DOFEnable; });
}
void SetDOFEnable(int32_t on) {
  // Depth of field is a plain field of the render tree, while the shadow switch goes through a
  // setter.
  OnProject([&](TXProject& p) { p.RenderTree().DOFEnable = ArgBool(on); });
}
// An unknown name keeps the current quality; only a change is applied.
void SetTextureFiltering(TScriptStringRef name) {
  OnProject([&](TXProject& p) {
    // The present quality is both the fallback for the name and the value compared with. An
    // unknown name therefore comes out equal and ends without a call to the viewer.
    const TKRTTextureFilteringQuality current = p.Viewer().TextureFilteringQuality();
    const TKRTTextureFilteringQuality value = EnumFromName(name.view(), current);
    if (value != current) p.Viewer().SetTextureFilteringQuality(value);
  });
}
// An unknown name gives aaDefault.
void SetAntiAliasing(TScriptStringRef name) {
  OnProject([&](TXProject& p) {
    // The name's position in the array is cast straight to the enumeration, so
    // kAntiAliasingValueNames must keep the order of the enumeration's values. The last argument,
    // 0, is the position used when no name matches.
    p.SetAntiAliasing(TKRTAntiAliasing(EnumNameIndexOf(kAntiAliasingValueNames, name.view(), 0)));
  });
}
void TextureFiltering(TScriptString* result) {
  ProjectText(result, "tfNone",
              [](TXProject& p) { return std::string(EnumToName(p.Viewer().TextureFilteringQuality())); });
}
void AntiAliasingText(TScriptString* result) {
  // The reverse of the cast in SetAntiAliasing: the value is used as an index, so it must lie
  // within the array's 6 names, 0 to 5. A new enumeration value needs its name added there.
  ProjectText(result, "aaDefault",
              [](TXProject& p) { return std::string(kAntiAliasingValueNames[size_t(p.AntiAliasing())]); });
}
// An unknown name gives vsmNoSync.
void SetVSyncMode(TScriptStringRef name) {
  // The fallback is a fixed value and not the present one, so a misspelt name can change the mode
  // here, where SetTextureFiltering would leave its setting alone.
  OnProject([&](TXProject& p) { p.Viewer().SetVSyncMode(EnumFromName(name.view(), TVSyncMode::vsmNoSync)); });
}
void VSyncModeText(TScriptString* result) {
  ProjectText(result, "vsmNoSync", [](TXProject& p) { return std::string(EnumToName(p.Viewer().VSyncMode())); });
}
bool FogEnable() {
  // The flag belongs to the viewer's scene buffer, so False can also mean that there is no buffer
  // yet.
  return OnPart<bool>(&BufferOf, [](TKRTSceneBuffer& b) { return b.FogEnable(); });
}
void SetFogEnable(int32_t on) {
  OnPart(&BufferOf, [&](TKRTSceneBuffer& b) { b.SetFogEnable(ArgBool(on)); });
}
// The map's HDR presets: a valid index selects its preset, any other turns
// HDR off.
void SetHDRIndex(int32_t index) {
  // The index is passed on unchecked because the collection itself treats an invalid one as "off".
  // Two script names, with HDR and with PHDR, lead to this routine and share the one setting.
  OnProject([&](TXProject& p) { p.Map().PHDRCollection().SetCurrentHDRIndex(index); });
}
int32_t HDRIndex() {
  return OnProject<int32_t>([](TXProject& p) { return p.Map().PHDRCollection().CurrentHDRIndex(); });
}
using TRenderMode = TXSpacePartitionRenderMode;
// Both culling switches write the same RenderMode field, so they are not independent and the last
// call wins. Turning this one on after object culling replaces the object-based mode with plain
// culling by the view; turning it off ends both.
void SetVisibilityCulling(int32_t on) {
  OnPart(&PartitionOf, [&](TXSpacePartition& s) {
    s.RenderMode = ArgBool(on) ? TRenderMode::sprmVisibilityCulling : TRenderMode::sprmNoVisibilityCulling;
  });
}
bool VisibilityCulling() {
  // Tests for exactly this mode. While object-based culling is selected the answer is False,
  // although SetObjectCulling put the partition in a culling mode.
  return OnPart<bool>(&PartitionOf,
                      [](TXSpacePartition& s) { return s.RenderMode == TRenderMode::sprmVisibilityCulling; });
}
// False keeps culling by the view, not none.
void SetObjectCulling(int32_t on) {
  OnPart(&PartitionOf, [&](TXSpacePartition& s) {
    // Passing False always ends in sprmVisibilityCulling. From sprmNoVisibilityCulling it
    // therefore switches culling on, so a script that wants none must call
    // SetVisibilityCulling(False) last.
    s.RenderMode = ArgBool(on) ? TRenderMode::sprmObjectBasedVisibilityCulling : TRenderMode::sprmVisibilityCulling;
  });
}
bool ObjectCulling() {
  // True only for the object-based mode, so at most one of the two culling getters answers True at
  // a time.
  return OnPart<bool>(
      &PartitionOf, [](TXSpacePartition& s) { return s.RenderMode == TRenderMode::sprmObjectBasedVisibilityCulling; });
}
void SetBordersVisible(int32_t on) {
  OnPart(&TerrainBordersOf, [&](TXTerrainBorders& b) { b.SetVisible(ArgBool(on)); });
}
bool BordersVisible() {
  return OnPart<bool>(&TerrainBordersOf, [](TXTerrainBorders& b) { return b.Visible(); });
}
void SetTerrainVisible(int32_t on) {
  OnPart(&FieldOf, [&](TXHeightField& f) { f.SetVisible(ArgBool(on)); });
}
bool TerrainVisible() {
  return OnPart<bool>(&FieldOf, [](TXHeightField& f) { return f.Visible(); });
}

// ---------------------------------------------------------------------------
// Environment settings

// Read inside the data tree or the save folder only.
void LoadLensFlare(TScriptStringRef file) {
  OnPart(&EnvironmentOf, [&](TXEnvironment& e) {
    // An empty result means the name was refused. That test and the one for the file's existence
    // come before the load, so a bad or missing file leaves the present lens flare alone.
    const std::string name = ScriptSafeFileName(file.str());
    if (!name.empty() && FileStreamExists(name)) e.LoadLensFlareFromFile(name);
  });
}
void SetSkyDomeMaterial(TScriptStringRef name) {
  OnPart(&DomeOf, [&](TXSkyDome& d) { d.Material().SetLibMaterialName(name.str()); });
}
void SkyDomeMaterial(TScriptString* result) {
  // A String result needs ActText, which OnPart does not cover, so the two null steps are written
  // out. DomeOf takes a reference and may be called only with a project.
  TXProject* project = BoundProject();
  ActText(result, project ? DomeOf(*project) : nullptr, [](TXSkyDome& d) { return d.Material().LibMaterialName(); });
}
void SetFogDensity(float value) {
  // Written directly into the clouds block, which holds this value even though the script name
  // speaks of the environment.
  OnPart(&CloudsOf, [&](TXCloudsBlock& c) { c.FogDensity = value; });
}

// ---------------------------------------------------------------------------
// Redraw, frame clock and frame rate

void BufferRender() {
  // Calls the viewer's Render from within the script call, where BufferInvalidate only leaves a
  // request for a redraw.
  OnProject([](TXProject& p) { p.Viewer().Render(); });
}
void BufferInvalidate() {
  OnProject([](TXProject& p) { p.Viewer().RequestRedraw(); });
}
// A window viewer makes its context again at the present size; a
// full-screen viewer applies its screen mode again.
void BufferUpdate() {
  OnProject([](TXProject& p) {
    TXViewer& viewer = p.Viewer();
    // A viewer in neither of the two modes is left as it is, since neither branch applies to it.
    if (viewer.ViewerMode() == TXViewerMode::vmWindow)
      viewer.WindowViewer().ResumeRendering();
    else if (viewer.ViewerMode() == TXViewerMode::vmFullScreen)
      viewer.FullScreenViewer().ApplyScreenMode(viewer.FullScreenViewer().ScreenMode());
  });
}
void ClockTimeStep() {
  OnProject([](TXProject& p) { p.Cadencer().ProgressTimeOnly(); });
}
void ClockReset() {
  OnProject([](TXProject& p) { p.Cadencer().RestartClock(); });
}
void ClockStep() {
  // The same full step that ApplicationInvalidate takes, but without a look at the frame rate and
  // without asking for a redraw.
  OnProject([](TXProject& p) { p.Cadencer().Progress(); });
}
float FramesPerSecond() {
  return OnProject<float>([](TXProject& p) { return p.Viewer().FramesPerSecond(); });
}
void FramesPerSecondText(TScriptString* result, int32_t decimals) {
  ActText(result, BoundProject(), [&](TXProject& p) { return p.Viewer().FramesPerSecondText(decimals); });
}
// Below the rate asked for: one whole frame step and a repaint (True);
// else the rate is measured again without a frame (False).
bool ApplicationInvalidate(float framesPerSecond) {
  return OnProject<bool>([&](TXProject& p) {
    TXViewer& viewer = p.Viewer();
    // A rate equal to the one asked for counts as reached. With 30 asked for, 45 or 30 frames per
    // second gives False and no step, while 20 gives a step and True.
    if (viewer.FramesPerSecond() >= framesPerSecond) {
      // Adding zero frames lets the measured rate move on although nothing was drawn. Without it a
      // script that keeps calling could see the same high figure each time and never get its next
      // frame.
      viewer.AddFrames(0);
      return false;
    }
    // The step comes before the redraw request, so that the repaint shows the state after the
    // step.
    p.Cadencer().Progress();
    viewer.RequestRedraw();
    return true;
  });
}
int32_t FrameCount() {
  return OnProject<int32_t>([](TXProject& p) { return p.Viewer().FrameCount(); });
}
float LastFrameTime() {
  return OnProject<float>([](TXProject& p) { return p.Viewer().LastFrameTime(); });
}
void ResetPerformanceMonitor() {
  // Starts the viewer's frame figures afresh, so scripts should read any value they still need
  // from them beforehand.
  OnProject([](TXProject& p) { p.Viewer().ResetPerformanceMonitor(); });
}

// ---------------------------------------------------------------------------
// Camera list files: written into the save folder, read from there or the
// data tree; a name with a drive, a leading separator or ".." is refused

void ImportCameras(TScriptStringRef file, int32_t clear) {
  OnPart(&CamerasOf, [&](TXCameraList& list) {
    // A refused name comes back empty, and nothing is opened then. The list is filled inside the
    // callback, so the stream must not be kept beyond it.
    const std::string name = ScriptReadFileName(file.str());
    if (!name.empty()) ReadNamedFile(name, [&](TStream& stream) { list.LoadFromStream(stream, ArgBool(clear)); });
  });
}
void ExportCameras(TScriptStringRef file) {
  OnPart(&CamerasOf, [&](TXCameraList& list) {
    const std::string name = ScriptWriteFileName(file.str());
    // This return has to stand before the next line, so that a refused name creates no folder.
    if (name.empty()) return;
    // The script's name may contain subfolders that do not exist yet. For a name such as
    // cams\intro the folder cams must be there before the file can be written.
    EnsureDirectoryPath(ExtractFilePath(name));
    WriteNamedFile(name, [&](TStream& stream) { list.SaveToStream(stream); });
  });
}
void ImportTextCameras(TScriptStringRef file, int32_t clear) {
  OnPart(&CamerasOf, [&](TXCameraList& list) {
    const std::string name = ScriptReadFileName(file.str());
    // Here the list opens the file itself and gets a name, not a stream. It must be the checked
    // name, since the script's own text may point outside the permitted folders.
    if (!name.empty()) list.ImportTextCameras(name, ArgBool(clear));
  });
}
void ExportTextCameras(TScriptStringRef file) {
  OnPart(&CamerasOf, [&](TXCameraList& list) {
    const std::string name = ScriptWriteFileName(file.str());
    // The same order as in ExportCameras: refuse first, then make the folder, then write, because
    // the list is handed only a file name.
    if (name.empty()) return;
    EnsureDirectoryPath(ExtractFilePath(name));
    list.ExportTextCameras(name);
  });
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<project_order::Display + 1>({
    Row<&ViewerWidth>(" function GetViewerWidth(): Integer"),
    Row<&ViewerHeight>(" function GetViewerHeight(): Integer"),
    Row<&Resolutions>(
        " function GetAvailableResolutionsToActiveParser(aWide: Boolean; aMinWidth, aMinHeight: Integer): Boolean"),
    Row<&SetFullScreenMode>(" procedure SetFullScreenMode(const aMode: integer);"),
    Row<&CurrentResolutionMode>(" function GetCurrentResolutionMode: Integer"),
    Row<&SetDisplayMode>("procedure SetDisplayMode(const mode : String)"),
    Row<&DisplayModeText>(" function GetDisplayMode : String", {THandleKind::None, 0, 0, {}, "dmUndef"}),
    Row<&ShadowEnabled>(" function GetShadowEnabled(): Boolean"),
    Row<&SetShadowEnabled>("procedure SetShadowEnabled(Enabled: Boolean)"),
    Row<&DOFEnable>(" function GetDOFEnable(): Boolean"),
    Row<&SetDOFEnable>("procedure SetDOFEnable(const val : Boolean)"),
    Row<&SetTextureFiltering>("procedure SetTextureFilteringQuality(const val : String)"),
    Row<&SetAntiAliasing>("procedure SetAntiAliasing(const val : String)"),
    Row<&TextureFiltering>(" function GetTextureFilteringQuality : String", {THandleKind::None, 0, 0, {}, "tfNone"}),
    Row<&AntiAliasingText>(" function GetAntiAliasing : String", {THandleKind::None, 0, 0, {}, "aaDefault"}),
    Row<&SetVSyncMode>("procedure SetVSyncMode(const val : String)"),
    Row<&VSyncModeText>(" function GetVSyncMode : String", {THandleKind::None, 0, 0, {}, "vsmNoSync"}),
    Row<&FogEnable>(" function GetFogEnable : Boolean"),
    Row<&SetFogEnable>("procedure SetFogEnable(const val : Boolean)"),
    Row<&SetHDRIndex>("procedure SetCurrentHDRIndex(HDRIndex : Integer)"),
    Row<&HDRIndex>(" function GetCurrentHDRIndex : Integer"),
    Row<&SetHDRIndex>("procedure SetCurrentPHDRIndex(PHDRIndex : Integer)"),
    Row<&HDRIndex>(" function GetCurrentPHDRIndex : Integer"),
    Row<&SetVisibilityCulling>("procedure SetVisibilityCulling(const val : Boolean)"),
    Row<&VisibilityCulling>(" function GetVisibilityCulling : Boolean"),
    Row<&SetObjectCulling>("procedure SetObjectBasedVisibilityCulling(const val : Boolean)"),
    Row<&ObjectCulling>(" function GetObjectBasedVisibilityCulling : Boolean"),
    Row<&SetBordersVisible>("procedure SetTerrainBordersVisible(const val : Boolean)"),
    Row<&BordersVisible>(" function GetTerrainBordersVisible : Boolean"),
    Row<&SetTerrainVisible>("procedure SetTerrainVisible(const val : Boolean)"),
    Row<&TerrainVisible>(" function GetTerrainVisible : Boolean"),
    Row<&LoadLensFlare>("procedure EnvironmentLoadLensFlareFromFile(const aFile: String)"),
    Row<&SetSkyDomeMaterial>("procedure EnvironmentSetSkyDomeMaterial(const aMatName: String)"),
    Row<&SkyDomeMaterial>("function  EnvironmentGetSkyDomeMaterial : String"),
    Row<&SetFogDensity>("procedure EnvironmentSetFogDensity(aValue: Float)"),
    Row<&BufferRender>("procedure ViewerBufferRender"),
    Row<&BufferInvalidate>("procedure ViewerBufferInvalidate"),
    Row<&BufferUpdate>("procedure ViewerBufferUpdate"),
    Row<&ClockTimeStep>("procedure CadencerProgressDeltaTime"),
    Row<&ClockReset>("procedure CadencerReset"),
    Row<&ClockStep>("procedure CadencerProgress"),
    Row<&FramesPerSecond>(" function FramesPerSecond : Float"),
    Row<&FramesPerSecondText>(" function FramesPerSecondText(decimals : Integer) : String"),
    Row<&ApplicationInvalidate>(" function ApplicationInvalidate(const framesPerSecond : Float) : Boolean"),
    Row<&FrameCount>(" function FrameCount : Integer"),
    Row<&LastFrameTime>(" function LastFrameTime : Float"),
    Row<&ResetPerformanceMonitor>("procedure ResetPerformanceMonitor"),
    Row<&ImportCameras>("procedure ImportCameras(const filename : String; clear : Boolean)"),
    Row<&ExportCameras>("procedure ExportCameras(const filename : String)"),
    Row<&ImportTextCameras>("procedure ImportTextCameras(const filename : String; clear : Boolean)"),
    Row<&ExportTextCameras>("procedure ExportTextCameras(const filename : String)"),
});
// The rows take the places 18 + 1 = 19 to 69, which fills the block up to the AI regions' base of
// 69. The count is of script names, not of C++ functions: SetHDRIndex and HDRIndex each stand in
// two rows. Inserting a row would move the place of every row after it.
static_assert(std::size(kRows) == 51, "the display and frame topic has 51 members");

}  // namespace
}  // namespace control_display

// The rows sit in an unnamed namespace, so other sources reach them only through this function,
// declared in control.h.
TApiTable ProjectDisplayRows() { return control_display::kRows; }

}  // namespace engine::scriptapi
