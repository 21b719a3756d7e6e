// Shared by the map files and the map generation: the scope of one map job
// and the pieces of the layout both write.
#pragma once

#include <cstdint>
#include <string>

#include "project/project.h"
#include "scene/tree/cadencer.h"
#include "script/scripthost.h"

namespace engine {

// While a map is loaded or generated the frame clock stands (the progress
// display processes window messages, and a tick in the middle would run
// the frame step, scripts and other requests on a half-built map); the
// clock runs again as before when the job ends, also by an exception.
// What scripts freed during the frame goes first, while the world and the
// decals it leaves still stand.
class TXProject::TMapJob {
 public:
  explicit TMapJob(TXProject& project) : project_(project), clockWasEnabled_(project.Cadencer().Enabled()) {
    ++project_.mapJobDepth_;
    project_.Cadencer().SetEnabled(false);
    if (DMScriptInstanceExists() && !DMScriptInstance().StateRunning()) DMScriptInstance().ReleaseHeld();
  }
  ~TMapJob() {
    --project_.mapJobDepth_;
    if (clockWasEnabled_) project_.Cadencer().SetEnabled(true);
  }
  TMapJob(const TMapJob&) = delete;
  TMapJob& operator=(const TMapJob&) = delete;

 private:
  TXProject& project_;
  bool clockWasEnabled_;
};

// The progress bar's steps of a load or a generation: reading the file,
// actors and materials, height-field sectors, sound samples.
inline const std::vector<int32_t> kLoadProgressWeights{65, 25, 5, 5};

// The render tree's sound volumes take the resource's volume library as it
// is now (the libraries are loaded anew with the resource configuration).
void BindSoundVolumesLibrary(TXProject& project);

}  // namespace engine
