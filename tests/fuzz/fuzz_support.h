// Helpers shared by the fuzz targets: the input as a stream, and as a file
// in a folder of the process's own for readers that open files by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/classes/classes.h"

namespace engine::fuzz {

// A memory stream holding the bytes, positioned at the start.
std::unique_ptr<TMemoryStream> StreamOf(const uint8_t* data, size_t size);
// A folder made once per process under the system's temporary folder and
// removed when the process ends; ends in '/'.
const std::string& TempFolder();
// Writes the bytes to TempFolder() + name (replacing it) and gives the path.
std::string WriteTempFile(const std::string& name, std::string_view bytes);
// The input cut in two at the first occurrence of separator (the second
// part empty without one).
std::pair<std::string_view, std::string_view> SplitInput(const uint8_t* data, size_t size, std::string_view separator);

}  // namespace engine::fuzz
