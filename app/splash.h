// The splash: the picture shown while the project loads, in a borderless
// window centred on the screen whose shape follows the picture's alpha.
// The picture is ".\data\images\helloscreen.bmp" unless the resource
// configuration's "HelloScreenLocale" names a locale text that holds
// another file name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shellroles.h"
#include "platform/splashwindow.h"

namespace engine {
class TKRTParserStruct;
class TXLocaleTable;
class TXLocaleTableList;
struct TBitmapPixels;
}  // namespace engine

namespace engine::app {

inline constexpr const char* kDefaultHelloScreenFile = ".\\data\\images\\helloscreen.bmp";

// The window's shape from a 32-bit picture: the pixel (0, 0), then per row
// every run of pixels of alpha 128 or more, the row's last pixel never
// included. Empty for a 24-bit picture, which keeps the whole rectangle.
std::vector<platform::TPixelRect> SplashShapeFromAlpha(const TBitmapPixels& picture);

// The resource configuration's locale tables: "LocaleTableFileName" into
// single, "LocaleTableListFileName" into list (single its default table,
// includes expanded), both below its "DirPath".
void LoadResourceLocaleTables(const TKRTParserStruct& resource, TXLocaleTable& single, TXLocaleTableList& list);
// Runs the resource configuration's "OnLoadScriptFileName" once, with
// IntRegister0 naming root while it runs.
void RunResourceOnLoadScript(TKRTParserStruct& root);

// The splash picture's file for a resource configuration's root: without
// "HelloScreenLocale" the default; "table;key" is the table list's text for
// them (includes expanded), another value the single locale table's text
// for the whole value as key (which may be empty: no splash). The tables
// are the configuration's "LocaleTableFileName" and
// "LocaleTableListFileName" below its "DirPath".
std::string HelloScreenFileNameFor(const TKRTParserStruct& resource);

class TFormHelloScreen : public IXSplashWindow {
 public:
  // Reads the project file's resource configuration (the user's copy in
  // the save folder without SaveToGameRoot), runs its on-load script,
  // finds the picture and shows it; nothing when it cannot be opened.
  void Show() override;

  std::string HelloScreenFileName = kDefaultHelloScreenFile;
  // The window while shown; nullptr when there is no picture.
  const platform::TSplashWindow* Window() const { return window_.get(); }

 private:
  std::unique_ptr<platform::TSplashWindow> window_;
};

}  // namespace engine::app
