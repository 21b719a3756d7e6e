// Sprite-sheet animations and the animated sprite: frame rectangles, the
// animation records, frame stepping with its events, the time line, turns
// and fades, freeing from an event, and the drawn quad on a real frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/files/persistent.h"
#include "effects/animated/animatedsprite.h"
#include "effects/animated/sheets.h"
#include "render/images/bitmap32.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// A sprite with one grid animation over frames first..last.
struct SheetSprite {
  TKRTAnimatedSprite sprite;
  TSpriteAnimation* animation;
  std::vector<std::string> events;
  // The mode is set before the index because choosing an index places the animation at its first
  // or last frame according to the mode. The wanted current frame is therefore set after both, and
  // the handlers come last so that set-up leaves the event list empty. They capture this, so a
  // SheetSprite must stay where it was built.
  SheetSprite(int32_t first, int32_t last, TSpriteAnimationMode mode, int32_t current) {
    animation = sprite.Animations().Add();
    animation->StartFrame = first;
    animation->EndFrame = last;
    sprite.SetAnimationMode(mode);
    sprite.SetAnimationIndex(0);
    animation->SetCurrentFrame(current);
    sprite.OnEndFrameReached = [this](TObject*) { events.push_back("end"); };
    sprite.OnStartFrameReached = [this](TObject*) { events.push_back("start"); };
    // Records the frame as it is when the event fires. That is still the old frame: a loop step
    // from 5 to 2 logs "changed 5".
    sprite.OnFrameChanged = [this](TObject*) {
      events.push_back("changed " + std::to_string(animation->CurrentFrame()));
    };
  }
};

TEST(SpriteSheets, FrameRateAndCurrentFrame) {
  TSpriteAnimationList list;
  TSpriteAnimation* a = list.Add();
  // The interval is kept in whole milliseconds, so 1000 / 30 becomes 33 and the rate reads back as
  // about 30.3, not 30.
  a->SetFrameRate(30);
  EXPECT_EQ(a->Interval(), 33);
  EXPECT_FLOAT_EQ(a->FrameRate(), 1000.0f / 33);
  // Zero and negative rates both give interval 0, and interval 0 reads back as rate 0 instead of
  // dividing by it.
  a->SetFrameRate(0);
  EXPECT_EQ(a->Interval(), 0);
  a->SetFrameRate(-4);
  EXPECT_EQ(a->Interval(), 0);
  EXPECT_EQ(a->FrameRate(), 0);
  // Anything below -1 is stored as -1, the value for no frame.
  a->SetCurrentFrame(-5);
  EXPECT_EQ(a->CurrentFrame(), -1);
  EXPECT_FALSE(a->CurrentFrameShown());
}

TEST(SpriteSheets, FrameRectanglesTable) {
  TSpriteAnimationList list;
  TSpriteAnimation* a = list.Add();
  a->SetFrameWidth(64);
  a->SetFrameHeight(64);
  a->StartFrame = 0;
  a->EndFrame = 7;
  a->SetCurrentFrame(5);
  // The sheet holds 4 x 2 cells, so frame 5 is column 1, row 1 counted from the top. Its texels
  // run from 64 to 127 both ways; edges lie on the first and last texel, hence 127 and a size of
  // 63. V runs upward, so the top is 1 - 64 / 128 = 0.5. The last argument is the pixel ratio that
  // divides the half sizes.
  TSpriteFrameRect r = a->FrameRect(256, 128, 100);
  EXPECT_FLOAT_EQ(r.uLeft, 0.25f);
  EXPECT_FLOAT_EQ(r.uRight, 127 / 256.0f);
  EXPECT_FLOAT_EQ(r.vBottom, 1 - 127 / 128.0f);
  EXPECT_FLOAT_EQ(r.vTop, 0.5f);
  EXPECT_FLOAT_EQ(r.halfWidth, 63 * 0.5f / 100);
  EXPECT_FLOAT_EQ(r.halfHeight, 63 * 0.5f / 100);
  // Margins cut the cell.
  a->Margins().SetLeft(2);
  a->Margins().SetBottom(4);
  r = a->FrameRect(256, 128, 1);
  // The left edge moves from 64 to 66 and the lower one from 127 up to 123. The right edge stays
  // at 127, which leaves a width of 127 - 66 = 61.
  EXPECT_FLOAT_EQ(r.uLeft, 66 / 256.0f);
  EXPECT_FLOAT_EQ(r.vBottom, 1 - 123 / 128.0f);
  EXPECT_FLOAT_EQ(r.halfWidth, 61 * 0.5f);
  // Explicit rectangles ignore margins.
  a->SetDimensions(TSpriteFrameDimensions::sfdManual);
  TSpriteAnimFrame* f = a->Frames().Add();
  f->SetOffsetX(10);
  f->SetOffsetY(20);
  f->SetWidth(31);
  f->SetHeight(11);
  a->SetCurrentFrame(0);
  r = a->FrameRect(256, 128, 1);
  // Offset 10 and width 31 cover texels 10 to 40, so the right edge is 40 and the half width 30 /
  // 2 = 15.
  EXPECT_FLOAT_EQ(r.uLeft, 10 / 256.0f);
  EXPECT_FLOAT_EQ(r.uRight, 40 / 256.0f);
  EXPECT_FLOAT_EQ(r.vTop, 1 - 20 / 128.0f);
  EXPECT_FLOAT_EQ(r.halfWidth, 15);
  // In manual mode the last frame follows from the number of explicit rectangles, here one,
  // although EndFrame is still 7.
  EXPECT_EQ(a->LastFrame(), 0);
  // A sheet reporting width 0 takes ImageWidth; with both 0 a unit square.
  a->SetDimensions(TSpriteFrameDimensions::sfdAuto);
  a->Margins().SetLeft(0);
  a->Margins().SetBottom(0);
  a->SetCurrentFrame(5);
  a->ImageWidth = 256;
  r = a->FrameRect(0, 128, 100);
  EXPECT_FLOAT_EQ(r.uLeft, 0.25f);
  a->ImageWidth = 0;
  // The half sizes are a fixed 0.5 here: the pixel ratio of 100 is not applied.
  r = a->FrameRect(0, 128, 100);
  EXPECT_EQ((std::vector<float>{r.uLeft, r.uRight, r.vBottom, r.vTop, r.halfWidth, r.halfHeight}),
            (std::vector<float>{0, 0, 0, 0, 0.5f, 0.5f}));
  // A cell wider than the sheet: the cell at the origin, no division by 0.
  a->SetFrameWidth(512);
  r = a->FrameRect(256, 128, 1);
  EXPECT_FLOAT_EQ(r.uLeft, 0);
  // The right edge is not clamped to the sheet: 512 - 1 = 511 texels over 256 gives almost 2.
  EXPECT_FLOAT_EQ(r.uRight, 511 / 256.0f);
}

TEST(SpriteSheets, RecordsByVersionAndTheMaterialCache) {
  RegisterSpriteSheetClasses();
  TSpriteAnimationList list;
  TSpriteAnimation* a = list.Add();
  a->SetInterval(40);
  a->Margins().SetTop(3);
  a->ImageWidth = 99;
  a->SetLibMaterialName("Sheet");
  a->Frames().Add()->SetWidth(7);
  // The record with its version Integer replaced.
  auto record = [&](int32_t version) {
    // Writes the item as it stands, then patches the bytes. The version follows the inherited
    // part, so saving that part alone, with a qualified call that bypasses the override, gives the
    // version's offset.
    TMemoryStream stream;
    TBinaryWriter writer(stream);
    a->SaveItemData(writer);
    std::string bytes(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
    TMemoryStream head;
    TBinaryWriter headWriter(head);
    static_cast<const TKRTCollectionItem*>(a)->TKRTCollectionItem::SaveItemData(headWriter);
    TMemoryStream v;
    TBinaryWriter vWriter(v);
    vWriter.WriteIntValue(version);
    // The version takes two bytes here, and versions 0 to 2 keep that length, so the rest of the
    // record does not shift.
    bytes.replace(size_t(head.Size()), 1 + 1, std::string(reinterpret_cast<const char*>(v.Memory()), size_t(v.Size())));
    // The newer fields are at the end of the record, so cutting the tail gives an older layout.
    // The counts assume two bytes per field: the values set above must stay small, and a field
    // appended to the record needs both counts raised.
    if (version < 2) bytes.resize(bytes.size() - (version == 1 ? 6 * 2 : 7 * 2));  // the fields that version lacks
    return bytes;
  };
  for (int version : {0, 1, 2}) {
    TSpriteAnimationList target;
    TSpriteAnimation* read = target.Add();
    test::FxLoadRecord(*read, record(version));
    EXPECT_EQ(read->Interval(), version >= 1 ? 40 : 0) << version;
    EXPECT_EQ(read->Margins().Top(), version >= 2 ? 3 : 0) << version;
    EXPECT_EQ(read->ImageWidth, version >= 2 ? 99 : 0) << version;
    // The material name and the frames come before the cut tail, so they load the same from every
    // version tried here.
    EXPECT_EQ(read->LibMaterialName(), "Sheet");
    ASSERT_EQ(read->Frames().Count(), 1);
    EXPECT_EQ(read->Frames().Frame(0)->Width(), 7);
  }
}

TEST(AnimatedSprite, FrameSteppingTable) {
  // Interval 100 and 250 ms: two steps, half a frame kept.
  {
    SheetSprite s(0, 9, TSpriteAnimationMode::samLoop, 0);
    s.sprite.SetInterval(100);
    // The arguments are the elapsed time and the current time, in seconds. 250 ms over an interval
    // of 100 is 2.5 frames: two are stepped and 0.5 stays in the accumulator for the next call.
    s.sprite.ProgressFrame({0.25, 0.25});
    EXPECT_EQ(s.animation->CurrentFrame(), 2);
    EXPECT_NEAR(s.sprite.FrameAccumulator(), 0.5, 1e-9);
  }
  struct Case {
    const char* what;
    int32_t first, last, current;
    TSpriteAnimationMode mode;
    int steps;
    // Everything logged over all steps, in order, while frames holds the frame reached after each
    // single step.
    std::vector<std::string> events;
    std::vector<int32_t> frames;
  } cases[] = {
      {"loop wraps", 2, 5, 5, TSpriteAnimationMode::samLoop, 1, {"end", "changed 5"}, {2}},
      {"bounce",
       0,
       3,
       0,
       TSpriteAnimationMode::samBounceForward,
       7,
       {"changed 0", "changed 1", "changed 2", "changed 3", "changed 2", "changed 1", "changed 0"},
       {1, 2, 3, 2, 1, 0, 1}},
      {"play once ends", 0, 3, 3, TSpriteAnimationMode::samPlayOnce, 1, {"end", "changed 3"}, {4}},
      {"loop backward", 1, 3, 1, TSpriteAnimationMode::samLoopBackward, 2, {"start", "changed 1", "changed 3"}, {3, 2}},
  };
  // In the backward row, the step from frame 1 logs "start" and "changed 1" and lands on 3; the
  // next logs only "changed 3" and lands on 2. Bouncing turns at 3 and at 0 without a start or end
  // event.
  for (const Case& c : cases) {
    SheetSprite s(c.first, c.last, c.mode, c.current);
    std::vector<int32_t> frames;
    for (int i = 0; i < c.steps; ++i) {
      s.sprite.NextFrame();
      frames.push_back(s.animation->CurrentFrame());
    }
    EXPECT_EQ(s.events, c.events) << c.what;
    EXPECT_EQ(frames, c.frames) << c.what;
  }
  SheetSprite once(0, 3, TSpriteAnimationMode::samPlayOnce, 3);
  // The step leaves frame 4, one past the last, which is why nothing is shown once the mode has
  // dropped to samNone.
  once.sprite.NextFrame();
  EXPECT_EQ(once.sprite.AnimationMode(), TSpriteAnimationMode::samNone);
  EXPECT_FALSE(once.animation->CurrentFrameShown());

  // A new index starts at the first frame, or the last going backward.
  TKRTAnimatedSprite sprite;
  for (int i = 0; i < 2; ++i) {
    TSpriteAnimation* a = sprite.Animations().Add();
    a->StartFrame = 2;
    a->EndFrame = 6;
  }
  sprite.SetAnimationMode(TSpriteAnimationMode::samLoopBackward);
  sprite.SetAnimationIndex(1);
  EXPECT_EQ(sprite.Animations().Animation(1)->CurrentFrame(), 6);
  sprite.SetAnimationMode(TSpriteAnimationMode::samLoop);
  sprite.SetAnimationIndex(0);
  EXPECT_EQ(sprite.Animations().Animation(0)->CurrentFrame(), 2);
  sprite.SetAnimationIndex(-7);
  EXPECT_EQ(sprite.AnimationIndex(), -1);
  // A ratio of 0 is not kept, since frame sizes are divided by it.
  sprite.SetPixelRatio(0);
  EXPECT_EQ(sprite.PixelRatio(), 100);
}

TEST(AnimatedSprite, TimeLineTurnsAndFades) {
  TKRTAnimatedSprite sprite;
  // Start, life and end add up to 4 seconds, and the sleep adds 2 more before the end event.
  sprite.StartTime = 1, sprite.LifeTime = 2, sprite.EndTime = 1, sprite.SleepTime = 2;
  int ends = 0;
  sprite.OnEndTimeReached = [&](TObject*) { ++ends; };
  // No animation: the time line needs one to run.
  sprite.Animations().Add();
  sprite.SetAnimationIndex(0);
  // The first step takes the current time, 10, as the birth time, whatever the elapsed time says.
  sprite.ProgressFrame({0.1, 10});
  EXPECT_EQ(sprite.BirthTime, 10);
  sprite.ProgressFrame({4, 14});
  EXPECT_EQ(sprite.CurrTime, 14);
  sprite.ProgressFrame({1, 15});  // held at the end while sleeping
  EXPECT_EQ(sprite.CurrTime, 14);
  EXPECT_EQ(ends, 0);
  // 16.5 is 6.5 seconds after birth, past 4 + 2, so the sleep is over and the event fires once.
  sprite.ProgressFrame({1.5, 16.5});
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(sprite.StartTime + sprite.LifeTime + sprite.EndTime, 0);  // ended without TimeLoop

  // Turn 90 with TurnTime 0 adds 90 at every step.
  sprite.Turn = 90;
  sprite.ProgressFrame({0.1, 17});
  sprite.ProgressFrame({0.1, 17.1});
  EXPECT_EQ(sprite.Rotation(), 180);
  // A fade to 0 that hides and resets.
  sprite.AlphaTime = 0.5f, sprite.AlphaInvisible = true, sprite.AlphaReset = true;
  sprite.ProgressFrame({0.3, 17.4});
  EXPECT_TRUE(sprite.Visible());
  // The elapsed times add up to 0.6, past the 0.5 of the fade; after the first 0.3 the sprite was
  // still visible.
  sprite.ProgressFrame({0.3, 17.7});
  EXPECT_FALSE(sprite.Visible());
  EXPECT_EQ(sprite.AlphaTime, 0);
  EXPECT_EQ(sprite.AlphaDelta, 0);
}

TEST(AnimatedSprite, AnEventMayFreeTheSprite) {
  for (int which = 0; which < 4; ++which) {
    // Made with new because the handler frees it. After that the pointer must not be used, so only
    // case 3, whose first call frees nothing, makes a second one.
    auto* sprite = new TKRTAnimatedSprite;
    TSpriteAnimation* a = sprite->Animations().Add();
    a->EndFrame = 1;
    sprite->SetAnimationMode(which == 1 ? TSpriteAnimationMode::samLoopBackward : TSpriteAnimationMode::samLoop);
    sprite->SetAnimationIndex(0);
    // Starts on the frame whose next step raises the event under test: frame 0 going backward,
    // otherwise the last frame, 1.
    a->SetCurrentFrame(which == 1 ? 0 : 1);
    sprite->SetInterval(100);
    sprite->LifeTime = 0.1f;
    auto freeIt = [sprite](TObject*) { sprite->Free(); };
    (which == 0   ? sprite->OnEndFrameReached
     : which == 1 ? sprite->OnStartFrameReached
     : which == 2 ? sprite->OnFrameChanged
                  : sprite->OnEndTimeReached) = freeIt;
    sprite->ProgressFrame({0.5, 1});                  // five steps due; the first frees
    // The first call set the birth time to 1, so at time 2 the life time of 0.1 has run out.
    if (which == 3) sprite->ProgressFrame({0.5, 2});  // the time line's end frees
    // Under the address sanitizer a touch of the freed sprite fails here.
  }
}

// A library with one material whose texture is a 256 x 128 sheet of 4 x 2
// cells of 64 x 64, cell i coloured colours[i].
class SheetDrawing : public test::FxSceneTest {
 protected:
  void SetUp() override {
    test::FxSceneTest::SetUp();
    library = std::make_unique<TKRTMaterialLibrary>();
    TKRTBitmap32 bitmap;
    bitmap.SetWidth(256);
    bitmap.SetHeight(128);
    for (int r = 0; r < 128; ++r)
      for (int c = 0; c < 256; ++c) {
        const int cell = (r / 64) * 4 + c / 64;  // rows from the top
        // Rows are stored from the bottom up, so row r from the top is written to 127 - r.
        // Otherwise the two rows of cells would swap and frame 5 would show the colour of cell 1.
        uint8_t* p = bitmap.RowStart(127 - r) + c * 4;
        p[0] = uint8_t(cell * 30), p[1] = uint8_t(255 - cell * 30), p[2] = uint8_t(cell & 1 ? 255 : 0), p[3] = 255;
      }
    // A failed assertion here ends SetUp, and gtest then skips the test body, which would
    // otherwise use a null sprite.
    ASSERT_NE(library->AddTextureMaterialFromBitmap("Sheet", bitmap.ToBitmap()), nullptr);
    sprite = scene.ObjectRoot().CreateChild<TKRTAnimatedSprite>();
    sprite->SetMaterialLibrary(library.get());
    TSpriteAnimation* a = sprite->Animations().Add();
    a->SetLibMaterialName("Sheet");
    a->SetFrameWidth(64);
    a->SetFrameHeight(64);
    a->EndFrame = 7;
    sprite->SetAnimationIndex(0);
    sprite->SetPixelRatio(8);  // a cell is 8 units: the quad fills the frame
  }
  std::unique_ptr<TKRTMaterialLibrary> library;
  TKRTAnimatedSprite* sprite = nullptr;
};

TEST_F(SheetDrawing, ShowsTheCurrentFrameAndNothingWithoutOne) {
  sprite->Animations().Animation(0)->SetCurrentFrame(5);
  std::vector<uint8_t> pixels = Frame();
  auto at = [&](float x, float y) {
    // Maps scene units to pixels at 4 per unit with the origin at 8, 8: (0, 0) is column 32, row
    // 32. Each pixel has four bytes, of which the first three are compared.
    const size_t i = size_t((int((y + 8) * 4) * kSize + int((x + 8) * 4)) * 4);
    return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
  };
  // 5 * 30 = 150, 255 - 150 = 105, and an odd cell has 255 in the third byte.
  EXPECT_EQ(at(0, 0), (std::vector<int>{150, 105, 255}));  // cell 5
  // The quad reaches 63 * 0.5 / 8, about 3.9 units, from the centre, so 6 lies beyond it.
  EXPECT_EQ(at(6, 6), (std::vector<int>{0, 0, 0}));        // outside the quad
  sprite->Animations().Animation(0)->SetCurrentFrame(-1);
  pixels = Frame();
  EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 0}));  // nothing drawn
  // Reading the GL error also clears it, so it is not left for a later check.
  glGetError();
}

}  // namespace
