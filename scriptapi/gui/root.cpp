// The GUI root from scripts: the GUI machine's variables, the root's
// switch, clearing and restart, the element tree (lookup by name path,
// parents, children, places among siblings), elements made from button
// templates or by class name, removal, timed and immediate freeing, and
// element subtrees written to and read from setup files.
//
// Handles: the frame's GUI resolver (owners.h). The root, its layers, the
// minimap and the loading screen are never removed, freed or moved by
// these rows.

#include "base/files/fileio.h"
#include "base/files/platformhelpers.h"
#include "gui/controls/button.h"
#include "gui/layers/layer.h"
#include "gui/root/basecontrol.h"
#include "platform/paths.h"
#include "project/project.h"
#include "render/context/context.h"
#include "scene/gui/guicontrols.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

// Uses the script root of the moment. Callers that already hold a root, such as CommandButton, use
// the two-argument form and so resolve and name the handle against the same root.
int32_t GuiHandleOf(TKRTBaseSceneObject* object) { return GuiHandleOf(ScriptGuiRoot(), object); }

int32_t GuiHandleOf(TXBaseControl* root, TKRTBaseSceneObject* object) {
  if (!object) return 0;
  // The cast gives null for a scene object that isn't a GUI control. Such an object, or any object
  // when there is no root, gets its plain scene handle instead of one issued by the root.
  auto* control = dynamic_cast<TKRTBaseGuiControl*>(object);
  if (root && control) return root->ScriptGuiHandle(control);
  return SceneObjectHandle(object);
}

// Builds the path for writing, which lies in the save folder. An empty result means the name was
// refused, and callers must then leave the file alone, as StoreToFile does.
std::string GuiFileWriteName(const std::string& name) {
  const std::string safe = ScriptSafeFileName(name);
  if (safe.empty()) return {};
  // The empty test above has to come first, since this line reads the first character. A name with
  // a leading slash is returned whole; putting the save folder in front would double it.
  if (safe[0] == '/') return safe;  // already inside the save folder
  return platform::SlashPath(GetSaveDirectory()) + platform::SlashPath(safe);
}

// Looks in the save folder first, so a file a script has written there takes precedence over one
// of the same name elsewhere. Otherwise the name itself is returned without a check that such a
// file exists.
std::string GuiFileReadName(const std::string& name) {
  const std::string inSave = GuiFileWriteName(name);
  if (inSave.empty()) return {};
  if (DiskFileExists(inSave)) return inSave;
  return ScriptSafeFileName(name);
}

namespace gui_root {
namespace {

// The argument is the zero-based position of the element handle in the script call. It is 0 for
// most rows, 1 for FindUnder, whose path comes first, and 3 for AddUnder, whose parent comes last.
// A changed parameter order needs a changed number in the table below.
constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }

// The root, its layers, the minimap and the loading screen stay where
// their owners put them.
bool Pinned(TXBaseControl& r, const TKRTBaseGuiControl& c) { return r.IsFixedElement(&c) || &c == GuiLoadingScreen(); }

// ---------------------------------------------------------------------------
// Values of the GUI machine

TXStateMachine& Machine(TXBaseControl& root) { return root.StateMachine(); }

// The values live in the root's state machine, not in this module. The functions from here on come
// in pairs for each type, first by key and then, with the suffix Ind, by index.
void SetValue(TScriptStringRef key, TScriptStringRef value) {
  OnGuiRoot([&](TXBaseControl& r) { Machine(r).SetValueByName(key.view(), value.view()); });
}
// The script's String result is an out parameter, so this goes through ActText with the root
// passed explicitly instead of through OnGuiRoot.
void GetValue(TScriptString* result, TScriptStringRef key) {
  ActText(result, ScriptGuiRoot(), [&](TXBaseControl& r) { return Machine(r).GetValueByName(key.view()); });
}
void SetIntValue(TScriptStringRef key, int32_t value) {
  OnGuiRoot([&](TXBaseControl& r) { Machine(r).SetIntValueByName(key.view(), value); });
}
int32_t GetIntValue(TScriptStringRef key) {
  return OnGuiRoot<int32_t>([&](TXBaseControl& r) { return Machine(r).GetIntValueByName(key.view()); });
}
void SetFloatValue(TScriptStringRef key, float value) {
  OnGuiRoot([&](TXBaseControl& r) { Machine(r).SetFloatValueByName(key.view(), value); });
}
float GetFloatValue(TScriptStringRef key) {
  return OnGuiRoot<float>([&](TXBaseControl& r) { return Machine(r).GetFloatValueByName(key.view()); });
}
bool GetBoolValue(TScriptStringRef key) {
  return OnGuiRoot<bool>([&](TXBaseControl& r) { return Machine(r).GetBoolValueByName(key.view()); });
}
// Scripts pass a Boolean as an integer, and ArgBool turns it into a bool before the machine sees
// it.
void SetBoolValue(TScriptStringRef key, int32_t value) {
  OnGuiRoot([&](TXBaseControl& r) { Machine(r).SetBoolValueByName(key.view(), ArgBool(value)); });
}
void SetValueInd(int32_t index, TScriptStringRef value) {
  OnGuiRoot([&](TXBaseControl& r) { Machine(r).SetValueByIndex(index, value.str()); });
}
void GetValueInd(TScriptString* result, int32_t index) {
  ActText(result, ScriptGuiRoot(), [&](TXBaseControl& r) { return Machine(r).GetValueByIndex(index); });
}
int32_t GetIntValueInd(int32_t index) {
  return OnGuiRoot<int32_t>([&](TXBaseControl& r) { return Machine(r).GetIntValueByIndex(index); });
}
void SetIntValueInd(int32_t index, int32_t value) {
  OnGuiRoot([&](TXBaseControl& r) { Machine(r).SetIntValueByIndex(index, value); });
}
float GetFloatValueInd(int32_t index) {
  return OnGuiRoot<float>([&](TXBaseControl& r) { return Machine(r).GetFloatValueByIndex(index); });
}
void SetFloatValueInd(int32_t index, float value) {
  OnGuiRoot([&](TXBaseControl& r) { Machine(r).SetFloatValueByIndex(index, value); });
}
bool GetBoolValueInd(int32_t index) {
  return OnGuiRoot<bool>([&](TXBaseControl& r) { return Machine(r).GetBoolValueByIndex(index); });
}
void SetBoolValueInd(int32_t index, int32_t value) {
  OnGuiRoot([&](TXBaseControl& r) { Machine(r).SetBoolValueByIndex(index, ArgBool(value)); });
}

// ---------------------------------------------------------------------------
// The root

bool RootVisible() {
  return OnGuiRoot<bool>([](TXBaseControl& r) { return r.Visible(); });
}
void SetRootVisible(int32_t visible) {
  OnGuiRoot([&](TXBaseControl& r) { r.SetVisible(ArgBool(visible)); });
}
void RootClear() {
  OnGuiRoot([](TXBaseControl& r) {
    // The pointer is cleared before the children are freed, so it can't be left pointing at a
    // control that has just gone.
    r.CameraControl = nullptr;
    r.FreeChildren();
    r.ClearAll();
  });
}
// Calls ClearAll alone. Unlike RootClear it neither resets CameraControl nor calls FreeChildren
// itself.
void ClearElements() {
  OnGuiRoot([](TXBaseControl& r) { r.ClearAll(); });
}
void DelayClearElements() {
  OnGuiRoot([](TXBaseControl& r) { r.DelayClearAll(); });
}
// Only in game mode (the root checks).
void NeedRestart() {
  OnGuiRoot([](TXBaseControl& r) { r.RequestRestart(); });
}
void PrepareLoad() {
  OnGuiRoot([](TXBaseControl& r) {
    // OpenGL textures can only be created while a context is current on the calling thread.
    // Without one the request is dropped, not postponed, so a script has to call again once there
    // is a context.
    if (GLGetCurrentContext()) r.PrecacheTextures();
  });
}

// ---------------------------------------------------------------------------
// Tree and lookup

// The parent's identity: never the root's or a layer's fixed handle.
int32_t ParentOf(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) -> int32_t {
    TKRTBaseSceneObject* parent = c.Parent();
    if (!parent) return 0;
    auto* control = dynamic_cast<TKRTBaseGuiControl*>(parent);
    // An ordinary control gets the handle the root issues; the root, a layer or a parent that
    // isn't a control gets its scene handle. For an element directly in the top layer the result
    // therefore isn't GuiTopLayerHandle, and a script can't compare it with that constant.
    return control && !r.IsFixedElement(control) ? r.ScriptGuiHandle(control) : SceneObjectHandle(parent);
  });
}
int32_t ChildAt(int32_t handle, int32_t index) {
  return OnGuiElement<int32_t>(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) -> int32_t {
    // The index counts all children, GUI controls or not, just as ChildCount does, so a script can
    // loop from 0 to the count minus 1. With 3 children, index 3 gives 0.
    if (index < 0 || index >= c.GetChildCount()) return 0;
    // A child that isn't a GUI control gives null here and is reported by its scene handle on the
    // next line.
    if (TKRTBaseGuiControl* child = c.GuiControlChild(index)) return r.ScriptGuiHandle(child);
    return SceneObjectHandle(c.GetChild(index));
  });
}
int32_t ChildCount(int32_t handle) {
  return OnGuiElement<int32_t>(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.GetChildCount(); });
}
// The path is followed from the given parent, not from the root, so the same path can lead to
// different elements under different parents.
int32_t FindUnder(TScriptStringRef path, int32_t parent) {
  return OnGuiElement<int32_t>(
      parent, [&](TXBaseControl& r, TKRTBaseGuiControl& c) { return r.ScriptGuiHandle(c.FindByPath(path.view())); });
}
// The fixed handle of the top layer passes through the same lookup as any element's handle. The
// script supplies no handle, which is why this row carries no GuiArg.
int32_t FindInTop(TScriptStringRef path) { return FindUnder(path, GuiTopLayerHandle); }
void NameOf(TScriptString* result, int32_t handle) {
  ActText(result, ResolveLiveGuiHandle(handle), [](TKRTBaseGuiControl& c) { return c.ElementName; });
}
// Only assigns the name. It doesn't check whether a sibling already has the same one.
void SetName(int32_t handle, TScriptStringRef name) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) { c.ElementName = name.str(); });
}
void Attach(int32_t handle, int32_t attachTo) {
  OnGuiElement(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) {
    // Two conditions must hold: the target resolves and the moved element isn't pinned. Only the
    // moved element is tested with Pinned, so a layer may well be the target. The row marks the
    // first argument alone as a handle, and a target that doesn't resolve simply leaves the
    // element where it is.
    if (TKRTBaseGuiControl* parent = ResolveLiveGuiHandle(attachTo); parent && !Pinned(r, c)) r.MoveElement(&c, parent);
  });
}
// Among its siblings; the loading screen's are the render tree's.
void SetZOrder(int32_t handle, int32_t z) {
  OnGuiElement(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    TKRTBaseSceneObject* parent = c.Parent();
    // Without a parent there are no siblings to be placed among, and the next line would
    // dereference null. The test for the loading screen is narrower than Pinned, which Attach
    // uses.
    if (!parent || &c == GuiLoadingScreen()) return;
    const int32_t last = parent->GetChildCount() - 1;
    // Positions outside the range are moved to the nearest end. With 4 siblings last is 3, so z =
    // 10 gives 3, z = -2 gives 0 and z = 2 stays. The parent holds at least this element, so last
    // is never negative.
    c.MoveToIndex(z < 0 ? 0 : z > last ? last : z);
  });
}
// 0 is the answer for an element without a parent and also for the first among siblings.
int32_t ZOrder(int32_t handle) {
  return OnGuiElement<int32_t>(
      handle, [](TXBaseControl&, TKRTBaseGuiControl& c) { return c.Parent() ? c.GetIndexInParent() : 0; });
}
// Guards the loading screen as SetZOrder does, because its siblings belong to the render tree and
// not to the GUI.
void BringToFront(int32_t handle) {
  OnGuiElement(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) {
    if (&c != GuiLoadingScreen()) c.BringToFront();
  });
}
void SendToBack(int32_t handle) {
  OnGuiElement(handle, [](TXBaseControl&, TKRTBaseGuiControl& c) {
    if (&c != GuiLoadingScreen()) c.SendToBack();
  });
}

// ---------------------------------------------------------------------------
// Creating elements

int32_t AddTop(TScriptStringRef button, TScriptStringRef name, int32_t tag) {
  // The template name comes first and the element name second, both in the script call and in
  // AddNewElement. Both are strings, so swapping them would compile without a word.
  return OnGuiRoot<int32_t>([&](TXBaseControl& r) {
    return r.ScriptGuiHandle(r.AddNewElement(button.str(), name.str(), r.TopLayer(), tag));
  });
}
// Does the same as AddTop, but with the resolved parent in place of the top layer.
int32_t AddUnder(TScriptStringRef button, TScriptStringRef name, int32_t tag, int32_t parent) {
  return OnGuiElement<int32_t>(parent, [&](TXBaseControl& r, TKRTBaseGuiControl& p) {
    return r.ScriptGuiHandle(r.AddNewElement(button.str(), name.str(), &p, tag));
  });
}
// An empty layer, set up no further.
int32_t AddContainer(TScriptStringRef name, int32_t parent) {
  return OnGuiElement<int32_t>(parent, [&](TXBaseControl& r, TKRTBaseGuiControl& p) {
    // The layer is created directly as a child of the parent, without AddNewElement, so no button
    // template is applied and there is no tag to pass.
    auto* layer = p.CreateChild<TXGuiLayer>();
    layer->ElementName = name.str();
    return r.ScriptGuiHandle(layer);
  });
}
// Here the element name comes before the class name, the reverse of AddTop, where the template
// leads. The order follows the script declaration and must be kept in both places.
int32_t AddTopByClass(TScriptStringRef name, TScriptStringRef className, int32_t tag) {
  return OnGuiRoot<int32_t>([&](TXBaseControl& r) {
    return r.ScriptGuiHandle(r.AddNewElementByClassName(name.str(), className.str(), r.TopLayer(), tag));
  });
}
int32_t AddByClassUnder(TScriptStringRef name, TScriptStringRef className, int32_t tag, int32_t parent) {
  return OnGuiElement<int32_t>(parent, [&](TXBaseControl& r, TKRTBaseGuiControl& p) {
    return r.ScriptGuiHandle(r.AddNewElementByClassName(name.str(), className.str(), &p, tag));
  });
}
// A button made from the template over a button: it takes no input, runs
// no handlers and shows its button's cursor.
int32_t AddLayer(int32_t handle, TScriptStringRef buttonName) {
  if (!BoundProject()) return 0;
  // The second template argument asks for a TXButton, so the body works on a button and can read
  // its Cursor.
  return OnGuiElement<int32_t, TXButton>(handle, [&](TXBaseControl& r, TXButton& b) {
    TXButtonCollection* buttons = r.ButtonCollection();
    // Two things can go wrong here: the root may have no button collection, or no button may be
    // made from the name. Both end in handle 0, before anything is written to the layer.
    TXButton* layer = buttons ? buttons->CreateButton(&b, buttonName.view()) : nullptr;
    if (!layer) return 0;
    // The new button may bring events and handlers from its template. They are cleared after
    // creation, since clearing them any earlier would have nothing to act on.
    layer->Events = 0;
    layer->OnPress = layer->OnUnPress = layer->OnClick = nullptr;
    layer->OnMouseDown = layer->OnMouseUp = nullptr;
    layer->OnMouseMove = nullptr;
    layer->OnMouseEnter = layer->OnMouseLeave = nullptr;
    // The cursor is taken over once. A later change of the lower button's cursor isn't passed on
    // by this function.
    layer->Cursor = b.Cursor;
    return r.ScriptGuiHandle(layer);
  });
}

// ---------------------------------------------------------------------------
// Removing and freeing: never the root, its layers or the loading screen

template <class F>
void OnFreeable(int32_t handle, F&& body) {
  // The fixed handles are turned away before anything is resolved. The Pinned test inside is still
  // needed, because it compares the element itself: ParentOf gives out scene handles for layers,
  // and those aren't the fixed constants.
  if (IsFixedGuiHandle(handle)) return;
  OnGuiElement(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) {
    if (!Pinned(r, c)) body(r, c);
  });
}
// The children of an element, the loading screen's too, but never the
// root's or a layer's.
template <class F>
void OnChildrenOf(int32_t handle, F&& body) {
  // Uses IsFixedElement where OnFreeable uses Pinned. The difference is the loading screen: it
  // can't be freed itself, but its children can.
  if (IsFixedGuiHandle(handle)) return;
  OnGuiElement(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) {
    if (!r.IsFixedElement(&c)) body(r, c);
  });
}
// The GUI controls among the children, from the last to the first.
template <class F>
void EachChildControl(TKRTBaseGuiControl& parent, F&& body) {
  // Going backwards keeps the remaining indexes valid when the body takes a child out. The second
  // test covers a body that takes out several at once: with 5 children, if the step at 4 leaves
  // only 2, then 3 and 2 are skipped and 1 and 0 are still visited. Children that aren't GUI
  // controls are passed over.
  for (int i = parent.GetChildCount(); i-- > 0;)
    if (i < parent.GetChildCount())
      if (auto* child = dynamic_cast<TKRTBaseGuiControl*>(parent.GetChild(i))) body(*child);
}

// Hands the element to the root's DelayFree, whereas Destroy frees it within the call. After
// Destroy the script's handle no longer has an element behind it.
void Remove(int32_t handle) {
  OnFreeable(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { r.DelayFree(&c); });
}
// The element itself stays, and so do those of its children that aren't GUI controls.
void RemoveChildren(int32_t handle) {
  OnChildrenOf(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) {
    EachChildControl(c, [&](TKRTBaseGuiControl& child) { r.DelayFree(&child); });
  });
}
void Destroy(int32_t handle) {
  OnFreeable(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { r.FreeElement(&c); });
}
// FreeElement can shorten the child list while it is being walked, which is the case
// EachChildControl is built for. A plain forward loop would skip children here.
void DestroyChildren(int32_t handle) {
  OnChildrenOf(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) {
    EachChildControl(c, [&](TKRTBaseGuiControl& child) { r.FreeElement(&child); });
  });
}
// Goes through OnFreeable because the timer ends in freeing the element, so pinned elements must
// be refused when it is set and not when it runs out.
void AddTimeFree(int32_t handle, float seconds) {
  OnFreeable(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) { r.DelayTimeFree(&c, seconds); });
}
// Asking about the timer, like cancelling it below, frees nothing, so the plain element lookup is
// enough and Pinned isn't consulted.
bool IsTimeFree(int32_t handle) {
  return OnGuiElement<bool>(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { return r.IsDelayTimeFree(&c); });
}
void RemoveTimeFree(int32_t handle) {
  OnGuiElement(handle, [](TXBaseControl& r, TKRTBaseGuiControl& c) { r.RemoveDelayTimeFree(&c); });
}

// ---------------------------------------------------------------------------
// Subtrees in files and templates

void StoreToFile(int32_t handle, TScriptStringRef fileName) {
  OnGuiElement(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) {
    // The name is always resolved for writing, so the file goes to the save folder. A refused name
    // comes back empty and nothing is stored.
    const std::string name = GuiFileWriteName(fileName.str());
    if (!name.empty()) r.StoreElementToFile(&c, name);
  });
}
void SetupFromFile(int32_t handle, TScriptStringRef fileName) {
  OnGuiElement(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) {
    // GuiFileReadName tries first the very path that StoreToFile writes to. A subtree stored as a
    // given name is therefore the one read back under that name, ahead of any other file called
    // the same.
    const std::string name = GuiFileReadName(fileName.str());
    if (!name.empty()) r.SetupElementFromFile(&c, name);
  });
}
// Applies a definition from the button collection to an element that already exists. No new
// element is made and the handle stays the same, in contrast to AddUnder.
void SetupFromCollection(int32_t handle, TScriptStringRef itemName) {
  OnGuiElement(handle, [&](TXBaseControl& r, TKRTBaseGuiControl& c) {
    if (TXButtonCollection* buttons = r.ButtonCollection()) buttons->ApplyDefinition(&c, itemName.view());
  });
}

// A row without GuiArg belongs to a function that takes no element handle, such as the machine's
// values or AddTop. Where there is one, its number must match the handle's position in the
// declaration beside it.
const auto kRows = Places<gui_order::Root + 1>({
    // Values of the GUI machine.
    Row<&SetValue>("procedure SetGUIValue(const Key: String; const Value: String)"),
    Row<&GetValue>(" function GetGUIValue(const Key: String): String"),
    Row<&SetIntValue>("procedure SetGUIIntValue(const Key: String; Value: Integer)"),
    Row<&GetIntValue>(" function GetGUIIntValue(const Key: String): Integer"),
    Row<&SetFloatValue>("procedure SetGUIFloatValue(const Key: String; Value: Float)"),
    Row<&GetFloatValue>(" function GetGUIFloatValue(const Key: String): Float"),
    Row<&GetBoolValue>(" function GetGUIBoolValue(const Key: String): Boolean"),
    Row<&SetBoolValue>("procedure SetGUIBoolValue(const Key: String; Value: Boolean)"),
    Row<&SetValueInd>("procedure SetGUIValueInd(Index: Integer; const Value: String)"),
    Row<&GetValueInd>(" function GetGUIValueInd(Index: Integer): String"),
    Row<&GetIntValueInd>(" function GetGUIIntValueInd(Index: Integer): Integer"),
    Row<&SetIntValueInd>("procedure SetGUIIntValueInd(Index: Integer; Value: Integer)"),
    Row<&GetFloatValueInd>(" function GetGUIFloatValueInd(Index: Integer): Float"),
    Row<&SetFloatValueInd>("procedure SetGUIFloatValueInd(Index: Integer; Value: Float)"),
    Row<&GetBoolValueInd>(" function GetGUIBoolValueInd(Index: Integer): Boolean"),
    Row<&SetBoolValueInd>("procedure SetGUIBoolValueInd(Index: Integer; Value: Boolean)"),
    // The root.
    Row<&RootVisible>(" function GetGUIBaseControlVisible(): Boolean"),
    Row<&SetRootVisible>("procedure SetGUIBaseControlVisible(Visible: Boolean)"),
    Row<&RootClear>("procedure GUIBaseControlClear()"),
    Row<&ClearElements>("procedure GUIClearElements()"),
    Row<&DelayClearElements>("procedure GUIDelayClearElements()"),
    Row<&NeedRestart>("procedure NeedRestartGUI"),
    Row<&PrepareLoad>("procedure GUIPrepareLoad"),
    // Tree and lookup.
    Row<&ParentOf>(" function GetGUIElementParentByIndex(aIndex: Integer): Integer", GuiArg()),
    Row<&ChildAt>(" function GetGUIElementChildrenByIndex(aHandle: Integer; aIndex: Integer): Integer", GuiArg()),
    Row<&ChildCount>(" function GetGUIElementChildrenCount(aHandle: Integer): Integer", GuiArg()),
    Row<&FindUnder>(" function GetGUIElementIndexByNameParent(const ElementName: String; Parent: Integer): Integer",
                    GuiArg(1)),
    Row<&FindInTop>(" function GetGUIElementTopIndexByName(const ElementName: String): Integer"),
    Row<&NameOf>(" function GetGUIElementNameByIndex(Index: Integer): String", GuiArg()),
    Row<&SetName>("procedure SetGUIElementName(Index: Integer; const Name: String)", GuiArg()),
    Row<&Attach>("procedure AttachGUIElementToElement(aIndex: Integer; aAttachTo: Integer)", GuiArg()),
    Row<&SetZOrder>("procedure SetGUIElementZOrder(Index: Integer; Z: Integer)", GuiArg()),
    Row<&ZOrder>(" function GetGUIElementZOrder(Index: Integer): Integer", GuiArg()),
    Row<&BringToFront>("procedure GUIElementBringToFront(Index: Integer)", GuiArg()),
    Row<&SendToBack>("procedure GUIElementSendToBack(Index: Integer)", GuiArg()),
    // Creating elements.
    Row<&AddTop>(" function AddNewElementTop(const ButtonName: String; const ElementName: String; Tag: Integer): "
                 "Integer"),
    Row<&AddUnder>(" function AddNewElementParent(const ButtonName: String; const ElementName: String; Tag: Integer; "
                   "Parent: Integer): Integer",
                   GuiArg(3)),
    Row<&AddContainer>(" function AddNewElementContainer(const ElementName: String; Parent: Integer): Integer",
                       GuiArg(1)),
    Row<&AddTopByClass>(" function AddNewElementTopByClassName(const ElementName: String; const ClassName: String; "
                        "Tag: Integer): Integer"),
    Row<&AddByClassUnder>(" function AddNewElementByClassNameParent(const ElementName: String; const ClassName: "
                          "String; Tag: Integer; Parent: Integer): Integer",
                          GuiArg(3)),
    Row<&AddLayer>(" function AddNewElementLayer(Index: Integer; const ButtonName: String): Integer", GuiArg()),
    // Removing and freeing.
    Row<&Remove>("procedure RemoveGUIElement(Index: Integer)", GuiArg()),
    Row<&RemoveChildren>("procedure RemoveGUIChildren(Index: Integer)", GuiArg()),
    Row<&Destroy>("procedure DestroyGUIElement(Index: Integer)", GuiArg()),
    Row<&DestroyChildren>("procedure DestroyGUIChildren(Index: Integer)", GuiArg()),
    Row<&AddTimeFree>("procedure GUIElementAddDelayTimeFree(index : Integer; time : Float)", GuiArg()),
    Row<&IsTimeFree>(" function GUIElementIsDelayTimeFree(index : Integer) : Boolean", GuiArg()),
    Row<&RemoveTimeFree>("procedure GUIElementRemoveDelayTimeFree(index : Integer)", GuiArg()),
    // Subtrees in files and templates.
    Row<&StoreToFile>("procedure GUIStoreElementToFile(Index: Integer; const FileName: String)", GuiArg()),
    Row<&SetupFromFile>("procedure GUISetupElementFromFile(Index: Integer; const FileName: String)", GuiArg()),
    Row<&SetupFromCollection>("procedure GUISetupElementFromCollection(Index: Integer; const ItemName: String)",
                              GuiArg()),
});
// The count has to be raised or lowered together with the rows, otherwise the build stops here.
static_assert(std::size(kRows) == 51, "the root, values and element tree rows");

}  // namespace
}  // namespace gui_root

TApiTable GuiRootRows() { return gui_root::kRows; }

// Gathers the row tables of the whole GUI family, including GuiScreenRows and GuiRootRows. A new
// GUI table has to be added to this list to be part of the result.
std::vector<TApiTable> GuiTables() {
  return {GuiRootRows(),   GuiLayoutRows(),   GuiAppearanceRows(), GuiControlRows(),   GuiEventRows(),
          GuiInputRows(),  GuiTextRows(),     GuiListRows(),       GuiFormattedRows(), GuiGroupViewerRows(),
          GuiScreenRows(), GuiGroupHUDRows(), GuiMiniMapRows(),    GuiImageRows()};
}

}  // namespace engine::scriptapi
