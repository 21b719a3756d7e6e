// Pack archives mounted from a file: every entry is listed and read, once
// in pieces through the shared file and once whole.
#include "base/files/pak.h"
#include "base/files/typedlists.h"
#include "core/exception.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  std::string path = fuzz::WriteTempFile("input.pak", {reinterpret_cast<const char*>(data), size});
  try {
    TKRTPakCollection paks;
    TKRTPak* pak = paks.Mount(path);
    if (!pak) return 0;
    TStringList names;
    pak->ListEntries(pak->Folder() + "*.*", names);
    char buffer[4096];
    for (int i = 0; i < pak->EntryCount(); ++i) {
      pak->IndexOfEntry(pak->EntryName(i));
      for (bool whole : {false, true}) {
        std::unique_ptr<TKRTPakFileStream> entry = pak->OpenEntryStream(i, whole);
        if (!entry) continue;
        while (entry->Read(buffer, int32_t(sizeof buffer)) > 0) {
        }
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
