/*
 * Gives a button its changing appearance and its click behaviour, and keeps a collection of button
 * definitions to stamp onto controls. A button owns five looks; the mouse handlers and SetEnabled
 * choose the current one, and RenderContent copies the chosen look into the button's own fields
 * just before the base class draws from them. Values written straight to those fields therefore
 * last only until the next Apply. The collection reads its definitions from a text document and
 * passes them on through Assign, after giving the target its material library.
 */
#include "gui/controls/button.h"

#include <algorithm>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/materialinterface.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

namespace engine {

using platform::TMouseButton;
using platform::TShiftState;

int32_t ButtonStyleIndex(std::string_view text) { return EnumNameIndexOf(TXButtonStyleNames, text, 0); }

std::string ButtonStyleName(int32_t index) {
  // An index outside the three names gives an empty string instead of reading past the table.
  return std::string(index >= 0 && index < 3 ? TXButtonStyleNames[index] : "");
}

// ---------------------------------------------------------------------------
// TXButtonVisibleProperties

void TXButtonVisibleProperties::SetTextureName(const std::string& name) {
  // An unchanged name keeps the material already found; a new one drops it, so the next Resolve
  // searches again.
  if (name == textureName_) return;
  textureName_ = name;
  cached_ = nullptr;
}

// Looks the material up on first use and then reuses the pointer until the name changes. A failed
// search is not remembered: with no library yet, or no such material, the result is null and the
// next call tries again.
TKRTLibMaterial* TXButtonVisibleProperties::Resolve() {
  if (!cached_ && !textureName_.empty())
    if (TKRTMaterialLibrary* library = owner_->GetMaterialLibrary())
      cached_ = library->Materials().FindByName(textureName_);
  return cached_;
}

// Overwrites the owner's offsets, cursor, text colour and material. A look without a texture name
// passes null, so the material of the look shown before does not linger.
void TXButtonVisibleProperties::Apply() {
  owner_->MatOffsetX = XOffset;
  owner_->MatOffsetY = YOffset;
  owner_->TextOffsetX = TextXOffset;
  owner_->TextOffsetY = TextYOffset;
  owner_->Cursor = CursorIndex;
  owner_->TextColor = TextColor;
  owner_->SetLibMaterial(Resolve());
}

void TXButtonVisibleProperties::Reset() {
  // Goes through the setter so that the cached material is dropped along with the name.
  SetTextureName("");
  XOffset = YOffset = TextXOffset = TextYOffset = CursorIndex = 0;
  TextColor = {1, 1, 1, 1};
}

void TXButtonVisibleProperties::Assign(const TXButtonVisibleProperties& other) {
  // Only the name is taken, not the other look's cached pointer: this look resolves it in its own
  // owner's library.
  SetTextureName(other.textureName_);
  XOffset = other.XOffset;
  YOffset = other.YOffset;
  TextXOffset = other.TextXOffset;
  TextYOffset = other.TextYOffset;
  CursorIndex = other.CursorIndex;
  TextColor = other.TextColor;
}

void TXButtonVisibleProperties::Precache() {
  if (TKRTLibMaterial* m = Resolve()) m->PrepareMaterial();
}

void TXButtonVisibleProperties::LoadFromStream(TStream& s) {
  // The name is stored as a 32 bit byte count followed by its bytes without a terminator. With
  // four colour floats and five integers behind it, a look takes 40 bytes plus the name, so 45 for
  // a five letter name.
  const int32_t n = s.ReadValue<int32_t>();
  // The length comes from the file: checked against what the stream holds.
  if (n < 0 || n > s.Remaining()) throw EReadError("Button texture name longer than its stream");
  std::string name(size_t(n), '\0');
  if (n > 0) s.ReadBuffer(name.data(), n);
  SetTextureName(name);
  TextColor.x = s.ReadValue<float>();
  TextColor.y = s.ReadValue<float>();
  TextColor.z = s.ReadValue<float>();
  TextColor.w = s.ReadValue<float>();
  XOffset = s.ReadValue<int32_t>();
  YOffset = s.ReadValue<int32_t>();
  TextXOffset = s.ReadValue<int32_t>();
  TextYOffset = s.ReadValue<int32_t>();
  CursorIndex = s.ReadValue<int32_t>();
}

void TXButtonVisibleProperties::SaveToStream(TStream& s) const {
  // The count is written even for an empty name, since LoadFromStream reads it unconditionally.
  // Field order and widths must match there.
  s.WriteValue<int32_t>(int32_t(textureName_.size()));
  if (!textureName_.empty()) s.WriteBuffer(textureName_.data(), int64_t(textureName_.size()));
  for (float v : {TextColor.x, TextColor.y, TextColor.z, TextColor.w}) s.WriteValue<float>(v);
  for (int32_t v : {XOffset, YOffset, TextXOffset, TextYOffset, CursorIndex}) s.WriteValue<int32_t>(v);
}

void TXButtonVisibleProperties::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  if (!node) return;
  // Resetting first turns the defaults into the fallbacks passed below; otherwise the look's
  // present values are passed.
  if (reset) Reset();
  SetTextureName(node->ReadString("TextureName", textureName_));
  XOffset = node->ReadInteger("XOffset", XOffset);
  YOffset = node->ReadInteger("YOffset", YOffset);
  TextXOffset = node->ReadInteger("TextXOffset", TextXOffset);
  TextYOffset = node->ReadInteger("TextYOffset", TextYOffset);
  CursorIndex = node->ReadInteger("CursorIndex", CursorIndex);
  node->ReadVector("TextColor", TextColor, TextColor);
}

void TXButtonVisibleProperties::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  node->WriteString("TextureName", textureName_);
  node->WriteInteger("XOffset", XOffset);
  node->WriteInteger("YOffset", YOffset);
  node->WriteInteger("TextXOffset", TextXOffset);
  node->WriteInteger("TextYOffset", TextYOffset);
  node->WriteInteger("CursorIndex", CursorIndex);
  node->WriteVector("TextColor", TextColor);
}

// ---------------------------------------------------------------------------
// TXButton

TXButton::TXButton(TComponent* owner)
    : TKRTImageGuiControl(owner),
      down_(std::make_unique<TXButtonVisibleProperties>(this)),
      checkOn_(std::make_unique<TXButtonVisibleProperties>(this)),
      up_(std::make_unique<TXButtonVisibleProperties>(this)),
      disable_(std::make_unique<TXButtonVisibleProperties>(this)),
      hover_(std::make_unique<TXButtonVisibleProperties>(this)),
      current_(up_.get()) {
  // The initialisers above point current_ at the up look, which needs up_ to be declared before
  // current_ in the class, because members are initialised in declaration order.
  Events = ControlEventBit(TKRTControlEvent::ceMouse);
}

TXButton::~TXButton() = default;

// Setting the value it already has changes nothing, so a pressed button stays pressed. A real
// change picks the up or disabled look and drops a pending forced look; Checked is left alone.
void TXButton::SetEnabled(bool value) {
  if (value == enable_) return;
  enable_ = value;
  current_ = value ? up_.get() : disable_.get();
  forced_ = nullptr;
}

// Compares by address, so the argument must be one of this button's own looks. The hover look,
// null or another button's look matches no branch and is ignored.
void TXButton::SetCurrentProperty(TXButtonVisibleProperties* properties) {
  if (properties == down_.get()) {
    // Enabling comes before the assignment because SetEnabled may itself set current_ to the up
    // look, which would undo the choice.
    SetEnabled(true);
    current_ = down_.get();
  } else if (properties == up_.get()) {
    SetEnabled(true);
    Checked = false;
    current_ = up_.get();
  } else if (properties == disable_.get()) {
    SetEnabled(false);
    current_ = disable_.get();
  } else if (properties == checkOn_.get()) {
    SetEnabled(true);
    Checked = true;
    current_ = checkOn_.get();
  }
}

void TXButton::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  // A linked button takes its place from the other control anew on each render, so it follows when
  // that control moves.
  if (linked_) {
    PositionX = linked_->PositionX;
    PositionY = linked_->PositionY;
    VAlign = linked_->VAlign;
    HAlign = linked_->HAlign;
    Cursor = linked_->Cursor;
  }
  // A forced look wins for a single render. If press and release both arrive between two frames,
  // current_ is already back at the up look, but forced_ still holds the down look, so the press
  // is seen for one frame.
  TXButtonVisibleProperties* shown = forced_;
  if (!shown) {
    const TKRTGuiState* state = GuiState();
    const bool hovered = state && state->HoverControl == this;
    // Hovering replaces only the up look; a pressed or disabled button keeps the look it has.
    shown = current_ == up_.get() && HoverEnabled && hovered ? hover_.get() : current_;
  }
  shown->Apply();
  forced_ = nullptr;
  TKRTImageGuiControl::RenderContent(ctx, renderSelf, renderChildren);
}

void TXButton::RenderContent2D(TRenderContextInfo& ctx) {
  // A checked button is drawn in two layers: first the image of the look already applied, then the
  // base class's content with the checked look. The fields keep the checked values until another
  // look is applied.
  if (Checked) {
    RenderImage(ctx);
    checkOn_->Apply();
  }
  TKRTImageGuiControl::RenderContent2D(ctx);
}

void TXButton::DoMouseDown(TShiftState shift, TMouseButton button, int32_t x, int32_t y) {
  // The linked control handles the event in this button's place, with the coordinates passed on
  // unchanged.
  if (linked_) {
    linked_->DoMouseDown(shift, button, x, y);
    return;
  }
  TKRTImageGuiControl::DoMouseDown(shift, button, x, y);
  // The base class has had the event by now, so a disabled button skips only the look, OnPress and
  // the notification.
  if (!enable_) return;
  // With bsUser the look is left for other code to choose. Otherwise forced_ is set too, so that a
  // quick release cannot hide the press.
  if (ButtonStyle != TXButtonStyle::bsUser) current_ = forced_ = down_.get();
  if (OnPress) OnPress(this);
  NotifyGuiEvent(this, TKRTGuiEventKind::geMouseDown);
}

void TXButton::DoMouseUp(TShiftState shift, TMouseButton button, int32_t x, int32_t y) {
  if (linked_) {
    linked_->DoMouseUp(shift, button, x, y);
    return;
  }
  TKRTImageGuiControl::DoMouseUp(shift, button, x, y);
  if (!enable_) return;
  // The look and Checked are updated before the callbacks, so OnUnPress and OnClick already see a
  // checkbox's new state. A bsUser button changes neither here.
  if (ButtonStyle == TXButtonStyle::bsButton) {
    current_ = up_.get();
  } else if (ButtonStyle == TXButtonStyle::bsCheckbox) {
    current_ = up_.get();
    Checked = !Checked;
  }
  if (OnUnPress) OnUnPress(this);
  // Tests enable_ again because OnUnPress may have disabled the button. OnClick also needs the
  // release to lie inside the button.
  if (OnClick && enable_ && HitTest(x, y)) OnClick(this);
  NotifyGuiEvent(this, TKRTGuiEventKind::geMouseUp);
  // The root hears of the click even when the release was outside.
  NotifyGuiEvent(this, TKRTGuiEventKind::geClick);
}

void TXButton::PrecacheTextures() {
  // Prepares all five looks, not just the shown one, so that a later press or hover finds its
  // material ready.
  for (TXButtonVisibleProperties* p : {down_.get(), checkOn_.get(), up_.get(), disable_.get(), hover_.get()})
    p->Precache();
  TKRTImageGuiControl::PrecacheTextures();
}

void TXButton::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTImageGuiControl::LoadFromStream(stream);
  // The looks carry no tags in the stream, so this order must stay the same as in SaveToStream.
  for (TXButtonVisibleProperties* p : {down_.get(), checkOn_.get(), up_.get(), disable_.get(), hover_.get()})
    p->LoadFromStream(*stream);
  // Read into the field: the shown look does not change on load.
  enable_ = stream->ReadValue<uint8_t>() != 0;
  HoverEnabled = stream->ReadValue<uint8_t>() != 0;
  const uint8_t style = stream->ReadValue<uint8_t>();
  // Style bytes above 2 become bsButton: a 7, for example, is not cast to a value outside the
  // enum.
  ButtonStyle = style <= 2 ? TXButtonStyle(style) : TXButtonStyle::bsButton;
}

void TXButton::SaveToStream(TStream* stream) const {
  if (!stream) return;
  TKRTImageGuiControl::SaveToStream(stream);
  for (const TXButtonVisibleProperties* p : {down_.get(), checkOn_.get(), up_.get(), disable_.get(), hover_.get()})
    p->SaveToStream(*stream);
  // Three single bytes close the record. Neither Checked nor the current look is written here.
  stream->WriteValue<uint8_t>(enable_);
  stream->WriteValue<uint8_t>(HoverEnabled);
  stream->WriteValue<uint8_t>(uint8_t(ButtonStyle));
}

namespace {

// Entry i names look i of the arrays in LoadFromParser and SaveToParser, so all three must keep
// one order.
constexpr const char* kLookNames[5] = {"DownProperty", "CheckOnProperty", "UpProperty", "DisableProperty",
                                       "HoverProperty"};

}  // namespace

void TXButton::LoadFromParser(const TKRTParserStruct* node, bool reset) {
  if (!node) return;
  HoldChanges();
  TKRTImageGuiControl::LoadFromParser(node, reset);
  if (reset) {
    SetEnabled(true);
    ButtonStyle = TXButtonStyle::bsButton;
    HoverEnabled = false;
  }
  // Unlike the stream load this uses the setter, so a changed value also switches the shown look.
  // The present state is the fallback, which after a reset is enabled.
  SetEnabled(node->ReadBoolean("Enable", enable_));
  HoverEnabled = node->ReadBoolean("HoverEnabled", false);
  ButtonStyle = TXButtonStyle(ButtonStyleIndex(node->ReadString("ButtonStyle", ButtonStyleName(int(ButtonStyle)))));
  TXButtonVisibleProperties* looks[5] = {down_.get(), checkOn_.get(), up_.get(), disable_.get(), hover_.get()};
  // A look without a node of its own is skipped.
  for (int i = 0; i < 5; ++i)
    if (const TKRTParserStruct* look = node->FindPath(kLookNames[i])) looks[i]->LoadFromParser(look, reset);
  ReleaseChanges();
}

void TXButton::SaveToParser(TKRTParserStruct* node) const {
  if (!node) return;
  TKRTImageGuiControl::SaveToParser(node);
  node->WriteBoolean("Enable", enable_);
  node->WriteBoolean("HoverEnabled", HoverEnabled);
  node->WriteString("ButtonStyle", ButtonStyleName(int(ButtonStyle)));
  const TXButtonVisibleProperties* looks[5] = {down_.get(), checkOn_.get(), up_.get(), disable_.get(), hover_.get()};
  for (int i = 0; i < 5; ++i) looks[i]->SaveToParser(node->ForcePath(kLookNames[i]));
}

void TXButton::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TXButton*>(source);
  if (!src || src == this) {
    TKRTImageGuiControl::Assign(source);
    return;
  }
  HoldChanges();
  // The looks are copied by value into this button's own objects, so current_ and forced_ go on
  // pointing at looks it owns.
  down_->Assign(*src->down_);
  checkOn_->Assign(*src->checkOn_);
  up_->Assign(*src->up_);
  disable_->Assign(*src->disable_);
  hover_->Assign(*src->hover_);
  HoverEnabled = src->HoverEnabled;
  ButtonStyle = src->ButtonStyle;
  Checked = src->Checked;
  SetEnabled(src->enable_);
  TKRTImageGuiControl::Assign(source);
  // Applied last, so that the look's offsets, colour, cursor and material stand over whatever the
  // base Assign wrote.
  current_->Apply();
  ReleaseChanges();
}

void LinkToControl(TKRTBaseGuiControl* control, TXButton* button) {
  if (!button) return;
  button->SetLinkedControl(control);
  button->Events = 0;
  button->OnPress = button->OnUnPress = button->OnClick = nullptr;
  button->OnMouseDown = button->OnMouseUp = nullptr;
  button->OnMouseMove = nullptr;
  button->OnMouseEnter = button->OnMouseLeave = nullptr;
  if (control) button->Cursor = control->Cursor;
}

// ---------------------------------------------------------------------------
// TXButtonCollection

TXButtonCollection::TXButtonCollection() : interface_(std::make_unique<TXMaterialLibraryInterface>()) {}
TXButtonCollection::~TXButtonCollection() = default;

TKRTMaterialLibrary* TXButtonCollection::MaterialLibrary() const { return interface_->MaterialLibrary(); }

TXButtonItem& TXButtonCollection::Add() {
  auto item = std::make_unique<TXButtonItem>();
  // The number is the count before adding, so the first item is called DefaultName0.
  item->Name = "DefaultName" + std::to_string(items_.size());
  item->Button = std::make_unique<TXButton>();
  item->Button->SetMaterialLibrary(MaterialLibrary());
  items_.push_back(std::move(item));
  // The reference stays valid while the list grows, because the list holds pointers and the item
  // itself does not move.
  return *items_.back();
}

TXButtonItem* TXButtonCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// Case is ignored, and the first of several items with equal names wins.
TXButton* TXButtonCollection::FindButton(std::string_view name) const {
  const std::string key = LowerCase(name);
  for (const auto& item : items_)
    if (LowerCase(item->Name) == key) return item->Button.get();
  return nullptr;
}

// An unknown definition still returns a button, one with the library set but no definition
// applied. Only a null parent gives null.
TXButton* TXButtonCollection::CreateButton(TKRTBaseSceneObject* parent, std::string_view definition) {
  if (!parent) return nullptr;
  auto* button = parent->CreateChild<TXButton>();
  ApplyDefinition(button, definition);
  return button;
}

void TXButtonCollection::ApplyDefinition(TKRTBaseGuiControl* control, std::string_view definition) {
  if (!control) return;
  // Done before the search, so an image control receives the library even when no definition
  // matches.
  if (auto* image = dynamic_cast<TKRTImageGuiControl*>(control)) image->SetMaterialLibrary(MaterialLibrary());
  const std::string key = LowerCase(definition);
  for (int32_t i = 0; i < Count(); ++i)
    if (LowerCase(items_[size_t(i)]->Name) == key) {
      ApplyDefinitionByIndex(control, i);
      return;
    }
}

void TXButtonCollection::ApplyDefinitionByIndex(TKRTBaseGuiControl* control, int32_t index) {
  if (!control) return;
  // The library must be in place before Assign: for a button, Assign ends by applying a look,
  // which searches the owner's library for the material.
  if (auto* image = dynamic_cast<TKRTImageGuiControl*>(control)) image->SetMaterialLibrary(MaterialLibrary());
  TXButtonItem* item = GetItem(index);
  if (!item) return;
  // What is copied depends on the control's own Assign; OnSetupElement runs afterwards and so has
  // the last word.
  control->Assign(item->Button.get());
  if (OnSetupElement) OnSetupElement(control);
}

void TXButtonCollection::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName);
  LoadFromStream(stream.get());
  // Set only once loading has returned, so an exception leaves the previous name in place.
  FileName = fileName;
}

void TXButtonCollection::LoadFromStream(TStream* stream) {
  // Old items go first, so a null stream or a document that does not parse leaves the collection
  // empty.
  Clear();
  if (!stream) return;
  TKRTParserEx document;
  if (!document.LoadFromStream(stream)) return;
  for (const TKRTParserStruct* section : document.Sections()) {
    TXButtonItem& item = Add();
    // An absent name falls back to the one from Add, lowercased as well, such as defaultname0.
    item.Name = LowerCase(section->ReadString("name", item.Name));
    // A section without a button node passes null, and the item keeps the plain button made by
    // Add.
    item.Button->LoadFromParser(section->FindPath("button"), true);
    // Follows the load so that the element name always equals the item's name, whatever the button
    // node set.
    item.Button->ElementName = item.Name;
  }
}

}  // namespace engine
