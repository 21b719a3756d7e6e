// Silhouettes: the outline of an object seen from a point (the edges
// between faces that face the viewpoint and faces that do not, plus on
// request the back faces as a cap), the input of shadow-volume effects.
// A base mesh finds it through connectivity: an edge table built once from
// its mesh objects' face groups, with per-face normals.
//
// Edges are looked up through a hash index of vertex pairs, so building is
// linear; the edge order is the order of first appearance, as a plain
// search of the edge list would give.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/files/typedlists.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TKRTBaseMesh;
class TMeshObject;

// The result: points, edge pairs and cap triangles; owned by the caller.
class TKRTSilhouette : public TObject {
 public:
  ENGINE_CLASS(TKRTSilhouette)
  TVectorList Vertices;     // (x, y, z, 1)
  TIntegerList Indices;     // two per edge
  TIntegerList CapIndices;  // three per cap triangle
  // Counts to 0, storage kept.
  void Flush() {
    Vertices.Flush();
    Indices.Flush();
    CapIndices.Flush();
  }
};

struct TKRTSilhouetteParameters {
  TVec3f SeenFrom{};
  bool ParallelProjection = false;  // not used by connectivity
  bool CappingRequired = false;
};

class TBaseConnectivity : public TObject {
 public:
  ENGINE_CLASS(TBaseConnectivity)
  explicit TBaseConnectivity(bool precomputeFaceNormals) : PrecomputeFaceNormals(precomputeFaceNormals) {}
  bool PrecomputeFaceNormals;
  virtual int32_t EdgeCount() const { return 0; }
  virtual int32_t FaceCount() const { return 0; }
  // Creates the silhouette when silhouette is empty; otherwise flushes it
  // unless addToSilhouette is set.
  virtual void CreateSilhouette(const TKRTSilhouetteParameters& params, std::unique_ptr<TKRTSilhouette>& silhouette,
                                bool addToSilhouette) {
    (void)params, (void)silhouette, (void)addToSilhouette;
  }
};

class TConnectivity : public TBaseConnectivity {
 public:
  ENGINE_CLASS(TConnectivity)
  explicit TConnectivity(bool precomputeFaceNormals);
  ~TConnectivity() override;

  TByteList FaceVisible;
  TIntegerList FaceVertexIndices;
  TAffineVectorList FaceNormals;
  TIntegerList EdgeVertices;  // two per edge, in the order of the face that made it
  TIntegerList EdgeFaces;     // two per edge; -1 while one face uses it
  TIntegerList VertexMemory;
  // The positions the faces index: own, or shared with a mesh object.
  TAffineVectorList& Vertices() { return *vertices_; }

  // Appends the face and its edges; gives the face index. Corners outside
  // Vertices raise EInvalidVectorFile.
  int32_t AddFace(int32_t a, int32_t b, int32_t c);
  virtual void Clear();
  int32_t EdgeCount() const override { return EdgeVertices.Count() / 2; }
  int32_t FaceCount() const override { return FaceVisible.Count(); }
  void CreateSilhouette(const TKRTSilhouetteParameters& params, std::unique_ptr<TKRTSilhouette>& silhouette,
                        bool addToSilhouette) override;

 protected:
  TAffineVectorList* vertices_;  // own_ or a mesh object's list
  std::unique_ptr<TAffineVectorList> own_;

 private:
  void AddEdge(int32_t j, int32_t k, int32_t face);
  int32_t AddToSilhouette(int32_t n, TKRTSilhouette& silhouette);
  std::unordered_map<uint64_t, int32_t> edgeIndex_;  // unordered vertex pair -> edge
};

class TFaceGroupConnectivity : public TConnectivity {
 public:
  ENGINE_CLASS(TFaceGroupConnectivity)
  explicit TFaceGroupConnectivity(bool precomputeFaceNormals) : TConnectivity(precomputeFaceNormals) {}
  TFaceGroupConnectivity(TMeshObject* meshObject, bool precomputeFaceNormals);

  TMeshObject* MeshObject() const { return meshObject_; }
  bool OwnsVertices() const { return own_ != nullptr && vertices_ == own_.get(); }
  // Shares m's positions and builds the faces of its face groups.
  void SetMeshObject(TMeshObject* m);
  void Clear() override;
  void Rebuild();

 private:
  TMeshObject* meshObject_ = nullptr;  // not owned
};

class TKRTBaseMeshConnectivity : public TBaseConnectivity {
 public:
  ENGINE_CLASS(TKRTBaseMeshConnectivity)
  explicit TKRTBaseMeshConnectivity(TKRTBaseMesh* baseMesh);
  ~TKRTBaseMeshConnectivity() override;

  TKRTBaseMesh* BaseMesh() const { return baseMesh_; }
  void SetBaseMesh(TKRTBaseMesh* m);
  // keep: clear each face-group connectivity; else free them.
  void ClearConnectivities(bool keep);
  int32_t ConnectivityCount() const { return int32_t(connectivities_.size()); }
  TFaceGroupConnectivity& Connectivities(int32_t i) { return *connectivities_[size_t(i)]; }
  int32_t EdgeCount() const override;
  int32_t FaceCount() const override;
  // Always flushes an existing silhouette first.
  void CreateSilhouette(const TKRTSilhouetteParameters& params, std::unique_ptr<TKRTSilhouette>& silhouette,
                        bool addToSilhouette) override;

 private:
  TKRTBaseMesh* baseMesh_ = nullptr;  // not owned
  std::vector<std::unique_ptr<TFaceGroupConnectivity>> connectivities_;
};

}  // namespace engine
