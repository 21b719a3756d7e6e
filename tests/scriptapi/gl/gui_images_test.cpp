// Screenshots and pictures from GUI scripts on the sample game drawn into an
// offscreen viewer: the file holds the frame glReadPixels reads (with or
// without the GUI), cut or enlarged; pictures from image files and map
// previews put into GUI materials; the GUI library's textures uploaded,
// freed and renewed; texture sizes measured through the scene buffer's
// context; and the minimap's live image drawn again when asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../gui_fixture.h"
#include "base/files/fileio.h"
#include "content/materialinterface.h"
#include "gui/controls/button.h"
#include "gui/minimap/minimap.h"
#include "read_bmp.h"
#include "render/context/context.h"
#include "render/images/bitmap32.h"
#include "render/materials/graphicformats.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scriptapi/gui/images.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// A 32-bit TGA of w x h pixels of one colour (b, g, r, a), rows from the
// bottom.
std::string Tga(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // uncompressed true colour
  bytes[12] = char(w & 0xFF), bytes[13] = char(w >> 8);
  bytes[14] = char(h & 0xFF), bytes[15] = char(h >> 8);
  bytes[16] = 32;
  bytes[17] = 8;  // alpha bits
  for (int i = 0; i < w * h; ++i) bytes += {char(b), char(g), char(r), char(a)};
  return bytes;
}

using test::ReadBmp;

class GuiImages : public test::GuiScripts {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::GuiScripts::SetUp();
    scriptapi::SetScreenshotClock([] { return scriptapi::TScreenshotTime{2024, 5, 17, 14, 30, 5}; });
    project->Viewer().SetWidth(320);
    project->Viewer().SetHeight(240);
    buffer = project->Viewer().Buffer();
    ASSERT_NE(buffer, nullptr);
    // The first frame makes the buffer's rendering context.
    project->Viewer().Render();
    library = &root->ButtonCollection()->MaterialLibraryInterface();
    ASSERT_NE(library->MaterialLibrary(), nullptr);
  }
  void TearDown() override {
    scriptapi::SetScreenshotClock(nullptr);
    test::GuiScripts::TearDown();
  }
  // A button in its down look at (40, 30), 96 x 32.
  void PlaceButton() {
    AddGuiState("Place",
                "var b: Integer;"
                "b := AddNewElementTop('sample.button', 'ok', 0);"
                "SetGUIElementAlign(b, 'halLeft', 'valTop');"
                "SetGUIElementPosition(b, 40, 30);"
                "SetGUIElementCurrentProperty(b, 'DownProperty');"
                "SetGUIBaseControlVisible(True);");
    Lines("GUIExecuteState('Place');");
  }
  // The frame as glReadPixels reads it now, the GUI shown or not.
  TBitmapPixels Capture(bool gui) {
    const bool was = root->Visible();
    root->SetVisible(gui);
    TBitmapPixels frame = buffer->CaptureBitmap();
    root->SetVisible(was);
    return frame;
  }
  std::string Last() { return Str("GetLastCreateSnapShotFileName"); }
  // The materials with pictures of their own (not the ones showing
  // another texture, as the sample's "minimap_view" does), and how many of
  // their textures have a GL name.
  std::vector<TKRTTexture*> OwnTextures() const {
    std::vector<TKRTTexture*> own;
    for (int32_t i = 0; i < library->CountMaterials(); ++i) {
      TKRTTexture& texture = library->GetLibMaterial(i)->Material().Texture();
      if (!texture.Image()->ReferencedTexture()) own.push_back(&texture);
    }
    return own;
  }
  int TexturesWithGLNames() const {
    int n = 0;
    for (TKRTTexture* texture : OwnTextures()) n += texture->HasHandle();
    return n;
  }
  TKRTSceneBuffer* buffer = nullptr;
  TXMaterialLibraryInterface* library = nullptr;
};

TEST_F(GuiImages, AShotIsTheFrameGLReadsWithOrWithoutTheGui) {
  PlaceButton();
  Lines("CreateSnapShot(True);");
  const TBitmapPixels withGui = ReadBmp(Last());
  Lines("CreateSnapShot(False);");
  const TBitmapPixels withoutGui = ReadBmp(Last());
  EXPECT_TRUE(root->Visible());
  const TBitmapPixels frameWith = Capture(true), frameWithout = Capture(false);
  ASSERT_EQ(withGui.Width, 320);
  ASSERT_EQ(withGui.Height, 240);
  ASSERT_EQ(withGui.BitsPerPixel, 32);
  EXPECT_TRUE(withGui.Pixels == frameWith.Pixels) << "the file holds the frame read back";
  EXPECT_TRUE(withoutGui.Pixels == frameWithout.Pixels) << "the file holds the frame drawn without the GUI";
  // The button's face differs between the two.
  const size_t face = size_t((30 + 16) * 320 + 40 + 48) * 4;
  EXPECT_NE(std::vector<uint8_t>(&withGui.Pixels[face], &withGui.Pixels[face] + 3),
            std::vector<uint8_t>(&withoutGui.Pixels[face], &withoutGui.Pixels[face] + 3));
}

// The cut keeps the upper-left part of the frame; beyond the frame the
// picture is transparent black.
TEST_F(GuiImages, CutsKeepTheUpperLeftPartAndEnlargedAreasAreClear) {
  PlaceButton();
  const TBitmapPixels frame = Capture(true);
  const struct {
    int w, h;
    int width, height;
  } cases[] = {{0, 0, 320, 240}, {0, 100, 320, 240}, {320, 200, 320, 200}, {100, 50, 100, 50}, {400, 300, 400, 300}};
  for (const auto& c : cases) {
    Lines("CreateSnapShotExt(True, 'cut.bmp', " + S(c.w) + ", " + S(c.h) + ");");
    const TBitmapPixels shot = ReadBmp(GetSaveDirectory() + "cut.bmp");
    ASSERT_EQ(shot.Width, c.width) << c.w << " x " << c.h;
    ASSERT_EQ(shot.Height, c.height) << c.w << " x " << c.h;
    int differ = 0, clear = 0, beyond = 0;
    for (int y = 0; y < shot.Height; ++y)
      for (int x = 0; x < shot.Width; ++x) {
        const uint8_t* p = &shot.Pixels[size_t(y * shot.Width + x) * 4];
        if (x < frame.Width && y < frame.Height) {
          if (std::memcmp(p, &frame.Pixels[size_t(y * frame.Width + x) * 4], 4) != 0) ++differ;
        } else {
          ++beyond;
          if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) ++clear;
        }
      }
    EXPECT_EQ(differ, 0) << c.w << " x " << c.h;
    EXPECT_EQ(clear, beyond) << c.w << " x " << c.h;
  }
}

// ---------------------------------------------------------------------------
// Pictures in GUI materials

TEST_F(GuiImages, TextureSizesAreMeasuredThroughTheSceneBuffersContext) {
  const std::string file = GetSaveDirectory() + "wide.tga";
  fs::create_directories(GetSaveDirectory());
  test::WriteWholeFile(file, Tga(256, 64, 10, 20, 30));
  TKRTLibMaterial* wide = library->AddMaterial("wide", file);
  ASSERT_NE(wide, nullptr);
  wide->TextureScale.SetX(0.5f);
  wide->TextureScale.SetY(0.25f);
  ASSERT_FALSE(wide->Material().Texture().HasHandle());
  ASSERT_EQ(GLGetCurrentContext(), nullptr);
  EXPECT_EQ(Int("GetGUITextureWidth('wide')"), 128);
  EXPECT_EQ(Int("GetGUITextureHeight('wide')"), 16);
  EXPECT_TRUE(wide->Material().Texture().HasHandle()) << "uploaded for the answer";
  EXPECT_EQ(GLGetCurrentContext(), nullptr) << "the context made current for it is released";
  EXPECT_EQ(Int("GetGUITextureWidth('Wide')"), 0) << "material names are exact";
}

TEST_F(GuiImages, LoadUnloadAndReloadSetTheGuiLibrarysGLTextures) {
  const int32_t materials = library->CountMaterials(), own = int32_t(OwnTextures().size());
  ASSERT_GT(own, 3);
  Lines("GUIUnloadTextures;");
  EXPECT_EQ(TexturesWithGLNames(), 0);
  for (int32_t i = 0; i < materials; ++i) EXPECT_FALSE(library->GetLibMaterial(i)->Requested());
  Lines("GUILoadTextures;");
  EXPECT_EQ(TexturesWithGLNames(), own);
  for (int32_t i = 0; i < materials; ++i) EXPECT_TRUE(library->GetLibMaterial(i)->Requested());
  Lines("GUIReloadTextures;");
  EXPECT_EQ(TexturesWithGLNames(), 0) << "renewed at their next use";
  EXPECT_TRUE(library->GetLibMaterial(0)->Requested());
  Lines("GUILoadTextures;");
  EXPECT_EQ(TexturesWithGLNames(), own);
  EXPECT_NE(library->GetLibMaterial(0)->Material().Texture().Handle().Name(), 0u);
}

TEST_F(GuiImages, PicturesFromImageFilesAndMapPreviewsGoIntoMaterials) {
  fs::create_directories(GetSaveDirectory());
  test::WriteWholeFile(GetSaveDirectory() + "pic.tga", Tga(8, 4, 0, 0, 255));
  TKRTLibMaterial* banner = library->MaterialLibrary()->Materials().FindByName("banner");
  ASSERT_NE(banner, nullptr);
  TKRTTexture& texture = banner->Material().Texture();
  EXPECT_EQ(Str("BoolToStr(LoadImageToMaterial('pic.tga', 'banner'))"), "True");
  ASSERT_EQ(texture.ImageClassName(), "TKRTPersistentImage");
  auto* image = dynamic_cast<TKRTPersistentImage*>(texture.Image());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Picture().Width(), 8);
  EXPECT_EQ(image->Picture().Height(), 4);
  EXPECT_EQ(Str("BoolToStr(LoadImageToMaterial('pic.tga', 'nomaterial'))"), "False");
  EXPECT_EQ(Str("BoolToStr(LoadImageToMaterial('missing.tga', 'banner'))"), "False");
  EXPECT_EQ(image->Picture().Width(), 8);

  // A saved game with a preview, and one without.
  project->SnapShotBitmap().SetWidth(16);
  project->SnapShotBitmap().SetHeight(12);
  ASSERT_TRUE(project->SaveGameMapFile(GetSaveDirectory() + "with.map"));
  project->SnapShotBitmap().SetWidth(0);
  project->SnapShotBitmap().SetHeight(0);
  ASSERT_TRUE(project->SaveGameMapFile(GetSaveDirectory() + "without.map"));
  EXPECT_EQ(Str("BoolToStr(LoadMapSnapShotToMaterial('without.map', 'banner'))"), "False");
  EXPECT_EQ(image->Picture().Width(), 8) << "the material keeps its picture";
  EXPECT_EQ(Str("BoolToStr(LoadMapSnapShotToMaterial('with.map', 'banner'))"), "True");
  EXPECT_EQ(image->Picture().Width(), 16);
  EXPECT_EQ(image->Picture().Height(), 12);
  EXPECT_EQ(Str("BoolToStr(LoadMapSnapShotToMaterial('pic.tga', 'banner'))"), "False") << "no map";
  EXPECT_EQ(Str("BoolToStr(LoadMapSnapShotToMaterial('with.map', 'nomaterial'))"), "False");
  EXPECT_EQ(Str("BoolToStr(LoadMapSnapShotToMaterial('..\\with.map', 'banner'))"), "False");
}

// A preview whose picture claims more than its file holds is refused before
// anything is allocated for it.
TEST_F(GuiImages, AMapPreviewLargerThanItsFileIsRefused) {
  project->SnapShotBitmap().SetWidth(16);
  project->SnapShotBitmap().SetHeight(12);
  fs::create_directories(GetSaveDirectory());
  ASSERT_TRUE(project->SaveGameMapFile(GetSaveDirectory() + "with.map"));
  std::string bytes = test::ReadWholeFile(GetSaveDirectory() + "with.map");
  const size_t at = bytes.find("BM");
  ASSERT_NE(at, std::string::npos);
  // Header fields (offset in the picture, value), and the file cut short
  // after the picture's header (cut).
  const struct {
    size_t offset;
    uint32_t value;
    bool cut;
  } damages[] = {{18, 4097, false},       {22, uint32_t(-5000), false},
                 {18, 0x7FFFFFFF, false}, {10, 0x7FFFFFF0, false},
                 {28, 16, false},         {0, 0, true}};
  for (const auto& d : damages) {
    std::string broken = d.cut ? bytes.substr(0, at + 64) : bytes;
    if (!d.cut)
      for (int i = 0; i < 4; ++i) broken[at + d.offset + size_t(i)] = char((d.value >> (8 * i)) & 0xFF);
    test::WriteWholeFile(GetSaveDirectory() + "broken.map", broken);
    EXPECT_EQ(Str("BoolToStr(LoadMapSnapShotToMaterial('broken.map', 'banner'))"), "False") << d.offset;
  }
}

TEST_F(GuiImages, TheMiniMapsLiveImageShowsInAMaterialAndIsDrawnAgainWhenAsked) {
  auto* miniMap = dynamic_cast<TXMiniMap*>(root->MiniMap());
  ASSERT_NE(miniMap, nullptr);
  Capture(true);
  Frame(0.02);
  ASSERT_TRUE(miniMap->Changed);
  EXPECT_EQ(Str("BoolToStr(SetMinimapTextureToMaterial('banner'))"), "True");
  EXPECT_EQ(Str("BoolToStr(SetMinimapTextureToMaterial('nomaterial'))"), "False");
  TKRTTexture& texture = library->MaterialLibrary()->Materials().FindByName("banner")->Material().Texture();
  ASSERT_EQ(texture.ImageClassName(), "TKRTRefTextureImage");
  EXPECT_EQ(dynamic_cast<TKRTRefTextureImage*>(texture.Image())->ReferencedImage, miniMap->ShownTextureImage());

  Lines("GUIMiniMapSaveToBitmap('one.bmp');");
  const TBitmapPixels one = ReadBmp(GetSaveDirectory() + "one.bmp");
  // The terrain goes: the image stays as it was until an update is asked
  // for, and the next frame step draws it again.
  const int renders = miniMap->TopViewRenders;
  Lines("SetTerrainVisible(False);");
  Frame(0.02);
  Lines("GUIMiniMapSaveToBitmap('two.bmp');");
  EXPECT_EQ(miniMap->TopViewRenders, renders);
  EXPECT_TRUE(ReadBmp(GetSaveDirectory() + "two.bmp").Pixels == one.Pixels);
  Lines("GUIMiniMapUpdate();");
  Frame(0.02);
  EXPECT_EQ(miniMap->TopViewRenders, renders + 1);
  Lines("GUIMiniMapSaveToBitmap('three.bmp');");
  const TBitmapPixels three = ReadBmp(GetSaveDirectory() + "three.bmp");
  ASSERT_EQ(three.Pixels.size(), one.Pixels.size());
  EXPECT_FALSE(three.Pixels == one.Pixels);
  Lines("SetTerrainVisible(True);");
}

TEST_F(GuiImages, TextureSizeSettersMakeTheRenderTextureAgain) {
  auto* miniMap = dynamic_cast<TXMiniMap*>(root->MiniMap());
  ASSERT_NE(miniMap, nullptr);
  Frame(0.02);
  Lines("SetGUIMiniMapTextureSize(128, 64); GUIMiniMapUpdate();");
  Frame(0.02);
  TKRTTexture& texture = miniMap->Material().Texture();
  EXPECT_EQ(texture.TexWidth, 128);
  EXPECT_EQ(texture.TexHeight, 64);
  Lines("GUIMiniMapSaveToBitmap('small.bmp');");
  const TBitmapPixels small = ReadBmp(GetSaveDirectory() + "small.bmp");
  EXPECT_EQ(small.Width, 128);
  EXPECT_EQ(small.Height, 64);
  int lit = 0;
  for (size_t i = 0; i < small.Pixels.size(); i += 4)
    lit += small.Pixels[i] + small.Pixels[i + 1] + small.Pixels[i + 2] > 0;
  EXPECT_GT(lit, 128 * 64 / 2) << "the map is drawn into the new texture";
}

// The custom skin: a material from a text file's first section, a texture
// from an image file whose reader the extension picks (DDS in any case).
TEST_F(GuiImages, TheCustomSkinComesFromATextFileAndAnImageFile) {
  auto* miniMap = dynamic_cast<TXMiniMap*>(root->MiniMap());
  ASSERT_NE(miniMap, nullptr);
  const std::string save = GetSaveDirectory();
  fs::create_directories(save);
  test::WriteWholeFile(save + "skin.txt",
                       "section.begin\n   Material : struct.begin\n      FrontProperties : struct.begin\n"
                       "         Diffuse : struct.begin\n            Red = 0.25\n            Green = 0.5\n"
                       "            Blue = 0.75\n            Alpha = 1\n         struct.end\n      struct.end\n"
                       "   struct.end\nsection.end\n");
  Lines("GUIMiniMapLoadCustomMaterialFromTextFile('skin.txt'); SetGUIMiniMapUseCustomMaterial(True);");
  const TVector4f diffuse = miniMap->CustomMaterial().FrontProperties().Diffuse.Color();
  EXPECT_EQ(diffuse.x, 0.25f);
  EXPECT_EQ(diffuse.z, 0.75f);

  test::WriteWholeFile(save + "skin.tga", Tga(4, 4, 0, 255, 0));
  test::WriteWholeFile(save + "skin.DdS", "not a DDS file");
  const struct {
    const char* file;
    const char* imageClass;
    bool disabled;
  } cases[] = {{"skin.tga", "TKRTPicFileImage", false},
               {"skin.DdS", "TKRTDDSImage", false},
               {"missing.tga", "TKRTDDSImage", true},
               {"..\\skin.tga", "TKRTDDSImage", true}};
  TKRTTexture& texture = miniMap->CustomMaterial().Texture();
  for (const auto& c : cases) {
    Lines(std::string("GUIMiniMapLoadCustomTextureFromImageFile('") + c.file + "');");
    EXPECT_EQ(texture.ImageClassName(), c.imageClass) << c.file;
    EXPECT_EQ(texture.Disabled(), c.disabled) << c.file;
  }
  // The material the GUI shows is the custom one while it is used.
  EXPECT_EQ(miniMap->ShownTextureImage(), texture.Image());
}

}  // namespace
