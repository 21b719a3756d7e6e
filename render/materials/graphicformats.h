// Pictures that become textures, opened by file extension.
//
// Sections:
//   TKRTGraphic and its classes   BMP (own code), JPEG (libjpeg), TGA
//                                 (render/materials/tga_internal.h); metafiles and icons are
//                                 refused with a logged message
//   TKRTPicture                   an owned graphic with a change event
//   TKRTGraphicFormats            the process-wide extension registry
//   texture image editors         small editors of image settings
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "core/exception.h"
#include "render/images/bitmap32.h"

namespace engine {

ENGINE_EXCEPTION(EInvalidGraphic, Exception);

// Largest pixel count a picture file may declare: a damaged or hostile
// header must not make a 32-bit process allocate gigabytes.
constexpr int64_t MaxImagePixels = int64_t(8192) * 8192;

// A picture's pixels: 24-bit BGR or 32-bit BGRA, top row first.
class TKRTGraphic : public TObject {
 public:
  ENGINE_CLASS(TKRTGraphic)
  TBitmapPixels Pixels;
  bool Empty() const { return Pixels.Width <= 0 || Pixels.Height <= 0; }
  int32_t Width() const { return Pixels.Width; }
  int32_t Height() const { return Pixels.Height; }
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) const;  // as a BMP file
};

// How a class of graphic is named in the registry: its factory.
using TKRTGraphicClass = std::unique_ptr<TKRTGraphic> (*)();

// Windows bitmap files: 24 and 32 bits uncompressed, 8 bits with a palette;
// rows bottom-up or top-down. Saved as 24 or 32 bits, bottom-up.
class TKRTBitmapGraphic : public TKRTGraphic {
 public:
  ENGINE_CLASS(TKRTBitmapGraphic)
  static std::unique_ptr<TKRTGraphic> Create() { return std::make_unique<TKRTBitmapGraphic>(); }
  void LoadFromStream(TStream& stream) override;
};

// JPEG files through libjpeg, decoded to 24 bits.
class TKRTJPEGGraphic : public TKRTGraphic {
 public:
  ENGINE_CLASS(TKRTJPEGGraphic)
  static std::unique_ptr<TKRTGraphic> Create() { return std::make_unique<TKRTJPEGGraphic>(); }
  void LoadFromStream(TStream& stream) override;
};

// Metafiles and icons have no role in the game: loading one logs the refusal
// and raises EInvalidGraphic.
class TKRTMetafileGraphic : public TKRTGraphic {
 public:
  ENGINE_CLASS(TKRTMetafileGraphic)
  static std::unique_ptr<TKRTGraphic> Create() { return std::make_unique<TKRTMetafileGraphic>(); }
  void LoadFromStream(TStream& stream) override;
};
class TKRTIconGraphic : public TKRTGraphic {
 public:
  ENGINE_CLASS(TKRTIconGraphic)
  static std::unique_ptr<TKRTGraphic> Create() { return std::make_unique<TKRTIconGraphic>(); }
  void LoadFromStream(TStream& stream) override;
};

// Writes 24- or 32-bit pixels as a BMP file.
void SaveBitmapFile(const TBitmapPixels& pixels, TStream& stream);

// A picture: an owned graphic (nothing while empty) and a change event that
// fires whenever the graphic is replaced or cleared, unless suspended.
class TKRTPicture {
 public:
  const TKRTGraphic* Graphic() const { return graphic_.get(); }
  int32_t Width() const { return graphic_ ? graphic_->Width() : 0; }
  int32_t Height() const { return graphic_ ? graphic_->Height() : 0; }
  // Takes the graphic (nothing clears).
  void SetGraphic(std::unique_ptr<TKRTGraphic> graphic);
  // A copy of the pixels as a bitmap graphic.
  void SetPixels(const TBitmapPixels& pixels);
  void Clear() { SetGraphic(nullptr); }
  void Assign(const TKRTPicture& other);
  std::function<void()> OnChange;
  int32_t ChangeSuspended = 0;

 private:
  std::unique_ptr<TKRTGraphic> graphic_;
};

// Suspends a picture's change event for a scope.
struct TPictureChangeSuspender {
  explicit TPictureChangeSuspender(TKRTPicture& p) : picture(p) { ++picture.ChangeSuspended; }
  ~TPictureChangeSuspender() { --picture.ChangeSuspended; }
  TKRTPicture& picture;
};

struct TKRTGraphicFormatItem {
  TKRTGraphicClass GraphicClass = nullptr;
  std::string Extension;  // without the dot
  std::string Description;
};

// The registry of picture formats, one per process, made on first use with
// wmf, emf (metafile), ico, bmp, jpg and tga.
class TKRTGraphicFormats {
 public:
  static void RegisterFormat(const std::string& extension, const std::string& description,
                             TKRTGraphicClass graphicClass);
  static void UnregisterGraphicClass(TKRTGraphicClass graphicClass);
  // The last registered class for the extension (case ignored); nullptr.
  static TKRTGraphicClass FindGraphicClass(const std::string& extension);
  static TKRTGraphicClass FindGraphicClassForFile(const std::string& fileName);
  // From the stream, or from the file (disk or pack archive) when none is
  // given. False without a graphic or when the file cannot be opened; the
  // graphic's read errors propagate.
  static bool LoadGraphic(const std::string& fileName, TKRTGraphic* graphic, TStream* stream = nullptr);
  // False without a picture, for an unknown extension or an unopened file;
  // the picture is then unchanged.
  static bool LoadPicture(const std::string& fileName, TKRTPicture* picture, TStream* stream = nullptr);
  static const std::vector<TKRTGraphicFormatItem>& Items();
};

// ---------------------------------------------------------------------------
// Texture image editors

class TKRTTextureImage;

// Asks the user for a line of text: caption, prompt, the text (default in,
// answer out). False when cancelled. The GUI layer sets it; unset, every
// question is cancelled.
extern std::function<bool(const std::string& caption, const std::string& prompt, std::string& text)> KRTInputQuery;
// Shows a message to the user; unset, it goes to the log.
extern std::function<void(const std::string& text)> KRTShowMessage;
// Asks for a picture file to open; False when cancelled.
extern std::function<bool(std::string& fileName)> KRTOpenPictureDialog;

using TKRTTextureImageEditor = bool (*)(TKRTTextureImage* image);
bool KRTBlankTIE(TKRTTextureImage* image);
bool KRTPersistentTIE(TKRTTextureImage* image);
bool KRTPicFileTIE(TKRTTextureImage* image);

void RegisterTextureImageEditor(const std::string& imageClassName, TKRTTextureImageEditor editor);
void UnRegisterTextureImageEditor(TKRTTextureImageEditor editor);
// The editor registered for an image class name; nullptr.
TKRTTextureImageEditor FindTextureImageEditor(const std::string& imageClassName);

}  // namespace engine
