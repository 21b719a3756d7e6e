// The GUI root of a running project: a layer that owns three fixed layers
// (bottom, middle, top), takes the minimap as its first child and runs the
// game's GUI scripts as the states of its own state machine. What happens
// on the controls below it (press, release, click, enter, leave, select,
// scroll, fade ends, keys, hints) is written into text variables of the
// machine, the registers, and the state configured for the event (or the
// control's own state) runs.
//
// Sections: registers and handles | TXBaseControl
//
// Its parts: rootstates.h lists the events whose states the setup file
// names, shortcuts.h holds the short-cuts, statequeues.h the states queued
// for the next frame step and the delayed ones. Its sources, a part each:
// basecontrol.cpp (construction, states with IXGuiRootLink's state calls,
// registers, the frame step), rootsetup.cpp (the project, the setup file,
// the map section: SetProject, TXGuiSetupFileLink and IXMapSectionPart),
// rootlayout.cpp (viewport size, minimap place, resize and drawing: the
// IXGuiRootView and IXGuiRootLink layout calls), rootinput.cpp (the
// handlers wired to elements, input, short-cuts running: IXGameGuiLink),
// rootelements.cpp (making, wiring and freeing elements) and
// materialops.cpp (the button library's materials).
//
// The setup file (structured text, first section) names the state machine
// file and the states of each event; "KeyRepeatDelay", "KeyDoubleDelay",
// "HintWaitDelay" and the state names keep their values when missing,
// "ProgressInterval" and "DefaultCursorIndex" do not.
//
// Scripts name controls by integers (the "ElementHandle" register): -4 the
// root, -1 the top layer, -2 the bottom layer, -3 the middle layer, 0 none,
// any other value the control's id in the script handle registry (never an
// address); the root registers a control when it first names it and
// withdraws the id when the control is freed.
//
// Ownership: the layers, the minimap and the state machine belong to the
// root (the layers and the minimap as its children). The collections come
// from the resource configuration. HintControl, CaptureControl,
// LastPressTarget and CurrentEventSender only point to controls: the root
// hears of every control freed in its scene and clears each reference.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/gametypes.h"
#include "environment/rendertreeslots.h"
#include "gui/layers/layer.h"
#include "gui/minimap/minimap.h"
#include "gui/root/rootstates.h"
#include "gui/root/shortcuts.h"
#include "gui/root/statequeues.h"
#include "project/map/map.h"
#include "project/roles/gamelinks.h"
#include "project/roles/projectlinks.h"

namespace engine {

class TKRTPicture;
class TKRTTextureImage;
class TStream;
class TXButton;
class TXButtonCollection;
class TXGuiComboBox;
class TXFontCollection;
class TXResource;
class TXWideFontCollection;
class TXProject;
class TXStateMachine;

// ---------------------------------------------------------------------------
// Registers and handles

inline constexpr int32_t GuiRootHandle = -4, GuiTopLayerHandle = -1, GuiBottomLayerHandle = -2,
                         GuiMiddleLayerHandle = -3;

// The longest setup file name a map's GUI section may hold.
inline constexpr int32_t MaxGuiSetupNameLength = 1024;

// The resource configuration's button definitions and font lists as the
// root takes them; gui/ gives the source at program start
// (RegisterGuiClasses).
struct TXGuiRootCollections {
  TXButtonCollection* Buttons = nullptr;
  TXFontCollection* Fonts = nullptr;
  TXWideFontCollection* WideFonts = nullptr;
};
using TXGuiRootCollectionsSource = std::function<TXGuiRootCollections(const TXResource& resource)>;
void SetGuiRootCollectionsSource(TXGuiRootCollectionsSource source);

// The project's file link reads the setup file: a layer's own
// LoadFromFile (a layer file) keeps its meaning.
class TXGuiSetupFileLink : public IXFileLoadLink {
 public:
  void LoadFromFile(const std::string& fileName) final { LoadSetup(fileName); }
  virtual void LoadSetup(const std::string& fileName) = 0;
};

// ---------------------------------------------------------------------------
// TXBaseControl

class TXBaseControl : public TXGuiLayer,
                      public IXGuiRootView,
                      public IXGuiRootLink,
                      public TXGuiSetupFileLink,
                      public IXGameGuiLink,
                      public IXMapSectionPart {
 public:
  ENGINE_SCENE_OBJECT(TXBaseControl)
  explicit TXBaseControl(TComponent* owner = nullptr);
  ~TXBaseControl() override;

  TXGuiLayer* TopLayer() const { return topLayer_; }
  TXGuiLayer* MiddleLayer() const { return middleLayer_; }
  TXGuiLayer* BottomLayer() const { return bottomLayer_; }
  TKRTBaseSceneObject* MiniMap() const { return miniMap_; }
  TXStateMachine& StateMachine() const { return *stateMachine_; }
  TXProject* Project() const { return project_; }

  // --- Settings (the setup file's keys)
  std::string StateMachineFileName;
  // The state each event runs, by name (empty: none); rootstates.h lists
  // them with their setup keys.
#define ENGINE_GUI_ROOT_STATE_FIELD(field, key) std::string field;
  ENGINE_GUI_ROOT_STATES(ENGINE_GUI_ROOT_STATE_FIELD)
#undef ENGINE_GUI_ROOT_STATE_FIELD
  // The field of an event.
  std::string& EventStateName(TXGuiRootState event);
  const std::string& EventStateName(TXGuiRootState event) const;
  int32_t ProgressInterval = 1000;  // milliseconds between progress states
  double ProgressAccumulator = 0;   // fraction of the interval elapsed
  bool ProgressEnabled = false;
  float KeyRepeatDelay = 0.2f, KeyDoubleDelay = 0.5f, HintWaitDelay = 1.0f;
  std::string SetupFileName;  // relative to the program folder

  // --- Pointer and key bookkeeping
  uint16_t LastKey = 0;
  platform::TShiftState LastShift = 0;
  float KeyRepeatTimeLeft = 0, DoubleTimeLeft = 0, HintTimeLeft = 0;
  TObject* LastPressTarget = nullptr;  // a control or a short-cut
  int32_t PressCount = 0;              // presses on LastPressTarget within the window, minus one
  TKRTBaseGuiControl* HintControl = nullptr;
  TKRTBaseGuiControl* CaptureControl = nullptr;
  bool StateRunPending = false, RestartPending = false;
  int32_t PrevMouseX = 0, PrevMouseY = 0, MouseX = 0, MouseY = 0, LastDownX = 0, LastDownY = 0;
  platform::TMouseButton LastButton = platform::TMouseButton::mbLeft;
  int32_t WheelDelta = 0;

  // --- Short-cuts (registration as TXShortCutList::Register)
  void RegisterShortCut(const std::string& keyText, const std::string& maskText, bool ignoreFocus, int32_t tag,
                        const std::string& stateName, const std::string& name, TXShortCutMode mode) {
    shortCuts_.Register(keyText, maskText, ignoreFocus, tag, stateName, name, mode);
  }
  void UnregisterShortCut(const std::string& name) { shortCuts_.Unregister(name); }
  void UnregisterAllShortCuts() { shortCuts_.UnregisterAll(); }
  TXShortCutInfo* FindShortCut(const std::string& name) const { return shortCuts_.Find(name); }
  int32_t ShortCutCount() const { return shortCuts_.Count(); }
  void EmulateShortCut(const std::string& name);
  // Against the engine's key table: released short-cuts (a spiUp one that
  // was down runs), then pressed ones (only IgnoreFocus ones while a
  // control that takes keys has the focus). The game manager's key and
  // world-button notices call it.
  void PollShortcuts();
  // Sets the short-cut's registers and runs its state.
  void FireShortcut(TXShortCutInfo* shortCut);

  // --- Freeing elements. The root, its layers and the minimap are fixed:
  // every road below refuses them.
  bool IsFixedElement(const TKRTBaseSceneObject* object) const;
  // Frees the control now, its subtree with it; whatever list held it (the
  // removal list, the timed frees) lets go first, so nothing is freed
  // twice. A control whose event is being dispatched (it, or one below it,
  // raised the event running now) cannot go under its own code: it is
  // hidden, taken out of the tree and out of the scripts' reach at once,
  // and freed when the dispatch has returned (ParkedCount counts those).
  void FreeElement(TKRTBaseGuiControl* control);
  // Every GUI child of parent, from the last to the first, as FreeElement.
  void FreeElementChildren(TKRTBaseSceneObject* parent);
  int32_t ParkedCount() const { return int32_t(parked_.size()); }
  // The object is the root or lies below it, or waits in the removal list
  // (itself or inside a removed control): what the root's scripts may
  // name. Parked controls are not.
  bool HoldsElement(const TKRTBaseSceneObject* object) const;
  // Moves the control under newParent; refused (false) for a fixed element
  // and for a parent that is the control itself or lies below it.
  bool MoveElement(TKRTBaseGuiControl* control, TKRTBaseSceneObject* newParent);

  // --- Deferred frees. DelayFree hides the control and takes it out of
  // the tree at once (every reference the scene and the root hold to it
  // dropped; its script handle still answers until it is freed) and frees
  // it at the next frame step; nothing for nil, a fixed element, or a
  // control already queued or waiting for its timed free (itself or inside
  // one).
  void DelayFree(TKRTBaseGuiControl* control);
  // Freed once the seconds have passed in the frame step; nothing for nil,
  // a fixed element or a control already queued.
  void DelayTimeFree(TKRTBaseGuiControl* control, float seconds);
  // The control is, or lies inside, a control waiting for its timed free.
  bool IsDelayTimeFree(const TKRTBaseGuiControl* control) const;
  // The last timed free of exactly that control is dropped (the control
  // stays).
  void RemoveDelayTimeFree(const TKRTBaseGuiControl* control);
  int32_t CountDelayFree() const { return int32_t(freeQueue_.size()); }
  int32_t CountDelayTimeFree() const { return int32_t(timedFrees_.size()); }
  // Every control of the three layers and directly in the root (the top
  // layer's first, then the bottom's, the middle's and the root's, each
  // from the last to the first).
  void DelayClearAll();

  // --- The state queue, run at the next frame step (names compared
  // without regard to case)
  void QueueState(const std::string& name, bool unique, bool atFront) { stateQueue_.Queue(name, unique, atFront); }
  void RemoveQueuedState(const std::string& name) { stateQueue_.Remove(name); }
  void ClearStateQueue() { stateQueue_.Clear(); }
  int32_t CountQueuedStates() const { return stateQueue_.Count(); }
  int32_t FindQueuedState(const std::string& name) const { return stateQueue_.Find(name); }
  std::string QueuedState(int32_t index) const { return stateQueue_.At(index); }
  // As TXGuiStateQueue::RunAll.
  void RunQueuedStates();

  // --- Delayed states (counted down in game mode; as TXDelayedStates)
  int32_t AddDelayedState(const std::string& name, float seconds, bool unique) {
    return delayedStates_.Add(name, seconds, unique);
  }
  void DeleteDelayedState(int32_t index, bool runFirst);
  void ClearDelayedStates(bool runAll);
  int32_t CountDelayedStates() const { return delayedStates_.Count(); }
  int32_t FindDelayedState(const std::string& name) const { return delayedStates_.Find(name); }
  void RunDelayedState(int32_t index);
  const TDelayTimeExec* GetDelayedState(int32_t index) const { return delayedStates_.Get(index); }
  // The entry with the least time left (the first on ties); -1, "" and 0
  // when none.
  int32_t NextDelayedStateIndex() const { return delayedStates_.NextIndex(); }
  std::string NextDelayedStateName() const;
  float NextDelayedStateTime() const;

  // --- Materials of the button library (the root's button collection).
  // The picture becomes the material's image (kept in memory) and the
  // texture is enabled and uploads anew; false when no material has the
  // name.
  bool LoadPictureToMaterial(const std::string& materialName, const TKRTPicture& picture);
  // The material's texture shows the minimap's image; false when no
  // material has the name or no minimap lends one.
  bool MiniMapTextureToMaterial(const std::string& materialName);

  // --- The event being handled (for scripts)
  TKRTGuiEventKind CurrentEventKind = TKRTGuiEventKind::geNone;
  TKRTBaseGuiControl* CurrentEventSender = nullptr;
  std::string CurrentEventInfo() const;
  void AcceptEvent(TObject* object);
  bool IsEventAccepted(TObject* object) const;
  bool EventToParent(TKRTBaseGuiControl* control);
  bool EventToInherited(TKRTBaseGuiControl* control);

  // --- Set-up
  // Only a TXProject is kept.
  void SetProject(TXProject* project) override;
  void SetStateMachineFileName(const std::string& fileName);
  // A file that exists is read as the setup file; SetupFileName := its
  // name relative to the program folder.
  void LoadSetup(const std::string& fileName) override;
  void LoadSetupFromParser(const TKRTParserStruct& section);

  // --- The map files' GUI section: the before-save state, the setup name
  // (int32 length and bytes), 8 zero bytes, the after-save state. Reading
  // checks the length against the stream (at most MaxGuiSetupNameLength)
  // and takes only names inside the game folder's data tree; a bad length
  // reads nothing more (the map's reader finds its next marker).
  void SaveToMapStream(TStream& stream);
  void LoadFromMapStream(TStream& stream);
  void WriteMapPart(TStream& stream) override { SaveToMapStream(stream); }
  void ReadMapPart(TStream& stream) override { LoadFromMapStream(stream); }

  // --- States
  // Nothing for an empty name; else the state is made current and run
  // through the record-manager gate with the scene's redraw suspended.
  void RunState(const std::string& name);
  void RunStateByIndex(int32_t index);
  void RunCreateGUIState() override;
  void RunDestroyGUIState() override;
  void RunUpdateGUIState() override;
  void RunAfterFullLoadState() override;
  void RunStateByName(const std::string& name) override { RunState(name); }
  void Resize();
  void RunBeginSelectionState();
  void RunEndSelectionState();
  void RunProcessSelectionState(bool dot);
  void RunCameraRotateState();
  void RunCameraDistanceState();
  void RunCmdExecuteState(int32_t commandIndex);
  bool RunBeforeCmdExecuteState(int32_t commandIndex);
  void RunBeforeSWallProcessState();
  bool MouseWheelEvent(int32_t delta);
  // The LAN events (codes as the script constants); tag for the codes
  // that carry one.
  void LanEvent(int32_t code, int32_t tag) override;
  void RequestRestart();

  // --- Elements
  // A button of the definition under parent (the top layer when nil),
  // wired to the root's handlers; nil without a button collection.
  TXButton* AddNewElement(const std::string& definition, const std::string& name, TKRTBaseSceneObject* parent,
                          int32_t tag);
  // A control of a registered GUI class, wired by its class; nil for an
  // unknown class.
  TKRTBaseGuiControl* AddNewElementByClassName(const std::string& name, const std::string& className,
                                               TKRTBaseSceneObject* parent, int32_t tag);
  // The control reads the file's first section (no reset), then the
  // children under its "Setup" node; created children are wired.
  bool SetupElementFromFile(TKRTBaseGuiControl* control, const std::string& fileName);
  bool StoreElementToFile(TKRTBaseGuiControl* control, const std::string& fileName);
  void SetElementPressState(TKRTBaseGuiControl* control, const std::string& stateName);
  std::string GetElementPressState(const TKRTBaseGuiControl* control) const;
  // Every text control below control (the root when nil) takes the bitmap
  // font of its FontName, else the wide font of that name.
  void ResetFonts(TKRTBaseSceneObject* control = nullptr);
  // The top, bottom and middle layers and then the root free their
  // children (the minimap and the layers stay), as FreeElement does.
  void ClearAll();
  void FreeChildren() override;
  // The script handle of a control: the fixed handles for the root and
  // its layers, else its registry id (registered on first use).
  int32_t ScriptGuiHandle(const TKRTBaseGuiControl* control) const;

  // --- What the element handlers do (wired to every element)
  void PressElement(TKRTBaseGuiControl* control);
  void ElementUnPress(TKRTBaseGuiControl* control);
  void ElementClick(TKRTBaseGuiControl* control);
  void ElementEnter(TKRTBaseGuiControl* control);
  void ElementLeave(TKRTBaseGuiControl* control);
  void ElementSelect(TKRTBaseGuiControl* control);
  void ElementScroll(TKRTBaseGuiControl* control);
  void ElementFadeEnd(TKRTBaseGuiControl* control, const char* phase);
  // The control or short-cut pressed last, and how often in a row
  // within KeyDoubleDelay (the frame step forgets it when that runs out).
  void TrackDoublePress(TObject* target);

  // --- Input (client pixels)
  bool MouseDown(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                 int32_t y) override;
  bool MouseUp(TObject* sender, platform::TMouseButton button, platform::TShiftState shift, int32_t x,
               int32_t y) override;
  bool MouseMove(TObject* sender, platform::TShiftState shift, int32_t x, int32_t y) override;
  void GuiEventHook(TKRTBaseGuiControl* control, TKRTGuiEventKind kind) override;
  // The hover control unless it is the root or a fixed layer.
  TKRTBaseGuiControl* GetElementUnderMouse() const;
  // The topmost visible control at the current mouse position that takes
  // the mouse (children before parents, the last child first): the root or
  // a layer over an empty part of the screen; nil when none.
  TKRTBaseGuiControl* ElementAtMouse();
  // That control becomes the hover control, without enter or leave
  // events; the hover control.
  TKRTBaseGuiControl* UpdateElementUnderMouse();
  // The element through which the mouse drives the camera (none at
  // start); only pointed to, cleared when it is freed.
  TKRTBaseGuiControl* CameraControl = nullptr;
  bool IsOverMiniMap(int32_t x, int32_t y) const;

  // --- Frame and drawing
  void ProgressFrame(const TKRTProgressTimes& times) override;
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;

  // --- IXGuiRootView
  void SetSuppressDrawing(bool value) override { suppressDrawing_ = value; }
  void AdoptMiniMap(TKRTBaseSceneObject* miniMap) override;
  // --- IXGuiRootLink
  void ResizeLayers(int32_t width, int32_t height) override;
  void LayoutAfterResize() override;
  // --- IXGameGuiLink
  void GuiMouseMove(platform::TShiftState shift, int32_t x, int32_t y) override;
  void GuiMouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y) override;
  void GuiMouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y) override;
  void GuiMouseWheel(platform::TShiftState shift, int32_t delta, int32_t x, int32_t y) override;
  void GuiKeyDown(uint16_t key, platform::TShiftState shift) override;
  void GuiKeyUp(uint16_t key, platform::TShiftState shift) override;
  void GuiCapturedMouseMove(platform::TShiftState shift, int32_t x, int32_t y) override;
  bool ControlUnderPointer() const override;
  bool MiniMapUnderPointer() const override;
  void MiniMapEvent(int32_t code, int32_t button, int32_t x, int32_t y) override;
  int32_t ControlCursor() const override;
  int32_t RootCursor() const override { return Cursor; }
  int32_t DefaultCursor() const override { return DefaultCursorIndex; }
  void Notify(TXGameGuiNotice notice, int32_t value) override;
  bool ConfirmCommand(TXCmd* command) override;
  // The command panel: a command's button is the control at the path its
  // ButtonName gives below the middle layer. Bound buttons show, carry
  // their command's index as Tag and hand it on when pressed (by the mouse
  // or by GUIElementEmulatePress, which a command's hot key uses); the
  // buttons of the commands bound before lose their texts and hide.
  void ClearCommandButtons() override;
  void BindCommandButtons(const std::vector<TXCmd*>& commands, std::function<void(TXCmd*)> onClick) override;
  // The control at a bound command's button path, nil when none.
  TKRTBaseGuiControl* CommandButton(const TXCmd& command) const;

  // A control of this scene went away: every reference to it is cleared
  // (its timed free too) and its script id withdrawn.
  void GuiControlFreed(const TKRTBaseGui* control) override;

 private:
  struct TimedFree {
    float Time = 0;
    TKRTBaseGuiControl* Control = nullptr;
    uint64_t Serial = 0;
  };
  // Repeat short-cuts that are down run again ("Press" "r"); only the
  // IgnoreFocus ones when focusedOnly.
  void RepeatShortCuts(bool focusedOnly);
  // In the removal list, or parked (itself or inside one).
  bool InFreeQueue(const TKRTBaseSceneObject* object) const;
  bool IsParked(const TKRTBaseSceneObject* object) const;
  void FreeQueued();
  void CountDownTimedFrees(float dt);
  // The control is, or holds, a control whose event is being dispatched.
  bool HoldsDispatched(const TKRTBaseSceneObject* object) const;
  // Drops every list entry and reference the root keeps to the subtree's
  // controls (and their script handles unless keepHandles).
  void ForgetSubtree(TKRTBaseSceneObject* object, bool keepHandles);
  // Frees what waits for a dispatch to return, once none runs.
  void FreeParked();
  void SetRegister(const std::string& name, const std::string& value);
  void SetElementRegisters(TKRTBaseGuiControl* control, const char* status);
  // The element's own state when it has one, else the named state.
  void RunElementState(TKRTBaseGuiControl* control, const std::string& fallback);
  void ButtonEvent(TKRTBaseGuiControl* control, TKRTGuiEventKind kind, const char* press, int32_t doubleAfter,
                   const std::string& fallback);
  void EndEvent();
  void KeyState(TKRTGuiEventKind kind, uint16_t key);
  void WireElement(TKRTBaseGuiControl* control);
  void WireButton(TXButton* button);
  void WireByClass(TKRTBaseGuiControl* control);
  void WireChildren(TKRTBaseSceneObject* parent);
  void SizeToViewport(int32_t width, int32_t height);
  void FrameKeys();
  const char* ButtonKeyName() const;
  // The dropped-down combo box when it is one of this root's scene.
  TXGuiComboBox* DroppedComboBoxHere() const;
  // A press on a bound command button (enabled, not on its way out)
  // hands its command to the game manager.
  void PressCommandButton(TKRTBaseGuiControl* control);
  // The root hears the scene's GUI events.
  void AttachToScene();

  TXGuiLayer *topLayer_ = nullptr, *middleLayer_ = nullptr, *bottomLayer_ = nullptr;  // children
  TKRTBaseSceneObject* miniMap_ = nullptr;                                            // child
  std::unique_ptr<TXStateMachine> stateMachine_;
  TXProject* project_ = nullptr;
  std::vector<TObject*> acceptedControls_;
  TXShortCutList shortCuts_;
  // The command panel's commands (copies: the game manager's list may
  // change before a press) and what a press calls.
  std::vector<std::unique_ptr<TXCmd>> boundCommands_;
  std::function<void(TXCmd*)> onCommandButton_;
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> freeQueue_;  // out of the tree
  std::vector<TimedFree> timedFrees_;
  TXGuiStateQueue stateQueue_;
  TXDelayedStates delayedStates_;
  uint64_t serial_ = 0;  // of the timed frees
  // Controls whose events run now, innermost last (only pointed to).
  std::vector<TKRTBaseGuiControl*> dispatching_;
  // Input and frame calls of the root under way: parked controls are
  // freed when the outermost returns.
  int32_t entryDepth_ = 0;
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> parked_;  // out of the tree
  bool keepHandles_ = false;
  class EntryGuard;
  class DispatchGuard;
  bool suppressDrawing_ = false;
  bool clearing_ = false;
};

}  // namespace engine
