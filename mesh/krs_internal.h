// KRS skinned models, the engine's own format: six int32 counts (frames,
// reserved, bones, vertices, triangles, texture coordinates), positions,
// corner indices, texture coordinates, texture indices, per-vertex bone
// weights, and per bone one position and rotation per frame. Read only;
// registered as "krs". Gives one skinned mesh object.
#pragma once

#include "mesh/vectorfile.h"

namespace engine {

class TKRTKRSVectorFile : public TVectorFile {
 public:
  ENGINE_CLASS(TKRTKRSVectorFile)
  using TVectorFile::TVectorFile;
  uint32_t SupportedAccess() const override { return dfcRead; }
  // Counts, indices and bone numbers are checked against the file before
  // use; bad data raises EInvalidVectorFile.
  void ReadStream(TStream& stream) override;
};

}  // namespace engine
