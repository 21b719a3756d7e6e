/*
 * Reads the ground tile blocks and their materials from parser files and joins the two by name.
 * TXTileBlockLibrary::LoadFromFile builds the blocks, refills the material container, then lets
 * LinkMaterials write material indices and scheme into each block. Blocks hold a plain pointer to
 * the container's material library; that object is made once and only its contents are replaced,
 * so the pointer outlasts a reload, while the indices hold only for the materials they were linked
 * against. Block lookups fall back to a shared null block instead of nullptr.
 */
#include "content/tiles/tiles.h"

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "render/materials/materiallibrary.h"

namespace engine {

namespace {

// "Texture2Name" values that name no material.
bool NamesMaterial(const std::string& name) {
  // SameText ignores case, so "[NIL]" and "Null" name no material either.
  return !name.empty() && !SameText(name, "[nil]") && !SameText(name, "null");
}

// The value of a scheme or type key: its value name compared in lower case;
// absent when the key is missing, unknown when no name matches.
template <typename E>
E ReadTileEnum(const TKRTParserStruct* section, const char* key, E absent, E unknown) {
  // A missing key and an unmatched value give different answers: without "TileScheme" a block gets
  // tsDouble, with a misspelt scheme it gets tsSingle. A key that has no value is compared as an
  // empty string and ends as unknown.
  const TKRTParserStruct* node = section->FindPath(key);
  if (!node) return absent;
  std::string value = LowerCase(node->HasValue() ? node->Value : std::string());
  const auto names = EnumNameTable<E>;
  // The position in the name table is taken as the enum value, so the names must stand in the
  // order of the enumerators, counted from 0.
  for (size_t i = 0; i < names.size(); ++i)
    if (value == LowerCase(names[i])) return E(i);
  return unknown;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXMaterialLibraryContainer

TXMaterialLibraryContainer::TXMaterialLibraryContainer() : library_(std::make_unique<TKRTMaterialLibrary>()) {}

// Defined here because the header only forward-declares TKRTMaterialLibrary, and the unique_ptr
// needs the complete type to delete it.
TXMaterialLibraryContainer::~TXMaterialLibraryContainer() = default;

void TXMaterialLibraryContainer::Assign(const TXMaterialLibraryContainer& source) {
  // Clear would empty the source as well if both were the same object.
  if (&source == this) return;
  Clear();
  TKRTLibMaterials& from = source.library_->Materials();
  // Items are copied in order, so an index into source's materials or image names means the same
  // entry here.
  for (int i = 0; i < from.Count(); ++i) library_->Materials().AddItem()->Assign(from.GetItems(i));
  imageFileNames_.Assign(&source.imageFileNames_);
}

void TXMaterialLibraryContainer::Clear() {
  library_->Materials().Clear();
  imageFileNames_.Clear();
}

int32_t TXMaterialLibraryContainer::IndexOfMaterial(const std::string& name) const {
  TKRTLibMaterials& materials = library_->Materials();
  for (int i = 0; i < materials.Count(); ++i)
    if (SameText(materials.GetItems(i)->Name(), name)) return i;
  return -1;
}

TKRTLibMaterial* TXMaterialLibraryContainer::AddMaterial(const std::string& name, const std::string& imageFile) {
  // An existing material wins and imageFile is ignored; replacing the image is left to
  // GetOrAddMaterial.
  if (TKRTLibMaterial* m = library_->FindLibMaterial(name)) return m;
  if (!FileStreamExists(imageFile)) return nullptr;
  TKRTLibMaterial* m = library_->AddTextureMaterial(name, imageFile, false);
  m->Material().Texture().SetTextureMode(tmModulate);
  m->Material().Texture().SetDisabled(false);
  // Each new material adds one image name, which keeps both lists parallel; GetOrAddMaterial
  // relies on equal positions.
  imageFileNames_.Add(imageFile);
  return m;
}

void TXMaterialLibraryContainer::AddPlaceholder(const std::string& name) {
  // The empty image name holds the material's place in the parallel list, so the material added
  // next still lines up.
  library_->Materials().AddItem()->SetName(name);
  imageFileNames_.Add("");
}

TKRTLibMaterial* TXMaterialLibraryContainer::GetOrAddMaterial(const std::string& name, const std::string& imageFile) {
  int32_t i = IndexOfMaterial(name);
  if (i < 0) return AddMaterial(name, imageFile);
  TKRTLibMaterial* m = library_->Materials().GetItems(i);
  // The image is reloaded only for a different file that exists; otherwise the material keeps its
  // present image. The new name is stored afterwards, so asking again with the same file loads
  // nothing.
  if (i < imageFileNames_.Count() && imageFile != imageFileNames_[i] && FileStreamExists(imageFile)) {
    m->Material().Texture().Image()->LoadFromFile(imageFile);
    imageFileNames_.SetString(i, imageFile);
  }
  return m;
}

void TXMaterialLibraryContainer::LoadFromFile(const std::string& fileName) {
  // A missing file returns before LoadFromStream clears anything, so the materials already held
  // stay. LoadMaterials therefore clears the container itself.
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream.get());
}

void TXMaterialLibraryContainer::LoadFromStream(TStream* stream) {
  // The image names describe the materials: both go together.
  Clear();
  TKRTParserEx document;
  document.LoadFromStream(stream);
  for (const TKRTParserStruct* section : document.Sections()) {
    const TKRTParserStruct* node = section->FindPath("Material");
    // Sections without a "Material" node, or whose node has no "Name", are skipped.
    if (!node || !node->FindPath("Name")) continue;
    // For a name already loaded this returns the earlier material, so a repeated section sets up
    // that same material again and its offset and scale replace the first ones.
    TKRTLibMaterial* m = AddMaterial(node->ReadString("Name", ""), node->ReadString("Texture.Image", ""));
    if (!m) continue;
    if (node->FindPath("Tag")) m->Tag = node->ReadInteger("Tag", m->Tag);
    m->Material().LoadFromParser(node);
    TVector4f offset, scale;
    // Without these keys the texture is neither shifted nor scaled.
    node->ReadVector("TextureOffset", {0, 0, 0, 0}, offset, 3);
    node->ReadVector("TextureScale", {1, 1, 1, 0}, scale, 3);
    m->TextureOffset.SetXYZW(offset.x, offset.y, offset.z, offset.w);
    m->TextureScale.SetXYZW(scale.x, scale.y, scale.z, scale.w);
    std::string second = node->ReadString("Texture2Name", "");
    if (NamesMaterial(second)) {
      GetOrAddMaterial(second, "");
      // The name is stored even when no such material exists yet. LinkMaterials looks it up once
      // the whole file is read, so the second material may stand later in the file.
      m->SetTexture2Name(second);
    }
  }
}

// ---------------------------------------------------------------------------
// TXTileBlock

void TXTileBlock::Reset() {
  MaterialLibrary = nullptr;
  TileScheme = TXTileScheme::tsDouble;
  TileType = TXTileType::ttExtended;
  AlphaLibMatIndex = LibMatIndex = -1;
  Path.clear();
  TileBlockName.clear();
}

void TXTileBlock::AssignSettings(const TXTileBlock& source) {
  // The library pointer is left out because a copy usually belongs to another library;
  // TXTileBlockLibrary::Assign sets it right after this call.
  AlphaLibMatIndex = source.AlphaLibMatIndex;
  LibMatIndex = source.LibMatIndex;
  TileScheme = source.TileScheme;
  TileType = source.TileType;
  Path = source.Path;
  TileBlockName = source.TileBlockName;
  XOffset = source.XOffset;
  YOffset = source.YOffset;
}

int32_t TXTileBlock::TileWidth() const {
  if (TileScheme == TXTileScheme::tsSingle) return TileType == TXTileType::ttUsual ? 256 : 512;
  return TileScheme == TXTileScheme::tsDouble ? 512 : 0;
}

int32_t TXTileBlock::TileHeight() const {
  if (TileScheme == TXTileScheme::tsSingle) return 256;
  return TileScheme == TXTileScheme::tsDouble ? 512 : 0;
}

// ---------------------------------------------------------------------------
// TXTileBlockLibrary

TXTileBlockLibrary::TXTileBlockLibrary() : nullBlock_(std::make_unique<TXTileBlock>()) {
  // Takes index 0 in the fresh container.
  container_.AddPlaceholder("NULL");
}

// Members are destroyed in reverse order, the container before the blocks. Clearing here removes
// the blocks while the material library they point to still exists.
TXTileBlockLibrary::~TXTileBlockLibrary() { Clear(); }

void TXTileBlockLibrary::Clear() {
  while (!blocks_.empty()) blocks_.pop_back();
}

int32_t TXTileBlockLibrary::AddBlock(std::unique_ptr<TXTileBlock>& block) {
  // Names stay unique ignoring case, so IndexOfBlock has a single possible answer: after "Grass",
  // a block "GRASS" is refused.
  if (!block || IndexOfBlock(block->TileBlockName) >= 0) return -1;
  // After the move the caller's pointer is null; after a refusal it still owns the block.
  blocks_.push_back(std::move(block));
  return Count() - 1;
}

int32_t TXTileBlockLibrary::IndexOfBlock(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(blocks_[size_t(i)]->TileBlockName, name)) return i;
  return -1;
}

TXTileBlock* TXTileBlockLibrary::GetTileBlock(int32_t index) const {
  // The result is never nullptr. FindTileBlock depends on this: the -1 of an unknown name lands on
  // the null block, which all failed lookups share, so a change made to it shows in each of them.
  return index >= 0 && index < Count() ? blocks_[size_t(index)].get() : nullBlock_.get();
}

TXTileBlock* TXTileBlockLibrary::FindTileBlock(const std::string& name) const {
  return GetTileBlock(IndexOfBlock(name));
}

void TXTileBlockLibrary::LoadFromFile(const std::string& fileName) {
  // No existence test: the opener logs a missing file.
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  // Blocks come first, because LoadMaterials ends in LinkMaterials, which walks the blocks.
  LoadFromStream(stream.get());
  LoadMaterials();
}

void TXTileBlockLibrary::LoadFromStream(TStream* stream) {
  Clear();
  TKRTParserEx document;
  document.LoadFromStream(stream);
  for (const TKRTParserStruct* section : document.Sections()) {
    if (!section->FindPath("TileBlockName")) continue;
    auto block = std::make_unique<TXTileBlock>();
    block->TileBlockName = section->ReadString("TileBlockName", "");
    block->Path = section->ReadString("TileBlockPath", "");
    // This is a starting value: LinkMaterials sets the scheme again for each block whose material
    // it finds.
    block->TileScheme = ReadTileEnum(section, "TileScheme", TXTileScheme::tsDouble, TXTileScheme::tsSingle);
    block->TileType = ReadTileEnum(section, "TileType", TXTileType::ttExtended, TXTileType::ttUsual);
    // The default inset depends on TileType, which must be read before it: 1/512 for ttUsual,
    // 1/256 for ttExtended.
    block->XOffset =
        section->ReadSingle("TileXOffset", block->TileType == TXTileType::ttUsual ? 1 / 512.0f : 1 / 256.0f);
    block->YOffset = section->ReadSingle("TileYOffset", 1 / 256.0f);
    block->MaterialLibrary = container_.MaterialLibrary();
    AddBlock(block);  // a refused block is freed here
  }
}

void TXTileBlockLibrary::LoadMaterials() {
  // Runs even when the material file is missing, so materials of an earlier load, or the first
  // placeholder, do not remain.
  container_.Clear();
  if (FileStreamExists(TileBlocksLibMatFileName)) container_.LoadFromFile(TileBlocksLibMatFileName);
  LinkMaterials();
}

void TXTileBlockLibrary::LinkMaterials() {
  TKRTMaterialLibrary& library = *container_.MaterialLibrary();
  for (auto& block : blocks_) {
    int32_t index = library.Materials().IndexOfName(block->TileBlockName);
    // A block without a material keeps the scheme read from the block file; straight after
    // LoadFromStream its indices are still -1.
    if (index < 0) continue;
    block->LibMatIndex = index;
    const std::string& second = library.Materials().GetItems(index)->Texture2Name();
    if (second.empty()) {
      block->TileScheme = TXTileScheme::tsSingle;
      continue;
    }
    block->AlphaLibMatIndex = container_.IndexOfMaterial(second);
    // The alpha index decides the scheme: a second texture found at index 5 gives index 5 and
    // tsDouble, one that is not in the library gives -1 and tsSingle.
    block->TileScheme = block->AlphaLibMatIndex >= 0 ? TXTileScheme::tsDouble : TXTileScheme::tsSingle;
  }
}

void TXTileBlockLibrary::UnloadTextures() {
  // Only the texture handles go; the materials and the blocks' indices to them stay.
  TKRTLibMaterials& materials = container_.MaterialLibrary()->Materials();
  for (int i = materials.Count(); i-- > 0;) materials.GetItems(i)->Material().Texture().FreeHandle();
}

void TXTileBlockLibrary::Assign(const TXTileBlockLibrary& source) {
  if (&source == this) return;
  Clear();
  // The materials keep their order in the copy, so the indices copied by AssignSettings below fit
  // this container without linking again.
  container_.Assign(source.container_);
  TileBlocksLibMatFileName = source.TileBlocksLibMatFileName;
  for (const auto& from : source.blocks_) {
    auto block = std::make_unique<TXTileBlock>();
    block->AssignSettings(*from);
    block->MaterialLibrary = container_.MaterialLibrary();
    AddBlock(block);
  }
}

}  // namespace engine
