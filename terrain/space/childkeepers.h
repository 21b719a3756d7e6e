// Who frees a child of the space partition, and who is told.
//
// The partition owns its children: it frees them in FreeChildren,
// FreePlayerObjects, Reset, its destroy list and its destructor, and an
// owner may detach and free a child of its own making. Whoever else keeps a
// pointer to a child learns of the child's end from the child's destructor,
// whoever frees it, and forgets it there: a game object tells its player, a
// decal its decal manager, a water field its list, and the terrain's cliff
// and water proxies the cell slot that holds them (IXCellProxyKeeper
// below). A keeper never frees a child it does not own, and a pointer kept
// this way never outlives its child.
#pragma once

#include <cstdint>

namespace engine {

class TKRTBaseSceneObject;

// Keeps proxies in cell slots (the terrain data's cliff and water slots).
class IXCellProxyKeeper {
 public:
  // The proxy of cell (row, col) is being freed: a slot that still holds
  // it is emptied.
  virtual void CellProxyGone(const TKRTBaseSceneObject* proxy, int32_t row, int32_t col) = 0;

 protected:
  ~IXCellProxyKeeper() = default;
};

// A proxy's link to the slot that holds it; the keeper sets and clears it.
struct TXCellProxySlot {
  IXCellProxyKeeper* Keeper = nullptr;  // not owned; nullptr when no slot holds the proxy
  int32_t Row = 0, Col = 0;
  // What the proxy's destructor calls.
  void Leave(const TKRTBaseSceneObject* proxy) {
    IXCellProxyKeeper* keeper = Keeper;
    Keeper = nullptr;
    if (keeper) keeper->CellProxyGone(proxy, Row, Col);
  }
};

}  // namespace engine
