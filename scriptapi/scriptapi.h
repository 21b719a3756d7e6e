// The script API: every native function the game's scripts call, in twenty
// families registered in a fixed order when the script host is made (after
// its console functions). A family is data: its tables of rows
// (scriptapi/frame/rows.h) and, for a few, the variables and constants it
// declares after them.
//
// The program calls InstallScriptApi() once before the host is first made;
// test programs do the same.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "script/scripthost.h"
#include "scriptapi/frame/rows.h"

namespace engine::scriptapi {

struct TApiFamily {
  TScriptBindingFamily Family;
  const char* Procedure;                             // "RegisterMiscFunctions"
  int32_t Functions;                                 // how many the whole family has
  std::vector<TApiTable> Tables;                     // its rows, by topic; registered merged by Order
  void (*Declarations)(TXDMScript& host) = nullptr;  // declared after the rows
};

// The families in registration order.
std::span<const TApiFamily> ScriptApiFamilies();
// A family's rows in registration order.
std::vector<const TApiRow*> FamilyRows(const TApiFamily& family);

// Registers one row: the declaration through the host's CreateFunction,
// checked against the routine's C++ signature. None when refused (logged).
TDSFunction* RegisterRow(TXDMScript& host, const TApiRow& row);
void RegisterFamily(TXDMScript& host, const TApiFamily& family);
// Every family in order.
void RegisterScriptApi(TXDMScript& host);
// Makes every host created from now on register the whole API.
void InstallScriptApi();

}  // namespace engine::scriptapi
