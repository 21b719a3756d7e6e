/*
 * Holds the descriptor document and reads it through its first section: Root gives that section,
 * Node a path below it and Child one indexed entry. The Set methods go through SetListedValue and
 * store the chosen values back into the same document, below its "static" nodes. SaveProfile and
 * SaveResourceConfig then copy those nodes into the files, so the descriptors must be loaded
 * before values are set, and values set before saving. ProfileName and SaveToGameRoot decide the
 * default target paths.
 */
#include "app/config.h"

#include "app/hardwareinfo.h"

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"

namespace engine::app {

bool IsSafeProfileName(std::string_view name) {
  return !name.empty() && name.find_first_of("\"*./:<>?\\|") == std::string_view::npos;
}

bool TXConfig::LoadDescriptors(const std::string& fileName) { return Descriptors.LoadFromFile(fileName); }

// Gives nullptr while nothing is loaded. The readers below test for that and fall back to 0, -1,
// an empty text or the built-in defaults.
TKRTParserStruct* TXConfig::Root() const {
  return Descriptors.SectionCount() > 0 ? Descriptors.GetSection(0) : nullptr;
}

TKRTParserStruct* TXConfig::Node(std::string_view path) const {
  TKRTParserStruct* root = Root();
  return root ? root->FindPath(path) : nullptr;
}

int32_t TXConfig::ChildCount(std::string_view path) const {
  const TKRTParserStruct* node = Node(path);
  return node ? node->ChildCount() : 0;
}

TKRTParserStruct* TXConfig::Child(std::string_view path, int32_t index) const {
  const TKRTParserStruct* node = Node(path);
  return node && index >= 0 && index < node->ChildCount() ? node->GetChild(index) : nullptr;
}

int32_t TXConfig::GameConfigCount() const { return ChildCount("game.config"); }
int32_t TXConfig::EngineConfigCount() const { return ChildCount("engine.config"); }
int32_t TXConfig::ResourceConfigCount() const { return ChildCount("resource.config"); }
int32_t TXConfig::FormVisibleCount() const { return ChildCount("resource.form.visible"); }
TKRTParserStruct* TXConfig::GameConfigItem(int32_t index) const { return Child("game.config", index); }
TKRTParserStruct* TXConfig::EngineConfigItem(int32_t index) const { return Child("engine.config", index); }
TKRTParserStruct* TXConfig::ResourceConfigItem(int32_t index) const { return Child("resource.config", index); }
TKRTParserStruct* TXConfig::FormVisibleItem(int32_t index) const { return Child("resource.form.visible", index); }

TKRTParserStruct* TXConfig::EngineStatic() const { return Node("engine.static"); }
TKRTParserStruct* TXConfig::GameStatic() const { return Node("game.static"); }
TKRTParserStruct* TXConfig::ResourceStatic() const { return Node("resource.static"); }
TKRTParserStruct* TXConfig::GameLocale() const { return Node("game.locale"); }
TKRTParserStruct* TXConfig::FormClick() const { return Node("resource.form.click"); }

int32_t TXConfig::FormWidth() const {
  const TKRTParserStruct* root = Root();
  return root ? root->ReadInteger("resource.form.width", -1) : -1;
}

int32_t TXConfig::FormHeight() const {
  const TKRTParserStruct* root = Root();
  return root ? root->ReadInteger("resource.form.height", -1) : -1;
}

std::string TXConfig::FormLocale() const {
  const TKRTParserStruct* root = Root();
  return root ? root->ReadString("resource.form.locale", "") : "";
}

TBenchmarkThresholds TXConfig::Thresholds(TXBenchmarkPreset preset) const {
  struct TRow {
    const char* key;
    TBenchmarkThresholds defaults;
  };
  static constexpr TRow kRows[] = {{"medium", {1, 6000, 2000}}, {"high", {1, 8000, 2000}}, {"ultra", {1, 18000, 6000}}};
  // The enumerator is the row index, so kRows must keep the order of TXBenchmarkPreset: bpHigh is
  // 1 and picks {1, 8000, 2000}.
  const TRow& row = kRows[size_t(preset)];
  const TKRTParserStruct* root = Root();
  if (!root) return row.defaults;
  const std::string base = std::string("resource.benchmark.") + row.key + ".";
  // Each threshold falls back on its own. If the document gives just "minvideopoint" = 20000 for
  // "ultra", the result is {1, 20000, 6000}.
  return {root->ReadInteger(base + "minlevel", row.defaults.MinLevel),
          root->ReadInteger(base + "minvideopoint", row.defaults.MinVideoPoint),
          root->ReadInteger(base + "minvideopointsm20", row.defaults.MinVideoPointSM20)};
}

std::string TXConfig::ProfileFileName() const {
  // The name becomes part of a path, so one like "a.b" is replaced here, while ProfileName itself
  // keeps its text.
  const std::string name = IsSafeProfileName(ProfileName) ? ProfileName : kDefaultProfileName;
  if (SaveToGameRoot) return ".\\data\\profiles\\" + name + "\\profile.cfg";
  return GetSaveDirectory() + "profiles\\" + name + "\\profile.cfg";
}

std::string TXConfig::ResourceFileName() const {
  const TKRTParserStruct* root = Root();
  if (!root) return "";
  const std::string named = root->ReadString("resource.default", "");
  // The folders of the named file are dropped: "data\x.res" becomes "x.res" directly in the save
  // folder.
  if (!SaveToGameRoot) return named.empty() ? "" : GetSaveDirectory() + ExtractFileName(named);
  // The game folder's own file: a name that leaves it is refused.
  if (!IsRelativeInsideName(named)) {
    // An empty name just means that none is set, so it is not logged.
    if (!named.empty()) LogError("The resource file " + named + " lies outside the game folder: not written");
    return "";
  }
  return named;
}

void TXConfig::SetListedValue(std::string_view list, const std::string& target, const std::string& name,
                              const std::string& value) {
  TKRTParserStruct* descriptors = Node(list);
  if (!descriptors) return;
  for (const TKRTParserStruct* descriptor : descriptors->Children()) {
    // The list is searched by name and the loop ends at the first match, even when a "list" has no
    // entry for the value. With an entry of Key "High" and Value "2", the value "high" stores "2".
    if (!SameText(descriptor->ReadString("Name", ""), name)) continue;
    if (!SameText(descriptor->ReadString("gui.class", ""), "list")) {
      // Root cannot be nullptr here, since Node found the list below it.
      Root()->WriteString(target, value);
      return;
    }
    if (const TKRTParserStruct* values = descriptor->FindPath("values"))
      for (const TKRTParserStruct* entry : values->Children())
        if (SameText(entry->ReadString("Key", ""), value)) {
          Root()->WriteString(target, entry->ReadString("Value", ""));
          return;
        }
    return;
  }
}

void TXConfig::SetEngineValue(const std::string& name, const std::string& value, const std::string& suffix) {
  // The suffix goes into the target path but not into the descriptor lookup, so one descriptor can
  // own several values, such as ".Width" and ".Height" below its name.
  SetListedValue("engine.config", "engine.static." + name + suffix, name, value);
}

void TXConfig::SetResourceValue(const std::string& name, const std::string& value) {
  SetListedValue("resource.config", "resource.static." + name, name, value);
}

void TXConfig::SetGameValue(const std::string& name, const std::string& value) {
  SetListedValue("game.config", "game.static." + name, name, value);
}

void TXConfig::SetValue(const std::string& name, const std::string& value) {
  // The value is offered to all three lists, and a list without a descriptor of this name ignores
  // it. The caller need not know where a setting belongs.
  SetEngineValue(name, value);
  SetResourceValue(name, value);
  SetGameValue(name, value);
}

bool TXConfig::SaveProfile(const std::string& fileName) {
  const std::string file = fileName.empty() ? ProfileFileName() : fileName;
  TKRTParserEx profile;
  if (!ShellFileExists(file) || !profile.LoadFromFile(file) || profile.SectionCount() == 0) {
    // A missing, unreadable or empty file is replaced by a document with one empty section, so
    // that GetSection(0) below has something to return.
    profile.Clear();
    profile.AddSection();
  }
  TKRTParserStruct& section = *profile.GetSection(0);
  for (const auto& [node, values] : {std::pair{"Engine", EngineStatic()}, std::pair{"Variables", GameStatic()}}) {
    TKRTParserStruct* target = section.ForcePath(node);
    if (values) target->MergeTree(values, true);
  }
  return profile.SaveToFile(file);
}

bool TXConfig::SaveResourceConfig(const std::string& fileName) {
  const std::string file = fileName.empty() ? ResourceFileName() : fileName;
  TKRTParserEx document;
  // Unlike SaveProfile, this starts from an empty document, so nothing of an older file is carried
  // over. ProfileName is written after the merge so that the current name counts.
  TKRTParserStruct& section = *document.AddSection();
  if (const TKRTParserStruct* values = ResourceStatic()) section.MergeTree(values, true);
  section.WriteString("ProfileName", ProfileName);
  // ResourceFileName may give an empty name, which ends here as False without an attempt to write.
  return !file.empty() && document.SaveToFile(file);
}

}  // namespace engine::app
