// The GUI's named fonts: bitmap fonts (glyphs cut from a texture) and wide
// fonts (outline text of a system font, for Unicode text), each collection
// read from a font list file that the resource configuration names.
//
// Sections: TXFontItem, TXFontCollection | TXWideFontItem,
// TXWideFontCollection
//
// Text controls read from layer files find their fonts here by their
// FontName: bitmap fonts by Name, wide fonts by ID.
//
// Ownership: a collection owns its items, a bitmap item its font, a wide
// item its space-text font (made on first use). Font family members only
// point to fonts of the same collection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/text/spacetext.h"

namespace engine {

class TKRTBitmapFont;
class TKRTParserStruct;
class TStream;

// ---------------------------------------------------------------------------
// TXFontItem, TXFontCollection

class TXFontItem {
 public:
  // The font's material: blended by alpha, a nearest-filtered modulated
  // texture, no culling, white on both faces.
  TXFontItem();
  ~TXFontItem();

  // nil only after taking the fontless state of another item.
  TKRTBitmapFont* Font() const { return font_.get(); }
  const std::string& Name() const { return name_; }
  // Also the font's own name.
  void SetName(const std::string& name);
  std::string FontFile;  // kept and copied, not used

  // One definition section ("Name", "FontFile", "HSpace", "VSpace",
  // "CharHeight", "MaxChar", "Family", "Material", "info"); keys that are
  // absent leave their values.
  void LoadFromParser(const TKRTParserStruct* section);
  // Name, FontFile and the font (made, or freed when source has none).
  void Assign(const TXFontItem& source);

 private:
  std::unique_ptr<TKRTBitmapFont> font_;
  std::string name_;
};

class TXFontCollection {
 public:
  TXFontCollection();
  ~TXFontCollection();

  int32_t Count() const { return int32_t(items_.size()); }
  // A new item "DefaultName<index>".
  TXFontItem& Add();
  TXFontItem* GetItem(int32_t index) const;
  // The first item of that name, case ignored.
  TXFontItem* FindByName(std::string_view name) const;
  void Clear() { items_.clear(); }
  // A file that does not exist changes nothing.
  void LoadFromFile(const std::string& fileName);
  // Emptied, one item per section, then every family member pointed at the
  // font of its name (case ignored), or at its own font when no item has
  // that name. A nil stream only empties.
  void LoadFromStream(TStream* stream);
  void Assign(const TXFontCollection& source);

 private:
  std::vector<std::unique_ptr<TXFontItem>> items_;
};

// ---------------------------------------------------------------------------
// TXWideFontItem, TXWideFontCollection

class TXWideFontCollection;

class TXWideFontItem {
 public:
  explicit TXWideFontItem(TXWideFontCollection* collection);
  ~TXWideFontItem();

  int32_t FontCharset = 1;
  std::string FontName = "Arial";
  TFontStyles FontStyle = 0;
  float Extrusion = 0;
  float AllowedDeviation = 5;
  TSpaceTextCharRange CharacterRange = stcrAll;
  // Negative: the collection's default range end, taken at the next
  // configuration.
  int32_t CharacterRangeFirst = 0, CharacterRangeLast = 255;
  TKRTTextHorzAdjust AdjustH = haLeft;
  TKRTTextVertAdjust AdjustV = vaTop;
  float AspectRatio = 0, Oblique = 0;
  float FontHeight = 1;
  float HSpace = 0, VSpace = 1;
  float XOffset = 0, YOffset = 0;
  std::string ID;
  TXWideFontCollection* FontCollection() const { return collection_; }

  const std::string& FontFile() const { return fontFile_; }
  // A name other than the current one (case ignored) is stored; a file of
  // the game folder on disk joins the fonts this program finds (its own
  // font set, never the system's). A name outside the game folder, a file
  // not on disk or one the font library refuses logs "Can't load font file
  // : " and the name.
  void SetFontFile(const std::string& fileName);

  // The space-text font, made on first use and configured from the
  // properties then (later changes do not reach it).
  TKRTSpaceText2D& GetFont();
  bool SettingsChanged() const { return settingsChanged_; }

  // One definition section; a key that is absent takes its definition
  // default (which differs from the creation default for CharacterRange,
  // VSpace and ID).
  void LoadFromParser(const TKRTParserStruct* section);
  // Every property, ID and the font file's name (the file is not added
  // again); SettingsChanged stays.
  void Assign(const TXWideFontItem& source);

 private:
  void Configure(TKRTSpaceText2D& font) const;

  TXWideFontCollection* collection_;  // the owner
  std::string fontFile_;
  std::unique_ptr<TKRTSpaceText2D> font_;
  bool settingsChanged_ = true;
};

class TXWideFontCollection {
 public:
  TXWideFontCollection();
  ~TXWideFontCollection();

  // The range ends that items with negative ones take (the resource sets
  // them from its wide text table).
  int32_t DefaultRangeFirst = 0, DefaultRangeLast = 0;

  int32_t Count() const { return int32_t(items_.size()); }
  // A new item whose ID is its index.
  TXWideFontItem& Add();
  TXWideFontItem* GetItem(int32_t index) const;
  // The first item of that ID, case ignored.
  TXWideFontItem* FindByID(std::string_view id) const;
  void Clear() { items_.clear(); }
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream* stream);
  void Assign(const TXWideFontCollection& source);

 private:
  std::vector<std::unique_ptr<TXWideFontItem>> items_;
};

}  // namespace engine
