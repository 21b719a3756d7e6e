// The readers of the program's shell: "hardware.info" (the machine's
// description the start checks), the configuration (the settings dialog's
// descriptor file "config.res" with the values collected in it, and the
// small value store that stands in for the system registry), and the update
// check's data file. The sample game folder is the current folder.
#include <string>
#include <string_view>

#include "app/config.h"
#include "app/hardwareinfo.h"
#include "app/updatecheck.h"
#include "content/tables/texttables.h"
#include "platform/valuestore.h"
#include "readers.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

std::string Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

void HardwareInfo(const uint8_t* data, size_t size) {
  EnterGameFolder();
  // The machine is probed once; no OpenGL context is made.
  static app::TXHardwareInfo info(app::THardwareProbe{"/sys", false});
  info.CheckFile(WriteTempFile("hardware.info", Text(data, size)));
}

// The descriptors, every query the dialog makes of them, a value set under
// each descriptor's name, and both files written (to the process's own
// folder).
void ConfigDescriptors(const uint8_t* data, size_t size) {
  EnterGameFolder();
  app::TXConfig config;
  if (!config.LoadDescriptors(WriteTempFile("config.res", Text(data, size)))) return;
  config.ProfileName = "fuzz";
  config.FormWidth();
  config.FormHeight();
  config.FormLocale();
  for (auto preset :
       {app::TXBenchmarkPreset::bpMedium, app::TXBenchmarkPreset::bpHigh, app::TXBenchmarkPreset::bpUltra})
    config.Thresholds(preset);
  config.ProfileFileName();
  config.ResourceFileName();
  auto setEach = [&](int32_t count, auto item, auto set) {
    for (int32_t i = 0; i < count && i < 64; ++i)
      if (TKRTParserStruct* node = (config.*item)(i)) {
        const std::string name = node->ReadString("Name", "");
        (config.*set)(name, node->ReadString("Default", "1"));
      }
  };
  setEach(config.EngineConfigCount(), &app::TXConfig::EngineConfigItem,
          static_cast<void (app::TXConfig::*)(const std::string&, const std::string&)>(&app::TXConfig::SetValue));
  setEach(config.GameConfigCount(), &app::TXConfig::GameConfigItem, &app::TXConfig::SetGameValue);
  setEach(config.ResourceConfigCount(), &app::TXConfig::ResourceConfigItem, &app::TXConfig::SetResourceValue);
  for (int32_t i = 0; i < config.FormVisibleCount() && i < 64; ++i) config.FormVisibleItem(i);
  config.SaveProfile(WriteTempFile("profile.cfg", ""));
  config.SaveResourceConfig(WriteTempFile("resource.cfg", ""));
}

// The store's file, read, a value read back and one written.
void ValueStore(const uint8_t* data, size_t size) {
  platform::TValueStore store;
  if (!store.Open(WriteTempFile("values.txt", Text(data, size)))) return;
  platform::TRegDataType type;
  std::string value;
  store.ReadValue("Compatibility", type, value);
  store.WriteValue("Compatibility", platform::TRegDataType::rdString, "RUNASADMIN");
}

// The update data file and the question built from it in the sample's
// locale tables.
void UpdateData(const uint8_t* data, size_t size) {
  EnterGameFolder();
  app::TUpdateData update;
  if (!app::ReadUpdateData(WriteTempFile("update.cfg", Text(data, size)), update)) return;
  static TXLocaleTableList list;
  static TXLocaleTable single;
  app::BuildUpdateQuestion(update, list, single);
}

constexpr Reader kReaders[] = {
    {"hardwareinfo", HardwareInfo},
    // The settings dialog's descriptors, the value store.
    {"configuration", Parts<ConfigDescriptors, ValueStore>},
    {"updatedata", UpdateData},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
