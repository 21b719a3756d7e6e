// The splash: its shape from the picture's alpha, the picture's file from
// the locale tables, and the window shown while the project loads.
#include "app/splash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../support/temp_folder.h"
#include "../app_fixture.h"
#include "base/files/fileio.h"
#include "platform/display.h"
#include "render/materials/graphicformats.h"
#include "script/varstack.h"

namespace engine::app {
namespace {

using platform::TPixelRect;
using test::TempFolder;
using test::WriteWholeFile;

// A w x h picture of one colour; alpha(x, y) gives each pixel's alpha (32
// bits) or nothing (24 bits).
TBitmapPixels SplashPicture(int32_t w, int32_t h, int32_t bits, uint32_t rgb, uint8_t (*alpha)(int32_t, int32_t)) {
  TBitmapPixels p;
  p.Width = w;
  p.Height = h;
  p.BitsPerPixel = bits;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      p.Pixels.push_back(uint8_t(rgb));
      p.Pixels.push_back(uint8_t(rgb >> 8));
      p.Pixels.push_back(uint8_t(rgb >> 16));
      if (bits == 32) p.Pixels.push_back(alpha(x, y));
    }
  return p;
}

uint8_t Opaque(int32_t, int32_t) { return 255; }
// Row 0: clear, opaque 1..2, clear at 3 (127), opaque 4..5 (128, and the
// row's last pixel). Row 1: clear.
uint8_t Holes(int32_t x, int32_t y) {
  if (y == 1 || x == 0) return 0;
  if (x == 3) return 127;
  return x == 4 ? 128 : 200;
}

TEST(Splash, TheShapeTakesRunsOfHalfAlphaWithoutTheRowsLastPixel) {
  struct Case {
    const char* name;
    TBitmapPixels picture;
    std::vector<TPixelRect> shape;
  };
  for (const Case& c : {
           Case{"fully opaque", SplashPicture(5, 2, 32, 0, Opaque), {{0, 0, 1, 1}, {0, 0, 4, 1}, {0, 1, 4, 2}}},
           Case{"runs and holes", SplashPicture(6, 2, 32, 0, Holes), {{0, 0, 1, 1}, {1, 0, 3, 1}, {4, 0, 5, 1}}},
           Case{"one column", SplashPicture(1, 3, 32, 0, Opaque), {{0, 0, 1, 1}}},
           Case{"24 bits keep the rectangle", SplashPicture(5, 2, 24, 0, nullptr), {}},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplashShapeFromAlpha(c.picture), c.shape);
  }
}

// A game folder with a single locale table, a list of one language table,
// a project file naming a resource configuration, and a splash picture.
struct SplashFolder : ::testing::Test {
  TempFolder folder;
  std::filesystem::path previous = std::filesystem::current_path();
  void SetUp() override {
    std::filesystem::current_path(folder.Path());
    test::WriteLocaleTableFile(folder / "data/locale/main.loc",
                               {{"Splash", ".\\data\\images\\splash.bmp"}, {"Base", "images"}});
    test::WriteLocaleTableFile(folder / "data/locale/english.loc",
                               {{"Splash", ".\\data\\%include(Base)%\\english.bmp"}});
    WriteWholeFile(folder / "data/locale/languages.txt",
                   "section.begin\r\n   [*] : struct.begin\r\n      FileName = data\\locale\\english.loc\r\n"
                   "      ID = English\r\n   struct.end\r\nsection.end\r\n");
    WriteWholeFile(folder / "data/projects/project.main.prj",
                   "section.begin\r\n   SaveToGameRoot = True\r\n   Resource : struct.begin\r\n"
                   "      LoadFromFile = data\\resources\\splash.res\r\n   struct.end\r\nsection.end\r\n");
  }
  void TearDown() override { std::filesystem::current_path(previous); }
  void WriteResource(const std::string& helloScreenLocale) {
    WriteWholeFile(folder / "data/resources/splash.res",
                   "section.begin\r\n   DirPath = .\\data\\\r\n   LocaleTableFileName = locale\\main.loc\r\n"
                   "   LocaleTableListFileName = locale\\languages.txt\r\n" +
                       (helloScreenLocale.empty() ? "" : "   HelloScreenLocale = " + helloScreenLocale + "\r\n") +
                       "section.end\r\n");
  }
  void WritePicture(const std::string& file, const TBitmapPixels& pixels) {
    std::filesystem::create_directories(std::filesystem::path(folder / file).parent_path());
    std::unique_ptr<TStream> stream = CreateFileStream(folder / file, fmCreate);
    ASSERT_TRUE(stream);
    SaveBitmapFile(pixels, *stream);
  }
};

TEST_F(SplashFolder, ThePicturesFileComesFromTheLocaleTables) {
  struct Case {
    const char* key;  // "" : no HelloScreenLocale
    const char* file;
  };
  for (const Case& c : {Case{"", kDefaultHelloScreenFile}, Case{"Splash", ".\\data\\images\\splash.bmp"},
                        Case{"Missing", ""}, Case{"English;Splash", ".\\data\\images\\english.bmp"},
                        Case{"\"English\";Splash", ".\\data\\images\\english.bmp"}, Case{"German;Splash", ""}}) {
    SCOPED_TRACE(c.key);
    WriteResource(c.key);
    TKRTParserEx resource;
    ASSERT_TRUE(resource.LoadFromFile("data\\resources\\splash.res"));
    EXPECT_EQ(HelloScreenFileNameFor(*resource.GetSection(0)), c.file);
  }
}

// The window takes the picture's size, centred on the screen, borderless;
// the offscreen driver has no shaped windows, so it is a plain rectangle.
TEST_F(SplashFolder, TheSplashShowsThePictureCentredAndGoesWithTheObject) {
  WriteResource("Splash");
  WritePicture("data/images/splash.bmp", SplashPicture(40, 30, 32, 0x3366CC, Opaque));
  {
    TFormHelloScreen splash;
    splash.Show();
    EXPECT_EQ(splash.HelloScreenFileName, ".\\data\\images\\splash.bmp");
    const platform::TSplashWindow* window = splash.Window();
    ASSERT_NE(window, nullptr);
    const platform::TDisplayMode desktop = platform::DesktopDisplayMode();
    EXPECT_EQ(window->Width(), 40);
    EXPECT_EQ(window->Height(), 30);
    EXPECT_EQ(window->Left(), desktop.Width / 2 - 20);
    EXPECT_EQ(window->Top(), desktop.Height / 2 - 15);
    EXPECT_TRUE(window->Borderless());
    EXPECT_TRUE(window->Visible());
    EXPECT_FALSE(window->Shaped());
    EXPECT_EQ(window->PixelAt(20, 15), 0x3366CCu);
  }
  // No picture, or a key that names none: no window, and the start goes on.
  for (const char* key : {"Missing", "English;Splash"}) {
    SCOPED_TRACE(key);
    WriteResource(key);
    TFormHelloScreen splash;
    splash.Show();
    EXPECT_EQ(splash.Window(), nullptr);
  }
}

}  // namespace
}  // namespace engine::app
