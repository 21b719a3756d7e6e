#include "base/classes.h"
#include "script/varstack.h"
#include "tools/pak/pakwriter.h"

namespace engine::tools {

std::vector<TPakWriterEntry> SamplePakEntries() {
  // A locale table is a variable stack's binary record.
  TXStateMachineStack table;
  table.AddValue("GameName", "Ulmar");
  table.AddValue("CORE.APP.TITLE", "Ulmar sample");
  // The splash picture the resource configuration's "HelloScreenLocale"
  // names through this table.
  table.AddValue("HelloScreen", ".\\data\\images\\helloscreen.bmp");
  TMemoryStream bytes;
  table.WriteToStream(bytes);
  return {
      {".\\data\\locale\\main.loc", std::string(reinterpret_cast<const char*>(bytes.Memory()), size_t(bytes.Size()))}};
}

}  // namespace engine::tools
