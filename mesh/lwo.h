// LightWave objects in the LWO2 form of the IFF-based object format (all
// numbers big-endian): TLWObjectFile reads the chunks the mesh builder needs
// (layers with their points, texture maps and polygons, polygon tags, the
// tag strings, surfaces) and computes polygon and smoothed corner normals;
// TKRTLWOVectorFile makes one mesh object per layer and one library
// material per surface. Read only; registered as "lwo".
//
// Every chunk length is checked against the file, every point, polygon and
// tag index against its list; damaged files raise EInvalidVectorFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "mesh/vectorfile.h"

namespace engine {

class TStream;

// A vertex map of a point list: per entry a point index and dimension
// values.
struct TLWVMap {
  std::string MapType;  // "TXUV", "WGHT", ...
  int32_t Dimension = 0;
  std::string Name;
  std::vector<int32_t> Points;
  std::vector<float> Values;  // Dimension per entry
};

struct TLWPnts {
  std::vector<TVec3f> Points;
  std::vector<TLWVMap> VMaps;
  std::vector<std::vector<int32_t>> PolygonsOfPoint;  // filled from the layer's polygons
};

// Polygon tags of one kind: pairs (polygon, tag).
struct TLWPTag {
  std::string TagType;  // "SURF", "PART", "SMGP"
  std::vector<std::pair<int32_t, int32_t>> Pairs;
};

struct TLWPols {
  std::string PolyType;  // "FACE", "CURV", ...
  std::vector<std::vector<int32_t>> Polygons;
  std::vector<TLWPTag> PTags;
  std::vector<TVec3f> Normals;                     // per polygon
  std::vector<std::vector<TVec3f>> CornerNormals;  // per polygon and corner
  std::vector<int32_t> Surface;                    // per polygon: index of its surface, or -1
};

struct TLWSurf {
  std::string Name, Source;
  std::vector<std::pair<std::string, std::string>> SubChunks;  // ID, data
};

struct TLWLayr {
  int32_t Number = 0;
  std::string Name;
  std::vector<TLWPnts> Pnts;
  std::vector<TLWPols> Pols;
};

class TLWObjectFile {
 public:
  // Reads a whole file. Not "FORM": "Invalid magic number. Not a valid
  // Lightwave Object"; not "LWO2": "Only Version 6.0+ version objects are
  // supported.".
  void LoadFromStream(TStream& stream);
  // The data of surface s's first sub-chunk id, else of its source
  // surface's (followed a few steps at most); nullptr when none.
  const std::string* FindSubChunkData(int32_t s, const std::string& id) const;
  int32_t SurfaceIndex(const std::string& name) const;

  std::vector<TLWLayr> Layers;
  std::vector<TLWSurf> Surfaces;
  std::vector<std::string> Tags;
};

class TKRTLWOVectorFile : public TVectorFile {
 public:
  ENGINE_CLASS(TKRTLWOVectorFile)
  using TVectorFile::TVectorFile;
  void ReadStream(TStream& stream) override;
};

}  // namespace engine
