// The renderer's drawing counters of one frame: drawing code adds what it
// draws, the render tree zeroes them when the rendering of a frame starts.
#pragma once

#include <cstdint>

namespace engine {

struct TRenderStatistics {
  int64_t Triangles = 0;  // triangles sent to GL
  int32_t DrawCalls = 0;  // compiled lists called and meshes drawn
  void Reset() { *this = {}; }
};
TRenderStatistics& RenderStatistics();

}  // namespace engine
