// Length-prefixed strings, wide strings and markers read from a stream until
// it ends or a read fails.
#include "base/generalhelpers.h"
#include "core/exception.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  // The first byte picks the reader for the whole run, so an empty input has nothing to choose
  // with. An input of one byte leaves an empty stream and the loop is skipped.
  if (size < 1) return 0;
  auto stream = fuzz::StreamOf(data + 1, size - 1);
  try {
    while (stream->Position() < stream->Size()) {
      const int64_t before = stream->Position();
      switch (data[0] % 4) {
        case 0:
          StreamReadString(stream.get());
          break;
        case 1:
          StreamReadWideString(stream.get());
          break;
        case 2:
          StreamExpectString(stream.get(), "Marker", true);
          StreamReadInt32(stream.get());
          break;
        default:
          StreamSeekMarker(stream.get(), "Marker");
          break;
      }
      // The reader stays the same between rounds, so one that leaves the position unchanged could
      // repeat without end.
      if (stream->Position() == before) break;
    }
  } catch (const Exception&) {
  }
  return 0;
}
