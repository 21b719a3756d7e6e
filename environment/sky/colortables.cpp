// Sections:
//   packed colours, comma text, item fields and keys
//   TXColorTable (month files)
//   TXStaticColorTables
//   TXColorTableInterface (loading, the value now, the blend)
#include "environment/sky/colortables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "base/classes/format.h"
#include "base/files/convert.h"
#include "base/files/fileio.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"
#include "script/gameclock.h"

namespace engine {

// ---------------------------------------------------------------------------
// Packed colours, comma text, item fields and keys

TVector4f UnpackColor(TXPackedColor color) {
  // The lowest byte becomes the first component and the top byte the last, each divided by 255 so
  // that a full byte gives exactly 1. The shifts bind tighter than the mask, so the second
  // component is (color >> 8) & 0xFF. For example 0xFF000080 gives about (0.502, 0, 0, 1).
  return {float(color & 0xFF) / 255, float(color >> 8 & 0xFF) / 255, float(color >> 16 & 0xFF) / 255,
          float(color >> 24) / 255};
}

namespace {

// The colour fields of an item in TXTableColor order.
constexpr TXPackedColor TXColorTableItem::*kColorFields[] = {&TXColorTableItem::SkyDomeTop,
                                                             &TXColorTableItem::SkyDomeHorizon,
                                                             &TXColorTableItem::Fog,
                                                             &TXColorTableItem::Ambient,
                                                             &TXColorTableItem::CloudFogColor,
                                                             &TXColorTableItem::CloudColor,
                                                             &TXColorTableItem::LSAmbient,
                                                             &TXColorTableItem::LSDiffuse,
                                                             &TXColorTableItem::LSSpecular,
                                                             &TXColorTableItem::MoonAmbient,
                                                             &TXColorTableItem::MoonDiffuse,
                                                             &TXColorTableItem::MoonSpecular,
                                                             &TXColorTableItem::ShadowBlendingDiffuse,
                                                             &TXColorTableItem::FogBack,
                                                             &TXColorTableItem::CloudFogBackColor};
// This checks the number of entries but not their order: two swapped fields would still compile
// and give the wrong colour, because ColorField indexes the array with the enum's value.
static_assert(std::size(kColorFields) == TableColorCount);

// The keys of a static set's colours, in TXTableColor order.
constexpr const char* kColorKeys[] = {"SkyDomeTop",
                                      "SkyDomeHorizon",
                                      "Fog",
                                      "Ambient",
                                      "CloudFogColor",
                                      "CloudColor",
                                      "LSAmbient",
                                      "LSDiffuse",
                                      "LSSpecular",
                                      "MoonAmbient",
                                      "MoonDiffuse",
                                      "MoonSpecular",
                                      "ShadowBlendingDiffuse",
                                      "FogBack",
                                      "CloudFogBackColor"};
// LoadFromNode uses one index for both this list and kColorFields, so a new colour needs its entry
// at the same place in both, and in kColorFallbacks as well.
static_assert(std::size(kColorKeys) == TableColorCount);

// What the getters give without a clock and without a static set.
const TVector4f kColorFallbacks[] = {
    UnpackColor(PackColor(29, 126, 206, 255)),   // SkyDomeTop
    {1, 1, 1, 1},                                // SkyDomeHorizon
    UnpackColor(PackColor(140, 160, 180, 3)),    // Fog
    UnpackColor(PackColor(128, 128, 128, 255)),  // Ambient
    {1, 1, 1, 1},                                // CloudFogColor
    {1, 1, 1, 1},                                // CloudColor
    {0, 0, 0, 1},                                // LSAmbient
    {1, 1, 1, 1},                                // LSDiffuse
    {0, 0, 0, 1},                                // LSSpecular
    {0, 0, 0, 1},                                // MoonAmbient
    UnpackColor(PackColor(128, 128, 128, 255)),  // MoonDiffuse: grey, although a new item holds white
    {0, 0, 0, 1},                                // MoonSpecular
    UnpackColor(PackColor(128, 128, 128, 255)),  // ShadowBlendingDiffuse
    UnpackColor(PackColor(140, 160, 180, 3)),    // FogBack
    {1, 1, 1, 1}};                               // CloudFogBackColor
static_assert(std::size(kColorFallbacks) == TableColorCount);

// Indexed by the value of TXTableScalar, so the order has to follow the enum. Scalar starts from
// these when ClockItems finds neither a static set nor a clock, and a blend target is still mixed
// in on top.
constexpr float kScalarFallbacks[] = {20, 50, 20, 0.8f, 1, 1};
static_assert(std::size(kScalarFallbacks) == TableScalarCount);

// Splits a line the way comma text splits: items end at a comma or a blank
// (any character up to ' '); an item that starts with a double quote runs
// to the closing quote ("" inside stands for one quote); a comma right
// after an item's blanks starts the next item, so "1,,2" holds an empty
// item and a comma at the end adds one.
std::vector<std::string> SplitCommaText(std::string_view line) {
  // Works in one pass with p as the read position. Each turn of the outer loop takes one item,
  // quoted or plain, then skips the blanks behind it and at most one comma. For example 1,,2 gives
  // three items with an empty one in the middle, and "a b" in quotes gives one item that holds the
  // blank.
  std::vector<std::string> items;
  auto blank = [&](size_t i) { return i < line.size() && uint8_t(line[i]) <= ' ' && line[i] != '\0'; };
  size_t p = 0;
  while (blank(p)) ++p;
  while (p < line.size()) {
    std::string item;
    if (line[p] == '"') {
      ++p;
      while (p < line.size()) {
        if (line[p] == '"') {
          // A doubled quote has to be tested before the closing one, otherwise the item would end
          // at the first of the two. Both characters are passed over and one quote is kept.
          if (p + 1 < line.size() && line[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += line[p++];
      }
    } else {
      // The item may be empty: when a comma follows another comma the scan stops where it started,
      // and the empty text is still pushed, so the items behind it keep their positions.
      const size_t start = p;
      while (p < line.size() && uint8_t(line[p]) > ' ' && line[p] != ',') ++p;
      item.assign(line.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (blank(p)) ++p;
    if (p < line.size() && line[p] == ',') {
      // A comma in the last place leaves nothing for the outer loop to read, so its empty item has
      // to be added here.
      if (p + 1 == line.size()) items.emplace_back();
      do ++p;
      while (blank(p));
    }
  }
  return items;
}

// A strict integer, or EConvertError naming where it stood.
int32_t StrictInteger(const std::string& text, const std::string& where) {
  // Parsed into 64 bits with the 32-bit limits as the allowed range, so the cast below cannot lose
  // anything. The callers put the file and line, or the key, into where so that the message points
  // at the faulty text.
  int64_t value = 0;
  if (!ParseInteger(text, INT32_MIN, INT32_MAX, value))
    throw EConvertError(Format("%s: '%s' is not a valid integer value", where.c_str(), text.c_str()));
  return int32_t(value);
}

// Four integer items from first on as a colour (each cut to a byte).
TXPackedColor ColorFromItems(const std::vector<std::string>& items, size_t first, const std::string& where) {
  // The caller must make sure that four items exist from first on, as there is no range check
  // here. The cast keeps the low eight bits instead of clamping: 300 becomes 44 and -1 becomes
  // 255.
  uint8_t c[4];
  for (size_t i = 0; i < 4; ++i) c[i] = uint8_t(StrictInteger(items[first + i], where));
  return PackColor(c[0], c[1], c[2], c[3]);
}

}  // namespace

// The enum's value picks a member pointer from kColorFields, so the loaders and the blending can
// treat the colours as an indexed list while the item keeps named fields.
TXPackedColor& TXColorTableItem::ColorField(TXTableColor which) { return this->*kColorFields[size_t(which)]; }

TXPackedColor TXColorTableItem::ColorField(TXTableColor which) const { return this->*kColorFields[size_t(which)]; }

float TXColorTableItem::ScalarField(TXTableScalar which) const {
  switch (which) {
    case TXTableScalar::tsFogStart:
      return FogStart;
    case TXTableScalar::tsFogEnd:
      return FogEnd;
    case TXTableScalar::tsHFogStart:
      return HFogStart;
    case TXTableScalar::tsFogDepthFactor:
      return FogDepthFactor;
    case TXTableScalar::tsFogExpDepthFactor:
      return FogExpDepthFactor;
    case TXTableScalar::tsSpaceHeightScale:
      return SpaceHeightScale;
  }
  // Reached only for a value outside the cases above. A new scalar needs its own case here, or it
  // reads as 0.
  return 0;
}

uint8_t TXColorTableItem::ModeField(TXTableMode which) const {
  // Whatever is not tmFogMode is answered with the HFogMode field, so a third mode would need its
  // own branch.
  return which == TXTableMode::tmFogMode ? FogMode : HFogMode;
}

void TXColorTableItem::LoadFromNode(const TKRTParserStruct& node) {
  // A key with fewer than four items leaves the colour the item already had, and items past the
  // fourth are ignored. Text that is not an integer raises EConvertError with the key in its
  // message.
  for (int i = 0; i < TableColorCount; ++i) {
    const std::string text = node.ReadString(kColorKeys[i], "");
    const std::vector<std::string> items = SplitCommaText(text);
    if (items.size() >= 4)
      ColorField(TXTableColor(i)) = ColorFromItems(items, 0, std::string("static colour table key ") + kColorKeys[i]);
  }
  // Unlike the colours, the scalars, modes and name are written in any case: a missing key
  // overwrites the field with the default given here. The modes are cut to a byte.
  FogStart = node.ReadWord("FogStart", 0);
  FogEnd = node.ReadWord("FogEnd", 0);
  FogMode = uint8_t(node.ReadInteger("FogMode", 0));
  HFogStart = node.ReadWord("HFogStart", 0);
  HFogMode = uint8_t(node.ReadInteger("HFogMode", 0));
  Name = node.ReadString("Name", "");
  FogDepthFactor = node.ReadSingle("FogDepthFactor", 0.8f);
  SpaceHeightScale = node.ReadSingle("SpaceHeightScale", 1);
  FogExpDepthFactor = node.ReadSingle("FogExpDepthFactor", 1);
}

// ---------------------------------------------------------------------------
// TXColorTable

void TXColorTable::Reset() {
  for (TXColorTableItem& item : items_) {
    item = TXColorTableItem{};
    // Reset months differ from a new item in this one value. Loading a line replaces it again,
    // with 0.8 when the line has no such item.
    item.FogDepthFactor = 1;
  }
}

void TXColorTable::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  // Set before the text is parsed, so the name stays even if a bad integer makes LoadFromText
  // throw.
  FileName = name;
  // The rest of the stream is read in one piece. A negative remainder counts as empty, and empty
  // text then reaches LoadFromText, which changes no hour.
  std::string text(size_t(std::max<int64_t>(stream->Remaining(), 0)), '\0');
  if (!text.empty()) stream->ReadBuffer(text.data(), int64_t(text.size()));
  LoadFromText(text, name);
}

void TXColorTable::LoadFromText(std::string_view text, const std::string& name) {
  // The 13 colours a line starts with, in file order.
  static constexpr TXTableColor kLeading[] = {TXTableColor::tcSkyDomeHorizon,
                                              TXTableColor::tcSkyDomeTop,
                                              TXTableColor::tcFog,
                                              TXTableColor::tcAmbient,
                                              TXTableColor::tcCloudFogColor,
                                              TXTableColor::tcCloudColor,
                                              TXTableColor::tcLSAmbient,
                                              TXTableColor::tcLSDiffuse,
                                              TXTableColor::tcLSSpecular,
                                              TXTableColor::tcMoonAmbient,
                                              TXTableColor::tcMoonDiffuse,
                                              TXTableColor::tcMoonSpecular,
                                              TXTableColor::tcShadowBlendingDiffuse};
  // The text goes through a memory stream because ReadTextLine reads from a stream. The position
  // has to go back to 0 after the write, or reading would start behind the text.
  TMemoryStream lines;
  lines.WriteBuffer(text.data(), int64_t(text.size()));
  lines.SetPosition(0);
  std::string line;
  // Line n fills hour n - 1. The hour is tested first, so surplus lines are not read, and hours
  // without a line keep their values. A line without items still uses up its hour. When a bad
  // integer throws, the lines before it have already been applied.
  for (int hour = 0; hour < HourCount && ReadTextLine(lines, line); ++hour) {
    const std::string where = Format("%s, line %d", name.c_str(), hour + 1);
    const std::vector<std::string> items = SplitCommaText(line);
    const size_t k = items.size();
    TXColorTableItem& item = items_[size_t(hour)];
    auto integer = [&](size_t i) { return StrictInteger(items[i], where); };
    auto real = [&](size_t i, float fallback) { return float(TextToFloatDef(items[i], fallback)); };
    // Colour c takes the items 4c to 4c + 3 and is set only if all four are there. The 13 colours
    // therefore fill items 0 to 51. With 10 items on the line, the first two colours are set and
    // the other two items are ignored.
    for (size_t c = 0; c < std::size(kLeading); ++c)
      if (k >= 4 * c + 4) item.ColorField(kLeading[c]) = ColorFromItems(items, 4 * c, where);
    // From here on an item at index i needs a count of at least i + 1. Fields up to HFogMode keep
    // their former value when the line is too short, and the casts drop the bits that do not fit.
    if (k >= 53) item.FogStart = uint16_t(integer(52));
    if (k >= 54) item.FogEnd = uint16_t(integer(53));
    if (k >= 55) item.FogMode = uint8_t(integer(54));
    if (k >= 56) item.HFogStart = uint16_t(integer(55));
    if (k >= 57) item.HFogMode = uint8_t(integer(56));
    // From this field on a short line gives a default instead of keeping the old value. The real
    // numbers are also lenient: unreadable text falls back to the default, where an integer item
    // would throw.
    item.FogDepthFactor = k >= 58 ? real(57, 0.8f) : 0.8f;
    // Has to come after the leading colours, because a line with fewer than 62 items copies the
    // Fog just set for this hour. The next line does the same with CloudFogColor below 66 items.
    item.FogBack = k >= 62 ? ColorFromItems(items, 58, where) : item.Fog;
    item.CloudFogBackColor = k >= 66 ? ColorFromItems(items, 62, where) : item.CloudFogColor;
    item.SpaceHeightScale = k >= 67 ? real(66, 1) : 1;
    item.FogExpDepthFactor = k >= 68 ? real(67, 1) : 1;
  }
}

// ---------------------------------------------------------------------------
// TXStaticColorTables

TXColorTableItem& TXStaticColorTables::Add() {
  // Items are held by pointer, so a reference returned here stays valid while further items are
  // added. Clearing the list ends it.
  items_.push_back(std::make_unique<TXColorTableItem>());
  return *items_.back();
}

int32_t TXStaticColorTables::IndexOfName(std::string_view text) const {
  // The first match wins when two sets share a name, and -1 means that none has it.
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->Name, text)) return int32_t(i);
  return -1;
}

void TXStaticColorTables::Reset() {
  // The values, names included, go back to those of a new item, but the number of sets stays, so
  // an index that was in range remains so.
  for (auto& item : items_) *item = TXColorTableItem{};
}

void TXStaticColorTables::LoadFromNode(const TKRTParserStruct* node) {
  // Cleared before the test for null, so a file without the node ends up with no static sets
  // rather than with those of the file before.
  Clear();
  if (!node) return;
  for (const TKRTParserStruct* child : node->Children()) Add().LoadFromNode(*child);
}

// ---------------------------------------------------------------------------
// TXColorTableInterface: loading

void TXColorTableInterface::Reset() {
  // Restores values only: the selected static index, the clock and the light patterns are left as
  // they are.
  for (TXColorTable& month : months_) month.Reset();
  static_.Reset();
}

void TXColorTableInterface::SetCurrTableInd(int32_t index) {
  // An index out of range selects no static set, which hands the choice back to the clock. The
  // sets must therefore be loaded before one of them is selected.
  currTableInd_ = index >= 0 && index < static_.Count() ? index : -1;
}

const TXColorTableItem* TXColorTableInterface::CurrTable() const {
  // Checked again on each use, because loading another file can shorten the list after the index
  // was stored. The index itself is kept, so it then names whatever set stands at that place.
  return currTableInd_ >= 0 && currTableInd_ < static_.Count() ? &static_.Items(currTableInd_) : nullptr;
}

std::string TXColorTableInterface::CurrTableName() const {
  const TXColorTableItem* item = CurrTable();
  return item ? item->Name : std::string();
}

void TXColorTableInterface::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  Load(*stream, name);
  // Set only after Load has returned, so an exception from a month file or a static set leaves the
  // former name. A document that does not parse makes Load return normally, and the name is still
  // taken.
  FileName = name;
}

void TXColorTableInterface::LoadFromStream(TStream& stream) { Load(stream, "The colour-table file"); }

void TXColorTableInterface::Load(TStream& stream, const std::string& referrer) {
  TKRTParserEx document;
  // Nothing has been changed up to this point, so a document that does not parse, or has no
  // section, leaves the months and static sets as they were.
  if (!document.LoadFromStream(&stream) || document.SectionCount() == 0) return;
  document.Saving = false;
  const TKRTParserStruct& root = *document.GetSection(0);
  if (const TKRTParserStruct* months = root.FindPath("colortable"))
    for (const TKRTParserStruct* child : months->Children()) {
      int64_t n = -1;
      // Children whose name is not a non-negative integer are skipped. The number is wrapped by
      // MonthCount below, so a child named with MonthCount itself loads month 0, and of two
      // children for one month the later is applied on top.
      if (!ParseInteger(child->Name, 0, INT32_MAX, n)) continue;
      const std::string file = DataTreeFileName(child->HasValue() ? child->Value : std::string(), referrer);
      if (!file.empty()) months_[size_t(n % MonthCount)].LoadFromFile(file);
    }
  // Runs even when there is no colortable node. Months not listed keep their values, while the
  // static sets are always replaced.
  static_.LoadFromNode(root.FindPath("StaticTables"));
}

// ---------------------------------------------------------------------------
// TXColorTableInterface: the value now and the blend

bool TXColorTableInterface::ClockItems(const TXColorTableItem*& now, const TXColorTableItem*& next, float& t) const {
  // A selected static set goes before the clock. Both ends are the same item and t is 0, so the
  // callers can interpolate without a special case.
  if (const TXColorTableItem* item = CurrTable()) {
    now = next = item;
    t = 0;
    return true;
  }
  if (!clock_) return false;
  const TXColorTable& table = MonthTable(clock_->GetMonth());
  const int hour = clock_->GetHour();
  now = &table.Items(hour);
  next = &table.Items(hour + 1);  // hour 0 of the same month after 23
  // The share of the hour that has passed: at 14:45 now is hour 14, next is hour 15 and t is 0.75.
  t = float(clock_->GetMinute()) / 60;
  return true;
}

bool TXColorTableInterface::TargetItems(const TXColorTableItem*& now, const TXColorTableItem*& next, float& t,
                                        float& lerp) const {
  TXBlendTarget target;
  // On false the output arguments have not been written, so callers must test the result before
  // they read any of them.
  if (!lightPatterns_ || !lightPatterns_->GetBlendTarget(target)) return false;
  lerp = lightPatterns_->BlendToPatternLerp();
  // The target is resolved the way ClockItems resolves the present: a valid static index goes
  // first, otherwise the target's own month, hour and minute choose the two items. An index out of
  // range falls through to the month table.
  if (target.ColorTableIndex >= 0 && target.ColorTableIndex < static_.Count()) {
    now = next = &static_.Items(target.ColorTableIndex);
    t = 0;
    return true;
  }
  const TXColorTable& table = MonthTable(target.DateTimeMonth);
  now = &table.Items(target.DateTimeHour);
  next = &table.Items(target.DateTimeHour + 1);
  t = float(target.DateTimeMinute) / 60;
  return true;
}

namespace {

// The fourth component is mixed like the others, and t is not clamped here, so it has to arrive
// within 0 to 1 for the result to stay between a and b.
TVector4f Lerp(const TVector4f& a, const TVector4f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

TVector4f ColorBetween(const TXColorTableItem& now, const TXColorTableItem& next, float t, TXTableColor which) {
  // Unpacked before mixing, because interpolating the packed integers would carry from one channel
  // into the next.
  return Lerp(UnpackColor(now.ColorField(which)), UnpackColor(next.ColorField(which)), t);
}

float ScalarBetween(const TXColorTableItem& now, const TXColorTableItem& next, float t, TXTableScalar which) {
  const float a = now.ScalarField(which), b = next.ScalarField(which);
  return a + (b - a) * t;
}

}  // namespace

TVector4f TXColorTableInterface::TimeColor(TXTableColor which) const {
  const TXColorTableItem *now, *next;
  float t;
  // The fallback stands in for the present value alone. Color still blends it toward the light
  // patterns' target afterwards.
  if (!ClockItems(now, next, t)) return kColorFallbacks[size_t(which)];
  return ColorBetween(*now, *next, t, which);
}

// Two stages: the colour for the present time, then the move toward the blend target. TimeColor
// gives the first stage by itself.
TVector4f TXColorTableInterface::Color(TXTableColor which) const { return MaterialColor(which, TimeColor(which)); }

TVector4f TXColorTableInterface::MaterialColor(TXTableColor which, const TVector4f& color) const {
  const TXColorTableItem *now, *next;
  float t, lerp;
  if (!TargetItems(now, next, t, lerp)) return color;
  // The given colour is the starting point, so a caller can send its own colour through the same
  // blend. At lerp 0 it comes back unchanged, and without a target it is returned as it is.
  return Lerp(color, ColorBetween(*now, *next, t, which), lerp);
}

float TXColorTableInterface::Scalar(TXTableScalar which) const {
  const TXColorTableItem *now, *next;
  float t, lerp;
  // Has to be worked out before TargetItems runs, which reuses now, next and t. With 100 and 200
  // at half past the hour the value is 150; a target of 250 at lerp 0.2 then moves it to 170.
  float value = ClockItems(now, next, t) ? ScalarBetween(*now, *next, t, which) : kScalarFallbacks[size_t(which)];
  if (TargetItems(now, next, t, lerp)) value += (ScalarBetween(*now, *next, t, which) - value) * lerp;
  return value;
}

uint8_t TXColorTableInterface::Mode(TXTableMode which) const {
  const TXColorTableItem *now, *next;
  float t, lerp;
  // A mode cannot be mixed, so it switches once the blend is past the middle; at exactly 0.5 the
  // present mode still holds. The order of the test matters, since lerp has no value unless
  // TargetItems returned true. The mode is that of the hour begun, whatever the minute.
  if (TargetItems(now, next, t, lerp) && lerp > 0.5f) return now->ModeField(which);
  return ClockItems(now, next, t) ? now->ModeField(which) : 0;
}

}  // namespace engine
