/*
 * Keeps a filtered list of the symbols in a set of script units and draws it as a pick list under
 * an edit box. Each text change rebuilds Lines through Fill, which also picks the first match;
 * keys and double clicks then act on ItemIndex and end in Choose and Hide. Lines holds bare
 * pointers to symbols the units own, so it must be filled again once a unit drops its symbols.
 * Choices made in the tool window go through its Defer instead of running in the middle of
 * drawing.
 */
#include "app/scripttools/scriptfields.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/scripttools/toolwindow.h"
#include "base/classes/classes.h"
#include "platform/imguihost.h"
#include "platform/keycodes.h"
#include "platform/window.h"
#include "script/compiler/unitscope.h"
#include "script/scripthost.h"

namespace engine::app {

namespace {

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Hands out the owning pointer itself, so that callers can fill, test and reset one slot; after a
// reset the next ScriptFieldsForm call makes a new form.
std::unique_ptr<TFrmScriptFields>& FormSlot() {
  static std::unique_ptr<TFrmScriptFields> form;
  return form;
}

}  // namespace

TFrmScriptFields::TFrmScriptFields(std::vector<TDSUnit*> units) : Units(std::move(units)) {
  if (Units.empty()) Units.push_back(&DMScriptInstance());
}

// Defined here because the header only forward-declares TToolWindow, and unique_ptr needs the full
// type to delete it.
TFrmScriptFields::~TFrmScriptFields() = default;

void TFrmScriptFields::ShowFiltered(const std::string& text) {
  if (!window_) {
    window_ = std::make_unique<TToolWindow>("FrmScriptFields", kWidth, kHeight);
    window_->Draw = [this] { DrawToolForm("##fields", [this] { DrawScriptFields(*this); }); };
    window_->OnCloseButton = [this] { Hide(); };
  }
  visible_ = true;
  editText_ = text;  // no change event
  FocusEdit = true;
  Fill();
  if (window_->Show()) {
    platform::TPlatformWindow& w = window_->Host()->Window();
    w.OnDeactivate = [this] { Hide(); };
  }
}

std::string TFrmScriptFields::Declaration(const std::string& name) const {
  const std::string wanted = Trimmed(name);
  if (wanted.empty()) return {};
  for (TDSUnit* unit : Units)
    for (int i = 0; i < unit->GetFunctionCount(); ++i) {
      TDSBaseObject* f = unit->GetFunctionAt(i);
      if (f && SameText(f->Name, wanted)) return f->Describe();
    }
  return {};
}

void TFrmScriptFields::Choose(const std::string& name, const std::string& description) {
  if (OnChoose) OnChoose(name, description);
}

void TFrmScriptFields::Fill() {
  Lines.clear();
  ItemIndex = -1;
  const std::string filter = LowerCase(Trimmed(editText_));
  auto add = [&](TDSBaseObject* symbol) {
    if (!symbol) return;
    if (!filter.empty() && LowerCase(symbol->Name).find(filter) == std::string::npos) return;
    // The index is taken before the push, so it is the place the symbol is about to get. An empty
    // filter lists everything and selects nothing.
    if (!filter.empty() && ItemIndex < 0) ItemIndex = int32_t(Lines.size());
    Lines.push_back({symbol->Describe(), symbol});
  };
  size_t total = 0;
  // The 5 stands for the unit's heading and its four section headings. The sum is an upper bound,
  // as the filter may leave symbols out.
  for (TDSUnit* unit : Units)
    total +=
        size_t(unit->GetFunctionCount() + unit->GetConstantCount() + unit->VariableCount() + unit->GetTypeCount() + 5);
  Lines.reserve(total);
  for (TDSUnit* unit : Units) {
    // Headings bypass the filter and stay even when no symbol matches. If the very first function
    // matches, ItemIndex becomes 2, after two headings.
    Lines.push_back({"---- " + unit->Name + " ----", nullptr});
    Lines.push_back({"---- Function ----", nullptr});
    for (int i = 0; i < unit->GetFunctionCount(); ++i) add(unit->GetFunctionAt(i));
    Lines.push_back({"---- Constants ----", nullptr});
    for (int i = 0; i < unit->GetConstantCount(); ++i) add(unit->GetConstantAt(i));
    Lines.push_back({"---- Variables ----", nullptr});
    for (int i = 0; i < unit->VariableCount(); ++i) add(unit->GetVariable(i));
    Lines.push_back({"---- Types ----", nullptr});
    for (int i = 0; i < unit->GetTypeCount(); ++i) add(unit->GetTypeAt(i));
  }
}

void TFrmScriptFields::SetEditText(const std::string& text) {
  editText_ = text;
  Fill();
}

bool TFrmScriptFields::EditKeyDown(uint16_t key) {
  const int32_t count = int32_t(Lines.size());
  switch (key) {
    case platform::VK_RETURN:
      // On a heading, or with nothing selected, Enter only hides the list.
      if (ItemIndex >= 0 && ItemIndex < count && Lines[size_t(ItemIndex)].Symbol) {
        TDSBaseObject* s = Lines[size_t(ItemIndex)].Symbol;
        Choose(s->Name, Lines[size_t(ItemIndex)].Text);
      }
      Hide();
      return true;
    case platform::VK_ESCAPE:
      Hide();
      return true;
    case platform::VK_UP:
      if (count > 0) ItemIndex = ItemIndex <= 0 ? count - 1 : ItemIndex - 1;
      return true;
    case platform::VK_DOWN:
      if (count > 0) ItemIndex = ItemIndex < count - 1 ? ItemIndex + 1 : 0;
      return true;
    default:
      return false;
  }
}

void TFrmScriptFields::LineDoubleClick(int32_t index) {
  // The view defers this call, so the index is checked against the list as it is now, not as it
  // was drawn.
  if (index < 0 || index >= int32_t(Lines.size()) || !Lines[size_t(index)].Symbol) return;
  ItemIndex = index;
  Choose(Lines[size_t(index)].Symbol->Name, Lines[size_t(index)].Text);
  Hide();
}

void TFrmScriptFields::Hide() {
  visible_ = false;
  if (window_) window_->Hide();
}

TFrmScriptFields& ScriptFieldsForm() {
  auto& slot = FormSlot();
  if (!slot) slot = std::make_unique<TFrmScriptFields>();
  return *slot;
}

bool ScriptFieldsFormExists() { return FormSlot() != nullptr; }

void FreeScriptFieldsForm() { FormSlot().reset(); }

void DrawScriptFields(TFrmScriptFields& form) {
  TToolWindow* window = form.Window();
  // The four keys of the edit box, before the box sees them.
  for (uint16_t key : {platform::VK_RETURN, platform::VK_ESCAPE, platform::VK_UP, platform::VK_DOWN}) {
    if (ImGui::IsKeyPressed(key)) {
      if (window && (key == platform::VK_RETURN || key == platform::VK_ESCAPE))
        window->Defer([&form, key] { form.EditKeyDown(key); });  // a choice may show or change other windows
      else
        form.EditKeyDown(key);
    }
  }
  ImGui::SetNextItemWidth(-1);
  if (form.FocusEdit) {
    // This aims at the next widget, so it must come before InputText; the flag is cleared so that
    // later frames leave the focus alone.
    ImGui::SetKeyboardFocusHere();
    form.FocusEdit = false;
  }
  std::string text = form.EditText();
  if (ImGui::InputText("##EditFieldsText", &text, ImGuiInputTextFlags_AutoSelectAll)) form.SetEditText(text);
  bool scrollToSelection =
      ImGui::IsKeyPressed(platform::VK_UP) || ImGui::IsKeyPressed(platform::VK_DOWN) || ImGui::IsItemEdited();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(192, 192, 192, 255));
  ImGui::BeginChild("lbAllFields", ImVec2(0, 0), true);
  ImGuiListClipper clipper;
  clipper.Begin(int(form.Lines.size()));
  // The clipper leaves out rows that are off screen. The selected row is forced in, because
  // SetScrollHereY below works only when that row is submitted.
  if (scrollToSelection && form.ItemIndex >= 0) clipper.ForceDisplayRangeByIndices(form.ItemIndex, form.ItemIndex + 1);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const TScriptFieldLine& line = form.Lines[size_t(i)];
      // Headings repeat for each unit, and ImGui builds a row's identity from its text, so the
      // index keeps equal rows apart.
      ImGui::PushID(i);
      if (ImGui::Selectable(line.Text.c_str(), i == form.ItemIndex, ImGuiSelectableFlags_AllowDoubleClick)) {
        form.ItemIndex = i;
        if (ImGui::IsMouseDoubleClicked(0) && window) window->Defer([&form, i] { form.LineDoubleClick(i); });
      }
      if (scrollToSelection && i == form.ItemIndex) ImGui::SetScrollHereY();
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

}  // namespace engine::app
