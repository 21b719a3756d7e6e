/*
 * Keeps one set of drawing counters for the whole process.
 */
#include "render/renderstats.h"

namespace engine {

TRenderStatistics& RenderStatistics() {
  static TRenderStatistics statistics;
  return statistics;
}

}  // namespace engine
