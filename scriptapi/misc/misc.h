// The general-utility family ("RegisterMiscFunctions"): logging, pauses,
// handle tests, texts and conversions, file names and files, dates,
// versions, debug values, delimited lists; then maths, random numbers,
// wide strings, the file stream and regular expressions. Each topic keeps
// its own table; the rows carry their place in the family's order.
#pragma once

#include <string>
#include <vector>

#include "platform/regexpr.h"
#include "script/scripthost.h"
#include "script/symbols/handles.h"
#include "scriptapi/frame/resource.h"
#include "scriptapi/frame/rows.h"

namespace engine {
class TXClimaticZonesCollection;
class TXResource;
}  // namespace engine

namespace engine::scriptapi {

TApiTable MiscUtilityRows();
TApiTable MiscVersionRows();
TApiTable MiscDebugValueRows();
TApiTable MiscFileRows();
TApiTable MiscLogRows();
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

// ---------------------------------------------------------------------------
// Maths and random numbers

TApiTable MiscMathsRows();
TApiTable MiscCircleRows();
TApiTable MiscTriangleRows();
// RandomExt's key when the program starts; it steps as the map
// generator's key does (base/maths/seededrandom.h), on a key of its own.
inline constexpr int64_t kRandomExtStartKey = 11217489;

// ---------------------------------------------------------------------------
// Wide strings

TApiTable MiscWideStringRows();
// 256 UTF-16 registers shared by every script (and by the families that
// hand texts to the GUI); a number outside 0..255 names the nearest end.
inline constexpr int kWideStringRegisterCount = 256;
std::u16string& WideStringRegister(int32_t number);
// 8-bit text in Windows-1252 on every machine, never the process locale;
// units outside the code page narrow to "?".
std::u16string CodePageToWide(std::string_view text);
std::string WideToCodePage(std::u16string_view text);

// ---------------------------------------------------------------------------
// File stream and the preset picture

TApiTable MiscFileStreamRows();
// The preset picture's sides are 1..4096 pixels.
inline constexpr int32_t kPresetPictureMaxSide = 4096;
// The colour (0xRRGGBB) of a climatic zone's preset; black for unknown ones.
uint32_t PresetColour(const TXClimaticZonesCollection* zones, int32_t zone, int32_t preset);

// ---------------------------------------------------------------------------
// Regular expressions

TApiTable MiscRegExprRows();

// The object behind a regular-expression handle.
class TXScriptRegExpr : public TObject {
 public:
  ENGINE_CLASS(TXScriptRegExpr)
  static constexpr int32_t kMaxSubExpressions = 14;
  explicit TXScriptRegExpr(std::string_view expression);

  // An expression that does not compile logs one line and matches nothing.
  void SetExpression(std::string_view expression);
  // input becomes the object's input; searches from the 1-based position.
  bool Exec(std::string_view input, int32_t from);
  // Searches the same input after the end of the last match.
  bool ExecNext();
  // The highest sub-expression that took part in the last match, 0 when
  // only the whole match exists, -1 without a match or input.
  int32_t MatchCount() const;
  // Of sub-match index (0 the whole match): -1 outside 0..14, without a
  // match or when it did not take part.
  int32_t MatchPos(int32_t index) const;
  int32_t MatchLen(int32_t index) const;
  std::string Match(int32_t index) const;

  TScriptObjectId ScriptId{this};

 private:
  bool Finish(bool found);
  bool Took(int32_t index) const;
  platform::TRegExpr engine_;  // holds the input and the last match
  bool compiled_ = false;
  bool hasInput_ = false;
  bool matched_ = false;
};

}  // namespace engine::scriptapi
