// The GUI family on the sample project's GUI root: a compiled state that
// makes 500 buttons from the sample's button template under a panel, finds
// each again by its name path and clears them, against the root's own C++
// calls doing the same; and one frame step of the root counting down 1,000
// timed states (none due), against the same step with an empty list; and a
// state that moves 2,000 elements, recomputes their places and reads the
// root's box, against the same calls of the controls in C++.
// And 200 short-cuts registered by a state, polled each frame and each
// read by IsGUIShortcutPressed from a compiled state, against the root's
// poll and its C++ lookups.
// And FormatTagCountData from a compiled state over 64 KB of marked-up text,
// against PCRE2 running the tag expression "%([\w]*?)\((.*?)\)%" over the
// same text (the counts must agree); and a state filling a list box with
// 10,000 rows from the active tree node.
// And a screenshot of a 1,024 x 768 frame of the sample map drawn off
// screen (Mesa's software renderer) by CreateSnapShotExt, against drawing
// the same frame, reading it with glReadPixels and writing its bytes raw;
// and the minimap's frame step with 1,000 markers that scripts made blink,
// against the step without markers.
// And a frame of the group displays: a state rebuilds the marks of 200
// groups (clears them and marks each group again by its handle), then the
// overlay's keep-or-drop pass and the placement of 500 HUD items run,
// against the same frame with the marks rebuilt by the overlay's C++ calls.
// Targets: the buttons' script within 1.5x of the C++ calls and under 5 ms;
// the 1,000 entries add under 50 microseconds to the frame step; the moving
// state within 1.3x of the C++ calls and under 1 ms a frame; the short-cut
// frame within 2x of the C++ one and under 30 microseconds; the screenshot
// within 1.5x of the raw read and write and under 30 ms; the 1,000
// blinking markers stepped in under 50 microseconds a frame; the tag count
// no slower than PCRE2; the 10,000 rows under 10 ms; the group displays'
// frame within 1.3x of the C++ one and under 1 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/updateable.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "compilescript.h"
#include "environment/rendertree.h"
#include "gui/controls/button.h"
#include "gui/controls/listbox.h"
#include "gui/hud/grouphud.h"
#include "gui/layers/layer.h"
#include "gui/minimap/minimap.h"
#include "gui/overlays/groupdataviewer.h"
#include "gui/root/basecontrol.h"
#include "hudview.h"
#include "platform/regexpr.h"
#include "project/camera/cameralist.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "sampleproject.h"
#include "scene/gui/guicontrols.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/keyboard.h"
#include "script/scripthost.h"
#include "scriptapi/gui/gui.h"
#include "scriptapi/parser/parser.h"

using namespace engine;

namespace {

constexpr int kButtons = 500;

struct Gui {
  bench::TSampleProject sample{"scriptapi_gui", 16};
  TXBaseControl* root = nullptr;
  TKRTBaseGuiControl* panel = nullptr;
  Gui() {
    sample.project->SetMode(TXProjectMode::pmRun);
    root = dynamic_cast<TXBaseControl*>(sample.project->GuiBaseControl());
    root->ClearAll();
    root->ClearDelayedStates(false);
    panel = root->AddNewElementByClassName("bench", "TXGuiLayer", root->TopLayer(), 0);
  }
};

void BM_ScriptButtonsFromTemplate(benchmark::State& state) {
  Gui gui;
  const std::string panel = std::to_string(gui.root->ScriptGuiHandle(gui.panel));
  auto program =
      bench::CompileOrSkip(state, "var i, found: Integer; for i := 1 to " + std::to_string(kButtons) +
                                      " do AddNewElementParent('sample.button', 'b' + IntToStr(i), i, " + panel +
                                      "); for i := 1 to " + std::to_string(kButtons) +
                                      " do if GetGUIElementTopIndexByName('bench.b' + IntToStr(i)) <> 0 then found := "
                                      "found + 1; DestroyGUIChildren(" +
                                      panel + "); IntRegister7 := found;");
  if (!program) return;
  for (auto _ : state) program->Run();
  if (ScriptRegisters().Int[7] != kButtons) state.SkipWithError("a button was not found");
  program.reset();
}
BENCHMARK(BM_ScriptButtonsFromTemplate)->Unit(benchmark::kMillisecond);

void BM_DirectButtonsFromTemplate(benchmark::State& state) {
  Gui gui;
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (int i = 1; i <= kButtons; ++i)
      gui.root->ScriptGuiHandle(gui.root->AddNewElement("sample.button", "b" + std::to_string(i), gui.panel, i));
    for (int i = 1; i <= kButtons; ++i)
      if (gui.root->ScriptGuiHandle(gui.root->TopLayer()->FindByPath("bench.b" + std::to_string(i))) != 0) ++found;
    for (int i = gui.panel->GetChildCount(); i-- > 0;)
      gui.root->FreeElement(static_cast<TKRTBaseGuiControl*>(gui.panel->GetChild(i)));
  }
  if (found != kButtons) state.SkipWithError("a button was not found");
}
BENCHMARK(BM_DirectButtonsFromTemplate)->Unit(benchmark::kMillisecond);

// One root frame step in game mode with `entries` timed states waiting.
void BM_FrameStepWithTimedStates(benchmark::State& state) {
  Gui gui;
  for (int i = 0; i < state.range(0); ++i) gui.root->AddDelayedState("Never", 1e9f, false);
  TKRTProgressTimes times{0.016, 0.0};
  for (auto _ : state) {
    times.NewTime += times.DeltaTime;
    gui.root->ProgressFrame(times);
  }
}
BENCHMARK(BM_FrameStepWithTimedStates)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

constexpr int kMoved = 2000;

// kMoved plain controls under a plain panel (no scroll bars among the
// children), each with its script handle taken once.
struct MovingGui : Gui {
  TKRTBaseGuiControl* box = nullptr;
  MovingGui() {
    box = root->AddNewElementByClassName("moving", "TKRTDummyGuiControl", root->TopLayer(), 0);
    for (int i = 0; i < kMoved; ++i) {
      TKRTBaseGuiControl* c = root->AddNewElementByClassName("m", "TKRTDummyGuiControl", box, i);
      c->Width = c->Height = 4;
      c->HAlign = TKRTHAlign::halParentLeft;
      c->VAlign = TKRTVAlign::valParentTop;
      root->ScriptGuiHandle(c);
    }
  }
};

// Each frame: every element moved to its cell of a 50-wide grid shifted by
// the frame's number, the panel's subtree recomputed, the root's box read.
void BM_ScriptMovesElements(benchmark::State& state) {
  MovingGui gui;
  const std::string box = std::to_string(gui.root->ScriptGuiHandle(gui.box));
  auto program = bench::CompileOrSkip(
      state, "var i, x, y, w, h: Integer; IntRegister6 := IntRegister6 + 1; for i := 0 to " +
                 std::to_string(kMoved - 1) + " do SetGUIElementPosition(GetGUIElementChildrenByIndex(" + box +
                 ", i), (i mod 50) * 5 + IntRegister6 mod 7, (i div 50) * 5); GUIInvalidateChildrenPositions(" + box +
                 "); GetGUIElementBoundingBox(-4, x, y, w, h); IntRegister7 := w;");
  if (!program) return;
  for (auto _ : state) program->Run();
  if (ScriptRegisters().Int[7] < 49 * 5 + 4) state.SkipWithError("the box does not cover the grid");
  program.reset();
}
BENCHMARK(BM_ScriptMovesElements)->Unit(benchmark::kMicrosecond);

void BM_DirectMovesElements(benchmark::State& state) {
  MovingGui gui;
  int frame = 0;
  TRect box;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kMoved; ++i) {
      auto* c = static_cast<TKRTBaseGuiControl*>(gui.box->GetChild(i));
      c->PositionX = (i % 50) * 5 + frame % 7;
      c->PositionY = (i / 50) * 5;
    }
    gui.box->UpdateLayout();
    gui.root->GetBoundsRect(box);
    benchmark::DoNotOptimize(box);
  }
  if (box.Right - box.Left < 49 * 5 + 4) state.SkipWithError("the box does not cover the grid");
}
BENCHMARK(BM_DirectMovesElements)->Unit(benchmark::kMicrosecond);

constexpr int kShortCuts = 200;

// The short-cut texts: 40 keys under five modifier sets.
std::vector<std::string> ShortCutTexts() {
  std::vector<std::string> keys;
  for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
  for (int f = 1; f <= 4; ++f) keys.push_back("F" + std::to_string(f));
  std::vector<std::string> texts;
  for (const char* modifiers : {"", "CTRL+", "ALT+", "SHIFT+", "CTRL+SHIFT+"})
    for (const std::string& key : keys) texts.push_back(modifiers + key);
  return texts;
}

// The root without the sample's own short-cuts, a state to run, and Ctrl+A
// held: one short-cut is down (it ran at the first poll), none fires again.
struct ShortCutGui : Gui {
  ShortCutGui() {
    root->UnregisterAllShortCuts();
    root->StateMachine().AddScriptState("Empty", "");
    TKRTKeyboard::ResetKeys();
    TKRTKeyboard::KeyDown(17);
    TKRTKeyboard::KeyDown('A');
  }
  ~ShortCutGui() { TKRTKeyboard::ResetKeys(); }
};

void BM_ScriptPollsShortCuts(benchmark::State& state) {
  ShortCutGui gui;
  const std::vector<std::string> texts = ShortCutTexts();
  std::string registration, reads = "var n: Integer; n := 0;";
  for (int i = 0; i < kShortCuts; ++i) {
    const std::string name = "'s" + std::to_string(i) + "'";
    registration += "RegisterGUIShortcut(False, " + name + ", '" + texts[size_t(i)] + "', 'spiDown', 'Empty', " +
                    std::to_string(i) + ");";
    reads += "if IsGUIShortcutPressed(" + name + ") then n := n + 1;";
  }
  reads += "IntRegister7 := n;";
  auto registerAll = bench::CompileOrSkip(state, registration);
  auto program = bench::CompileOrSkip(state, reads);
  if (!registerAll || !program) return;
  registerAll->Run();
  if (gui.root->ShortCutCount() != kShortCuts) state.SkipWithError("not every short-cut registered");
  for (auto _ : state) {
    gui.root->PollShortcuts();
    program->Run();
  }
  if (ScriptRegisters().Int[7] != 1) state.SkipWithError("not one short-cut down");
}
BENCHMARK(BM_ScriptPollsShortCuts)->Unit(benchmark::kMicrosecond);

void BM_DirectPollsShortCuts(benchmark::State& state) {
  ShortCutGui gui;
  const std::vector<std::string> texts = ShortCutTexts();
  std::vector<std::string> names;
  for (int i = 0; i < kShortCuts; ++i) {
    names.push_back("s" + std::to_string(i));
    gui.root->RegisterShortCut(texts[size_t(i)], DefaultShortCutMask, false, i, "Empty", names.back(),
                               TXShortCutMode::spiDown);
  }
  int down = 0;
  for (auto _ : state) {
    gui.root->PollShortcuts();
    down = 0;
    for (const std::string& name : names)
      if (const TXShortCutInfo* s = gui.root->FindShortCut(name); s && s->Down) ++down;
    benchmark::DoNotOptimize(down);
  }
  if (down != 1) state.SkipWithError("not one short-cut down");
}
BENCHMARK(BM_DirectPollsShortCuts)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Marked-up text and list rows

// 64 KB of prose with colour, style and reference tags, a few stray "%"
// and parentheses between them.
std::string MarkedUpText() {
  const char* pieces[] = {
      "%color(info)%", "Hi there, ", "%style(bold)%", "100% sure ",       "%href(maps)%",
      "the maps",      "%h()%",      " (see below) ", "%color(restore)%", "plain words and more plain words. "};
  std::string text;
  for (size_t i = 0; text.size() < 64 * 1024; ++i) text += pieces[i % std::size(pieces)];
  return text;
}

int32_t Pcre2TagCount(platform::TRegExpr& expression, const std::string& text) {
  int32_t count = 0;
  for (bool found = expression.Exec(text, 1); found;
       found = expression.ExecFrom(expression.MatchPos() + expression.MatchLen()))
    ++count;
  return count;
}

void BM_ScriptFormatTagCountData(benchmark::State& state) {
  Gui gui;
  const std::string text = MarkedUpText();
  platform::TRegExpr expression("%([\\w]*?)\\((.*?)\\)%");
  const int32_t expected = Pcre2TagCount(expression, text);
  ScriptRegisters().String[3] = TScriptString(text);
  auto program = bench::CompileOrSkip(
      state, "var c, s, r: Integer; var j: String; IntRegister7 := FormatTagCountData(StringRegister3, c, s, r, j);");
  if (!program) return;
  for (auto _ : state) program->Run();
  if (ScriptRegisters().Int[7] != expected) state.SkipWithError("the counts differ");
  state.counters["tags"] = double(expected);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  program.reset();
  ScriptRegisters().String[3] = TScriptString();
}
BENCHMARK(BM_ScriptFormatTagCountData)->Unit(benchmark::kMicrosecond);

void BM_Pcre2TagExpression(benchmark::State& state) {
  const std::string text = MarkedUpText();
  platform::TRegExpr expression("%([\\w]*?)\\((.*?)\\)%");
  int32_t count = 0;
  for (auto _ : state) {
    count = Pcre2TagCount(expression, text);
    benchmark::DoNotOptimize(count);
  }
  state.counters["tags"] = double(count);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Pcre2TagExpression)->Unit(benchmark::kMicrosecond);

constexpr int kListRows = 10000;

void BM_ScriptListRowsFromActiveNode(benchmark::State& state) {
  Gui gui;
  auto node = std::make_unique<TKRTParserStruct>();
  for (int i = 0; i < kListRows; ++i) {
    auto* child = new TKRTParserStruct(node.get());  // owned by node
    child->Name = "*";
    child->Value = "Map number " + std::to_string(i);
    child->WriteInteger("Tag", i);
  }
  auto* list =
      dynamic_cast<TXGuiListBox*>(gui.root->AddNewElementByClassName("rows", "TXGuiListBox", gui.root->TopLayer(), 0));
  scriptapi::SetActiveParser(node.get());
  auto program = bench::CompileOrSkip(
      state, "SetGUIListBoxItemsFromActiveParser(" + std::to_string(gui.root->ScriptGuiHandle(list)) + ");");
  if (!program) return;
  if (!list) {
    state.SkipWithError("no list box");
    return;
  }
  for (auto _ : state) program->Run();
  if (list->GetCount() != kListRows || list->GetItemTag(kListRows - 1) != kListRows - 1)
    state.SkipWithError("rows missing");
  program.reset();
  scriptapi::SetActiveParser(nullptr);
}
BENCHMARK(BM_ScriptListRowsFromActiveNode)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Screenshots

constexpr int kShotWidth = 1024, kShotHeight = 768;

// The sample project drawn into a 1,024 x 768 offscreen frame through its
// main camera, its save folder in the bench's own folder.
struct ShotGui : Gui {
  TKRTSceneBuffer* buffer = nullptr;
  ShotGui() {
    setenv("XDG_DOCUMENTS_DIR", sample.folder.c_str(), 1);
    ResetSaveDirectoryCache();
    TXViewer& viewer = sample.project->Viewer();
    viewer.SetViewerMode(TXViewerMode::vmMemory);
    viewer.SetWidth(kShotWidth);
    viewer.SetHeight(kShotHeight);
    if (auto* cameras = dynamic_cast<TXCameraList*>(sample.project->CameraList())) viewer.SetCamera(cameras->Camera());
    viewer.Render();
    buffer = viewer.Buffer();
  }
  ~ShotGui() { ResetSaveDirectoryCache(); }
};

void BM_ScriptSnapShot(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  ShotGui gui;
  auto program = bench::CompileOrSkip(state, "CreateSnapShotExt(True, 'bench.bmp', 0, 0);");
  if (!program || !gui.buffer) {
    state.SkipWithError("no program or no frame");
    return;
  }
  for (auto _ : state) program->Run();
  const std::string file = GetSaveDirectory() + "bench.bmp";
  std::FILE* f = std::fopen(file.c_str(), "rb");
  long size = 0;
  if (f) {
    std::fseek(f, 0, SEEK_END);
    size = std::ftell(f);
    std::fclose(f);
  }
  if (size != 54 + long(kShotWidth) * kShotHeight * 4) state.SkipWithError("the screenshot is not the frame");
  program.reset();
}
BENCHMARK(BM_ScriptSnapShot)->Unit(benchmark::kMillisecond);

// The same frame drawn, read with glReadPixels and its bytes written as
// they are.
void BM_ReadPixelsRawWrite(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  ShotGui gui;
  if (!gui.buffer || !gui.buffer->RenderingContext()) {
    state.SkipWithError("no frame");
    return;
  }
  std::vector<uint8_t> pixels(size_t(kShotWidth) * kShotHeight * 4);
  const std::string file = GetSaveDirectory() + "raw.bin";
  for (auto _ : state) {
    gui.sample.project->Viewer().Render();
    TKRTContext* context = gui.buffer->RenderingContext();
    context->MakeCurrent();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kShotWidth, kShotHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    context->ReleaseCurrent();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(pixels.data(), 1, pixels.size(), f);
      std::fclose(f);
    }
  }
}
BENCHMARK(BM_ReadPixelsRawWrite)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Group marks and HUD panels

constexpr int kMarkedGroups = 200, kHudGroups = 500;

// One player's 500 groups without members, spread in front of the HUD
// view (a tenth behind it, held at the view border), each followed by an
// item of a HUD collection in the top layer; the overlay holds the marks
// of the first 200 from an earlier frame.
struct GroupDisplays : Gui {
  TXGroupDataViewer* viewer = nullptr;
  TXGroupHUDCollection* hud = nullptr;
  TXGroups* groups = nullptr;
  int32_t playerHandle = 0;
  const TXHUDView view = bench::HudViewFrom(0, false);
  GroupDisplays() {
    TXPlayer* player = sample.AddPlayer("Marshal", "Men");
    playerHandle = player->ScriptId.Handle();
    groups = &player->Groups();
    viewer = dynamic_cast<TXGroupDataViewer*>(sample.project->RenderTree().GroupDataViewer());
    hud = dynamic_cast<TXGroupHUDCollection*>(
        root->AddNewElementByClassName("groups", "TXGroupHUDCollection", root->TopLayer(), 0));
    if (!viewer || !hud) return;
    hud->SetLogicWidth(1024);
    hud->SetLogicHeight(768);
    uint32_t key = 12345;
    auto next = [&key] {
      key = key * 1664525u + 1013904223u;
      return float(key >> 8) / float(1u << 24);
    };
    for (int i = 0; i < kHudGroups; ++i) {
      TXGroup* group = groups->Add();
      if (!group) return;
      const float z = i % 10 == 9 ? 2 + next() * 10 : -5 - next() * 90;
      group->CentralPosition = {next() * 120 - 60, 0, z};
      TXGroupHUDItem* item = hud->AddGroup(group);
      item->SetLogicWidth(64);
      item->SetLogicHeight(24);
    }
    Frame(false);
  }
  bool Ready() const { return viewer && hud && groups->GetCount() == kHudGroups; }
  // The marks rebuilt in C++ (unless a state did it), then the overlay's
  // pass and the placement.
  void Frame(bool marked) {
    if (!marked) {
      TXGroupDataViewerCollection& marks = viewer->GroupDataViewerCollection();
      marks.Clear();
      for (int i = 0; i < kMarkedGroups; ++i) marks.Add()->SetGroup(groups->GetGroup(i));
    }
    viewer->UpdateActiveMarkers();
    hud->UpdateItems(view);
  }
};

void BM_ScriptRebuildsGroupMarks(benchmark::State& state) {
  GroupDisplays gui;
  if (!gui.Ready()) {
    state.SkipWithError("no group displays");
    return;
  }
  auto program = bench::CompileOrSkip(state, "var i: Integer; GUIClearGroupDataViewer(); for i := 0 to " +
                                                 std::to_string(kMarkedGroups - 1) +
                                                 " do GUIAddGroupDataViewer(GetGRHandleByPlayerHandleByIndex(" +
                                                 std::to_string(gui.playerHandle) + ", i));");
  if (!program) return;
  for (auto _ : state) {
    program->Run();
    gui.Frame(true);
  }
  if (gui.viewer->GroupDataViewerCollection().Count() != kMarkedGroups ||
      gui.viewer->ActiveCollection().Count() != kMarkedGroups)
    state.SkipWithError("not every group marked");
  program.reset();
}
BENCHMARK(BM_ScriptRebuildsGroupMarks)->Unit(benchmark::kMicrosecond);

void BM_DirectRebuildsGroupMarks(benchmark::State& state) {
  GroupDisplays gui;
  if (!gui.Ready()) {
    state.SkipWithError("no group displays");
    return;
  }
  for (auto _ : state) gui.Frame(false);
  if (gui.viewer->ActiveCollection().Count() != kMarkedGroups) state.SkipWithError("not every group marked");
}
BENCHMARK(BM_DirectRebuildsGroupMarks)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Blinking minimap markers

// One frame step of the minimap with `markers` markers made and set
// blinking by a script (for longer than the bench runs).
void BM_MiniMapBlinkingMarkers(benchmark::State& state) {
  Gui gui;
  auto* miniMap = dynamic_cast<TXMiniMap*>(gui.root->MiniMap());
  if (!miniMap) {
    state.SkipWithError("no minimap");
    return;
  }
  auto program = bench::CompileOrSkip(
      state,
      "var i, m: Integer; GUIMiniMapPrimitivesClear(); for i := 1 to " + std::to_string(state.range(0)) +
          " do begin m := CreateGUIMiniMapPrimitive('Men'); SetGUIMiniMapPrimitivePosition(m, i mod 32, i div 32);"
          " SetGUIMiniMapPrimitiveBlink(m, 0.25, 1000000000); end;");
  if (!program) return;
  program->Run();
  if (miniMap->GetPrimitiveCount() != state.range(0)) state.SkipWithError("not every marker made");
  // The image counts as current: only the markers and the sprite step.
  miniMap->Changed = true;
  TKRTProgressTimes times{0.016, 0.0};
  for (auto _ : state) {
    times.NewTime += times.DeltaTime;
    miniMap->ProgressFrame(times);
  }
  program.reset();
}
BENCHMARK(BM_MiniMapBlinkingMarkers)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
