// The GUI family ("RegisterGuiFunctions"): GUI scripts build the in-game
// interface in the GUI root's layers and answer its events. Every row acts
// on the GUI root of the bound project (or, without a project, the root the
// script host knows); an element handle is resolved by the frame's GUI
// resolver (ResolveLiveGuiHandle, scriptapi/frame/owners.h), the one that
// every family and the script host use:
//
//   -4 the root; -1 the top layer, -2 the bottom, -3 the middle one;
//   0 none; any other value the id of a live GUI control of the root's
//   (below it, or waiting in its removal list) or of the loading screen
//   (the screen itself or below it); the engine's other controls do not
//   resolve.
//
// A control that is only removed (waiting in the root's removal list)
// still resolves until the root's next frame step frees it; a control
// freed, or parked because its own event was running when a script freed
// it, does not.
//
// The family's 615 places: each topic owns a block (below), its table's
// rows taking the block's places in the order they are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/rows.h"

namespace engine {
class TKRTBaseGuiControl;
class TKRTBaseGuiTextControl;
class TKRTBaseSceneObject;
class TKRTBitmapFont;
class TKRTSpaceText2D;
class TXBaseControl;
}  // namespace engine

namespace engine::scriptapi {

// Bases of the topics' blocks (size in the comment).
namespace gui_order {
inline constexpr int16_t Root = 0;         // values, root, element tree (51)
inline constexpr int16_t Layout = 51;      // placement and sizes (46)
inline constexpr int16_t Appearance = 97;  // colours, fading, input switches (38)
inline constexpr int16_t Texts = 135;      // texts and fonts (30)
inline constexpr int16_t Controls = 165;   // buttons, edits, scroll bars, backgrounds (32)
inline constexpr int16_t Events = 197;     // event states and timed execution (99)
inline constexpr int16_t Input = 296;      // keys, mouse, shortcuts, cursors (57)
inline constexpr int16_t MiniMap = 353;    // the minimap (41)
inline constexpr int16_t GroupData = 394;  // group data viewer and zones (59)
inline constexpr int16_t Screens = 453;    // progress screens, stretch brush, commands (31)
inline constexpr int16_t Images = 484;     // screenshots and images (11)
inline constexpr int16_t GroupHUD = 495;   // group HUD (25)
inline constexpr int16_t Lists = 520;      // list boxes, combo boxes, pages (51)
inline constexpr int16_t Formatted = 571;  // formatted text (44)
}  // namespace gui_order

// A GUI handle's control as a T (ResolveLiveGuiHandle, owners.h); none.
template <class T>
T* GuiElementAs(int32_t handle) {
  return dynamic_cast<T*>(ResolveLiveGuiHandle(handle));
}
// The handle scripts see for a scene object below the root: the fixed
// handles for the root and its layers, a control's id, any other scene
// object's id; 0 for none.
int32_t GuiHandleOf(TKRTBaseSceneObject* object);
int32_t GuiHandleOf(TXBaseControl* root, TKRTBaseSceneObject* object);

// Runs body(root) when there is a root; the default otherwise.
template <class R = void, class F>
R OnGuiRoot(F&& body, int32_t stated = 0) noexcept {
  return Act<R>(ScriptGuiRoot(), std::forward<F>(body), stated);
}
// Runs body(root, element) when both are found.
template <class R = void, class T = TKRTBaseGuiControl, class F>
R OnGuiElement(int32_t handle, F&& body, int32_t stated = 0) noexcept {
  TXBaseControl* root = ScriptGuiRoot();
  T* element = dynamic_cast<T*>(ResolveLiveGuiHandle(root, handle));
  return Act<R>(
      element, [&](T& e) { return body(*root, e); }, stated);
}

// Script file names of the GUI's setup files: written inside the save
// folder; read from the save folder when the file is there, else from the
// game's data tree. "" (and one log line) for an absolute name outside the
// save folder, a drive or a ".." part.
std::string GuiFileWriteName(const std::string& name);
std::string GuiFileReadName(const std::string& name);

// A font by name: the root's bitmap font of that Name, else its wide
// (outline) font of that ID, letter case ignored; neither when none has it.
struct GuiFont {
  TKRTBitmapFont* Bitmap = nullptr;
  TKRTSpaceText2D* Outline = nullptr;
};
GuiFont FindGuiFont(const TXBaseControl* root, std::string_view name);
// The text element draws with that font (none: nothing).
void GiveFontByName(TKRTBaseGuiTextControl& text, const GuiFont& font);

TApiTable GuiRootRows();
TApiTable GuiLayoutRows();
TApiTable GuiAppearanceRows();
TApiTable GuiControlRows();
TApiTable GuiInputRows();
TApiTable GuiEventRows();
TApiTable GuiGroupViewerRows();
TApiTable GuiScreenRows();
TApiTable GuiGroupHUDRows();
TApiTable GuiTextRows();
TApiTable GuiListRows();
TApiTable GuiFormattedRows();
TApiTable GuiMiniMapRows();
TApiTable GuiImageRows();
std::vector<TApiTable> GuiTables();

}  // namespace engine::scriptapi
