// Bitmap-font markup: tags, references, colours and stripping run over the
// text.
#include "scene/text/bitmapfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const int32_t refs = MarkupRefCount(text);
  TMarkupRef ref;
  // The bound includes refs itself, so with 2 references the indexes are 0, 1 and 2, the last one
  // past the end; 8 calls are the limit.
  for (int32_t i = 0; i <= refs && i < 8; ++i) MarkupRefData(text, i, ref);
  const int32_t tags = MarkupTagCount(text, "");
  TMarkupTag tag;
  for (int32_t i = 0; i <= tags && i < 8; ++i) MarkupTagData(text, i, "", tag);
  MarkupColorTagCount(text);
  MarkupStyleTagCount(text);
  MarkupTagCountData(text);
  MarkupStripTags(text, "");
  MarkupStripTags(text, "color");
  MarkupPosToTextPos(text, int32_t(size / 2));
  // Empties the shared stack so that colours left by one input don't carry over into the next.
  MarkupColorStack().clear();
  return 0;
}
