/*
 * Keeps sound samples grouped in libraries, fills them from parsed tree documents and frees or
 * loads their output data on demand. A collection document names library files, each section of a
 * library file becomes a sample, and SetLoaded hands that sample to the active sound manager for
 * its data. Constructors and destructors maintain a shared list of live libraries, and freeing a
 * library or sample moves a shared epoch, so code that remembers raw pointers can tell when to
 * look them up again. Nothing here takes a lock, so calls that touch the list or the epoch must
 * not overlap across threads.
 */
#include "sound/core/soundlibrary.h"

#include <algorithm>
#include <vector>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "sound/core/soundmanager.h"

namespace engine {

namespace {

// The process-wide list of libraries (not owned) and the epoch of freed
// libraries and samples.
std::vector<TKRTSoundLibrary*>& Libraries() {
  // A function-local static is built on first call, so a library constructed during static
  // initialisation of another source file still finds a ready list.
  static std::vector<TKRTSoundLibrary*> libraries;
  return libraries;
}
// One counter serves libraries and samples alike; it is only ever incremented, so a changed value
// says that something was freed, not what.
uint64_t epoch = 0;

}  // namespace

// ---------------------------------------------------------------------------
// TKRTSoundSample

TKRTSoundSample::~TKRTSoundSample() { ++epoch; }

// ReadFromNode goes through this setter too, so a file value of 150 is stored as 100 and -5 as 0.
void TKRTSoundSample::SetDefRandomOffset(int32_t value) { defRandomOffset_ = std::clamp(value, 0, 100); }

void TKRTSoundSample::SetLoaded(bool value) {
  if (value) {
    if (TKRTSoundManager* manager = ActiveSoundManager()) manager->LoadSampleData(this);
    // Set even when no manager was there to load anything, so a later LoadRequested still picks
    // the sample up.
    Requested = true;
  } else {
    dataSample_.reset();
  }
}

void TKRTSoundSample::SetDataSample(std::unique_ptr<TKRTDataSampleBase> data) { dataSample_ = std::move(data); }

// Requested is not copied: the target keeps its own flag. A source that is not a sample goes to
// the base class, which decides what happens.
void TKRTSoundSample::Assign(const TPersistent* source) {
  auto* other = dynamic_cast<const TKRTSoundSample*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  Name = other->Name;
  Path = other->Path;
  DefSoundGroup = other->DefSoundGroup;
  DefPriority = other->DefPriority;
  DefVolume = other->DefVolume;
  DefMinDistance = other->DefMinDistance;
  DefMaxDistance = other->DefMaxDistance;
  DefInsideConeAngle = other->DefInsideConeAngle;
  DefOutsideConeAngle = other->DefOutsideConeAngle;
  DefConeOutsideVolume = other->DefConeOutsideVolume;
  DefNbLoops = other->DefNbLoops;
  DefFrequency = other->DefFrequency;
  DefKillSndOutOfRad = other->DefKillSndOutOfRad;
  defRandomOffset_ = other->defRandomOffset_;
  VolumeGroup = other->VolumeGroup;
  // The held data was loaded for the previous Path, so it cannot stay once the fields describe
  // another sound.
  dataSample_.reset();
}

// Walks from the sample to its collection and on to that collection's owner; a failed cast at
// either step gives nullptr.
TKRTSoundLibrary* TKRTSoundSample::Library() const {
  auto* samples = dynamic_cast<TKRTSoundSamples*>(Collection());
  return samples ? dynamic_cast<TKRTSoundLibrary*>(samples->GetOwner()) : nullptr;
}

void TKRTSoundSample::ReadFromNode(const TKRTParserStruct& node) {
  // Unlike the fields below, a missing Name becomes empty instead of keeping the current one.
  Name = node.ReadString("Name", "");
  Path = node.ReadString("Path", Path);
  DefSoundGroup = node.ReadInteger("DefSoundGroup", DefSoundGroup);
  DefPriority = node.ReadInteger("DefPriority", DefPriority);
  DefVolume = node.ReadSingle("DefVolume", DefVolume);
  DefMinDistance = node.ReadSingle("DefMinDistance", DefMinDistance);
  DefMaxDistance = node.ReadSingle("DefMaxDistance", DefMaxDistance);
  DefInsideConeAngle = node.ReadSingle("DefInsideConeAngle", DefInsideConeAngle);
  DefOutsideConeAngle = node.ReadSingle("DefOutsideConeAngle", DefOutsideConeAngle);
  DefConeOutsideVolume = node.ReadSingle("DefConeOutsideVolume", DefConeOutsideVolume);
  DefNbLoops = node.ReadInteger("DefNbLoops", DefNbLoops);
  DefFrequency = node.ReadInteger("DefFrequency", DefFrequency);
  SetDefRandomOffset(node.ReadInteger("DefRandomOffset", defRandomOffset_));
  DefKillSndOutOfRad = node.ReadBoolean("DefKillSndOutOfRad", DefKillSndOutOfRad);
  // A section without this key ends up as svgSFX even if the sample had another group before,
  // because the fallback is fixed and not the current value.
  VolumeGroup = EnumFromName(node.ReadString("VolumeGroup", ""), TKRTSoundVolumeGroup::svgSFX);
}

// ---------------------------------------------------------------------------
// TKRTSoundSamples

TKRTSoundSamples::TKRTSoundSamples(TKRTSoundLibrary* library)
    : TOwnedCollection(library, [](TCollection* c) -> TCollectionItem* { return new TKRTSoundSample(c); }) {}

// A linear search, so with duplicate names the lowest index wins.
TKRTSoundSample* TKRTSoundSamples::FindSample(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(GetItem(i)->Name, name)) return GetItem(i);
  return nullptr;
}

void TKRTSoundSamples::UnloadAll() {
  for (int i = Count() - 1; i >= 0; --i) {
    GetItem(i)->SetLoaded(false);
    // SetLoaded(false) leaves this flag alone; without clearing it here the next LoadRequested
    // would load the sample again.
    GetItem(i)->Requested = false;
  }
}

// ---------------------------------------------------------------------------
// TKRTSoundLibrary

TKRTSoundLibrary::TKRTSoundLibrary(TComponent* owner) : TComponent(owner), samples_(this) {
  Libraries().push_back(this);
}

TKRTSoundLibrary::~TKRTSoundLibrary() {
  // The body runs before samples_ is destroyed, so the library is already off the list while its
  // samples go.
  auto& list = Libraries();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  ++epoch;
}

TKRTSoundLibrary* FindSoundLibrary(std::string_view name) {
  for (TKRTSoundLibrary* library : Libraries())
    if (library->Name == name) return library;
  return nullptr;
}

// Compares addresses without reading through the pointer, so a stale one may be passed. A new
// library placed at the same address also matches, which is why holders compare the epoch as well.
bool SoundLibraryExists(const TKRTSoundLibrary* library) {
  const auto& list = Libraries();
  return library && std::find(list.begin(), list.end(), library) != list.end();
}

uint64_t SoundLibraryEpoch() { return epoch; }

// ---------------------------------------------------------------------------
// TXSoundLibrary

void TXSoundLibrary::LoadFromFile(const std::string& fileName) {
  std::string name = DataTreeFileName(fileName, "The sound library " + NameLibrary);
  if (name.empty() || !FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name, fmOpenRead | fmShareDenyWrite);
  if (stream) LoadFromStream(*stream);
}

void TXSoundLibrary::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  document.LoadFromStream(&stream);
  // Comes after parsing, so an exception from the parser leaves the old samples in place. Pointers
  // to the old samples are dead from here on.
  ClearSamples();
  for (TKRTParserStruct* section : document.Sections()) Samples().Add()->ReadFromNode(*section);
}

// ---------------------------------------------------------------------------
// TXSoundLibraryCollection

TXSoundLibraryCollection::TXSoundLibraryCollection()
    : items_([](TCollection* c) -> TCollectionItem* { return new TXSoundLibraryItem(c); }) {}

TXSoundLibraryItem* TXSoundLibraryCollection::GetItem(int index) const {
  // The static_cast holds because the factory given to items_ creates TXSoundLibraryItem objects.
  return index >= 0 && index < items_.Count() ? static_cast<TXSoundLibraryItem*>(items_.Items(index)) : nullptr;
}

TXSoundLibraryItem* TXSoundLibraryCollection::AddLibrary() {
  auto* item = static_cast<TXSoundLibraryItem*>(items_.Add());
  // The third item starts as "SoundLibrary2", since the index counts from 0.
  item->SetNameLibrary("SoundLibrary" + std::to_string(item->Index()));
  return item;
}

TXSoundLibraryItem* TXSoundLibraryCollection::FindByName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(GetItem(i)->NameLibrary(), name)) return GetItem(i);
  return nullptr;
}

void TXSoundLibraryCollection::LoadFromStream(TStream& stream) {
  // Frees the items and the libraries they own, so library and sample pointers taken earlier must
  // be looked up again.
  Clear();
  TKRTParserEx document;
  document.LoadFromStream(&stream);
  for (TKRTParserStruct* section : document.Sections()) {
    TXSoundLibraryItem* item = AddLibrary();
    if (section->HasPath("NameLibrary")) item->SetNameLibrary(section->ReadString("NameLibrary", ""));
    if (section->HasPath("FileNameLibrary")) {
      item->SetFileNameLibrary(section->ReadString("FileNameLibrary", ""));
      // A library whose file is not found stays in the collection with its name and no samples.
      item->SoundLibrary().LoadFromFile(item->FileNameLibrary());
    }
  }
}

void TXSoundLibraryCollection::LoadFromFile(const std::string& fileName) {
  std::string name = DataTreeFileName(fileName, "The sound library collection");
  if (name.empty() || !FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name, fmOpenRead | fmShareDenyWrite);
  if (stream) LoadFromStream(*stream);
}

TComponent* TXSoundLibraryCollection::FindLibrary(const std::string& name) const {
  TXSoundLibraryItem* item = FindByName(name);
  // The library stays owned by its item; the returned pointer ends with that item.
  return item ? &item->SoundLibrary() : nullptr;
}

void TXSoundLibraryCollection::UnloadAll() {
  for (int i = Count() - 1; i >= 0; --i) GetItem(i)->SoundLibrary().Samples().UnloadAll();
}

int32_t TXSoundLibraryCollection::SampleCount() const {
  int32_t n = 0;
  for (int i = 0; i < Count(); ++i) n += GetItem(i)->SoundLibrary().SampleCount();
  return n;
}

// Brings loaded data in line with the Requested flags: flagged samples are loaded, the others lose
// their data. Progress counts samples visited, not loaded; libraries of 3 and 2 samples report (1,
// 5) up to (5, 5).
void TXSoundLibraryCollection::LoadRequested(const std::function<void(int32_t done, int32_t total)>& progress) {
  int32_t total = SampleCount(), done = 0;
  for (int i = 0; i < Count(); ++i) {
    TXSoundLibrary& library = GetItem(i)->SoundLibrary();
    for (int j = 0; j < library.SampleCount(); ++j) {
      TKRTSoundSample* sample = library.GetSample(j);
      sample->SetLoaded(sample->Requested);
      if (progress) progress(++done, total);
    }
  }
}

}  // namespace engine
