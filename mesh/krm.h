// KRM models, the engine's own morph-animation format: the MD2 container
// (header of 17 int32 counts and offsets, skin names, texture coordinates,
// triangles, frames) with float texture coordinates and positions, int32
// indices, and an optional colour block after the last frame. Read, written
// and extended with the frames of further streams; registered as "krm".
#pragma once

#include "base/files/typedlists.h"
#include "mesh/md2.h"

namespace engine {

// The in-memory image of one KRM stream.
class TFileKRM {
 public:
  // Replaces the content with the KRM data from the stream's position.
  // Counts, sizes and indices are checked; bad data raises
  // EInvalidVectorFile.
  void LoadFromStream(TStream& stream);
  TMorphModelData Data;
  TVectorList Colors;  // empty without a colour block
};

class TKRTKRMVectorFile : public TVectorFile {
 public:
  ENGINE_CLASS(TKRTKRMVectorFile)
  using TVectorFile::TVectorFile;
  uint32_t SupportedAccess() const override { return dfcRead | dfcWrite; }
  void ReadStream(TStream& stream) override;
  // Adds the stream's kept frames as further morph targets of every
  // morphable mesh object; their names number on from the targets there.
  // A stream whose vertex count differs from an object's is refused.
  void ReadSecondaryStream(TStream& stream) override;
  // The first morphable mesh object with morph targets and a corner-texture
  // face group; nothing is written without one.
  void WriteStream(TStream& stream) override;
};

}  // namespace engine
