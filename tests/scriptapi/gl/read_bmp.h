// A BMP file the engine wrote (a screenshot, a saved minimap), read back
// into its pixels; a missing file fails the test and gives no pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/files/fileio.h"
#include "render/materials/graphicformats.h"

namespace engine::test {

inline TBitmapPixels ReadBmp(const std::string& file) {
  TKRTBitmapGraphic graphic;
  std::unique_ptr<TStream> stream = CreateFileStream(file, fmOpenRead);
  EXPECT_NE(stream, nullptr) << file;
  if (stream) graphic.LoadFromStream(*stream);
  return graphic.Pixels;
}

}  // namespace engine::test
