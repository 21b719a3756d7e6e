// The readers of actors: LOD actor files (with the model files and
// animation ranges they name), the LOD actor library and its animation
// groups, and the frame-range file of animated mesh actors. The sample game
// folder is the current folder, so the names the inputs carry reach real
// files.
#include <span>

#include "fuzz_support.h"
#include "mesh/modelformats.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "readers.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

void Prepare() {
  EnterGameFolder();
  static const bool formats = [] {
    RegisterModelFileFormats();
    return true;
  }();
  (void)formats;
}

void LODActorFile(const uint8_t* data, size_t size) {
  Prepare();
  TXLODActor actor;
  actor.LoadFromStream("fuzz.lod", *StreamOf(data, size));
}

// The library's entries are loaded as the game asks for them: each once.
void LODActorLibrary(const uint8_t* data, size_t size) {
  Prepare();
  TXLODActorLibrary library;
  library.LoadFromStream(*StreamOf(data, size));
  for (int32_t i = 0; i < library.Count() && i < 8; ++i) library.GetLibItem(i)->SetLODActorLoaded(true);
  library.LinkAnimationGroups();
}

// The rules, applied to the sample game's library.
void AnimationGroups(const uint8_t* data, size_t size) {
  Prepare();
  TXLODActorLibrary library;
  library.LoadFromFile("data\\actors\\lodactors.txt");
  library.LoadAnimationGroupsFromStream(*StreamOf(data, size));
  library.LinkAnimationGroups();
}

constexpr Reader kReaders[] = {
    // A LOD actor file, the frame-range file it may name.
    {"lodactorfile", Parts<LODActorFile, LoadStream<TXAnimations>>},
    {"lodactorlibrary", LODActorLibrary},
    {"animationgroups", AnimationGroups},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
