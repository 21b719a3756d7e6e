// The map's AI regions for scripts: the manager's switch and the report
// that runs now, regions found by name, index or handle, their contents as
// the last scan left them, their rectangles, files and parser trees, and
// the evade-portal regions placed where the largest walkable area comes
// closest to the map's corners.
//
// Sections: finding regions | manager and report | by name | by handle |
// files and trees | evade portals | rows
//
// A missing project, region, handle or index does nothing and answers 0,
// False, '' (or the -1 a row names); nothing raises into the script.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "objects/gameobject.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/world.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "project/project.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "scriptapi/control/control.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/parser/parser.h"

namespace engine::scriptapi {

// Numbers the connected areas of a row-major grid by flood fill, where blocks touch through their
// sides and not their corners. Labels run from 1 in the order the scan meets the areas, 0 marks a
// blocked block, and the answer is the number of areas. With 2 rows of 3 columns, 1 0 1 / 1 0 1
// becomes 1 0 2 / 1 0 2 and answers 2.
int32_t LabelWalkableAreas(int32_t rows, int32_t columns, const std::vector<uint8_t>& walkable,
                           std::vector<int32_t>& labels) {
  // Widened before multiplying, so a large grid does not overflow int32_t; a size that is zero or
  // negative counts as an empty grid.
  const size_t count = rows > 0 && columns > 0 ? size_t(rows) * size_t(columns) : 0;
  // Filled before the size test below, so the caller gets one zero per block even when walkable is
  // too short and the answer is 0.
  labels.assign(count, 0);
  if (walkable.size() < count) return 0;
  // An explicit stack in place of recursion: one area can cover the whole grid, which could
  // exhaust the call stack.
  std::vector<int32_t> stack;
  int32_t next = 0;
  for (size_t start = 0; start < count; ++start) {
    if (!walkable[start] || labels[start]) continue;
    const int32_t label = ++next;
    labels[start] = label;
    stack.push_back(int32_t(start));
    while (!stack.empty()) {
      const int32_t at = stack.back();
      stack.pop_back();
      // Back from the flat index to row and column: with 3 columns, index 5 is row 1, column 2.
      const int32_t r = at / columns, c = at % columns;
      auto visit = [&](int32_t to) {
        if (walkable[size_t(to)] && !labels[size_t(to)]) {
          // Labelled when pushed, not when popped, so a block reached from two neighbours goes on
          // the stack once and the stack cannot outgrow the grid.
          labels[size_t(to)] = label;
          stack.push_back(to);
        }
      };
      if (r > 0) visit(at - columns);
      if (r + 1 < rows) visit(at + columns);
      // The column tests stop the fill from wrapping round: from column 0, at - 1 would be the
      // last block of the row above, which is no neighbour.
      if (c > 0) visit(at - 1);
      if (c + 1 < columns) visit(at + 1);
    }
  }
  return next;
}

namespace control_airegions {
namespace {

// ---------------------------------------------------------------------------
// Finding regions

TXAIRegionManager* Manager() {
  // Asked afresh on each call and not kept, so a routine works on the project bound at that
  // moment.
  TXProject* project = BoundProject();
  return project ? project->AIRegionManager() : nullptr;
}
TXAIRegions* Regions() {
  TXAIRegionManager* manager = Manager();
  return manager ? &manager->AIRegions() : nullptr;
}
TXAIRegion* Named(TScriptStringRef name) {
  TXAIRegions* regions = Regions();
  return regions ? regions->FindByName(name.str()) : nullptr;
}
TXAIRegion* AtIndex(int32_t index) {
  TXAIRegions* regions = Regions();
  return regions ? regions->GetRegionAt(index) : nullptr;
}
// A region of the bound project's manager: a region of another map (or a
// test's own) is not reached through its handle.
TXAIRegion* ByRegion(int32_t handle) {
  TXAIRegion* region = CheckAIRegionHandle(handle);
  TXAIRegions* regions = Regions();
  return region && regions && regions->IndexOf(region) >= 0 ? region : nullptr;
}
// 0 stands for no region, so the finders' null can be passed in directly.
int32_t HandleOf(const TXAIRegion* region) { return region ? region->ScriptId.Handle() : 0; }

// A region whose report runs is not freed under it: deleting it is
// refused until the report has ended.
void DeleteRegion(TXAIRegion* region) {
  TXAIRegionManager* manager = Manager();
  TXAIRegions* regions = Regions();
  // Both delete rows end here, so the refusal holds for a handle and for an index alike. A null
  // region is simply what ByRegion or AtIndex found nothing for.
  if (!manager || !regions || !region || manager->CurrentAIRegion() == region) return;
  // The list deletes by position, so the pointer is turned back into its index right before the
  // call.
  regions->Delete(regions->IndexOf(region));
}

// ---------------------------------------------------------------------------
// Manager and report

bool ManagerEnabled() {
  return Act<bool>(Manager(), [](TXAIRegionManager& m) { return m.Enabled; });
}
void SetManagerEnabled(int32_t on) {
  Act<void>(Manager(), [&](TXAIRegionManager& m) { m.Enabled = ArgBool(on); });
}
void CurrentName(TScriptString* result) {
  // With no current region the target is null and the text comes out empty, the same as without a
  // manager.
  TXAIRegionManager* manager = Manager();
  ActText(result, manager ? manager->CurrentAIRegion() : nullptr, [](TXAIRegion& r) { return r.Name; });
}
bool CurrentInclude() {
  // The flag counts only together with a current region; without one the answer is False whatever
  // the flag holds.
  return Act<bool>(Manager(), [](TXAIRegionManager& m) { return m.CurrentAIRegion() && m.CurrentIncludeEv(); });
}
int32_t CurrentHandle() {
  return Act<int32_t>(Manager(), [](TXAIRegionManager& m) { return HandleOf(m.CurrentAIRegion()); });
}
int32_t CountOfRegions() {
  return Act<int32_t>(Regions(), [](TXAIRegions& r) { return r.Count(); });
}

// ---------------------------------------------------------------------------
// By name

void NameByIndex(TScriptString* result, int32_t index) {
  ActText(result, AtIndex(index), [](TXAIRegion& r) { return r.Name; });
}
bool EnabledByName(TScriptStringRef name) {
  return Act<bool>(Named(name), [](TXAIRegion& r) { return r.Enabled; });
}
void SetEnabledByName(TScriptStringRef name, int32_t on) {
  Act<void>(Named(name), [&](TXAIRegion& r) { r.Enabled = ArgBool(on); });
}
int32_t ObjectCount(TScriptStringRef name) {
  return Act<int32_t>(Named(name), [](TXAIRegion& r) { return r.GetObjectCount(); });
}
void ObjectPlayerName(TScriptString* result, TScriptStringRef name, int32_t index) {
  ActText(result, Named(name), [&](TXAIRegion& r) {
    // There are two ways to miss: an unknown region name leaves the body unrun, and an index that
    // yields no object gives the empty text here.
    const TXGameObject* o = r.GetObjectAt(index);
    return o ? o->GetPlayerName() : std::string();
  });
}
void ObjectCustomName(TScriptString* result, TScriptStringRef name, int32_t index) {
  ActText(result, Named(name), [&](TXAIRegion& r) {
    const TXGameObject* o = r.GetObjectAt(index);
    return o ? o->GetCustomName() : std::string();
  });
}
int32_t ScanObjects(TScriptStringRef name) {
  // Rescans first and counts afterwards, so the answer describes the region now. ObjectCount reads
  // the same number without scanning and may be older.
  return Act<int32_t>(Named(name), [](TXAIRegion& r) {
    r.Rescan();
    return r.GetObjectCount();
  });
}
void ClearObjects(TScriptStringRef name) {
  Act<void>(Named(name), [](TXAIRegion& r) { r.ClearContents(); });
}
// A plain function and not a lambda, so that the row by name and the row by handle can both pass
// its address to Act.
int32_t GroupCount(TXAIRegion& r) { return r.GetGroupCount(); }
int32_t GroupCountByName(TScriptStringRef name) { return Act<int32_t>(Named(name), &GroupCount); }
void GroupPlayerName(TScriptString* result, TScriptStringRef name, int32_t index) {
  ActText(result, Named(name), [&](TXAIRegion& r) {
    const TXGroup* g = r.GetGroupAt(index);
    return g ? g->GetPlayerName() : std::string();
  });
}
void GroupName(TScriptString* result, TScriptStringRef name, int32_t index) {
  ActText(result, Named(name), [&](TXAIRegion& r) {
    const TXGroup* g = r.GetGroupAt(index);
    return g ? g->Name : std::string();
  });
}
// Shared by the rows by name and by handle; the group index refers to the region's stored groups,
// so it can point at another group after a rescan.
int32_t GroupHandleAt(TXAIRegion& r, int32_t index) { return GroupHandleEncode(r.GetGroupAt(index)); }
int32_t GroupHandleByName(TScriptStringRef name, int32_t index) {
  return Act<int32_t>(Named(name), [&](TXAIRegion& r) { return GroupHandleAt(r, index); });
}
bool ObjectExists(TScriptStringRef name, TScriptStringRef player) {
  return Act<bool>(Named(name), [&](TXAIRegion& r) { return r.HasObjectOfPlayer(player.str()); });
}
bool ObjectExists2(TScriptStringRef name, TScriptStringRef player, TScriptStringRef baseName) {
  return Act<bool>(Named(name),
                   [&](TXAIRegion& r) { return r.HasObjectOfPlayerAndClass(player.str(), baseName.str()); });
}
// Answers -1 for a missing region, because 0 is the index of the first object and could not be
// told from a hit.
int32_t ObjectIndex(TScriptStringRef name, TScriptStringRef player, TScriptStringRef baseName) {
  return Act<int32_t>(
      Named(name), [&](TXAIRegion& r) { return r.IndexOfObjectOfPlayerAndClass(player.str(), baseName.str()); }, -1);
}
bool GroupExists(TScriptStringRef name, TScriptStringRef player) {
  return Act<bool>(Named(name), [&](TXAIRegion& r) { return r.HasGroupOfPlayer(player.str()); });
}
bool GroupExists2(TScriptStringRef name, TScriptStringRef player, TScriptStringRef group) {
  return Act<bool>(Named(name), [&](TXAIRegion& r) { return r.HasGroupOfPlayerAndName(player.str(), group.str()); });
}
// The same convention as ObjectIndex: -1 for a missing region, since 0 is a real group index.
int32_t GroupIndex(TScriptStringRef name, TScriptStringRef player, TScriptStringRef group) {
  return Act<int32_t>(
      Named(name), [&](TXAIRegion& r) { return r.IndexOfGroupOfPlayerAndName(player.str(), group.str()); }, -1);
}
void NotifyStateByName(TScriptString* result, TScriptStringRef name) {
  ActText(result, Named(name), [](TXAIRegion& r) { return r.NotifyState; });
}
// Clears the four variables before looking at the region, so a missing one leaves zeros and not
// old script values. The rectangle's Y sides carry the world's z, as the evade portals below use
// them.
void Extends(TXAIRegion* region, float* minX, float* minY, float* maxX, float* maxY) {
  ZeroVars(minX, minY, maxX, maxY);
  Act<void>(region, [&](TXAIRegion& r) {
    // Each pointer is tested on its own, so a caller may leave out the sides it does not need.
    if (minX) *minX = r.MinX();
    if (minY) *minY = r.MinY();
    if (maxX) *maxX = r.MaxX();
    if (maxY) *maxY = r.MaxY();
  });
}
void ExtendsByName(TScriptStringRef name, float* minX, float* minY, float* maxX, float* maxY) {
  Extends(Named(name), minX, minY, maxX, maxY);
}

// ---------------------------------------------------------------------------
// By handle

void SetNameByHandle(int32_t handle, TScriptStringRef name) {
  Act<void>(ByRegion(handle), [&](TXAIRegion& r) { r.Name = name.str(); });
}
void NameByHandle(TScriptString* result, int32_t handle) {
  ActText(result, ByRegion(handle), [](TXAIRegion& r) { return r.Name; });
}
int32_t HandleByName(TScriptStringRef name) { return HandleOf(Named(name)); }
int32_t HandleByIndex(int32_t index) { return HandleOf(AtIndex(index)); }
int32_t IndexByHandle(int32_t handle) {
  // The body uses this list without a test. That holds because ByRegion answers a region only
  // after finding it in the same list, so a region implies a list.
  TXAIRegions* regions = Regions();
  return Act<int32_t>(
      ByRegion(handle), [&](TXAIRegion& r) { return regions->IndexOf(&r); }, -1);
}
int32_t CreateRegion(TScriptStringRef name) {
  return Act<int32_t>(Regions(), [&](TXAIRegions& regions) {
    // Looks for no region of the same name first: two calls with one name add two regions, and the
    // returned handle is what tells them apart.
    TXAIRegion* region = regions.Add();
    region->Name = name.str();
    return HandleOf(region);
  });
}
bool EnabledByHandle(int32_t handle) {
  return Act<bool>(ByRegion(handle), [](TXAIRegion& r) { return r.Enabled; });
}
void SetEnabledByHandle(int32_t handle, int32_t on) {
  Act<void>(ByRegion(handle), [&](TXAIRegion& r) { r.Enabled = ArgBool(on); });
}
int32_t GroupCountByHandle(int32_t handle) { return Act<int32_t>(ByRegion(handle), &GroupCount); }
int32_t GroupHandleByHandle(int32_t handle, int32_t index) {
  return Act<int32_t>(ByRegion(handle), [&](TXAIRegion& r) { return GroupHandleAt(r, index); });
}
void NotifyStateByHandle(TScriptString* result, int32_t handle) {
  ActText(result, ByRegion(handle), [](TXAIRegion& r) { return r.NotifyState; });
}
void SetNotifyStateByHandle(int32_t handle, TScriptStringRef state) {
  Act<void>(ByRegion(handle), [&](TXAIRegion& r) { r.NotifyState = state.str(); });
}
void ExtendsByHandle(int32_t handle, float* minX, float* minY, float* maxX, float* maxY) {
  Extends(ByRegion(handle), minX, minY, maxX, maxY);
}
// Each side through its own setter, in the order given: the rectangle is
// stored as it comes (a minimum above its maximum included).
void SetExtendsByHandle(int32_t handle, float minX, float minY, float maxX, float maxY) {
  Act<void>(ByRegion(handle), [&](TXAIRegion& r) {
    r.SetMinX(minX);
    r.SetMinY(minY);
    r.SetMaxX(maxX);
    r.SetMaxY(maxY);
  });
}
void DeleteByHandle(int32_t handle) { DeleteRegion(ByRegion(handle)); }
void DeleteByIndex(int32_t index) { DeleteRegion(AtIndex(index)); }
int32_t MachineHandle(TXAIRegion* region) {
  // This is the handle of the region's state machine, not of the region; the rows that expect a
  // region handle do not take it.
  return Act<int32_t>(region, [](TXAIRegion& r) { return r.StateMachine().ScriptId.Handle(); });
}
int32_t MachineHandleByHandle(int32_t handle) { return MachineHandle(ByRegion(handle)); }
int32_t MachineHandleByName(TScriptStringRef name) { return MachineHandle(Named(name)); }

// ---------------------------------------------------------------------------
// Files and trees: written only inside the save folder; read from the
// save folder, else from the data tree.

void SaveToTextFile(TScriptStringRef fileName) {
  // An empty name ends here, before the manager is looked up or a path is made.
  if (fileName.view().empty()) return;
  Act<void>(Manager(), [&](TXAIRegionManager& m) {
    const std::string path = ScriptTriggerSaveName(fileName.str());
    // An empty path means the name was not accepted for saving; leaving now keeps the folder step
    // and the write from running on it.
    if (path.empty()) return;
    // The folder has to exist before the write, since a script may name a subfolder that is not
    // there yet.
    EnsureDirectoryPath(ExtractFilePath(path));
    TKRTParserEx document;
    // The regions go into a section of a fresh document, so the file holds this manager's data and
    // nothing from an earlier save.
    m.SaveToNode(document.AddSection());
    document.SaveToFile(path);
  });
}
void LoadFromTextFile(TScriptStringRef fileName) {
  if (fileName.view().empty()) return;
  Act<void>(Manager(), [&](TXAIRegionManager& m) {
    const std::string path = ScriptTriggerLoadName(fileName.str());
    // With no usable path the manager is left alone, so a failed lookup does not cost the map its
    // present regions.
    if (!path.empty()) m.LoadFromFile(path);
  });
}
void FromParser(int32_t parser) {
  TKRTParserStruct* node = ByParserHandle(parser);
  // A missing node and a missing manager are folded into one null target, so the body can use node
  // without testing it again.
  Act<void>(node ? Manager() : nullptr, [&](TXAIRegionManager& m) { m.LoadFromNode(node); });
}
void ToParser(int32_t parser) {
  TKRTParserStruct* node = ByParserHandle(parser);
  // The node is the caller's own and is written in place; nothing reaches a file until the script
  // saves that tree itself.
  Act<void>(node ? Manager() : nullptr, [&](TXAIRegionManager& m) { m.SaveToNode(node); });
}

// ---------------------------------------------------------------------------
// Evade portals

struct TPortalCorner {
  // Becomes the name of the region placed for this corner.
  const char* Name;
  // The two blocks of step (i, j) on a grid of rows x columns.
  std::array<int32_t, 2> (*First)(int32_t i, int32_t j, int32_t rows, int32_t columns);
  // The mirror of First with i and j exchanged. The scan runs only over j >= i, so this one
  // supplies the other half of the steps; at i == j both name the same block.
  std::array<int32_t, 2> (*Second)(int32_t i, int32_t j, int32_t rows, int32_t columns);
};
// Each function answers {row, column}, counted inward from its own corner; Top is row 0, the low
// end of z. The lambdas capture nothing, which is what lets them be stored as plain function
// pointers.
const TPortalCorner kCorners[] = {
    {"@EvadePortal.Left.Top",
     [](int32_t i, int32_t j, int32_t, int32_t) {
       return std::array{i, j};
     },
     [](int32_t i, int32_t j, int32_t, int32_t) {
       return std::array{j, i};
     }},
    {"@EvadePortal.Right.Top",
     [](int32_t i, int32_t j, int32_t, int32_t c) {
       // With 10 columns, step (1, 3) gives row 1, column 6 here and row 3, column 8 from the
       // mirrored function below.
       return std::array{i, c - 1 - j};
     },
     [](int32_t i, int32_t j, int32_t, int32_t c) {
       return std::array{j, c - 1 - i};
     }},
    {"@EvadePortal.Left.Bottom",
     [](int32_t i, int32_t j, int32_t r, int32_t) {
       // Rows count back from the last one: with 10 rows, step (1, 3) gives row 8, column 3, and
       // its mirror row 6, column 1.
       return std::array{r - 1 - i, j};
     },
     [](int32_t i, int32_t j, int32_t r, int32_t) {
       return std::array{r - 1 - j, i};
     }},
    {"@EvadePortal.Right.Bottom",
     [](int32_t i, int32_t j, int32_t r, int32_t c) {
       // Both axes count back: on a 10 by 10 grid step (1, 3) gives row 8, column 6, and its
       // mirror row 6, column 8.
       return std::array{r - 1 - i, c - 1 - j};
     },
     [](int32_t i, int32_t j, int32_t r, int32_t c) {
       return std::array{r - 1 - j, c - 1 - i};
     }},
};

// An existing region reporting to state has a corner within 10 of (x, z).
bool PortalNear(const TXAIRegions& regions, const std::string& state, float x, float z) {
  for (int32_t i = 0; i < regions.Count(); ++i) {
    const TXAIRegion& r = *regions.GetRegionAt(i);
    // Regions that report to another state do not count, so portals for two states may share a
    // spot.
    if (!SameText(r.NotifyState, state)) continue;
    for (float cx : {r.MinX(), r.MaxX()})
      for (float cz : {r.MinY(), r.MaxY()}) {
        const float dx = cx - x, dz = cz - z;
        // Measured to the corners, not the centre. A portal made by EvadePortals reaches 6 to each
        // side, so its corners lie sqrt(72), about 8.49, from its centre: a second run that picks
        // the same spot finds it and adds none. Keep this limit above that distance if the size
        // changes. A large region around the point with no corner within 10 is not seen.
        if (std::sqrt(dx * dx + dz * dz) < 10) return true;
      }
  }
  return false;
}

// Blocks of two by two world cells: rows follow the world's z extent and
// columns its x extent, so that a map that is not square is scanned whole.
int32_t EvadePortals(TXProject& project, TXAIRegions& regions, const std::string& state) {
  TXWorld& world = project.Map().World();
  const int32_t width = world.Width(), height = world.Height();
  // An odd last cell is left out: a width of 65 gives 32 columns, covering cells 0 to 63.
  const int32_t rows = height / 2, columns = width / 2;
  if (rows <= 0 || columns <= 0) return 0;
  const TXCollisionInterface& collision = world.CollisionInterface();
  std::vector<uint8_t> walkable(size_t(rows) * size_t(columns));
  // A block counts as walkable only when its four cells are free, so a gap one cell wide does not
  // join two areas. IsPlaceFree takes the column side first and the row side second, the reverse
  // of the grid index.
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      walkable[size_t(r) * size_t(columns) + size_t(c)] =
          collision.IsPlaceFree(2 * c, 2 * r) && collision.IsPlaceFree(2 * c + 1, 2 * r) &&
          collision.IsPlaceFree(2 * c, 2 * r + 1) && collision.IsPlaceFree(2 * c + 1, 2 * r + 1);
  std::vector<int32_t> labels;
  const int32_t count = LabelWalkableAreas(rows, columns, walkable, labels);
  if (count == 0) return 0;
  // One slot more than there are areas, because labels start at 1. Slot 0 collects the blocked
  // blocks and is left out of the search for the largest area, which starts at 1.
  std::vector<int32_t> sizes(size_t(count) + 1, 0);
  for (int32_t label : labels) ++sizes[size_t(label)];
  int32_t main = 1;
  // The comparison lets a later area win a tie: sizes 5, 9, 9 pick label 3. Changing it to a
  // strict one would move the portals on such maps.
  for (int32_t label = 2; label <= count; ++label)
    if (sizes[size_t(label)] >= sizes[size_t(main)]) main = label;

  // Half the shorter side counted in blocks: a map of 64 by 128 cells has 32 columns and a depth
  // of 16, so each corner searches its own half of that side and does not reach into its
  // neighbour's.
  const int32_t depth = std::min(width, height) / 4;
  int32_t created = 0;
  for (const TPortalCorner& corner : kCorners) {
    bool found = false;
    std::array<int32_t, 2> block{};
    // For one i the whole run of j is tried before i grows, so closeness to the map's edge
    // outranks closeness to the corner: step (0, 5) is tested before (1, 1). The break below
    // leaves just the pair of functions; found in the loop conditions ends the other two loops and
    // keeps block at the hit.
    for (int32_t i = 0; i < depth && !found; ++i)
      for (int32_t j = i; j < depth && !found; ++j)
        for (auto* pick : {corner.First, corner.Second}) {
          block = pick(i, j, rows, columns);
          // The range tests come before the lookup and keep it inside labels whatever a corner
          // function answers.
          if (block[0] >= 0 && block[0] < rows && block[1] >= 0 && block[1] < columns &&
              labels[size_t(block[0]) * size_t(columns) + size_t(block[1])] == main) {
            found = true;
            break;
          }
        }
    // The largest area does not come near this corner, so it gets no portal; the other corners are
    // still tried.
    if (!found) continue;
    // Shifts the grid so that the map's middle is the origin, at one unit per block: with a width
    // of 64, column 0 becomes -16 + 0.25 = -15.75 and column 31 becomes 15.25.
    const float x = float(block[1] - width / 4) + 0.25f, z = float(block[0] - height / 4) + 0.25f;
    // The list already holds the portals added for earlier corners in this run, so on a small map
    // one of them can stand in for a later corner.
    if (PortalNear(regions, state, x, z)) continue;
    TXAIRegion* region = regions.Add();
    region->Name = corner.Name;
    region->NotifyState = state;
    // Set up to look for groups and not for single objects, so the object rows have nothing from a
    // scan to list for a portal.
    region->ScanObjects = false;
    region->ScanMode = TXAIRegionScanMode::airsmGroups;
    region->Enabled = true;
    // A square of 12 by 12 around the point, with z passed as the rectangle's Y; PortalNear's
    // distance depends on this size.
    region->SetBounds(x - 6, z - 6, x + 6, z + 6);
    ++created;
  }
  // Counts the regions added by this call, so 0 can also mean that the portals were already there.
  return created;
}

int32_t AutoScanEvadePortal(TScriptStringRef notifyState) {
  // An empty state would give portals that report to nothing, so none are placed.
  if (notifyState.view().empty()) return 0;
  TXAIRegions* regions = Regions();
  // The project is passed on only when the region list exists, which is what allows the body to
  // dereference regions.
  return Act<int32_t>(regions ? BoundProject() : nullptr,
                      [&](TXProject& p) { return EvadePortals(p, *regions, notifyState.str()); });
}

// ---------------------------------------------------------------------------
// Rows

constexpr TApiFailure kMinusOne{THandleKind::None, 0, -1, TVarsOnFailure::Left, ""};
// Shared by the rows whose first argument is a region handle and whose failure answer is 0. The
// two that differ, the index row with -1 and the rectangle row with zeroed variables, spell out
// their own.
constexpr TApiFailure kRegion = {THandleKind::AIRegion, 0, 0, TVarsOnFailure::Left, ""};

// Ties each function to the declaration scripts see, so the parameters of both must agree in order
// and kind: a String result is the leading TScriptString pointer, a Boolean argument arrives as
// int32_t and goes through ArgBool, and a var Float is a float pointer. Change a function's
// signature and its declaration together.
const auto kRows = Places<project_order::AIRegions + 1>({
    Row<&ManagerEnabled>(" function GetAIRegionManagerEnabled(): Boolean"),
    Row<&SetManagerEnabled>("procedure SetAIRegionManager(Enabled: Boolean)"),
    Row<&CurrentName>(" function GetCurrentAIRegionName:String"),
    Row<&CurrentInclude>(" function GetCurrentAIRegionIncludeEvent:Boolean"),
    Row<&CurrentHandle>("function GetCurrentAIRegionHandle : Integer)"),
    Row<&CountOfRegions>(" function CountOfAIRegions(): Integer"),
    Row<&AutoScanEvadePortal>(" function AutoScanAIRegionEvadePortal(const sNotifyState: String): Integer"),

    Row<&NameByIndex>(" function GetAIRegionNameByIndex(Index: Integer): String"),
    Row<&EnabledByName>(" function GetAIRegionEnabled(const Name: String): Boolean"),
    Row<&SetEnabledByName>("procedure SetAIRegionEnabled(const Name: String; Enabled: Boolean)"),
    Row<&ObjectCount>(" function GetAIRegionCountOfGameObjects(const Name: String): Integer"),
    Row<&ObjectPlayerName>(" function GetAIRegionPlayerNameByIndex(const Name: String; Index: Integer): String"),
    Row<&ObjectCustomName>(" function GetAIRegionCustomNameByIndex(const Name: String; Index: Integer): String"),
    Row<&ScanObjects>(" function AIRegionDoScanObjects(const Name: String): Integer"),
    Row<&ClearObjects>("procedure AIRegionDoClearObjects(const Name: String)"),
    Row<&GroupCountByName>(" function GetAIRegionCountOfGroups(const Name: String): Integer"),
    Row<&GroupPlayerName>(
        " function GetAIRegionPlayerNameByGroupIndex(const Name: String; GroupIndex: Integer): String"),
    Row<&GroupName>(" function GetAIRegionGroupNameByGroupIndex(const Name: String; GroupIndex: Integer): String"),
    Row<&GroupHandleByName>(
        " function GetAIRegionGRHandleByGroupIndex(const Name: String; GroupIndex: Integer): Integer"),
    Row<&ObjectExists>(" function GetAIRegionObjectExists(const Name: String; const PlayerName: String): Boolean"),
    Row<&ObjectExists2>(" function GetAIRegionObjectExists2(const Name: String; const PlayerName: String; const "
                        "BaseName: String): Boolean"),
    Row<&ObjectIndex>(" function GetAIRegionObjectIndex(const Name: String; const PlayerName: String; const BaseName: "
                      "String): Integer",
                      kMinusOne),
    Row<&GroupExists>(" function GetAIRegionGroupExists(const Name: String; const PlayerName: String): Boolean"),
    Row<&GroupExists2>(" function GetAIRegionGroupExists2(const Name: String; const PlayerName: String; const "
                       "GroupName: String): Boolean"),
    Row<&GroupIndex>(" function GetAIRegionGroupIndex(const Name: String; const PlayerName: String; const GroupName: "
                     "String): Integer",
                     kMinusOne),
    Row<&NotifyStateByName>(" function GetAIRegionNotifyStateName(const Name: String):String"),
    Row<&ExtendsByName>("procedure GetAIRegionExtends(const Name: String; var minX, miny, maxx, maxy: Float)",
                        {THandleKind::None, 0, 0, TVarsOnFailure::Zeroed, ""}),

    Row<&SetNameByHandle>("procedure SetAIRegionNameByHandle(const AIRegHnd : Integer; Name : String)", kRegion),
    Row<&NameByHandle>(" function GetAIRegionNameByHandle(const AIRegHnd : Integer) : String", kRegion),
    Row<&HandleByName>(" function GetAIRegionHandleByName(const Name: String) : Integer"),
    Row<&HandleByIndex>(" function GetAIRegionHandleByIndex(const Index: Integer) : Integer"),
    Row<&IndexByHandle>(" function GetAIRegionIndexByHandle(const AIRegHnd: Integer) : Integer",
                        {THandleKind::AIRegion, 0, -1, TVarsOnFailure::Left, ""}),
    Row<&CreateRegion>(" function CreateAIRegion(const Name : String) : Integer"),
    Row<&EnabledByHandle>(" function GetAIRegionEnabledByHandle(const AIRegHnd : Integer): Boolean", kRegion),
    Row<&SetEnabledByHandle>("procedure SetAIRegionEnabledByHandle(const AIRegHnd : Integer; Enabled : Boolean)",
                             kRegion),
    Row<&GroupCountByHandle>(" function GetAIRegionCountOfGroupsByHandle(const AIRegHnd : Integer) : Integer", kRegion),
    Row<&GroupHandleByHandle>(" function GetAIRegionGRHandleByGroupIndexByHandle(const AIRegHnd : Integer; "
                              "GroupIndex: Integer): Integer",
                              kRegion),
    Row<&NotifyStateByHandle>(" function GetAIRegionNotifyStateNameByHandle(const AIRegHnd : Integer): String",
                              kRegion),
    Row<&SetNotifyStateByHandle>(
        "procedure SetAIRegionNotifyStateNameByHandle(const AIRegHnd : Integer; State : String)", kRegion),
    Row<&ExtendsByHandle>(
        "procedure GetAIRegionExtendsByHandle(const AIRegHnd : Integer; var minx, miny, maxx, maxy: Float)",
        {THandleKind::AIRegion, 0, 0, TVarsOnFailure::Zeroed, ""}),
    Row<&SetExtendsByHandle>(
        "procedure SetAIRegionExtendsByHandle(const AIRegHnd : Integer; minx, miny, maxx, maxy: Float)", kRegion),
    Row<&DeleteByHandle>("procedure DeleteAIRegionByHandle(const AIRegHnd : Integer)", kRegion),
    Row<&DeleteByIndex>("procedure DeleteAIRegionByIndex(const AIRegInd : Integer)"),
    Row<&MachineHandleByHandle>(" function GetAIRegionStateMachineHandle(const regHnd : Integer) : Integer", kRegion),
    Row<&MachineHandleByName>(" function GetAIRegionStateMachineHandleByName(const regName : String) : Integer"),

    Row<&SaveToTextFile>("procedure AIRegionSaveToTextFile(const fileName : String)"),
    Row<&LoadFromTextFile>("procedure AIRegionLoadFromTextFile(const fileName : String)"),
    Row<&FromParser>("procedure AIRegionFromParserStruct(const parser : Integer)", HandleArg(THandleKind::ParserNode)),
    Row<&ToParser>("procedure AIRegionToParserStruct(const parser : Integer)", HandleArg(THandleKind::ParserNode)),
});
// Stops the build when a row is added or dropped without changing the number here, so the table
// cannot shrink or grow unnoticed.
static_assert(std::size(kRows) == 49, "the AI-region topic has 49 members");

}  // namespace
}  // namespace control_airegions

// The table and its functions are local to this source; this is how the rest of the program gets
// at them.
TApiTable ProjectAIRegionRows() { return control_airegions::kRows; }

}  // namespace engine::scriptapi
