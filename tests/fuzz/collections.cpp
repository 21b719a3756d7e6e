// Collections of a scene object's behaviours and effects read through the
// binary filer: the first byte picks the collection; items are then copied
// into a second collection and written back.
#include "base/collections.h"
#include "base/files/persistent.h"
#include "core/exception.h"
#include "fuzz_support.h"
#include "scene/tree/behaviours.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  if (size < 1) return 0;
  auto stream = fuzz::StreamOf(data + 1, size - 1);
  TBinaryReader reader(*stream);
  TKRTBehaviours behaviours(nullptr);
  TKRTObjectEffects effects(nullptr);
  TKRTCollection& collection = data[0] % 2 ? static_cast<TKRTCollection&>(effects) : behaviours;
  try {
    collection.LoadItems(reader);
    collection.NotifyItemsLoaded();
    TMemoryStream out;
    TBinaryWriter writer(out);
    collection.SaveItems(writer);
  } catch (const Exception&) {
  }
  return 0;
}
