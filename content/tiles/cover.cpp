// Terrain cover without drawing: levels, the cover file's meshes, kinds and
// tiles, the manager's loading and its safe lookups. The drawing (instances,
// display lists, the pass) is in coverdraw.cpp.
//
// Sections:
//   TXLODDataList
//   TXCoverMesh          loading, level choice, fading
//   TXCoverMeshLibrary
//   TXCoverObj, TXCoverObjLibrary, TXCoverLibrary
//   TXCoverManager       loading, lookups
#include <algorithm>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/maths/scalar.h"
#include "content/tiles/cover.h"
#include "render/materials/materiallibrary.h"

namespace engine {

namespace {

// Backs every GetItem in this file. The sign is tested before the cast, since -1 as a size_t would
// be a huge index.
template <class T>
T* ItemAt(const std::vector<std::unique_ptr<T>>& items, int32_t index) {
  return index >= 0 && size_t(index) < items.size() ? items[size_t(index)].get() : nullptr;
}

// Calls f with the position and node of each child of the list at path. A null node or an absent
// list means no calls, so the loaders can pass their node on untested and simply end up empty.
template <class F>
void ForEachChild(const TKRTParserStruct* node, const char* path, F&& f) {
  const TKRTParserStruct* list = node ? node->FindPath(path) : nullptr;
  if (!list) return;
  for (int i = 0; i < list->ChildCount(); ++i) f(i, list->GetChild(i));
}

}  // namespace

// ---------------------------------------------------------------------------
// TXLODDataList

TXLODData* TXLODDataList::GetItem(int32_t index) const { return ItemAt(items_, index); }

TXLODData* TXLODDataList::Add() {
  items_.push_back(std::make_unique<TXLODData>());
  return items_.back().get();
}

// ---------------------------------------------------------------------------
// TXCoverMesh

TXCoverMesh::TXCoverMesh(TComponent* owner) : TKRTBaseMesh(owner) {
  // Drawn only by the terrain's cover pass, never by the scene tree.
  SetVisible(false);
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
}

TXCoverMesh::~TXCoverMesh() { ReleaseDisplayLists(); }

// The old geometry goes before the null test, so a null node leaves a mesh without levels, for
// which SelectLOD answers -1. The distances and fade settings then keep their previous values.
void TXCoverMesh::LoadFromNode(const TKRTParserStruct* node) {
  levels_.Clear();
  GetMeshObjects().Clear();
  ReleaseDisplayLists();
  corners_.clear();
  if (!node) return;

  TVec3f scale;
  node->ReadAffineVector("Scale", {1, 1, 1}, scale);
  Scale().SetAsAffine(scale);
  TVector4f v;
  node->ReadVector("Direction", {1, 0, 0, 0}, v);
  Direction().SetAsVector4(v);
  node->ReadVector("Up", {0, 1, 0, 0}, v);
  Up().SetAsVector4(v);
  // The setter also stores the square, which FadedScale works with, so dMax_ must not be assigned
  // on its own.
  SetDMax(node->ReadSingle("DMax", 0));

  // Level i is mesh object i as long as every file holds one mesh object;
  // a file that is missing or refused adds none.
  ForEachChild(node, "Files", [&](int i, const TKRTParserStruct* child) {
    // The level is added before its file is tested, so a level without a model still keeps its
    // distances and its place in the list.
    TXLODData* level = levels_.Add();
    level->SetLODDMin(child->ReadSingle("DMin", 0));
    level->SetLODDMax(child->ReadSingle("DMax", 0));
    level->Index = i;
    level->File = DataTreeFileName(child->ReadString("file", ""), "The cover file");
    // This return leaves only the lambda; the loop goes on with the next level.
    if (level->File.empty() || !FileStreamExists(level->File)) return;
    // Catching per level lets one refused model file cost only its own mesh object: the other
    // levels and the settings below are still read.
    try {
      AddDataFromFile(level->File);
    } catch (const Exception& e) {
      LogErrorFmt("Cover mesh level %d: %s", i, e.what());
    }
  });

  FadeScale = node->ReadBoolean("FadeScale", false);
  SetFadeDMin(node->ReadSingle("FadeDMin", 0));
  FadePower = node->ReadSingle("FadePower", 2);
  FadeMaxScaleX = node->ReadSingle("FadeMaxScaleX", 1.3f);
  FadeMinScaleX = node->ReadSingle("FadeMinScaleX", 0);
  FadeMaxScaleY = node->ReadSingle("FadeMaxScaleY", 1.3f);
  FadeMinScaleY = node->ReadSingle("FadeMinScaleY", 0);
  FadeMaxScaleZ = node->ReadSingle("FadeMaxScaleZ", 2);
  FadeMinScaleZ = node->ReadSingle("FadeMinScaleZ", 0);
  WavingFreq = node->ReadSingle("WavingFreq", 0);
  WavingAmp = node->ReadSingle("WavingAmp", 0);

  node->ReadAffineVector("Translate", {0, 0, 0}, Translate);
  // The shift is written into the vertices themselves, so it has to follow the loading of all
  // levels; earlier there would be nothing to move.
  if (Translate.x != 0 || Translate.y != 0 || Translate.z != 0) GetMeshObjects().OffsetVertices(Translate);
  // Has to stay behind the last change of the vertices, because it drops the corners and display
  // lists made from them.
  MarkStructureChanged();
}

// Walks from the highest index down, which picks the right level only if the file lists them by
// rising DMin. With DMin 0, 20 and 50 (squares 0, 400 and 2500), a distanceSq of 900 fails at
// level 2 and gives level 1.
int32_t TXCoverMesh::SelectLOD(float distanceSq) const {
  for (int32_t i = levels_.Count() - 1; i >= 0; --i)
    if (levels_.GetItem(i)->DMin2() <= distanceSq) return i;
  // Reached when every DMin lies beyond the distance: levels starting at 10 and 20 give level 1
  // for a distanceSq of 25. With no levels the result is -1.
  return levels_.Count() - 1;
}

// LODIndex is set from outside and may be -1 or name a level whose model added no mesh object,
// hence the test against the objects, not the levels.
int32_t TXCoverMesh::CurrentLODTriangleCount() {
  TMeshObjectList& objects = GetMeshObjects();
  return LODIndex >= 0 && LODIndex < objects.Count() ? objects.GetItems(LODIndex)->GetTriangleCount() : 0;
}

TVec3f TXCoverMesh::FadedScale(float fadeDistanceSq) const {
  TVec3f s = Scale().GetAsAffine();
  // Only this exit gives the plain Scale. With fading on, even the nearest instance is multiplied
  // by the Max factors, 1.3 in x by default.
  if (!FadeScale) return s;
  float d = fadeDistanceSq;
  // The lower bound is applied last, so it wins if the two cross. Within a valid range the clamps
  // keep the ratio below in 0..1, so the power never gets a negative base.
  if (d > dMax2_) d = dMax2_;
  if (d < fadeDMin2_) d = fadeDMin2_;
  // Without a fading range (DMax not beyond FadeDMin) the ratio would be
  // 0 / 0: the instance keeps its near scale.
  const float range = dMax2_ - fadeDMin2_;
  // The ratio runs over squared distances, so fading is not linear in distance even with a power
  // of 1. With FadeDMin 10, DMax 20 and distance 15 it is (225 - 100) / (400 - 100) = 0.417;
  // FadePower 2 makes t 0.174, and the default x factors give 1.3 - 1.3 * 0.174 = 1.07.
  const float t = range > 0 ? FloatPower((d - fadeDMin2_) / range, FadePower) : 0;
  s.x *= FadeMaxScaleX + (FadeMinScaleX - FadeMaxScaleX) * t;
  s.y *= FadeMaxScaleY + (FadeMinScaleY - FadeMaxScaleY) * t;
  s.z *= FadeMaxScaleZ + (FadeMinScaleZ - FadeMaxScaleZ) * t;
  return s;
}

void TXCoverMesh::MarkStructureChanged() {
  TKRTBaseMesh::MarkStructureChanged();
  // Corners and display lists are copies of the mesh objects' geometry; kept after a change, they
  // would go on drawing the old shape. Both are made again on first use.
  corners_.clear();
  ReleaseDisplayLists();
}

// ---------------------------------------------------------------------------
// TXCoverMeshLibrary

TXCoverMeshLibrary::TXCoverMeshLibrary() = default;
TXCoverMeshLibrary::~TXCoverMeshLibrary() = default;

TXCoverMesh* TXCoverMeshLibrary::Add() {
  // The mesh gets no owner component because the unique_ptr already owns it; a second owner would
  // free it twice.
  meshes_.push_back(std::make_unique<TXCoverMesh>(nullptr));
  meshes_.back()->Library = this;
  return meshes_.back().get();
}

TXCoverMesh* TXCoverMeshLibrary::GetItem(int32_t index) const { return ItemAt(meshes_, index); }

void TXCoverMeshLibrary::Clear() { meshes_.clear(); }

void TXCoverMeshLibrary::LoadFromNode(const TKRTParserStruct* node) {
  // Frees the old meshes, so pointers taken earlier from Add or GetItem end here. Each child gives
  // a mesh even if none of its models load, which keeps the positions that MeshIndices refers to.
  Clear();
  ForEachChild(node, "meshes", [&](int, const TKRTParserStruct* child) { Add()->LoadFromNode(child); });
}

// ---------------------------------------------------------------------------
// TXCoverObj, TXCoverObjLibrary, TXCoverLibrary

void TXCoverObj::LoadFromNode(const TKRTParserStruct* node) {
  // The lists and the total are reset even for a null node, but the single values, such as
  // MaxFreq, then stay as they were.
  MeshIndices.RemoveAllItems();
  MeshFreqs.RemoveAllItems();
  MaterialIndices.RemoveAllItems();
  totalFreq_ = 1;
  if (!node) return;
  MaxFreq = node->ReadSingle("MaxFreq", 0);
  AverageFreq = node->ReadSingle("AverageFreq", 0);
  MinFreq = node->ReadSingle("MinFreq", 0);
  LerpPower = node->ReadSingle("LerpPower", 1);
  Depth = node->ReadSingle("Depth", 0);
  AverageDist = node->ReadSingle("AverageDist", 0);
  Rand = node->ReadSingle("Rand", 1);
  NumCells = node->ReadInteger("NumCells", 1);
  Season = node->ReadInteger("Season", 0);
  // Values that are no numbers read as -1: a mesh or material index of -1
  // names nothing, and the lookups skip it.
  ForEachChild(node, "meshIndices",
               [&](int, const TKRTParserStruct* c) { MeshIndices.AppendValue(c->GetValueAsInteger()); });
  // The frequencies are stored as written, not normalised; their sum is what gives them a scale.
  // Entries 1 and 3 give a total of 4, so the second stands for three quarters.
  float sum = 0;
  ForEachChild(node, "meshFreqs", [&](int, const TKRTParserStruct* c) {
    const float f = c->GetValueAsSingle();
    MeshFreqs.AppendValue(f);
    sum += f;
  });
  ForEachChild(node, "materialIndices",
               [&](int, const TKRTParserStruct* c) { MaterialIndices.AppendValue(c->GetValueAsInteger()); });
  // A kind with no frequencies, or with a sum of zero or less, gets 1, so the total is never zero.
  // The comparison runs in double, where 1e-40 is an ordinary value, though it lies below the
  // smallest normal float.
  totalFreq_ = sum < 1e-40 ? 1 : sum;
}

TXCoverObj* TXCoverObjLibrary::Add() {
  items_.push_back(std::make_unique<TXCoverObj>());
  return items_.back().get();
}

TXCoverObj* TXCoverObjLibrary::GetItem(int32_t index) const { return ItemAt(items_, index); }

void TXCoverObjLibrary::LoadFromNode(const TKRTParserStruct* node) {
  Clear();
  ForEachChild(node, "objects", [&](int, const TKRTParserStruct* child) { Add()->LoadFromNode(child); });
}

TXCoverObjLibrary* TXCoverLibrary::Add() {
  items_.push_back(std::make_unique<TXCoverObjLibrary>());
  return items_.back().get();
}

TXCoverObjLibrary* TXCoverLibrary::GetItem(int32_t index) const { return ItemAt(items_, index); }

// A tile's position in the file is its key: GetItem is asked with the tile material index, so
// reordering the "tiles" children moves cover to other ground.
void TXCoverLibrary::LoadFromNode(const TKRTParserStruct* node) {
  Clear();
  // A tile without "objects" is kept empty, so later tiles keep their index.
  ForEachChild(node, "tiles", [&](int, const TKRTParserStruct* child) { Add()->LoadFromNode(child); });
}

// ---------------------------------------------------------------------------
// TXCoverManager

TXCoverManager::TXCoverManager()
    : matLib_(std::make_unique<TKRTMaterialLibrary>(nullptr)),
      coverLibrary_(std::make_unique<TXCoverLibrary>()),
      coverMeshLibrary_(std::make_unique<TXCoverMeshLibrary>()) {}

TXCoverManager::~TXCoverManager() {
  // The meshes' display lists and the materials' textures go with them.
  coverMeshLibrary_.reset();
  // The members' reverse destruction would give the same order; spelled out here, it does not
  // depend on how they are declared.
  coverLibrary_.reset();
  matLib_.reset();
}

TKRTLibMaterial* TXCoverManager::GetMaterial(int32_t index) const {
  TKRTLibMaterials& materials = matLib_->Materials();
  return index >= 0 && index < materials.Count() ? materials.GetItems(index) : nullptr;
}

TXCoverMesh* TXCoverManager::KindMesh(const TXCoverObj& kind, int32_t entry) const {
  // Two indices are checked in turn: the entry within the kind's list here, then the mesh index it
  // holds in GetItem. An entry that was no number holds -1 and so gives nullptr.
  if (entry < 0 || entry >= kind.MeshIndices.Count()) return nullptr;
  return coverMeshLibrary_->GetItem(kind.MeshIndices.ValueAt(entry));
}

TKRTLibMaterial* TXCoverManager::KindMaterial(const TXCoverObj& kind, int32_t entry) const {
  if (entry < 0 || entry >= kind.MaterialIndices.Count()) return nullptr;
  return GetMaterial(kind.MaterialIndices.ValueAt(entry));
}

void TXCoverManager::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  TKRTParserEx document;
  // Returns before anything is cleared, so a file that cannot be read leaves the present cover in
  // place.
  if (!document.LoadFromFile(fileName) || document.SectionCount() < 1) return;
  // The nodes belong to the local document and die with it, so the loaders must copy what they
  // need and keep no node pointer.
  LoadFromNode(document.GetSection(0));
}

void TXCoverManager::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  // Meshes and tiles are separate lists of the same node, and kinds hold plain indices looked up
  // later, so neither load needs the other to be done first.
  coverMeshLibrary_->LoadFromNode(node);
  coverLibrary_->LoadFromNode(node);
  MatLibFile = DataTreeFileName(node->ReadString("MatLibFile", ""), "The cover file");
  SetDepthMax(node->ReadSingle("DepthMax", 0));
  // The pointer refers into the material library replaced below and would dangle. Since this also
  // forgets which material is applied, a load belongs outside an open draw pass.
  currentMaterial_ = nullptr;
  // Without a file name the old materials must go explicitly, or the new tiles' material indices
  // would pick from the previous cover's library.
  if (MatLibFile.empty())
    matLib_->Materials().Clear();
  else
    matLib_->LoadFromFile(MatLibFile);
  // Tested after both branches, so an absent name and a file that yields nothing are reported
  // alike. Loading still finishes, and the meshes and tiles stay available to the lookups.
  if (matLib_->Materials().Count() == 0)
    LogErrorFmt("Cover material file \"%s\" holds no material: terrain cover is not drawn", MatLibFile);
  TwoSideLightLerp = node->ReadBoolean("TwoSideLightLerp", false);
  AdvanceMode = node->ReadBoolean("AdvanceMode", false);
}

}  // namespace engine
