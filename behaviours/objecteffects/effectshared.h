// What the object effects share besides the render override: the deferred
// keys and the end reactions of the timed effects (the stored form of the
// game object whose states an effect runs is TXGameObjectRecord's).
//
// Sections: deferred keys | end reactions
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/tree/propertytable.h"

namespace engine {

class TKRTObjectEffect;
class TKRTParserStruct;
class TVirtualReader;
class TVirtualWriter;
class TXGameObject;

// ---------------------------------------------------------------------------
// Deferred keys: "RenderDeferred" and "Deferred" both name the effect's
// Deferred flag.

template <class E>
std::vector<TPropertyRow<E>> DeferredKeyRows() {
  using P = TPropertyRows<E>;
  const auto get = [](const E& e) { return e.Deferred(); };
  const auto set = [](E& e, bool v) { e.SetDeferred(v); };
  return {P::Bool("RenderDeferred", get, set), P::Bool("Deferred", get, set)};
}
// A tree node's "RenderDeferred" when it holds one, else its "Deferred",
// each with the current value as default, set through SetDeferred.
void ReadDeferredKeys(TKRTObjectEffect& effect, const TKRTParserStruct& node);

// ---------------------------------------------------------------------------
// End reactions: the owner hidden, then (while a project runs) the effect
// and the owner queued on its space partition's destroy list. Switching
// the effect off is the caller's part.

void RunEndReactions(TKRTObjectEffect& effect, bool invisible, bool freeEffect, bool freeOwner);

}  // namespace engine
