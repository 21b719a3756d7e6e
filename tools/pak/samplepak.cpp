/*
 * Builds the sample archive's content in memory: a table of text keys and values, serialised into
 * the data of a single pack entry. The values go into a variable stack first, some one by one and
 * the dialog's from a constant array, and the stack then writes itself to a memory stream. Those
 * bytes are copied into the returned entry, which WritePak can store as it stands.
 */
#include <utility>

#include "base/classes/classes.h"
#include "script/varstack.h"
#include "tools/pak/pakwriter.h"

namespace engine::tools {

std::vector<TPakWriterEntry> SamplePakEntries() {
  // A locale table is a variable stack's binary record.
  TXStateMachineStack table;
  // LoadingTitle refers to this key by name in its %include(GameName)%, so the two spellings have
  // to change together.
  table.AddValue("GameName", "Ulmar");
  table.AddValue("CORE.APP.TITLE", "Ulmar sample");
  // The splash picture the resource configuration's "HelloScreenLocale"
  // names through this table.
  table.AddValue("HelloScreen", ".\\data\\images\\helloscreen.bmp");
  // The loading screen's title and the hints it picks from.
  table.AddValue("LoadingTitle", "Loading %include(GameName)%");
  // The hints' keys differ only in their number, which runs from 1 without a gap.
  table.AddValue("LoadingHint1", "Hint: keep your army together on the march.");
  table.AddValue("LoadingHint2", "Hint: castles on high ground see further.");
  table.AddValue("LoadingHint3", "Hint: roads speed every group that follows them.");
  // The configuration dialog's texts: its own, its buttons and pages, and
  // the captions and entries of the settings config.res describes.
  static constexpr std::pair<const char*, const char*> kDialogTexts[] = {
      {"CFG.TITLE", "Ulmar settings"},
      {"CFG.PROFILES.LIST.TITLE", "Profiles"},
      {"CFG.PROFILES.ACTIVE.TITLE", "Profile name"},
      {"CFG.PROFILES.SELECT", "Continue"},
      {"CFG.INVALID.PROFILE.NAME", "Please enter a name for the profile."},
      {"CFG.INVALID.PROFILE.NAME.TITLE", "Profile"},
      {"CFG.APPLY.CHANGES", "Apply the changed settings?"},
      {"CFG.APPLY.CHANGES.TITLE", "Settings"},
      {"CFG.SAVE.FAILED", "The settings could not be saved."},
      {"CFG.PROGRESS.CAPTION", "Measuring the graphics card"},
      {"CFG.BTN.YES", "Yes"},
      {"CFG.BTN.NO", "No"},
      {"CFG.BTN.OK", "OK"},
      {"CFG.BTN.CANCEL", "Cancel"},
      {"GUI.OPTIONS.TAB.VIDEO", "Video"},
      {"GUI.OPTIONS.TAB.EFFECTS", "Effects"},
      {"GUI.OPTIONS.TAB.INTERFACE", "Interface"},
      {"GUI.OPTIONS.TAB.CONTROL", "Control"},
      {"GUI.OPTIONS.TAB.AUDIO", "Sound"},
      {"GUI.SET.ULTRA", "Ultra"},
      {"GUI.SET.HIGH", "High"},
      {"GUI.SET.MEDIUM", "Medium"},
      {"GUI.SET.LOW", "Low"},
      {"GUI.SET.AUTODETECT", "Automatic"},
      {"GUI.APPLY.AND.RUN", "Apply/run"},
      {"CFG.VIDEO.TITLE", "Display"},
      {"CFG.RESOLUTION", "Screen resolution"},
      {"CFG.HDR", "Bright light (HDR)"},
      {"CFG.SHADERS", "Shaders"},
      {"CFG.SHADERS.NONE", "None"},
      {"CFG.SHADERS.SM20", "Model 2.0"},
      {"CFG.SHADERS.SM30", "Model 3.0"},
      {"CFG.SHADOWS", "Shadows"},
      {"CFG.WATER", "Water reflection"},
      {"CFG.QUALITY.LOW", "Low"},
      {"CFG.QUALITY.MEDIUM", "Medium"},
      {"CFG.QUALITY.HIGH", "High"},
      {"CFG.QUALITY.ULTRA", "Ultra"},
      {"CFG.OFF", "Off"},
      {"CFG.ON", "On"},
      {"CFG.VOLUME.MASTER", "Volume"},
      {"CFG.VOLUME.MUSIC", "Music"},
      {"CFG.VOLUME.SFX", "Sound effects"},
      {"CFG.CAMERASPEED", "Camera speed"},
      {"CFG.SPEED.SLOW", "Slow"},
      {"CFG.SPEED.NORMAL", "Normal"},
      {"CFG.SPEED.FAST", "Fast"},
      {"CFG.DIFFICULTY", "Difficulty"},
      {"CFG.DIFFICULTY.EASY", "Easy"},
      {"CFG.DIFFICULTY.NORMAL", "Normal"},
      {"CFG.DIFFICULTY.HARD", "Hard"},
      {"CFG.SHOWHINTS", "Hints"},
  };
  // Each row becomes one value, so a new dialog text needs only a new row. Keys are distinct even
  // where texts repeat: "Low" stands under both GUI.SET.LOW and CFG.QUALITY.LOW.
  for (const auto& [key, text] : kDialogTexts) table.AddValue(key, text);
  TMemoryStream bytes;
  // Has to follow the last AddValue, since the record holds only what the table contains at this
  // point.
  table.WriteToStream(bytes);
  // The length is passed explicitly because a binary record may contain zero bytes, at which a
  // plain C string would end. The string takes its own copy, which it needs as the stream is
  // destroyed on return. The doubled backslashes are C++ escapes; the stored name has single ones.
  return {
      {".\\data\\locale\\main.loc", std::string(reinterpret_cast<const char*>(bytes.Memory()), size_t(bytes.Size()))}};
}

}  // namespace engine::tools
