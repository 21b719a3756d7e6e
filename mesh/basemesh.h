// The base mesh: the scene object that shows mesh data loaded from model
// files. It owns a mesh-object list and a skeleton, loads and saves them
// through the model-file registry, draws them with the materials of a
// material library (and lightmaps from a second one), centres and scales
// loaded data, answers ray and extent queries from its triangles and builds
// silhouettes through connectivity.
//
// Every load is checked: a model whose face groups, strips, morph targets,
// bone weights or bones index outside their lists is refused with
// EInvalidVectorFile, and nothing of it is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/ground/coordinates.h"
#include "mesh/meshobjects.h"
#include "mesh/vectorfile.h"
#include "scene/tree/scenekinds.h"

namespace engine {

class TKRTMaterial;
class TKRTMaterialLibrary;
class TKRTBaseMeshConnectivity;
class TKRTSilhouette;
class TSkeleton;
struct TKRTSilhouetteParameters;

using TMeshAutoCenterings = uint8_t;  // bit (1 << TMeshAutoCentering value)

class TKRTBaseMesh : public TKRTSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTBaseMesh)
  explicit TKRTBaseMesh(TComponent* owner = nullptr);
  ~TKRTBaseMesh() override;

  // --- Properties
  TMeshNormalsOrientation NormalsOrientation() const { return normalsOrientation_; }
  void SetNormalsOrientation(TMeshNormalsOrientation value);
  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  void SetMaterialLibrary(TKRTMaterialLibrary* value);
  TKRTMaterialLibrary* LightmapLibrary() const { return lightmapLibrary_; }
  void SetLightmapLibrary(TKRTMaterialLibrary* value);
  bool UseMeshMaterials() const { return useMeshMaterials_; }
  void SetUseMeshMaterials(bool value);
  TMeshAutoCenterings AutoCentering = 0;
  // Scale applied to the vertices of loaded data.
  TKRTCoordinates& Scaling() { return *scaling_; }
  // Kept for subclasses; copied by Assign.
  bool SubclassFlag1 = false, SubclassFlag2 = false;
  TSkeleton& Skeleton() { return *skeleton_; }
  // Connectivity kept for silhouettes (owned); nullptr unless set.
  void SetConnectivity(std::unique_ptr<TKRTBaseMeshConnectivity> value);
  TKRTBaseMeshConnectivity* Connectivity() const { return connectivity_.get(); }

  // --- The slots subclasses override, in order
  virtual void PrepareVectorFile(TVectorFile& file);
  virtual void MeshDataLoaded();
  virtual void PrepareForDrawing(TRenderContextInfo& ctx);
  virtual TMeshObjectList& GetMeshObjects();
  // A deep copy of source's mesh objects.
  virtual void AssignMeshObjects(const TMeshObjectList& source);
  virtual void PerformAutoCentering();
  virtual void PerformAutoScaling();
  // Loading, saving and adding do nothing for an empty name. A file that
  // cannot be opened gives False (logged); an unknown extension or damaged
  // data raises EInvalidVectorFile.
  virtual bool LoadFromFile(const std::string& fileName);
  virtual void LoadFromStream(const std::string& fileName, TStream& stream);
  virtual bool SaveToFile(const std::string& fileName);
  virtual void SaveToStream(const std::string& fileName, TStream& stream);
  virtual bool AddDataFromFile(const std::string& fileName);
  virtual void AddDataFromStream(const std::string& fileName, TStream& stream);

  // --- Queries
  void ComputeExtents(TVec3f& min, TVec3f& max);
  void GetBarycenter(TVec3f& point);
  // The outline seen from the parameters' viewpoint (owned by the caller).
  std::unique_ptr<TKRTSilhouette> BuildSilhouette(const TKRTSilhouetteParameters& params);

  // --- Scene object slots
  void Assign(const TPersistent* source) override;
  void Notification(TComponent* component, TOperation operation) override;
  void ReleaseGLResources() override;
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  bool IntersectRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                    TVector4f* normal) override;
  void DrawGeometry(TRenderContextInfo& ctx) override;
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  void MarkStructureChanged() override;

 protected:
  void BuildMaterialCache();
  void DropMaterialCache();

 private:
  // Reads stream into the mesh objects and skeleton through the format of
  // fileName; checks what was read.
  void ReadWithFormat(const std::string& fileName, TStream& stream);

  TMeshNormalsOrientation normalsOrientation_ = TMeshNormalsOrientation::mnoDefault;
  TKRTMaterialLibrary* materialLibrary_ = nullptr;  // not owned
  TKRTMaterialLibrary* lightmapLibrary_ = nullptr;  // not owned
  mutable TVector4f halfExtents_{-1, 0, 0, 0};      // x < 0: not computed
  bool useMeshMaterials_ = true;
  std::unique_ptr<TKRTCoordinates> scaling_;
  bool materialsCached_ = false;
  std::unique_ptr<TKRTBaseMeshConnectivity> connectivity_;
  std::unique_ptr<TMeshObjectList> meshObjects_;
  std::unique_ptr<TSkeleton> skeleton_;
};

}  // namespace engine
