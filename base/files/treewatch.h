// Watching tree nodes as they are freed: a layer above the tree (the
// script API, which hands out node handles and keeps one node selected)
// installs one hook, called with every node as it is freed, before its
// subtree goes. Main thread only.
#pragma once

namespace engine {

class TKRTParserStruct;

using TParserNodeFreedHook = void (*)(TKRTParserStruct* node);
// None (the default) calls nothing.
void SetParserNodeFreedHook(TParserNodeFreedHook hook);

}  // namespace engine
