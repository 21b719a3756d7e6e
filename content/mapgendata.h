// Data the map generator reads from definition files: weighted pattern
// candidates, the castle schemes (bitmaps of coloured marks with a pattern
// and a plateau height), and the records in which the castle generator
// keeps the towers and donjons it finds in a scheme bitmap.
//
// Sections:
//   TXPatternFreq, TXBridgePatternFreq      one weighted pattern candidate
//   TXPatternFreqs, TXBridgePatternFreqs    lists of them (owning)
//   TXCastleScheme, TXCastleSchemeList      one scheme, a list of schemes
//   TXCastleSchemesItem / ...Collection     the named scheme lists of a file
//   TXSchemeObject, TXSchemeTower, TXSchemeDonjon and their lists
//
// Patterns, wall blocks and block variations belong to the map generator:
// here they are references that their users resolve after loading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/classes/classes.h"
#include "base/files/persistent.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TKRTParserStruct;
class TXPattern;
class TXMainWallBlockItem;
struct TXBlockVariationItem;

// ---------------------------------------------------------------------------
// Owning object lists

// A TPersistentObjectList that owns its items of class T: Clear, Clean and
// destruction free them, last first.
template <class T>
class TXOwningList : public TPersistentObjectList {
 public:
  TXOwningList() = default;
  ~TXOwningList() override { Clear(); }

  void Clear() override {
    FreeItems();
    TPersistentObjectList::Clear();
  }
  // nullptr outside 0..Count-1.
  T* GetItem(int32_t index) const { return index >= 0 && index < Count() ? GetAs<T>(index) : nullptr; }
};

// ---------------------------------------------------------------------------
// Pattern frequencies

// One candidate of a weighted pick: a pattern name and its relative
// frequency. A list node holds one child per candidate with the keys
// "Pattern" and "Frequency".
class TXPatternFreq : public TObject {
 public:
  ENGINE_CLASS(TXPatternFreq)
  TXPatternFreq() = default;

  std::string Pattern;
  TXPattern* PatternObject = nullptr;  // resolved by the list's user; not owned
  float Frequency = 0;

  // nullptr does nothing; a missing key keeps the value held.
  virtual void LoadFromNode(const TKRTParserStruct* node);
  virtual void SaveToNode(TKRTParserStruct* node) const;
};

// A bridge candidate of a river decal subset: also the bridge's "Size".
class TXBridgePatternFreq : public TXPatternFreq {
 public:
  ENGINE_CLASS(TXBridgePatternFreq)
  float Size = 0;

  void LoadFromNode(const TKRTParserStruct* node) override;
  void SaveToNode(TKRTParserStruct* node) const override;
};

// The candidates of one list node ("DonjonPatterns", "PatternList",
// "Bridges"). LoadFromNode: nullptr leaves the list as it is; else the list
// is emptied and one candidate is appended per child.
class TXPatternFreqs : public TXOwningList<TXPatternFreq> {
 public:
  ENGINE_PERSISTENT_CLASS(TXPatternFreqs)
  TXPatternFreq* Add();
  void LoadFromNode(const TKRTParserStruct* node);

 protected:
  // A new candidate of the list's kind, not yet in the list.
  virtual std::unique_ptr<TXPatternFreq> NewItem() const { return std::make_unique<TXPatternFreq>(); }
};

class TXBridgePatternFreqs : public TXPatternFreqs {
 public:
  ENGINE_PERSISTENT_CLASS(TXBridgePatternFreqs)
  TXBridgePatternFreq* Add() { return static_cast<TXBridgePatternFreq*>(TXPatternFreqs::Add()); }
  TXBridgePatternFreq* GetItem(int32_t index) const {
    return static_cast<TXBridgePatternFreq*>(TXPatternFreqs::GetItem(index));
  }

 protected:
  std::unique_ptr<TXPatternFreq> NewItem() const override { return std::make_unique<TXBridgePatternFreq>(); }
};

// ---------------------------------------------------------------------------
// Castle schemes

class TXCastleScheme : public TObject {
 public:
  ENGINE_CLASS(TXCastleScheme)
  std::string FileName;  // the scheme bitmap
  std::string PatternName;
  TXPattern* Pattern = nullptr;  // resolved by the castle generator; not owned
  int32_t Green = 0;             // the green level at which the plateau is reached
  float PlateauHeight = 0;

  // nullptr does nothing; else every key is read, a missing one as empty or 0.
  void LoadFromNode(const TKRTParserStruct* node);
};

class TXCastleSchemeList : public TXOwningList<TXCastleScheme> {
 public:
  ENGINE_PERSISTENT_CLASS(TXCastleSchemeList)
  TXCastleScheme* Add();
  // nullptr does nothing; else the schemes are freed and one is appended
  // per child.
  void LoadFromNode(const TKRTParserStruct* node);
};

// One named list of schemes; a castle type names it.
class TXCastleSchemesItem : public TCollectionItem {
 public:
  ENGINE_CLASS(TXCastleSchemesItem)
  explicit TXCastleSchemesItem(TCollection* collection);

  std::string Name;
  TXCastleSchemeList& CastleSchemeList() const { return *schemes_; }

  // nullptr does nothing; else "Name" (default the current name), then the
  // list loads the node "Schemes" (an absent node leaves it as it is).
  void LoadFromNode(const TKRTParserStruct* node);

 private:
  std::unique_ptr<TXCastleSchemeList> schemes_;  // owned
};

// The schemes file: the first section holds "CastleSchemeLists" with one
// child per named list, each with "Name" and "Schemes".
class TXCastleSchemesCollection : public TCollection {
 public:
  ENGINE_CLASS(TXCastleSchemesCollection)
  TXCastleSchemesCollection();

  TXCastleSchemesItem* Add();
  // nullptr outside 0..Count-1.
  TXCastleSchemesItem* GetItem(int32_t index) const;
  // The first item whose Name equals name exactly (letter case counts).
  TXCastleSchemesItem* FindItem(const std::string& name) const;
  // Nothing when the file does not exist.
  void LoadFromFile(const std::string& fileName);
  // nullptr does nothing. A document whose first section has
  // "CastleSchemeLists" replaces the items; any other leaves them.
  void LoadFromStream(TStream* stream);
};

// ---------------------------------------------------------------------------
// Marks found in a scheme bitmap

// One coloured mark: its colour, its centre relative to the bitmap's centre
// (pixels) and its centre pixel.
class TXSchemeObject : public TObject {
 public:
  ENGINE_CLASS(TXSchemeObject)
  int32_t Red = 0, Green = 0, Blue = 0;
  float BMPPosX = 0, BMPPosY = 0;
  int32_t BMPIndexX = 0, BMPIndexY = 0;
};

class TXSchemeTower : public TXSchemeObject {
 public:
  ENGINE_CLASS(TXSchemeTower)
  TXMainWallBlockItem* CastleBlock = nullptr;     // not owned
  TXBlockVariationItem* VariationItem = nullptr;  // not owned
  TVec3f Direction{1, 0, 0};                      // the way the tower faces
  bool Marked = false;
  // The towers joined to this one by a wall: references, never freed
  // through this list.
  TPersistentObjectList ConnectedTowers;
};

// A donjon mark: the pattern candidates of its colour and its place.
class TXSchemeDonjon : public TObject {
 public:
  ENGINE_CLASS(TXSchemeDonjon)
  TXPatternFreqs* PatternFreqs = nullptr;  // the colour's list; not owned
  float BMPPosX = 0, BMPPosY = 0;
  int32_t BMPIndexX = 0, BMPIndexY = 0;
};

class TXSchemeTowerList : public TXOwningList<TXSchemeTower> {
 public:
  ENGINE_PERSISTENT_CLASS(TXSchemeTowerList)
  TXSchemeTower* Add();
};

class TXSchemeDonjonList : public TXOwningList<TXSchemeDonjon> {
 public:
  ENGINE_PERSISTENT_CLASS(TXSchemeDonjonList)
  TXSchemeDonjon* Add();
};

}  // namespace engine
