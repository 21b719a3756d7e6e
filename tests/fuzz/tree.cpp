// Structured tree documents in both forms: the binary form when the input
// starts with its magic bytes, the text form otherwise. A document that
// loads is written as text and read again, and each section is written in
// the binary node form and read back.
#include "base/files/tree.h"
#include "core/exception.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  auto stream = fuzz::StreamOf(data, size);
  TKRTParserEx doc;
  try {
    if (!doc.LoadFromStream(stream.get())) return 0;
    TMemoryStream text;
    doc.SaveToStream(&text);
    text.Seek(0, TSeekOrigin::soBeginning);
    TKRTParserEx again;
    again.LoadFromStream(&text);
    for (TKRTParserStruct* section : doc.Sections()) {
      TMemoryStream binary;
      if (!section->WriteBinary(binary)) continue;
      binary.Seek(0, TSeekOrigin::soBeginning);
      TKRTParserStruct back;
      back.ReadBinary(binary);
    }
  } catch (const Exception&) {
  }
  return 0;
}
