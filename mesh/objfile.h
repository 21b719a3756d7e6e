// Wavefront OBJ models ("obj", and "objf" files that also carry triangle
// strips as "t" and "q" lines) with their MTL material files: read into one
// mesh object whose face groups are polygon or strip groups, and written
// from the first mesh object of a base mesh.
//
// Files an OBJ names (the MTL file, texture maps) are opened relative to the
// OBJ file's folder; names that could leave it are refused (modelbytes_internal.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mesh/meshobjects.h"
#include "mesh/vectorfile.h"

namespace engine {

// An error in OBJ text, with the line it was found on (counted from 1).
class EGLOBJFileError : public EInvalidVectorFile {
 public:
  EGLOBJFileError(const std::string& message, int32_t line) : EInvalidVectorFile(message), Line(line) {}
  int32_t Line;
};

enum TOBJGroupMode : uint8_t { ogmPolygons, ogmTriangleStrip };

// A face group of polygons (with a corner count per polygon) or of one
// triangle strip; every corner has a vertex, normal and texture index (-1:
// none).
class TOBJFGVertexNormalTexIndexList : public TFGVertexNormalTexIndexList {
 public:
  ENGINE_PERSISTENT_CLASS(TOBJFGVertexNormalTexIndexList)
  explicit TOBJFGVertexNormalTexIndexList(TFaceGroups* owner = nullptr) : TFGVertexNormalTexIndexList(owner) {}

  std::string Name;
  bool ShowNormals = false;
  TOBJGroupMode GroupMode() const { return groupMode_; }
  // Polygon mode makes an empty polygon-count list; strip mode drops it.
  void SetGroupMode(TOBJGroupMode mode);
  // Corner counts of the polygons; nullptr in strip mode.
  TIntegerList* PolygonVertices() const { return polygons_.get(); }
  // Appends a corner to the polygon being read (or to the strip).
  void AddCorner(int32_t vertex, int32_t normal, int32_t texCoord);
  // Ends the polygon being read (polygon mode).
  void EndPolygon();
  // Positions in the index lists of every triangle's corners: polygons as
  // fans, the strip with alternating winding.
  const std::vector<int32_t>& TriangleCorners() const;

  void Draw(TRenderContextInfo& ctx) override;
  void AppendCornerPositions(std::vector<int32_t>& out) const override;
  int32_t GetTriangleCount() const override;
  void GetTriangleVertexRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) override;
  void GetTriangleTexCoordRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) override;
  void GetTriangleNormalRefs(int32_t t, TVec3f*& a, TVec3f*& b, TVec3f*& c) override;
  // Vertex indices inside the vertices; normal and texture indices inside
  // their lists or -1; polygon corner counts adding up to the corners.
  void Validate(const TMeshObject& m) const override;
  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 private:
  TOBJGroupMode groupMode_ = ogmTriangleStrip;
  std::unique_ptr<TIntegerList> polygons_;
  int32_t cornerCounter_ = 0;
  mutable std::vector<int32_t> corners_;
  mutable int32_t cornersFor_ = -1;  // the corner count corners_ was built for
};

// The lines of an MTL file, prepared for look-ups.
class TKRTMTLFile : public TStringList {
 public:
  ENGINE_CLASS(TKRTMTLFile)
  // Trims and upper-cases every line, drops empty and comment lines ("#",
  // "$"), turns the first tab of each line into a blank.
  void Prepare();
  // The text after "PROPERTY " in the entry "NEWMTL MATERIAL"; "" when
  // there is none.
  std::string MaterialStringProperty(const std::string& material, const std::string& property) const;
  // Up to four numbers of the property (split at blanks and commas; missing
  // components 0); the default when the property has none.
  TVector4f MaterialVectorProperty(const std::string& material, const std::string& property,
                                   const TVector4f& defaultValue) const;
};

class TKRTOBJVectorFile : public TVectorFile {
 public:
  ENGINE_CLASS(TKRTOBJVectorFile)
  using TVectorFile::TVectorFile;
  uint32_t SupportedAccess() const override { return dfcRead | dfcWrite; }
  // Errors in the text raise EGLOBJFileError.
  void ReadStream(TStream& stream) override;
  void WriteStream(TStream& stream) override;
};

}  // namespace engine
