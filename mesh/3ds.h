// 3D Studio models ("3ds" files, and "prj" project files): a tree of chunks
// (16-bit ID, 32-bit length including the 6-byte header, data, sub-chunks).
// TFile3DS reads the tree and gives the triangle-mesh objects and the
// materials as records; TKRT3DSVectorFile turns every visible mesh object
// into a mesh object with normals from its smoothing groups, and every
// material the objects use into a library material. Read only.
//
// Chunk lengths are checked against their parent and the file, nesting is
// capped, and every count and index is checked before use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "mesh/vectorfile.h"

namespace engine {

class TStream;

ENGINE_EXCEPTION(E3DSError, EInvalidVectorFile);

struct TMaterialGroup3DS {
  std::string Name;
  std::vector<uint16_t> Faces;
};

// One named object holding a triangle mesh.
struct TMesh3DS {
  std::string Name;
  bool Hidden = false;
  std::vector<TVec3f> Vertices;
  std::vector<TTexPoint> TexCoords;
  std::vector<std::array<uint16_t, 3>> Faces;
  std::vector<TMaterialGroup3DS> MaterialGroups;
  std::vector<uint32_t> SmoothingGroups;  // one mask per face, or empty
};

struct TMaterial3DS {
  std::string Name;
  TVec3f Ambient{}, Diffuse{}, Specular{};
  float Shininess = 0, ShininessStrength = 0;
  std::string TextureMapName;
};

class TFile3DS {
 public:
  TFile3DS();
  ~TFile3DS();
  // Discards the content and reads the chunk tree from the stream's
  // position; a first chunk that is no 3DS, project or material-library
  // root leaves the database empty.
  void LoadFromStream(TStream& stream);
  int32_t MeshCount() const;
  const TMesh3DS& MeshByIndex(int32_t i) const;
  int32_t MaterialCount() const;
  // Compared ignoring case; nullptr when none.
  const TMaterial3DS* MaterialByName(const std::string& name) const;

 private:
  struct TData;
  std::unique_ptr<TData> data_;
};

class TKRT3DSVectorFile : public TVectorFile {
 public:
  ENGINE_CLASS(TKRT3DSVectorFile)
  using TVectorFile::TVectorFile;
  uint32_t SupportedAccess() const override { return dfcRead; }
  void ReadStream(TStream& stream) override;
};

}  // namespace engine
