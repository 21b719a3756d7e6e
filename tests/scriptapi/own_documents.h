// The user's documents folder (where the save folder lies) in a folder of
// the test's own while the object lives; the setting before comes back
// after, and the save folder is looked up again both times.
#pragma once

#include <cstdlib>
#include <string>

#include "base/files/platformhelpers.h"
#include "tests/support/temp_folder.h"

namespace engine::test {

class OwnDocuments {
 public:
  OwnDocuments() {
    if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR")) previous_ = docs, hadPrevious_ = true;
    setenv("XDG_DOCUMENTS_DIR", folder_.Path().c_str(), 1);
    ResetSaveDirectoryCache();
  }
  ~OwnDocuments() {
    if (hadPrevious_)
      setenv("XDG_DOCUMENTS_DIR", previous_.c_str(), 1);
    else
      unsetenv("XDG_DOCUMENTS_DIR");
    ResetSaveDirectoryCache();
  }
  OwnDocuments(const OwnDocuments&) = delete;
  OwnDocuments& operator=(const OwnDocuments&) = delete;
  const std::string& Path() const { return folder_.Path(); }

 private:
  TempFolder folder_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace engine::test
