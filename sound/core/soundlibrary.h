// Sound samples and libraries. Every sound the engine plays is a named
// sample of a library: the path of its file, the defaults a source takes
// from it, its volume group and, once loaded, the output's data for it.
// Libraries come from library files listed in a collection file, which the
// resource configuration loads.
//
// Sections:
//   TKRTDataSampleBase   the output's data of one loaded sample
//   TKRTSoundSample, TKRTSoundSamples
//   TKRTSoundLibrary     (a process-wide list finds libraries by Name)
//   TXSoundLibrary, TXSoundLibraryItem, TXSoundLibraryCollection
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sound/core/soundtypes.h"
#include "sound/files/soundfiles.h"

namespace engine {

class TKRTParserStruct;
class TKRTSoundLibrary;

// ---------------------------------------------------------------------------
// TKRTDataSampleBase

class TKRTDataSampleBase : public TObject {
 public:
  ENGINE_CLASS(TKRTDataSampleBase)
  TKRTDataSampleBase() : Sampling(nullptr) {}
  TKRTSoundSampling Sampling;
};

// ---------------------------------------------------------------------------
// TKRTSoundSample

class TKRTSoundSamples;

class TKRTSoundSample : public TCollectionItem {
 public:
  ENGINE_CLASS(TKRTSoundSample)
  explicit TKRTSoundSample(TCollection* collection) : TCollectionItem(collection) {}
  ~TKRTSoundSample() override;

  std::string Name;
  std::string Path;
  int32_t DefSoundGroup = 0;
  int32_t DefPriority = 0;
  float DefVolume = 1.0f;
  float DefMinDistance = 1.0f;
  float DefMaxDistance = 100.0f;
  float DefInsideConeAngle = 360.0f;
  float DefOutsideConeAngle = 360.0f;
  float DefConeOutsideVolume = 0.0f;
  int32_t DefNbLoops = 1;
  int32_t DefFrequency = 0;
  bool DefKillSndOutOfRad = false;
  bool Requested = false;
  TKRTSoundVolumeGroup VolumeGroup = TKRTSoundVolumeGroup::svgSFX;

  int32_t DefRandomOffset() const { return defRandomOffset_; }
  // Clamped to 0..100.
  void SetDefRandomOffset(int32_t value);
  // True while the output's data is there.
  bool Loaded() const { return dataSample_ != nullptr; }
  // True: the active manager loads the data (nothing without one) and the
  // sample is requested; False: the data is freed (Requested stays).
  void SetLoaded(bool value);
  TKRTDataSampleBase* DataSample() const { return dataSample_.get(); }
  // Takes the data; the old data is freed.
  void SetDataSample(std::unique_ptr<TKRTDataSampleBase> data);
  // From another sample: name, path, every default and the volume group;
  // the own data is freed.
  void Assign(const TPersistent* source) override;
  std::string GetDisplayName() const override { return Name; }

  // The library whose samples hold this one; nullptr outside a library.
  TKRTSoundLibrary* Library() const;
  // The sample's values from a library-file section (missing keys keep
  // the defaults).
  void ReadFromNode(const TKRTParserStruct& node);

 private:
  int32_t defRandomOffset_ = 0;
  std::unique_ptr<TKRTDataSampleBase> dataSample_;
};

class TKRTSoundSamples : public TOwnedCollection {
 public:
  ENGINE_CLASS(TKRTSoundSamples)
  explicit TKRTSoundSamples(TKRTSoundLibrary* library);
  TKRTSoundSample* Add() { return static_cast<TKRTSoundSample*>(TCollection::Add()); }
  TKRTSoundSample* GetItem(int index) const {
    return index >= 0 && index < Count() ? static_cast<TKRTSoundSample*>(Items(index)) : nullptr;
  }
  // The first sample whose Name equals name ignoring ASCII case.
  TKRTSoundSample* FindSample(std::string_view name) const;
  // Every sample, last first: unloaded and no longer requested.
  void UnloadAll();
};

// ---------------------------------------------------------------------------
// TKRTSoundLibrary

class TKRTSoundLibrary : public TComponent {
 public:
  ENGINE_CLASS(TKRTSoundLibrary)
  // The library joins the process-wide list (and leaves it when freed).
  explicit TKRTSoundLibrary(TComponent* owner = nullptr);
  ~TKRTSoundLibrary() override;
  TKRTSoundSamples& Samples() { return samples_; }
  const TKRTSoundSamples& Samples() const { return samples_; }
  // Copies the items of another collection.
  void SetSamples(const TKRTSoundSamples& samples) { samples_.Assign(&samples); }

 private:
  TKRTSoundSamples samples_;
};

// The first library of the process-wide list whose Name equals name
// (case-sensitive); nullptr when none does.
TKRTSoundLibrary* FindSoundLibrary(std::string_view name);
// Whether library is alive (in the process-wide list).
bool SoundLibraryExists(const TKRTSoundLibrary* library);
// Grows whenever a library or a sample is freed: a holder of a library or
// sample pointer checks it before using a remembered one.
uint64_t SoundLibraryEpoch();

// ---------------------------------------------------------------------------
// TXSoundLibrary

// A library of the collection: found through the collection by NameLibrary
// (its component Name stays empty).
class TXSoundLibrary : public TKRTSoundLibrary {
 public:
  ENGINE_CLASS(TXSoundLibrary)
  using TKRTSoundLibrary::TKRTSoundLibrary;
  std::string NameLibrary;
  std::string FileNameLibrary;

  void ClearSamples() { Samples().Clear(); }
  int SampleCount() const { return Samples().Count(); }
  TKRTSoundSample* GetSample(int index) const { return Samples().GetItem(index); }
  // When the file exists (loose or in an archive), its samples replace the
  // library's; a missing file keeps them.
  void LoadFromFile(const std::string& fileName);
  // A structured-tree document (binary or text): the samples are cleared,
  // then each section becomes one sample.
  void LoadFromStream(TStream& stream);
};

class TXSoundLibraryItem : public TCollectionItem {
 public:
  ENGINE_CLASS(TXSoundLibraryItem)
  explicit TXSoundLibraryItem(TCollection* collection)
      : TCollectionItem(collection), library_(std::make_unique<TXSoundLibrary>()) {}
  TXSoundLibrary& SoundLibrary() const { return *library_; }
  const std::string& NameLibrary() const { return library_->NameLibrary; }
  void SetNameLibrary(const std::string& name) { library_->NameLibrary = name; }
  const std::string& FileNameLibrary() const { return library_->FileNameLibrary; }
  void SetFileNameLibrary(const std::string& name) { library_->FileNameLibrary = name; }
  std::string GetDisplayName() const override { return NameLibrary(); }

 private:
  std::unique_ptr<TXSoundLibrary> library_;  // owned
};

// The collection of the game's libraries; the resource configuration owns
// it (registered as "TXSoundLibraryCollection").
class TXSoundLibraryCollection : public IXSoundLibraryCollection {
 public:
  ENGINE_CLASS(TXSoundLibraryCollection)
  TXSoundLibraryCollection();

  int Count() const { return items_.Count(); }
  // nullptr when out of range.
  TXSoundLibraryItem* GetItem(int index) const;
  // A new library named "SoundLibrary" + its index.
  TXSoundLibraryItem* AddLibrary();
  // The first item whose NameLibrary equals name ignoring ASCII case.
  TXSoundLibraryItem* FindByName(std::string_view name) const;
  // The collection is cleared; each section adds a library ("NameLibrary"
  // renames it, "FileNameLibrary" is stored and loaded at once).
  void LoadFromStream(TStream& stream);

  // The role.
  void LoadFromFile(const std::string& fileName) override;
  void Clear() override { items_.Clear(); }
  int32_t LibraryCount() const override { return Count(); }
  TComponent* FindLibrary(const std::string& name) const override;
  void UnloadAll() override;
  int32_t SampleCount() const override;
  void LoadRequested(const std::function<void(int32_t done, int32_t total)>& progress) override;

 private:
  TCollection items_;  // owns the items
};

}  // namespace engine
