// The GUI's button and the named button definitions it is made from.
//
// Sections:
//   TXButtonStyle, TXButtonVisibleProperties  one look of a button
//   TXButton                                  an image control with five
//                                             looks, press, release, click
//   TXButtonItem, TXButtonCollection          the definitions file: one
//                                             template button per name
//
// A button shows one of its five looks (up, down, check-on, disabled,
// hover): each look sets the material, the material and text offsets, the
// text colour and the cursor. Push buttons go down while pressed; check
// boxes toggle Checked on each release; user buttons keep whatever look a
// script gave them.
//
// Ownership: a button owns its five looks; a collection owns its items, each
// item its template button, and the collection its material library
// interface. The looks' cached library materials are only pointed to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/gametypes.h"
#include "scene/gui/guiimage.h"

namespace engine {

class TXButton;
class TXMaterialLibraryInterface;
class TKRTParserEx;

enum class TXButtonStyle : uint8_t { bsButton, bsCheckbox, bsUser };
ENGINE_ENUM_NAMES(TXButtonStyle, 3, "bsButton", "bsCheckbox", "bsUser")
// 0, 1 or 2 for the style names (case ignored, the last match winning), 0
// for any other text.
int32_t ButtonStyleIndex(std::string_view text);
std::string ButtonStyleName(int32_t index);

// ---------------------------------------------------------------------------
// TXButtonVisibleProperties

class TXButtonVisibleProperties {
 public:
  explicit TXButtonVisibleProperties(TXButton* owner) : owner_(owner) {}

  const std::string& TextureName() const { return textureName_; }
  // A different name forgets the cached library material.
  void SetTextureName(const std::string& name);
  int32_t XOffset = 0, YOffset = 0;          // the material offset
  int32_t TextXOffset = 0, TextYOffset = 0;  // the text offset
  int32_t CursorIndex = 0;
  TVector4f TextColor{1, 1, 1, 1};

  // The look onto the owner: offsets, text colour, cursor and the library
  // material (looked up in the owner's library when none is cached; nil
  // when it names none).
  void Apply();
  void Reset();
  // The values, not the cached material.
  void Assign(const TXButtonVisibleProperties& other);
  // The material looked up and made resident.
  void Precache();
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromParser(const TKRTParserStruct* node, bool reset);
  void SaveToParser(TKRTParserStruct* node) const;

 private:
  TKRTLibMaterial* Resolve();

  TXButton* owner_;  // the button that owns this look
  std::string textureName_;
  TKRTLibMaterial* cached_ = nullptr;  // not owned
};

// ---------------------------------------------------------------------------
// TXButton

class TXButton : public TKRTImageGuiControl {
 public:
  ENGINE_SCENE_OBJECT(TXButton)
  // Up, enabled, a push button taking the mouse.
  explicit TXButton(TComponent* owner = nullptr);
  ~TXButton() override;

  TXButtonVisibleProperties& DownProperty() const { return *down_; }
  TXButtonVisibleProperties& CheckOnProperty() const { return *checkOn_; }
  TXButtonVisibleProperties& UpProperty() const { return *up_; }
  TXButtonVisibleProperties& DisableProperty() const { return *disable_; }
  TXButtonVisibleProperties& HoverProperty() const { return *hover_; }
  TXButtonVisibleProperties* CurrentProperty() const { return current_; }

  bool Enable() const { return enable_; }
  // A change shows the up (enabled) or disabled look.
  virtual void SetEnabled(bool value);
  // Down, up, check-on and disabled also set the enabled state (and up and
  // check-on the check state); the hover look cannot be set.
  void SetCurrentProperty(TXButtonVisibleProperties* properties);
  bool HoverEnabled = false;  // the hover look shows while the pointer is over an up button
  TXButtonStyle ButtonStyle = TXButtonStyle::bsButton;
  bool Checked = false;
  TNotifyEvent OnPress, OnUnPress, OnClick;

  // The button mirrors the control's placement and hands its presses on.
  TKRTBaseGuiControl* LinkedControl() const { return linked_; }
  void SetLinkedControl(TKRTBaseGuiControl* control) { linked_ = control; }

  // The look to show is applied, then the 2-D pass.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // A checked button draws its look, then the check-on look over it.
  void RenderContent2D(TRenderContextInfo& ctx) override;
  void DoMouseDown(platform::TShiftState shift, platform::TMouseButton button, int32_t x, int32_t y) override;
  void DoMouseUp(platform::TShiftState shift, platform::TMouseButton button, int32_t x, int32_t y) override;
  void PrecacheTextures() override;

  // Records: the five looks (down, check-on, up, disabled, hover), then
  // Enable, HoverEnabled and ButtonStyle after the image block.
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) const override;
  void LoadFromParser(const TKRTParserStruct* node, bool reset) override;
  void SaveToParser(TKRTParserStruct* node) const override;
  void Assign(const TPersistent* source) override;

 private:
  std::unique_ptr<TXButtonVisibleProperties> down_, checkOn_, up_, disable_, hover_;
  TXButtonVisibleProperties* current_;           // one of the five
  TXButtonVisibleProperties* forced_ = nullptr;  // shown once at the next draw
  bool enable_ = true;
  TKRTBaseGuiControl* linked_ = nullptr;  // not owned
};

// Makes control's presses go to it through button: the button takes the
// control's placement and cursor and takes no events of its own.
void LinkToControl(TKRTBaseGuiControl* control, TXButton* button);

// ---------------------------------------------------------------------------
// TXButtonItem, TXButtonCollection

struct TXButtonItem {
  std::string Name = "DefName";
  std::unique_ptr<TXButton> Button;  // the template, in no scene
};

class TXButtonCollection {
 public:
  TXButtonCollection();
  ~TXButtonCollection();

  std::string FileName;
  TXMaterialLibraryInterface& MaterialLibraryInterface() const { return *interface_; }
  TKRTMaterialLibrary* MaterialLibrary() const;
  // After a definition is applied to a control.
  TNotifyEvent OnSetupElement;

  int32_t Count() const { return int32_t(items_.size()); }
  // A new item "DefaultName<index>" whose template uses the collection's
  // material library.
  TXButtonItem& Add();
  TXButtonItem* GetItem(int32_t index) const;
  void Clear() { items_.clear(); }
  // The template of the first item of that name (lower case compared).
  TXButton* FindButton(std::string_view name) const;
  // A new button child of parent set up from the definition; nil without a
  // parent.
  TXButton* CreateButton(TKRTBaseSceneObject* parent, std::string_view definition);
  // The control takes the collection's material library (image controls)
  // and the first definition of that name; a name that matches none leaves
  // it as it is.
  void ApplyDefinition(TKRTBaseGuiControl* control, std::string_view definition);
  void ApplyDefinitionByIndex(TKRTBaseGuiControl* control, int32_t index);
  // Each section of the document is a definition: "name" (lower-cased) and
  // the "button" node read with reset. A file that does not parse leaves
  // the collection empty.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream* stream);

 private:
  std::unique_ptr<TXMaterialLibraryInterface> interface_;
  std::vector<std::unique_ptr<TXButtonItem>> items_;
};

}  // namespace engine
