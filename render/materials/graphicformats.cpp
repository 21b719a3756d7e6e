/*
 * Turns picture files into pixels and keeps the lists that decide which code handles which file or
 * image. LoadPicture finds a graphic class by file extension, creates an object, lets it decode
 * the stream and only then gives it to the picture, which reports the change. The BMP and JPEG
 * readers check header sizes against limits and the data present before building a large buffer,
 * and replace their Pixels only after decoding has succeeded. A second list ties image class names
 * to editor functions, which talk to the user through replaceable callbacks and return false when
 * nothing was changed.
 */
#include "render/materials/graphicformats.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it needs the library's types.
#include <jerror.h>

#include "base/files/bytes.h"
#include "base/files/convert.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "render/materials/textureimage.h"
#include "render/materials/tga_internal.h"

namespace engine {

// Largest picture side accepted from a file; bigger headers are damaged.
constexpr int32_t MaxPictureSide = 32768;
// A Huffman-coded JPEG spends at least one bit on each 8 x 8 block of its
// first scan: 512 pixels a byte. A header claiming more than twice that for
// the file's size is damaged (a few bytes must not make a huge picture).
// Arithmetic coding has no such floor; MaxImagePixels bounds it.
constexpr int64_t MaxJpegPixelsPerByte = 1024;
// Memory the JPEG library may take for one picture (a progressive picture
// keeps all its coefficients: 2 bytes a pixel and component).
constexpr long MaxJpegMemory = 512L << 20;

namespace {

// Takes everything from the current position to the end, so a picture embedded in a larger stream
// must be the last thing in it. The 1 GiB cap also keeps the count within the int32_t passed to
// ReadBuffer.
std::vector<uint8_t> ReadRest(TStream& stream) {
  int64_t n = stream.Size() - stream.Position();
  if (n < 0) n = 0;
  if (n > (int64_t(1) << 30)) throw EInvalidGraphic("Picture file too large");
  std::vector<uint8_t> bytes;
  bytes.resize(size_t(n));
  if (n) stream.ReadBuffer(bytes.data(), int32_t(n));
  return bytes;
}

}  // namespace

// Writes a BMP whatever format the pixels were read from.
void TKRTGraphic::SaveToStream(TStream& stream) const { SaveBitmapFile(Pixels, stream); }

// ---------------------------------------------------------------------------
// BMP

void TKRTBitmapGraphic::LoadFromStream(TStream& stream) {
  std::vector<uint8_t> f = ReadRest(stream);
  // 54 bytes are the 14-byte file header plus the smallest accepted info header of 40; every fixed
  // field read below lies inside them.
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') throw EInvalidGraphic("Bitmap image is not valid");
  uint32_t offset = LoadLE32(&f[10]);
  uint32_t infoSize = LoadLE32(&f[14]);
  if (infoSize < 40 || 14 + size_t(infoSize) > f.size()) throw EInvalidGraphic("Bitmap image is not valid");
  int32_t width = int32_t(LoadLE32(&f[18]));
  int32_t height = int32_t(LoadLE32(&f[22]));
  uint16_t bits = LoadLE16(&f[28]);
  uint32_t compression = LoadLE32(&f[30]);
  uint32_t colorsUsed = LoadLE32(&f[46]);
  // Sides are bounded before any arithmetic: a height of -2^31 has no
  // positive counterpart.
  if (width < 0 || width > MaxPictureSide || height < -MaxPictureSide || height > MaxPictureSide)
    throw EInvalidGraphic("Bitmap image is not valid");
  // A negative height marks a file whose top row comes first; the sign is only a flag and is
  // removed before any size is computed.
  bool topDown = height < 0;
  if (topDown) height = -height;
  // A picture without area is accepted and becomes an empty one instead of an error.
  if (width == 0 || height == 0) {
    Pixels = TBitmapPixels{};
    return;
  }
  if (!((bits == 24 || bits == 32 || bits == 8) && (compression == 0 || (compression == 3 && bits == 32))))
    throw EInvalidGraphic("Unsupported bitmap format");
  // Sizes in 64 bits whatever the platform's size_t, and no more pixels
  // than any other reader takes.
  if (int64_t(width) * height > MaxImagePixels) throw EInvalidGraphic("Bitmap image too large");
  // File rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as
  // 16.
  const uint64_t rowBytes64 = (uint64_t(width) * bits / 8 + 3) & ~uint64_t(3);
  // The offset is tested first, as the subtraction would otherwise wrap around and let any size
  // pass.
  if (offset > f.size() || rowBytes64 * uint64_t(height) > uint64_t(f.size() - offset))
    throw EInvalidGraphic("Bitmap image is not valid");
  const size_t rowBytes = size_t(rowBytes64);
  const uint8_t* palette = &f[14 + infoSize];
  // A stored count of 0 stands for the full 256 colours.
  size_t paletteCount = colorsUsed ? colorsUsed : 256;
  // The palette must end before the pixel data starts: with a 40-byte info header and 256 entries
  // that is 14 + 40 + 1024 = 1078. This also keeps the palette reads below inside the file.
  if (bits == 8 && (paletteCount > 256 || 14 + infoSize + paletteCount * 4 > offset))
    throw EInvalidGraphic("Bitmap image is not valid");

  TBitmapPixels px;
  // Pictures with 8 bits are expanded to 24, so the result holds either 24 or 32 bits and no
  // palette.
  px.Width = width, px.Height = height, px.BitsPerPixel = bits == 32 ? 32 : 24;
  px.Pixels.resize(size_t(px.RowBytes()) * size_t(height));
  for (int32_t r = 0; r < height; ++r) {
    // The result has its top row first. For a bottom-up file of 4 rows, result row 0 therefore
    // comes from file row 3.
    const uint8_t* src = &f[offset + rowBytes * size_t(topDown ? r : height - 1 - r)];
    uint8_t* dst = &px.Pixels[size_t(px.RowBytes()) * size_t(r)];
    if (bits == 8) {
      for (int32_t x = 0; x < width; ++x) {
        size_t i = src[x];
        // A pixel may name a colour beyond a short palette; it falls back to entry 0 so the copy
        // stays within the checked entries.
        if (i >= paletteCount) i = 0;
        // Palette entries are 4 bytes apart, but only the first three, the colour bytes, are kept.
        std::memcpy(dst + 3 * x, palette + 4 * i, 3);
      }
    } else {
      std::memcpy(dst, src, size_t(px.RowBytes()));
    }
  }
  Pixels = std::move(px);
}

// Writes the 54-byte header and then the rows from bottom to top, which is what a positive height
// announces. An empty picture of height 0 yields just the header.
void SaveBitmapFile(const TBitmapPixels& pixels, TStream& stream) {
  // Anything other than 32 bits is written as 24.
  int32_t bytesPer = pixels.BitsPerPixel == 32 ? 4 : 3;
  size_t rowBytes = (size_t(pixels.Width) * size_t(bytesPer) + 3) & ~size_t(3);
  uint32_t dataSize = uint32_t(rowBytes * size_t(pixels.Height));
  uint8_t h[54] = {};
  h[0] = 'B', h[1] = 'M';
  StoreLE32(h + 2, 54 + dataSize);
  StoreLE32(h + 10, 54);
  StoreLE32(h + 14, 40);
  StoreLE32(h + 18, uint32_t(pixels.Width));
  StoreLE32(h + 22, uint32_t(pixels.Height));
  StoreLE16(h + 26, 1);
  StoreLE16(h + 28, uint16_t(bytesPer * 8));
  StoreLE32(h + 34, dataSize);
  stream.WriteBuffer(h, 54);
  // The buffer is zeroed once and each copy overwrites only the pixel part, so the padding stays
  // zero: 2 pixels at 24 bits are 6 bytes in a row of 8.
  std::vector<uint8_t> row(rowBytes, 0);
  for (int32_t r = pixels.Height - 1; r >= 0; --r) {
    std::memcpy(row.data(), &pixels.Pixels[size_t(pixels.RowBytes()) * size_t(r)], size_t(pixels.RowBytes()));
    stream.WriteBuffer(row.data(), int32_t(rowBytes));
  }
}

// ---------------------------------------------------------------------------
// JPEG

namespace {

// mgr must stay the first member: the library knows only a pointer to it, and JpegErrorExit casts
// that pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The library requires that its error handler does not return. The text is formatted before the
// jump because the landing code destroys the decoder it is made from.
void JpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  longjmp(err->jump, 1);
}

// Replaces the library's default, which prints to stderr.
void JpegNoOutput(j_common_ptr) {}

// Warnings that mean the picture's data is cut short or damaged end the
// decoding like errors: the library would otherwise fill the rest of the
// picture and report success. Other warnings are ignored.
void JpegWarningsAsErrors(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:        // premature end of the file
    case JWRN_HIT_MARKER:      // premature end of a data segment
    case JWRN_HUFF_BAD_CODE:   // corrupt Huffman-coded data
    case JWRN_ARITH_BAD_CODE:  // corrupt arithmetic-coded data
    case JWRN_MUST_RESYNC:     // a restart marker missing
      JpegErrorExit(info);
      break;
    default:
      break;
  }
}

// Decodes into pixels (BGR, top row first); false with the library's message.
bool DecodeJpeg(const std::vector<uint8_t>& bytes, TBitmapPixels& out, char* message) {
  jpeg_decompress_struct info;
  JpegError err;
  // The error manager goes in before the decoder is created, since creation can already report an
  // error through it.
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegNoOutput;
  err.mgr.emit_message = JpegWarningsAsErrors;
  // Returns 0 when armed and nonzero when JpegErrorExit jumps back, so it must precede the first
  // library call that can fail. Objects with destructors must not be declared between here and the
  // library calls, because the jump would skip their cleanup.
  if (setjmp(err.jump)) {
    std::memcpy(message, err.message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), (unsigned long)bytes.size());
  jpeg_read_header(&info, TRUE);
  // Reading the header chooses a default output colour space, so this must follow it and precede
  // the start of decompression.
  info.out_color_space = JCS_RGB;
  const int64_t pixels = int64_t(info.image_width) * info.image_height;
  // Checked before decompression starts, which is when the library allocates its working memory
  // for the picture.
  if (info.image_width > unsigned(MaxPictureSide) || info.image_height > unsigned(MaxPictureSide) ||
      pixels > MaxImagePixels) {
    std::strcpy(message, "JPEG image too large");
    jpeg_destroy_decompress(&info);
    return false;
  }
  // A file of 1000 bytes may claim up to 1,024,000 pixels, for instance 1000 x 1024.
  if (!info.arith_code && pixels > int64_t(bytes.size()) * MaxJpegPixelsPerByte) {
    std::strcpy(message, "JPEG image larger than its data");
    jpeg_destroy_decompress(&info);
    return false;
  }
  // The memory manager exists only after creation, and the limit has to be in place before the
  // start call allocates.
  info.mem->max_memory_to_use = MaxJpegMemory;
  jpeg_start_decompress(&info);
  out.Width = int32_t(info.output_width);
  out.Height = int32_t(info.output_height);
  out.BitsPerPixel = 24;
  // Rows are added as they are decoded, so that a header claiming far more
  // than its data takes memory only for the rows decoded before the data
  // ran out.
  const size_t rowBytes = size_t(out.RowBytes()), total = rowBytes * size_t(out.Height);
  while (info.output_scanline < info.output_height) {
    const size_t needed = rowBytes * (size_t(info.output_scanline) + 1);
    // Capacity doubles but never passes the full picture. With rows of 3000 bytes it grows 3000,
    // 6000, 12000, 24000, so few copies are made while a truncated file stays cheap.
    if (needed > out.Pixels.capacity())
      out.Pixels.reserve(std::min(total, std::max(needed, 2 * out.Pixels.capacity())));
    out.Pixels.resize(needed);
    // Taken anew for each row, after the resize, because growing the buffer may move it.
    JSAMPROW row = &out.Pixels[rowBytes * info.output_scanline];
    // The call advances output_scanline, which is what ends the loop.
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // The library delivered red first; swapping the outer bytes gives the same order as the BMP
  // reader.
  for (size_t i = 0; i + 2 < out.Pixels.size(); i += 3) std::swap(out.Pixels[i], out.Pixels[i + 2]);
  return true;
}

}  // namespace

void TKRTJPEGGraphic::LoadFromStream(TStream& stream) {
  std::vector<uint8_t> bytes = ReadRest(stream);
  if (bytes.empty()) throw EInvalidGraphic("JPEG error #42");
  // px lives in this frame rather than in DecodeJpeg, so rows decoded before an error are freed
  // normally when the exception leaves.
  TBitmapPixels px;
  char message[JMSG_LENGTH_MAX] = {};
  if (!DecodeJpeg(bytes, px, message)) throw EInvalidGraphic(std::string("JPEG error: ") + message);
  Pixels = std::move(px);
}

// The class is registered for wmf and emf, so such files are recognised and then refused with a
// clear error instead of counting as an unknown extension.
void TKRTMetafileGraphic::LoadFromStream(TStream&) {
  LogError("Metafile pictures are not supported");
  throw EInvalidGraphic("Metafile pictures are not supported");
}

void TKRTIconGraphic::LoadFromStream(TStream&) {
  LogError("Icon pictures are not supported");
  throw EInvalidGraphic("Icon pictures are not supported");
}

// ---------------------------------------------------------------------------
// Picture

void TKRTPicture::SetGraphic(std::unique_ptr<TKRTGraphic> graphic) {
  // The previous graphic is destroyed before the callback runs, so a listener must not hold on to
  // it. A change made while suspended is not reported later from here.
  graphic_ = std::move(graphic);
  if (!ChangeSuspended && OnChange) OnChange();
}

void TKRTPicture::SetPixels(const TBitmapPixels& pixels) {
  auto g = std::make_unique<TKRTBitmapGraphic>();
  g->Pixels = pixels;
  SetGraphic(std::move(g));
}

// The copy is a bitmap graphic whatever class the source had. Assigning a picture to itself works,
// since SetPixels copies the pixels before the old graphic is released.
void TKRTPicture::Assign(const TKRTPicture& other) {
  if (other.graphic_ && !other.graphic_->Empty())
    SetPixels(other.graphic_->Pixels);
  else
    Clear();
}

// ---------------------------------------------------------------------------
// Registry

namespace {

// A static inside the function is built on first use, so formats may be registered from other
// files' static initialisers in any order.
std::vector<TKRTGraphicFormatItem>& FormatItems() {
  static std::vector<TKRTGraphicFormatItem> items = {
      {TKRTMetafileGraphic::Create, "wmf", ""}, {TKRTMetafileGraphic::Create, "emf", ""},
      {TKRTIconGraphic::Create, "ico", ""},     {TKRTBitmapGraphic::Create, "bmp", ""},
      {TKRTJPEGGraphic::Create, "jpg", ""},     {TTGAImage::Create, "tga", "Targa"}};
  return items;
}

}  // namespace

const std::vector<TKRTGraphicFormatItem>& TKRTGraphicFormats::Items() { return FormatItems(); }

void TKRTGraphicFormats::RegisterFormat(const std::string& extension, const std::string& description,
                                        TKRTGraphicClass graphicClass) {
  // Existing entries for the extension are kept. The search runs from the end, so the newest one
  // wins and the older one returns once it is unregistered.
  FormatItems().push_back({graphicClass, extension, description});
}

void TKRTGraphicFormats::UnregisterGraphicClass(TKRTGraphicClass graphicClass) {
  auto& items = FormatItems();
  // Removes every extension of the class, as with the two metafile entries. Going backwards keeps
  // the remaining indices valid after an erase.
  for (size_t i = items.size(); i-- > 0;)
    if (items[i].GraphicClass == graphicClass) items.erase(items.begin() + ptrdiff_t(i));
}

TKRTGraphicClass TKRTGraphicFormats::FindGraphicClass(const std::string& extension) {
  auto& items = FormatItems();
  for (size_t i = items.size(); i-- > 0;)
    if (SameText(items[i].Extension, extension)) return items[i].GraphicClass;
  return nullptr;
}

TKRTGraphicClass TKRTGraphicFormats::FindGraphicClassForFile(const std::string& fileName) {
  std::string ext = ExtractFileExt(fileName);
  // The list stores extensions without the dot, so ".bmp" is looked up as "bmp".
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return FindGraphicClass(ext);
}

// A given stream is used as it is and the file name is then not opened. False means there was
// nothing to read from; damaged contents raise the reader's exception instead.
bool TKRTGraphicFormats::LoadGraphic(const std::string& fileName, TKRTGraphic* graphic, TStream* stream) {
  if (!graphic) return false;
  if (stream) {
    graphic->LoadFromStream(*stream);
    return true;
  }
  auto s = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!s) return false;
  graphic->LoadFromStream(*s);
  return true;
}

bool TKRTGraphicFormats::LoadPicture(const std::string& fileName, TKRTPicture* picture, TStream* stream) {
  if (!picture) return false;
  // The name selects the format even when the data comes from a stream, so it needs a proper
  // extension in that case too.
  TKRTGraphicClass cls = FindGraphicClassForFile(fileName);
  if (!cls) return false;
  std::unique_ptr<TKRTGraphic> g = cls();
  if (!LoadGraphic(fileName, g.get(), stream)) return false;
  // Reached only after a complete decode, so a failed load leaves the picture's old graphic in
  // place and sends no notification.
  picture->SetGraphic(std::move(g));
  return true;
}

// ---------------------------------------------------------------------------
// Texture image editors

std::function<bool(const std::string&, const std::string&, std::string&)> KRTInputQuery;
// May stay unset; the message then goes to the log.
std::function<void(const std::string&)> KRTShowMessage;
// Returns true when the user picked a file and puts its name into the argument. Left unset,
// KRTPersistentTIE just returns false.
std::function<bool(std::string&)> KRTOpenPictureDialog;

namespace {

struct EditorPair {
  std::string imageClass;
  TKRTTextureImageEditor editor;
};

std::vector<EditorPair>& Editors() {
  static std::vector<EditorPair> pairs = {
      {"TKRTBlankImage", KRTBlankTIE}, {"TKRTPersistentImage", KRTPersistentTIE}, {"TKRTPicFileImage", KRTPicFileTIE}};
  return pairs;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  // Text made only of blanks has no first character to keep and gives an empty string.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

int32_t IntOr256(const std::string& text) {
  int64_t v = 0;
  // Text that is no number, or one outside the int32_t range, counts as 256.
  return ParseInteger(Trim(text), INT32_MIN, INT32_MAX, v) ? int32_t(v) : 256;
}

}  // namespace

void RegisterTextureImageEditor(const std::string& imageClassName, TKRTTextureImageEditor editor) {
  Editors().push_back({imageClassName, editor});
}

void UnRegisterTextureImageEditor(TKRTTextureImageEditor editor) {
  auto& pairs = Editors();
  for (size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].editor == editor) {
      pairs.erase(pairs.begin() + ptrdiff_t(i));
      // Only the first pair with this editor goes; an editor registered for several classes needs
      // one call for each.
      return;
    }
}

TKRTTextureImageEditor FindTextureImageEditor(const std::string& imageClassName) {
  // Unlike the format list, this one is searched from the front, so an earlier registration for a
  // name hides later ones. Names must match exactly.
  for (auto& p : Editors())
    if (p.imageClass == imageClassName) return p.editor;
  return nullptr;
}

bool KRTBlankTIE(TKRTTextureImage* image) {
  auto* blank = dynamic_cast<TKRTBlankImage*>(image);
  if (!blank) return false;
  // The current size is the suggested text, in the same "width x height" form that is parsed back
  // below.
  std::string text = std::to_string(blank->GetWidth()) + " x " + std::to_string(blank->GetHeight());
  if (!KRTInputQuery || !KRTInputQuery("Blank Image", "Enter size", text)) return false;
  size_t x = text.find('x');
  if (x == std::string::npos) {
    if (KRTShowMessage)
      KRTShowMessage("Invalid size");
    else
      LogMessage("Invalid size");
    return false;
  }
  // Each side is parsed on its own: "512 x 128" gives 512 and 128, while "512 x" gives 512 and
  // 256.
  blank->SetWidth(IntOr256(text.substr(0, x)));
  blank->SetHeight(IntOr256(text.substr(x + 1)));
  return true;
}

bool KRTPersistentTIE(TKRTTextureImage* image) {
  std::string fileName;
  if (!image || !KRTOpenPictureDialog || !KRTOpenPictureDialog(fileName)) return false;
  image->LoadFromFile(fileName);
  // Sent after loading, so listeners see the new picture; an exception from the load skips it.
  image->NotifyChange(image);
  return true;
}

bool KRTPicFileTIE(TKRTTextureImage* image) {
  auto* pic = dynamic_cast<TKRTPicFileImage*>(image);
  if (!pic) return false;
  std::string text = pic->PictureFileName();
  if (!KRTInputQuery || !KRTInputQuery("PicFile Image", "Enter filename", text)) return false;
  // An unchanged name counts as no edit, which avoids setting the same file again.
  if (text == pic->PictureFileName()) return false;
  pic->SetPictureFileName(text);
  return true;
}

}  // namespace engine
