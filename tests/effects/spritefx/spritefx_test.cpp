// The sprite and animated-sprite effect families: binding to a manager (its
// library, its handlers, the drawing order), the reactions to the sprite's
// events on a game object of the sample with a state machine, the sprite
// shown only while the owner plays an animation, the placement and owner
// alpha on a real frame, settings by (indexed) name, tree keys and records.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "effects/effectclasses.h"
#include "effects/spritefx/animatedspritefx.h"
#include "effects/spritefx/spritefx.h"
#include "mesh/skeleton.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/cadencer.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "tests/behaviours/behaviour_fixture.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// The tree keys a node holds, in order.
std::vector<std::string> KeysOf(const TKRTParserStruct& node) {
  // Names are taken in the order of the children, so a comparison with a list checks the order of
  // writing as well as the presence of the keys.
  std::vector<std::string> keys;
  for (const TKRTParserStruct* child : node.Children()) keys.push_back(child->Name);
  return keys;
}

// An animated-sprite effect whose sprite shows one frame of one animation
// (no sheet: a unit quad) and steps frames first..last every 100 ms.
TKRTBAnimatedSpriteFX* FramedEffect(TKRTBaseSceneObject& owner, const std::string& key, int32_t first = 0,
                                    int32_t last = 0) {
  // Gets the effect of that key on the owner or makes it. The animation must be selected by index
  // 0 before anything is shown, and the interval is in milliseconds: a step of 0.1 s moves one
  // frame.
  auto* fx = GetOrCreateFXOn<TKRTBAnimatedSpriteFX>(owner, key);
  TSpriteAnimation* a = fx->Sprite().Animations().Add();
  a->StartFrame = first;
  a->EndFrame = last;
  fx->Sprite().SetAnimationIndex(0);
  fx->Sprite().SetInterval(100);
  return fx;
}

// ---------------------------------------------------------------------------
// Binding

TEST(SpriteEffects, BindingLendsLibraryAndHandlers) {
  // Both libraries hold a material of the same name, so comparing pointers tells which library a
  // sprite looked it up in.
  TKRTMaterialLibrary library, other;
  library.Materials().AddItem()->SetName("Glow");
  other.Materials().AddItem()->SetName("Glow");
  TKRTBaseSceneObject owner;

  // The managers are declared after the owner and so are destroyed before it, while a2 and s are
  // still bound to them.
  TKRTAnimatedSpriteFXManager animated;
  animated.SetMaterialLibrary(&library);
  auto* a1 = FramedEffect(owner, "a1");
  auto* a2 = FramedEffect(owner, "a2");
  // The name is given while the sprite has no library. It is kept as text and resolves once
  // SetManager lends the manager's library.
  a1->Sprite().Animations().Animation(0)->SetLibMaterialName("Glow");
  EXPECT_EQ(a1->Sprite().MaterialLibrary(), nullptr);
  EXPECT_FALSE(a1->Sprite().OnEndFrameReached);
  a1->SetManager(&animated);
  a2->SetManager(&animated);
  EXPECT_EQ(a1->Sprite().MaterialLibrary(), &library);
  EXPECT_EQ(a1->Sprite().Animations().Animation(0)->GetLibMaterial(), library.Materials().FindByName("Glow"));
  // The four events were unset before binding; SetManager is what connects the sprite to the
  // manager's handlers.
  EXPECT_TRUE(a1->Sprite().OnEndFrameReached && a1->Sprite().OnEndTimeReached && a1->Sprite().OnFrameChanged &&
              a1->Sprite().OnStartFrameReached);
  // A new library reaches every registered sprite, whose sheets are looked
  // up again.
  animated.SetMaterialLibrary(&other);
  EXPECT_EQ(a2->Sprite().MaterialLibrary(), &other);
  // The sheet had already been found in the first library, so this fails if the earlier result is
  // kept when the library changes.
  EXPECT_EQ(a1->Sprite().Animations().Animation(0)->GetLibMaterial(), other.Materials().FindByName("Glow"));
  // Leaving the manager keeps the handlers.
  a1->SetManager(nullptr);
  EXPECT_TRUE(a1->Sprite().OnEndFrameReached);

  TKRTSpriteFXManager plain;
  auto* s = GetOrCreateFXOn<TKRTBSpriteFX>(owner, "s");
  s->Sprite().Material().SetLibMaterialName("Glow");
  EXPECT_EQ(s->Sprite().Material().LibMaterial(), nullptr);
  // Here the manager has its library before the effect is bound, and the change to the other one
  // follows after, so both ways of passing it on are covered for the plain sprite too.
  plain.SetMaterialLibrary(&library);
  s->SetManager(&plain);
  EXPECT_EQ(s->Sprite().Material().LibMaterial(), library.Materials().FindByName("Glow"));
  plain.SetMaterialLibrary(&other);
  EXPECT_EQ(s->Sprite().Material().LibMaterial(), other.Materials().FindByName("Glow"));
  EXPECT_TRUE(s->Sprite().OnEndTimeReached);
  // Defaults that differ between the twins.
  EXPECT_TRUE(a1->Unscale);
  // The animated effect leaves its owner's scale out by default and the plain one takes it in, so
  // code that treats both alike must set Unscale itself.
  EXPECT_FALSE(s->Unscale);
  EXPECT_EQ(a1->Name(), "a1");
  // Effect names are matched without regard to case: "S" finds the effect made as "s" and no
  // second one is created.
  EXPECT_EQ(GetOrCreateFXOn<TKRTBSpriteFX>(owner, "S"), s);
}

// Covers reading the order by name in any case, keeping it on an unknown name, copying it with
// Assign and writing it back under its declared spelling.
TEST(SpriteEffects, ManagerSortingIsItsTreeKey) {
  test::TFxTreeDoc doc("section.begin\n   Sorting = ASSFORWARD\nsection.end\n");
  TKRTAnimatedSpriteFXManager animated;
  ASSERT_TRUE(animated.LoadFromParserStruct(doc.Root()));
  EXPECT_EQ(animated.Sorting, TAnimatedSpriteFXSorting::assForward);
  test::TFxTreeDoc other("section.begin\n   Sorting = sideways\nsection.end\n");
  animated.LoadFromParserStruct(other.Root());
  EXPECT_EQ(animated.Sorting, TAnimatedSpriteFXSorting::assForward) << "an unknown name keeps the value";
  TKRTSpriteFXManager plain;
  // The two managers have enumerations of their own with different prefixes, so the text written
  // for one family is not a value name of the other.
  plain.Sorting = TSpriteFXSorting::ssForward;
  TKRTAnimatedSpriteFXManager copy;
  copy.Assign(&animated);
  EXPECT_EQ(copy.Sorting, TAnimatedSpriteFXSorting::assForward);
  TKRTParserEx out;
  plain.SaveToParserStruct(out.AddSection());
  EXPECT_EQ(out.GetSection(0)->ReadString("Sorting", ""), "ssForward");
}

// ---------------------------------------------------------------------------
// Names

TEST(SpriteEffects, AnimatedSpriteNamesAndIndexes) {
  TKRTBaseSceneObject owner;
  // An effect made with an empty key takes its family's default name.
  auto* fx = GetOrCreateFXOn<TKRTBAnimatedSpriteFX>(owner, "");
  EXPECT_EQ(fx->Name(), "AnimatedSpriteFX");
  TSpriteAnimationList& list = fx->Sprite().Animations();
  list.Add();
  list.Add();
  // Animation 0 gets no frames and animation 1 gets five, 0 to 4, so the cases can tell a bad
  // animation index from a bad frame index.
  for (int i = 0; i < 5; ++i) list.Animation(1)->Frames().Add();

  // A missing index means 0, for the animation as for the frame: "AnimationsFramesOffsetX[1]" is
  // frame 0 of animation 1. Two indexes may be written as [1, 4] or [1][3]. A case with an
  // animation but frame -1 is about the animation's interval.
  struct TIntCase {
    const char* name;
    int32_t value;
    int animation, frame;  // which value changes; -1: none
  } ints[] = {
      {"AnimationsInterval", 40, 0, -1},
      {"AnimationsInterval[1]", 50, 1, -1},
      {"AnimationsInterval[3]", 60, -1, -1},
      {"AnimationsInterval[-1]", 70, -1, -1},
      {"AnimationsFramesOffsetX[1]", 5, 1, 0},
      {"AnimationsFramesOffsetX[1, 4]", 6, 1, 4},
      {"AnimationsFramesOffsetX[1][3]", 7, 1, 3},
      {"AnimationsFramesOffsetX[1][5]", 8, -1, -1},
      {"AnimationsFramesOffsetX[1,-2]", 9, -1, -1},
      {"AnimationsFramesOffsetX[0,0]", 9, -1, -1},  // animation 0 has no frames
  };
  for (const TIntCase& c : ints) {
    SCOPED_TRACE(c.name);
    // The snapshot holds both intervals and the five frame offsets, seven numbers, so a write with
    // a bad index that lands on some other element shows up as a difference.
    std::vector<int32_t> before;
    for (int i = 0; i < 2; ++i) {
      before.push_back(list.Animation(i)->Interval());
      for (int j = 0; j < list.Animation(i)->Frames().Count(); ++j)
        before.push_back(list.Animation(i)->Frames().Frame(j)->OffsetX());
    }
    fx->SetIntProperty(c.name, c.value);
    if (c.animation >= 0) {
      // The same indexed name is used for reading, so the getter must parse it just as the setter
      // does.
      EXPECT_EQ(fx->GetIntProperty(c.name), c.value);
    }
    std::vector<int32_t> after;
    for (int i = 0; i < 2; ++i) {
      after.push_back(list.Animation(i)->Interval());
      for (int j = 0; j < list.Animation(i)->Frames().Count(); ++j)
        after.push_back(list.Animation(i)->Frames().Frame(j)->OffsetX());
    }
    if (c.animation < 0) {
      EXPECT_EQ(after, before);
      // A name with an index out of range is ignored when written and answers 0 when read; it is
      // not moved to the nearest element.
      EXPECT_EQ(fx->GetIntProperty(c.name), 0);
    } else if (c.frame < 0) {
      EXPECT_EQ(list.Animation(c.animation)->Interval(), c.value);
    } else {
      EXPECT_EQ(list.Animation(c.animation)->Frames().Frame(c.frame)->OffsetX(), c.value);
    }
  }
  // Reading an action does it too.
  std::string text = "x";
  // The name is an action: asking for its value adds an animation, which takes the count from 2 to
  // 3, and the text is set to empty.
  fx->GetStringProperty("AnimationsAdd", text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(fx->GetIntProperty("AnimationsCount"), 3);
  // Removes frame 2 of animation 1, so five frames become four. The count is then read through a
  // name in capitals, which must find the same property.
  fx->SetStringProperty("AnimationsFramesDelete[1,2]", "");
  EXPECT_EQ(fx->GetIntProperty("ANIMATIONSFRAMESCOUNT[1]"), 4);
  fx->SetStringProperty("LibMaterialName[2]", "Beacon");
  EXPECT_EQ(list.Animation(2)->LibMaterialName(), "Beacon");
  // There are three animations, so index 9 deletes nothing.
  fx->SetStringProperty("AnimationsDelete[9]", "");
  EXPECT_EQ(list.Count(), 3);

  // Typed crossings and the names of the effect and the sprite.
  fx->SetIntProperty("Rotation", 45);
  // A number set as an integer can be read as a float and the other way round, and the property
  // name is matched in any case.
  EXPECT_FLOAT_EQ(fx->GetFloatProperty("rotation"), 45.0f);
  fx->SetFloatProperty("Rotation", 12.5f);
  EXPECT_EQ(fx->GetIntProperty("Rotation"), 12) << "to the nearest, halves to even";
  fx->SetStringProperty("AnimationMode", "samLoop");
  // An unknown mode name leaves the mode as it was instead of falling back to a default.
  fx->SetStringProperty("AnimationMode", "fast");
  fx->GetStringProperty("AnimationMode", text);
  EXPECT_EQ(text, "samLoop");
  fx->SetBoolProperty("OnEndFrameFree", true);
  EXPECT_TRUE(fx->OnEndFrameFree);
  fx->SetColorProperty("LifeColor", 1, 0.5f, 0.25f, 0.75f);
  float r, g, b, al;
  fx->GetColorProperty("LifeColor", r, g, b, al);
  EXPECT_EQ(test::V4({r, g, b, al}), test::V4({1, 0.5f, 0.25f, 0.75f}));
  fx->SetVectorProperty("Position", 1, 2, 3);
  // A position is stored as a point with w 1 and a scale as a vector with w 0. Matrix code relies
  // on that difference, though the property takes three numbers for both.
  EXPECT_EQ(fx->Sprite().Position().AsVector().w, 1);
  fx->SetVectorProperty("Scale", 2, 2, 2);
  EXPECT_EQ(fx->Sprite().Scale().AsVector().w, 0);

  // Unknown names: ignored, and answered with nothing. Deferred is not
  // reachable in this family.
  fx->SetBoolProperty("Deferred", true);
  EXPECT_FALSE(fx->Deferred());
  EXPECT_FALSE(fx->GetBoolProperty("Nothing"));
  // Visible takes no index, so the indexed form counts as an unknown name.
  EXPECT_EQ(fx->GetIntProperty("Visible[2]"), 0);
  EXPECT_EQ(fx->GetFloatProperty("Nothing"), 0);
  fx->GetStringProperty("Nothing", text);
  EXPECT_EQ(text, "");
  fx->GetColorProperty("Nothing", r, g, b, al);
  EXPECT_EQ(test::V4({r, g, b, al}), test::V4({0, 0, 0, 0}));
  // Starting from 1 shows that the getter writes zeros for an unknown name and does not leave the
  // caller's values untouched.
  float x = 1, y = 1, z = 1;
  fx->GetVectorProperty("Nothing", x, y, z);
  EXPECT_EQ(test::V3({x, y, z}), test::V3({0, 0, 0}));
}

// These names act on the sprite's current phase when read, but a write sets the phases together,
// so a value read back need not be the value written.
TEST(SpriteEffects, SpriteCurrentTimeNames) {
  TKRTBaseSceneObject owner;
  auto* fx = GetOrCreateFXOn<TKRTBSpriteFX>(owner, "glow");
  TKRTSprite& s = fx->Sprite();
  // With birth at 10 the start phase runs from 10 to 12, the life phase from 12 to 13 and the end
  // phase from 13 to 15.
  s.StartTime = 2, s.LifeTime = 1, s.EndTime = 2;
  s.StartColor = {0, 0, 0, 1};
  s.BirthTime = 10, s.CurrTime = 11;  // half way through the start
  float r, g, b, a;
  fx->GetColorProperty("CurrTimeColor", r, g, b, a);
  // At 11 the start phase is half done, so black has blended half way to the white life colour:
  // 0.5 in each channel, with alpha 1 at both ends.
  EXPECT_EQ(test::V4({r, g, b, a}), test::V4({0.5f, 0.5f, 0.5f, 1})) << "the blend the sprite draws";
  fx->SetColorProperty("CurrTimeColor", 1, 0, 0, 1);
  // One time from each phase: 10.5 in the start, 12.5 in the life and 14.5 in the end. The written
  // red must have replaced the colours of all three.
  for (float t : {10.5f, 12.5f, 14.5f}) {
    s.CurrTime = t;
    fx->GetColorProperty("CurrTimeColor", r, g, b, a);
    EXPECT_EQ(test::V4({r, g, b, a}), test::V4({1, 0, 0, 1})) << "red in every phase, at " << t;
  }
  s.LerpPosition = true;
  // Writes the sprite's own position as well as both ends of its path, so the point stays put
  // whatever the current time is.
  fx->SetVectorProperty("CurrTimePosition", 1, 2, 3);
  EXPECT_EQ(test::V3(s.StartPosition), test::V3({1, 2, 3}));
  EXPECT_EQ(test::V3(s.EndPosition), test::V3({1, 2, 3}));
  EXPECT_EQ(test::V3(s.Position().GetAsAffine()), test::V3({1, 2, 3}));
  float x, y, z;
  fx->GetVectorProperty("CurrTimePosition", x, y, z);
  // Reading gives the offset of the path and not the place just written: (1, 2, 3) goes in and (0,
  // 0, 0) comes out.
  EXPECT_EQ(test::V3({x, y, z}), test::V3({0, 0, 0})) << "no offset left";
  fx->SetFloatProperty("CurrTimeScale", 3);
  EXPECT_EQ(s.StartScale, 3);
  EXPECT_EQ(s.EndScale, 3);
  fx->SetFloatProperty("SquareSize", 4);
  // SquareSize can be written but not read: it changes the width, while the getter treats the name
  // as unknown and returns 0.
  EXPECT_EQ(s.Width(), 4);
  EXPECT_EQ(fx->GetFloatProperty("SquareSize"), 0) << "not answered";
  fx->SetFloatProperty("AlphaChannel", 7);
  // The alpha is limited to 1, so 7 is stored as 1.
  EXPECT_EQ(fx->GetFloatProperty("AlphaChannel"), 1);
}

// ---------------------------------------------------------------------------
// Tree keys and records

TEST(SpriteEffects, TreeKeysInOrderAndRecordsRoundTrip) {
  TKRTBaseSceneObject owner;
  auto* fx = FramedEffect(owner, "beacon", 0, 7);
  TSpriteAnimation* a = fx->Sprite().Animations().Animation(0);
  // These settings move fields away from their starting values, so one that is lost in the tree or
  // the record has a chance to show as a difference.
  a->SetLibMaterialName("Beacon");
  a->Frames().Add()->SetWidth(9);
  a->Margins().SetTop(2);
  a->SetFrameRate(25);
  fx->Sprite().LifeColor = {1, 0.5f, 0, 0.75f};
  fx->Sprite().StartPosition = {1, 2, 3};
  fx->OnEndFrameState = "Flash";
  fx->AnimNameOnly = "Long";
  fx->UseAnim = true;

  TKRTParserEx doc;
  TKRTParserStruct* node = doc.AddSection();
  ASSERT_TRUE(fx->SaveToParserStruct(node));
  const std::vector<std::string> keys = KeysOf(*node);
  // The identity of the effect and the animations come first. They are compared apart from the
  // long list of settings that follows.
  const std::vector<std::string> head(keys.begin(), keys.begin() + 4);
  EXPECT_EQ(head, (std::vector<std::string>{"ClassName", "Name", "LibSourceName", "Animations"}));
  const std::vector<std::string> expected = {"Interval",
                                             "AnimationIndex",
                                             "AnimationMode",
                                             "PixelRatio",
                                             "Rotation",
                                             "MirrorU",
                                             "MirrorV",
                                             "FrameRate",
                                             "Position",
                                             "Scale",
                                             "Direction",
                                             "Up",
                                             "Visible",
                                             "OnFrameState",
                                             "OnEndFrameState",
                                             "OnStartFrameState",
                                             "Unscale",
                                             "Unrotate",
                                             "Unposition",
                                             "UseTLF",
                                             "UseAnim",
                                             "AnimIgnoreBlend",
                                             "AnimNameOnly",
                                             "AnimIndOnly",
                                             "AnimStartFrame",
                                             "AnimEndFrame",
                                             "AnimFadeTime",
                                             "NoZWrite",
                                             "NoZTest",
                                             "UseLifeColor",
                                             "StartColor",
                                             "StartTime",
                                             "LifeColor",
                                             "LifeTime",
                                             "EndColor",
                                             "EndTime",
                                             "BirthTime",
                                             "CurrTime",
                                             "OnEndTimeState",
                                             "TimeLoop",
                                             "TimeLoopBackward",
                                             "TimeBounceBackward",
                                             "OnEndTimeFree",
                                             "OnEndTimeHide",
                                             "OnEndTimeDisable",
                                             "OnEndTimeFreeOwner",
                                             "OnEndFrameFree",
                                             "OnEndFrameHide",
                                             "OnEndFrameDisable",
                                             "OnEndFrameFreeOwner",
                                             "StartPower",
                                             "EndPower",
                                             "Turn",
                                             "LerpScale",
                                             "LerpRotation",
                                             "StartScale",
                                             "StartRotation",
                                             "EndScale",
                                             "EndRotation",
                                             "SleepTime",
                                             "StartPosition",
                                             "EndPosition",
                                             "LerpPosition",
                                             "LerpAround",
                                             "TurnTime",
                                             "TurnDelta",
                                             "AlphaStartFactor",
                                             "AlphaEndFactor",
                                             "AlphaTime",
                                             "AlphaDelta",
                                             "AlphaPower",
                                             "AlphaReset",
                                             "AlphaDisabled",
                                             "AlphaInvisible",
                                             "Enabled"};
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 4, keys.end()), expected);
  // The animation's node has its own fixed order. Interval stands before FrameRate, so on reading
  // the rate has the last word.
  EXPECT_EQ(KeysOf(*node->FindPath("Animations")->GetChild(0)),
            (std::vector<std::string>{"CurrentFrame", "StartFrame", "EndFrame", "FrameWidth", "FrameHeight",
                                      "LibMaterialName", "Frames", "Dimensions", "Interval", "FrameRate", "Margins",
                                      "ImageWidth", "ImageHeight"}));

  // The tree read into another effect, and the record of both.
  TKRTBaseSceneObject other;
  // The copy starts with no name and two animations of its own, so both the name and the single
  // animation found below must come from the tree.
  auto* copy = GetOrCreateFXOn<TKRTBAnimatedSpriteFX>(other, "");
  copy->Sprite().Animations().Add();
  copy->Sprite().Animations().Add();  // cleared by the read
  ASSERT_TRUE(copy->LoadFromParserStruct(node));
  EXPECT_EQ(copy->Name(), "beacon");
  EXPECT_EQ(copy->Sprite().Animations().Count(), 1);
  // 25 frames a second are 1000 / 25 = 40 ms a frame.
  EXPECT_EQ(copy->Sprite().Animations().Animation(0)->Interval(), 40) << "the rate decides the interval";
  // Comparing whole records covers the fields that no line here checks by name.
  EXPECT_EQ(test::FxItemRecord(*copy), test::FxItemRecord(*fx));
  auto* third = GetOrCreateFXOn<TKRTBAnimatedSpriteFX>(other, "third");
  test::FxLoadRecord(*third, test::FxItemRecord(*fx));
  // The name is made equal by hand, so it cannot be the reason for a difference between the two
  // records.
  third->SetName("beacon");
  EXPECT_EQ(test::FxItemRecord(*third), test::FxItemRecord(*fx));
  EXPECT_EQ(third->Sprite().Animations().Animation(0)->Frames().Frame(0)->Width(), 9);

  // A colour key without "W" reads alpha 0.
  test::TFxTreeDoc partial(
      "section.begin\n   LifeColor : struct.begin\n      X = 1\n      Y = 1\n      Z = 1\n"
      "   struct.end\nsection.end\n");
  third->LoadFromParserStruct(partial.Root());
  EXPECT_EQ(test::V4(third->Sprite().LifeColor), test::V4({1, 1, 1, 0}));
  // The partial section has no Animations node, and the list is emptied all the same: loading
  // replaces the animations and does not merge them.
  EXPECT_EQ(third->Sprite().Animations().Count(), 0);

  // A record that claims more animations than it holds is refused.
  TMemoryStream stream;
  TBinaryWriter writer(stream);
  // The qualified call writes the base class's part alone. The count that follows is then the
  // first thing the animated effect reads of its own.
  static_cast<TXPFXEffect*>(fx)->TXPFXEffect::SaveItemData(writer);
  // 1 << 28 is 268435456 animations with no bytes behind them. Loading has to stop with EReadError
  // instead of building a list of that size.
  writer.WriteIntValue(1 << 28);
  stream.SetPosition(0);
  TBinaryReader reader(stream);
  EXPECT_THROW(third->LoadItemData(reader), EReadError);

  // The sprite family: its keys in order and its record.
  auto* s = GetOrCreateFXOn<TKRTBSpriteFX>(owner, "glow");
  s->Sprite().TexScroll = {0.5f, 0, 0};
  s->Sprite().Material().SetLibMaterialName("Glow");
  TKRTParserEx sdoc;
  TKRTParserStruct* snode = sdoc.AddSection();
  ASSERT_TRUE(s->SaveToParserStruct(snode));
  const std::vector<std::string> skeys = KeysOf(*snode);
  // The plain sprite has no Animations node. Its material name and its texture scale, scroll and
  // offset are keys of the effect itself.
  const std::vector<std::string> sexpected = {"ClassName",        "Name",
                                              "LibSourceName",    "Width",
                                              "Height",           "Rotation",
                                              "AlphaChannel",     "NoZWrite",
                                              "NoZTest",          "MirrorU",
                                              "MirrorV",          "StartColor",
                                              "LifeColor",        "EndColor",
                                              "UseLifeColor",     "LibMaterialName",
                                              "StartTime",        "StartPower",
                                              "LifeTime",         "EndTime",
                                              "EndPower",         "BirthTime",
                                              "CurrTime",         "OnEndTimeState",
                                              "OnEndTimeFree",    "OnEndTimeHide",
                                              "OnEndTimeDisable", "OnEndTimeFreeOwner",
                                              "Unscale",          "Unrotate",
                                              "Unposition",       "UseTLF",
                                              "UseAnim",          "AnimIgnoreBlend",
                                              "AnimNameOnly",     "AnimIndOnly",
                                              "AnimStartFrame",   "AnimEndFrame",
                                              "AnimFadeTime",     "TimeLoop",
                                              "TimeLoopBackward", "TimeBounceBackward",
                                              "Position",         "Scale",
                                              "Direction",        "Up",
                                              "Visible",          "Turn",
                                              "LerpScale",        "LerpRotation",
                                              "StartScale",       "StartRotation",
                                              "EndScale",         "EndRotation",
                                              "SleepTime",        "StartPosition",
                                              "EndPosition",      "LerpPosition",
                                              "LerpAround",       "TexScale",
                                              "TexScroll",        "TexOffset",
                                              "TurnTime",         "TurnDelta",
                                              "ScrollTime",       "ScrollDelta",
                                              "AlphaStartFactor", "AlphaEndFactor",
                                              "AlphaTime",        "AlphaDelta",
                                              "AlphaPower",       "AlphaReset",
                                              "AlphaDisabled",    "AlphaInvisible",
                                              "Enabled"};
  EXPECT_EQ(skeys, sexpected);
  auto* scopy = GetOrCreateFXOn<TKRTBSpriteFX>(other, "");
  ASSERT_TRUE(scopy->LoadFromParserStruct(snode));
  EXPECT_EQ(test::FxItemRecord(*scopy), test::FxItemRecord(*s));
  auto* sthird = GetOrCreateFXOn<TKRTBSpriteFX>(other, "x");
  // This effect keeps the name "x", so single fields are checked here and not the whole record.
  test::FxLoadRecord(*sthird, test::FxItemRecord(*s));
  EXPECT_EQ(sthird->Sprite().TexScroll.x, 0.5f);
  EXPECT_EQ(sthird->Sprite().Material().LibMaterialName(), "Glow");
}

// Times in a record belong to the clock of the scene it was saved in. Loading sets the current
// time to the new clock and moves the birth time along, so the sprite goes on in the phase it had
// reached.
TEST(SpriteEffects, ALoadedSpriteKeepsItsAgeOnTheNewClock) {
  TKRTScene scene;
  TKRTCadencer cadencer;
  cadencer.SetScene(&scene);
  auto* owner = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  auto* fx = FramedEffect(*owner, "a");
  auto* s = GetOrCreateFXOn<TKRTBSpriteFX>(*owner, "s");
  // The ages are 4 and 1.5 seconds. After loading at clock 100 the births must be 96 and 98.5.
  fx->Sprite().BirthTime = 10, fx->Sprite().CurrTime = 14;
  s->Sprite().BirthTime = 20, s->Sprite().CurrTime = 21.5f;
  const std::string animated = test::FxItemRecord(*fx), plain = test::FxItemRecord(*s);

  // The clock is changed after the records are taken and before the new effects load them. The
  // owner has to stand in a scene with a cadencer for its effects to find this time.
  cadencer.CurrentTime = 100;
  auto* fx2 = GetOrCreateFXOn<TKRTBAnimatedSpriteFX>(*owner, "a2");
  auto* s2 = GetOrCreateFXOn<TKRTBSpriteFX>(*owner, "s2");
  test::FxLoadRecord(*fx2, animated);
  test::FxLoadRecord(*s2, plain);
  EXPECT_EQ(fx2->Sprite().CurrTime, 100);
  EXPECT_EQ(fx2->Sprite().CurrTime - fx2->Sprite().BirthTime, 4);
  EXPECT_EQ(s2->Sprite().CurrTime, 100);
  EXPECT_EQ(s2->Sprite().CurrTime - s2->Sprite().BirthTime, 1.5f);
  cadencer.SetScene(nullptr);
}

// ---------------------------------------------------------------------------
// Events on a game object with a state machine

int g_flashes = 0;
// Scripts call this as a plain C function without an object, so the count has to be a global. The
// calling convention must match the one the script host uses.
extern "C" void ENGINE_SCRIPT_CALL SpriteFlash() { ++g_flashes; }

// Gives the sample's knight a state machine with one state, "Flash", whose script calls the native
// SpriteFlash. Running the state through an effect therefore shows up as a rise of g_flashes.
class SpriteEffectEvents : public test::BehaviourProjectTest {
 protected:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    // The counter outlives each test, so it is cleared here or a later test would start with the
    // flashes of an earlier one.
    g_flashes = 0;
    // The native procedure is bound before the state that calls it is added, so its script can
    // find the name.
    BindNative(DMScriptInstance(), "procedure SpriteFlash", &SpriteFlash);
    knight = Knight(2, 2, "Aldric");
    ASSERT_NE(knight, nullptr);
    TXStateMachineProperty* sm = knight->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    sm->GetStateMachine()->AddScriptState("Flash", "SpriteFlash;");
  }
  // A play-once effect over frames 0..1, bound to the manager.
  TKRTBAnimatedSpriteFX* PlayOnce(TKRTBaseSceneObject& owner) {
    // Frames 0 and 1 at 100 ms each: the end event comes with the second interval, after 0.2 s.
    TKRTBAnimatedSpriteFX* fx = FramedEffect(owner, "beacon", 0, 1);
    fx->Sprite().SetAnimationMode(TSpriteAnimationMode::samPlayOnce);
    fx->SetManager(&manager);
    return fx;
  }
  // Progresses the owner's whole effect collection and not a single effect, because an effect that
  // asks to be freed is removed by the collection. The braces are evaluated from left to right, so
  // the time passed on already includes dt.
  void Step(TKRTBaseSceneObject& owner, double dt) { owner.GetEffects().ProgressEffects({dt, now += dt}); }

  TXGameObject* knight = nullptr;
  TKRTAnimatedSpriteFXManager manager;
};

// The end event belongs to the step that leaves the last frame, not to the one that reaches it.
// After it a play-once animation shows no frame and must not raise the event again.
TEST_F(SpriteEffectEvents, LastFrameRunsTheOwnersStateThenShowsNothing) {
  TKRTBAnimatedSpriteFX* fx = PlayOnce(*knight);
  fx->OnEndFrameState = "Flash";
  Step(*knight, 0.1);  // frame 0 -> 1
  EXPECT_EQ(g_flashes, 0);
  EXPECT_TRUE(fx->Sprite().CurrentAnimation()->CurrentFrameShown());
  Step(*knight, 0.1);  // the step from the last frame
  EXPECT_EQ(g_flashes, 1);
  EXPECT_FALSE(fx->Sprite().CurrentAnimation()->CurrentFrameShown());
  Step(*knight, 0.5);
  EXPECT_EQ(g_flashes, 1);
}

TEST_F(SpriteEffectEvents, ReactionsHideFreeOrQueueTheOwner) {
  // Hide and free at the last frame: the effect goes after the step.
  TKRTBAnimatedSpriteFX* fx = PlayOnce(*knight);
  fx->OnEndFrameHide = fx->OnEndFrameFree = true;
  // One step of 0.2 s covers two intervals, so the sprite reaches the last frame and leaves it
  // within the same call.
  Step(*knight, 0.2);
  EXPECT_EQ(FindFXOn<TKRTBAnimatedSpriteFX>(*knight, "beacon"), nullptr);
  // Freeing the effect must also take it off the manager's list, or the manager would keep a
  // pointer to a deleted effect.
  EXPECT_TRUE(manager.Effects().empty());

  // Free and free-owner at the end of time: only the effect goes.
  fx = PlayOnce(*knight);
  // With no animation mode the frame events stay quiet, so what happens next comes from the end of
  // the time line alone.
  fx->Sprite().SetAnimationMode(TSpriteAnimationMode::samNone);
  fx->Sprite().LifeTime = 0.5f;
  fx->OnEndTimeFree = fx->OnEndTimeFreeOwner = true;
  // Five steps make 1.25 s, well past the life time of 0.5 s.
  for (int i = 0; i < 5; ++i) Step(*knight, 0.25);
  EXPECT_EQ(FindFXOn<TKRTBAnimatedSpriteFX>(*knight, "beacon"), nullptr);
  // When both flags are set, freeing the effect wins and the owner is not queued.
  EXPECT_EQ(space->DestroyList().Count(), 0);

  // Free-owner alone queues the owner on the partition's destroy list.
  fx = PlayOnce(*knight);
  fx->OnEndFrameFreeOwner = true;
  Step(*knight, 0.2);
  EXPECT_EQ(space->DestroyList().Count(), 1);
  EXPECT_TRUE(space->DestroyList().IndexOf(knight) == 0);
  // The owner is queued and not deleted on the spot, so the effect is still there after the step.
  EXPECT_NE(FindFXOn<TKRTBAnimatedSpriteFX>(*knight, "beacon"), nullptr);

  // The sprite family: the manager's event first, then the reactions.
  TKRTSpriteFXManager sprites;
  std::vector<std::string> order;
  auto* glow = GetOrCreateFXOn<TKRTBSpriteFX>(*knight, "glow");
  // Records who sent the event and whether the effect still exists at that moment. The sender is
  // the sprite and not the effect that owns it.
  sprites.OnEndTimeReached = [&](TObject* sender) {
    order.push_back(sender == &glow->Sprite() ? "manager" : "still");
    order.push_back(FindFXOn<TKRTBSpriteFX>(*knight, "glow") ? "present" : "gone");
  };
  glow->SetManager(&sprites);
  glow->Sprite().LifeTime = 0.25f;
  glow->OnEndTimeFree = true;
  for (int i = 0; i < 4; ++i) Step(*knight, 0.25);
  // Four steps pass but the event comes once, and it sees the effect before OnEndTimeFree removes
  // it.
  EXPECT_EQ(order, (std::vector<std::string>{"manager", "present"}));
  EXPECT_EQ(FindFXOn<TKRTBSpriteFX>(*knight, "glow"), nullptr);
}

// A plain scene object has no state machine and no project to queue it in. The state names and the
// free-owner flag must then do nothing, and the effect has to stay.
TEST(SpriteEffectsWithoutProject, StatesAndOwnerQueueNeedAGameObjectAndAProject) {
  TKRTBaseSceneObject owner;
  TKRTAnimatedSpriteFXManager manager;
  // A single looping frame of 100 ms reaches its end in each step of 0.1 s, so the reactions are
  // tried several times.
  TKRTBAnimatedSpriteFX* fx = FramedEffect(owner, "b", 0, 0);
  fx->Sprite().SetAnimationMode(TSpriteAnimationMode::samLoop);
  fx->SetManager(&manager);
  fx->OnEndFrameState = fx->OnFrameState = "Flash";
  fx->OnEndFrameFreeOwner = true;
  for (int i = 1; i <= 3; ++i) owner.GetEffects().ProgressEffects({0.1, 0.1 * i});
  EXPECT_EQ(FindFXOn<TKRTBAnimatedSpriteFX>(owner, "b"), fx);
  EXPECT_FALSE(fx->AnimationMatches()) << "no game object";
  // A sprite that is not an effect's: the handlers leave it alone.
  TKRTAnimatedSprite loose;
  // The handlers find the effect through the sprite they are given. A sprite without one, or a
  // null sender, has to be passed over; the test holds if neither call crashes.
  TKRTAnimatedSpriteFXManager::SpriteEndFrameReached(&loose);
  TKRTAnimatedSpriteFXManager::SpriteEndTimeReached(nullptr);
}

// ---------------------------------------------------------------------------
// Shown while the owner plays an animation (the sample's flag waves over
// frames 0 .. 1 and stands still on frame 0)

class SpriteEffectAnimation : public test::BehaviourProjectTest {
 protected:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    standard = player->CreateGameObject("Men", "Standard", {3, 0, 3});
    ASSERT_NE(standard, nullptr);
    // The flag's two ranges on an actor of the test's own.
    for (auto [name, first, last] : {std::tuple{"wave", 0, 10}, std::tuple{"still", 20, 20}}) {
      // "wave" covers frames 0 to 10, while "still" starts and ends at 20 and so has no length.
      // The difference matters to AnimationMatches.
      TXAnimation* a = animations.Add();
      a->Name = name;
      a->StartFrame = first;
      a->EndFrame = last;
    }
    actor.SetAnimations(&animations);
    // The test's own actor takes the place of the sample's, so the animations depend on the two
    // entries made here and not on the loaded data.
    standard->SetLODActor(&actor);
    standard->SwitchToAnimationByNameEx("still", false, false);
    fx = FramedEffect(*standard, "beacon", 0, 3);
    fx->UseAnim = true;
    // Written in capitals on purpose: the name has to match "wave" without regard to case.
    fx->AnimNameOnly = "WAVE";
  }
  // Progresses this effect alone. The object's own animation does not advance, so its current
  // frame stays where the test put it.
  void Step(double dt) { fx->ProgressFrame({dt, now += dt}); }
  // Declared before the actor that points to it, so the list is destroyed after the actor.
  TXAnimations animations;
  TXLODActor actor;
  TXGameObject* standard = nullptr;
  TKRTBAnimatedSpriteFX* fx = nullptr;
};

// Follows the sprite through a fade in, a fade out and then switches without a fade. The changes
// of animation are made on the object; the effect notices them in its next step.
TEST_F(SpriteEffectAnimation, FadesInAndOutWithTheNamedAnimation) {
  TKRTAnimatedSprite& s = fx->Sprite();
  s.SetVisible(false);
  Step(0.1);
  EXPECT_FALSE(s.Visible()) << "another animation plays";

  ASSERT_TRUE(standard->Scene() && standard->Scene()->Cadencer());
  // The scene's clock is set apart from the sprite's own times below, so a restarted time line can
  // be recognised by the 7.
  standard->Scene()->Cadencer()->CurrentTime = 7;
  standard->SwitchToAnimationByNameEx("wave", false, false);
  ASSERT_TRUE(fx->AnimationMatches());
  s.BirthTime = 1, s.CurrTime = 2;
  Step(0.25);
  EXPECT_TRUE(s.Visible());
  EXPECT_EQ(s.AlphaStartFactor, 0);
  EXPECT_EQ(s.AlphaEndFactor, 1);
  // AlphaDelta is the part of the fade that is done: 0.25 s of the default 0.5 s.
  EXPECT_FLOAT_EQ(s.AlphaDelta, 0.5f) << "half way in after 0.25 s";
  EXPECT_EQ(s.BirthTime, 7) << "the time line starts again";
  EXPECT_EQ(s.CurrTime, 7);
  // 0.25 + 0.3 = 0.55 s is past the fade time, so the fade ends and AlphaTime goes back to 0.
  Step(0.3);
  EXPECT_EQ(s.AlphaTime, 0) << "the fade in is over";

  standard->SwitchToAnimationByNameEx("still", false, false);
  Step(0.25);
  EXPECT_TRUE(s.Visible());
  // While fading out the sprite stays visible, and AlphaInvisible marks that it is to be hidden
  // when the fade is over.
  EXPECT_TRUE(s.AlphaInvisible);
  EXPECT_EQ(s.AlphaEndFactor, 0);
  Step(0.1);
  // 0.25 + 0.1 = 0.35 s of 0.5 s is 0.7. Had the fade begun anew in this step, the value would be
  // 0.1 / 0.5 = 0.2.
  EXPECT_FLOAT_EQ(s.AlphaDelta, 0.7f) << "a running fade out is not started again";
  Step(0.2);
  EXPECT_FALSE(s.Visible()) << "hidden once faded out";

  // Without a fade: at once.
  fx->AnimFadeTime = 0;
  // With a fade time of 0 no fade is set up, so one short step is enough to show the sprite or to
  // hide it.
  standard->SwitchToAnimationByNameEx("wave", false, false);
  Step(0.01);
  EXPECT_TRUE(s.Visible());
  EXPECT_EQ(s.AlphaTime, 0);
  standard->SwitchToAnimationByNameEx("still", false, false);
  Step(0.01);
  EXPECT_FALSE(s.Visible());
}

// Goes through the conditions of AnimationMatches one at a time: no running blend, a range with
// more than one frame, the current frame within the limits and the right animation index.
TEST_F(SpriteEffectAnimation, BlendsAndEmptyRangesNeverMatch) {
  // An empty name switches the name filter off, so the results below depend on the other
  // conditions.
  fx->AnimNameOnly.clear();
  standard->SwitchToAnimationByNameEx("wave", false, false);
  standard->SetCurrentFrameBlend(3);  // blending from frame 3
  EXPECT_FALSE(fx->AnimationMatches()) << "a blend runs";
  // Read the flag by its effect: while it is true a running blend prevents the match, and with
  // false the blend is disregarded and the animation matches.
  fx->AnimIgnoreBlend = false;
  EXPECT_TRUE(fx->AnimationMatches());
  // -1 ends the blend, so that it plays no part in the checks that follow.
  standard->SetCurrentFrameBlend(-1);
  standard->SwitchToAnimationByNameEx("still", false, false);
  EXPECT_FALSE(fx->AnimationMatches()) << "frame 20 alone";
  standard->SwitchToAnimationByNameEx("wave", false, false);
  const int32_t frame = standard->GetCurrentFrame();
  fx->AnimStartFrame = frame + 1;
  EXPECT_FALSE(fx->AnimationMatches());
  // Both limits are inclusive: with start and end on the current frame the animation still
  // matches.
  fx->AnimStartFrame = frame;
  fx->AnimEndFrame = frame;
  EXPECT_TRUE(fx->AnimationMatches());
  // An index that differs from the animation being played refuses the match even though the frame
  // limits fit.
  fx->AnimIndOnly = standard->GetAnimationIndex() + 1;
  EXPECT_FALSE(fx->AnimationMatches());
}

// ---------------------------------------------------------------------------
// Drawing

class SpriteEffectDrawing : public test::FxSceneTest {
 protected:
  void SetUp() override {
    test::FxSceneTest::SetUp();
    renderer = scene.ObjectRoot().CreateChild<TKRTAnimatedSpriteFXRenderer>();
    // With a renderer set, the effects of this manager are drawn where the renderer stands in the
    // scene. The last drawing test takes it away to see the other path.
    manager.SetRenderer(renderer);
  }
  // A bound effect with a unit quad on owner.
  TKRTBAnimatedSpriteFX* On(TKRTBaseSceneObject& owner, const std::string& key) {
    TKRTBAnimatedSpriteFX* fx = FramedEffect(owner, key);
    fx->SetManager(&manager);
    return fx;
  }
  // The centre of the lit pixels, in world units.
  static TVec3f LitCentre(const std::vector<uint8_t>& pixels) {
    // Averages the columns and rows of the pixels whose red is above 8, so a sprite must have some
    // red in it to be found.
    float sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (pixels[size_t((y * kSize + x) * 4)] > 8) sx += float(x), sy += float(y), ++n;
    // Half a pixel is added to get pixel centres, then 4 pixels a unit and the -8 edge lead back
    // to world units: columns 30 to 33 average 31.5 and give 32 / 4 - 8 = 0. With nothing lit it
    // returns 99, far off the frame, so the position checks fail.
    return n ? TVec3f{(sx / float(n) + 0.5f) / 4 - 8, (sy / float(n) + 0.5f) / 4 - 8, 0} : TVec3f{99, 99, 0};
  }
  TKRTAnimatedSpriteFXRenderer* renderer = nullptr;
  TKRTAnimatedSpriteFXManager manager;
};

// Places the owner under a moved parent and switches the placement flags one by one, reading from
// the frame where the quad ends up and how large it is.
TEST_F(SpriteEffectDrawing, PlacementLeavesOutWhatItIsAskedTo) {
  auto* parent = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  parent->Position().SetPoint(2, 0, 0);
  auto* owner = parent->CreateChild<TKRTBaseSceneObject>();
  // Added to the parent's x of 2 this puts the owner at (3, 1) in the world, the centre expected
  // below.
  owner->Position().SetPoint(1, 1, 0);
  owner->Scale().SetVector(2, 2, 2);
  TKRTBAnimatedSpriteFX* fx = On(*owner, "a");

  std::vector<uint8_t> pixels = Frame();
  EXPECT_EQ(LitCount(pixels), 16) << "Unscale: one unit, 4 x 4 pixels";
  EXPECT_NEAR(LitCentre(pixels).x, 3, 0.01);
  EXPECT_NEAR(LitCentre(pixels).y, 1, 0.01);
  fx->Unscale = false;
  EXPECT_GT(LitCount(Frame()), 16 * 4) << "the owner's scale grows it";

  fx->Unscale = true;
  fx->Unposition = true;
  // The parent's 2 is left out together with the owner's 1; otherwise the quad would stay at 2 or
  // 3.
  EXPECT_NEAR(LitCentre(Frame()).x, 0, 0.01) << "no position along the parents";

  // Turned a quarter about z with the sprite 2 units along its x.
  fx->Unposition = false;
  // Scale and position are reset so that the turn alone acts on the sprite's offset. The parent
  // still adds 2 to x.
  owner->Scale().SetVector(1, 1, 1);
  owner->Position().SetPoint(0, 0, 0);
  owner->Up().SetVector(-1, 0, 0);  // a quarter turn about z: x -> y
  fx->Sprite().Position().SetPoint(2, 0, 0);
  TVec3f c = LitCentre(Frame());
  // The offset (2, 0) turns into (0, 2), and with the parent's 2 the quad is at (2, 2).
  EXPECT_NEAR(c.x, 2, 0.01);
  EXPECT_NEAR(c.y, 2, 0.01);
  fx->Unrotate = true;
  c = LitCentre(Frame());
  // Without the rotation the offset stays on x: 2 + 2 = 4, and y returns to 0.
  EXPECT_NEAR(c.x, 4, 0.01);
  EXPECT_NEAR(c.y, 0, 0.01);
}

TEST_F(SpriteEffectDrawing, FollowsTheOwnersTransformationFrame) {
  TXLODActor actor;
  TSkeletonFrame& frames = actor.TransformationFrameList();
  // Frame i lies at x = i - 3, y = 2, with the identity quaternion, so the place of the quad tells
  // which frame was used.
  for (int i = 0; i < 4; ++i) {
    frames.Positions.AppendXYZ(-3 + float(i), 2, 0);
    frames.Quaternions.AppendXYZW(0, 0, 0, 1);
  }
  actor.Reference = TActorAnimationReference::aarTransform;
  auto* owner = scene.ObjectRoot().CreateChild<TXGameObject>();
  owner->SetLODActor(&actor);
  // Frame 1 is at (-2, 2). The sprite goes there once UseTLF is set; before that it stays at the
  // owner's origin.
  owner->SetCurrentFrame(1);
  TKRTBAnimatedSpriteFX* fx = On(*owner, "a");
  EXPECT_NEAR(LitCentre(Frame()).x, 0, 0.01);
  fx->UseTLF = true;
  const TVec3f c = LitCentre(Frame());
  EXPECT_NEAR(c.x, -2, 0.01);
  EXPECT_NEAR(c.y, 2, 0.01);
  // The actor is a local and the owner lives on in the fixture's scene, so the owner has to let go
  // of it before the actor is destroyed.
  owner->SetLODActor(nullptr);
}

TEST_F(SpriteEffectDrawing, OwnerAlphaOrderAndDrawingWithoutRenderer) {
  auto* owner = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  // Both quads sit on the same owner at the same place, so the colour of the centre pixel shows
  // which one was drawn last.
  TKRTBAnimatedSpriteFX* red = On(*owner, "red");
  TKRTBAnimatedSpriteFX* green = On(*owner, "green");
  red->Sprite().LifeColor = {1, 0, 0, 1};
  green->Sprite().LifeColor = {0, 1, 0, 1};
  // Backward: the last registered is drawn first, the first one on top.
  std::vector<uint8_t> pixels = Frame();
  // Index of the centre pixel's red byte; the green one is next to it at centre + 1.
  const size_t centre = size_t(((kSize / 2) * kSize + kSize / 2) * 4);
  EXPECT_EQ(pixels[centre], 255);
  manager.Sorting = TAnimatedSpriteFXSorting::assForward;
  pixels = Frame();
  EXPECT_EQ(pixels[centre + 1], 255);
  // With the forward order green, registered second, is drawn last and covers the red entirely.
  EXPECT_EQ(pixels[centre], 0);

  // The owner's alpha scales the sprite's alpha while it draws.
  green->SetManager(nullptr);
  // The green effect has just been unbound, so the half alpha is seen on the red quad over the
  // black background alone: 255 * 0.5 = 127.5.
  owner->GetEffects().OwnerAlpha = 0.5f;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pixels = Frame();
  EXPECT_NEAR(pixels[centre], 128, 1) << "half of the red over black";
  // The owner's alpha is lent to the sprite for the drawing only. If the factor stayed at 0.5, it
  // would still dim the sprite after the owner's alpha had changed.
  EXPECT_EQ(red->Sprite().OwnerAlphaFactor, 1);
  owner->SetVisible(false);
  EXPECT_EQ(LitCount(Frame()), 0) << "nothing of a hidden owner";
  owner->SetVisible(true);
  owner->GetEffects().OwnerAlpha = 1;

  // Without a renderer the effect draws right after its owner.
  manager.SetRenderer(nullptr);
  // Moving the owner to -4 shows that the quad is really drawn along with it and is not left over
  // from the earlier place at the centre.
  owner->Position().SetPoint(-4, 0, 0);
  const TVec3f c = LitCentre(Frame());
  EXPECT_NEAR(c.x, -4, 0.01);

  // The sprite family draws its sprite too, alpha scaled the same way.
  TKRTSpriteFXManager sprites;
  auto* glow = GetOrCreateFXOn<TKRTBSpriteFX>(*owner, "glow");
  // The plain sprite sets its blending from its own material, so without this the alpha of 0.5
  // could not show in the pixel.
  glow->Sprite().Material().SetBlendingMode(bmTransparency);
  glow->SetManager(&sprites);
  // Unbinding the red effect leaves the plain sprite as the one thing drawn, so the 16 lit pixels
  // are its unit quad.
  red->SetManager(nullptr);
  owner->GetEffects().OwnerAlpha = 0.5f;
  pixels = Frame();
  EXPECT_EQ(LitCount(pixels), 16);
  // The owner is at x = -4, which is 4 units or 16 pixels to the left of the centre column.
  const size_t at = size_t(((kSize / 2) * kSize + kSize / 2 - 16) * 4);
  EXPECT_NEAR(pixels[at], 128, 1);
  // The plain sprite carries the owner's alpha in AlphaBlend, and here too the value must be back
  // at 1 after the drawing.
  EXPECT_EQ(glow->Sprite().AlphaBlend, 1);
}

}  // namespace
