// Colour and fog settings of the world by time of day.
//
// Every month of the game year has a table of 24 hours; each hour holds the
// sky-dome colours, the scene ambient, the sun-light and moon-light
// colours, the fog colours, distances and modes, the cloud colours, the
// shadow colour and two scale factors. TXColorTableInterface answers what a
// value is now: between the game clock's hour and the next by its minute,
// unless a named static table is in force, and pulled toward the pattern a
// light-pattern blend heads for.
//
// Sections:
//   IXLightPatternsView     what the environment reads of the light patterns
//   packed colours          four bytes, red in the lowest
//   TXColorTableItem        one set of values
//   TXColorTable            one month: 24 hours, read from a text file
//   TXStaticColorTables     named sets that override the clock
//   TXColorTableInterface   the 12 months, the static sets and the getters
//
// Files: the colour-table file is a structured-tree document whose first
// section holds the node "colortable" (children "0" .. "11" name the month
// files, "0" being January) and the node "StaticTables" (one child per
// static set, read with the item's keys). A month file holds one line of 68
// comma- or blank-separated values per hour (see TXColorTable::LoadFromFile).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/maths/vectortypes.h"

namespace engine {

class TStream;
class TKRTParserStruct;
class TXDateTimeManager;
class TXEnvironment;
class TXLensFlareData;
struct TKRTProgressTimes;

// ---------------------------------------------------------------------------
// IXLightPatternsView

// The date, time, colour table and lens flare of the light pattern a blend
// heads for.
struct TXBlendTarget {
  int32_t ColorTableIndex = -1;  // a static colour table, or -1
  int32_t DateTimeMonth = 0;     // 1..12 (other values wrap)
  int32_t DateTimeHour = 0;
  int32_t DateTimeMinute = 0;
  int32_t DateTimeSecond = 0;
  std::string LensFlareFile;  // its lens-flare definition file
};

// The light patterns as the environment and its colour tables see them:
// the blend step they run each frame, the target they blend toward and the
// lens flares loaded for blends.
class IXLightPatternsView {
 public:
  virtual ~IXLightPatternsView() = default;
  virtual void BlendStep(const TKRTProgressTimes& times) = 0;
  // A blend toward a target runs (it has a target and a positive interval).
  virtual bool IsBlending() const = 0;
  // The target pattern, whenever one is named (also when no blend runs);
  // false without one.
  virtual bool GetBlendTarget(TXBlendTarget& target) const = 0;
  // 0 at the start of a blend, 1 at its end.
  virtual float BlendToPatternLerp() const = 0;
  // The flares loaded from a definition file for blends (names compared
  // ignoring case); nullptr when none.
  virtual const TXLensFlareData* FindLensFlareData(std::string_view fileName) const {
    (void)fileName;
    return nullptr;
  }
  // The environment that points here goes away.
  virtual void EnvironmentFreed(const TXEnvironment* environment) { (void)environment; }
};

// ---------------------------------------------------------------------------
// Packed colours

// Red, green, blue and alpha bytes; red in the lowest byte.
using TXPackedColor = uint32_t;

constexpr TXPackedColor PackColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  return TXPackedColor(red) | TXPackedColor(green) << 8 | TXPackedColor(blue) << 16 | TXPackedColor(alpha) << 24;
}
// Each byte divided by 255.
TVector4f UnpackColor(TXPackedColor color);

// The colours of an item, in the order of the getters.
enum class TXTableColor : uint8_t {
  tcSkyDomeTop,
  tcSkyDomeHorizon,
  tcFog,
  tcAmbient,
  tcCloudFogColor,
  tcCloudColor,
  tcLSAmbient,
  tcLSDiffuse,
  tcLSSpecular,
  tcMoonAmbient,
  tcMoonDiffuse,
  tcMoonSpecular,
  tcShadowBlendingDiffuse,
  tcFogBack,
  tcCloudFogBackColor
};
inline constexpr int TableColorCount = 15;

// The scalars of an item (interpolated as Single).
enum class TXTableScalar : uint8_t {
  tsFogStart,
  tsFogEnd,
  tsHFogStart,
  tsFogDepthFactor,
  tsFogExpDepthFactor,
  tsSpaceHeightScale
};
inline constexpr int TableScalarCount = 6;

// The fog modes of an item (0 linear, 1 exp, 2 exp2; never interpolated).
enum class TXTableMode : uint8_t { tmFogMode, tmHFogMode };

// ---------------------------------------------------------------------------
// TXColorTableItem

// One set of values. A new item holds the defaults below; an hour of a
// month table that is reset holds the same but FogDepthFactor 1.
struct TXColorTableItem {
  TXPackedColor SkyDomeHorizon = PackColor(49, 126, 206, 255);
  TXPackedColor SkyDomeTop = PackColor(255, 255, 255, 255);
  TXPackedColor Fog = PackColor(140, 160, 180, 3);  // toward the sun; alpha: the density
  TXPackedColor Ambient = PackColor(128, 128, 128, 255);
  TXPackedColor CloudFogColor = PackColor(255, 255, 255, 255);
  TXPackedColor CloudColor = PackColor(255, 255, 255, 255);
  TXPackedColor LSAmbient = PackColor(0, 0, 0, 255);
  TXPackedColor LSDiffuse = PackColor(255, 255, 255, 255);
  TXPackedColor LSSpecular = PackColor(0, 0, 0, 255);
  TXPackedColor MoonAmbient = PackColor(0, 0, 0, 255);
  TXPackedColor MoonDiffuse = PackColor(255, 255, 255, 255);
  TXPackedColor MoonSpecular = PackColor(0, 0, 0, 255);
  TXPackedColor ShadowBlendingDiffuse = PackColor(128, 128, 128, 255);
  uint16_t FogStart = 20;
  uint16_t FogEnd = 50;
  uint8_t FogMode = 0;
  uint16_t HFogStart = 20;  // replaces FogStart while the horizon is drawn
  uint8_t HFogMode = 0;     // replaces FogMode while the horizon is drawn
  float FogDepthFactor = 0.8f;
  TXPackedColor FogBack = PackColor(140, 160, 180, 3);  // away from the sun
  TXPackedColor CloudFogBackColor = PackColor(255, 255, 255, 255);
  float SpaceHeightScale = 1;
  float FogExpDepthFactor = 1;
  std::string Name;

  TXPackedColor& ColorField(TXTableColor which);
  TXPackedColor ColorField(TXTableColor which) const;
  float ScalarField(TXTableScalar which) const;
  uint8_t ModeField(TXTableMode which) const;

  // The keys of a static set: the colours by their field names, each four
  // comma-separated integers (red, green, blue, alpha; taken only when the
  // text has four items or more); "FogStart", "FogEnd", "HFogStart" (word,
  // 0), "FogMode", "HFogMode" (integer, 0), "Name", "FogDepthFactor" (0.8),
  // "SpaceHeightScale" (1), "FogExpDepthFactor" (1). A colour item that is
  // no integer raises EConvertError.
  void LoadFromNode(const TKRTParserStruct& node);
};

// ---------------------------------------------------------------------------
// TXColorTable

class TXColorTable {
 public:
  static constexpr int HourCount = 24;
  // 24 hours, reset.
  TXColorTable() { Reset(); }
  // Every hour the new-item values, but FogDepthFactor 1.
  void Reset();
  // The item of hour mod 24 (negative hours wrap too).
  TXColorTableItem& Items(int hour) { return items_[Wrap(hour)]; }
  const TXColorTableItem& Items(int hour) const { return items_[Wrap(hour)]; }

  // Nothing when the file does not exist. Else FileName := name and line i
  // (from 0) sets hour i; lines after the 24th are ignored. A line is split
  // like comma text (commas separate, and blanks outside double quotes); k
  // items set, in item order: the 13 colours of the item from
  // SkyDomeHorizon to ShadowBlendingDiffuse (four integers each, taken when
  // the line holds all four), FogStart, FogEnd, FogMode, HFogStart,
  // HFogMode, FogDepthFactor, FogBack (four), CloudFogBackColor (four),
  // SpaceHeightScale, FogExpDepthFactor. A value the line lacks keeps the
  // hour's value, except FogDepthFactor (0.8), FogBack (a copy of Fog),
  // CloudFogBackColor (a copy of CloudFogColor), SpaceHeightScale and
  // FogExpDepthFactor (1); an unreadable float takes the same value. An
  // integer item that is no integer raises EConvertError naming the file
  // and line; the hours read before keep their new values.
  void LoadFromFile(const std::string& name);
  // The same for text already read (name only for the error message).
  void LoadFromText(std::string_view text, const std::string& name);

  std::string FileName;  // the file last loaded

 private:
  static size_t Wrap(int hour) { return size_t(((hour % HourCount) + HourCount) % HourCount); }
  std::array<TXColorTableItem, HourCount> items_;
};

// ---------------------------------------------------------------------------
// TXStaticColorTables

class TXStaticColorTables {
 public:
  void Clear() { items_.clear(); }
  // A new item with the new-item values.
  TXColorTableItem& Add();
  int32_t Count() const { return int32_t(items_.size()); }
  TXColorTableItem& Items(int32_t i) { return *items_.at(size_t(i)); }
  const TXColorTableItem& Items(int32_t i) const { return *items_.at(size_t(i)); }
  // The first item whose Name equals text ignoring ASCII case; -1.
  int32_t IndexOfName(std::string_view text) const;
  // Every item back to the new-item values (names emptied); the count stays.
  void Reset();
  // Clears, then one item per child of node read with the item's keys;
  // nullptr only clears.
  void LoadFromNode(const TKRTParserStruct* node);

 private:
  std::vector<std::unique_ptr<TXColorTableItem>> items_;  // owned
};

// ---------------------------------------------------------------------------
// TXColorTableInterface

class TXColorTableInterface {
 public:
  static constexpr int MonthCount = 12;
  TXColorTableInterface() = default;

  // Every month table reset, the static sets reset.
  void Reset();

  // The game clock the values follow, and the light patterns whose blend
  // target pulls them; neither owned.
  TXDateTimeManager* DateTimeManager() const { return clock_; }
  void SetDateTimeManager(TXDateTimeManager* clock) { clock_ = clock; }
  IXLightPatternsView* LightPatterns() const { return lightPatterns_; }
  void SetLightPatterns(IXLightPatternsView* patterns) { lightPatterns_ = patterns; }

  // The table of month 1..12; other months wrap (13 is January, 0
  // December).
  TXColorTable& MonthTable(int32_t month) { return months_[WrapMonth(month)]; }
  const TXColorTable& MonthTable(int32_t month) const { return months_[WrapMonth(month)]; }
  TXStaticColorTables& StaticTables() { return static_; }
  const TXStaticColorTables& StaticTables() const { return static_; }

  // The static set in force, -1 for none; an index out of range becomes -1.
  int32_t CurrTableInd() const { return currTableInd_; }
  void SetCurrTableInd(int32_t index);
  // The static set in force, or nullptr (also when the index no longer
  // names one).
  const TXColorTableItem* CurrTable() const;
  std::string CurrTableName() const;
  // The set of that name; a name no set has ends the override.
  void SetCurrTableName(std::string_view name) { SetCurrTableInd(static_.IndexOfName(name)); }

  // Only when the file exists: LoadFromStream, then FileName := name.
  void LoadFromFile(const std::string& name);
  // The document's "colortable" children with a name n >= 0 load month
  // n mod 12 from the file they name (inside the data tree); the static
  // sets are read from "StaticTables" (cleared when it is missing).
  // Without a section nothing changes. A month file's bad integer raises
  // EConvertError.
  void LoadFromStream(TStream& stream);
  std::string FileName;  // the file last loaded

  // --- Values now. Blended: the clock's value (or the static set's, or
  // the fallback without either) pulled toward the blend target's by
  // BlendToPatternLerp whenever the light patterns name a target.
  TVector4f Color(TXTableColor which) const;
  float Scalar(TXTableScalar which) const;
  // Not interpolated: the target's mode once the blend is past one half.
  uint8_t Mode(TXTableMode which) const;
  // The clock's (or static set's, or fallback) value without the blend.
  TVector4f TimeColor(TXTableColor which) const;
  // For a sky dome whose material carries the colour: color pulled toward
  // the blend target's value of which.
  TVector4f MaterialColor(TXTableColor which, const TVector4f& color) const;

 private:
  void Load(TStream& stream, const std::string& referrer);
  static size_t WrapMonth(int32_t month) { return size_t((((month - 1) % MonthCount) + MonthCount) % MonthCount); }
  // The two items the clock lies between and the weight of the second;
  // false without a clock.
  bool ClockItems(const TXColorTableItem*& now, const TXColorTableItem*& next, float& t) const;
  // The same for the blend target; false without a target.
  bool TargetItems(const TXColorTableItem*& now, const TXColorTableItem*& next, float& t, float& lerp) const;

  std::array<TXColorTable, MonthCount> months_;  // owned; January first
  TXStaticColorTables static_;
  int32_t currTableInd_ = -1;
  TXDateTimeManager* clock_ = nullptr;            // not owned
  IXLightPatternsView* lightPatterns_ = nullptr;  // not owned
};

}  // namespace engine
