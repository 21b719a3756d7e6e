/*
 * Hands out mesh blocks shared by file name and counts their users. FindData looks a block up,
 * AddData lists a new one with a count of zero, and AddRef and Release move the count until the
 * last Release deletes the block. Block and library point at each other, so whichever goes first
 * must undo the link.
 */
#include "objects/actors/meshobjectslibrary.h"

#include <algorithm>
#include <typeinfo>

#include "mesh/meshobjects.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/scene.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXMeshObjectsData

TXMeshObjectsData::TXMeshObjectsData(TKRTBaseMesh* mesh, std::string fileName, TXMeshObjectsLibrary* library)
    : handleList_(std::make_unique<TPersistentObjectList>()),
      meshObjects_(std::make_unique<TMeshObjectList>(mesh)),
      fileName_(std::move(fileName)),
      library_(library) {}

TXMeshObjectsData::~TXMeshObjectsData() {
  // Null for the empty block and after ReleaseAll, when there is no list to leave.
  if (library_) {
    auto& list = library_->data_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  // The handles are the list's to free (each deletes its GL list).
  for (int32_t i = 0; i < handleList_->Count(); ++i) delete handleList_->Get(i);
}

void TXMeshObjectsData::AddRef(TXMeshObjectsData* data) {
  if (!data || data == EmptyMeshObjectsData()) return;
  ++data->refCount_;
}

void TXMeshObjectsData::Release(TXMeshObjectsData* data) {
  if (!data || data == EmptyMeshObjectsData()) return;
  // Two users count 2, 1, 0, and the second Release deletes.
  if (--data->refCount_ <= 0) delete data;
}

TXMeshObjectsData* TXMeshObjectsData::EmptyMeshObjectsData() {
  static const std::unique_ptr<TXMeshObjectsData> empty = std::make_unique<TXMeshObjectsData>(nullptr, "", nullptr);
  return empty.get();
}

// ---------------------------------------------------------------------------
// TXMeshObjectsLibrary

TXMeshObjectsLibrary::TXMeshObjectsLibrary() : pixelBuffer_(std::make_unique<TKRTMemoryViewer>()) {}

TXMeshObjectsLibrary::~TXMeshObjectsLibrary() { ReleaseAll(); }

TXMeshObjectsData* TXMeshObjectsLibrary::FindData(std::string_view fileName) const {
  for (TXMeshObjectsData* data : data_)
    if (SameText(data->FileName(), fileName)) return data;
  return nullptr;
}

// Does not check for a listed block of that name: call FindData first, or the new one stays hidden
// behind the older.
TXMeshObjectsData* TXMeshObjectsLibrary::AddData(TKRTBaseMesh* mesh, const std::string& fileName) {
  auto* data = new TXMeshObjectsData(mesh, fileName, this);  // destroys itself with its last user
  data_.push_back(data);
  return data;
}

void TXMeshObjectsLibrary::ReleaseAll() {
  // Emptied before the walk, so that no destructor erases from the vector being read.
  const std::vector<TXMeshObjectsData*> listed = std::move(data_);
  data_.clear();
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    TXMeshObjectsData* data = *it;
    data->library_ = nullptr;
    // The library holds no reference of its own: a block in use stays
    // with its users, one nobody took is destroyed here.
    if (data->refCount_ <= 0) delete data;
  }
}

bool TXMeshObjectsLibrary::RegisterBatchEffect(TKRTObjectEffect* effect) {
  if (!effect) return false;
  // Compares exact dynamic classes, so a derived effect counts as different. Listed effects are
  // dereferenced here and must still be alive.
  for (TKRTObjectEffect* listed : batchEffects_)
    if (typeid(*listed) == typeid(*effect)) return false;
  batchEffects_.push_back(effect);
  return true;
}

void TXMeshObjectsLibrary::BatchEffectsBegin(TRenderContextInfo& ctx) {
  for (TKRTObjectEffect* effect : batchEffects_) effect->RenderBatchPre(ctx);
}

// Not reversed: effects A, B run A pre, B pre, batch, A post, B post.
void TXMeshObjectsLibrary::BatchEffectsEnd(TRenderContextInfo& ctx) {
  for (TKRTObjectEffect* effect : batchEffects_) effect->RenderBatchPost(ctx);
}

}  // namespace engine
