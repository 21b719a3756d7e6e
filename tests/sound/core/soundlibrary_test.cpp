// Sound samples and libraries: library and collection files, lookups,
// loading on demand, and file names that try to leave the game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/files/fileio.h"
#include "sound/core/soundlibrary.h"
#include "sound/core/soundmanager.h"
#include "sound/soundclasses.h"
#include "tests/sound/sound_fixture.h"

namespace engine {
namespace {

// Loads sound libraries and collections of them from text, and checks the samples, names and load
// flags that result. LoadText puts a text into a memory stream and rewinds it, so a library can be
// read without a file. Tests of file names work with the current folder instead, which they change
// and set back. Loading sample data needs an active manager, so a small manager that counts its
// loads stands in for a real one.
void LoadText(TXSoundLibrary& library, const std::string& text) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), int64_t(text.size()));
  stream.SetPosition(0);
  library.LoadFromStream(stream);
}

// Values are brought into range while reading: DefRandomOffset 150 becomes 100 and -4 becomes 0.
// Words such as svgmusic and True are read without regard to case.
TEST(SoundLibrary, LibraryFile) {
  TXSoundLibrary library;
  LoadText(library,
           "section.begin\n Name = Rain\n Path = data\\rain.wav\n DefPriority = 3\n DefVolume = 0.5\n"
           " DefRandomOffset = 150\n VolumeGroup = svgmusic\n DefKillSndOutOfRad = True\nsection.end\n"
           "section.begin\n Path = data\\nameless.wav\n VolumeGroup = svgThunder\nsection.end\n"
           "section.begin\n Name = rain\n DefRandomOffset = -4\nsection.end\n");
  // Stops here on a wrong count, since the rows below fetch samples by index.
  ASSERT_EQ(library.SampleCount(), 3);
  struct TCase {
    int index;
    const char* name;
    TKRTSoundVolumeGroup group;
    int32_t priority, randomOffset;
    float volume;
    bool kill;
  } cases[] = {
      {0, "Rain", TKRTSoundVolumeGroup::svgMusic, 3, 100, 0.5f, true},
      // Without "Name" the name is empty; an unknown group word is svgSFX.
      {1, "", TKRTSoundVolumeGroup::svgSFX, 0, 0, 1.0f, false},
      {2, "rain", TKRTSoundVolumeGroup::svgSFX, 0, 0, 1.0f, false},
  };
  for (const TCase& c : cases) {
    TKRTSoundSample* s = library.GetSample(c.index);
    EXPECT_EQ(s->Name, c.name) << c.index;
    EXPECT_EQ(s->VolumeGroup, c.group) << c.index;
    EXPECT_EQ(s->DefPriority, c.priority) << c.index;
    EXPECT_EQ(s->DefRandomOffset(), c.randomOffset) << c.index;
    EXPECT_EQ(s->DefVolume, c.volume) << c.index;
    EXPECT_EQ(s->DefKillSndOutOfRad, c.kill) << c.index;
    EXPECT_EQ(s->Library(), &library);
  }
  // The path is kept as written, with its backslash.
  EXPECT_EQ(library.GetSample(1)->Path, "data\\nameless.wav");
  // Of "Rain" and "rain", RAIN finds the first; the empty name is found by
  // no source's name.
  EXPECT_EQ(library.Samples().FindSample("RAIN"), library.GetSample(0));
  // A sample without a name does not get one from its file name.
  EXPECT_EQ(library.Samples().FindSample("nameless"), nullptr);
  // A second load replaces the samples.
  LoadText(library, "section.begin\n Name = Wind\nsection.end\n");
  ASSERT_EQ(library.SampleCount(), 1);
  EXPECT_EQ(library.GetSample(0)->Name, "Wind");
}

// A collection file lists libraries by name and file. The second section is empty and the third
// names a file that does not exist, and both still yield a library.
TEST(SoundLibrary, CollectionFileAndNames) {
  soundtest::TRecordingMessages messages;
  const std::string folder = ::testing::TempDir() + "/soundlibrary_collection";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/birds.txt") << "section.begin\n Name = Lark\nsection.end\n";
  std::ofstream(folder + "/collection.txt")
      << "section.begin\n NameLibrary = Birds\n FileNameLibrary = " << folder.substr(1) << "/birds.txt\nsection.end\n"
      << "section.begin\nsection.end\n"
      << "section.begin\n FileNameLibrary = missing.txt\nsection.end\n";
  const std::string cwd = std::filesystem::current_path();
  // Names that begin with a slash are refused, so the test drops the slash from the folder and
  // makes the root the current folder. The relative name then leads to the same files.
  std::filesystem::current_path("/");
  TXSoundLibraryCollection collection;
  collection.LoadFromFile(folder.substr(1) + "/collection.txt");
  // Set back before the first ASSERT, which would leave the function on failure and keep the root
  // as current folder for later tests.
  std::filesystem::current_path(cwd);
  ASSERT_EQ(collection.Count(), 3);
  // Libraries are SoundLibrary0, 1, 2 until their files name them.
  EXPECT_EQ(collection.GetItem(0)->NameLibrary(), "Birds");
  EXPECT_EQ(collection.GetItem(1)->NameLibrary(), "SoundLibrary1");
  EXPECT_EQ(collection.GetItem(2)->NameLibrary(), "SoundLibrary2");
  EXPECT_EQ(collection.GetItem(2)->FileNameLibrary(), "missing.txt");
  EXPECT_EQ(collection.GetItem(0)->SoundLibrary().SampleCount(), 1);
  // An index outside the collection, on either side, gives null.
  EXPECT_EQ(collection.GetItem(3), nullptr);
  EXPECT_EQ(collection.GetItem(-1), nullptr);
  EXPECT_EQ(collection.FindByName("BIRDS"), collection.GetItem(0));
  EXPECT_EQ(collection.FindLibrary("birds"), &collection.GetItem(0)->SoundLibrary());
  EXPECT_EQ(collection.FindLibrary("Fish"), nullptr);
  // The sum over the libraries: 1 + 0 + 0, as the empty section and the missing file bring no
  // samples.
  EXPECT_EQ(collection.SampleCount(), 1);

  TXSoundLibraryCollection empty;
  // The default name carries the position of the new library, counted from 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(empty.AddLibrary()->NameLibrary(), "SoundLibrary" + std::to_string(i));
}

TEST(SoundLibrary, NamesOutsideTheGameFolderAreRefused) {
  TXSoundLibrary library;
  // The one sample serves as a marker: a load that went ahead would have replaced it.
  LoadText(library, "section.begin\n Name = Kept\nsection.end\n");
  // A missing file and refused names keep the samples.
  for (const char* name : {"no_such_library.txt", "/etc/passwd", "..\\..\\x.txt", "data/../../x.txt", "C:\\x.txt"}) {
    // The names are a missing file, an absolute path, a climb out with backslashes, one hidden
    // behind a folder, and a drive letter.
    library.LoadFromFile(name);
    ASSERT_EQ(library.SampleCount(), 1) << name;
  }
  TXSoundLibraryCollection collection;
  collection.AddLibrary();
  // The same holds for a collection, which keeps the library it already had.
  collection.LoadFromFile("/etc/hostname");
  EXPECT_EQ(collection.Count(), 1);
}

// Libraries can be found by name while they exist, without being added to a collection. Case
// counts here, unlike in the lookup of samples and in a collection's FindByName.
TEST(SoundLibrary, FindSoundLibraryIsCaseSensitive) {
  TKRTSoundLibrary first, second;
  first.Name = "Effects";
  second.Name = "effects";
  EXPECT_EQ(FindSoundLibrary("Effects"), &first);
  EXPECT_EQ(FindSoundLibrary("effects"), &second);
  EXPECT_EQ(FindSoundLibrary("EFFECTS"), nullptr);
  // Taken after first and second are made, so the rise checked below comes from the library in the
  // block.
  uint64_t epoch = SoundLibraryEpoch();
  {
    TKRTSoundLibrary gone;
    gone.Name = "Gone";
    EXPECT_EQ(FindSoundLibrary("Gone"), &gone);
  }
  EXPECT_EQ(FindSoundLibrary("Gone"), nullptr);
  // The epoch has moved on, so code that remembers a lookup can tell that the set of libraries may
  // have changed.
  EXPECT_GT(SoundLibraryEpoch(), epoch);
}

// A manager that loads every sample as data of its own.
class TLoadingManager : public TKRTSoundManager {
 public:
  bool IsSampleLoaded(const TKRTDataSampleBase* data) const override { return data != nullptr; }
  // Counts the call and gives the sample a data object of its own, which is enough for
  // IsSampleLoaded above.
  void LoadSampleData(TKRTSoundSample* sample) override {
    ++loads;
    sample->SetDataSample(std::make_unique<TKRTDataSampleBase>());
  }
  int loads = 0;
};

// Follows the two flags of a sample: Loaded says that it has data, Requested that the data is
// wanted. The steps build on each other, so their order matters.
TEST(SoundLibrary, LoadedAndRequested) {
  TXSoundLibrary library;
  LoadText(library, "section.begin\n Name = A\nsection.end\nsection.begin\n Name = B\nsection.end\n");
  TKRTSoundSample* a = library.GetSample(0);
  // Without an active manager nothing loads (the sample is requested).
  ASSERT_EQ(ActiveSoundManager(), nullptr);
  a->SetLoaded(true);
  EXPECT_FALSE(a->Loaded());
  EXPECT_TRUE(a->Requested);
  TLoadingManager manager;
  manager.SetActive(true);
  // The earlier request is made again now that a manager can fulfil it, and the count of 1 shows a
  // single load in total.
  a->SetLoaded(true);
  EXPECT_TRUE(a->Loaded());
  EXPECT_EQ(manager.loads, 1);
  // Loaded := False frees the data and keeps Requested.
  a->SetLoaded(false);
  EXPECT_FALSE(a->Loaded());
  EXPECT_TRUE(a->Requested);
  // Assign copies the values and frees the own data.
  a->SetLoaded(true);
  library.GetSample(1)->DefNbLoops = 4;
  // The data must be there before Assign, or its release could not be seen. The name is copied
  // too, so both samples are called "B" from here on.
  a->Assign(library.GetSample(1));
  EXPECT_EQ(a->Name, "B");
  EXPECT_EQ(a->DefNbLoops, 4);
  EXPECT_FALSE(a->Loaded());
  // UnloadAll clears both flags of every sample.
  a->SetLoaded(true);
  // One sample is now loaded and the other merely requested, so UnloadAll has to clear both
  // states.
  library.GetSample(1)->Requested = true;
  library.Samples().UnloadAll();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(library.GetSample(i)->Loaded());
    EXPECT_FALSE(library.GetSample(i)->Requested);
  }
}

// A sample that was loaded once is not loaded again unless it is requested anew.
TEST(SoundLibrary, CollectionLoadsExactlyTheRequestedSamples) {
  TXSoundLibraryCollection collection;
  LoadText(collection.AddLibrary()->SoundLibrary(),
           "section.begin\n Name = A\nsection.end\nsection.begin\n Name = B\nsection.end\n");
  LoadText(collection.AddLibrary()->SoundLibrary(), "section.begin\n Name = C\nsection.end\n");
  TLoadingManager manager;
  manager.SetActive(true);
  collection.GetItem(0)->SoundLibrary().GetSample(0)->SetLoaded(true);
  // Clears the request that SetLoaded left on A. Without this step A would be loaded along with B
  // and C.
  collection.UnloadAll();
  collection.GetItem(0)->SoundLibrary().GetSample(1)->Requested = true;
  collection.GetItem(1)->SoundLibrary().GetSample(0)->Requested = true;
  std::vector<int32_t> progress;
  collection.LoadRequested([&](int32_t done, int32_t total) {
    // The progress counts samples, not loads: A is passed over but still makes up one of the 3
    // steps.
    EXPECT_EQ(total, 3);
    progress.push_back(done);
  });
  EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(collection.GetItem(0)->SoundLibrary().GetSample(0)->Loaded());
  EXPECT_TRUE(collection.GetItem(0)->SoundLibrary().GetSample(1)->Loaded());
  EXPECT_TRUE(collection.GetItem(1)->SoundLibrary().GetSample(0)->Loaded());
}

// The sample game's libraries: the collection file names both library
// files, and every sample's file exists.
TEST(SoundLibrary, SampleGameLibraries) {
  const std::string cwd = std::filesystem::current_path();
  // The names in the collection file and the sample paths are relative, so the samples folder has
  // to be current until the last check is done.
  std::filesystem::current_path(soundtest::SamplesFolder());
  TXSoundLibraryCollection collection;
  // The name is written with backslashes and must still open on a system that uses slashes.
  collection.LoadFromFile("data\\sounds\\libraries.txt");
  ASSERT_NE(collection.FindByName("Effects"), nullptr);
  ASSERT_NE(collection.FindByName("Ambient"), nullptr);
  EXPECT_NE(collection.FindByName("Effects")->SoundLibrary().Samples().FindSample("Flap"), nullptr);
  for (int i = 0; i < collection.Count(); ++i) {
    TXSoundLibrary& library = collection.GetItem(i)->SoundLibrary();
    EXPECT_GT(library.SampleCount(), 0);
    // Paths are looked up from the current folder, so this runs before the folder is set back.
    for (int j = 0; j < library.SampleCount(); ++j)
      EXPECT_TRUE(FileStreamExists(library.GetSample(j)->Path)) << library.GetSample(j)->Path;
  }
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace engine
