// Coordinates: one position, direction, up vector, scale or angle triple of
// an object, held as four floats with a style that keeps w at 1 (point), at
// 0 (direction) or leaves it to the caller.
//
// Every operation that changes the values notifies the owner, unless its
// name says Silently. Coordinates owned by a scene object tell the scene
// object directly (TKRTCoordinatesOwner), even inside BeginUpdate: the scene
// object decides what a change means (its matrices become dirty).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"

namespace engine {

enum class TKRTCoordinatesKind : uint8_t { ckPoint, ckDirection, ckFree };
ENGINE_ENUM_NAMES(TKRTCoordinatesKind, 3, "ckPoint", "ckDirection", "ckFree")

class TKRTCoordinates;
class TVirtualWriter;
class TVirtualReader;

// Implemented by owners that handle their coordinates' changes themselves
// (every scene object): their coordinates call AdjustToCoordinateChange
// instead of the ordinary owner chain.
class TKRTCoordinatesOwner {
 public:
  virtual void AdjustToCoordinateChange(TKRTCoordinates* sender) = 0;

 protected:
  ~TKRTCoordinatesOwner() = default;
};

class TKRTCoordinates : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTCoordinates)
  // Byte size of the stored "Coordinates" data: x, y, z, w as singles.
  static constexpr int kDataSize = 16;

  TKRTCoordinates(TPersistent* owner, const TVector4f& initial = {0, 0, 0, 0},
                  TKRTCoordinatesKind style = TKRTCoordinatesKind::ckFree)
      : TKRTUpdateAbleObject(owner), coords_(initial), style_(style) {}

  // Scene-object owners hear of every change through AdjustToCoordinateChange;
  // other owners through the ordinary owner chain.
  void NotifyChange(TObject* sender) override;
  // From other coordinates: the four values, silently.
  void Assign(const TPersistent* source) override;

  TKRTCoordinatesKind Style() const { return style_; }

  float X() const { return coords_.x; }
  float Y() const { return coords_.y; }
  float Z() const { return coords_.z; }
  float W() const { return coords_.w; }
  void SetX(float v) { SetComponent(0, v); }
  void SetY(float v) { SetComponent(1, v); }
  void SetZ(float v) { SetComponent(2, v); }
  void SetW(float v) { SetComponent(3, v); }
  // Sets one of x, y, z, w by index 0..3.
  void SetComponent(int index, float value);

  const TVector4f& AsVector() const { return coords_; }
  float* AsAddress() { return &coords_.x; }
  const float* AsAddress() const { return &coords_.x; }

  void SetPoint(float x, float y, float z);   // w := 1
  void SetVector(float x, float y, float z);  // w := 0
  void SetXYZW(float x, float y, float z, float w);
  void SetXYZWSilently(float x, float y, float z, float w);
  // All four copied, then w forced by the style (kept for ckFree).
  void SetAsVector4(const TVector4f& v);
  // x, y, z := v; w := 1 for ckPoint, else 0.
  void SetAsAffine(const TVec3f& v);
  void AssignAffineSilently(const TVec3f& v);
  TVec3f GetAsAffine() const { return coords_.xyz(); }
  void CopyToAffine(TVec3f& v) const { v = coords_.xyz(); }

  // x, y, z += v (w untouched).
  void Translate(const TVector4f& v);
  void TranslateAffine(const TVec3f& v);
  // All four += v * f.
  void AddScaledVector(const TVector4f& v, float f);
  // x, y, z += v * f.
  void AddScaledAffine(const TVec3f& v, float f);
  // Turns the four values about axis by angle radians.
  void Rotate(const TVec3f& axis, float angle);
  // x, y, z normalised, w := 0.
  void Normalize();
  void Invert();        // all four negated
  void Scale(float f);  // x, y, z multiplied
  float VectorLength() const;
  float MaxXYZ() const;
  // x, y, z equal to v's as bit patterns.
  bool EqualsXYZ(const TVector4f& v) const;

  // The 16 data bytes, x, y, z, w as little-endian singles: the binary
  // property "Coordinates", always written.
  void WriteCoordinates(TStream& stream) const;
  void ReadCoordinates(TStream& stream);
  // For owners that store coordinates inside their own data: the integer 0,
  // True, then the 16 data bytes.
  void WriteData(TVirtualWriter& writer) const;
  // Reads that form; with False in place of True the values stay.
  void ReadData(TVirtualReader& reader);

 private:
  void ForceW();

  TVector4f coords_;
  TKRTCoordinatesKind style_;
  // The owner as a TKRTCoordinatesOwner, once a change has found it to be
  // one (the owner never changes).
  TKRTCoordinatesOwner* handler_ = nullptr;
};

// Coordinates whose w is published and stored as well.
class TKRTCoordinates4 : public TKRTCoordinates {
 public:
  ENGINE_CLASS(TKRTCoordinates4)
  using TKRTCoordinates::TKRTCoordinates;
};

// ---------------------------------------------------------------------------
// Nodes: a collection of 3-D points from which a cubic spline can be built.

class TCubicSpline;
class TKRTNodes;

class TKRTNode : public TCollectionItem {
 public:
  ENGINE_CLASS(TKRTNode)
  explicit TKRTNode(TCollection* collection) : TCollectionItem(collection) {}

  // From another node: x, y, z, w, silently.
  void Assign(const TPersistent* source) override;
  // "x; y; z" with four decimals.
  std::string GetDisplayName() const override;

  float X() const { return coords_.x; }
  float Y() const { return coords_.y; }
  float Z() const { return coords_.z; }
  float W() const { return coords_.w; }
  void SetX(float v) { SetComponent(0, v); }
  void SetY(float v) { SetComponent(1, v); }
  void SetZ(float v) { SetComponent(2, v); }
  // Sets x, y or z by index 0..2, then tells the collection.
  void SetComponent(int index, float value);
  // X, Y and Z are stored only when not 0.
  bool IsComponentStored(int index) const { return coords_[index & 3] != 0; }

  const TVector4f& AsVector() const { return coords_; }
  void SetAsVector(const TVector4f& v);
  TVec3f GetAsAffine() const { return coords_.xyz(); }
  float* AsAddress() { return &coords_.x; }

 private:
  void NotifyCollection();
  TVector4f coords_{0, 0, 0, 0};
};

class TKRTNodes : public TOwnedCollection {
 public:
  ENGINE_CLASS(TKRTNodes)
  // itemFactory makes the nodes (a subclass of TKRTNode); TKRTNode when empty.
  explicit TKRTNodes(TPersistent* owner, TItemFactory itemFactory = nullptr);

  TKRTNode* Items(int index) const { return static_cast<TKRTNode*>(TCollection::Items(index)); }
  TKRTNode* Add() { return static_cast<TKRTNode*>(TCollection::Add()); }
  // Tells an update-able component owner of a change, unless an update is
  // open. The outermost EndUpdate reports once.
  virtual void NotifyChange();
  // A spline through the nodes' x, y, z; the caller owns it.
  std::unique_ptr<TCubicSpline> CreateSpline() const;

 protected:
  void Update(TCollectionItem* item) override;
};

}  // namespace engine
