// The readers of the environment: the environment file (with the sky, air,
// cloud, light and colour-table files it names), the environment's section
// of map files, light patterns and the HDR settings (file and map record).
// The sample game folder is the current folder, so the names the inputs
// carry reach real files.
#include <span>

#include "environment/environment.h"
#include "environment/hdr.h"
#include "environment/lightpatterns.h"
#include "fuzz_support.h"
#include "readers.h"
#include "scene/tree/scene.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

// An environment in a scene of its own (its lights need one).
struct Sky {
  TKRTScene scene;
  TXEnvironment* environment = scene.ObjectRoot().CreateChild<TXEnvironment>();
};

void EnvironmentFile(const uint8_t* data, size_t size) {
  EnterGameFolder();
  Sky sky;
  sky.environment->LoadFromStream(*StreamOf(data, size));
}

// The section read into the sample game's environment.
void EnvironmentSection(const uint8_t* data, size_t size) {
  EnterGameFolder();
  Sky sky;
  sky.environment->LoadFromFile("data\\environment\\sample.env");
  sky.environment->ReadFromStream(StreamOf(data, size).get());
}

void LightPatterns(const uint8_t* data, size_t size) {
  EnterGameFolder();
  Sky sky;
  TXLightPatterns patterns;
  patterns.SetEnvironment(sky.environment);
  patterns.LoadFromStream(*StreamOf(data, size));
}

void HDRSettings(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXPHDRCollection collection;
  collection.LoadFromFile(WriteTempFile("hdr.txt", {reinterpret_cast<const char*>(data), size}));
  collection.SetCurrentHDRIndex(0);
}

void HDRRecord(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXPHDRCollection collection;
  collection.LoadFromFile("data\\hdr\\hdr.cfg");
  collection.ReadFromStream(*StreamOf(data, size));
}

constexpr Reader kReaders[] = {
    {"environmentfile", EnvironmentFile},
    {"environmentsection", EnvironmentSection},
    {"lightpatterns", LightPatterns},
    // The settings file, the map's record.
    {"hdr", Parts<HDRSettings, HDRRecord>},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
