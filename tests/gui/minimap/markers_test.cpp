// The minimap's marker templates read from a setup node, looked up by name
// ignoring case; markers blinking frame by frame; and the quad a turned,
// zoomed or fixed-size marker is drawn as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "gui/minimap/markers.h"
#include "render/materials/material.h"

using namespace engine;

namespace {

// The first section of a document read from text.
struct Document {
  TKRTParserEx parser;
  explicit Document(const std::string& text) {
    TMemoryStream stream;
    stream.Write(text.data(), int32_t(text.size()));
    stream.SetPosition(0);
    EXPECT_TRUE(parser.LoadFromStream(&stream));
  }
  const TKRTParserStruct* Section() const { return parser.Sections().at(0); }
};

const char* const kTemplates = R"(section.begin
  Items : struct.begin
    * : struct.begin
      Name = Men
      LeftTop : struct.begin
        X = 0
        Y = 0.25
      struct.end
      RightBottom : struct.begin
        X = 0.5
        Y = 0.75
      struct.end
      Width = 12
      Height = 8
      CriticalScale = 1.5
      CriticalColor : struct.begin
        Red = 1
        Alpha = 0.5
      struct.end
    struct.end
    * : struct.begin
      Name = Event
      NoZoom = True
    struct.end
  struct.end
  Material : struct.begin
    Texture : struct.begin
      Image = data\gui\markers.tga
    struct.end
  struct.end
section.end
)";

}  // namespace

TEST(MarkerTemplates, ReadFromTheSetupNodeAndFoundByNameIgnoringCase) {
  Document doc(kTemplates);
  TXMMPrimitiveCollection templates;
  templates.AddItem().Name = "Stale";
  ASSERT_TRUE(templates.LoadFromParser(doc.Section()));
  ASSERT_EQ(templates.Count(), 2);
  EXPECT_EQ(templates.ImageName, "data\\gui\\markers.tga");

  const TXMMPrimitiveItem& men = *templates.GetItem(0);
  EXPECT_EQ(men.Name, "Men");
  EXPECT_EQ(men.LeftTop.x, 0.0f);
  EXPECT_EQ(men.LeftTop.y, 0.25f);
  EXPECT_EQ(men.RightBottom.x, 0.5f);
  EXPECT_EQ(men.RightBottom.y, 0.75f);
  EXPECT_EQ(men.Width, 12.0f);
  EXPECT_EQ(men.Height, 8.0f);
  EXPECT_EQ(men.CriticalScale, 1.5f);
  EXPECT_EQ(men.CriticalColor.x, 1.0f);
  EXPECT_EQ(men.CriticalColor.y, 0.0f);
  EXPECT_EQ(men.CriticalColor.w, 0.5f);
  EXPECT_FALSE(men.NoZoom);

  // Without "Width" and "Height" a template is 2 x 2 pixels.
  const TXMMPrimitiveItem& event = *templates.GetItem(1);
  EXPECT_EQ(event.Width, 2.0f);
  EXPECT_EQ(event.Height, 2.0f);
  EXPECT_TRUE(event.NoZoom);

  const struct {
    const char* name;
    int index;
  } lookups[] = {{"Men", 0}, {"mEN", 0}, {"EVENT", 1}, {"Elf", -1}, {"", -1}};
  for (const auto& l : lookups) {
    EXPECT_EQ(templates.IndexOfName(l.name), l.index) << l.name;
    EXPECT_EQ(templates.FindByName(l.name), templates.GetItem(l.index)) << l.name;
  }
  EXPECT_EQ(templates.GetItem(2), nullptr);
  EXPECT_EQ(templates.GetItem(-1), nullptr);

  // Without a node the templates go and the load answers false.
  EXPECT_FALSE(templates.LoadFromParser(nullptr));
  EXPECT_EQ(templates.Count(), 0);
  EXPECT_EQ(templates.AddItem().Name, "<noname>");
}

// Count 4, half a second a step, frames of 0.2 s: the count drops every
// third frame and the marker shows on even counts.
TEST(Markers, BlinkFrameByFrame) {
  TXPrimitive marker;
  marker.StartBlink(4, 0.5f);
  ASSERT_TRUE(marker.IsBlinking());
  EXPECT_TRUE(marker.IsShown());
  const struct {
    int count;
    bool shown;
  } frames[] = {{4, true}, {4, true},  {3, false}, {3, false}, {3, false}, {2, true}, {2, true},
                {2, true}, {1, false}, {1, false}, {1, false}, {0, true},  {0, true}};
  for (size_t i = 0; i < std::size(frames); ++i) {
    marker.StepBlink(0.2f);
    EXPECT_EQ(marker.BlinkCount, frames[i].count) << "frame " << i + 1;
    EXPECT_EQ(marker.IsShown(), frames[i].shown) << "frame " << i + 1;
  }
  EXPECT_EQ(marker.BlinkTime, 0.0f);  // restarted at the last step; it grows no more
  EXPECT_FALSE(marker.IsBlinking());

  // The ended run keeps its interval: a new start changes nothing until a stop.
  marker.StartBlink(3, 0.25f);
  EXPECT_EQ(marker.BlinkCount, 0);
  EXPECT_EQ(marker.BlinkInterval, 0.5f);
  marker.StopBlink();
  EXPECT_EQ(marker.BlinkInterval, -1.0f);
  marker.StartBlink(3, 0.25f);
  EXPECT_EQ(marker.BlinkCount, 3);
  EXPECT_EQ(marker.BlinkInterval, 0.25f);
  EXPECT_EQ(marker.BlinkTime, 0.0f);
  EXPECT_FALSE(marker.IsShown());  // 3 blinks left: hidden
  marker.BlinkCount = 2;
  EXPECT_TRUE(marker.IsShown());  // 2 left: shown
  marker.Visible = false;
  EXPECT_FALSE(marker.IsShown());
}

// A 12 x 8 template over the texture's columns 0 to 0.25, rows 0.5 to 0.75
// from the top, at (100, 50).
TEST(Markers, QuadsTurnWithTheDirectionAndScaleWithZoomUnlessNoZoom) {
  TXMMPrimitiveItem item;
  item.Width = 12;
  item.Height = 8;
  item.LeftTop = {0, 0.5f};
  item.RightBottom = {0.25f, 0.75f};
  TXPrimitive marker;
  const struct {
    float dx, dy, zoom;
    bool noZoom;
    std::vector<TTexPoint> corners;
  } cases[] = {
      // Along +x, w = 6 runs along y and h = 4 along x.
      {1, 0, 1, false, {{96, 56}, {96, 44}, {104, 44}, {104, 56}}},
      // Zoom 2 doubles it; a NoZoom template keeps its pixels.
      {1, 0, 2, false, {{92, 62}, {92, 38}, {108, 38}, {108, 62}}},
      {1, 0, 2, true, {{96, 56}, {96, 44}, {104, 44}, {104, 56}}},
      // Turned a quarter: along +y.
      {0, 1, 1, false, {{106, 54}, {94, 54}, {94, 46}, {106, 46}}},
      // The direction is not normalised: twice as long, twice as large.
      {0, 2, 1, false, {{112, 58}, {88, 58}, {88, 42}, {112, 42}}},
  };
  for (const auto& c : cases) {
    item.NoZoom = c.noZoom;
    marker.SetDirection(c.dx, c.dy);
    const TXMarkerQuad q = MarkerQuad(item, marker, 100, 50, c.zoom);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(q.Corners[size_t(i)].x, c.corners[size_t(i)].x) << c.dx << "," << c.dy << " corner " << i;
      EXPECT_FLOAT_EQ(q.Corners[size_t(i)].y, c.corners[size_t(i)].y) << c.dx << "," << c.dy << " corner " << i;
    }
  }
  // The rectangle's rows flip to texture rows counted from the bottom.
  const TXMarkerQuad q = MarkerQuad(item, marker, 0, 0, 1);
  const TTexPoint tex[4] = {{0, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.5f}, {0, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q.TexCoords[size_t(i)].x, tex[i].x) << i;
    EXPECT_FLOAT_EQ(q.TexCoords[size_t(i)].y, tex[i].y) << i;
  }
}
