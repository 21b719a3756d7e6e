// The script API benches call a game-object row's routine directly, as the
// compiled scripts call it, to weigh the script run against the plain call.
#pragma once

#include <string>
#include <string_view>

#include "scriptapi/scriptapi.h"

namespace engine::bench {

// The routine of the game-object family's row with that name, as F; none
// when no row has it.
template <class F>
F GameObjectRoutine(std::string_view name) {
  for (const scriptapi::TApiRow* row : scriptapi::FamilyRows(scriptapi::ScriptApiFamilies()[2])) {
    std::string_view text = row->Declaration;
    if (text.find(std::string(name) + "(") != std::string_view::npos) return reinterpret_cast<F>(row->Routine);
  }
  return nullptr;
}

}  // namespace engine::bench
