// The tree family ("RegisterParserFunctions"): scripts keep structured data
// of their own in trees of the engine's tree format, reach the trees engine
// objects own (the map's, the user profile's, the record manager's and the
// trees attached to state machines' variable stacks), walk and edit nodes,
// read and write typed values, copy trees and load and save them as files.
//
// Most rows act on the active parser, the node the host keeps selected for
// every script (TXDMScript::CurrentParser); the others take a node handle.
// A node gets its handle when a script is first handed it; the handle is
// withdrawn when the node is freed, and a freed node that was the active
// parser (or held it in its subtree) leaves none selected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/scripthost.h"
#include "scriptapi/frame/rows.h"

namespace engine::scriptapi {

// Bases of the topics' blocks of the family's 85 places (size in the
// comment).
namespace parser_order {
inline constexpr int16_t Trees = 0;       // named trees and selection (29)
inline constexpr int16_t Files = 29;      // copying and files (9)
inline constexpr int16_t Values = 38;     // values by key and by index (35)
inline constexpr int16_t Structure = 73;  // counts, names, searches, parents (12)
}  // namespace parser_order

TApiTable ParserTreeRows();
TApiTable ParserCountRows();
TApiTable ParserValueRows();
std::vector<TApiTable> ParserTables();
// Installs the watch that withdraws node handles as nodes are freed; run
// when a host registers the family.
void WatchParserNodes(TXDMScript& host);

// The node a handle denotes; none for anything else.
TKRTParserStruct* ByParserHandle(int32_t handle);
// The node's handle, given out now when it has none (0 for none).
int32_t ParserHandle(TKRTParserStruct* node);
// The host's active parser (none possible), and making a node active: the
// result is its handle, 0 for none.
TKRTParserStruct* ActiveParser();
int32_t SetActiveParser(TKRTParserStruct* node);

// Routines the rows stand on, for C++ callers as well (the configuration
// dialog fills its lists through them).
int32_t ParserCreate(const std::string& name);
void ParserFreeByHandle(int32_t handle);
int32_t ParserSelectByHandle(int32_t handle);
int32_t ParserSelectByHandleByIndex(int32_t handle, int32_t index);
std::string ParserGetValueByKey(const std::string& key);
int32_t ParserGetIntValueByKey(const std::string& key);
int32_t ParserGetCountByHandle(int32_t handle);

// Target's children become a copy of source's (the tree merge: equal names
// other than "*" end up as one). Source may be target itself, its ancestor
// or descendant: it is then read from a snapshot taken first.
void CopyTreeChildren(TKRTParserStruct& target, const TKRTParserStruct& source);

}  // namespace engine::scriptapi
