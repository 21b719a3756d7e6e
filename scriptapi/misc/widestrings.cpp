// Wide-string registers: 256 UTF-16 texts shared by every script, filled
// from the resource's wide and locale tables, combined, and converted to
// and from 8-bit text (Windows-1252 on every machine, whatever the
// process locale) and to and from the coded form (four hexadecimal digits
// per code unit).
#include <array>

#include "content/tables/texttables.h"
#include "project/project.h"
#include "project/resource.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

// The array is a function-local static, so it is built on the first call, with all registers
// empty, and other static initialisers may already use it. The reference stays good until the
// program ends.
std::array<std::u16string, kWideStringRegisterCount>& WideStringRegisters() {
  static std::array<std::u16string, kWideStringRegisterCount> registers;
  return registers;
}

// Clamps instead of failing: -1 means register 0 and 300 means register 255, for writes as well as
// reads.
std::u16string& WideStringRegister(int32_t number) {
  if (number < 0) number = 0;
  if (number >= kWideStringRegisterCount) number = kWideStringRegisterCount - 1;
  return WideStringRegisters()[size_t(number)];
}

// ---------------------------------------------------------------------------
// Windows-1252: bytes 0x80..0x9F name typographic characters; the rest of
// the code page is Latin-1. Five bytes of that row are unassigned and map
// to themselves.

namespace misc_widestrings {
namespace {
// Indexed by byte - 0x80 and searched backwards by WideToCodePage, so the 32 entries must stay in
// byte order and differ from each other.
constexpr char16_t kHighRow[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace
}  // namespace misc_widestrings

// One code unit per byte, so the length is kept. Byte 0x80 takes entry 0 and gives 0x20AC; byte
// 0xE9 lies outside the row and gives 0x00E9.
std::u16string CodePageToWide(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (char c : text) {
    // char may be signed; without this cast, bytes from 0x80 up would be negative, miss the row
    // test and widen to 0xFFxx.
    const uint8_t b = uint8_t(c);
    wide.push_back(b >= 0x80 && b < 0xA0 ? misc_widestrings::kHighRow[b - 0x80] : char16_t(b));
  }
  return wide;
}

// Gives back exactly the bytes CodePageToWide read. Any other code unit becomes '?', so a
// surrogate pair turns into two of them.
std::string WideToCodePage(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t u : text) {
    // 0x80..0x9F is left out because those code units are not the bytes of the same number; only
    // the five that map to themselves are found in the row below.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      narrow.push_back(char(u));
      continue;
    }
    // '?' stands unless the row holds the unit: 0x0178 is entry 31 and gives byte 0x9F.
    char out = '?';
    for (int i = 0; i < 32; ++i)
      if (misc_widestrings::kHighRow[i] == u) out = char(0x80 + i);
    narrow.push_back(out);
  }
  return narrow;
}

namespace misc_widestrings {
namespace {

// register := text from the resource, empty without one.
template <class F>
void Load(int32_t number, F&& text) {
  NativeGuard<void>("script API", [&] {
    TXResource* resource = BoundResource();
    // The loader is called only with a resource present, so the lambdas below can take a
    // reference. Without one the old text is still overwritten.
    WideStringRegister(number) = resource ? text(*resource) : std::u16string();
  });
}

void LoadWideLocaleTableItem(int32_t res, TScriptStringRef key) {
  Load(res, [&](TXResource& r) { return r.WideTable().GetText(key.view()); });
}
void LoadStringLocaleTableItem(int32_t res, TScriptStringRef key) {
  // This table holds 8-bit text, so it is widened here; registers hold UTF-16 whichever table
  // filled them.
  Load(res, [&](TXResource& r) { return CodePageToWide(r.LocaleTable().GetText(key.view())); });
}
void LoadWideListItemByIndex(int32_t res, int32_t index, TScriptStringRef key) {
  Load(res, [&](TXResource& r) { return r.WideTableList().GetWideTextByIndex(index, key.view()); });
}
void LoadStringListItemByIndex(int32_t res, int32_t index, TScriptStringRef key) {
  Load(res, [&](TXResource& r) {
    return CodePageToWide(r.LocaleTableList().GetTableTextByIndex(index, key.view(), false));
  });
}
void LoadWideListItemByID(int32_t res, TScriptStringRef id, TScriptStringRef key) {
  Load(res, [&](TXResource& r) { return r.WideTableList().GetWideText(id.view(), key.view()); });
}
void LoadStringListItemByID(int32_t res, TScriptStringRef id, TScriptStringRef key) {
  Load(res,
       [&](TXResource& r) { return CodePageToWide(r.LocaleTableList().GetTableText(id.view(), key.view(), false)); });
}

// Lossy for characters outside Windows-1252; LoadToStringCoded keeps every code unit.
void LoadToString(TScriptString* str, int32_t res) {
  if (str) Text(str, [&] { return WideToCodePage(WideStringRegister(res)); });
}
void LoadToStringCoded(TScriptString* str, int32_t res) {
  if (!str) return;
  Text(str, [&] {
    static const char digits[] = "0123456789ABCDEF";
    std::string coded;
    // The highest digit comes first (shifts 12, 8, 4, 0), the order DecodeCoded reads: 0x20AC is
    // written as "20AC".
    for (char16_t u : WideStringRegister(res))
      for (int shift = 12; shift >= 0; shift -= 4) coded.push_back(digits[(u >> shift) & 15]);
    return coded;
  });
}
void AssignString(int32_t res, TScriptStringRef str) {
  NativeGuard<void>("script API", [&] { WideStringRegister(res) = CodePageToWide(str.view()); });
}
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
// Groups of four hexadecimal digits; at the first other character the
// whole text is taken as plain text instead.
std::u16string DecodeCoded(std::string_view text) {
  std::u16string wide;
  // A group is read only while four characters are left, which keeps text[i + k] in bounds. An
  // empty text gives an empty register.
  for (size_t i = 0; i + 4 <= text.size(); i += 4) {
    uint32_t unit = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int d = HexValue(text[i + k]);
      // Units decoded so far are dropped: "0041xyz!" fails at the x and yields all eight
      // characters as they stand.
      if (d < 0) return CodePageToWide(text);
      // "20AC" runs 2, 32, 522, 8364, which is 0x20AC. Four digits reach at most 0xFFFF, so the
      // cast below loses nothing.
      unit = unit * 16 + uint32_t(d);
    }
    wide.push_back(char16_t(unit));
  }
  return wide;
}
void AssignStringCoded(int32_t res, TScriptStringRef str) {
  NativeGuard<void>("script API", [&] { WideStringRegister(res) = DecodeCoded(str.view()); });
}
void Assign(int32_t res, int32_t arg) {
  NativeGuard<void>("script API", [&] { WideStringRegister(res) = WideStringRegister(arg); });
}
// The sum is a temporary finished before the assignment, so res may be the same register as arg1
// or arg2.
void Add(int32_t res, int32_t arg1, int32_t arg2) {
  NativeGuard<void>("script API",
                    [&] { WideStringRegister(res) = WideStringRegister(arg1) + WideStringRegister(arg2); });
}
void Empty(int32_t res) { WideStringRegister(res).clear(); }
void Replace(int32_t res, int32_t source, int32_t what, int32_t with) {
  NativeGuard<void>("script API", [&] {
    // Copies, not references: res may name any of the three, and the result must come from their
    // texts before the write.
    const std::u16string text = WideStringRegister(source), find = WideStringRegister(what),
                         put = WideStringRegister(with);
    // An empty search text would be found at every position without moving on, and the loop below
    // would never end.
    if (find.empty()) {
      WideStringRegister(res) = text;
      return;
    }
    std::u16string out;
    size_t at = 0;
    // Searches on behind each hit, so hits do not overlap and inserted text is not searched again:
    // "aa" to "b" in "aaa" gives "ba".
    for (size_t hit; (hit = text.find(find, at)) != std::u16string::npos; at = hit + find.size())
      out.append(text, at, hit - at).append(put);
    // Adds what follows the last hit; with no hit, at is still 0 and this is the whole text.
    WideStringRegister(res) = out.append(text, at);
  });
}
// Counts UTF-16 code units, so a character outside the basic plane counts as two.
int32_t Length(int32_t arg) { return int32_t(WideStringRegister(arg).size()); }

const auto kWideStringRows = Places<90>({
    Row<&LoadWideLocaleTableItem>("procedure WideStringLoadWideLocaleTableItem(argRes: Integer; const sKey : String)"),
    Row<&LoadStringLocaleTableItem>(
        "procedure WideStringLoadStringLocaleTableItem(argRes: Integer; const sKey : String)"),
    Row<&LoadWideListItemByIndex>(
        "procedure WideStringLoadWideLocaleTableListItemByIndex(argRes, ind: Integer; const sKey : String)"),
    Row<&LoadStringListItemByIndex>(
        "procedure WideStringLoadStringLocaleTableListItemByIndex(argRes, ind: Integer; const sKey : String)"),
    Row<&LoadWideListItemByID>(
        "procedure WideStringLoadWideLocaleTableListItemByID(argRes: Integer; const sID, sKey : String)"),
    Row<&LoadStringListItemByID>(
        "procedure WideStringLoadStringLocaleTableListItemByID(argRes: Integer; const sID, sKey : String)"),
    Row<&LoadToString>("procedure WideStringLoadToString(var str: String; argRes: Integer)"),
    Row<&LoadToStringCoded>("procedure WideStringLoadToStringCoded(var str: String; argRes: Integer)"),
    Row<&AssignString>("procedure WideStringAssignString(argRes: Integer; const str : String)"),
    Row<&AssignStringCoded>("procedure WideStringAssignStringCoded(argRes: Integer; const str : String)"),
    Row<&Assign>("procedure WideStringAssign(argRes: Integer; arg1: Integer)"),
    Row<&Add>("procedure WideStringAdd(argRes: Integer; arg1: Integer; arg2: Integer)"),
    Row<&Empty>("procedure WideStringEmpty(argRes: Integer)"),
    Row<&Replace>(
        "procedure WideStringReplace(argRes: Integer; argSource: Integer; argWhat: Integer; argWith: Integer)"),
    Row<&Length>("function WideStringLength(arg: Integer): Integer"),
});
// Six loaders, two readers to String, two assignments from String and five register operations; a
// new row has to raise the number.
static_assert(std::size(kWideStringRows) == 15, "the wide-string registers have 15 members");

}  // namespace
}  // namespace misc_widestrings

TApiTable MiscWideStringRows() { return misc_widestrings::kWideStringRows; }

}  // namespace engine::scriptapi
