// The dialog tool scripts ask their questions with.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/classes/classes.h"
#include "platform/imguiform.h"
#include "scriptapi/editor/editor.h"

namespace engine::scriptapi {

namespace editor_executeform {
namespace {

// Keeps a dialog that scripts build step by step, shows it and stores what the user entered.
// AddControl places each control below the previous one and makes it current, and SetValue and
// AddValue then act on the current control. Execute turns the controls into a platform form
// layout, runs it and copies the entries back, where Value reads them. Controls and entries stay
// until Clear, so a form can be shown again with its last answers.
constexpr int32_t kLeft = 16;
// Leaves the same margin of 16 on both sides: 315 - 32 = 283.
constexpr int32_t kFieldWidth = TExecuteForm::kClientWidth - 32;
constexpr int32_t kOkLeft = 53, kCancelLeft = 187;

// Accepts "a_1" but not "1a" or an empty key. The casts matter because the ctype functions are
// undefined for negative char values.
bool IsIdentifier(const std::string& key) {
  if (key.empty() || std::isdigit(static_cast<unsigned char>(key[0]))) return false;
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Besides "true" in any case, the whole text must be a non-zero int32: "1" and "-1" count, while
// "0", "1x", " 1" and numbers out of range do not.
bool ReadsTrue(const std::string& value) {
  if (SameText(value, "true")) return true;
  int32_t number = 0;
  const char* end = value.data() + value.size();
  const auto [at, error] = std::from_chars(value.data(), end, number);
  return error == std::errc() && at == end && number != 0;
}

}  // namespace
}  // namespace editor_executeform

void TExecuteForm::Clear(const std::string& caption) {
  controls_.clear();
  current_ = -1;
  // The layout counters must be reset along with the controls, or the next first control would be
  // placed below the removed ones.
  nextTop_ = 0;
  clientHeight_ = kEmptyClientHeight;
  caption_ = caption;
  // Top 7 is the empty height 40 less 33, the same line Execute computes.
  buttons_[0] = {"Ok", true, editor_executeform::kOkLeft, 7};
  buttons_[1] = {"Cancel", true, editor_executeform::kCancelLeft, 7};
}

// The pointer leads into controls_, so it is good only until a control is added or the form is
// cleared.
TExecuteForm::TControl* TExecuteForm::Find(const std::string& key) {
  for (TControl& c : controls_)
    if (SameText(c.Key, key)) return &c;
  return nullptr;
}

const TExecuteForm::TControl* TExecuteForm::Find(const std::string& key) const {
  return const_cast<TExecuteForm*>(this)->Find(key);
}

bool TExecuteForm::AddControl(const std::string& key, const std::string& label, const std::string& kind) {
  // Cleared before any check, so after a refused add a following SetValue fails instead of
  // changing the previous control.
  current_ = -1;
  TKind k;
  if (SameText(kind, "edit"))
    k = TKind::Edit;
  else if (SameText(kind, "list"))
    k = TKind::List;
  else if (SameText(kind, "check"))
    k = TKind::Check;
  else
    return false;
  if (!editor_executeform::IsIdentifier(key) || Find(key)) return false;
  TControl c;
  c.Key = key;
  c.Kind = k;
  c.Label = label.empty() ? key : label;
  switch (k) {
    case TKind::Edit:
      // Edits and lists get the same Top, label height + nextTop_ + 10; only the label differs,
      // starting 7 below nextTop_ for an edit and 5 for a list.
      c.Top = platform::kFormLabelHeight + nextTop_ + 10;
      c.LabelTop = c.Top - platform::kFormLabelHeight - 3;
      c.Height = platform::kFormEditHeight;
      break;
    case TKind::List:
      c.LabelTop = nextTop_ + 5;
      c.Top = c.LabelTop + platform::kFormLabelHeight + 5;
      c.Height = platform::kFormEditHeight;
      break;
    case TKind::Check:
      // A check box carries its own caption, so LabelTop stays 0 and Execute does not read it.
      c.Top = nextTop_ + 5;
      c.Height = platform::kFormCheckHeight;
      break;
  }
  const int32_t bottom = c.Top + c.Height;
  nextTop_ = bottom + 1;
  // Execute puts the buttons 33 above the bottom, so they start 8 below the last control (41 -
  // 33).
  clientHeight_ = bottom + 41;
  controls_.push_back(std::move(c));
  // An index is kept, not a pointer, because push_back may move the controls.
  current_ = int32_t(controls_.size()) - 1;
  return true;
}

bool TExecuteForm::AddInput(const std::string& key, const std::string& label, const std::string& text) {
  if (!AddControl(key, label, "edit")) return false;
  Current()->Text = text;
  return true;
}

void TExecuteForm::SetButtonNames(const std::string& ok, const std::string& cancel) {
  buttons_[0].Caption = ok;
  buttons_[0].Visible = !ok.empty();
  buttons_[1].Caption = cancel;
  buttons_[1].Visible = !cancel.empty();
}

bool TExecuteForm::SetCurrentControl(const std::string& key) {
  TControl* c = Find(key);
  current_ = c ? int32_t(c - controls_.data()) : -1;
  return c != nullptr;
}

bool TExecuteForm::SetValue(const std::string& value) {
  TControl* c = Current();
  if (!c) return false;
  if (c->Kind == TKind::Check)
    c->Checked = editor_executeform::ReadsTrue(value);
  else
    c->Text = value;
  return true;
}

bool TExecuteForm::AddValue(const std::string& value) {
  TControl* c = Current();
  if (!c) return false;
  if (c->Kind == TKind::List)
    c->Items.push_back(value);
  else
    return SetValue(value);
  return true;
}

std::string TExecuteForm::Value(const std::string& key) const {
  const TControl* c = Find(key);
  if (!c) return {};
  if (c->Kind == TKind::Check) return c->Checked ? "True" : "False";
  return c->Text;
}

bool TExecuteForm::Execute() {
  // Computed at each showing, since every added control raises the height.
  const int32_t line = clientHeight_ - 33;
  const int32_t centre = (kClientWidth - platform::kFormButtonWidth) / 2;
  TButton& ok = buttons_[0];
  TButton& cancel = buttons_[1];
  ok.Top = cancel.Top = line;
  if (ok.Visible && cancel.Visible) {
    ok.Left = editor_executeform::kOkLeft;
    cancel.Left = editor_executeform::kCancelLeft;
  } else if (ok.Visible) {
    ok.Left = centre;
  } else {
    // With both buttons hidden the user could not close the form by a button. The change stays in
    // buttons_ until SetButtonNames or Clear.
    if (!cancel.Visible) cancel.Caption = "Close";
    cancel.Visible = true;
    cancel.Left = centre;
  }

  platform::TFormLayout layout;
  layout.Caption = caption_;
  layout.ClientWidth = kClientWidth;
  layout.ClientHeight = clientHeight_;
  // Maps a control to its value field, as labels take places too: an edit, a check box and a list
  // give label 0, edit 1, check 2, label 3, combo 4, so the entries are 1, 2 and 4.
  std::vector<size_t> valueField(controls_.size());
  for (size_t i = 0; i < controls_.size(); ++i) {
    const TControl& c = controls_[i];
    if (c.Kind != TKind::Check)
      layout.Fields.push_back({platform::TFormField::Label,
                               editor_executeform::kLeft,
                               c.LabelTop,
                               editor_executeform::kFieldWidth,
                               c.Label,
                               {},
                               false});
    // Must be taken after the label is added and before the value field is.
    valueField[i] = layout.Fields.size();
    switch (c.Kind) {
      case TKind::Edit:
        layout.Fields.push_back({platform::TFormField::Edit,
                                 editor_executeform::kLeft,
                                 c.Top,
                                 editor_executeform::kFieldWidth,
                                 c.Text,
                                 {},
                                 false});
        break;
      case TKind::List:
        layout.Fields.push_back({platform::TFormField::Combo, editor_executeform::kLeft, c.Top,
                                 editor_executeform::kFieldWidth, c.Text, c.Items, false});
        break;
      case TKind::Check:
        layout.Fields.push_back({platform::TFormField::Check,
                                 editor_executeform::kLeft,
                                 c.Top,
                                 editor_executeform::kFieldWidth,
                                 c.Label,
                                 {},
                                 c.Checked});
        break;
    }
  }
  for (int b = 0; b < 2; ++b)
    layout.Buttons[b] = {buttons_[b].Caption, buttons_[b].Visible, buttons_[b].Left, buttons_[b].Top};

  const int32_t closedBy = platform::RunImGuiForm(layout);
  // Runs whichever button closed the form, so entries are kept after Cancel as well.
  for (size_t i = 0; i < controls_.size(); ++i) {
    const platform::TFormField& f = layout.Fields[valueField[i]];
    if (controls_[i].Kind == TKind::Check)
      controls_[i].Checked = f.Checked;
    else
      controls_[i].Text = f.Text;
  }
  return closedBy == 1;
}

// One form serves all callers, so what one script leaves in it is there for the next until Clear.
TExecuteForm& ExecuteFormInstance() {
  static TExecuteForm form;
  return form;
}

}  // namespace engine::scriptapi
