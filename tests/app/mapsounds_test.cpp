// A map's sounds through the project: saved with the map and loaded again,
// its sound volumes and ambient thread play, and the load brings in exactly
// the samples they name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "app/startup.h"
#include "app_fixture.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "platform/paths.h"
#include "project/map/map.h"
#include "project/project.h"
#include "project/resource.h"
#include "samplegame/samplemap.h"
#include "scene/viewers/engineviewer.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"
#include "sound/core/soundmanager.h"
#include "sound/map/ambientthreads.h"
#include "sound/map/soundvolumes.h"

using namespace engine;
using engine::test::InFolder;
using engine::test::kSamples;

namespace {

// "Library.Sample" of every loaded sample of the project's libraries.
std::set<std::string> LoadedSampleNames(TXProject& project) {
  // A set gives sorted, unique names, so callers can compare the whole result with an expected set
  // in one step, whatever order the libraries hold their samples in.
  std::set<std::string> names;
  // Cast to a reference: a collection of another type throws std::bad_cast here, where a pointer
  // cast would give null.
  auto& libraries = dynamic_cast<TXSoundLibraryCollection&>(project.Resource().SoundLibraryCollection());
  for (int i = 0; i < libraries.Count(); ++i) {
    TXSoundLibrary& library = libraries.GetItem(i)->SoundLibrary();
    for (int j = 0; j < library.SampleCount(); ++j)
      if (library.GetSample(j)->Loaded()) names.insert(library.NameLibrary + "." + library.GetSample(j)->Name);
  }
  return names;
}

}  // namespace

// Makes two sound volumes and one ambient thread, saves them with the map, clears them and loads
// the map back, so whatever is found afterwards came through the stream. The load is then checked
// twice: by the set of loaded samples and by the emitters that the sound manager plays.
TEST(MapSounds, SavedWithTheMapTheyPlayAndLoadTheirSamples) {
  InFolder in(kSamples);
  samplegame::RegisterEngineClasses();
  TKRTApplicationFileIO archives;
  archives.MountPakFolder(std::filesystem::current_path().string() + "/", false);
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  project->Map().NewMap(16, 16, 0);
  auto* volumes = dynamic_cast<TXSoundVolumes*>(project->SoundVolumes());
  auto* ambient = dynamic_cast<TXAmbientThreadCollection*>(&project->Map().AmbientSound());
  // The pointer casts give null on a wrong type; the assertion ends the test before either is
  // used.
  ASSERT_TRUE(volumes && ambient);
  for (const char* name : {"Water", "Wind"}) {
    TXSoundVolume* volume = volumes->AddVolume();
    volume->SetSoundName(name);
    volume->SetVolumeRadius(1000);
    // Set before the save and not again after the load, so the emitters found playing at the end
    // got that state from the map.
    volume->SetPlaying(true);
  }
  TXAmbientThreadItem* air = ambient->AddThread("Air");
  air->Sounds().AddSound("Birds");
  air->SetPlaying(true);
  TMemoryStream map;
  project->SaveGameMapToStream(&map);

  // What played before the load and another sample loaded meanwhile go.
  volumes->Clear();
  ambient->Clear();
  auto& libraries = dynamic_cast<TXSoundLibraryCollection&>(project->Resource().SoundLibraryCollection());
  // Neither a volume nor the thread names this sample, so the exact comparison after the load
  // fails if it stays loaded.
  libraries.FindByName("Effects")->SoundLibrary().Samples().FindSample("Tone")->SetLoaded(true);
  // Without this check, the sample's later absence would prove nothing, as it might never have
  // been loaded.
  ASSERT_EQ(LoadedSampleNames(*project).count("Effects.Tone"), 1u);
  // Saving leaves the position behind the last byte written; the load has to read from the first.
  map.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&map, "", false));

  EXPECT_EQ(LoadedSampleNames(*project), (std::set<std::string>{"Ambient.Birds", "Ambient.Water", "Ambient.Wind"}));
  // Fetched from the project again after the load, while the ambient collection is used on through
  // its earlier pointer.
  volumes = dynamic_cast<TXSoundVolumes*>(project->SoundVolumes());
  ASSERT_NE(volumes, nullptr);
  ASSERT_EQ(volumes->VolumeCount(), 2);
  ASSERT_EQ(ambient->Count(), 1);
  TXAmbientThreadItem* back = ambient->GetThread(0);
  EXPECT_EQ(back->ThreadName, "Air");
  ASSERT_NE(back->Emitter(), nullptr);
  // A pass of the manager gives all three their channels.
  TKRTSoundManager* manager = ActiveSoundManager();
  ASSERT_NE(manager, nullptr);
  manager->ProgressSound({1, 1});
  // Copied into a set because only the identity of the emitters matters, not the order in which
  // the manager lists them.
  std::set<TKRTBSoundEmitter*> playing(manager->PlayingEmitters().begin(), manager->PlayingEmitters().end());
  EXPECT_EQ(playing, (std::set<TKRTBSoundEmitter*>{volumes->GetVolume(0)->SoundEmitter(),
                                                   volumes->GetVolume(1)->SoundEmitter(), back->Emitter()}));
}

// A generation reads the volume and ambient files its request names, and
// only names inside the game folder.
TEST(MapSounds, AGenerationReadsItsSoundFiles) {
  engine::test::GameFolder game;
  InFolder in(game.Path());
  platform::SetProgramFolder(game.Path());
  samplegame::RegisterEngineClasses();
  {
    // The collections of this block are gone before the project is made, so its sounds can come
    // only from the two files.
    TXSoundVolumes volumes;
    TXSoundVolume* pond = volumes.AddVolume();
    pond->SetSoundName("Water");
    pond->SetVolumeRadius(12);
    TMemoryStream bytes;
    volumes.WriteToStream(&bytes);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // generation reads it.
    std::ofstream("pond.vol", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.Memory()), std::streamsize(bytes.Size()));
    TXAmbientThreadCollection threads;
    threads.AddThread("Air")->Sounds().AddSound("Wind");
    TKRTParserEx document;
    threads.WriteToTree(*document.AddSection());
    ASSERT_TRUE(document.SaveToFile("air.txt"));
  }
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  // Only the two sound file names differ between the calls, so a different result comes from them.
  auto generate = [&](const std::string& volumeFile, const std::string& ambientFile) {
    project->GenerateMap("", "Temperate", "Mixed", 64, 64, 4, 99, project->Map().SeasonSet, 0, "", "", volumeFile,
                         ambientFile, "", "", "", "", "", "", false, "");
  };
  auto* volumes = dynamic_cast<TXSoundVolumes*>(project->SoundVolumes());
  auto* ambient = dynamic_cast<TXAmbientThreadCollection*>(&project->Map().AmbientSound());
  ASSERT_TRUE(volumes && ambient);

  generate("pond.vol", "air.txt");
  ASSERT_EQ(volumes->VolumeCount(), 1);
  EXPECT_EQ(volumes->GetVolume(0)->SoundName(), "Water");
  EXPECT_EQ(volumes->GetVolume(0)->VolumeRadius(), 12);
  // The file was written from a sound name and a radius alone; the library checked next belongs to
  // that name.
  ASSERT_NE(volumes->SoundLibrary(), nullptr);
  EXPECT_EQ(volumes->SoundLibrary()->NameLibrary, "Ambient");
  ASSERT_EQ(ambient->Count(), 1);
  EXPECT_EQ(ambient->GetThread(0)->ThreadName, "Air");
  EXPECT_EQ(ambient->GetThread(0)->GetActiveSoundName(), "Wind");

  // The same files named from outside the folder are not read; the new map
  // keeps none of the last one's sounds.
  const std::string outside = std::filesystem::path(game.Path()).filename().string();
  // One name climbs out with "..", the other is absolute, so a single call covers both ways of
  // leaving the folder.
  generate("../" + outside + "/pond.vol", game.Path() + "/air.txt");
  // Both counts were 1 after the first generation, so zero also shows that the old sounds were
  // removed.
  EXPECT_EQ(volumes->VolumeCount(), 0);
  EXPECT_EQ(ambient->Count(), 0);
}
