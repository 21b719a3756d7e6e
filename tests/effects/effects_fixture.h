// Helpers of the effect tests: a scene drawn into a real OpenGL frame
// (Mesa, offscreen) through an orthographic view looking down -z, the
// record and tree text of an effect, tree documents from text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../render/gl_fixture.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/scene.h"
#include "scene/tree/sceneobject.h"

namespace engine::test {

// Vectors as arrays, which compare and print.
inline std::array<float, 4> V4(const TVector4f& v) { return {v.x, v.y, v.z, v.w}; }
inline std::array<float, 3> V3(const TVec3f& v) { return {v.x, v.y, v.z}; }

// A tree document whose first section is parsed from text.
struct TFxTreeDoc {
  TKRTParserEx doc;
  explicit TFxTreeDoc(const std::string& text = "section.begin\nsection.end\n") {
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), int64_t(text.size()));
    stream.SetPosition(0);
    EXPECT_TRUE(doc.LoadFromStream(&stream)) << text;
  }
  TKRTParserStruct* Root() const { return doc.GetSection(0); }
};

// The bytes an item writes as its collection record.
inline std::string FxItemRecord(const TKRTCollectionItem& item) {
  TMemoryStream stream;
  TBinaryWriter writer(stream);
  item.SaveItemData(writer);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Reads a record written by FxItemRecord into item.
inline void FxLoadRecord(TKRTCollectionItem& item, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  TBinaryReader reader(stream);
  item.LoadItemData(reader);
  EXPECT_EQ(stream.Position(), stream.Size());
}

// A scene drawn into a 64 x 64 frame: world x and y -8 .. 8 over the
// frame (4 pixels a unit), the camera looking down -z.
class FxSceneTest : public GLTest {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    MakeContext(kSize, kSize);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -8, 8, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    TMat4f projection, modelView;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
    ctx.Scene = &scene;
    ctx.Buffer = &buffer;
    ctx.StateCache = &buffer.StateCache;
    ctx.ModelViewMatrix = &buffer.ModelViewMatrix;
    ctx.RenderDPI = 96;
    ctx.ViewportWidth = ctx.ViewportHeight = kSize;
    ctx.ObjectsSorting = TKRTObjectsSorting::osNone;
    ctx.VisibilityCulling = TKRTVisibilityCulling::vcNone;
    ctx.CameraPosition = {0, 0, 20, 1};
    ctx.CameraDirection = {0, 0, -1, 0};
    ctx.Clipping.Frustum = FrustumFromMatrix(Mat4fMultiply(modelView, projection));
    scene.CurrentBuffer = &buffer;
  }

  // Clears to black, draws the scene tree, reads the frame (RGBA rows from
  // the bottom).
  std::vector<uint8_t> Frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.ObjectRoot().RenderObject(ctx);
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // Red of the pixel at world (x, y).
  static int RedAt(const std::vector<uint8_t>& pixels, float x, float y) {
    const int px = int((x + 8) * 4), py = int((y + 8) * 4);
    return pixels[size_t((py * kSize + px) * 4)];
  }
  // The number of pixels whose red is above the threshold.
  static int LitCount(const std::vector<uint8_t>& pixels, int threshold = 8) {
    int n = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) n += pixels[i] > threshold;
    return n;
  }

  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TRenderContextInfo ctx;
};

}  // namespace engine::test
