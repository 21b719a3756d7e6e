/*
 * Finds the splash picture through the project's resource configuration and shows it in a shaped
 * window. Show picks the configuration file, runs its on-load script, resolves the picture's name
 * through the locale tables, then loads the picture and turns its alpha into the window's shape. A
 * step that yields no picture ends quietly or with a log entry, and the start goes on without a
 * splash.
 */
#include "app/splash.h"

#include "app/mainform.h"
#include "app/startup.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "content/tables/texttables.h"
#include "render/materials/graphicformats.h"
#include "script/scripthost.h"
#include "script/symbols/handles.h"

namespace engine::app {

std::vector<platform::TPixelRect> SplashShapeFromAlpha(const TBitmapPixels& picture) {
  std::vector<platform::TPixelRect> shape;
  if (picture.BitsPerPixel != 32 || picture.Width <= 0 || picture.Height <= 0) return shape;
  // Keeps the shape from being empty even when every pixel is transparent, as an empty one stands
  // for the whole rectangle.
  shape.push_back({0, 0, 1, 1});
  const int32_t w = picture.Width;
  for (int32_t y = 0; y < picture.Height; ++y) {
    const uint8_t* row = picture.Pixels.data() + size_t(y) * size_t(picture.RowBytes());
    const auto opaque = [&](int32_t x) { return row[size_t(x) * 4 + 3] >= 128; };
    for (int32_t x = 0; x < w - 1;) {
      if (!opaque(x)) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < w - 1 && opaque(x)) ++x;
      // Left, top, right, bottom, with right and bottom exclusive. In a row 4 wide with pixels 1
      // to 3 opaque, x stops at 3 and the run is {1, y, 3, y + 1}.
      shape.push_back({start, y, x, y + 1});
    }
  }
  return shape;
}

void LoadResourceLocaleTables(const TKRTParserStruct& resource, TXLocaleTable& single, TXLocaleTableList& list) {
  const std::string dirPath = resource.ReadString("DirPath", "");
  const auto tableFile = [&](const char* name) {
    const std::string file = resource.ReadString(name, "");
    // DirPath and the name are joined as they stand, with no separator added between them.
    return file.empty() ? file : DataTreeFileName(dirPath + file, "The resource configuration");
  };
  if (const std::string file = tableFile("LocaleTableFileName"); !file.empty()) single.LoadFromFile(file);
  // The list keeps a pointer to single, so single must outlive every lookup made through the list.
  list.DefaultTable = &single;
  list.UseTags = true;
  if (const std::string file = tableFile("LocaleTableListFileName"); !file.empty()) list.LoadFromFile(file);
}

void RunResourceOnLoadScript(TKRTParserStruct& root) {
  const std::string script = root.ReadString("OnLoadScriptFileName", "");
  if (script.empty()) return;
  // The on-load script sees the configuration through IntRegister0.
  TXDMScript& host = DMScriptInstance();
  host.IntRegister0 = ScriptHandles().Register(&root);
  host.RunScriptFile(script);
  host.IntRegister0 = 0;
  // The handle is valid only for the script's run; root stays the caller's.
  ScriptHandles().Unregister(&root);
}

std::string HelloScreenFileNameFor(const TKRTParserStruct& resource) {
  const TKRTParserStruct* key = resource.FindPath("HelloScreenLocale");
  if (!key) return kDefaultHelloScreenFile;
  TXLocaleTable single;
  TXLocaleTableList list;
  LoadResourceLocaleTables(resource, single, list);
  const std::string value = key->HasValue() ? key->Value : "";
  if (value.find(';') != std::string::npos) {
    const std::vector<std::string> fields = DelimiterStrings(value, ';', '"');
    // "menu;splash" looks up key splash in table menu, and "menu" followed by a bare semicolon
    // gives an empty key. A value without a semicolon goes whole to the single table.
    if (!fields.empty()) return list.GetTableText(fields[0], fields.size() > 1 ? fields[1] : "", true);
  }
  return single.GetText(value);
}

void TFormHelloScreen::Show() {
  // The resource configuration as the main window will read it.
  const TShellProjectKeys keys = ReadShellProjectKeys(samplegame::kProjectFile);
  std::string file = keys.ResourceFile;
  if (!keys.SaveToGameRoot && !file.empty()) {
    // Only the file's name is kept, so the user's copy lies directly in the save folder.
    const std::string saved = GetSaveDirectory() + ExtractFileName(file);
    if (DiskFileExists(saved)) file = saved;
  }
  TKRTParserEx resource;
  if (!file.empty()) resource.LoadFromFile(file);
  if (resource.SectionCount() > 0) {
    TKRTParserStruct& root = *resource.GetSection(0);
    // Runs before the name is looked up, because the script can reach root by its handle and
    // change the keys read next.
    RunResourceOnLoadScript(root);
    HelloScreenFileName = HelloScreenFileNameFor(root);
  }
  // An empty name is a valid answer of the locale text and means no splash.
  if (HelloScreenFileName.empty() || !FileStreamExists(HelloScreenFileName)) return;
  TKRTPicture picture;
  try {
    if (!TKRTGraphicFormats::LoadPicture(HelloScreenFileName, &picture) || !picture.Graphic()) return;
  } catch (const std::exception& e) {
    LogError("The splash picture " + HelloScreenFileName + " cannot be read: " + e.what());
    return;
  }
  const TBitmapPixels& pixels = picture.Graphic()->Pixels;
  std::string error;
  window_ = platform::TSplashWindow::Create(pixels.Width, pixels.Height, pixels.BitsPerPixel, pixels.Pixels.data(),
                                            SplashShapeFromAlpha(pixels), &error);
  if (!window_) LogError(error);
}

}  // namespace engine::app
