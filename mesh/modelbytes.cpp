/*
 * Supplies the parts of the model readers that do not fit inline: filling the byte cursor from a
 * stream, raising its errors, checking counts, writing little-endian values and resolving the
 * files a model names. The cursor's reads end in Fail when bytes run out. Texture loading first
 * passes the name through ModelRelativeFileName and stops when that gives an empty string.
 */
#include "mesh/modelbytes_internal.h"

#include <cmath>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "mesh/basemesh.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"

namespace engine {

// data_ points into own_, so own_ must not be resized after this.
TModelBytes::TModelBytes(const char* format, TStream& stream) : format_(format) {
  const int64_t left = stream.Remaining();
  if (left < 0 || left > int64_t(INT32_MAX)) Fail("file too large");
  own_.resize(size_t(left));
  if (left > 0) stream.ReadBuffer(own_.data(), left);
  data_ = own_.data();
  size_ = own_.size();
}

void TModelBytes::Fail(const std::string& message) const {
  throw EInvalidVectorFile(std::string(format_) + ": " + message);
}

int32_t TModelBytes::Count(int64_t count, int64_t itemSize, const char* what) const {
  if (count < 0) Fail(std::string("negative count of ") + what + " (" + std::to_string(count) + ")");
  // Dividing the bytes left avoids an overflow in count * itemSize. With 100 bytes left and
  // 12-byte items, 8 pass and 9 are refused.
  if (count > INT32_MAX || (itemSize > 0 && count > int64_t(Left()) / itemSize))
    Fail(std::to_string(count) + " " + what + " need more bytes than the file holds");
  return int32_t(count);
}

void WriteI32(TStream& s, int32_t v) {
  uint8_t b[4];
  // Shifting the unsigned value writes the lowest byte first: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(uint32_t(v) >> (8 * i));
  s.WriteBuffer(b, 4);
}

void WriteF32(TStream& s, float v) {
  int32_t bits;
  std::memcpy(&bits, &v, 4);
  WriteI32(s, bits);
}

std::string ModelRelativeFileName(const std::string& modelFile, const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c == '/') c = '\\';
  bool refused = n.empty() || n[0] == '\\' || (n.size() >= 2 && n[1] == ':');
  // Any ".." part could climb out of the model's folder.
  for (size_t start = 0; !refused && start <= n.size();) {
    size_t end = n.find('\\', start);
    if (end == std::string::npos) end = n.size();
    // Whole parts are compared, so "a\..\b" is refused while "a..b" passes.
    if (n.compare(start, end - start, "..") == 0) refused = true;
    start = end + 1;
  }
  if (refused) {
    if (!name.empty()) LogError("Model " + modelFile + " names the file \"" + name + "\" outside its folder: refused");
    return "";
  }
  return ExtractFilePath(modelFile) + n;
}

void LoadModelTexture(TKRTBaseMesh& owner, TKRTMaterial& material, const std::string& modelFile,
                      const std::string& name) {
  const std::string image = ModelRelativeFileName(modelFile, name);
  if (image.empty()) return;
  TKRTTexture& texture = material.Texture();
  try {
    texture.Image()->LoadFromFile(image);
  } catch (const Exception& e) {
    // A texture that cannot be read (or opened) is tolerated only when the
    // owner ignores missing textures.
    if (!dynamic_cast<const ETexture*>(&e) && !dynamic_cast<const EStreamError*>(&e)) throw;
    // A bare throw passes on the original exception with its own type.
    if (!owner.SubclassFlag2) throw;
  }
  texture.SetDisabled(false);
  texture.SetTextureMode(tmModulate);
}

TVec3f SafeNormalize(const TVec3f& v) {
  // Squares are summed in double, since a component of 1e30 would overflow a float when squared.
  const double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  if (len == 0) return v;
  return {float(v.x / len), float(v.y / len), float(v.z / len)};
}

}  // namespace engine
