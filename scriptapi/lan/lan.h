// The LAN family ("RegisterLanFunctions"): sessions, lobbies and their
// events, and the recording switches with the synch blocks scripts write
// by hand. One table per topic; the rows carry their place in the family's
// order.
#pragma once

#include <cstdint>
#include <vector>

#include "script/scripthost.h"
#include "scriptapi/frame/rows.h"

namespace engine::scriptapi {

// Bases of the topics' blocks of the family's 107 places (size in the
// comment).
namespace lan_order {
inline constexpr int16_t Sessions = 0;    // sessions, lobbies, events (82)
inline constexpr int16_t Recording = 82;  // recording switches and synch blocks (25)
}  // namespace lan_order

TApiTable LanSessionRows();
TApiTable LanRecordingRows();
std::vector<TApiTable> LanTables();

// The LAN event codes as scripts name them, in the order they are
// declared.
struct TLanEventConstant {
  const char* Name;
  int32_t Value;
};
const std::vector<TLanEventConstant>& LanEventConstants();
// Declared after the rows: the host variable "gLanEvent" (the code of the
// event the GUI's LAN state runs for), then the event constants.
void DeclareLanValues(TXDMScript& host);

}  // namespace engine::scriptapi
