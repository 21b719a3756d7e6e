// The rendering benchmark of the automatic quality choice: 1000 quads a
// frame into a 1024 x 768 off-screen target for a fixed time, once with
// the fixed-function pipeline and once with the GLSL test shader
// ".\data\shaders\obj\test.vert" / ".frag". The score is triangles per
// second.
#pragma once

#include <cstdint>
#include <functional>

namespace engine::app {

inline constexpr double kQualityBenchmarkSeconds = 5.0;
inline constexpr int32_t kQualityBenchmarkQuads = 1000;
inline constexpr const char* kQualityTestVertexShader = ".\\data\\shaders\\obj\\test.vert";
inline constexpr const char* kQualityTestFragmentShader = ".\\data\\shaders\\obj\\test.frag";

// Runs the benchmark for seconds; progress (may be empty) hears the elapsed
// fraction after every frame. 0 without the extensions it needs (an
// off-screen target: pbuffers or frame buffer objects; pixel-format
// choice; the shader ones for withShader), without a context, and for a run that drew
// no frame (a shader that is missing or does not build).
int32_t RunQualityBenchmark(bool withShader, double seconds, const std::function<void(double)>& progress);

// How the benchmark's quads are drawn: one immediate-mode quad pair at a
// time, as the benchmark does, or all from one vertex array (the bench's
// reference). Draws kQualityBenchmarkQuads quads under the current context.
enum class TQualityQuadPath : uint8_t { Immediate, VertexArray };
void DrawQualityBenchmarkQuads(TQualityQuadPath path);

}  // namespace engine::app
