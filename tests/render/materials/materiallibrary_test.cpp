// Material libraries end to end on real OpenGL: a library file inside a pack
// archive naming TGA, DDS, JPEG and BMP images, each material drawn on a
// quad and read back; the binary library stream; the library's naming and
// path rules.
#include "render/materials/materiallibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "../../support/pak_writer.h"
#include "../../support/temp_folder.h"
#include "../gl_fixture.h"
#include "base/files/fileio.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

std::string Fixture(const std::string& name) { return ReadWholeFile(std::string(ENGINE_TEST_DATA) + "/" + name); }

struct RGB {
  int r, g, b;
};

class MaterialLibraryGL : public GLTest {
 protected:
  // Identity matrices make the quad corners at -1 and 1 meet the window edges, so any pixel of the
  // 64x64 viewport lies on the quad. Lighting and the depth test are switched off so that neither
  // changes or rejects the colours read back.
  void SetUp() override {
    MakeContext(64, 64);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // The render context only points at the cache; both are members of the fixture, so they live
    // through the whole test body.
    rc.StateCache = &cache;
  }
  // Fixture members are destroyed only after TearDown returns. The library is therefore released
  // by hand here, so its materials and textures go before the base fixture tears down.
  void TearDown() override {
    library.reset();
    GLTest::TearDown();
  }
  // Draws a full-window quad with the library material; the texture's top
  // row ends at the window's top.
  void DrawWith(TKRTLibMaterial& m) {
    // Cleared to black, so a quad that fails to draw reads back as 0, 0, 0 and misses any expected
    // colour that is not black.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    m.BindForRender(rc);
    glBegin(GL_QUADS);
    // The texture coordinate must come before its vertex, because glVertex picks up the current
    // one. t = 0 is at the bottom edge and t = 1 at the top.
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    m.UnbindAfterRender(rc);
  }
  // glReadPixels counts y from the bottom of the window: in these tests y = 48 samples the upper
  // half and y = 16 the lower half. Alpha is read but dropped.
  RGB Pixel(int x, int y) {
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  TKRTStateCache cache;
  TRenderContextInfo rc;
  std::unique_ptr<TKRTMaterialLibrary> library = std::make_unique<TKRTMaterialLibrary>();
};

// The checks are non-fatal, so one wrong channel still lets the other channels and the remaining
// materials be reported.
void ExpectNear(RGB got, RGB want, int tolerance, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

// Seven sections that each exercise a loader rule. "Rle" names "Later" as its second texture
// before that section appears, "Raw" uses the word NULL for no second texture, and the last
// section has no Name. dxt1.DDS and photo.JPG differ in case from the lower-case archive entries,
// so the lookup has to ignore case.
const char* LibraryText = R"(section.begin
  Material : struct.begin
    Name = Raw
    Texture.Image = raw.tga
    Texture.texturemode = tmReplace
    Texture2Name = NULL
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Rle
    Texture.Image = rle.tga
    Texture.texturemode = tmModulate
    FrontProperties.Diffuse : struct.begin
      Red = 1
      Green = 1
      Blue = 1
    struct.end
    Texture2Name = Later
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Dxt1
    Texture.Image = dxt1.DDS
    Texture.texturemode = tmReplace
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Dxt5
    Texture.Image = dxt5.dds
    Texture.texturemode = tmReplace
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Later
    Texture.Image = photo.JPG
    Texture.texturemode = tmReplace
    Tag = 7
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Second
    Texture.Image = second.bmp
    Texture.texturemode = tmReplace
  struct.end
section.end
section.begin
  Material : struct.begin
    Texture.Image = nameless.tga
  struct.end
section.end
)";

}  // namespace

TEST_F(MaterialLibraryGL, LibraryInPackArchiveDrawsEveryImageFormat) {
  TempFolder folder;
  WritePak(folder / "content.pak", {{".\\mats\\lib.txt", LibraryText},
                                    {".\\tex\\raw.tga", Fixture("raw.tga")},
                                    {".\\tex\\rle.tga", Fixture("rle.tga"), true},
                                    {".\\tex\\dxt1.dds", Fixture("dxt1.dds")},
                                    {".\\tex\\dxt5.dds", Fixture("dxt5.dds")},
                                    {".\\tex\\photo.jpg", Fixture("photo.jpg")}});
  std::filesystem::create_directories(folder / "disk");
  // The stream is a temporary, so it is closed and the file complete at the end of this statement,
  // before the library looks for it. This image is not in the archive, which forces the search on
  // to the second texture folder.
  std::ofstream(folder / "disk/second.bmp", std::ios::binary) << Fixture("second.bmp");
  TKRTApplicationFileIO io;
  // Mounting has to come before LoadFromFile: mats\lib.txt exists only inside the archive, not on
  // disk.
  io.MountPakFolder(folder.Path(), false);

  // The first folder has no trailing backslash, a blank piece in between.
  library->SetTexturePaths(folder.Path() + "tex; ;" + folder.Path() + "disk\\");
  // Three pieces go in and two come out: the blank one is dropped, the first gains its missing
  // backslash and the second keeps the one it has.
  ASSERT_EQ(library->TexturePathList().size(), 2u);
  EXPECT_EQ(library->TexturePathList()[0], folder.Path() + "tex\\");
  EXPECT_EQ(library->TexturePathList()[1], folder.Path() + "disk\\");

  library->LoadFromFile(folder.Path() + "mats\\lib.txt");
  TKRTLibMaterials& mats = library->Materials();
  ASSERT_EQ(mats.Count(), 6);  // the section without a name is skipped
  // "Later" was made as a placeholder by "Rle" and filled by its own section.
  EXPECT_EQ(mats.GetItems(2)->Name(), "Later");
  // The tag comes from the section itself, which shows that it filled the placeholder at index 2,
  // right after "Rle", instead of adding another material at the end.
  EXPECT_EQ(mats.GetItems(2)->Tag, 7);
  EXPECT_EQ(mats.GetItems(1)->Texture2Name(), "Later");
  // The text NULL is read as an empty name, not as a material called "NULL".
  EXPECT_EQ(mats.GetItems(0)->Texture2Name(), "");
  EXPECT_FALSE(mats.GetItems(2)->Requested());

  // The tolerance follows the format. A full 5-bit channel widened without bit replication gives
  // 31 * 8 = 248, which is 7 short of 255 and so within 8. JPEG is lossy and gets 12, while the
  // uncompressed images get 2.
  struct Case {
    const char* name;
    RGB top, bottom;
    int tolerance;
  } cases[] = {
      {"Raw", {255, 0, 0}, {0, 255, 0}, 2},
      // DDS rows are stored top first and sent as they are, so the file's
      // first row lands at t = 0 (5:6:5 colours without bit replication).
      {"Dxt1", {0, 255, 0}, {255, 0, 255}, 8},
      {"Dxt5", {255, 0, 0}, {0, 255, 255}, 8},
      {"Later", {255, 255, 255}, {0, 0, 0}, 12},    // JPEG
      {"Second", {128, 128, 128}, {0, 0, 255}, 2},  // found in the second folder only
  };
  for (const auto& c : cases) {
    TKRTLibMaterial* m = library->FindLibMaterial(c.name);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_TRUE(m->Material().Texture().Enabled()) << c.name;
    DrawWith(*m);
    ExpectNear(Pixel(32, 48), c.top, c.tolerance, std::string(c.name) + " top");
    ExpectNear(Pixel(32, 16), c.bottom, c.tolerance, std::string(c.name) + " bottom");
  }
  EXPECT_EQ(library->FindLibMaterial("Dxt1")->Material().Texture().ImageClassName(), "TKRTDDSImage");
  EXPECT_EQ(library->FindLibMaterial("Raw")->Material().Texture().ImageClassName(), "TKRTPicFileImage");

  // "Rle" modulates with a white diffuse colour and binds "Later" on unit 1.
  TKRTLibMaterial* rle = library->FindLibMaterial("Rle");
  EXPECT_EQ(rle->Material().FrontProperties().Diffuse.Color().w, 1.0f);  // kept: no Alpha key
  // With the second texture gone, only the Rle image is left to be modulated. White times a texel
  // leaves the texel unchanged, so the image's own colours are expected below.
  rle->SetTexture2Name("");
  DrawWith(*rle);
  ExpectNear(Pixel(32, 48), {255, 255, 0}, 2, "Rle top");
  ExpectNear(Pixel(32, 16), {0, 0, 255}, 2, "Rle bottom");
}

TEST_F(MaterialLibraryGL, CompressedUploadAndCpuDecodeAgree) {
  if (!GLCaps.EXT_texture_compression_s3tc || !GLCaps.ARB_texture_compression) GTEST_SKIP() << "no S3TC";
  for (const char* file : {"dxt1.dds", "dxt5.dds"}) {
    TKRTTexture texture;
    // The class name has to be set first: it decides the type of the object Image() returns, and
    // the static_cast below relies on it being a TKRTDDSImage.
    texture.SetImageClassName("TKRTDDSImage");
    texture.SetMinFilter(miLinear);
    texture.SetDisabled(false);
    static_cast<TKRTDDSImage*>(texture.Image())->SetDDSFileName(std::string(ENGINE_TEST_DATA) + "/" + file);
    glBindTexture(GL_TEXTURE_2D, texture.AcquireHandle());
    // Sized for an 8x8 image at four bytes per pixel, 256 bytes; glGetTexImage writes the whole
    // level without knowing the buffer's size, so larger fixtures need a larger array.
    uint8_t gpu[8 * 8 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gpu);
    // The driver's decode of the compressed level against ours.
    TKRTBitmap32* cpu = texture.Image()->GetBitmap32(GL_TEXTURE_2D);
    ASSERT_NE(cpu, nullptr) << file;
    ASSERT_EQ(cpu->Width(), 8);
    // The two decoders may round the 5:6:5 endpoints and the blended colours differently, so bytes
    // are compared with a tolerance instead of exactly.
    for (int i = 0; i < 8 * 8 * 4; ++i) ASSERT_NEAR(int(gpu[i]), int(cpu->Data()[i]), 8) << file << " byte " << i;
  }
}

TEST_F(MaterialLibraryGL, BinaryStreamRoundTrips) {
  TBitmapPixels px;
  px.Width = 2, px.Height = 2, px.BitsPerPixel = 24;
  // Two rows of two 3-byte pixels make 12 bytes. They all differ, so a swapped channel or row
  // would show up in the comparison after reading.
  px.Pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TKRTLibMaterial* a = library->AddTextureMaterialFromBitmap("Pic", px);
  // Fractions such as 0.25 and 0.125 are exact in binary floating point, which is why the values
  // can be compared with EXPECT_EQ later.
  a->Material().FrontProperties().Diffuse.SetColor({0.5f, 0.25f, 0.125f, 0.75f});
  a->Material().FrontProperties().SetShininess(64);
  a->Material().BackProperties().SetPolygonMode(pmLines);
  a->Material().SetBlendingMode(bmAdditive);
  // Material options are a bit set, so the enum value is used as a bit position.
  a->Material().SetMaterialOptions(1 << moNoLighting);
  a->TextureOffset.SetXYZWSilently(0.5f, 0.25f, 0, 0);
  a->TextureScale.SetXYZWSilently(2, 3, 1, 0);
  // "Plain" does not exist yet; it is added a few lines below. The reference is held by name, so
  // the order does not matter.
  a->SetTexture2Name("Plain");
  TKRTTextureExItem* item = a->Material().TextureEx().Add();
  item->SetTextureIndex(2);
  item->Texture().AssignPixels(px);
  item->Texture().SetDisabled(false);
  TKRTLibMaterial* b = library->Materials().AddItem();
  b->SetName("Plain");

  TMemoryStream stream;
  library->WriteToStream(stream);
  TKRTMaterialLibrary copy;
  // Writing leaves the position at the end of the stream, so it must be rewound before reading.
  stream.Seek(0, TSeekOrigin::soBeginning);
  copy.ReadFromStream(stream);
  ASSERT_EQ(copy.Materials().Count(), 2);
  TKRTLibMaterial* a2 = copy.Materials().GetItems(0);
  EXPECT_EQ(a2->Name(), "Pic");
  // The image has to come back as its stored class, not just as some image, before its picture can
  // be compared.
  auto* img = dynamic_cast<TKRTPersistentImage*>(a2->Material().Texture().Image());
  ASSERT_NE(img, nullptr);
  ASSERT_NE(img->Picture().Graphic(), nullptr);
  EXPECT_EQ(img->Picture().Graphic()->Pixels.Pixels, px.Pixels);
  EXPECT_EQ(a2->Material().FrontProperties().Diffuse.Color().y, 0.25f);
  EXPECT_EQ(a2->Material().FrontProperties().Shininess(), 64);
  EXPECT_EQ(a2->Material().BackProperties().PolygonMode(), pmLines);
  EXPECT_EQ(a2->Material().BlendingMode(), bmAdditive);
  EXPECT_EQ(a2->Material().MaterialOptions(), 1 << moNoLighting);
  EXPECT_EQ(a2->TextureScale.Y(), 3.0f);
  EXPECT_FALSE(a2->TextureMatrixIsIdentity());
  // Column 3 holds the translation. It is the plain offset 0.5, not 0.5 * 2, so the scale does not
  // multiply the offset.
  EXPECT_EQ(a2->TextureMatrix()[3].x, 0.5f);
  EXPECT_EQ(a2->Texture2Name(), "Plain");
  ASSERT_EQ(a2->Material().TextureEx().Count(), 1);
  EXPECT_EQ(a2->Material().TextureEx().Items(0)->TextureIndex(), 2);
  EXPECT_TRUE(a2->Material().TextureEx().Items(0)->Texture().Enabled());
  EXPECT_EQ(copy.Materials().GetItems(1)->Name(), "Plain");

  // Damaged streams: a version outside 0..2, a huge material count, a cut.
  TMemoryStream bad;
  TBinaryWriter w(bad);
  // The stream starts with its version number; 3 is the first value above the accepted range.
  w.WriteIntValue(3);
  bad.Seek(0, TSeekOrigin::soBeginning);
  EXPECT_THROW(copy.ReadFromStream(bad), EFilerException);
  TMemoryStream huge;
  TBinaryWriter hw(huge);
  hw.WriteIntValue(2);
  // A valid version followed by a count of 1073741824 and no data: the read has to fail with an
  // exception.
  hw.WriteIntValue(1 << 30);
  huge.Seek(0, TSeekOrigin::soBeginning);
  EXPECT_THROW(copy.ReadFromStream(huge), Exception);
  EXPECT_EQ(copy.Materials().Count(), 2);  // nothing stored was lost
  TMemoryStream cut;
  // The first half of a good stream starts with a valid header, so the failure comes from running
  // out of data later on.
  cut.WriteBuffer(stream.Memory(), int32_t(stream.Size() / 2));
  cut.Seek(0, TSeekOrigin::soBeginning);
  EXPECT_THROW(copy.ReadFromStream(cut), Exception);
}

TEST(MaterialLibrary, NamesHashesAndLookups) {
  EXPECT_EQ(LibMaterialNameHash("ab"), 300u);
  TKRTMaterialLibrary lib;
  EXPECT_EQ(lib.Materials().AddItem()->Name(), "LibMaterial");
  EXPECT_EQ(lib.Materials().AddItem()->Name(), "LibMaterial1");
  TKRTLibMaterial* m = lib.Materials().AddItem();
  m->SetName("LibMaterial");                               // taken: made unique
  // The third item already carries a generated name. "LibMaterial" and "LibMaterial1" belong to
  // the others and number 2 is its own, so the search stops at 3.
  EXPECT_EQ(m->Name(), "LibMaterial3");                    // its own name counts as taken
  EXPECT_EQ(lib.FindLibMaterial("libmaterial"), nullptr);  // case-sensitive
  EXPECT_EQ(lib.Materials().IndexOfName("LibMaterial1"), 1);

  // A material linked to a library material follows it and drops the link
  // when it goes.
  TKRTMaterial user;
  user.RegUserEnabled = true;
  // The library is set before the name, so that there is a list in which the name can be found.
  user.SetMaterialLibrary(&lib);
  user.SetLibMaterialName("LibMaterial1");
  EXPECT_EQ(user.LibMaterial(), lib.Materials().GetItems(1));
  lib.Materials().Delete(1);
  EXPECT_EQ(user.LibMaterial(), nullptr);

  // A missing file leaves no materials.
  lib.LoadFromFile("/nonexistent/lib.txt");
  // Two materials were left after the Delete above. Loading drops them even though the file cannot
  // be opened, and it does not throw.
  EXPECT_EQ(lib.Materials().Count(), 0);
}
