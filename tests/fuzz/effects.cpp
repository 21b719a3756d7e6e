// The readers of particle and sprite effects: the effect collection (its
// named managers of every family, with their textures and sprite sheets
// from the sample game's folder) and the effect templates over the sample's
// collection, each template then made on a scene object.
#include "effects/collection/pfxcollection.h"
#include "effects/collection/pfxlibrary.h"
#include "fuzz_support.h"
#include "readers.h"
#include "scene/tree/sceneobject.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

void Templates(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXPFXCollection collection;
  collection.LoadFromFile("data\\effects\\pfx.cfg");
  collection.SetEnabled(true);
  TXPFXSourceLibrary library;
  library.SetPFXCollection(&collection);
  library.LoadFromStream(StreamOf(data, size).get());
  TKRTBaseSceneObject object;
  for (int32_t i = 0; i < library.Count() && i < 8; ++i)
    library.CreateEffect(&object, library.GetItem(i)->LibSourceName(), "fuzz");
}

constexpr Reader kReaders[] = {
    {"effectcollection", LoadStream<TXPFXCollection>},
    {"effecttemplates", Templates},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
