// The editor family ("RegisterEditorFunctions"): what tool scripts use
// beside the game's own functions.
//   - a small dialog that a script fills with labelled fields (edit boxes,
//     lists, check boxes) and shows modally to ask the user for values;
//   - keys typed and mouse buttons clicked into the engine's own windows
//     (never the desktop), with the classic SendKeys text grammar;
//   - a player's objects and armies written to and read from files (inside
//     the save folder; read also from the data tree);
//   - the code-section profiler, which the program supplies.
// The menu, map and capture functions of the family do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// The dialog

class TExecuteForm {
 public:
  enum class TKind : uint8_t { Edit, List, Check };
  struct TControl {
    std::string Key;  // a valid identifier, unique ignoring case
    TKind Kind = TKind::Edit;
    std::string Label;
    std::string Text;                // edit or list text
    std::vector<std::string> Items;  // a list's items
    bool Checked = false;
    int32_t LabelTop = 0;  // the label above an edit or a list
    int32_t Top = 0, Height = 0;
  };
  struct TButton {
    std::string Caption;
    bool Visible = true;
    int32_t Left = 0, Top = 0;
  };
  static constexpr int32_t kClientWidth = 315;
  static constexpr int32_t kEmptyClientHeight = 40;

  TExecuteForm() { Clear(""); }

  // No controls, the caption, the buttons "Ok" and "Cancel".
  void Clear(const std::string& caption);
  // A control keyed key (label: the key when empty) of kind "edit", "list"
  // or "check" (case ignored) below the others; it becomes the current
  // one. False, and no current control, for an empty key, a key in use
  // (case ignored), one that is no identifier or another kind.
  bool AddControl(const std::string& key, const std::string& label, const std::string& kind);
  // An edit control holding text.
  bool AddInput(const std::string& key, const std::string& label, const std::string& text);
  // Captions; an empty one hides its button.
  void SetButtonNames(const std::string& ok, const std::string& cancel);
  // The current control := the one keyed key; false (and none) without one.
  bool SetCurrentControl(const std::string& key);
  // The current control's text (a check box: ticked when value reads as
  // True); false without a current control.
  bool SetValue(const std::string& value);
  // The same, but a list appends value to its items.
  bool AddValue(const std::string& value);
  // An edit's or list's text, "True"/"False" for a check box, '' for no
  // such control.
  std::string Value(const std::string& key) const;
  // Lays out the visible buttons on the line 33 above the bottom (both:
  // 53 and 187; one: centred; none: the second shows, captioned Close),
  // shows the dialog modally and keeps what the user entered. True when
  // the first button closed it.
  bool Execute();

  const std::string& Caption() const { return caption_; }
  const std::vector<TControl>& Controls() const { return controls_; }
  const TControl* CurrentControl() const { return current_ < 0 ? nullptr : &controls_[size_t(current_)]; }
  int32_t ClientHeight() const { return clientHeight_; }
  int32_t NextTop() const { return nextTop_; }
  const TButton& Button(int index) const { return buttons_[index]; }

 private:
  TControl* Find(const std::string& key);
  const TControl* Find(const std::string& key) const;
  TControl* Current() { return current_ < 0 ? nullptr : &controls_[size_t(current_)]; }

  std::string caption_;
  std::vector<TControl> controls_;
  int32_t current_ = -1;
  int32_t nextTop_ = 0;
  int32_t clientHeight_ = kEmptyClientHeight;
  TButton buttons_[2];
};

// The dialog of the process, made on first use.
TExecuteForm& ExecuteFormInstance();

// ---------------------------------------------------------------------------
// Typed keys

// Types text into the engine's window as key events (see sendkeys.cpp for
// the grammar); with wait, pending events are handled after every one.
// False when a brace is not closed ("No Close" shown).
bool SendKeys(std::string_view text, bool wait);
// Repeat counts in braces are cut to this.
inline constexpr int32_t kMaxSendKeysRepeat = 100;
// The virtual-key code of a key name in braces (upper case), 0 for none.
int32_t SendKeysKeyCode(std::string_view name);

// ---------------------------------------------------------------------------
// The profiler, supplied by the program (the script tools' section
// profiler). Handles are never 0.

class IXScriptProfiler {
 public:
  virtual ~IXScriptProfiler() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void ShowReport() = 0;
  // The last section of that name (case ignored); 0 when none.
  virtual int32_t FindProfiler(const std::string& name) = 0;
  virtual int32_t CreateProfiler(const std::string& name) = 0;
  virtual void DestroyProfiler(const std::string& name) = 0;
  // Nothing for a handle that names no section.
  virtual void BeginSection(int32_t handle) = 0;
  virtual void EndSection(int32_t handle) = 0;
};
// Not owned; nullptr: the profiler functions do nothing.
void SetScriptProfiler(IXScriptProfiler* profiler);

TApiTable EditorRows();
std::vector<TApiTable> EditorTables();

}  // namespace engine::scriptapi
