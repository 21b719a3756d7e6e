/*
 * Supplies the pixels of a texture from several sources: a blank size, a held picture, a named
 * picture or DDS file, or six cube faces. A registry creates these image classes by name. When a
 * source changes, Invalidate drops the converted bitmap, marks the owning texture's image as
 * changed and notifies that texture. GetBitmap32 then converts the source to a 32-bit bitmap on
 * demand. The bitmap belongs to the image, so callers must not keep the pointer across an
 * Invalidate.
 */
#include "render/materials/textureimage.h"

#include <vector>

#include "base/files/convert.h"
#include "base/files/fileio.h"
#include "base/files/texthelpers.h"
#include "render/context/opengl.h"
#include "render/materials/texture.h"

namespace engine {

// ---------------------------------------------------------------------------
// Base and registry

TKRTTextureImage::TKRTTextureImage(TPersistent* owner)
    : TKRTUpdateAbleObject(owner), texture_(dynamic_cast<TKRTTexture*>(owner)) {
  // An image without an owner is allowed and simply has nobody to notify. The cast also gives null
  // for a null owner, so owner must be tested too.
  if (owner && !texture_) throw ETexture("A texture image's owner must be a texture");
}

// Gives the handler a local copy of the name to replace, so the caller's string stays as it was.
// Without a handler the name comes back unchanged.
std::string TKRTTextureImage::Needed(const std::string& fileName) {
  std::string name = fileName;
  if (OnTextureNeeded) OnTextureNeeded(this, name);
  return name;
}

void TKRTTextureImage::LoadFromFile(const std::string& fileName) { Needed(fileName); }

GLenum TKRTTextureImage::NativeTextureTarget() const { return GL_TEXTURE_2D; }
// Rectangle textures are addressed in texels instead of 0 to 1 and have no mipmaps, which matters
// when choosing coordinates and filters for float data.
GLenum TKRTFloatDataImage::NativeTextureTarget() const { return GL_TEXTURE_RECTANGLE_NV; }
GLenum TKRTCubeMapImage::NativeTextureTarget() const { return GL_TEXTURE_CUBE_MAP; }

void TKRTTextureImage::Invalidate() {
  // The old bitmap must go before anyone is notified, or a listener that fetches the bitmap at
  // once would get the old pixels.
  ReleaseBitmap32();
  if (texture_) texture_->ImageChanged = true;
  NotifyChange(this);
}

// Passes this image on as the sender, whatever sender came in. Without a texture it does nothing.
void TKRTTextureImage::NotifyChange(TObject*) {
  if (!texture_) return;
  texture_->ImageChanged = true;
  texture_->NotifyChange(this);
}

namespace {

struct ImageClassEntry {
  std::string name;
  TKRTTextureImageClass factory;
};

// Gives each image class a factory of the same signature, so all fit in one list. T needs a
// constructor taking the owner.
template <typename T>
std::unique_ptr<TKRTTextureImage> Make(TPersistent* owner) {
  return std::make_unique<T>(owner);
}

std::vector<ImageClassEntry>& ImageClasses() {
  // Built on the first call, so a registration made during static initialisation of another source
  // file still finds a complete list.
  static std::vector<ImageClassEntry> list = {
      {"TKRTBlankImage", Make<TKRTBlankImage>},          {"TKRTPersistentImage", Make<TKRTPersistentImage>},
      {"TKRTPicFileImage", Make<TKRTPicFileImage>},      {"TKRTCubeMapImage", Make<TKRTCubeMapImage>},
      {"TKRTFloatDataImage", Make<TKRTFloatDataImage>},  {"TKRTDDSImage", Make<TKRTDDSImage>},
      {"TKRTRefTextureImage", Make<TKRTRefTextureImage>}};
  return list;
}

}  // namespace

void RegisterTextureImageClass(const std::string& className, TKRTTextureImageClass factory) {
  ImageClasses().push_back({className, factory});
}

TKRTTextureImageClass FindTextureImageClass(const std::string& className) {
  // The first match wins and registration only appends, so registering "TKRTBlankImage" again
  // leaves the built-in factory in use.
  for (auto& e : ImageClasses())
    if (e.name == className) return e.factory;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Blank and float-data images

void TKRTBlankImage::SetWidth(int32_t value) {
  if (value == width_) return;
  // Sizes below 1 become 1: SetWidth(-5) stores 1. The equality test above sees the raw value, so
  // 0 on a width of 1 still invalidates.
  width_ = value < 1 ? 1 : value;
  Invalidate();
}

void TKRTBlankImage::SetHeight(int32_t value) {
  if (value == height_) return;
  height_ = value < 1 ? 1 : value;
  Invalidate();
}

void TKRTBlankImage::Assign(const TPersistent* source) {
  // Compares the exact class name, which makes the static_cast valid; a source of any other class
  // goes to the inherited Assign.
  if (source && source->ClassName() == ClassName()) {
    auto* other = static_cast<const TKRTBlankImage*>(source);
    width_ = other->width_, height_ = other->height_;
    Invalidate();
  } else {
    TKRTTextureImage::Assign(source);
  }
}

std::string TKRTBlankImage::FriendlyDescription() const {
  return "Blank Image (" + std::to_string(width_) + " x " + std::to_string(height_) + ")";
}

void TKRTBlankImage::SaveToFile(const std::string& fileName) {
  WriteTextFile(fileName, std::string(SectionName()) + "\r\nWidth=" + std::to_string(width_) +
                              "\r\nHeight=" + std::to_string(height_));
}

void TKRTBlankImage::LoadFromFile(const std::string& fileName) {
  std::string name = Needed(fileName);
  if (!FileStreamExists(name)) return;
  std::string text;
  if (!ReadTextFile(name, text)) return;
  TStringList lines;
  lines.SetText(text);
  auto read = [&](const char* key, int32_t& field) {
    int i = lines.IndexOfName(key);
    // A missing key keeps the field's present value, so a file holding only Width leaves the
    // height alone.
    if (i < 0) return;
    int64_t v = 0;
    std::string value = lines.ValueFromIndex(i);
    if (!ParseInteger(value, INT32_MIN, INT32_MAX, v))
      throw EConvertError("'" + value + "' is not a valid integer value");
    field = int32_t(v);
  };
  read("Width", width_);
  read("Height", height_);
}

TKRTBitmap32* TKRTBlankImage::GetBitmap32(GLenum) {
  if (!bitmap_) {
    bitmap_ = std::make_unique<TKRTBitmap32>();
    bitmap_->SetWidth(width_);
    bitmap_->SetHeight(height_);
  }
  return bitmap_.get();
}

// ---------------------------------------------------------------------------
// Picture images

TKRTPictureImage::TKRTPictureImage(TPersistent* owner) : TKRTTextureImage(owner) {
  // Lets an edit to the picture drop the converted bitmap without each caller having to invoke
  // Invalidate.
  picture_.OnChange = [this] { Invalidate(); };
}

void TKRTPictureImage::Assign(const TPersistent* source) {
  if (auto* p = dynamic_cast<const TKRTPersistentImage*>(source)) {
    picture_.Assign(p->picture_);
  } else if (auto* b = dynamic_cast<const TKRTBitmap32*>(source)) {
    picture_.SetPixels(b->ToBitmap());
  } else {
    TKRTTextureImage::Assign(source);
  }
}

TKRTBitmap32* TKRTPictureImage::GetBitmap32(GLenum) {
  if (!bitmap_) {
    bitmap_ = std::make_unique<TKRTBitmap32>();
    // Holds back OnChange while the picture is read; a change event here would run Invalidate and
    // release the bitmap being filled.
    TPictureChangeSuspender suspend(picture_);
    if (picture_.Graphic() && !picture_.Graphic()->Empty()) bitmap_->AssignBitmap(picture_.Graphic()->Pixels);
  }
  return bitmap_.get();
}

void TKRTPersistentImage::SaveToFile(const std::string& fileName) {
  if (!picture_.Graphic()) return;
  auto s = CreateFileStream(fileName, fmCreate);
  if (s) picture_.Graphic()->SaveToStream(*s);
}

void TKRTPersistentImage::LoadFromFile(const std::string& fileName) {
  std::string name = Needed(fileName);
  if (!FileStreamExists(name)) {
    // The old picture is dropped before the throw, so a failed load leaves the image empty. The
    // message carries the name asked for, not the handler's replacement.
    picture_.Clear();
    throw ETexture("Could not open file: " + fileName);
  }
  TKRTGraphicFormats::LoadPicture(name, &picture_);
}

void TKRTPicFileImage::SetPictureFileName(const std::string& value) {
  // Setting the same name again does nothing, so a file that changed on disk needs an explicit
  // Invalidate.
  if (value == fileName_) return;
  fileName_ = value;
  Invalidate();
}

void TKRTPicFileImage::Assign(const TPersistent* source) {
  if (auto* p = dynamic_cast<const TKRTPicFileImage*>(source))
    SetPictureFileName(p->fileName_);
  else
    TKRTPictureImage::Assign(source);
}

void TKRTPicFileImage::Invalidate() {
  {
    // Clearing the picture would otherwise fire OnChange, which calls Invalidate again from inside
    // itself.
    TPictureChangeSuspender suspend(picture_);
    picture_.Clear();
  }
  ReleaseBitmap32();
  TKRTTextureImage::Invalidate();
}

TKRTBitmap32* TKRTPicFileImage::GetBitmap32(GLenum target) {
  if (picture_.Width() > 0 || fileName_.empty()) return TKRTPictureImage::GetBitmap32(target);
  TPictureChangeSuspender suspend(picture_);
  std::string name = Needed(fileName_);
  if (FileStreamExists(name)) TKRTGraphicFormats::LoadPicture(name, &picture_);
  // The inherited method converts only when bitmap_ is null, so a leftover bitmap would hide the
  // picture just loaded. Pointers from earlier calls end here.
  bitmap_.reset();
  TKRTBitmap32* result = TKRTPictureImage::GetBitmap32(target);
  // Only the converted bitmap is kept. With the picture empty again, the next call reads the file
  // anew.
  picture_.Clear();
  return result;
}

void TKRTPicFileImage::SaveToFile(const std::string& fileName) { WriteTextFile(fileName, fileName_); }

void TKRTPicFileImage::LoadFromFile(const std::string& fileName) {
  TKRTTextureImage::LoadFromFile(fileName);
  // Stores the name as given, not the handler's replacement, so the handler is asked again
  // whenever the file is loaded.
  SetPictureFileName(fileName);
}

// ---------------------------------------------------------------------------
// DDS image

void TKRTDDSImage::SetDDSFileName(const std::string& value) {
  if (value == fileName_) return;
  fileName_ = value;
  Invalidate();
}

void TKRTDDSImage::Assign(const TPersistent* source) {
  if (auto* d = dynamic_cast<const TKRTDDSImage*>(source))
    SetDDSFileName(d->fileName_);
  else
    TKRTTextureImage::Assign(source);
}

void TKRTDDSImage::EnsureLoaded() {
  // Loads once and then keeps the data. If the file was not found there is still no data, so the
  // next call tries again.
  if (dds_.HasData() || fileName_.empty()) return;
  std::string name = Needed(fileName_);
  if (FileStreamExists(name)) dds_.LoadFromFile(name);
}

TDDSImage32* TKRTDDSImage::GetDDSImage(GLenum) {
  EnsureLoaded();
  return &dds_;
}

TKRTBitmap32* TKRTDDSImage::GetBitmap32(GLenum) {
  if (!bitmap_) {
    EnsureLoaded();
    // Unlike the blank and picture images, this returns null when there is nothing to show, so
    // callers must test the result.
    if (!dds_.HasData()) return nullptr;
    int32_t w = int32_t(dds_.Width), h = int32_t(dds_.Height);
    // Four bytes per pixel. Widening before multiplying matters: 32768 x 32768 x 4 is 2^32, too
    // large for 32-bit arithmetic.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
    if (dds_.InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT)
      DecodeDXT1(dds_.Data.data(), dds_.Data.size(), pixels.data(), w, h);
    else if (dds_.InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT)
      DecodeDXT3(dds_.Data.data(), dds_.Data.size(), pixels.data(), w, h);
    else
      DecodeDXT5(dds_.Data.data(), dds_.Data.size(), pixels.data(), w, h);
    bitmap_ = std::make_unique<TKRTBitmap32>();
    bitmap_->SetWidth(w);
    bitmap_->SetHeight(h);
    // Swaps red and blue row by row. With a width of 4, row 2 starts at byte 2 * 4 * 4 = 32 of the
    // decoded data.
    for (int32_t r = 0; r < h; ++r) ConvertBGRAToRGBA(&pixels[size_t(r) * size_t(w) * 4], bitmap_->RowStart(r), w);
  }
  return bitmap_.get();
}

void TKRTDDSImage::Invalidate() {
  // Without this, EnsureLoaded would find the old data and never read a newly named file.
  dds_.FreeData();
  TKRTTextureImage::Invalidate();
}

void TKRTDDSImage::SaveToFile(const std::string& fileName) { WriteTextFile(fileName, fileName_); }

void TKRTDDSImage::LoadFromFile(const std::string& fileName) {
  TKRTTextureImage::LoadFromFile(fileName);
  SetDDSFileName(fileName);
}

// ---------------------------------------------------------------------------
// Cube map

TKRTCubeMapImage::TKRTCubeMapImage(TPersistent* owner) : TKRTTextureImage(owner) {
  for (auto& f : faces_) f.OnChange = [this] { Invalidate(); };
}

void TKRTCubeMapImage::Assign(const TPersistent* source) {
  if (auto* c = dynamic_cast<const TKRTCubeMapImage*>(source)) {
    for (int i = 0; i < 6; ++i) {
      // Mutes each face's OnChange during the copy, leaving the single Invalidate after the loop
      // to report the change.
      TPictureChangeSuspender suspend(faces_[size_t(i)]);
      faces_[size_t(i)].Assign(c->faces_[size_t(i)]);
    }
    FaceFileNames = c->FaceFileNames;
    Invalidate();
  } else {
    TKRTTextureImage::Assign(source);
  }
}

TKRTBitmap32* TKRTCubeMapImage::GetBitmap32(GLenum target) {
  int face = 0;
  switch (target) {
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
      face = 1;
      break;
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y:
      face = 2;
      break;
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
      face = 3;
      break;
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Z:
      face = 4;
      break;
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z:
      face = 5;
      break;
    default:
      // GL_TEXTURE_CUBE_MAP_POSITIVE_X and any target that is not a face use face 0. The array
      // order is +X, -X, +Y, -Y, +Z, -Z.
      break;
  }
  // One bitmap serves all six faces, so it is rebuilt on each call; finish with one face before
  // asking for the next.
  bitmap_ = std::make_unique<TKRTBitmap32>();
  bitmap_->TopDownFromBitmap = true;
  auto& pic = faces_[size_t(face)];
  if (pic.Graphic() && !pic.Graphic()->Empty()) bitmap_->AssignBitmap(pic.Graphic()->Pixels);
  return bitmap_.get();
}

void TKRTCubeMapImage::SaveToFile(const std::string& fileName) {
  TMemoryStream m;
  uint8_t version[2] = {0, 1};
  m.WriteBuffer(version, 2);
  // A face without a picture is still written, as an empty bitmap, because the loader expects six
  // in a row.
  for (auto& f : faces_) SaveBitmapFile(f.Graphic() ? f.Graphic()->Pixels : TBitmapPixels{}, m);
  auto s = CreateFileStream(fileName, fmCreate);
  if (s) s->WriteBuffer(m.Memory(), int32_t(m.Size()));
}

void TKRTCubeMapImage::LoadFromFile(const std::string& fileName) {
  auto s = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!s) return;
  uint8_t version[2];
  s->ReadBuffer(version, 2);
  // Each face is a complete bitmap file; read each one's declared size.
  std::array<TBitmapPixels, 6> loaded;
  // All six faces are decoded into a temporary array first, so an exception in any of them leaves
  // the current faces untouched.
  for (auto& face : loaded) {
    uint8_t head[14];
    s->ReadBuffer(head, 14);
    // Bytes 2 to 5 hold the whole file size, lowest byte first: 36 00 01 00 in hex gives 54 +
    // 65536 = 65590, header included.
    uint32_t size = head[2] | (head[3] << 8) | (head[4] << 16) | (uint32_t(head[5]) << 24);
    // A size below 14 would wrap around in the unsigned size - 14 below; one beyond the remaining
    // bytes would read past the end.
    if (size < 14 || int64_t(size) - 14 > s->Size() - s->Position()) throw EInvalidGraphic("Bitmap image is not valid");
    // Each face gets its own stream, so its decoder cannot run into the next face, and the file
    // position ends exactly at the next header.
    TMemoryStream one;
    one.WriteBuffer(head, 14);
    one.CopyFrom(*s, size - 14);
    one.Seek(0, TSeekOrigin::soBeginning);
    TKRTBitmapGraphic g;
    g.LoadFromStream(one);
    face = g.Pixels;
  }
  for (int i = 0; i < 6; ++i) {
    TPictureChangeSuspender suspend(faces_[size_t(i)]);
    faces_[size_t(i)].SetPixels(loaded[size_t(i)]);
  }
  Invalidate();
}

}  // namespace engine
