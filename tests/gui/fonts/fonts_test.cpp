// Font lists: bitmap font definitions with their glyphs, families resolved
// by name, the font material; wide fonts with their two sets of defaults,
// lookups by ID, the collection's default range, the system face found
// for a name, and font files that join only the program's own fonts.
#include <gtest/gtest.h>

#include <string>

#include "../../support/temp_folder.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "gui/fonts/fonts.h"
#include "platform/systemfonts.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "scene/text/bitmapfont.h"

using namespace engine;

namespace {

// A stream over a document's text.
struct FontListText {
  TMemoryStream stream;
  explicit FontListText(const std::string& text) {
    stream.WriteBuffer(text.data(), int64_t(text.size()));
    stream.SetPosition(0);
  }
};

const char* const kTwoFonts = R"(section.begin
   Name = Sans
   FontFile = sans.ttf
   HSpace = 2
   VSpace = 3
   CharHeight = 12
   MaxChar = 128
   Family : struct.begin
      bold : struct.begin
         FontName = SANS BOLD
         StyleName = b
      struct.end
      other : struct.begin
         FontName = Nowhere
         StyleName = x
      struct.end
   struct.end
   info : struct.begin
      65 : struct.begin
         Width = 7
         OffsX = 1
         OffsY = 2
         PixelW = 6
         PixelH = 9
         Rect : struct.begin
            Left = 0.125
            Top = 0.25
            Right = 0.375
            Bottom = 0.5
         struct.end
      struct.end
      66 : struct.begin
      struct.end
      A : struct.begin
         Width = 9
      struct.end
      200 : struct.begin
         Width = 5
      struct.end
   struct.end
section.end
section.begin
   Name = Sans Bold
   Material : struct.begin
      BlendingMode = bmAdditive
   struct.end
section.end
section.begin
section.end
)";

}  // namespace

TEST(GuiFonts, BitmapDefinitionsGlyphsAndFamilies) {
  TXFontCollection fonts;
  FontListText list(kTwoFonts);
  fonts.LoadFromStream(&list.stream);
  ASSERT_EQ(fonts.Count(), 3);
  const TXFontItem& sans = *fonts.GetItem(0);
  TKRTBitmapFont& font = *sans.Font();
  EXPECT_EQ(font.FontName, "Sans");
  EXPECT_EQ(sans.FontFile, "sans.ttf");
  EXPECT_EQ(font.HSpace(), 2);
  EXPECT_EQ(font.VSpace(), 3);
  EXPECT_EQ(font.CharHeight, 12);
  EXPECT_EQ(font.MaxChar(), 128);
  const TKRTCharInfo& a = *font.GetCharInfo(65);
  EXPECT_EQ(a.Width, 7);
  EXPECT_EQ(a.OffsX, 1);
  EXPECT_EQ(a.OffsY, 2);
  EXPECT_EQ(a.PixelW, 6);
  EXPECT_EQ(a.PixelH, 9);
  EXPECT_EQ(a.Rect.x, 0.125f);
  EXPECT_EQ(a.Rect.w, 0.5f);
  // An entry without keys gives zeros; one named by a letter or beyond
  // the slots is skipped.
  EXPECT_EQ(font.GetCharInfo(66)->Width, 0);
  EXPECT_EQ(font.GetCharInfo(200), nullptr);
  for (int32_t code = 0; code < font.MaxChar(); ++code) {
    if (code != 65) {
      EXPECT_NE(font.GetCharInfo(code)->Width, 9) << code;
    }
  }

  // The family: a name in other letter case finds the second font, an
  // unknown name the font itself.
  ASSERT_EQ(font.Family().Count(), 2);
  EXPECT_EQ(font.Family().Member(0).Font, fonts.GetItem(1)->Font());
  EXPECT_EQ(font.Family().Member(1).Font, &font);
  EXPECT_EQ(font.StyleFont("b"), fonts.GetItem(1)->Font());

  // A section without keys keeps the creation defaults.
  EXPECT_EQ(fonts.GetItem(2)->Name(), "DefaultName2");
  EXPECT_EQ(fonts.FindByName("sans bold"), fonts.GetItem(1));
  EXPECT_EQ(fonts.FindByName("Serif"), nullptr);
  // The material: what a definition sets, else transparent, nearest,
  // uncut and white.
  EXPECT_EQ(fonts.GetItem(1)->Font()->Material().BlendingMode(), bmAdditive);
  TKRTMaterial& m = fonts.GetItem(2)->Font()->Material();
  EXPECT_EQ(m.BlendingMode(), bmTransparency);
  EXPECT_EQ(m.FaceCulling(), fcNoCull);
  EXPECT_EQ(m.Texture().MagFilter(), maNearest);
  EXPECT_EQ(m.Texture().MinFilter(), miNearest);
  EXPECT_EQ(m.Texture().TextureMode(), tmModulate);
  EXPECT_FALSE(m.Texture().Disabled());
  const TVector4f white = m.FrontProperties().Diffuse.Color();
  EXPECT_TRUE(white.x == 1 && white.y == 1 && white.z == 1 && white.w == 1);

  // A copy, and a missing list file that changes nothing.
  TXFontCollection copy;
  copy.Assign(fonts);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.GetItem(0)->Font()->GetCharInfo(65)->Width, 7);
  EXPECT_NE(copy.GetItem(0)->Font(), &font);
  copy.LoadFromFile("no such fonts file.txt");
  EXPECT_EQ(copy.Count(), 3);
}

TEST(GuiFonts, WideFontsTakeDefinitionDefaultsAndTheCollectionsRange) {
  TXWideFontCollection fonts;
  TXWideFontItem& made = fonts.Add();
  EXPECT_EQ(made.ID, "0");
  EXPECT_EQ(made.CharacterRange, stcrAll);
  EXPECT_EQ(made.VSpace, 1);
  FontListText list(R"(section.begin
   FontName = Arial
   FontHeight = 14
   FontStyle.Bold = True
   CharacterRangeFirst = -1
   CharacterRangeLast = -1
section.end
section.begin
   ID = Title
   CharacterRange = 2
   AdjustH = 1
section.end
)");
  fonts.LoadFromStream(&list.stream);
  ASSERT_EQ(fonts.Count(), 2);
  TXWideFontItem& plain = *fonts.GetItem(0);
  EXPECT_EQ(plain.ID, "");
  EXPECT_EQ(plain.CharacterRange, stcrUnicode);
  EXPECT_EQ(plain.VSpace, 0);
  EXPECT_EQ(plain.FontStyle, TFontStyles(1u << fsBold));
  EXPECT_EQ(fonts.FindByID("0"), nullptr);
  EXPECT_EQ(fonts.FindByID("title"), fonts.GetItem(1));
  EXPECT_EQ(fonts.GetItem(1)->AdjustH, haCenter);

  // Negative range ends take the collection's at the first GetFont; later
  // changes do not reach a configured font.
  fonts.DefaultRangeFirst = 32;
  fonts.DefaultRangeLast = 0x4FF;
  EXPECT_TRUE(plain.SettingsChanged());
  TKRTSpaceText2D& font = plain.GetFont();
  EXPECT_FALSE(plain.SettingsChanged());
  EXPECT_EQ(font.CharacterRangeFirst(), 32);
  EXPECT_EQ(font.CharacterRangeLast(), 0x4FF);
  EXPECT_EQ(font.FontHeight(), 14);
  EXPECT_EQ(font.Font().Name(), "Arial");
  EXPECT_TRUE(font.IsWide());
  fonts.DefaultRangeFirst = 64;
  plain.FontHeight = 20;
  EXPECT_EQ(&plain.GetFont(), &font);
  EXPECT_EQ(font.CharacterRangeFirst(), 32);
  EXPECT_EQ(font.FontHeight(), 14);

  // "Arial" is drawn with its metric-compatible face.
  std::unique_ptr<platform::TSystemFont> face = platform::TSystemFont::Open(font.Font().Name(), false, false);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->FamilyName(), "Liberation Sans");

  TXWideFontCollection copy;
  copy.Assign(fonts);
  EXPECT_EQ(copy.GetItem(1)->ID, "Title");
  EXPECT_EQ(copy.DefaultRangeFirst, 64);
  EXPECT_EQ(copy.GetItem(0)->FontCollection(), &copy);
}

// Font files join the program's own fonts only from inside the game
// folder; a refused or missing one is logged once per name, a name given
// again in other letter case is not tried again.
TEST(GuiFonts, FontFilesAreTriedOncePerNameAndOnlyInsideTheGameFolder) {
  static test::TempFolder logFolder;
  LogSettings().LogFileEnabled = true;
  LogSettings().LogFileRoot = false;
  SetLogSaveFolderProvider([] { return logFolder.Path(); });
  TXWideFontCollection fonts;
  TXWideFontItem& item = fonts.Add();
  item.SetFontFile("fonts\\Missing.ttf");
  item.SetFontFile("FONTS\\missing.TTF");
  EXPECT_EQ(item.FontFile(), "fonts\\Missing.ttf");
  item.SetFontFile("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf");
  item.SetFontFile("..\\outside.ttf");
  const std::string logPath = LogFilePath();
  CloseLogFile();
  LogSettings().LogFileEnabled = false;
  const std::string log = test::ReadWholeFile(logPath);
  int lines = 0;
  for (size_t at = log.find("Can't load font file : "); at != std::string::npos;
       at = log.find("Can't load font file : ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 3) << log;
  EXPECT_NE(log.find("Can't load font file : /usr/share/fonts"), std::string::npos) << log;
}
