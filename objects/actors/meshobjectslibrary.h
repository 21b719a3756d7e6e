// Mesh data shared by file name.
//
// Many levels of many library actors show the same model file. The library
// keeps one data block per file name (compared ignoring ASCII case): the
// loaded mesh objects, the display lists compiled from their frames (the
// handle list every actor level using the block draws from) and the vertex
// lists of mesh pools. Levels take a block by name, load it when it is new
// and hold it by reference count. The library also owns the off-screen
// viewer imposter builders draw into, and lists the effects that wrap each
// pooled batch.
//
// Lifetime: a block lives while a level references it; the last Release
// destroys it and takes it out of its library. The library's end unlinks
// every block and destroys those no level holds; the others stay usable,
// unlisted, until their last Release.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/persistent.h"
#include "base/files/typedlists.h"

namespace engine {

class TKRTBaseMesh;
class TKRTMemoryViewer;
class TKRTObjectEffect;
class TMeshObjectList;
class TXMeshObjectsLibrary;
struct TRenderContextInfo;

class TXMeshObjectsData : public TObject {
 public:
  ENGINE_CLASS(TXMeshObjectsData)
  // mesh: the actor that loads the file (owner of the mesh objects' list);
  // library: the library that lists the block, or nullptr.
  TXMeshObjectsData(TKRTBaseMesh* mesh, std::string fileName, TXMeshObjectsLibrary* library);
  // Leaves its library's list; frees the display lists, mesh objects and
  // pool lists.
  ~TXMeshObjectsData() override;
  TXMeshObjectsData(const TXMeshObjectsData&) = delete;
  TXMeshObjectsData& operator=(const TXMeshObjectsData&) = delete;

  // One more or one less user. Nothing for nullptr or the empty data; the
  // release that leaves no user destroys the block.
  static void AddRef(TXMeshObjectsData* data);
  static void Release(TXMeshObjectsData* data);
  // The block that stands for no mesh: made on first request, never
  // counted, freed at program end.
  static TXMeshObjectsData* EmptyMeshObjectsData();

  const std::string& FileName() const { return fileName_; }
  TXMeshObjectsLibrary* Library() const { return library_; }
  int32_t RefCount() const { return refCount_; }
  // The display-list handles, one per stored frame (owned, with the handles).
  TPersistentObjectList& HandleList() { return *handleList_; }
  TMeshObjectList& MeshObjects() { return *meshObjects_; }

  // Mesh-pool buffers, made on demand (owned), and the vertices written
  // into them since the pool started.
  std::unique_ptr<TAffineVectorList> PoolVertices, PoolNormals, PoolTexCoords;
  std::unique_ptr<TVectorList> PoolColors;
  int32_t PoolCount = 0;

 private:
  friend class TXMeshObjectsLibrary;
  std::unique_ptr<TPersistentObjectList> handleList_;
  std::unique_ptr<TMeshObjectList> meshObjects_;
  std::string fileName_;
  TXMeshObjectsLibrary* library_;  // not owned; nullptr once unlinked
  int32_t refCount_ = 0;
};

class TXMeshObjectsLibrary : public TObject {
 public:
  ENGINE_CLASS(TXMeshObjectsLibrary)
  TXMeshObjectsLibrary();
  // ReleaseAll, then the viewer and the lists.
  ~TXMeshObjectsLibrary() override;
  TXMeshObjectsLibrary(const TXMeshObjectsLibrary&) = delete;
  TXMeshObjectsLibrary& operator=(const TXMeshObjectsLibrary&) = delete;

  // The first block of that file name (ASCII case ignored), or nullptr.
  TXMeshObjectsData* FindData(std::string_view fileName) const;
  // A new, empty block listed here with no user yet: the caller loads it
  // and adds its reference.
  TXMeshObjectsData* AddData(TKRTBaseMesh* mesh, const std::string& fileName);
  int32_t DataCount() const { return int32_t(data_.size()); }
  TXMeshObjectsData* Data(int32_t index) const { return data_.at(size_t(index)); }
  // Unlinks every block, from the last to the first, and destroys those
  // without a user; the list is empty afterwards.
  void ReleaseAll();

  // The off-screen viewer of the static imposter builders.
  TKRTMemoryViewer& PixelBuffer() const { return *pixelBuffer_; }

  // Adds the effect unless one of the same class is listed; true when added.
  bool RegisterBatchEffect(TKRTObjectEffect* effect);
  void ClearBatchEffects() { batchEffects_.clear(); }
  int32_t BatchEffectCount() const { return int32_t(batchEffects_.size()); }
  TKRTObjectEffect* BatchEffect(int32_t index) const { return batchEffects_.at(size_t(index)); }
  // Every listed effect's batch hook, in list order.
  void BatchEffectsBegin(TRenderContextInfo& ctx);
  void BatchEffectsEnd(TRenderContextInfo& ctx);

 private:
  friend class TXMeshObjectsData;
  std::vector<TXMeshObjectsData*> data_;  // listed blocks; they destroy themselves
  std::unique_ptr<TKRTMemoryViewer> pixelBuffer_;
  std::vector<TKRTObjectEffect*> batchEffects_;  // not owned
};

}  // namespace engine
