// The general-utility family ("RegisterMiscFunctions"): logging, pauses,
// handle tests, texts and conversions, file names and files, dates,
// versions, debug values, delimited lists; then maths, random numbers,
// wide strings, the file stream and regular expressions. Each topic keeps
// its own table; the rows carry their place in the family's order.
#pragma once

#include <string>
#include <vector>

#include "script/scripthost.h"
#include "scriptapi/frame/rows.h"

namespace engine::scriptapi {

TApiTable MiscUtilityRows();
std::vector<TApiTable> MiscTables();
// The constant pi and the host's registers, declared after the rows.
void DeclareMiscValues(TXDMScript& host);

// File names that scripts pass to file functions: a relative name that
// stays inside its folder (no drive, no leading separator, no ".."); any
// other is refused with one log line and gives "".
//   read:  the file in the user's save folder when it is there, else the
//          name itself (the game's data tree, mounted archives included)
//   write: the name inside the user's save folder
std::string ScriptReadFileName(const std::string& name);
std::string ScriptWriteFileName(const std::string& name);

// Raw values of Boolean and Char arguments: the low byte of the slot.
inline bool ArgBool(int32_t slot) { return (slot & 0xFF) != 0; }
inline char ArgChar(int32_t slot) { return char(slot & 0xFF); }

}  // namespace engine::scriptapi
