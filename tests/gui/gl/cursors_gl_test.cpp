// Mouse cursors on SDL's offscreen driver (which makes no colour pointers,
// so the cursor table's choice is what the tests see): the cursor list
// makes system pointers from a ".CUR" file and from a picture's alpha (none
// for an index of 0 or less, none for a damaged file), loads the textures,
// finds cursors by index and name; the cursor layer shows the index as the
// system pointer or as a sprite drawn at the pointer (pixels), and hides
// both for an index no cursor has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "../../support/temp_folder.h"
#include "../cursors/curbytes.h"
#include "base/classes/classes.h"
#include "gui/cursors/curfile.h"
#include "gui/cursors/cursors.h"
#include "platform/cursors.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

namespace {

// An uncompressed 32-bit TGA, top row first, of one colour (0xAARRGGBB)
// but for the pixel at (1, 0), which is transparent with a hole.
std::string CursorTga(int width, int height, uint32_t colour, bool hole = true) {
  std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  test::PutLE(out, uint32_t(width), 2);
  test::PutLE(out, uint32_t(height), 2);
  out.push_back(32);
  out.push_back(8 | 0x20);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) test::PutLE(out, hole && x == 1 && y == 0 ? 0 : colour, 4);
  return test::AsText(out);
}

// An 8 x 8 arrow-like cursor file with its hot spot at (1, 2).
std::string ArrowCur() {
  test::CurImage image;
  image.Width = image.Height = 8;
  image.HotX = 1, image.HotY = 2;
  image.Pixel = [](int, int) { return 0xFFFFFFFFu; };
  return test::AsText(test::CurFileBytes({image}));
}

class CursorFiles {
 public:
  CursorFiles() {
    test::WriteWholeFile(folder / "arrow.CUR", ArrowCur());
    test::WriteWholeFile(folder / "hand.tga", CursorTga(6, 5, 0xFF2040A0));
    test::WriteWholeFile(folder / "red.tga", CursorTga(4, 4, 0xFFFF0000, false));
    test::WriteWholeFile(folder / "broken.cur", "\0\0\2\0\1\0");
  }
  // The list: Arrow (3), Hand (4), Zero (0), Again (3), a damaged one (5).
  std::string List(bool useIcons) const {
    const std::string material =
        "      TextureMaterial : struct.begin\n"
        "         Texture.TextureMode = tmReplace\n"
        "         MaterialOptions : struct.begin\n"
        "            moNoLighting = True\n"
        "         struct.end\n"
        "      struct.end\n";
    return "section.begin\n   UseIconCursors = " + std::string(useIcons ? "True" : "False") +
           "\n   Cursors : struct.begin\n"
           "   a : struct.begin\n      Name = Arrow\n      Index = 3\n      CurWidth = 8\n      CurHeight = 6\n"
           "      FileIcon = " +
           folder / "arrow.CUR" + "\n      FileTexture = " + folder / "red.tga" + "\n" + material +
           "   struct.end\n"
           "   b : struct.begin\n      Name = Hand\n      Index = 4\n      SpotX = 2\n      SpotY = 1\n"
           "      FileIcon = " +
           folder / "hand.tga" +
           "\n   struct.end\n"
           "   c : struct.begin\n      Name = Zero\n      Index = 0\n"
           "      FileIcon = " +
           folder / "arrow.CUR" + "\n      FileTexture = " + folder / "red.tga" + "\n" +
           "   struct.end\n"
           "   d : struct.begin\n      Name = Again\n      Index = 3\n   struct.end\n"
           "   e : struct.begin\n      Index = 5\n      FileIcon = " +
           folder / "broken.cur" +
           "\n   struct.end\n"
           "   struct.end\nsection.end\n";
  }
  std::string WriteList(bool useIcons) const {
    test::WriteWholeFile(folder / "cursors.txt", List(useIcons));
    return folder / "cursors.txt";
  }
  test::TempFolder folder;
};

}  // namespace

TEST(Cursors, TheListMakesSystemPointersAndTextures) {
  CursorFiles files;
  TXCursorsCollection cursors;
  cursors.LoadFromFile(files.folder / "missing.txt");
  EXPECT_TRUE(cursors.FileName.empty());
  cursors.LoadFromFile(files.WriteList(false));
  EXPECT_EQ(cursors.FileName, files.folder / "cursors.txt");
  EXPECT_FALSE(cursors.UseIconCursors);
  ASSERT_EQ(cursors.Count(), 5);

  TXCursorItem* arrow = cursors.FindByIndex(3);  // the first of the two
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->Name, "Arrow");
  EXPECT_EQ(cursors.FindByName("hAND"), cursors.GetItem(1));
  EXPECT_EQ(cursors.GetItem(4)->Name, "DefaultName4");
  EXPECT_EQ(cursors.FindByName("nobody"), nullptr);
  EXPECT_EQ(cursors.FindByIndex(9), nullptr);

  // The table holds the pointers made; index 0 and the damaged file have
  // none.
  ASSERT_NE(arrow->SystemCursor(), nullptr);
  EXPECT_EQ(platform::CursorSlot(3), arrow->SystemCursor());
  ASSERT_NE(cursors.GetItem(1)->SystemCursor(), nullptr);
  EXPECT_EQ(platform::CursorSlot(4), cursors.GetItem(1)->SystemCursor());
  const TXCursorItem* zero = cursors.FindByName("Zero");
  EXPECT_EQ(zero->SystemCursor(), nullptr);
  EXPECT_EQ(platform::CursorSlot(0), nullptr);
  EXPECT_EQ(cursors.GetItem(4)->SystemCursor(), nullptr);
  EXPECT_EQ(platform::CursorSlot(5), nullptr);

  // Textures load whatever the index; each item has a material of its own.
  for (const TXCursorItem* item : {static_cast<const TXCursorItem*>(arrow), zero}) {
    TKRTTexture& texture = item->Material()->Material().Texture();
    EXPECT_TRUE(texture.Enabled());
    EXPECT_EQ(texture.Image()->GetWidth(), 4);
  }
  EXPECT_NE(arrow->Material(), zero->Material());
  EXPECT_EQ(cursors.MaterialLibrary().Materials().FindByName(arrow->Material()->Name()), arrow->Material());

  // The pictures: a cursor file keeps its own hot spot, whatever the case
  // of its extension; another picture gives its alpha and the spot asked.
  const platform::TCursorPicture cur = LoadCursorPicture(files.folder / "arrow.CUR", 5, 5);
  EXPECT_EQ(cur.HotX, 1);
  EXPECT_EQ(cur.HotY, 2);
  const platform::TCursorPicture hand = LoadCursorPicture(files.folder / "hand.tga", 2, 1);
  ASSERT_EQ(hand.Width, 6);
  ASSERT_EQ(hand.Height, 5);
  EXPECT_EQ(hand.HotX, 2);
  EXPECT_EQ(hand.HotY, 1);
  EXPECT_EQ(std::vector<uint8_t>(hand.Rgba.begin(), hand.Rgba.begin() + 8),
            (std::vector<uint8_t>{0x20, 0x40, 0xA0, 0xFF, 0, 0, 0, 0}));
  test::WriteWholeFile(files.folder / "big.tga", CursorTga(300, 2, 0xFFFFFFFF));
  EXPECT_THROW(LoadCursorPicture(files.folder / "big.tga", 0, 0), ECursorFile);

  // Pictures whose parts do not agree make no pointer.
  const auto picture = [](int32_t w, int32_t h, int32_t hx, int32_t hy, size_t bytes) {
    platform::TCursorPicture p;
    p.Width = w, p.Height = h, p.HotX = hx, p.HotY = hy;
    p.Rgba.assign(bytes, 255);
    return p;
  };
  EXPECT_NE(platform::TSystemCursor::Create(picture(2, 2, 1, 1, 16)), nullptr);
  for (const platform::TCursorPicture& bad :
       {picture(0, 2, 0, 0, 0), picture(2, 2, 0, 0, 15), picture(2, 2, 2, 0, 16), picture(2, 2, 0, -1, 16)})
    EXPECT_EQ(platform::TSystemCursor::Create(bad), nullptr);

  // A copy makes pointers of its own; emptying a list takes its pointers
  // out of the table.
  TXCursorsCollection copy;
  copy.Assign(cursors);
  ASSERT_EQ(copy.Count(), 5);
  EXPECT_EQ(copy.GetItem(0)->Cursor, 3);
  EXPECT_NE(copy.GetItem(0)->SystemCursor(), nullptr);
  EXPECT_EQ(platform::CursorSlot(3), copy.GetItem(0)->SystemCursor());
  copy.Clear();
  cursors.Clear();
  EXPECT_EQ(platform::CursorSlot(3), nullptr);
  EXPECT_EQ(platform::CursorSlot(4), nullptr);
}

TEST(Cursors, TheLayerShowsTheIndexAsPointerOrSprite) {
  CursorFiles files;
  auto cursors = std::make_unique<TXCursorsCollection>();
  cursors->LoadFromFile(files.WriteList(true));
  TXViewer viewer;
  TXCursorLayer layer;
  // Nothing happens without a viewer and a list.
  layer.SetCursorIndex(3);
  EXPECT_EQ(layer.SystemCursor(), 0);
  layer.SetViewer(&viewer);
  layer.SetCursors(cursors.get());

  // Icon cursors: the window shows the slot, the sprite hides.
  EXPECT_EQ(layer.SystemCursor(), 3);
  EXPECT_EQ(platform::ShownCursorSlot(), 3);
  EXPECT_TRUE(platform::SystemPointerVisible());
  EXPECT_FALSE(layer.Visible());
  layer.SetCursorVisible(false);
  EXPECT_EQ(layer.SystemCursor(), -1);
  EXPECT_FALSE(platform::SystemPointerVisible());
  layer.SetCursorVisible(true);
  layer.SetCursorIndex(4);
  EXPECT_EQ(platform::ShownCursorSlot(), 4);
  EXPECT_TRUE(platform::SystemPointerVisible());

  // The same index refreshes nothing; Refresh switches to the sprite.
  cursors->UseIconCursors = false;
  layer.SetCursorIndex(4);
  EXPECT_EQ(layer.SystemCursor(), 4);
  layer.SetCursorIndex(3);
  EXPECT_EQ(layer.SystemCursor(), -1);
  EXPECT_EQ(platform::ShownCursorSlot(), -1);
  EXPECT_FALSE(platform::SystemPointerVisible());
  EXPECT_TRUE(layer.Visible());
  EXPECT_EQ(layer.Material().LibMaterial(), cursors->FindByIndex(3)->Material());
  EXPECT_EQ(layer.Width(), 8);
  EXPECT_EQ(layer.Height(), 6);

  // An index no cursor has: neither pointer nor sprite.
  layer.SetCursorIndex(7);
  EXPECT_FALSE(layer.Visible());
  EXPECT_EQ(layer.SystemCursor(), -1);
  EXPECT_EQ(layer.Material().LibMaterial(), nullptr);
  layer.SetCursorIndex(0);  // Zero has a texture but no system pointer
  EXPECT_TRUE(layer.Visible());
  layer.SetCursorVisible(false);
  EXPECT_FALSE(layer.Visible());

  // Back to icon cursors by Refresh alone.
  layer.SetCursorVisible(true);
  cursors->UseIconCursors = true;
  layer.SetCursorIndex(3);
  EXPECT_EQ(platform::ShownCursorSlot(), 3);
  EXPECT_TRUE(platform::SystemPointerVisible());
  EXPECT_FALSE(layer.Visible());

  // The list goes first: the layer lets it go.
  cursors.reset();
  EXPECT_EQ(layer.Cursors(), nullptr);
  EXPECT_EQ(layer.Material().LibMaterial(), nullptr);
  layer.Refresh();
}

using CursorLayerGL = test::OrthoGLTest;

TEST_F(CursorLayerGL, TheTextureCursorIsDrawnAtThePointer) {
  CursorFiles files;
  TXCursorsCollection cursors;
  cursors.LoadFromFile(files.WriteList(false));
  TXViewer viewer;
  ctx.RenderDPI = 96;  // as every engine render sets it
  auto* layer = scene.ObjectRoot().CreateChild<TXCursorLayer>();
  layer->SetViewer(&viewer);
  layer->SetCursors(&cursors);
  layer->SetCursorIndex(3);
  const auto litAt = [&](int32_t x, int32_t y) {
    layer->SetCursorPosition(x, y);
    return Lit(Frame(), [](const uint8_t* p) { EXPECT_EQ(p[0], 255) << int(p[1]) << "," << int(p[2]); });
  };
  // 8 x 6 pixels centred on the pointer (rows counted from the bottom).
  LitArea a = litAt(10, 12);
  EXPECT_EQ(a.count, 48);
  EXPECT_EQ(a.x0, 6);
  EXPECT_EQ(a.x1, 14);
  EXPECT_EQ(a.y0, 32 - 15);
  EXPECT_EQ(a.y1, 32 - 9);
  a = litAt(20, 20);
  EXPECT_EQ(a.x0, 16);
  EXPECT_EQ(a.y0, 32 - 23);
  // Hidden with the cursor, and for an index without a cursor.
  layer->SetCursorVisible(false);
  EXPECT_EQ(litAt(20, 20).count, 0);
  layer->SetCursorVisible(true);
  layer->SetCursorIndex(7);
  EXPECT_EQ(litAt(20, 20).count, 0);
}
