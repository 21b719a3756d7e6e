// DirectDraw Surface files holding S3TC blocks (DXT1, DXT3, DXT5): loaded
// from disk or a pack archive, uploaded as compressed texture levels when
// the driver takes S3TC, else decoded on the CPU and uploaded as RGBA.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "core/exception.h"
#include "render/context/gltypes.h"

namespace engine {

ENGINE_EXCEPTION(EDDSException, Exception);

class TKRTTextureImage;

class TDDSImage32 : public TObject {
 public:
  ENGINE_CLASS(TDDSImage32)
  explicit TDDSImage32(TKRTTextureImage* owner = nullptr) : Owner(owner) {}

  TKRTTextureImage* Owner;  // not owned; may be nullptr
  std::array<uint8_t, 128> Header{};
  uint32_t Width = 0, Height = 0;
  uint32_t Components = 0;
  GLenum InternalFormat = 0;
  uint32_t MipMapCount = 0;
  // The compressed bytes; empty when nothing is loaded or after an upload.
  std::vector<uint8_t> Data;
  bool HasData() const { return !Data.empty(); }

  // Nothing happens when the file cannot be opened.
  void LoadFromFile(const std::string& fileName);
  // Header errors raise EDDSException and leave no data. Sides are bounded
  // by the GL maximum texture size (16384 without a context).
  void LoadFromStream(TStream* stream);
  // The texture's name must be bound on target. Levels whose bytes lie past
  // the data are not sent.
  void UploadTexture(GLenum target);
  void FreeData() { Data.clear(), Data.shrink_to_fit(); }
  // Bytes needed by the top level.
  uint32_t TopLevelSize() const;
};

bool IsDDSFileName(const std::string& fileName);

// Block decoders into BGRA pixels (width x height x 4 bytes); data holds
// dataSize bytes, and blocks past its end decode as zero.
void DecodeDXT1(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width, int32_t height);
void DecodeDXT3(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width, int32_t height);
void DecodeDXT5(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width, int32_t height);

}  // namespace engine
