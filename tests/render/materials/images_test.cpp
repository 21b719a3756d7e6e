// Picture formats, DDS blocks, texture images and textures: decoders on
// hand-made bytes (bounds on damaged headers included), the format
// registry, and textures uploaded on real OpenGL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "../../support/temp_folder.h"
#include "../gl_fixture.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/dds.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "render/materials/tga_internal.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

std::string TgaHeader(int type, int w, int h, int depth, int desc, int colorMap = 0) {
  std::string s(18, '\0');
  s[1] = char(colorMap), s[2] = char(type);
  s[12] = char(w), s[13] = char(w >> 8), s[14] = char(h), s[15] = char(h >> 8);
  s[16] = char(depth), s[17] = char(desc);
  return s;
}

TBitmapPixels LoadTga(const std::string& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
  m.Seek(0, TSeekOrigin::soBeginning);
  TTGAImage img;
  img.LoadFromStream(m);
  return img.Pixels;
}

std::string Px(uint8_t b, uint8_t g, uint8_t r) { return std::string{char(b), char(g), char(r)}; }

std::string DdsFile(const char* fourCC, uint32_t w, uint32_t h, uint32_t linear, uint32_t mips,
                    const std::string& data) {
  std::string s(128, '\0');
  auto put = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[size_t(at + i)] = char(v >> (8 * i));
  };
  std::memcpy(&s[0], "DDS ", 4);
  put(12, h), put(16, w), put(20, linear), put(28, mips), put(80, 4), put(108, 0x1000);
  std::memcpy(&s[84], fourCC, 4);
  return s + data;
}

void LoadDds(TDDSImage32& dds, const std::string& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
  m.Seek(0, TSeekOrigin::soBeginning);
  dds.LoadFromStream(&m);
}

void LoadGraphic(TKRTGraphic&& graphic, const std::string& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
  m.Seek(0, TSeekOrigin::soBeginning);
  graphic.LoadFromStream(m);
}

// A grey arithmetic-coded JPEG made by the library.
std::string ArithmeticJpeg(int side) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(side), c.image_height = JDIMENSION(side);
  c.input_components = 1, c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  c.arith_code = TRUE;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) row[size_t(x)] = JSAMPLE((x * 37 + y * 91) & 255);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  jpeg_destroy_compress(&c);
  return bytes;
}

}  // namespace

TEST(TGAImages, RowOrderRunsAndErrors) {
  // Descriptor 0 stores the bottom row first; $20 the top row first.
  const std::string rows = Px(1, 1, 1) + Px(2, 2, 2) + Px(3, 3, 3) + Px(4, 4, 4);
  EXPECT_EQ(LoadTga(TgaHeader(2, 2, 2, 24, 0) + rows).Pixels[0], 3);
  EXPECT_EQ(LoadTga(TgaHeader(2, 2, 2, 24, 0x20) + rows).Pixels[0], 1);

  // $83 repeats one pixel 4 times; $02 copies three pixels.
  TBitmapPixels rle =
      LoadTga(TgaHeader(10, 7, 1, 24, 0x20) + "\x83" + Px(9, 9, 9) + "\x02" + Px(1, 2, 3) + Px(4, 5, 6) + Px(7, 8, 9));
  std::string want = Px(9, 9, 9) + Px(9, 9, 9) + Px(9, 9, 9) + Px(9, 9, 9) + Px(1, 2, 3) + Px(4, 5, 6) + Px(7, 8, 9);
  EXPECT_EQ(std::string(rle.Pixels.begin(), rle.Pixels.end()), want);

  // Packets running past the image stay inside it.
  TBitmapPixels over = LoadTga(TgaHeader(10, 2, 1, 24, 0) + "\xFF" + Px(5, 5, 5) + "\x7F" + std::string(128 * 3, 'x'));
  EXPECT_EQ(over.Pixels.size(), 6u);

  struct Bad {
    std::string bytes, message;
  } bad[] = {{TgaHeader(2, 2, 2, 24, 0, 1), "ColorMapped TGA unsupported"},
             {TgaHeader(2, 2, 2, 16, 0), "Unsupported TGA ImageType"},
             {TgaHeader(3, 2, 2, 24, 0), "Unsupported TGA ImageType 3"},
             {TgaHeader(2, 60000, 60000, 32, 0), "TGA image too large"},
             {TgaHeader(2, 16000, 16000, 32, 0), "TGA image too large"},  // pixel count
             {TgaHeader(2, 0, 5, 24, 0), "TGA image has no pixels"},
             {TgaHeader(10, 5, 0, 24, 0), "TGA image has no pixels"},
             // A run packet stands for 128 pixels at most: 16384 x 4096
             // pixels need more than 5 bytes.
             {TgaHeader(10, 16384, 4096, 32, 0) + "\xFF" + Px(1, 2, 3) + "\x04", "TGA image data too short"},
             // Data that ends before the last pixel, raw and run-length.
             {TgaHeader(2, 2, 2, 24, 0) + rows.substr(0, 11), "TGA image data too short"},
             {TgaHeader(10, 7, 1, 24, 0) + "\x83" + Px(9, 9, 9) + "\x02" + Px(1, 2, 3), "TGA image data too short"}};
  for (const auto& b : bad) {
    try {
      LoadTga(b.bytes);
      ADD_FAILURE() << b.message;
    } catch (const ETGAException& e) {
      EXPECT_EQ(std::string(e.what()), b.message);
    }
  }

  // Saving then loading a 32-bit bitmap keeps the pixels.
  TTGAImage img;
  img.Pixels.Width = 2, img.Pixels.Height = 2, img.Pixels.BitsPerPixel = 32;
  for (int i = 0; i < 16; ++i) img.Pixels.Pixels.push_back(uint8_t(i * 13));
  TMemoryStream m;
  img.SaveToStream(m);
  EXPECT_EQ(LoadTga(std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()))).Pixels,
            img.Pixels.Pixels);
}

TEST(GraphicFormats, HeadersBeyondTheirDataAreRefused) {
  auto load = [](TKRTGraphic&& graphic, const std::string& bytes) {
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    m.Seek(0, TSeekOrigin::soBeginning);
    graphic.LoadFromStream(m);
  };
  // A bitmap 1 pixel wide and -2^31 rows high (top-down).
  std::string bmp(58, '\0');
  bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[18] = 1, bmp[25] = char(0x80), bmp[28] = 24;
  EXPECT_THROW(load(TKRTBitmapGraphic(), bmp), EInvalidGraphic);

  // The fixture photo claiming 8192 x 8192 pixels in its 164 bytes.
  std::string jpeg = ReadWholeFile(std::string(ENGINE_TEST_DATA) + "/photo.jpg");
  size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = jpeg[sof + 7] = char(0x20), jpeg[sof + 6] = jpeg[sof + 8] = 0;
  try {
    load(TKRTJPEGGraphic(), jpeg);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()), "JPEG error: JPEG image larger than its data");
  }
}

TEST(GraphicFormats, DamagedDataIsRefused) {
  // A 32768 x 32768 bitmap at 32 bits: more pixels than any picture.
  std::string bmp(58, '\0');
  bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[19] = bmp[23] = char(0x80), bmp[28] = 32;
  try {
    LoadGraphic(TKRTBitmapGraphic(), bmp);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()), "Bitmap image too large");
  }

  // The fixture photo: 16 x 16 grey pixels, its scan 4 bytes before the
  // end marker. Cut inside the scan, a marker inside the scan, scan bytes
  // that are no Huffman code.
  const std::string jpeg = ReadWholeFile(std::string(ENGINE_TEST_DATA) + "/photo.jpg");
  const size_t end = jpeg.rfind("\xFF\xD9");
  ASSERT_EQ(end, jpeg.size() - 2);
  EXPECT_NO_THROW(LoadGraphic(TKRTJPEGGraphic(), jpeg));
  // A cut arithmetic-coded picture claiming 15121 x 2059 pixels: no floor
  // of bytes per pixel holds for that coding, the cut does.
  std::string arithmetic = ArithmeticJpeg(64);
  const size_t sof = arithmetic.find("\xFF\xC9");
  ASSERT_NE(sof, std::string::npos);
  arithmetic[sof + 5] = char(2059 >> 8), arithmetic[sof + 6] = char(2059 & 255);
  arithmetic[sof + 7] = char(15121 >> 8), arithmetic[sof + 8] = char(15121 & 255);
  arithmetic.resize(arithmetic.find("\xFF\xDA") + 40);
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {jpeg.substr(0, end - 2), "Premature end of JPEG file"},
      {jpeg.substr(0, end - 2) + "\xFF\xD9", "Corrupt JPEG data: premature end of data segment"},
      {jpeg.substr(0, end - 4) + "\xFE\xFE\xFE\xFE\xFF\xD9", "Corrupt JPEG data: bad Huffman code"},
      {arithmetic, "Premature end of JPEG file"},
  };
  for (const Case& c : cases) {
    try {
      LoadGraphic(TKRTJPEGGraphic(), c.bytes);
      ADD_FAILURE() << c.message;
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), "JPEG error: " + c.message);
    }
  }
  // The whole arithmetic-coded picture loads.
  EXPECT_NO_THROW(LoadGraphic(TKRTJPEGGraphic(), ArithmeticJpeg(64)));
}

TEST(DDSImages, DecodersAndHeaders) {
  // DXT1 with 0x0000 <= 0xFFFF: c2 the plain mean, c3 transparent.
  const uint8_t block[8] = {0, 0, 0xFF, 0xFF, 0xFE, 0, 0, 0};  // pixel 0 index 2, pixel 1 index 3
  uint8_t px[4 * 4 * 4];
  DecodeDXT1(block, 8, px, 4, 4);
  EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{124, 126, 124, 255}));
  EXPECT_EQ(px[7], 0);

  // A 6 x 6 DXT5 image: 2 x 2 blocks, the outer halves clipped.
  std::vector<uint8_t> blocks(4 * 16, 0);
  for (int b = 0; b < 4; ++b) blocks[size_t(b) * 16] = uint8_t(10 * (b + 1));  // alpha0, index 0 everywhere
  uint8_t six[6 * 6 * 4];
  DecodeDXT5(blocks.data(), blocks.size(), six, 6, 6);
  EXPECT_EQ(six[(5 * 6 + 5) * 4 + 3], 40);  // bottom-right pixel, block 3
  EXPECT_EQ(six[(0 * 6 + 4) * 4 + 3], 20);

  struct Bad {
    std::string bytes, message;
  } bad[] = {
      {"XXXX" + std::string(124, '\0'), "Invalid DDS file"},
      {DdsFile("DXT2", 4, 4, 8, 0, ""), "Unsupported compression type: DXT2"},
      {DdsFile("DXT1", 4, 4, 0, 0, ""), "Invalid DDS file : dwPitchOrLinearSize is Null"},
      {DdsFile("DXT1", 1 << 20, 4, 8, 0, ""), "Invalid DDS file : size out of range"},
  };
  for (const auto& b : bad) {
    TDDSImage32 dds;
    try {
      LoadDds(dds, b.bytes);
      ADD_FAILURE() << b.message;
    } catch (const EDDSException& e) {
      EXPECT_EQ(std::string(e.what()), b.message);
    }
    EXPECT_FALSE(dds.HasData());
  }

  // Data shorter than the top level is refused: 16384 x 4096 DXT1 pixels
  // from a 128-byte file, and an 8 x 8 DXT5 image (64 bytes) of 63.
  for (const std::string& shortData :
       {DdsFile("DXT1", 16384, 4096, 8, 0, ""), DdsFile("DXT5", 8, 8, 64, 0, std::string(63, '\1'))}) {
    TDDSImage32 dds;
    EXPECT_THROW(LoadDds(dds, shortData), EDDSException);
    EXPECT_FALSE(dds.HasData());
  }
  // A huge linear size is cut to what the image needs; of the mipmap
  // levels only the bytes in the file are kept.
  TDDSImage32 dds;
  LoadDds(dds, DdsFile("DXT5", 8, 8, 0x7FFFFFFF, 4, std::string(70, '\1')));
  EXPECT_EQ(dds.Data.size(), 70u);
  EXPECT_EQ(dds.Data[69], 1);
  EXPECT_TRUE(IsDDSFileName("a\\B.Dds"));
}

TEST(GraphicFormats, RegistryByExtension) {
  EXPECT_EQ(TKRTGraphicFormats::FindGraphicClassForFile("x\\PHOTO.JPG"), TKRTJPEGGraphic::Create);
  EXPECT_EQ(TKRTGraphicFormats::FindGraphicClass("tga"), TTGAImage::Create);
  // A second class for "bmp" wins until it is unregistered.
  TKRTGraphicFormats::RegisterFormat("bmp", "", TKRTIconGraphic::Create);
  EXPECT_EQ(TKRTGraphicFormats::FindGraphicClass("BMP"), TKRTIconGraphic::Create);
  TKRTGraphicFormats::UnregisterGraphicClass(TKRTIconGraphic::Create);
  EXPECT_EQ(TKRTGraphicFormats::FindGraphicClass("bmp"), TKRTBitmapGraphic::Create);
  EXPECT_EQ(TKRTGraphicFormats::FindGraphicClass("ico"), nullptr);
  TKRTGraphicFormats::RegisterFormat("ico", "", TKRTIconGraphic::Create);

  TKRTPicture picture;
  EXPECT_FALSE(TKRTGraphicFormats::LoadPicture("a.xyz", &picture));  // unknown extension
  EXPECT_FALSE(TKRTGraphicFormats::LoadPicture("/nonexistent/a.bmp", &picture));
  TMemoryStream empty;
  EXPECT_THROW(TKRTGraphicFormats::LoadPicture("a.wmf", &picture, &empty), EInvalidGraphic);  // refused
  EXPECT_EQ(picture.Graphic(), nullptr);

  // The blank-image editor.
  TKRTTexture texture;
  texture.SetImageClassName("TKRTBlankImage");
  auto* blank = static_cast<TKRTBlankImage*>(texture.Image());
  std::string answer;
  KRTInputQuery = [&](const std::string&, const std::string&, std::string& text) { return text = answer, true; };
  std::string shown;
  KRTShowMessage = [&](const std::string& t) { shown = t; };
  struct Case {
    const char* answer;
    bool result;
    int w, h;
  } cases[] = {{"128x64", true, 128, 64}, {"big x 64", true, 256, 64}, {"128 64", false, 256, 64}};
  for (const auto& c : cases) {
    answer = c.answer;
    EXPECT_EQ(FindTextureImageEditor("TKRTBlankImage")(blank), c.result) << c.answer;
    EXPECT_EQ(blank->GetWidth(), c.w) << c.answer;
    EXPECT_EQ(blank->GetHeight(), c.h) << c.answer;
  }
  EXPECT_EQ(shown, "Invalid size");
  KRTInputQuery = nullptr;
  KRTShowMessage = nullptr;
}

TEST(TextureImages, ClassesSizesAndFiles) {
  EXPECT_EQ(FindTextureImageClass("tkrtblankimage"), nullptr);
  TKRTTexture texture;
  EXPECT_EQ(texture.ImageClassName(), "TKRTPersistentImage");
  texture.SetImageClassName("TKRTBlankImage");
  auto* blank = static_cast<TKRTBlankImage*>(texture.Image());
  EXPECT_EQ(blank->GetWidth(), 256);
  blank->SetWidth(0);
  EXPECT_EQ(blank->GetWidth(), 1);
  texture.SetImageClassName("NoSuchImage");  // unknown: unchanged
  EXPECT_EQ(texture.ImageClassName(), "TKRTBlankImage");

  TempFolder folder;
  blank->SetHeight(48);
  blank->SaveToFile(folder / "blank.txt");
  EXPECT_EQ(ReadWholeFile(folder / "blank.txt"), "[BlankImage]\r\nWidth=1\r\nHeight=48");
  TKRTTexture other;
  other.SetImageClassName("TKRTBlankImage");
  other.Image()->LoadFromFile(folder / "blank.txt");
  EXPECT_EQ(other.Image()->GetHeight(), 48);

  texture.SetImageClassName("TKRTPersistentImage");
  EXPECT_THROW(texture.Image()->LoadFromFile(folder / "missing.bmp"), ETexture);

  // A cube map gives face PX for its own target and for GL_TEXTURE_2D.
  texture.SetImageClassName("TKRTCubeMapImage");
  auto* cube = static_cast<TKRTCubeMapImage*>(texture.Image());
  for (int f = 0; f < 6; ++f) {
    TBitmapPixels p;
    p.Width = 4, p.Height = 4, p.BitsPerPixel = 24;
    p.Pixels.assign(48, uint8_t(f + 1));
    cube->Face(f).SetPixels(p);
  }
  EXPECT_EQ(cube->GetBitmap32(GL_TEXTURE_CUBE_MAP_POSITIVE_X)->Data()[0], 1);
  EXPECT_EQ(cube->GetBitmap32(GL_TEXTURE_2D)->Data()[0], 1);
  EXPECT_EQ(cube->GetBitmap32(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)->Data()[0], 6);
  cube->SaveToFile(folder / "cube.bin");
  TKRTTexture again;
  again.SetImageClassName("TKRTCubeMapImage");
  again.Image()->LoadFromFile(folder / "cube.bin");
  EXPECT_EQ(again.Image()->GetBitmap32(GL_TEXTURE_CUBE_MAP_POSITIVE_Y)->Data()[0], 3);
}

class TexturesGL : public GLTest {
 protected:
  void SetUp() override {
    MakeContext(32, 32);
    rc.StateCache = &cache;
  }
  TKRTStateCache cache;
  TRenderContextInfo rc;
};

TEST_F(TexturesGL, UploadSizesFlagsAndRereads) {
  TempFolder folder;
  TBitmapPixels p;
  p.Width = 300, p.Height = 200, p.BitsPerPixel = 24;
  p.Pixels.assign(size_t(300 * 200 * 3), 7);
  {
    auto s = CreateFileStream(folder / "big.bmp", fmCreate);
    SaveBitmapFile(p, *s);
  }
  TKRTMaterial material;  // reports the texture's changes
  TKRTTexture& texture = material.Texture();
  texture.SetImageClassName("TKRTPicFileImage");
  auto* pic = static_cast<TKRTPicFileImage*>(texture.Image());
  pic->SetPictureFileName(folder / "big.bmp");
  texture.SetDisabled(false);
  // One level is enough here.
  texture.SetMinFilter(miLinear);
  int notified = 0;
  material.OnOwnerChange = [&](TObject*) { ++notified; };
  texture.BindForRender(rc);
  EXPECT_EQ(texture.TexWidth, 512);
  EXPECT_EQ(texture.TexHeight, 256);
  EXPECT_EQ(pic->GetWidth(), 0);  // the picture is dropped after the upload
  texture.UnbindAfterRender(rc);

  texture.SetMagFilter(maLinear);  // unchanged: no notification, nothing to send
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(texture.ParametersChanged || texture.ImageChanged);
  texture.SetTextureWrap(twNone);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(texture.ParametersChanged);
  texture.AcquireHandle();  // image and parameters are sent again, the file re-read
  EXPECT_FALSE(texture.ParametersChanged);
  EXPECT_EQ(texture.TexWidth, 512);
  GLint wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

  texture.SetTextureFormat(tfRGBAFloat32);
  texture.SetCompression(tcHighQuality);
  EXPECT_EQ(texture.ChooseInternalFormat(), GLCaps.ATI_texture_float ? GL_RGBA32F_ARB : GL_FLOAT_RGBA32_NV);
}

// Without a chosen filtering quality a software renderer filters every
// texture isotropically, whatever the texture asks for; a chosen quality
// holds there too (up to the driver's maximum).
TEST_F(TexturesGL, ASoftwareRendererFiltersIsotropicallyUnlessAQualityIsChosen) {
  ASSERT_TRUE(GLRendererIsSoftware());
  ASSERT_TRUE(GLCaps.EXT_texture_filter_anisotropic);
  ASSERT_GE(GLMaxAnisotropy, 8.0f);
  const TKRTTextureFilteringQuality before = TextureFilteringQualityOverride;
  struct Case {
    TKRTTextureFilteringQuality chosen, own;
    float sent;
  } cases[] = {{tfNone, tfAnisotropic4x, 1},
               {tfNone, tfNone, 1},
               {tfAnisotropic4x, tfIsotropic, 4},
               {tfAnisotropic8x, tfAnisotropic4x, 8},
               {tfIsotropic, tfAnisotropic16x, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumToName(c.chosen)) + " over " + std::string(EnumToName(c.own)));
    TextureFilteringQualityOverride = c.chosen;
    EXPECT_EQ(TextureFilteringQualityInForce(), c.chosen == tfNone ? tfIsotropic : c.chosen);
    TKRTTexture texture;
    texture.SetImageClassName("TKRTBlankImage");
    texture.SetFilteringQuality(c.own);
    texture.SetMinFilter(miLinear);
    texture.SetDisabled(false);
    texture.BindForRender(rc);
    GLfloat sent = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &sent);
    EXPECT_EQ(sent, c.sent);
    texture.UnbindAfterRender(rc);
  }
  TextureFilteringQualityOverride = before;
}

TEST_F(TexturesGL, MaterialStatesAndTreeReading) {
  TKRTMaterial m;
  m.FrontProperties().SetShininess(0);
  EXPECT_EQ(m.FrontProperties().Shininess(), 1);

  // moNoLighting: lighting off at bind, on again when the count drops to 0.
  m.SetMaterialOptions(1 << moNoLighting);
  cache.EnableState(TKRTGLState::Lighting);
  m.BindForRender(rc);
  EXPECT_FALSE(cache.StateEnabled(TKRTGLState::Lighting));
  EXPECT_EQ(rc.LightingDisableCount, 1);
  m.UnbindAfterRender(rc);
  EXPECT_TRUE(cache.StateEnabled(TKRTGLState::Lighting));
  EXPECT_EQ(rc.LightingDisableCount, 0);

  // fcBufferDefault with culling off in the context: back properties applied.
  rc.FaceCulling = false;
  cache.EnableState(TKRTGLState::CullFace);
  m.BindForRender(rc);
  EXPECT_FALSE(cache.StateEnabled(TKRTGLState::CullFace));
  EXPECT_TRUE(m.HasBackProperties());
  m.UnbindAfterRender(rc);

  TKRTParserEx doc;
  TKRTParserStruct* s = doc.AddSection();
  s->WriteString("MaterialOptions.moNoLighting", "true");
  s->WriteString("MaterialOptions.moIgnoreFog", "false");
  s->WriteString("MaterialOptions.moSomethingElse", "true");
  s->WriteString("BlendingMode", "bmAlphaTest50");
  s->WriteString("FrontProperties.Diffuse.Green", "0.5");  // the other components stay
  s->WriteString("Texture.Image", "missing.tga");
  m.FrontProperties().Diffuse.SetColor({0.1f, 0.2f, 0.3f, 0.4f});
  m.Texture().SetDisabled(false);
  ASSERT_TRUE(m.LoadFromParser(s));
  EXPECT_EQ(m.MaterialOptions(), 1 << moNoLighting);
  EXPECT_EQ(m.BlendingMode(), bmAlphaTest50);
  const TVector4f& d = m.FrontProperties().Diffuse.Color();
  EXPECT_EQ(d.x, 0.1f);
  EXPECT_EQ(d.y, 0.5f);
  EXPECT_EQ(d.w, 0.4f);
  EXPECT_TRUE(m.Texture().Disabled());  // a missing image file disables the texture
}
