// Sections: TXWaterField (geometry, drawing) | TXWaterFields (list, stream
// part)
#include "project/map/waterfields.h"

#include <algorithm>
#include <cmath>

#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "base/files/texthelpers.h"
#include "base/generalhelpers.h"
#include "core/exception.h"
#include "render/context/opengl.h"
#include "render/renderstats.h"
#include "render/shaders/watershader.h"
#include "scene/sceneclasses.h"
#include "terrain/space/spacepartition.h"
#include "terrain/water/water.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXWaterField

TXWaterField::TXWaterField(TComponent* owner) : TKRTBaseSceneObject(owner), Name("WaterField-1") {}

TXWaterField::~TXWaterField() {
  // A field made outside Add has no list unless one is assigned, so the pointer is tested first.
  // Deletion by the parent passes through here too, which keeps dangling pointers out of the list.
  if (WaterFields) WaterFields->Forget(this);
}

TXWaterManager* TXWaterField::WaterManager() const { return WaterFields ? WaterFields->WaterManager : nullptr; }

// The corners may come in any order: (4, 1) and (0, 7) give Width 4, Height 6 and the centre (2,
// 4).
void TXWaterField::SetRect(float x1, float z1, float x2, float z2) {
  Width = std::fabs(x1 - x2);
  Height = std::fabs(z1 - z2);
  TVector4f p = Position().AsVector();
  p.x = (x1 + x2) / 2;
  p.z = (z1 + z2) / 2;
  SetPosition(p);
  MarkStructureChanged();
}

float TXWaterField::Level() const {
  const TXWaterManager* water = WaterManager();
  const float offset = water ? water->GetCurrentWaterOffset() : 0.5f;
  return offset + Position().AsVector().y + OffsetY;
}

void TXWaterField::GetBoundingBox(TAxisBox& box) {
  const TXWaterManager* water = WaterManager();
  // The box is relative to the field, so position y is left out. The absolute value keeps the
  // surface inside when it lies below the position: offset 0.5 with OffsetY -2 gives 1.5, and the
  // box spans -1.5 to 1.5.
  const float y = std::fabs((water ? water->GetCurrentWaterOffset() : 0) + OffsetY);
  const float x = std::fabs(Width / 2), z = std::fabs(Height / 2);
  box = {{-x, -y, -z}, {x, y, z}};
}

void TXWaterField::RenderContent(TRenderContextInfo& ctx, bool, bool) {
  TXWaterManager* water = WaterManager();
  if (ctx.DepthOnly || !water) return;
  const TVector4f p = Position().AsVector();
  const float y = Level();
  const float d = water->GetCurrentAlphaSpan();
  const float w = Width / 2, h = Height / 2;
  // Corners 0 to 2 and 3 to 5 form two triangles that share a diagonal and have the same winding;
  // keep the order of cx and cz in step.
  const float cx[6] = {p.x - w, p.x - w, p.x + w, p.x + w, p.x - w, p.x + w};
  const float cz[6] = {p.z - h, p.z + h, p.z - h, p.z - h, p.z + h, p.z + h};
  const TXWaterShader& shader = water->Shader();
  // GLSL draws the water when the manager's shader is on and supported.
  const bool glsl = water->ShaderActive();
  // The entry points are tested along with the capability flag because the loop calls through
  // them; if one is null, the single-texture branch is used.
  const bool multitexture = GLCaps.ARB_multitexture && glMultiTexCoord2fARB && glMultiTexCoord3fvARB;
  for (int i = 0; i < 6; ++i) {
    const float x = cx[i], z = cz[i];
    // Custom coordinates take precedence over the GLSL branch. With CustomTexCoord off, no
    // coordinates are sent at all.
    if (shader.CustomEnable) {
      if (shader.CustomTexCoord) glTexCoord2f(x * shader.CustomTexCoordScale, z * shader.CustomTexCoordScale);
    } else if (glsl) {
      // The alpha span reaches the shader in the red component.
      glColor4f(d, 0, 0, 0);
    } else if (multitexture) {
      glMultiTexCoord2fARB(GL_TEXTURE0_ARB, x, z);
      glMultiTexCoord2fARB(GL_TEXTURE1_ARB, x, z);
      const GLfloat v[3] = {x, y, z};
      glMultiTexCoord3fvARB(GL_TEXTURE2_ARB, v);
    } else {
      glTexCoord2f(x, z);
    }
    // The vertex call comes last because it takes up the colour and texture coordinates current at
    // that moment.
    glVertex3f(x, y, z);
  }
  RenderStatistics().Triangles += 2;
  ++RenderStatistics().DrawCalls;
  // The water's textures want updating this frame.
  ++SpaceFrameStatistics().WaterCells;
}

// ---------------------------------------------------------------------------
// TXWaterFields

TXWaterFields::~TXWaterFields() { Clear(); }

TXWaterField* TXWaterFields::GetFieldAt(int32_t index) const {
  return index >= 0 && index < Count() ? fields_[size_t(index)] : nullptr;
}

int32_t TXWaterFields::IndexOf(const TXWaterField* field) const {
  const auto it = std::find(fields_.begin(), fields_.end(), field);
  return it == fields_.end() ? -1 : int32_t(it - fields_.begin());
}

TXWaterField* TXWaterFields::Add() {
  if (!ParentSceneObject) return nullptr;
  auto* field = new TXWaterField(nullptr);
  ParentSceneObject->AppendChild(field);
  // Set before the field is filed with the water manager, so that WaterManager() and Level()
  // already work for it there.
  field->WaterFields = this;
  // Under another kind of parent, or without a manager, the field is still listed but gets no
  // proxy.
  if (auto* partition = dynamic_cast<TXSpacePartition*>(ParentSceneObject); partition && WaterManager)
    WaterManager->AddWaterProxy(*partition, field);
  fields_.push_back(field);
  // Numbered once it has its place: the name scripts find it by.
  field->Name = "WaterField" + std::to_string(Count() - 1);
  return field;
}

void TXWaterFields::Delete(int32_t index) {
  if (TXWaterField* field = GetFieldAt(index)) delete field;  // takes itself out of the list
}

// The loop ends because each delete shrinks fields_ through the destructor and Forget. Working
// from the back means that no pointers are shifted.
void TXWaterFields::Clear() {
  while (!fields_.empty()) delete fields_.back();
}

// Erasing keeps the order, so the index of each later field drops by one.
void TXWaterFields::Forget(TXWaterField* field) {
  const auto it = std::find(fields_.begin(), fields_.end(), field);
  if (it != fields_.end()) fields_.erase(it);
  field->WaterFields = nullptr;
}

// Names can repeat, since Name is public and loading keeps stored names; the lowest index wins.
int32_t TXWaterFields::IndexOfName(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(fields_[size_t(i)]->Name, name)) return i;
  return -1;
}

void TXWaterFields::WriteToStream(TStream& stream) const {
  stream.WriteValue<int32_t>(Count());
  for (const TXWaterField* field : fields_) {
    StreamWriteString(&stream, field->Name);
    const TVector4f p = field->Position().AsVector();
    // ReadFromStream relies on this exact order, Height before Width.
    for (float v : {field->Height, field->Width, field->OffsetY, p.x, p.z}) stream.WriteValue<float>(v);
  }
}

void TXWaterFields::ReadFromStream(TStream& stream) {
  const int32_t count = stream.ReadValue<int32_t>();
  // 24 bytes are a 4-byte string length plus five 4-byte floats, so a count of 5 with 100 bytes
  // left is refused (120 needed). The 64-bit product keeps a huge count from overflowing.
  if (count < 0 || int64_t(count) * MinRecordSize > stream.Remaining())
    throw EReadError(Format("Water field count %d does not fit the %d bytes left", count, int32_t(stream.Remaining())));
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    TXWaterField* field = Add();
    if (!field) return;
    field->SetRect(-1, -1, 0, 0);
    field->Name = StreamReadString(&stream);
    field->Height = stream.ReadValue<float>();
    field->Width = stream.ReadValue<float>();
    field->OffsetY = stream.ReadValue<float>();
    // The position is fetched first so that y survives; only x and z are stored.
    TVector4f p = field->Position().AsVector();
    p.x = stream.ReadValue<float>();
    p.z = stream.ReadValue<float>();
    field->SetPosition(p);
    // Height and Width were assigned directly, without SetRect, so the change is reported here.
    field->MarkStructureChanged();
  }
}

void RegisterWaterFieldClass() { RegisterSceneObjectClass<TXWaterField>(); }

}  // namespace engine
