// Trees from scripts: node handles and the active parser, named trees below
// the host's root, the trees engine objects own and those attached to state
// machines, copies between trees, files, and the structure queries.
//
// Sections: handles and the active parser | named trees | attached trees |
// copies | files | structure | rows
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "base/files/convert.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/treewatch.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "platform/paths.h"
#include "project/map/map.h"
#include "project/project.h"
#include "project/userprofile.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/parser/parser.h"

namespace engine::scriptapi {

// ---------------------------------------------------------------------------
// Handles and the active parser

namespace parser_trees {
namespace {

// Every freed node: its handle is withdrawn, and it stops being the active
// parser.
void NodeFreed(TKRTParserStruct* node) {
  ScriptHandles().Unregister(node);
  if (DMScriptInstanceExists() && DMScriptInstance().CurrentParser == node) DMScriptInstance().CurrentParser = nullptr;
}

}  // namespace
}  // namespace parser_trees

void WatchParserNodes(TXDMScript& host) {
  SetParserNodeFreedHook(&parser_trees::NodeFreed);
  // Trees that outlive the handle registry at program end (statics made
  // before it) must not reach it: the watch ends before the registry does.
  static const bool unwatchAtExit = std::atexit([] { SetParserNodeFreedHook(nullptr); }) == 0;
  (void)unwatchAtExit;
  // The root is a new host's first active parser. (The host is being made:
  // only the one given is reachable.)
  host.CurrentParser = host.ParserRoot.get();
}

TKRTParserStruct* ByParserHandle(int32_t handle) { return ByHandle<TKRTParserStruct>(handle); }

int32_t ParserHandle(TKRTParserStruct* node) { return node ? ScriptHandles().Register(node) : 0; }

TKRTParserStruct* ActiveParser() { return DMScriptInstance().CurrentParser; }

int32_t SetActiveParser(TKRTParserStruct* node) {
  const int32_t handle = ParserHandle(node);
  DMScriptInstance().CurrentParser = handle ? node : nullptr;
  return handle;
}

namespace parser_trees {
namespace {

TKRTParserStruct* Root() { return DMScriptInstance().ParserRoot.get(); }

// The named tree at a dotted path below the root; none for an empty name.
TKRTParserStruct* Named(TScriptStringRef name) { return name.Length() > 0 ? Root()->FindPath(name.view()) : nullptr; }

// Runs body on the active parser; the default without one.
template <class R, class F>
R OnActive(F&& body, int32_t stated = 0) noexcept {
  return Act<R>(ActiveParser(), std::forward<F>(body), stated);
}
template <class R, class F>
R OnNode(int32_t handle, F&& body, int32_t stated = 0) noexcept {
  return Act<R>(ByParserHandle(handle), std::forward<F>(body), stated);
}
// Selects what body finds (none when it fails) and answers its handle.
template <class F>
int32_t Select(F&& find) noexcept {
  return SetActiveParser(NativeGuard<TKRTParserStruct*>("script API", std::forward<F>(find)));
}

// Frees a node that a parent holds; a top node is its owner's (the host's
// root, the map's, the profile's and the record manager's trees, a tree
// attached to a variable stack, a document's section) and stays.
void FreeHeldNode(TKRTParserStruct* node) {
  if (node && node->Parent()) delete node;
}

}  // namespace
}  // namespace parser_trees

// ---------------------------------------------------------------------------
// Named trees

int32_t ParserCreate(const std::string& name) {
  return parser_trees::Select([&]() -> TKRTParserStruct* {
    if (name.empty()) return nullptr;
    TKRTParserStruct* node = parser_trees::Root()->ForcePath(name);
    node->Clear();
    return node;
  });
}
void ParserFreeByHandle(int32_t handle) { parser_trees::FreeHeldNode(ByParserHandle(handle)); }
int32_t ParserSelectByHandle(int32_t handle) { return SetActiveParser(ByParserHandle(handle)); }
int32_t ParserSelectByHandleByIndex(int32_t handle, int32_t index) {
  TKRTParserStruct* node = ByParserHandle(handle);
  return SetActiveParser(node && index >= 0 && index < node->ChildCount() ? node->GetChild(index) : nullptr);
}
int32_t ParserGetCountByHandle(int32_t handle) {
  TKRTParserStruct* node = ByParserHandle(handle);
  return node ? node->ChildCount() : 0;
}

namespace parser_trees {
namespace {

int32_t Create(TScriptStringRef name) { return ParserCreate(name.str()); }
void ClearByHandle(int32_t handle) {
  OnNode<void>(handle, [](TKRTParserStruct& n) { n.Clear(); });
}
void Free(TScriptStringRef name) { FreeHeldNode(Named(name)); }
void FreeAll() {
  Root()->Clear();
  DMScriptInstance().CurrentParser = nullptr;
}
int32_t SelectMap() {
  return Select([] { return BoundProject() ? &BoundProject()->Map().InfoStruct() : nullptr; });
}
int32_t SelectUser() {
  return Select([] { return BoundProject() ? &BoundProject()->UserProfile().UserTree() : nullptr; });
}
int32_t SelectRecordManager() {
  return Select([]() -> TKRTParserStruct* {
    TXRecordManager* recorder = BoundRecordManager();
    return recorder ? &recorder->RecordParser() : nullptr;
  });
}
int32_t SelectByKey(TScriptStringRef name) {
  return Select([&] { return Named(name); });
}
int32_t SelectByHandleRow(int32_t handle) { return ParserSelectByHandle(handle); }
int32_t SelectByHandleByKey(int32_t handle, TScriptStringRef key) {
  return Select([&]() -> TKRTParserStruct* {
    TKRTParserStruct* node = ByParserHandle(handle);
    return node ? node->FindPath(key.view()) : nullptr;
  });
}
int32_t SelectByHandleByIndexRow(int32_t handle, int32_t index) { return ParserSelectByHandleByIndex(handle, index); }
int32_t AddChildByIndex(int32_t handle, TScriptStringRef child) {
  return Select([&]() -> TKRTParserStruct* {
    TKRTParserStruct* node = ByParserHandle(handle);
    return node ? node->ForcePath(child.view()) : nullptr;
  });
}
int32_t ActiveHandle() {
  TKRTParserStruct* active = ActiveParser();
  return active ? ParserHandle(active) : 0;
}

// ---------------------------------------------------------------------------
// Attached trees: the variable stacks' own trees

TXStateMachine* GameObjectMachine(int32_t handle) {
  TXGameObject* object = CheckGameObjectHandle(handle);
  return object ? object->GetStateMachine() : nullptr;
}
TXStateMachine* GroupMachine(int32_t handle) {
  TXGroup* group = ResolveGroupHandle(handle);
  return group ? group->GetStateMachine() : nullptr;
}
TXStateMachine* PlayerMachine(int32_t handle) {
  TXPlayer* player = CheckPlayerHandle(handle);
  return player ? &player->GlobalStateMachine() : nullptr;
}
TXStateMachine* RunningMachine() { return DMScriptInstance().CurrentStateMachine; }

// The machine's attached tree made active; created when create is set.
int32_t SelectAttached(TXStateMachine* machine, bool create) {
  return Select([&]() -> TKRTParserStruct* {
    if (!machine) return nullptr;
    return create ? machine->Variables->GetParser() : machine->Variables->Parser();
  });
}
void FreeAttached(TXStateMachine* machine) {
  if (machine) machine->Variables->FreeParser();
}

int32_t SelectCurrentMachine() { return SelectAttached(RunningMachine(), false); }
int32_t SelectGameObject(int32_t handle) { return SelectAttached(GameObjectMachine(handle), false); }
int32_t SelectGroup(int32_t handle) { return SelectAttached(GroupMachine(handle), false); }
int32_t SelectPlayer(int32_t handle) { return SelectAttached(PlayerMachine(handle), false); }
int32_t CreateCurrentMachine() { return SelectAttached(RunningMachine(), true); }
int32_t CreateGameObject(int32_t handle) { return SelectAttached(GameObjectMachine(handle), true); }
// A group's tree starts empty every time it is asked for.
int32_t CreateGroup(int32_t handle) {
  const int32_t result = SelectAttached(GroupMachine(handle), true);
  if (TKRTParserStruct* active = result ? ActiveParser() : nullptr) active->Clear();
  return result;
}
int32_t CreatePlayer(int32_t handle) { return SelectAttached(PlayerMachine(handle), true); }
void FreeCurrentMachine() { FreeAttached(RunningMachine()); }
void FreeGameObject(int32_t handle) { FreeAttached(GameObjectMachine(handle)); }
void FreeGroup(int32_t handle) { FreeAttached(GroupMachine(handle)); }
void FreePlayer(int32_t handle) { FreeAttached(PlayerMachine(handle)); }
int32_t SelectMachine(int32_t handle) { return SelectAttached(CheckStateMachineHandle(handle), false); }
int32_t CreateMachine(int32_t handle) { return SelectAttached(CheckStateMachineHandle(handle), true); }
void FreeMachine(int32_t handle) { FreeAttached(CheckStateMachineHandle(handle)); }

}  // namespace
}  // namespace parser_trees

// ---------------------------------------------------------------------------
// Copies

namespace parser_trees {
namespace {
bool AncestorOrSelf(const TKRTParserStruct* a, const TKRTParserStruct* b) {
  for (const TKRTParserStruct* n = b; n; n = n->Parent())
    if (n == a) return true;
  return false;
}
}  // namespace
}  // namespace parser_trees

void CopyTreeChildren(TKRTParserStruct& target, const TKRTParserStruct& source) {
  // Clearing the target frees the source when it lies below it, and the
  // merge would read the target's own new children when the source lies
  // above it: related nodes are copied from a snapshot.
  if (parser_trees::AncestorOrSelf(&target, &source) || parser_trees::AncestorOrSelf(&source, &target)) {
    TKRTParserStruct snapshot;
    snapshot.MergeTree(&source, true);
    target.Clear();
    target.MergeTree(&snapshot, true);
    return;
  }
  target.Clear();
  target.MergeTree(&source, true);
}

namespace parser_trees {
namespace {

bool CopyFromKey(TScriptStringRef name) {
  return OnActive<bool>([&](TKRTParserStruct& active) {
    const TKRTParserStruct* source = Named(name);
    if (!source) return false;
    CopyTreeChildren(active, *source);
    return true;
  });
}
bool CopyToKey(TScriptStringRef name) {
  return OnActive<bool>([&](TKRTParserStruct& active) {
    TKRTParserStruct* target = Named(name);
    if (!target) return false;
    CopyTreeChildren(*target, active);
    return true;
  });
}
bool CopyFromHandle(int32_t handle) {
  return OnActive<bool>([&](TKRTParserStruct& active) {
    const TKRTParserStruct* source = ByParserHandle(handle);
    if (!source) return false;
    CopyTreeChildren(active, *source);
    return true;
  });
}
bool CopyToHandle(int32_t handle) {
  return OnActive<bool>([&](TKRTParserStruct& active) {
    TKRTParserStruct* target = ByParserHandle(handle);
    if (!target) return false;
    CopyTreeChildren(*target, active);
    return true;
  });
}

// ---------------------------------------------------------------------------
// Files: written only inside the save folder, read from the save folder or
// the game's data tree; other names are refused (one log line) and act as
// a file that cannot be made or found.

// The node's children as the first section of a text file. False when the
// file could not be written.
bool SaveNode(const TKRTParserStruct& node, TScriptStringRef fileName) {
  const std::string name = ScriptWriteFileName(fileName.str());
  if (name.empty()) return false;
  TKRTParserEx document;
  document.AddSection()->MergeTree(&node, true);
  return document.SaveToFile(name);
}

// The node is cleared, then takes the children of the file's first section.
bool LoadNode(TKRTParserStruct& node, TScriptStringRef fileName) {
  node.Clear();
  const std::string name = ScriptReadFileName(fileName.str());
  if (name.empty() || !FileStreamExists(name)) return false;
  TKRTParserEx document;
  if (!document.LoadFromFile(name)) return false;
  if (document.SectionCount() > 0) node.MergeTree(document.GetSection(0), true);
  return true;
}

bool SaveActive(TScriptStringRef fileName) {
  return OnActive<bool>([&](TKRTParserStruct& n) { return SaveNode(n, fileName); });
}
bool LoadActive(TScriptStringRef fileName) {
  return OnActive<bool>([&](TKRTParserStruct& n) { return LoadNode(n, fileName); });
}
bool SaveByHandle(int32_t handle, TScriptStringRef fileName) {
  return OnNode<bool>(handle, [&](TKRTParserStruct& n) { return SaveNode(n, fileName); });
}
bool LoadByHandle(int32_t handle, TScriptStringRef fileName) {
  return OnNode<bool>(handle, [&](TKRTParserStruct& n) { return LoadNode(n, fileName); });
}

// The files matching a pattern ("saves\*.map") in that folder of the save
// folder, then of the game folder (disk only, names listed once), as
// children "0", "1", ... of the active parser. False when no entry at all
// matched (folders count as entries but are not listed).
bool FilesInRoot(TScriptStringRef pattern) {
  return OnActive<bool>([&](TKRTParserStruct& active) {
    active.Clear();
    const std::string text = pattern.str();
    if (!IsRelativeInsideName(text)) {
      LogError("Script file pattern refused: " + text);
      return false;
    }
    const std::string folder = platform::SlashPath(ExtractFilePath(text));
    const std::string mask = ExtractFileName(text);
    // A Windows search lists "." and ".." too: they are folders, so only
    // count as found.
    bool found = MatchesMask(".", mask) || MatchesMask("..", mask);
    TStringList names;
    for (const std::string& base : {platform::SlashPath(GetSaveDirectory()), std::string()}) {
      const std::string path = platform::ResolvePath(base + (folder.empty() ? "." : folder));
      std::error_code error;
      std::filesystem::directory_iterator it(path, error), end;
      if (error) continue;
      for (; it != end; it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (!MatchesMask(name, mask)) continue;
        found = true;
        if (it->is_directory(error) || names.IndexOf(name) >= 0) continue;
        names.Add(name);
      }
    }
    for (int i = 0; i < names.Count(); ++i) active.ForcePath(std::to_string(active.ChildCount()))->Value = names[i];
    return found;
  });
}

// ---------------------------------------------------------------------------
// Structure

int32_t CountByKey(TScriptStringRef key) {
  return OnActive<int32_t>([&](TKRTParserStruct& n) {
    const TKRTParserStruct* at = n.FindPath(key.view());
    return at ? at->ChildCount() : 0;
  });
}
int32_t CountByIndex(int32_t index) {
  return OnActive<int32_t>(
      [&](TKRTParserStruct& n) { return index >= 0 && index < n.ChildCount() ? n.GetChild(index)->ChildCount() : 0; });
}
void KeyName(TScriptString* result, int32_t handle) {
  ActText(result, ByParserHandle(handle), [](TKRTParserStruct& n) { return n.Name; });
}
void KeyAtIndex(TScriptString* result, int32_t handle, int32_t index) {
  ActText(result, ByParserHandle(handle), [&](TKRTParserStruct& n) {
    return index >= 0 && index < n.ChildCount() ? n.GetChild(index)->Name : std::string();
  });
}
// The dotted path from the tree's top node, whose own name is left out.
void FullKeyName(TScriptString* result, int32_t handle) {
  ActText(result, ByParserHandle(handle), [](TKRTParserStruct& n) { return n.GetPathName(); });
}
int32_t MaxIntName(int32_t handle) {
  return OnNode<int32_t>(
      handle,
      [](TKRTParserStruct& n) {
        int32_t best = -1;
        for (int i = n.ChildCount() - 1; i >= 0; --i) {
          int64_t value = -1;
          if (!ParseInteger(n.GetChild(i)->Name, INT32_MIN, INT32_MAX, value)) value = -1;
          best = std::max(best, int32_t(value));
        }
        return best;
      },
      -1);
}

// The text at key below a child as ParserGetValueByKey reads it.
std::string TextAt(const TKRTParserStruct& child, std::string_view key) {
  const TKRTParserStruct* at = child.FindPath(key);
  return at ? at->Value : std::string();
}
// Children are scanned from the last: the highest matching index wins.
int32_t FindEqual(TScriptStringRef key, TScriptStringRef value) {
  return OnActive<int32_t>(
      [&](TKRTParserStruct& n) {
        for (int i = n.ChildCount() - 1; i >= 0; --i)
          if (SameText(TextAt(*n.GetChild(i), key.view()), value.view())) return i;
        return -1;
      },
      -1);
}
int32_t FindNotEqual(TScriptStringRef key, TScriptStringRef value) {
  return OnActive<int32_t>(
      [&](TKRTParserStruct& n) {
        for (int i = n.ChildCount() - 1; i >= 0; --i) {
          const std::string text = TextAt(*n.GetChild(i), key.view());
          if (!text.empty() && !SameText(text, value.view())) return i;
        }
        return -1;
      },
      -1);
}
int32_t IndexOf(int32_t handle) {
  return OnNode<int32_t>(
      handle, [](TKRTParserStruct& n) { return n.Parent() ? n.Parent()->IndexOfChild(&n) : -1; }, -1);
}
int32_t Parent(int32_t handle) {
  return OnNode<int32_t>(handle, [](TKRTParserStruct& n) { return ParserHandle(n.Parent()); });
}
bool ValueExists(int32_t handle, TScriptStringRef key) {
  return OnNode<bool>(handle, [&](TKRTParserStruct& n) { return n.HasPath(key.view()); });
}

// ---------------------------------------------------------------------------
// Rows

const auto kTreeRows = Places<parser_order::Trees + 1>({
    Row<&Create>(" function ParserCreate(const aParser: String):Integer"),
    Row<&ClearByHandle>("procedure ParserClearByHandle(const aParser: Integer)", HandleArg(THandleKind::ParserNode)),
    Row<&Free>("procedure ParserFree(const aParser: String)"),
    Row<&ParserFreeByHandle>("procedure ParserFreeByHandle(const aParser: Integer)",
                             HandleArg(THandleKind::ParserNode)),
    Row<&FreeAll>("procedure ParserFreeAll"),
    Row<&SelectMap>(" function ParserSelectMap: Integer"),
    Row<&SelectUser>(" function ParserSelectUser: Integer"),
    Row<&SelectRecordManager>(" function ParserSelectRecordManager: Integer"),
    Row<&SelectCurrentMachine>(" function ParserSelectCurrentStateMachine: Integer"),
    Row<&SelectGameObject>(" function ParserSelectGameObject(const GOHandle : Integer): Integer",
                           HandleArg(THandleKind::GameObject)),
    Row<&SelectGroup>(" function ParserSelectGroup(const GRHandle : Integer): Integer", HandleArg(THandleKind::Group)),
    Row<&SelectPlayer>(" function ParserSelectPlayer(const PlHandle: Integer): Integer",
                       HandleArg(THandleKind::Player)),
    Row<&CreateCurrentMachine>(" function ParserCreateCurrentStateMachine: Integer"),
    Row<&CreateGameObject>(" function ParserCreateGameObject(const GOHandle : Integer): Integer",
                           HandleArg(THandleKind::GameObject)),
    Row<&CreateGroup>(" function ParserCreateGroup(const GRHandle : Integer): Integer", HandleArg(THandleKind::Group)),
    Row<&CreatePlayer>(" function ParserCreatePlayer(const PlHandle: Integer): Integer",
                       HandleArg(THandleKind::Player)),
    Row<&FreeCurrentMachine>("procedure ParserFreeCurrentStateMachine"),
    Row<&FreeGameObject>("procedure ParserFreeGameObject(const GOHandle : Integer)",
                         HandleArg(THandleKind::GameObject)),
    Row<&FreeGroup>("procedure ParserFreeGroup(const GRHandle : Integer)", HandleArg(THandleKind::Group)),
    Row<&FreePlayer>("procedure ParserFreePlayer(const PlHandle: Integer)", HandleArg(THandleKind::Player)),
    Row<&SelectMachine>(" function ParserSelectStateMachineByHandle(const handle : Integer) : Integer",
                        HandleArg(THandleKind::StateMachine)),
    Row<&CreateMachine>(" function ParserCreateStateMachineByHandle(const handle : Integer) : Integer",
                        HandleArg(THandleKind::StateMachine)),
    Row<&FreeMachine>("procedure ParserFreeStateMachineByHandle(const handle : Integer)",
                      HandleArg(THandleKind::StateMachine)),
    Row<&SelectByKey>(" function ParserSelectByKey(const aParser: String):Integer"),
    Row<&SelectByHandleRow>(" function ParserSelectByHandle(const aParser: Integer):Integer",
                            HandleArg(THandleKind::ParserNode)),
    Row<&SelectByHandleByKey>(" function ParserSelectByHandleByKey(const aParser: Integer; const aKey: String):Integer",
                              HandleArg(THandleKind::ParserNode)),
    Row<&SelectByHandleByIndexRow>(
        " function ParserSelectByHandleByIndex(const aParser: Integer; Index: Integer):Integer",
        HandleArg(THandleKind::ParserNode)),
    Row<&AddChildByIndex>(" function ParserAddChildByIndex(aParser: Integer; const aChild: String): Integer",
                          HandleArg(THandleKind::ParserNode)),
    Row<&ActiveHandle>(" function ParserGetActiveParserHandle: Integer"),

    Row<&CopyFromKey>(" function ParserCopyFromByKey(const aParser: String):Boolean"),
    Row<&CopyToKey>(" function ParserCopyToByKey(const aParser: String):Boolean"),
    Row<&CopyFromHandle>(" function ParserCopyFromByHandle(const aParser: Integer):Boolean",
                         HandleArg(THandleKind::ParserNode)),
    Row<&CopyToHandle>(" function ParserCopyToByHandle(const aParser: Integer):Boolean",
                       HandleArg(THandleKind::ParserNode)),
    Row<&SaveActive>(" function ParserSaveToFile(const aFileName: String): Boolean"),
    Row<&LoadActive>(" function ParserLoadFromFile(const aFileName: String): Boolean"),
    Row<&SaveByHandle>(" function ParserSaveToFileByHandle(const parser : Integer; const fileName: String): Boolean",
                       HandleArg(THandleKind::ParserNode)),
    Row<&LoadByHandle>(" function ParserLoadFromFileByHandle(const parser : Integer; const fileName: String): Boolean",
                       HandleArg(THandleKind::ParserNode)),
    Row<&FilesInRoot>(" function ParserGetFilesInRoot(const aRoot: String): Boolean"),
});

const auto kCountRows = Places<parser_order::Structure + 1>({

    Row<&ParserGetCountByHandle>(" function ParserGetCountByHandle(Handle: Integer): Integer",
                                 HandleArg(THandleKind::ParserNode)),
    Row<&CountByKey>(" function ParserGetCountByKey(const aKey: String): Integer"),
    Row<&CountByIndex>(" function ParserGetCountByIndex(Index: Integer): Integer"),
    Row<&KeyName>(" function ParserGetKeyName(aParser: Integer): String", HandleArg(THandleKind::ParserNode)),
    Row<&KeyAtIndex>(" function ParserGetKeyIndex(aParser: Integer; aIndex: Integer): String",
                     HandleArg(THandleKind::ParserNode)),
    Row<&FullKeyName>(" function ParserGetFullKeyName(aParser: Integer): String", HandleArg(THandleKind::ParserNode)),
    Row<&MaxIntName>(" function ParserGetMaxIntNameOfKey(aParser: Integer): Integer",
                     HandleArg(THandleKind::ParserNode, -1, TVarsOnFailure::Left)),
    Row<&FindEqual>(" function ParserFindChildIndexByEqualChildKey(const aKey: String; const aValue: String):Integer"),
    Row<&FindNotEqual>(
        " function ParserFindChildIndexByNotEqualChildKey(const aKey: String; const aValue: String):Integer"),
    Row<&IndexOf>(" function ParserGetIndexOf(aParser: Integer): Integer",
                  HandleArg(THandleKind::ParserNode, -1, TVarsOnFailure::Left)),
    Row<&Parent>(" function ParserGetParent(aParser: Integer): Integer", HandleArg(THandleKind::ParserNode)),
    Row<&ValueExists>("function ParserIsValueExistsByKeyByHandle(aParser: Integer; const aKey: String): Boolean",
                      HandleArg(THandleKind::ParserNode)),
});
static_assert(std::size(kTreeRows) + std::size(kCountRows) == 29 + 9 + 12,
              "trees, files and structure have 50 members");

}  // namespace
}  // namespace parser_trees

TApiTable ParserTreeRows() { return parser_trees::kTreeRows; }
TApiTable ParserCountRows() { return parser_trees::kCountRows; }

std::vector<TApiTable> ParserTables() { return {ParserTreeRows(), ParserCountRows(), ParserValueRows()}; }

}  // namespace engine::scriptapi
