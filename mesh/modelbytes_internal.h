// Internal to the model-file readers: bounded reading of a model file's
// bytes, and the names of files a model refers to.
//
// Model files are outside input. A reader takes the rest of its stream into
// memory once and walks it with a TModelBytes cursor: every read checks the
// bytes left, every count is checked against the bytes its items need before
// anything is sized from it, and a failure raises EInvalidVectorFile naming
// the format and what was being read. Sub-ranges (chunks) get a cursor of
// their own that cannot read past the chunk's end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "mesh/vectorfile.h"

namespace engine {

class TModelBytes {
 public:
  // The bytes of stream from its position to its end.
  TModelBytes(const char* format, TStream& stream);
  // A view of size bytes at data (kept by the caller).
  TModelBytes(const char* format, const uint8_t* data, size_t size) : format_(format), data_(data), size_(size) {}

  size_t Pos() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Left() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  const uint8_t* Here() const { return data_ + pos_; }
  const char* FormatName() const { return format_; }

  [[noreturn]] void Fail(const std::string& message) const;
  // n more bytes must be there for what.
  void Need(int64_t n, const char* what) const {
    if (n < 0 || uint64_t(n) > Left()) Fail(std::string("file ends inside ") + what);
  }
  void Skip(int64_t n, const char* what) {
    Need(n, what);
    pos_ += size_t(n);
  }
  void Seek(size_t pos) {
    if (pos > size_) Fail("position beyond the end");
    pos_ = pos;
  }
  // count must be 0 or more and its items of itemSize bytes must all be
  // there; gives count.
  int32_t Count(int64_t count, int64_t itemSize, const char* what) const;
  // A cursor over the next n bytes, which this one steps over.
  TModelBytes Sub(int64_t n, const char* what) {
    Need(n, what);
    TModelBytes sub(format_, data_ + pos_, size_t(n));
    pos_ += size_t(n);
    return sub;
  }

  // Little-endian.
  uint8_t U8(const char* what) {
    Need(1, what);
    return data_[pos_++];
  }
  uint16_t U16(const char* what) { return uint16_t(Little(2, what)); }
  int16_t I16(const char* what) { return int16_t(Little(2, what)); }
  uint32_t U32(const char* what) { return uint32_t(Little(4, what)); }
  int32_t I32(const char* what) { return int32_t(Little(4, what)); }
  float F32(const char* what) { return FloatOf(U32(what)); }
  TVec3f Vec3(const char* what) {
    Need(12, what);
    TVec3f v;
    v.x = F32(what), v.y = F32(what), v.z = F32(what);
    return v;
  }
  // Big-endian.
  uint16_t U16BE(const char* what) { return uint16_t(Big(2, what)); }
  uint32_t U32BE(const char* what) { return uint32_t(Big(4, what)); }
  float F32BE(const char* what) { return FloatOf(U32BE(what)); }
  // Four characters.
  std::string Tag(const char* what) {
    Need(4, what);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), 4);
    pos_ += 4;
    return s;
  }

 private:
  static float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  uint64_t Little(int n, const char* what) {
    Need(n, what);
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(data_[pos_ + size_t(i)]) << (8 * i);
    pos_ += size_t(n);
    return v;
  }
  uint64_t Big(int n, const char* what) {
    Need(n, what);
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + size_t(i)];
    pos_ += size_t(n);
    return v;
  }

  const char* format_;
  std::vector<uint8_t> own_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
};

// Little-endian writing for the formats that write.
void WriteI32(TStream& s, int32_t v);
void WriteF32(TStream& s, float v);

// The name of a file that a model refers to (a material library, a texture
// image), as the file layer opens it: relative to the folder of the model
// file modelFile. Names that could leave that folder (absolute names, drive
// names, ".." parts) are refused: the refusal is logged and "" returned.
std::string ModelRelativeFileName(const std::string& modelFile, const std::string& name);

class TKRTBaseMesh;
class TKRTMaterial;

// Loads the texture image a model names (relative to modelFile, as
// ModelRelativeFileName) into material's texture, enables it and modulates
// with it. An image that cannot be read raises, unless the owner ignores
// missing textures (its second subclass flag); a refused name loads
// nothing.
void LoadModelTexture(TKRTBaseMesh& owner, TKRTMaterial& material, const std::string& modelFile,
                      const std::string& name);

// v normalised; a zero vector stays zero.
TVec3f SafeNormalize(const TVec3f& v);

}  // namespace engine
