/*
 * Keeps two lists of fonts read from structured text: bitmap fonts found by name and wide text
 * fonts found by ID. Both load the same way: the list is emptied, each section of the document
 * adds an item, and the item reads its own keys. Bitmap fonts then need a second pass that ties
 * family members to other fonts of the list. A wide font is built only when GetFont is first
 * called, from the settings stored in its item and, for open range bounds, from its collection's
 * defaults.
 */
#include "gui/fonts/fonts.h"

#include <charconv>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "platform/paths.h"
#include "platform/systemfonts.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "scene/text/bitmapfont.h"

namespace engine {

namespace {

// Reads the file when it exists, shared with other readers; a missing file
// changes nothing.
template <class Collection>
void LoadCollectionFile(Collection& collection, const std::string& fileName) {
  // The list is emptied by LoadFromStream, not here, so a file that is missing or yields no stream
  // leaves the old items in place.
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  if (stream) collection.LoadFromStream(stream.get());
}

// The glyph code a glyph entry's name gives: decimal digits only.
bool GlyphCode(const std::string& name, int32_t& code) {
  const char* end = name.data() + name.size();
  const auto [at, error] = std::from_chars(name.data(), end, code);
  // The whole name must be used up: "65" gives 65, while "65a" stops early and an empty name or a
  // number beyond 32 bits fails.
  return !name.empty() && error == std::errc() && at == end;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXFontItem

TXFontItem::TXFontItem() : font_(std::make_unique<TKRTBitmapFont>()) {
  // The starting look, which a "Material" node may change later. Modulating with a white diffuse
  // colour keeps the texture's own colours, nearest filters do not blend neighbouring texels, and
  // without culling the text shows from both sides.
  TKRTMaterial& m = font_->Material();
  m.SetBlendingMode(bmTransparency);
  TKRTTexture& t = m.Texture();
  t.SetEnabled(true);
  t.SetTextureMode(tmModulate);
  t.SetMagFilter(maNearest);
  t.SetMinFilter(miNearest);
  m.SetFaceCulling(fcNoCull);
  m.FrontProperties().Diffuse.SetColor({1, 1, 1, 1});
  m.BackProperties().Diffuse.SetColor({1, 1, 1, 1});
}

TXFontItem::~TXFontItem() = default;

// The name is kept twice, in the item for lookups and in the font. Setting it here keeps the two
// equal.
void TXFontItem::SetName(const std::string& name) {
  name_ = name;
  if (font_) font_->FontName = name;
}

// Keys that are absent leave the present value alone, so a section can change part of an item.
// Within a glyph entry it is different: missing numbers become 0.
void TXFontItem::LoadFromParser(const TKRTParserStruct* section) {
  if (!section) return;
  if (section->FindPath("Name")) SetName(section->ReadString("Name", name_));
  if (section->FindPath("FontFile")) FontFile = section->ReadString("FontFile", FontFile);
  // The font can be missing, since Assign drops it when its source has none.
  if (!font_) font_ = std::make_unique<TKRTBitmapFont>();
  TKRTBitmapFont& font = *font_;
  if (section->FindPath("HSpace")) font.SetHSpace(section->ReadInteger("HSpace", font.HSpace()));
  if (section->FindPath("VSpace")) font.SetVSpace(section->ReadInteger("VSpace", font.VSpace()));
  if (section->FindPath("CharHeight")) font.CharHeight = section->ReadInteger("CharHeight", font.CharHeight);
  // Read ahead of the glyph entries, which are skipped when GetCharInfo has no slot for their
  // code.
  if (section->FindPath("MaxChar")) font.SetMaxChar(section->ReadInteger("MaxChar", font.MaxChar()));
  if (const TKRTParserStruct* family = section->FindPath("Family")) {
    // A "Family" node replaces the old members instead of adding to them. Only names are stored
    // here; LoadFromStream of the collection finds the fonts.
    font.Family().Clear();
    for (const TKRTParserStruct* member : family->Children())
      font.Family().Add(member->ReadString("FontName", ""), member->ReadString("StyleName", ""));
  }
  if (const TKRTParserStruct* material = section->FindPath("Material")) font.Material().LoadFromParser(material);
  if (const TKRTParserStruct* info = section->FindPath("info"))
    for (const TKRTParserStruct* glyph : info->Children()) {
      int32_t code = 0;
      // An entry whose name is no glyph code is passed over and the rest are still read.
      if (!GlyphCode(glyph->Name, code)) continue;
      TKRTCharInfo* c = font.GetCharInfo(code);  // nil beyond the slots
      if (!c) continue;
      c->Width = glyph->ReadInteger("Width", 0);
      c->OffsX = glyph->ReadInteger("OffsX", 0);
      c->OffsY = glyph->ReadInteger("OffsY", 0);
      c->PixelW = glyph->ReadInteger("PixelW", 0);
      c->PixelH = glyph->ReadInteger("PixelH", 0);
      c->Rect = {glyph->ReadSingle("Rect.Left", 0), glyph->ReadSingle("Rect.Top", 0),
                 glyph->ReadSingle("Rect.Right", 0), glyph->ReadSingle("Rect.Bottom", 0)};
    }
}

void TXFontItem::Assign(const TXFontItem& source) {
  if (&source == this) return;
  SetName(source.name_);
  FontFile = source.FontFile;
  // A source without a font makes this item fontless too, so callers of Font() must expect nil.
  if (!source.font_) {
    font_.reset();
    return;
  }
  if (!font_) font_ = std::make_unique<TKRTBitmapFont>();
  font_->Assign(source.font_.get());
  // The material is copied in a step of its own, and the name is set once more so that the font
  // still agrees with the item after the copy.
  font_->Material().Assign(&source.font_->Material());
  font_->FontName = name_;
}

// ---------------------------------------------------------------------------
// TXFontCollection

TXFontCollection::TXFontCollection() = default;
TXFontCollection::~TXFontCollection() = default;

TXFontItem& TXFontCollection::Add() {
  auto item = std::make_unique<TXFontItem>();
  // Numbered by the count before the item is added, so the first one is DefaultName0. A "Name" key
  // read later replaces it.
  item->SetName("DefaultName" + std::to_string(items_.size()));
  items_.push_back(std::move(item));
  return *items_.back();
}

TXFontItem* TXFontCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXFontItem* TXFontCollection::FindByName(std::string_view name) const {
  // Goes through the list in order, so among equal names the earliest item wins and hides the
  // later ones.
  for (const auto& item : items_)
    if (SameText(item->Name(), name)) return item.get();
  return nullptr;
}

void TXFontCollection::LoadFromFile(const std::string& fileName) { LoadCollectionFile(*this, fileName); }

void TXFontCollection::LoadFromStream(TStream* stream) {
  Clear();
  if (!stream) return;
  TKRTParserEx document;
  if (!document.LoadFromStream(stream)) return;
  // All sections are read before any family is resolved, because a member may name a font that
  // stands further down the list.
  for (const TKRTParserStruct* section : document.Sections()) Add().LoadFromParser(section);
  // Family members name other fonts of the list.
  for (const auto& item : items_) {
    TKRTBitmapFont* font = item->Font();
    if (!font) continue;
    for (int32_t i = 0; i < font->Family().Count(); ++i) {
      TFontFamilyMember& member = font->Family().Member(i);
      const TXFontItem* named = FindByName(member.FontName);
      // A name that is not found, or whose item has no font, falls back to the font that holds the
      // family, so no member is left without one.
      member.Font = named && named->Font() ? named->Font() : font;
    }
  }
}

void TXFontCollection::Assign(const TXFontCollection& source) {
  // Without this return, Clear would empty the very list that is about to be copied.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) Add().Assign(*item);
}

// ---------------------------------------------------------------------------
// TXWideFontItem

TXWideFontItem::TXWideFontItem(TXWideFontCollection* collection) : collection_(collection) {}
TXWideFontItem::~TXWideFontItem() = default;

void TXWideFontItem::SetFontFile(const std::string& fileName) {
  // The same name in any letter case does nothing, so a file is not added to the program's fonts
  // twice in a row. The name is stored before loading: a file that failed is not tried again under
  // the same name.
  if (SameText(fileName, fontFile_)) return;
  fontFile_ = fileName;
  if (fileName.empty()) return;
  // Only a file of the game folder on disk joins the program's own fonts.
  const std::string inside = DataTreeFileName(fileName, "The wide font list");
  // An empty result from DataTreeFileName stays empty and leads straight to the log line, without
  // asking the file system.
  const std::string path = inside.empty() ? std::string() : platform::ResolvePath(platform::SlashPath(inside));
  if (path.empty() || !platform::IsFile(path) || !platform::AddApplicationFontFile(path))
    LogError("Can't load font file : " + fileName);
}

// Builds the font on first use and raises the flag so that it is configured at once. Later calls
// return the same object, and edited settings reach it only when settingsChanged_ is raised again.
TKRTSpaceText2D& TXWideFontItem::GetFont() {
  if (!font_) {
    font_ = std::make_unique<TKRTSpaceText2D>();
    settingsChanged_ = true;
  }
  if (settingsChanged_) {
    Configure(*font_);
    settingsChanged_ = false;
  }
  return *font_;
}

void TXWideFontItem::Configure(TKRTSpaceText2D& font) const {
  font.SetExtrusion(Extrusion);
  font.Font().SetCharset(FontCharset);
  font.Font().SetStyle(FontStyle);
  font.Font().SetName(FontName);
  font.SetAllowedDeviation(AllowedDeviation);
  font.SetCharacterRange(CharacterRange);
  // A negative bound means the collection's default, for each end separately. With
  // DefaultRangeFirst at 32, a first of -1 becomes 32, while 0 stays 0. An item without a
  // collection passes the negative value on.
  const int32_t first = CharacterRangeFirst < 0 && collection_ ? collection_->DefaultRangeFirst : CharacterRangeFirst;
  const int32_t last = CharacterRangeLast < 0 && collection_ ? collection_->DefaultRangeLast : CharacterRangeLast;
  font.SetCharacterRangeFirst(first);
  font.SetCharacterRangeLast(last);
  font.SetAspectRatio(AspectRatio);
  font.SetFontHeight(FontHeight);
  font.VSpace = VSpace;
  font.HSpace = HSpace;
  font.SetOblique(Oblique);
  TKRTTextAdjust adjust;
  adjust.SetHorz(AdjustH);
  adjust.SetVert(AdjustV);
  font.SetAdjust(adjust);
  font.XOffset = XOffset;
  font.YOffset = YOffset;
}

// Unlike the bitmap item, this one resets every absent key to a fixed default, so nothing of the
// earlier settings survives a load.
void TXWideFontItem::LoadFromParser(const TKRTParserStruct* section) {
  if (!section) return;
  FontCharset = section->ReadInteger("FontCharset", 1);
  FontName = section->ReadString("FontName", "Arial");
  SetFontFile(section->ReadString("FontFile", ""));
  FontHeight = section->ReadSingle("FontHeight", 1);
  VSpace = section->ReadSingle("VSpace", 0);
  HSpace = section->ReadSingle("HSpace", 0);
  XOffset = section->ReadSingle("XOffset", 0);
  YOffset = section->ReadSingle("YOffset", 0);
  FontStyle = 0;
  const TFontStyle styles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  const char* keys[] = {"FontStyle.Bold", "FontStyle.Italic", "FontStyle.Underline", "FontStyle.StrikeOut"};
  for (size_t i = 0; i < 4; ++i)
    if (section->ReadBoolean(keys[i], false)) FontStyle |= TFontStyles(1u << styles[i]);
  Extrusion = section->ReadSingle("Extrusion", 0);
  AllowedDeviation = section->ReadSingle("AllowedDeviation", 5);
  const int32_t range = section->ReadInteger("CharacterRange", int32_t(stcrUnicode));
  // The number is checked before the cast so that no value outside the enumeration gets in: -1
  // becomes stcrUnicode. The two alignments below fall back to haLeft and vaTop in the same way.
  CharacterRange = range >= 0 && range <= int32_t(stcrUnicode) ? TSpaceTextCharRange(range) : stcrUnicode;
  CharacterRangeFirst = section->ReadInteger("CharacterRangeFirst", 0);
  CharacterRangeLast = section->ReadInteger("CharacterRangeLast", 255);
  const int32_t h = section->ReadInteger("AdjustH", 0), v = section->ReadInteger("AdjustV", 0);
  AdjustH = h >= 0 && h <= int32_t(haRight) ? TKRTTextHorzAdjust(h) : haLeft;
  AdjustV = v >= 0 && v <= int32_t(vaBottom) ? TKRTTextVertAdjust(v) : vaTop;
  AspectRatio = section->ReadSingle("AspectRatio", 0);
  Oblique = section->ReadSingle("Oblique", 0);
  ID = section->ReadString("ID", "");
}

void TXWideFontItem::Assign(const TXWideFontItem& source) {
  if (&source == this) return;
  // The own font and SettingsChanged stay as they are.
  FontCharset = source.FontCharset;
  FontName = source.FontName;
  FontStyle = source.FontStyle;
  Extrusion = source.Extrusion;
  AllowedDeviation = source.AllowedDeviation;
  CharacterRange = source.CharacterRange;
  CharacterRangeFirst = source.CharacterRangeFirst;
  CharacterRangeLast = source.CharacterRangeLast;
  AdjustH = source.AdjustH;
  AdjustV = source.AdjustV;
  AspectRatio = source.AspectRatio;
  Oblique = source.Oblique;
  FontHeight = source.FontHeight;
  HSpace = source.HSpace;
  VSpace = source.VSpace;
  XOffset = source.XOffset;
  YOffset = source.YOffset;
  ID = source.ID;
  // Copied directly, not through SetFontFile: the source has already offered this file to the
  // program's fonts, and once is enough.
  fontFile_ = source.fontFile_;
}

// ---------------------------------------------------------------------------
// TXWideFontCollection

TXWideFontCollection::TXWideFontCollection() = default;
TXWideFontCollection::~TXWideFontCollection() = default;

TXWideFontItem& TXWideFontCollection::Add() {
  // The item keeps a pointer to this collection for the default range, so it must not be used
  // after the collection is gone.
  auto item = std::make_unique<TXWideFontItem>(this);
  item->ID = std::to_string(items_.size());
  items_.push_back(std::move(item));
  return *items_.back();
}

TXWideFontItem* TXWideFontCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TXWideFontItem* TXWideFontCollection::FindByID(std::string_view id) const {
  for (const auto& item : items_)
    if (SameText(item->ID, id)) return item.get();
  return nullptr;
}

void TXWideFontCollection::LoadFromFile(const std::string& fileName) { LoadCollectionFile(*this, fileName); }

void TXWideFontCollection::LoadFromStream(TStream* stream) {
  Clear();
  if (!stream) return;
  TKRTParserEx document;
  if (!document.LoadFromStream(stream)) return;
  // LoadFromParser overwrites the number that Add gave as ID, so a section without an "ID" key
  // ends with an empty one.
  for (const TKRTParserStruct* section : document.Sections()) Add().LoadFromParser(section);
}

void TXWideFontCollection::Assign(const TXWideFontCollection& source) {
  if (&source == this) return;
  Clear();
  // The defaults are copied along with the items because the new items point to this collection
  // and take their open bounds from it, not from the source.
  DefaultRangeFirst = source.DefaultRangeFirst;
  DefaultRangeLast = source.DefaultRangeLast;
  for (const auto& item : source.items_) Add().Assign(*item);
}

}  // namespace engine
