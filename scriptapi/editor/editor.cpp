// The editor family's rows: the dialog, typed keys and mouse clicks, player
// files and the profiler; menus, maps and capture do nothing.
#include "scriptapi/editor/editor.h"

#include <cmath>

#include "base/files/fileio.h"
#include "platform/inputsynth.h"
#include "platform/keycodes.h"
#include "platform/messages.h"
#include "project/players/armies.h"
#include "project/players/players.h"
#include "scene/viewers/keyboard.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

namespace editor_family {
namespace {

// Binds each script declaration of the editor family to a C++ function through one table, kRows,
// which EditorRows hands out. The dialog functions all work on the single form from
// ExecuteFormInstance, so a script's calls build on each other: FormClear, then AddInput or
// AddControl, then FormExecute, then FormValue. The player functions look the player up by name
// and resolve the file name before they touch any data. The profiler functions share one pointer,
// kept in a function-local static that is null until SetScriptProfiler stores one.
IXScriptProfiler*& Profiler() {
  static IXScriptProfiler* profiler = nullptr;
  return profiler;
}

// Reads the pointer afresh on each call, so a profiler set or cleared between two script calls
// counts from the next one. It is noexcept: an exception that got out of Act would end the
// program.
template <class F>
void OnProfiler(F&& body) noexcept {
  Act<void>(Profiler(), std::forward<F>(body));
}

// ---------------------------------------------------------------------------
// Menus, maps and capture: the engine has none of the editor program's.

bool ExecuteMenu(TScriptStringRef) { return false; }
void LoadMap(TScriptStringRef) {}
void SaveMap() {}
void SaveMapAs(TScriptStringRef) {}
void RegisterMenu(TScriptStringRef, TScriptStringRef, TScriptStringRef) {}
void UnRegisterMenu(TScriptStringRef) {}
void StartCapture() {}
void StopCapture() {}
// Stays 0 whatever was called before, since StartCapture and StopCapture keep no state.
int32_t CaptureMode() { return 0; }

// ---------------------------------------------------------------------------
// Player files: written inside the save folder, read from it or from the
// data tree.

void PlayerImport(TScriptStringRef playerName, TScriptStringRef fileName) {
  // A missing file (or a name leaving the game's folders) changes nothing.
  Act<void>(PlayerNamed(playerName.str()), [&](TXPlayer& p) {
    // An empty argument skips the resolver and stays empty, so the one test below covers both a
    // name not given and a name refused.
    const std::string name = fileName.str().empty() ? std::string() : ScriptReadFileName(fileName.str());
    if (name.empty() || !FileStreamExists(name)) return;
    // The old objects go before the file is read, so the loaded ones replace them instead of
    // joining them. Nothing brings them back, so any check that may refuse the import belongs
    // above this line.
    p.FreeAllGameObjects();
    p.LoadFromFile(name);
  });
}
void PlayerExport(TScriptStringRef playerName, TScriptStringRef fileName) {
  Act<void>(PlayerNamed(playerName.str()), [&](TXPlayer& p) {
    const std::string name = fileName.str().empty() ? std::string() : ScriptWriteFileName(fileName.str());
    // With an empty name nothing is written, and the script is not told, as its declaration is a
    // procedure without a result.
    if (!name.empty()) p.SaveToFile(name);
  });
}
// Unlike PlayerImport this neither tests that the file exists nor clears anything first; both
// matters are left to ImportFromFile.
void ArmiesImport(TScriptStringRef playerName, TScriptStringRef fileName) {
  Act<void>(PlayerNamed(playerName.str()), [&](TXPlayer& p) {
    const std::string name = fileName.str().empty() ? std::string() : ScriptReadFileName(fileName.str());
    if (!name.empty()) p.Armies().ImportFromFile(name);
  });
}
void ArmiesExport(TScriptStringRef playerName, TScriptStringRef fileName) {
  Act<void>(PlayerNamed(playerName.str()), [&](TXPlayer& p) {
    const std::string name = fileName.str().empty() ? std::string() : ScriptWriteFileName(fileName.str());
    if (!name.empty()) p.Armies().ExportToFile(name);
  });
}

// ---------------------------------------------------------------------------
// Keys and the mouse, into the engine's own windows

constexpr int64_t kNormalised = 65535;

// Takes positions as fractions of the target on a scale of 0 to 65535, not as pixels. With a
// target 1024 wide, x = 32768 gives 512.008, rounded to 512, and x = 65535 gives 1024. Values
// outside the scale are not clamped.
void MouseMove(int32_t x, int32_t y) {
  int32_t width = 0, height = 0;
  // The size is asked for on every call, so a resized target is followed.
  platform::SynthesizedTargetSize(width, height);
  const auto toClient = [](int32_t v, int32_t size) {
    // Working in double keeps the product from overflowing int32 for large script values.
    return int32_t(std::lround(double(v) * double(size) / double(kNormalised)));
  };
  platform::SynthesizeMouseMove(toClient(x, width), toClient(y, height));
}
void MousePress(int32_t button, int32_t press) {
  // Buttons run from 0 to 2, and so does press: 0 is a full click, 1 only presses, 2 only
  // releases. Anything else is ignored.
  if (button < 0 || button > 2 || press < 0 || press > 2) return;
  // For press 0 both conditions hold, so the button goes down and then up; the order of the two
  // lines makes it a click.
  if (press != 2) platform::SynthesizeMouseButton(button, true);
  if (press != 1) platform::SynthesizeMouseButton(button, false);
}
// Without waiting, pending events are not handled between keys. The result is dropped, so the
// script does not learn of an unclosed brace.
void KeyboardType(TScriptStringRef text) { SendKeys(text.view(), false); }
void ExecuteShortCut(TScriptStringRef text) {
  uint8_t modifiers = 0;
  int32_t key = 0;
  // The key is cast to uint8_t further down, so the range is checked here: 256 would otherwise
  // turn into key 0.
  if (!TKRTKeyboard::ParseShortCut(text.str(), modifiers, key) || key <= 0 || key > 255) return;
  using namespace engine::platform;
  // Modifiers and mouse buttons still down, from the user or from an earlier MousePress with press
  // 1, are released first. Otherwise a held Shift could turn Ctrl+S into Ctrl+Shift+S. They are
  // not pressed again afterwards.
  for (uint8_t code : {uint8_t(VK_SHIFT), uint8_t(VK_CONTROL), uint8_t(VK_MENU), uint8_t(VK_LBUTTON),
                       uint8_t(VK_RBUTTON), uint8_t(VK_MBUTTON)})
    SynthesizeKey(code, false);
  const std::pair<uint8_t, uint8_t> held[] = {{uint8_t(mfShift), uint8_t(VK_SHIFT)},
                                              {uint8_t(mfCtrl), uint8_t(VK_CONTROL)},
                                              {uint8_t(mfAlt), uint8_t(VK_MENU)}};
  // Modifiers go down before the key so that it arrives combined with them. Ctrl+S gives Ctrl
  // down, S down, S up, Ctrl up.
  for (const auto& [flag, code] : held)
    if (modifiers & flag) SynthesizeKey(code, true);
  SynthesizeKey(uint8_t(key), true);
  SynthesizeKey(uint8_t(key), false);
  // Tests the same flags as the pressing loop, so each modifier pressed there is released here and
  // none stays held for later input.
  for (const auto& [flag, code] : held)
    if (modifiers & flag) SynthesizeKey(code, false);
}
void ShowMessage(TScriptStringRef text) {
  platform::TMessageRequest request;
  request.Text = text.str();
  platform::MessageService().ShowMessage(request);
}

// ---------------------------------------------------------------------------
// The dialog

void AddInput(TScriptStringRef key, TScriptStringRef label, TScriptStringRef text) {
  // The form's answer is dropped here. After a refused key the form has no current control, so a
  // following ControlValue returns false.
  ExecuteFormInstance().AddInput(key.str(), label.str(), text.str());
}
void FormClear(TScriptStringRef caption) { ExecuteFormInstance().Clear(caption.str()); }
void ButtonNames(TScriptStringRef ok, TScriptStringRef cancel) {
  ExecuteFormInstance().SetButtonNames(ok.str(), cancel.str());
}
bool FormExecute() { return ExecuteFormInstance().Execute(); }
void FormValue(TScriptString* result, TScriptStringRef key) {
  // A string result leaves through the pointer in the first parameter, which the script
  // declaration shows as the function's return value.
  Text(result, [&] { return ExecuteFormInstance().Value(key.str()); });
}
// Chooses the control that ControlValue and AddControlValue act on; neither of them takes a key.
bool CurrentControl(TScriptStringRef key) { return ExecuteFormInstance().SetCurrentControl(key.str()); }
bool AddControl(TScriptStringRef key, TScriptStringRef label, TScriptStringRef kind) {
  return ExecuteFormInstance().AddControl(key.str(), label.str(), kind.str());
}
bool ControlValue(TScriptStringRef value) { return ExecuteFormInstance().SetValue(value.str()); }
bool AddControlValue(TScriptStringRef value) { return ExecuteFormInstance().AddValue(value.str()); }

// ---------------------------------------------------------------------------
// The profiler

void ProfStart() {
  OnProfiler([](IXScriptProfiler& p) { p.Start(); });
}
void ProfStop() {
  OnProfiler([](IXScriptProfiler& p) { p.Stop(); });
}
void ProfReport() {
  OnProfiler([](IXScriptProfiler& p) { p.ShowReport(); });
}
int32_t ProfFind(TScriptStringRef name) {
  return Act<int32_t>(Profiler(), [&](IXScriptProfiler& p) { return p.FindProfiler(name.str()); });
}
int32_t ProfCreate(TScriptStringRef name) {
  return Act<int32_t>(Profiler(), [&](IXScriptProfiler& p) { return p.CreateProfiler(name.str()); });
}
void ProfDestroy(TScriptStringRef name) {
  OnProfiler([&](IXScriptProfiler& p) { p.DestroyProfiler(name.str()); });
}
void ProfBegin(int32_t handle) {
  // Handle 0 is what FindProfiler returns for an unknown name, so a script may pass ProfFind's
  // result on without testing it.
  if (handle) OnProfiler([&](IXScriptProfiler& p) { p.BeginSection(handle); });
}
void ProfEnd(int32_t handle) {
  if (handle) OnProfiler([&](IXScriptProfiler& p) { p.EndSection(handle); });
}

// Each row ties a function to the declaration scripts see, so the two must agree in the order and
// types of their parameters; change them together. HandleArg marks the integer of the last two
// profiler calls as a profiler handle.
const auto kRows = Places<1>({
    Row<&ExecuteMenu>(" function EditorExecuteMenu(const sMenu: String):Boolean"),
    Row<&LoadMap>("procedure EditorLoadMap(const sMap: String)"),
    Row<&SaveMap>("procedure EditorSaveMap"),
    Row<&SaveMapAs>("procedure EditorSaveMapAs(const Map : String)"),
    Row<&PlayerImport>("procedure EditorPlayerImportFromFile(const cPlayerName, cFileName : String)"),
    Row<&PlayerExport>("procedure EditorPlayerExportToFile(const cPlayerName, cFileName : String)"),
    Row<&ArmiesImport>("procedure EditorPlayerArmiesImportFromFile(const cPlayerName, cFileName : String)"),
    Row<&ArmiesExport>("procedure EditorPlayerArmiesExportToFile(const cPlayerName, cFileName : String)"),
    Row<&RegisterMenu>("procedure EditorRegisterMenu(const sMenu: String; const sState: String; const sShortCut: "
                       "String)"),
    Row<&UnRegisterMenu>("procedure EditorUnRegisterMenu(const sMenu: String)"),
    Row<&MouseMove>("procedure EditorMouseMove(x, y: Integer)"),
    Row<&MousePress>("procedure EditorMousePress(btn: Integer; press: Integer)"),
    Row<&KeyboardType>("procedure EditorKeyboardType(const aValue: String)"),
    Row<&ExecuteShortCut>("procedure EditorExecuteShortCut(const sShortCut: String)"),
    Row<&ShowMessage>("procedure EditorShowMessage(const sMsg: String)"),
    Row<&AddInput>("procedure AddEditorFormInput(const sKey: String; const sLabel: String; const sDefault: String)"),
    Row<&FormClear>("procedure EditorFormClear(const sCaption: String)"),
    Row<&ButtonNames>("procedure SetEditorFormButtonNames(const sOk, sCancel: String)"),
    Row<&FormExecute>(" function EditorFormExecute: Boolean"),
    Row<&FormValue>(" function GetEditorFormValue(const sKey: String): String"),
    Row<&CurrentControl>(" function SetEditorCurrentControl(const sKey: String): Boolean"),
    Row<&AddControl>(" function AddEditorControl(const sKey: String; const sLabel: String; const sClass: String): "
                     "Boolean"),
    Row<&ControlValue>(" function SetEditorControlValue(const sValue: String): Boolean"),
    Row<&AddControlValue>(" function AddEditorControlValue(const sValue: String): Boolean"),
    Row<&ProfStart>("procedure EditorProfManagerStart"),
    Row<&ProfStop>("procedure EditorProfManagerStop"),
    Row<&ProfReport>("procedure EditorProfManagerShowReport"),
    Row<&ProfFind>(" function EditorProfManagerGetProfilerHandleByName(const sName: String): Integer"),
    Row<&ProfCreate>(" function EditorProfManagerCreateProfiler(const sName: String): Integer"),
    Row<&ProfDestroy>("procedure EditorProfManagerDestroyProfiler(const sName: String)"),
    Row<&ProfBegin>("procedure EditorProfilerBegin(profHandle: Integer)", HandleArg(THandleKind::Profiler)),
    Row<&ProfEnd>("procedure EditorProfilerEnd(profHandle: Integer)", HandleArg(THandleKind::Profiler)),
    Row<&StartCapture>("procedure EditorStartCapture"),
    Row<&StopCapture>("procedure EditorStopCapture"),
    Row<&CaptureMode>(" function EditorGetCaptureMode : Integer"),
});
// Adding or removing a row stops the build until this count is changed too.
static_assert(std::size(kRows) == 35, "the editor family has 35 members");

}  // namespace
}  // namespace editor_family

// Only the pointer is stored. The owner must keep the object alive while it is set, and pass
// nullptr before destroying it.
void SetScriptProfiler(IXScriptProfiler* profiler) { editor_family::Profiler() = profiler; }

TApiTable EditorRows() { return editor_family::kRows; }
std::vector<TApiTable> EditorTables() { return {EditorRows()}; }

}  // namespace engine::scriptapi
