#include "render/rendercontextview.h"

#include <utility>

namespace engine {

namespace {
TXRenderContextReader& Reader() {
  static TXRenderContextReader reader;
  return reader;
}
}  // namespace

void SetRenderContextReader(TXRenderContextReader reader) { Reader() = std::move(reader); }

TXRenderContextView ReadRenderContext(TRenderContextInfo& rc) {
  return Reader() ? Reader()(rc) : TXRenderContextView{};
}

}  // namespace engine
