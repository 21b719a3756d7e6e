// Cursor files (".cur"): a directory of images, each with its hot spot;
// each image a device-independent bitmap (a header, a palette for up to 8
// bits a pixel, the colour rows, then the 1-bit transparency mask, rows
// bottom first). Cursor files are game data: every size, count and offset
// is checked against the bytes left before it is used; images wider or
// higher than MaxCursorSide, compressed images (PNG included) and bit
// depths other than 1, 4, 8, 24 and 32 are refused with ECursorFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/exception.h"
#include "platform/cursors.h"

namespace engine {

ENGINE_EXCEPTION(ECursorFile, Exception);

inline constexpr int32_t MaxCursorSide = 256;

// The directory's largest image (the first of equal ones) as straight
// RGBA with the entry's hot spot. A pixel the mask marks is transparent;
// a 32-bit image whose alpha is zero everywhere takes its alpha from the
// mask.
platform::TCursorPicture ReadCursorFile(const std::vector<uint8_t>& bytes);
// The file read whole through the file layer, then ReadCursorFile; a file
// that cannot be opened, or one over a megabyte, raises ECursorFile.
platform::TCursorPicture LoadCursorFile(const std::string& fileName);

}  // namespace engine
