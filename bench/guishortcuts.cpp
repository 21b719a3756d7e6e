// One frame's short-cut evaluation of the GUI root with 200 registered
// short-cuts (letters, digits and function keys under Ctrl, Alt and Shift
// masks, none of them held, so no state runs), against a plain loop
// testing the same keys and shift masks against the key table.
// Target: under 20 microseconds a frame, within 3x of the plain loop.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gui/guiclasses.h"
#include "gui/root/basecontrol.h"
#include "scene/tree/scene.h"
#include "scene/viewers/keyboard.h"

namespace {

using namespace engine;

// The 200 short-cut texts: 40 keys under five modifier sets.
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

void PollShortcuts(benchmark::State& state) {
  RegisterGuiClasses();
  TKRTScene scene;
  auto* root = scene.ObjectRoot().CreateChild<TXBaseControl>();
  root->SetGuiRoot(root);
  root->StateMachine().AddScriptState("Empty", "");
  const std::vector<std::string> texts = ShortCutTexts();
  for (size_t i = 0; i < texts.size(); ++i)
    root->RegisterShortCut(texts[i], DefaultShortCutMask, false, int32_t(i), "Empty", "s" + std::to_string(i),
                           TXShortCutMode::spiDown);
  if (root->ShortCutCount() != 200) state.SkipWithError("not 200 short-cuts");
  TKRTKeyboard::ResetKeys();
  TKRTKeyboard::KeyDown(17);  // Ctrl held, no key with it
  for (auto _ : state) root->PollShortcuts();
  TKRTKeyboard::ResetKeys();
}
BENCHMARK(PollShortcuts)->Unit(benchmark::kMicrosecond);

void PlainLoop(benchmark::State& state) {
  struct Entry {
    int32_t key;
    uint8_t shift, excluded;
    bool down;
  };
  std::vector<Entry> entries;
  for (const std::string& text : ShortCutTexts()) {
    uint8_t shift = 0, mask = 0;
    int32_t key = 0, maskKey = 0;
    TKRTKeyboard::ParseShortCut(text, shift, key);
    TKRTKeyboard::ParseShortCut(DefaultShortCutMask, mask, maskKey);
    entries.push_back({key, shift, uint8_t(mask & ~shift), false});
  }
  TKRTKeyboard::ResetKeys();
  TKRTKeyboard::KeyDown(17);
  for (auto _ : state) {
    const uint8_t shift = TKRTKeyboard::GetModifierFlags();
    for (size_t i = entries.size(); i-- > 0;) {
      Entry& e = entries[i];
      e.down = TKRTKeyboard::IsKeyPressed(e.key) && (shift & e.shift) == e.shift && !(shift & e.excluded);
    }
    benchmark::DoNotOptimize(entries.data());
  }
  TKRTKeyboard::ResetKeys();
}
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
