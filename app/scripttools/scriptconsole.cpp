/*
 * Runs the script console: a tool window with a source editor, a hint line, and actions to
 * execute, load and save the text. DrawScriptEvaluate turns keys and buttons into actions, which
 * it hands to the window to run later, while the symbol pick list calls back into the console to
 * insert a name. One console at a time sits in a static slot. Close merely hides and marks it; the
 * next ScriptEvaluateForm call frees it and makes a fresh one.
 */
#include "app/scripttools/scriptconsole.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <fstream>

#include "app/scripttools/scriptfields.h"
#include "app/scripttools/toolwindow.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "platform/imguihost.h"
#include "platform/keycodes.h"
#include "platform/window.h"
#include "script/statemachine.h"

namespace engine::app {

namespace {

std::unique_ptr<TFormScriptEvaluate>& FormSlot() {
  static std::unique_ptr<TFormScriptEvaluate> form;
  return form;
}

// Control characters, blank, ! " % & ' ( ) * + , - . / : ; < = > ? [ \ ] ^ { }
bool IsWordDelimiter(char c) {
  // Unsigned, so that bytes from 128 up, as in UTF-8 letters, count as parts of a word; as
  // negative chars they would pass the test for control characters.
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || c == ' ' || c == '!' || c == '"' || (c >= '%' && c <= '/') || (c >= ':' && c <= '?') ||
         (c >= '[' && c <= '^') || c == '{' || c == '}';
}

}  // namespace

TFormScriptEvaluate::TFormScriptEvaluate() = default;

TFormScriptEvaluate::~TFormScriptEvaluate() {
  // The pick list must not call into a freed console.
  if (ScriptFieldsFormExists() && ScriptFieldsForm().Target == this) {
    // Done only while this console is the target, so a list that has since been given to another
    // console keeps its link.
    ScriptFieldsForm().OnChoose = nullptr;
    ScriptFieldsForm().Target = nullptr;
  }
}

// Walks from the caret's column to the delimiters on both sides. In "a.Show(b)" with CaretX 4, x
// is 5 (the "o"); k stops at 2, the dot, and m at 7, the parenthesis, so start is 3, end is 6 and
// the word is "Show". A word is returned only when a delimiter stands on each side of it in the
// line.
std::string TFormScriptEvaluate::CaretWord(bool select) {
  const std::string& line = Editor.Line(Editor.CaretY);
  const int32_t length = int32_t(line.size());
  const int32_t x = Editor.CaretX + 1;  // the column (from 1) after the caret
  if (x >= length) return {};
  int32_t start = 0, end = 0;
  int32_t k = x;
  while (k >= 1 && !IsWordDelimiter(line[size_t(k - 1)])) --k;
  if (k < 1) return {};
  start = k + 1;
  int32_t m = x;
  while (m <= length && !IsWordDelimiter(line[size_t(m - 1)])) ++m;
  if (m > length) return {};
  end = m - 1;
  // With the caret's column on a delimiter both walks stop at once, leaving end below start.
  if (end < start) return {};
  std::string word = line.substr(size_t(start - 1), size_t(end - start + 1));
  // start and end count columns from 1; the selection takes offsets from 0 with the end exclusive,
  // 2 and 6 in the example.
  if (select) Editor.SelectRange(Editor.CaretY, start - 1, end);
  return word;
}

void TFormScriptEvaluate::EditorCtrlSpace() {
  TFrmScriptFields& fields = ScriptFieldsForm();
  fields.Target = this;
  // The list keeps this pointer to the console after the call returns, which is why the destructor
  // clears OnChoose.
  fields.OnChoose = [this](const std::string& name, const std::string& description) {
    InsertSymbol(name, description);
  };
  // The word at the caret becomes the list's filter and is left selected in the editor.
  fields.ShowFiltered(CaretWord(true));
}

bool TFormScriptEvaluate::EditorKeyPress(char key, bool ctrl) {
  // Ctrl+Space inserts no blank; it opens the pick list through EditorCtrlSpace.
  if (key == ' ' && ctrl) return false;
  Editor.InsertText(std::string_view(&key, 1));
  return true;
}

void TFormScriptEvaluate::EditorCaretMoved() {
  const std::string declaration = ScriptFieldsForm().Declaration(CaretWord(false));
  // On a word without a declaration the previous hint stays.
  if (!declaration.empty()) LabelHint = declaration;
}

void TFormScriptEvaluate::InsertSymbol(const std::string& name, const std::string& description) {
  Editor.InsertText(name);
  // A request that the next DrawScriptEvaluate passes to the editor and clears.
  FocusEditor = true;
  LabelHint = description;
}

void TFormScriptEvaluate::ActionExecute() {
  {
    // Each run gets a state of its own, and the block frees it before Close can call the exit
    // handler.
    auto state = std::make_unique<TXScriptState>();
    state->SetDebugMode(false);
    state->SetCodeText(Editor.Text());
    state->Compile();
    state->Execute();
  }
  if (AutoClose) Close();
}

bool TFormScriptEvaluate::ActionLoadFile() {
  if (FilePath.empty()) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(FilePath);
  if (!stream) return false;
  try {
    const int64_t size = stream->Size();
    // A script text of more than 64 MiB is no script.
    if (size < 0 || size > (int64_t(64) << 20)) return false;
    std::string text(size_t(size), '\0');
    stream->ReadBuffer(text.data(), size);
    // Reached only after the whole read, so an exception while reading leaves the editor's old
    // text in place.
    Editor.SetText(text);
  } catch (const std::exception& e) {
    LogError("Load script " + FilePath + ": " + e.what());
    return false;
  }
  return true;
}

bool TFormScriptEvaluate::ActionSaveFile() {
  if (FilePath.empty()) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(FilePath, fmCreate);
  if (!stream) return false;
  try {
    const std::string text = Editor.Text();
    stream->WriteBuffer(text.data(), int64_t(text.size()));
  } catch (const std::exception& e) {
    LogError("Save script " + FilePath + ": " + e.what());
    return false;
  }
  return true;
}

void TFormScriptEvaluate::SetOnEnter(TNotify handler) {
  // Removing the enter handler first runs the exit handler, so that whatever entering set up can
  // be undone.
  if (!handler && onExit_) onExit_(*this);
  onEnter_ = std::move(handler);
  // A handler set while the console is already active is called at once, as it has missed the
  // activation.
  if (onEnter_ && active_) onEnter_(*this);
}

void TFormScriptEvaluate::SetOnExit(TNotify handler) {
  // The old handler gets a last call here, before the assignment replaces it.
  if (!handler && onExit_) onExit_(*this);
  onExit_ = std::move(handler);
  if (onExit_ && !active_) onExit_(*this);
}

void TFormScriptEvaluate::FormActivate() {
  active_ = true;
  if (onEnter_) onEnter_(*this);
}

void TFormScriptEvaluate::FormDeactivate() {
  active_ = false;
  if (onExit_) onExit_(*this);
}

void TFormScriptEvaluate::Show() {
  // A closed console cannot be reopened; ScriptEvaluateForm supplies a new one.
  if (closed_) return;
  if (!window_) {
    window_ = std::make_unique<TToolWindow>("Script Execution", kWidth, kHeight);
    window_->Draw = [this] { DrawToolForm("##console", [this] { DrawScriptEvaluate(*this); }); };
    // Sent through Close so that the title bar's button also runs the exit handler and marks the
    // console closed.
    window_->OnCloseButton = [this] { Close(); };
  }
  visible_ = true;
  FocusEditor = true;
  if (window_->Show()) {
    platform::TPlatformWindow& w = window_->Host()->Window();
    w.OnActivate = [this] { FormActivate(); };
    w.OnDeactivate = [this] { FormDeactivate(); };
  }
}

void TFormScriptEvaluate::Close() {
  if (closed_) return;
  // Runs while closed_ is still false, so the handler must not call Close itself.
  if (onExit_) onExit_(*this);
  closed_ = true;
  visible_ = false;
  // Hidden, not destroyed, because Close can be called from the window's own callbacks.
  if (window_) window_->Hide();
}

TFormScriptEvaluate& ScriptEvaluateForm() {
  auto& slot = FormSlot();
  // Frees the closed console, so references obtained before it was closed must not be used after
  // this call.
  if (slot && slot->Closed()) slot.reset();
  if (!slot) slot = std::make_unique<TFormScriptEvaluate>();
  return *slot;
}

bool ScriptEvaluateFormExists() { return FormSlot() && !FormSlot()->Closed(); }

void FreeScriptEvaluateForm() { FormSlot().reset(); }

void DrawScriptEvaluate(TFormScriptEvaluate& form) {
  TToolWindow* window = form.Window();
  // Actions can close the console or change its text, so they wait in the window's queue instead
  // of running in the middle of drawing; without a window they run at once. They hold form by
  // reference, so it must live until they have run.
  auto later = [window](std::function<void()> action) {
    if (window)
      window->Defer(std::move(action));
    else
      action();
  };
  // The actions' short cuts.
  const ImGuiIO& io = ImGui::GetIO();
  // VK_F1 + 4 is F5; false ignores key repeat, so holding the key executes the script once.
  if (ImGui::IsKeyPressed(platform::VK_F1 + 4, false)) later([&form] { form.ActionExecute(); });
  if (io.KeyCtrl && ImGui::IsKeyPressed('O', false)) later([&form] { form.ActionLoadFile(); });
  if (io.KeyCtrl && ImGui::IsKeyPressed('S', false)) later([&form] { form.ActionSaveFile(); });

  ImGui::TextUnformatted(form.LabelHint.c_str());
  // Room for the two rows below the editor, the file name and the buttons; the negative child
  // height leaves that much free.
  const float bottom = ImGui::GetFrameHeightWithSpacing() * 2 + 4;
  ImGui::BeginChild("PanelEdit", ImVec2(0, -bottom), false);
  TSourceViewOptions options;
  options.Focus = form.FocusEditor;
  // Cleared before any event is handled, so a request made by an action lasts until the next
  // frame.
  form.FocusEditor = false;
  const TSourceViewEvents events = DrawSourceView("Editor", form.Editor, options);
  ImGui::EndChild();
  if (events.CtrlSpace) later([&form] { form.EditorCtrlSpace(); });
  // Not deferred, since it just changes the hint; that line is already drawn, so the new text
  // appears in the next frame.
  if (events.ArrowKeyUp || events.MouseDown) form.EditorCaretMoved();

  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##file", "script file (for Load script and Save script)", &form.FilePath);
  ImGui::Checkbox("Auto Close", &form.AutoClose);
  ImGui::SameLine();
  if (ImGui::Selectable("#", form.StayOnTop, 0, ImVec2(14, 0))) form.StayOnTop = !form.StayOnTop;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Stay on top");
  ImGui::SameLine();
  if (ImGui::Button("Execute script")) later([&form] { form.ActionExecute(); });
  ImGui::SameLine();
  if (ImGui::Button("Load script")) later([&form] { form.ActionLoadFile(); });
  ImGui::SameLine();
  if (ImGui::Button("Save script")) later([&form] { form.ActionSaveFile(); });
}

}  // namespace engine::app
