// Model files: the base class of every model-file format (TVectorFile) and
// the process-wide registry that picks the format class by file extension.
//
// A base mesh loading "tree.krm" asks GetVectorFileFormats() for the class
// serving "krm", creates it with itself as owner, tells it the normals
// orientation (and, for animated formats, the frame step) and lets it read
// the stream into its mesh objects and skeleton. Formats register at start
// up; a later registration of an extension shadows an earlier one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/files/fileio.h"
#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "core/exception.h"

namespace engine {

class TKRTBaseMesh;
class TVectorFile;

// Unknown model-file extensions, and model data that fails its checks.
ENGINE_EXCEPTION(EInvalidVectorFile, Exception);

// A format class: its virtual constructor.
using TVectorFileClass = std::unique_ptr<TVectorFile> (*)(TKRTBaseMesh* owner);

template <class T>
std::unique_ptr<TVectorFile> NewVectorFile(TKRTBaseMesh* owner) {
  return std::make_unique<T>(owner);
}
// The class reference of format class T.
template <class T>
constexpr TVectorFileClass VectorFileClassOf() {
  return &NewVectorFile<T>;
}

class TVectorFile : public TDataFile {
 public:
  ENGINE_CLASS(TVectorFile)
  explicit TVectorFile(TKRTBaseMesh* owner);

  // The mesh the file fills or writes.
  TKRTBaseMesh* Owner() const { return owner_; }
  std::unique_ptr<TDataFile> CreateSameKind(TPersistent* owner) const override;
  virtual void SetNormalsOrientation(TMeshNormalsOrientation value) { NormalsOrientation = value; }

  TMeshNormalsOrientation NormalsOrientation = TMeshNormalsOrientation::mnoDefault;
  // Animated readers keep only every FrameStep-th frame.
  int32_t FrameStep = 1;

 private:
  TKRTBaseMesh* owner_;  // not owned
};

// One registered format.
class TVectorFileFormat : public TObject {
 public:
  ENGINE_CLASS(TVectorFileFormat)
  std::string Extension;  // lower case, no dot
  std::string Description;
  TVectorFileClass VectorFileClass = nullptr;
  int32_t DescResID = 0;
};

// The registry, in registration order. It owns its format records.
class TVectorFileFormatsList : public TPersistentObjectList {
 public:
  ENGINE_CLASS(TVectorFileFormatsList)
  ~TVectorFileFormatsList() override;
  void Add(std::string_view extension, std::string_view description, TVectorFileClass fileClass, int32_t resID);
  TVectorFileFormat* Formats(int32_t i) const { return GetAs<TVectorFileFormat>(i); }
  // The class of the last format registered for the extension (any case),
  // or nullptr.
  TVectorFileClass FindExt(std::string_view extension) const;
  // The class serving the file name's extension; EInvalidVectorFile when
  // none does.
  TVectorFileClass FindFromFileName(const std::string& fileName) const;
};

// The registry, made empty on first use.
TVectorFileFormatsList& GetVectorFileFormats();
void RegisterVectorFileFormat(std::string_view extension, std::string_view description, TVectorFileClass fileClass);

}  // namespace engine
