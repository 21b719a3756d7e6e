/*
 * Keeps the table of model-file formats and finds the factory that serves an extension.
 * Registration stores extensions in lower case and lookup lowers its query too, so matching
 * ignores case. FindFromFileName cuts the extension out of a name, passes it to FindExt and turns
 * a null answer into an exception.
 */
#include "mesh/vectorfile.h"

#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "mesh/basemesh.h"

namespace engine {

// ---------------------------------------------------------------------------
// TVectorFile

TVectorFile::TVectorFile(TKRTBaseMesh* owner) : TDataFile(owner), owner_(owner) {}

std::unique_ptr<TDataFile> TVectorFile::CreateSameKind(TPersistent*) const {
  // A concrete format has to override this, since the base class holds no factory it could call.
  throw Exception(std::string(ClassName()) + " cannot be created without its format class");
}

// ---------------------------------------------------------------------------
// TVectorFileFormatsList

TVectorFileFormatsList::~TVectorFileFormatsList() { Clean(); }

void TVectorFileFormatsList::Add(std::string_view extension, std::string_view description, TVectorFileClass fileClass,
                                 int32_t resID) {
  auto* format = new TVectorFileFormat;
  format->Extension = LowerCase(extension);
  format->Description = std::string(description);
  format->VectorFileClass = fileClass;
  format->DescResID = resID;
  TPersistentObjectList::Add(format);
}

TVectorFileClass TVectorFileFormatsList::FindExt(std::string_view extension) const {
  const std::string ext = LowerCase(extension);
  // Searched from the end: if krm was added at index 0 and again at 5, index 5 answers.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Formats(i)->Extension == ext) return Formats(i)->VectorFileClass;
  return nullptr;
}

TVectorFileClass TVectorFileFormatsList::FindFromFileName(const std::string& fileName) const {
  // The extension of the name part, without its dot.
  std::string ext = ExtractFileExt(fileName);
  // Turns .krm into krm, the form FindExt compares with.
  if (!ext.empty()) ext.erase(0, 1);
  if (TVectorFileClass found = FindExt(ext)) return found;
  throw EInvalidVectorFile(
      Format("Unknown file extension (%s), maybe you forgot to add the support unit to "
             "your uses? (%s?)",
             ext, "KRTFile" + UpperCase(ext)));
}

TVectorFileFormatsList& GetVectorFileFormats() {
  // Built inside the function, so registrations running during static initialisation find it
  // constructed whatever the order of source files.
  static TVectorFileFormatsList formats;
  return formats;
}

void RegisterVectorFileFormat(std::string_view extension, std::string_view description, TVectorFileClass fileClass) {
  GetVectorFileFormats().Add(extension, description, fileClass, 0);
}

}  // namespace engine
