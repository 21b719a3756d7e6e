// Writes pack archives (".pak") as the engine's archive reader takes them
// (base/files/pak.h): the header, the entries' data in order, then the directory,
// neither scrambled. And the sample game folder's archive, sample.pak,
// which make_sample_pak writes.
#pragma once

#include <string>
#include <vector>

namespace engine {
class TStream;
}

namespace engine::tools {

struct TPakWriterEntry {
  std::string Name;  // as stored: ".\data\locale\main.loc"
  std::string Data;
};

// Writes the archive to stream from its position 0. Raises EWriteError when
// a name is longer than the format's int32 length or the stream refuses.
void WritePak(TStream& stream, const std::vector<TPakWriterEntry>& entries);

// The sample archive's file name in the game folder.
inline constexpr const char* kSamplePakFile = "sample.pak";
// Its entries: the locale table ".\data\locale\main.loc" with "GameName"
// ("Ulmar", which the language tables include), "CORE.APP.TITLE"
// ("Ulmar sample", the main window's title) and "HelloScreen" (the splash
// picture's file).
std::vector<TPakWriterEntry> SamplePakEntries();

}  // namespace engine::tools
