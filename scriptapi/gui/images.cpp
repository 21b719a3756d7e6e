// Pictures from GUI scripts: screenshots of the rendered game, with or
// without the GUI, into dated bitmap files; pictures (image files, the
// preview a map file keeps, the minimap's live image) put into named
// materials of the GUI's material library; and that library's GL textures
// uploaded, freed, renewed and measured.
//
// Screenshot names: "<root>screenshots/yy.mm.dd/shot_hhnnss.bmp", where
// the root is "./" (the game folder) with the project's SaveToGameRoot and
// the save folder otherwise; a name taken already gets " a" to " z" before
// the extension, then " 27", " 28" and on: a shot never replaces another.
//
// Safe forms: a file name a script gives for writing stays inside the
// screenshot root (ScreenshotWriteName); cut sizes are at most 8192; files
// to read come from the save folder or the data tree; the map preview's
// sizes are checked against the file before anything is allocated (the
// project's reader).
#include "scriptapi/gui/images.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/maths/scalar.h"
#include "content/materialinterface.h"
#include "gui/controls/button.h"
#include "gui/root/basecontrol.h"
#include "platform/paths.h"
#include "project/project.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/images/bitmap32.h"
#include "render/materials/graphicformats.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace gui_images {
namespace {

constexpr int32_t kMaxShotSide = 8192;
// Past this many shots in one second the name search gives up (nothing is
// written).
constexpr int32_t kMaxShotsPerName = 100000;

TScreenshotClock& Clock() {
  static TScreenshotClock clock;
  return clock;
}

TScreenshotTime Now() {
  if (const TScreenshotClock& clock = Clock()) return clock();
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// The last screenshot's name in this run.
std::string& LastShotName() {
  static std::string name;
  return name;
}

bool SaveToGameRoot() {
  TXProject* project = BoundProject();
  return project && project->SaveToGameRoot;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

// path is folder followed by a name that stays inside it.
bool StrictlyBelow(const std::string& path, const std::string& folder) {
  return folder.size() > 1 && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         IsRelativeInsideName(std::string_view(path).substr(folder.size()));
}

std::string GameScreenshotFolder() { return "./screenshots/"; }

std::string Two(int32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", int(value % 100));
  return text;
}

}  // namespace
}  // namespace gui_images

void SetScreenshotClock(TScreenshotClock clock) { gui_images::Clock() = std::move(clock); }

void ResetGuiImages(TXDMScript&) { gui_images::LastShotName().clear(); }

std::string ScreenshotWriteName(const std::string& fileName) {
  const bool gameRoot = gui_images::SaveToGameRoot();
  const std::string save = gui_images::WithSlash(platform::SlashPath(GetSaveDirectory()));
  if (IsRelativeInsideName(fileName))
    return (gameRoot ? gui_images::GameScreenshotFolder() : save) + platform::SlashPath(fileName);
  if (!fileName.empty() && fileName.find('\0') == std::string::npos) {
    const std::string path = platform::SlashPath(fileName);
    if (gui_images::StrictlyBelow(path, save)) return path;
    if (gameRoot) {
      std::error_code error;
      const std::string game = gui_images::WithSlash(std::filesystem::current_path(error).string()) + "screenshots/";
      if (!error && gui_images::StrictlyBelow(path, game)) return path;
    }
  }
  LogError("Picture file refused: " + fileName);
  return {};
}

namespace gui_images {
namespace {

// Makes a rendering context current for a scope when none is: the scene
// buffer's. Ready() tells whether GL can be called.
class GLScope {
 public:
  GLScope() {
    if (GLGetCurrentContext()) {
      ready_ = true;
      return;
    }
    TXProject* project = BoundProject();
    TKRTSceneBuffer* buffer = project ? project->Viewer().Buffer() : nullptr;
    TKRTContext* context = buffer ? buffer->RenderingContext() : nullptr;
    if (!context || !context->IsCreated()) return;
    context->MakeCurrent();
    made_ = context;
    ready_ = true;
  }
  ~GLScope() {
    if (!made_) return;
    try {
      made_->ReleaseCurrent();
    } catch (const std::exception& e) {
      LogError(std::string("Releasing the rendering context: ") + e.what());
    }
  }
  GLScope(const GLScope&) = delete;
  GLScope& operator=(const GLScope&) = delete;
  bool Ready() const { return ready_; }

 private:
  TKRTContext* made_ = nullptr;
  bool ready_ = false;
};

}  // namespace
}  // namespace gui_images

int32_t MaxTextureSide() {
  static int32_t known = 0;
  if (known > 0) return known;
  gui_images::GLScope gl;
  GLint side = 0;
  if (gl.Ready()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  if (side > 0) known = side;
  return side > 0 ? side : 8192;
}

namespace gui_images {
namespace {

// ---------------------------------------------------------------------------
// Screenshots

// The folder of the day: "./screenshots/yy.mm.dd/" in the game folder with
// SaveToGameRoot, else under the save folder.
std::string DayFolder(const TScreenshotTime& t) {
  const std::string day = Two(t.Year) + "." + Two(t.Month) + "." + Two(t.Day) + "/";
  if (SaveToGameRoot()) return GameScreenshotFolder() + day;
  return WithSlash(platform::SlashPath(GetSaveDirectory())) + "screenshots/" + day;
}

// The first free name of the second; "" when even the numbered ones ran
// out.
// Shots are files on disk, and a name not taken yet is what is looked
// for: the probe asks the disk alone, and a free name is no error.
std::string FreeShotName(const std::string& folder, const TScreenshotTime& t) {
  const std::string base = folder + "shot_" + Two(t.Hour) + Two(t.Minute) + Two(t.Second);
  if (!DiskFileExists(base + ".bmp")) return base + ".bmp";
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string name = base + " " + letter + ".bmp";
    if (!DiskFileExists(name)) return name;
  }
  for (int32_t n = 27; n < kMaxShotsPerName; ++n) {
    const std::string name = base + " " + std::to_string(n) + ".bmp";
    if (!DiskFileExists(name)) return name;
  }
  return {};
}

// The top-left w x h pixels of a top-row-first 32-bit image; what lies
// beyond it is transparent black.
TBitmapPixels TopLeft(TBitmapPixels from, int32_t w, int32_t h) {
  if (from.Width == w && from.Height == h && from.BitsPerPixel == 32) return from;
  TBitmapPixels to;
  to.Width = w;
  to.Height = h;
  to.BitsPerPixel = 32;
  to.Pixels.assign(size_t(w) * size_t(h) * 4, 0);
  const int32_t rows = std::min(h, from.Height), columns = std::min(w, from.Width);
  const size_t fromStride = size_t(from.RowBytes());
  const int32_t bytesPer = from.BitsPerPixel / 8;
  for (int32_t y = 0; y < rows && columns > 0; ++y) {
    const uint8_t* src = &from.Pixels[size_t(y) * fromStride];
    uint8_t* dst = &to.Pixels[size_t(y) * size_t(w) * 4];
    if (bytesPer == 4) {
      std::memcpy(dst, src, size_t(columns) * 4);
    } else {
      for (int32_t x = 0; x < columns; ++x, src += bytesPer, dst += 4) {
        std::memcpy(dst, src, 3);
        dst[3] = 255;
      }
    }
  }
  return to;
}

// Puts the GUI root's visibility back on every way out.
class RootVisibility {
 public:
  RootVisibility(TXBaseControl* root, bool show) : root_(root) {
    if (!root_) return;
    was_ = root_->Visible();
    root_->SetVisible(show);
  }
  ~RootVisibility() {
    if (root_) root_->SetVisible(was_);
  }
  RootVisibility(const RootVisibility&) = delete;
  RootVisibility& operator=(const RootVisibility&) = delete;

 private:
  TXBaseControl* root_;
  bool was_ = false;
};

// A frame of the viewer's scene buffer into a bitmap file: the given name
// (checked) or the day's next free one, cut to w x h when both are above 0.
void TakeShot(bool showGui, const std::string& fileName, int32_t w, int32_t h) {
  TXProject* project = BoundProject();
  if (!project) return;
  const bool cut = w > 0 && h > 0;
  if (cut && (w > kMaxShotSide || h > kMaxShotSide)) {
    LogError("Screenshot refused: " + std::to_string(w) + " x " + std::to_string(h) + " is beyond 8192");
    return;
  }
  RootVisibility visibility(ScriptGuiRoot(), showGui);
  TKRTSceneBuffer* buffer = project->Viewer().Buffer();
  TBitmapPixels frame;
  if (buffer) {
    frame = buffer->CaptureBitmap();
    // The capture's rows are padded to a multiple of four pixels: the file
    // is the viewport's size.
    frame = TopLeft(std::move(frame), buffer->Viewport().width, buffer->Viewport().height);
  }
  std::string name;
  if (!fileName.empty()) {
    name = ScreenshotWriteName(fileName);
  } else {
    const TScreenshotTime t = Now();
    name = FreeShotName(DayFolder(t), t);
    if (name.empty()) LogError("Screenshot refused: every name of the second is taken");
  }
  if (name.empty()) return;
  if (cut) frame = TopLeft(std::move(frame), w, h);
  if (!EnsureDirectoryPath(ExtractFilePath(name))) {
    LogError("Screenshot: cannot make the folder of " + name);
    return;
  }
  std::unique_ptr<TStream> stream = CreateFileStream(name, fmCreate);
  if (!stream) {
    LogError("Screenshot: cannot write " + name);
    return;
  }
  SaveBitmapFile(frame, *stream);
  LastShotName() = name;
}

void CreateSnapShot(int32_t showGui) {
  Act<void>(BoundProject(), [&](TXProject&) { TakeShot(ArgBool(showGui), {}, 0, 0); });
}
void CreateSnapShotExt(int32_t showGui, TScriptStringRef fileName, int32_t w, int32_t h) {
  Act<void>(BoundProject(), [&](TXProject&) { TakeShot(ArgBool(showGui), fileName.str(), w, h); });
}
void LastSnapShotName(TScriptString* result) {
  Text(result, [] { return LastShotName(); });
}

// ---------------------------------------------------------------------------
// Pictures in GUI materials

// A file a script names for reading: the save folder's, else the data
// tree's; "" when refused or missing.
std::string ReadableFile(TScriptStringRef fileName) {
  const std::string name = GuiFileReadName(fileName.str());
  return !name.empty() && FileStreamExists(name) ? name : std::string();
}

// The preview picture of a map file (a saved game or replay alike).
bool MapPreviewToMaterial(TScriptStringRef mapFile, TScriptStringRef material) {
  TXProject* project = BoundProject();
  TXBaseControl* root = ScriptGuiRoot();
  return Act<bool>(project, [&](TXProject& p) {
    const std::string name = ReadableFile(mapFile);
    if (name.empty() || !root) return false;
    std::unique_ptr<TStream> stream = CreateFileStream(name, fmOpenRead | fmShareDenyNone);
    if (!stream) return false;
    TKRTBitmap32 bitmap;
    if (!p.ReadMapSnapShot(stream.get(), bitmap)) return false;
    TKRTPicture picture;
    picture.SetPixels(bitmap.ToBitmap());
    return root->LoadPictureToMaterial(material.str(), picture);
  });
}

bool ImageToMaterial(TScriptStringRef imageFile, TScriptStringRef material) {
  return OnGuiRoot<bool>([&](TXBaseControl& r) {
    const std::string name = ReadableFile(imageFile);
    if (name.empty()) return false;
    TKRTPicture picture;
    if (!TKRTGraphicFormats::LoadPicture(name, &picture) || !picture.Graphic()) return false;
    return r.LoadPictureToMaterial(material.str(), picture);
  });
}

bool MiniMapToMaterial(TScriptStringRef material) {
  return OnGuiRoot<bool>([&](TXBaseControl& r) { return r.MiniMapTextureToMaterial(material.str()); });
}

// ---------------------------------------------------------------------------
// The GUI library's textures

TXMaterialLibraryInterface* GuiLibraryInterface(TXBaseControl& root) {
  TXButtonCollection* buttons = root.ButtonCollection();
  return buttons ? &buttons->MaterialLibraryInterface() : nullptr;
}

void LoadTextures() {
  OnGuiRoot([](TXBaseControl& r) {
    TXMaterialLibraryInterface* library = GuiLibraryInterface(r);
    GLScope gl;
    if (library && library->MaterialLibrary() && gl.Ready()) library->LoadTextures();
  });
}
void UnloadTextures() {
  OnGuiRoot([](TXBaseControl& r) {
    TXMaterialLibraryInterface* library = GuiLibraryInterface(r);
    GLScope gl;
    if (library && library->MaterialLibrary()) library->UnloadTextures();
  });
}
// Every texture with a GL name lets it go: the next use uploads the image
// again.
void ReloadTextures() {
  OnGuiRoot([](TXBaseControl& r) {
    TXMaterialLibraryInterface* library = GuiLibraryInterface(r);
    if (!library || !library->MaterialLibrary()) return;
    GLScope gl;
    for (int32_t i = library->CountMaterials(); i-- > 0;)
      if (TKRTLibMaterial* m = library->GetLibMaterial(i))
        if (m->Material().Texture().HasHandle()) m->Material().Texture().FreeHandle();
  });
}

// The material's texture side times its texture scale, uploaded first
// when it has no GL texture yet.
template <bool Width>
int32_t TextureSide(TScriptStringRef name) {
  return OnGuiRoot<int32_t>([&](TXBaseControl& r) -> int32_t {
    TXMaterialLibraryInterface* library = GuiLibraryInterface(r);
    TKRTMaterialLibrary* materials = library ? library->MaterialLibrary() : nullptr;
    TKRTLibMaterial* material = materials ? materials->Materials().FindByName(name.str()) : nullptr;
    if (!material) return 0;
    TKRTTexture& texture = material->Material().Texture();
    if (!texture.HasHandle()) {
      GLScope gl;
      if (gl.Ready()) texture.AcquireHandle();
    }
    // A material showing another texture (the minimap's) measures that one.
    const TKRTTexture* shown = texture.Image()->ReferencedTexture();
    if (!shown || !shown->HasHandle()) shown = &texture;
    return Width ? FloatRound(float(shown->TexWidth) * material->TextureScale.X())
                 : FloatRound(float(shown->TexHeight) * material->TextureScale.Y());
  });
}

const auto kRows = Places<gui_order::Images + 1>({
    Row<&CreateSnapShot>("procedure CreateSnapShot(aShowGUI: Boolean)"),
    Row<&CreateSnapShotExt>(
        "procedure CreateSnapShotExt(const showGUI : Boolean; const fileName : String; const w, h : Integer)"),
    Row<&LastSnapShotName>(" function GetLastCreateSnapShotFileName : String"),
    Row<&MapPreviewToMaterial>(
        " function LoadMapSnapShotToMaterial(const sMapFile: String; const sMaterial: String): Boolean"),
    Row<&ImageToMaterial>(" function LoadImageToMaterial(const sImageFile: String; const sMaterial: String): Boolean"),
    Row<&MiniMapToMaterial>(" function SetMinimapTextureToMaterial(const Material: String): Boolean"),
    Row<&LoadTextures>("procedure GUILoadTextures"),
    Row<&UnloadTextures>("procedure GUIUnloadTextures"),
    Row<&ReloadTextures>("procedure GUIReloadTextures"),
    Row<&TextureSide<true>>(" function GetGUITextureWidth(const libMaterialName : String) : Integer"),
    Row<&TextureSide<false>>(" function GetGUITextureHeight(const libMaterialName : String) : Integer"),
});
static_assert(std::size(kRows) == 11, "the screenshot and picture rows");

}  // namespace
}  // namespace gui_images

TApiTable GuiImageRows() { return gui_images::kRows; }

}  // namespace engine::scriptapi
