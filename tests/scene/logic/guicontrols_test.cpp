// GUI controls without drawing: anchors, blend and scale, the blink timer,
// the binary and text records, the input dispatch through a control tree
// and hit masks read from real bitmap files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "render/materials/graphicformats.h"
#include "scene/gui/guicontrols.h"
#include "scene/tree/scene.h"

using namespace engine;
using platform::TMouseButton;
using platform::TShiftState;

namespace {

constexpr TKRTControlEvents kMouse = ControlEventBit(TKRTControlEvent::ceMouse);
constexpr TKRTControlEvents kDrag = ControlEventBit(TKRTControlEvent::ceDrag);
constexpr TKRTControlEvents kFocus = ControlEventBit(TKRTControlEvent::ceFocuseAble);

// A scene whose GUI lays out in an 800 x 600 viewport.
struct GuiScene {
  TKRTScene scene;
  GuiScene() {
    // The viewport is set before a control exists, so every later layout finds 800 x 600. Its
    // right and bottom edges and its middle (400, 300) are the base of the expected numbers below.
    GuiStateOf(scene).ViewportWidth = 800;
    GuiStateOf(scene).ViewportHeight = 600;
  }
  TKRTGuiState& State() { return GuiStateOf(scene); }
  template <class T = TKRTBaseGuiControl>
  T* Add(TKRTBaseSceneObject* parent = nullptr) {
    // The new control is a child of the given parent, or of the scene's root object when none is
    // given. The tests hold plain pointers and leave the freeing to the tree, apart from the few
    // that delete a control themselves.
    return (parent ? parent : &scene.ObjectRoot())->CreateChild<T>();
  }
};

// A control at a screen rectangle, taking the given events.
TKRTBaseGuiControl* Place(TKRTBaseGuiControl* c, int x, int y, int w, int h, TKRTControlEvents events,
                          const std::string& name = "") {
  // PositionX and PositionY are offsets from an anchor. With the anchors a new control starts
  // with, that anchor is the viewport's corner even under a GUI parent, so a child inside a group
  // at x 500 is also placed at 500 and not at 0.
  c->PositionX = x;
  c->PositionY = y;
  // The logic size is what alignment, ScreenRect and the hit tests work with. Width and Height are
  // separate fields that stay untouched here; GetBoundsRect is the one that measures with them.
  c->SetLogicWidth(w);
  c->SetLogicHeight(h);
  c->Events = events;
  c->ElementName = name;
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Layout

TEST(GuiLayout, AnchorsOverEveryCode) {
  // The parent control sits at (100, 50), 200 x 100; the child is 40 x 20
  // at offset (10, 6). Scaled: the parent's Scale is 2 (so is the child's
  // effective scale); under the scene's root the child's own Scale is 2.
  struct Row {
    // One code serves both axes, as TKRTHAlign and as TKRTVAlign. Codes 0 to 3 anchor to the
    // viewport: near edge, far edge, middle, and far edge less the child's own size. Codes 4 to 7
    // repeat the same four against the parent.
    int code;
    bool guiParent, scaled;
    int x, y;
  };
  // Worked for x: code 2 gives 400 + 10 - 40 / 2 = 390, code 3 gives 800 + 10 - 40 = 770, code 7
  // gives 100 + 200 + 10 - 40 = 270. At scale 2 the viewport codes double the child's size but not
  // its offset, so code 2 gives 400 + 10 - 40 = 370. The parent codes double the offset as well,
  // so code 4 gives 100 + 20 = 120 and code 7 gives 100 + 400 + 20 - 80 = 440.
  const Row rows[] = {
      // Under a GUI parent, unscaled.
      {0, true, false, 10, 6},
      {1, true, false, 810, 606},
      {2, true, false, 390, 296},
      {3, true, false, 770, 586},
      {4, true, false, 110, 56},
      {5, true, false, 310, 156},
      {6, true, false, 190, 96},
      {7, true, false, 270, 136},
      // Under a GUI parent of scale 2.
      {0, true, true, 10, 6},
      {1, true, true, 810, 606},
      {2, true, true, 370, 286},
      {3, true, true, 730, 566},
      {4, true, true, 120, 62},
      {5, true, true, 520, 262},
      {6, true, true, 280, 142},
      {7, true, true, 440, 222},
      // Under the scene's root the parent codes are the viewport's.
      {0, false, false, 10, 6},
      {1, false, false, 810, 606},
      {2, false, false, 390, 296},
      {3, false, false, 770, 586},
      {4, false, false, 10, 6},
      {5, false, false, 810, 606},
      {6, false, false, 390, 296},
      {7, false, false, 770, 586},
      {2, false, true, 370, 286},
      {3, false, true, 730, 566},
      {6, false, true, 370, 286},
      {7, false, true, 730, 566},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "code " << r.code << (r.guiParent ? " gui" : " root")
                                    << (r.scaled ? " x2" : ""));
    // Each row gets its own scene, so no control, scale or layout of an earlier row can reach this
    // one.
    GuiScene g;
    TKRTBaseSceneObject* parent = &g.scene.ObjectRoot();
    if (r.guiParent) {
      auto* p = Place(g.Add(), 100, 50, 200, 100, 0);
      if (r.scaled) p->SetScale({2, 2, 1, 0});
      parent = p;
    }
    auto* c = Place(g.Add(parent), 10, 6, 40, 20, 0);
    // Under a GUI parent the child takes over the parent's scale; under the scene's root there is
    // none to take over, so the child carries the 2 itself.
    if (r.scaled && !r.guiParent) c->SetScale({2, 2, 1, 0});
    c->HAlign = TKRTHAlign(r.code);
    c->VAlign = TKRTVAlign(r.code);
    // The layout has to start at the parent, because the child's place and effective scale are
    // worked out from the parent's. The scene's root object is not a TKRTBaseGui, so the cast
    // gives null there and the child is laid out on its own.
    if (auto* p = dynamic_cast<TKRTBaseGui*>(parent))
      p->UpdateLayout();
    else
      c->UpdateLayout();
    EXPECT_EQ(c->AlignedX(), r.x);
    EXPECT_EQ(c->AlignedY(), r.y);
    // The layout also writes the aligned place into the scene object's own position, as floats.
    EXPECT_EQ(c->Position().X(), float(r.x));
    const int scale = r.scaled ? 2 : 1;
    // The rectangle starts at the aligned place and spans the scaled logic size: 40 x 20 becomes
    // 80 x 40 at scale 2.
    EXPECT_EQ(c->ScreenRect, (TRect{r.x, r.y, r.x + 40 * scale, r.y + 20 * scale}));
  }
}

TEST(GuiLayout, HalvesTruncateTowardsZeroAndRoundingGoesToEven) {
  GuiScene g;
  auto* c = Place(g.Add(), 10, 0, 41, 0, 0);
  c->HAlign = TKRTHAlign::halMiddle;
  // Half of 41 is cut to 20, so the middle anchor gives 390. The value is expected right after the
  // assignments, with no UpdateLayout in between.
  EXPECT_EQ(c->AlignedX(), 400 + 10 - 20);
  c->SetLogicWidth(-41);  // -20, where flooring would give -21
  EXPECT_EQ(c->AlignedX(), 400 + 10 + 20);

  // Under a parent of scale 0.5 the offsets 5 and 7 become 2.5 and 3.5.
  auto* p = Place(g.Add(), 0, 0, 100, 100, 0);
  // The pair 2.5 and 3.5 tells the rounding rules apart. To even gives 2 and 4, cutting would give
  // 2 and 3, and rounding halves up would give 3 and 4.
  p->SetScale({0.5f, 0.5f, 1, 0});
  auto* child = Place(g.Add(p), 5, 7, 0, 0, 0);
  child->HAlign = TKRTHAlign::halParentLeft;
  child->VAlign = TKRTVAlign::valParentTop;
  p->UpdateLayout();
  EXPECT_EQ(child->AlignedX(), 2);
  EXPECT_EQ(child->AlignedY(), 4);
}

TEST(GuiLayout, BaseAnchorTable) {
  GuiScene g;
  // Odd sizes at scale 2 show the order of the steps for the parent's middle: 101 is halved to 50
  // first and then doubled to 100. Doubling first would give 101. In the same way 51 gives 50 and
  // not 51.
  auto* p = Place(g.Add(), 30, 40, 101, 51, 0);
  p->SetScale({2, 2, 1, 0});
  p->UpdateLayout();
  // Codes 1 and 3 share an anchor, and so do 5 and 7. Taking off the child's own size is not part
  // of the anchor; it comes later, when the child is aligned.
  const int x[8] = {0, 800, 400, 800, 30, 30 + 202, 30 + 100, 30 + 202};
  const int y[8] = {0, 600, 300, 600, 40, 40 + 102, 40 + 50, 40 + 102};
  for (int code = 0; code < 8; ++code) {
    EXPECT_EQ(p->AnchorX(code, true), x[code]) << code;
    EXPECT_EQ(p->AnchorY(code, false), y[code]) << code;
    // Setting bit 7 must not change the result: 128 + 5 still gives the parent's right edge, 232.
    EXPECT_EQ(p->AnchorX(code | 128, true), x[code]) << "only the low seven bits count";
  }
  // Codes past the table, here 8 and 127, fall back to an anchor of 0 instead of failing.
  EXPECT_EQ(p->AnchorX(8, true), 0);
  EXPECT_EQ(p->AnchorY(127, true), 0);
}

TEST(GuiLayout, BlendScaleAndBounds) {
  GuiScene g;
  auto* p = Place(g.Add(), 100, 100, 50, 50, 0);
  auto* c = Place(g.Add(p), 10, 10, 20, 20, 0);
  c->HAlign = TKRTHAlign::halParentLeft;
  c->VAlign = TKRTVAlign::valParentTop;
  // Blends multiply down the tree: 0.5 of the parent times 0.5 of the child gives the 0.25
  // expected below. The scale of 2 passes down in the same layout.
  p->SetUserBlend(0.5f);
  c->SetUserBlend(0.5f);
  p->SetScale({2, 2, 1, 0});
  p->UpdateLayout();
  EXPECT_FLOAT_EQ(c->EffectiveBlend(), 0.25f);
  EXPECT_FLOAT_EQ(c->EffectiveScaleX(), 2);
  // A blend above 1 is clamped to 1 when it is set, so the child's effective blend further down is
  // just the parent's 0.5.
  c->SetUserBlend(3.0f);
  EXPECT_FLOAT_EQ(c->UserBlend(), 1);
  c->SetScale({1.5f, 1.5f, 1, 0});
  // With AbsScaled the child's own 1.5 stands alone and the parent's 2 no longer enters its size.
  // The blend is still inherited.
  c->AbsScaled = true;
  c->UpdateLayoutFromRoot();
  EXPECT_FLOAT_EQ(c->EffectiveScaleX(), 1.5f);
  EXPECT_FLOAT_EQ(c->EffectiveBlend(), 0.5f);

  // Bounds: unscaled sizes at the aligned places, hidden children left out.
  c->Width = 300;
  c->Height = 5;
  TRect r;
  p->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{100, 100, 120 + 300, 120 + 5}));
  // By logic sizes the parent covers 100 to 150 and the child 120 to 140. The child lies inside,
  // so the parent alone sets the result.
  p->GetLogicBoundsRect(r);
  EXPECT_EQ(r, (TRect{100, 100, 150, 150}));
  // With the child hidden only the parent's zero-sized corner is left, so the bounds shrink to the
  // point (100, 100).
  c->SetVisible(false);
  p->GetBoundsRect(r);
  EXPECT_EQ(r, (TRect{100, 100, 100, 100}));
  EXPECT_TRUE(c->IsDescendantOf(p));
  EXPECT_FALSE(p->IsDescendantOf(c));

  c->SuppressRender = true;
  c->UpdateLayoutFromRoot();
  EXPECT_EQ(c->ScreenRect, EmptyGuiRect);
}

TEST(GuiLayout, BlinkPhases) {
  GuiScene g;
  auto* c = g.Add();
  c->SetBlinkInterval(0.5f);
  c->SetBlinkCount(3);
  // The interval of 0.5 is two steps long, yet each phase shows up in three samples: the flag
  // changes after steps 4 and 7. The count falls at steps 1, 4 and 7, from 3 to 2, 1 and 0.
  const TKRTProgressTimes step{0.25, 0};
  // Hidden one interval, shown one, then the count ends at a flip to off.
  const bool off[] = {true, true, true, false, false, false, true};
  const int count[] = {2, 2, 2, 1, 1, 1, 0};
  for (int i = 0; i < 7; ++i) {
    c->ProgressFrame(step);
    EXPECT_EQ(c->BlinkOff, off[i]) << i;
    EXPECT_EQ(c->BlinkCount(), count[i]) << i;
  }
  // Code that asks whether the control is hidden by blinking has to look at both values. BlinkOff
  // alone stays set after the count has run out.
  EXPECT_FALSE(c->IsBlinking());  // drawn although BlinkOff is set
  c->SetBlinkCount(2);
  EXPECT_TRUE(c->IsBlinking() && c->BlinkOff);  // starts in the off phase
  // A negative interval is stored as 0 and also ends the off phase, so a control caught in the
  // middle of a blink does not stay hidden.
  c->SetBlinkInterval(-1);
  EXPECT_EQ(c->BlinkInterval(), 0);
  EXPECT_FALSE(c->BlinkOff);
  c->SetBlinkMode(1);
  c->SetBlinkMode(7);
  EXPECT_TRUE(c->IsTextBlinkMode());
}

// ---------------------------------------------------------------------------
// Records

TEST(GuiRecords, BinaryBlocks) {
  GuiScene g;
  // The values differ from a fresh control's where the round trip has to prove something. Cursor,
  // Rotation and the blend are not checked by offset, so only the byte comparison further down
  // covers them.
  auto* c = Place(g.Add(), -7, 9, 33, 44, kMouse | kDrag);
  c->Width = 0x01020304;
  c->Height = 5;
  c->Cursor = 6;
  c->HAlign = TKRTHAlign::halRightWidth;
  c->VAlign = TKRTVAlign::valBottomHeight;
  c->NoZWrite = false;
  c->Rotation = 1.5f;
  c->AllowScroll = false;
  c->SetUserBlend(0.25f);
  c->SetVisible(false);
  TMemoryStream base, full;
  // The qualified call bypasses the override and writes the base block alone. The two sizes then
  // show that the control adds exactly one byte, its event set, behind the base's 41.
  c->TKRTBaseGui::SaveToStream(&base);
  c->SaveToStream(&full);
  // These are ASSERTs because the byte checks below index into the block up to 41 and would read
  // past a shorter one.
  ASSERT_EQ(base.Size(), 41);
  ASSERT_EQ(full.Size(), 42);
  const uint8_t* b = full.Memory();
  EXPECT_EQ(b[0], 4);      // Width, little-endian
  // As a 32-bit two's complement number -7 is 0xFFFFFFF9, and the lowest byte is stored first.
  EXPECT_EQ(b[12], 0xF9);  // PositionX -7
  EXPECT_EQ(b[20], 3);     // HAlign
  EXPECT_EQ(b[21], 3);     // VAlign
  EXPECT_EQ(b[22], 33);    // LogicWidth
  EXPECT_EQ(b[30], 0);     // NoZWrite
  EXPECT_EQ(b[35], 0);     // Visible
  EXPECT_EQ(b[36], 0);     // AllowScroll
  EXPECT_EQ(b[41], kMouse | kDrag);

  auto* d = g.Add();
  // Writing left the position at the end of the stream, so it has to go back to 0 before the block
  // can be read.
  full.SetPosition(0);
  d->LoadFromStream(&full);
  TMemoryStream again;
  d->SaveToStream(&again);
  EXPECT_EQ(again.Size(), 42);
  EXPECT_EQ(0, std::memcmp(again.Memory(), full.Memory(), 42));
  EXPECT_FALSE(d->Visible());
  EXPECT_EQ(d->Events, kMouse | kDrag);
  // A null stream is accepted in both directions. The calls check nothing but that they return.
  d->LoadFromStream(nullptr);
  d->SaveToStream(nullptr);

  // A truncated block raises the stream's read error.
  TMemoryStream shortStream;
  // Twenty bytes end just before the alignment bytes at 20 and 21, so the read runs out in the
  // middle of the block.
  shortStream.WriteBuffer(full.Memory(), 20);
  shortStream.SetPosition(0);
  EXPECT_THROW(d->LoadFromStream(&shortStream), EReadError);
}

TEST(GuiRecords, ParserNodes) {
  GuiScene g;
  auto* c = Place(g.Add(), 12, -3, 100, 20, kMouse | kFocus, "ok");
  c->Width = 64;
  c->Cursor = 2;
  c->HAlign = TKRTHAlign::halParentMiddle;
  c->VAlign = TKRTVAlign::valBottom;
  c->Rotation = 0.5f;
  c->StringTag = "tag";
  c->Inherited = "sample.button";
  c->Hint = "two\r\nlines";
  TKRTParserEx doc;
  TKRTParserStruct* node = doc.AddSection();
  c->SaveToParser(node);
  // The text record stores an enumeration by its name and not by its number, unlike the byte in
  // the binary block.
  EXPECT_EQ(node->ReadString("HAlign", ""), "halParentMiddle");
  EXPECT_EQ(node->FindPath("Events")->GetChild(0)->Name, "ceDrag");  // written from the last name
  // A hint is stored as one child per line, so the line break itself is not in the text. Reading
  // has to join the lines with CR LF again, as checked below.
  EXPECT_EQ(node->FindPath("Hint")->ChildCount(), 2);

  auto* d = g.Add();
  // Reading with reset and saving again must give the same document. Comparing the whole text
  // covers every key at once, including those without a check of their own.
  d->LoadFromParser(node, true);
  TKRTParserEx doc2;
  d->SaveToParser(doc2.AddSection());
  TMemoryStream a, b;
  doc.SaveToStream(&a);
  doc2.SaveToStream(&b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Memory()), size_t(a.Size())),
            std::string(reinterpret_cast<const char*>(b.Memory()), size_t(b.Size())));
  EXPECT_EQ(d->Hint, "two\r\nlines");
  EXPECT_EQ(d->Events, kMouse | kFocus);

  // Alignment names in any case; unknown names keep the value.
  struct {
    const char* text;
    TKRTHAlign expect;
  } names[] = {{"HALRIGHTWIDTH", TKRTHAlign::halRightWidth},
               {"halparentleft", TKRTHAlign::halParentLeft},
               {"sideways", TKRTHAlign::halParentLeft},
               {"", TKRTHAlign::halParentLeft}};
  for (const auto& n : names) {
    TKRTParserEx one;
    one.AddSection()->WriteString("HAlign", n.text);
    d->LoadFromParser(one.GetSection(0), false);
    EXPECT_EQ(d->HAlign, n.expect) << n.text;
  }
  // A single event flag read without reset changes only itself.
  TKRTParserEx flags;
  flags.AddSection()->WriteBoolean("Events.ceMouse", false);
  d->LoadFromParser(flags.GetSection(0), false);
  EXPECT_EQ(d->Events, kFocus);

  // A node without keys, read with reset: a visible control of zero size
  // at (0, 0), its anchors kept.
  d->SetVisible(false);
  TKRTParserEx empty;
  d->LoadFromParser(empty.AddSection(), true);
  d->UpdateLayout();
  EXPECT_TRUE(d->Visible());
  EXPECT_EQ(d->Width, 0);
  EXPECT_EQ(d->LogicWidth(), 0);
  EXPECT_EQ(d->PositionX, 0);
  EXPECT_EQ(d->PositionY, 0);
  // Both anchors come from earlier reads: the horizontal one from the last known name in the loop,
  // the vertical one from the first document.
  EXPECT_EQ(d->HAlign, TKRTHAlign::halParentLeft);
  EXPECT_EQ(d->VAlign, TKRTVAlign::valBottom);
  EXPECT_EQ(d->Events, 0);
  EXPECT_TRUE(d->Hint.empty());
  // A null node is accepted by both calls, as a null stream is by the binary record.
  d->LoadFromParser(nullptr, true);
  d->SaveToParser(nullptr);
}

TEST(GuiRecords, AssignCopiesTheLayoutAndRecordsTheSource) {
  GuiScene g;
  auto* src = Place(g.Add(), 5, 6, 7, 8, kMouse, "sample.button");
  src->Width = 11;
  src->SetUserBlend(0.5f);
  src->Hint = "hint";
  src->SetBlinkCount(4);
  // NoZWrite and the blink count are set away from a fresh control's values so that the checks at
  // the end can show that Assign leaves them out.
  src->NoZWrite = false;
  src->SetName("source");
  auto* dst = g.Add();
  dst->SetName("target");
  dst->ElementName = "mine";
  // The source's ElementName lands in the target's Inherited field, which records where the layout
  // came from. The target keeps its own ElementName and Name.
  dst->Assign(src);
  EXPECT_EQ(dst->Width, 11);
  EXPECT_EQ(dst->PositionY, 6);
  EXPECT_EQ(dst->LogicHeight(), 8);
  EXPECT_FLOAT_EQ(dst->UserBlend(), 0.5f);
  EXPECT_EQ(dst->Events, kMouse);
  EXPECT_EQ(dst->Hint, "hint");
  EXPECT_EQ(dst->Inherited, "sample.button");
  EXPECT_EQ(dst->ElementName, "mine");
  EXPECT_EQ(dst->Name, "target");
  EXPECT_EQ(dst->BlinkCount(), 0);
  EXPECT_TRUE(dst->NoZWrite);
}

// ---------------------------------------------------------------------------
// Dispatch

namespace {

// A tree for dispatch: root (takes nothing) over a panel P at (0, 0, 400,
// 300) with children A (10, 10, 100, 50) and B (60, 30, 100, 50) that
// overlap, D a drag handle (200, 200, 50, 50) and F a focusable field in a
// group G. Every event is logged as "name:event".
struct DispatchTree {
  GuiScene g;
  std::vector<std::string> log;
  TKRTBaseGuiControl *root, *panel, *a, *b, *drag, *group, *field;

  DispatchTree() {
    root = Place(g.Add(), 0, 0, 800, 600, 0, "root");
    panel = Place(g.Add(root), 0, 0, 400, 300, 0, "panel");
    // a covers x 10 to 110 and y 10 to 60, b covers x 60 to 160 and y 30 to 80. The sequences rely
    // on (20, 20) lying in a alone, (70, 40) in both, and (700, 500) in nothing that takes events.
    a = Place(g.Add(panel), 10, 10, 100, 50, kMouse, "a");
    b = Place(g.Add(panel), 60, 30, 100, 50, kMouse, "b");
    drag = Place(g.Add(panel), 200, 200, 50, 50, kDrag, "d");
    group = Place(g.Add(root), 500, 0, 200, 200, 0, "g");
    field = Place(g.Add(group), 500, 10, 100, 20, kMouse | kFocus, "f");
    // Only controls that take events are watched. The root, the panel and the group take none, so
    // a sequence that reaches nothing leaves the log empty.
    for (TKRTBaseGuiControl* c : {a, b, drag, field}) Watch(c);
    // Hit tests read the screen rectangles, so the tree has to be laid out once before the first
    // input.
    root->UpdateLayout();
  }
  void Watch(TKRTBaseGuiControl* c) {
    // The handlers hold their own copy of the name but reach the log through this, so a
    // DispatchTree has to stay where it was built.
    const std::string n = c->ElementName;
    c->OnMouseDown = [this, n](TObject*, TMouseButton, TShiftState, int, int) { log.push_back(n + ":down"); };
    c->OnMouseUp = [this, n](TObject*, TMouseButton, TShiftState, int, int) { log.push_back(n + ":up"); };
    c->OnMouseEnter = [this, n](TObject*) { log.push_back(n + ":enter"); };
    c->OnMouseLeave = [this, n](TObject*) { log.push_back(n + ":leave"); };
    c->OnEnter = [this, n](TObject*) { log.push_back(n + ":focus"); };
    c->OnExit = [this, n](TObject*) { log.push_back(n + ":exit"); };
  }
};

struct Step {
  char kind;  // 'd' down, 'u' up, 'm' move
  TMouseButton button;
  // The buttons held after the event: a press counts its own button, a release no longer does.
  // That is why a left press passes HL and its release 0.
  TShiftState shift;
  int x, y;
  bool handled;
};

constexpr TMouseButton L = TMouseButton::mbLeft, R = TMouseButton::mbRight;
constexpr TShiftState HL = platform::ssLeft, HLR = platform::ssLeft | platform::ssRight;

}  // namespace

TEST(GuiDispatch, InputSequences) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> log;
  };
  // Handlers run in a fixed order. A press on an unhovered control focuses it, enters it and then
  // sends the down; a press on another control takes the focus away before that control hears its
  // down. While a button is held, moving off the control logs no leave, so in the first case a
  // release far outside still reaches a.
  const Case cases[] = {
      {"press on a, move off, release elsewhere: a hears the release",
       {{'d', L, HL, 20, 20, true}, {'m', L, HL, 700, 500, true}, {'u', L, 0, 700, 500, true}},
       {"a:enter", "a:down", "a:up"}},
      {"a right press while the left is held is swallowed",
       {{'d', L, HL, 20, 20, true}, {'d', R, HLR, 20, 20, true}, {'u', R, HL, 20, 20, true}},
       {"a:enter", "a:down"}},
      {"of two overlapping siblings the later gets the press",
       {{'d', L, HL, 70, 40, true}, {'u', L, 0, 70, 40, true}},
       {"b:enter", "b:down", "b:up"}},
      {"moves enter and leave without buttons",
       {{'m', L, 0, 20, 20, true}, {'m', L, 0, 70, 40, true}, {'m', L, 0, 700, 500, false}},
       {"a:enter", "a:leave", "b:enter", "b:leave"}},
      {"a press nothing takes is not handled", {{'d', L, HL, 700, 500, false}, {'u', L, 0, 700, 500, false}}, {}},
      {"a drag fires neither down nor up",
       {{'d', L, HL, 210, 210, true}, {'m', L, HL, 240, 210, true}, {'u', L, 0, 240, 210, true}},
       {}},
      {"a drag handle without ceMouse takes no right press", {{'d', R, platform::ssRight, 210, 210, false}}, {}},
      {"a click on a focusable control focuses it, a press elsewhere takes the focus",
       {{'d', L, HL, 510, 15, true}, {'u', L, 0, 510, 15, true}, {'m', L, 0, 20, 20, true}, {'d', L, HL, 20, 20, true}},
       {"f:focus", "f:enter", "f:down", "f:up", "f:leave", "a:enter", "f:exit", "a:down"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Hover, focus and the held button live in the scene's GUI state, so each sequence needs a
    // tree and a scene of its own.
    DispatchTree t;
    for (const Step& s : c.steps) {
      bool handled = false;
      // All input enters at the root, which has to find the target by itself. A move has no button
      // to pass, so the button in an 'm' step is ignored.
      if (s.kind == 'd') handled = t.root->MouseDown(t.root, s.button, s.shift, s.x, s.y);
      if (s.kind == 'u') handled = t.root->MouseUp(t.root, s.button, s.shift, s.x, s.y);
      if (s.kind == 'm') handled = t.root->MouseMove(t.root, s.shift, s.x, s.y);
      EXPECT_EQ(handled, s.handled) << s.kind << " at " << s.x << "," << s.y;
    }
    EXPECT_EQ(t.log, c.log);
  }
}

TEST(GuiDispatch, DragMovesTheOffsetsOnly) {
  DispatchTree t;
  // The panel's left edge is at 0, so this anchor leaves the handle at x 200 while giving the drag
  // a setting it must not overwrite.
  t.drag->HAlign = TKRTHAlign::halParentLeft;
  t.root->UpdateLayout();
  EXPECT_TRUE(t.root->MouseDown(t.root, L, HL, 210, 212));
  EXPECT_EQ(t.g.State().HoverControl, t.drag);
  // Six moves of 5 go from 210 to 240, a total of 30 in x and none in y. The offset therefore ends
  // at 200 + 30 = 230, however many events the way is split into.
  for (int x = 215; x <= 240; x += 5) EXPECT_TRUE(t.root->MouseMove(t.root, HL, x, 212));
  EXPECT_TRUE(t.root->MouseUp(t.root, L, 0, 240, 212));
  EXPECT_EQ(t.drag->PositionX, 230);
  EXPECT_EQ(t.drag->PositionY, 200);
  EXPECT_EQ(t.drag->HAlign, TKRTHAlign::halParentLeft);
  EXPECT_FALSE(t.g.State().Dragging);
  EXPECT_TRUE(t.log.empty());
}

TEST(GuiDispatch, FocusFollowsVisibilityAndFreeing) {
  DispatchTree t;
  t.field->SetFocused(true);
  EXPECT_TRUE(t.field->IsFocused());
  // Hiding a parent takes the focus from a control inside it, and the exit handler runs as with
  // any other loss of focus.
  t.group->SetVisible(false);
  EXPECT_EQ(t.g.State().FocusedControl, nullptr);
  EXPECT_EQ(t.log, (std::vector<std::string>{"f:focus", "f:exit"}));
  // A hidden control cannot take the focus.
  t.field->SetVisible(false);
  t.field->SetFocused(true);
  EXPECT_FALSE(t.field->IsFocused());
  t.field->SetVisible(true);
  t.group->SetVisible(true);
  t.field->SetFocused(true);
  // The move makes a the hovered control while the field holds the focus and, from the next line,
  // is Root as well. Each of these pointers has to be cleared when its control is freed, or the
  // next input would reach freed memory.
  t.root->MouseMove(t.root, 0, 20, 20);
  t.g.State().Root = t.field;
  delete t.field;  // freed directly: nothing of the scene points to it
  EXPECT_EQ(t.g.State().FocusedControl, nullptr);
  EXPECT_EQ(t.g.State().Root, nullptr);
  delete t.a;
  EXPECT_EQ(t.g.State().HoverControl, nullptr);
}

TEST(GuiDispatch, KeysGoToTheFocusedControl) {
  DispatchTree t;
  std::string keys;
  t.field->OnKeyDown = [&](TObject*, uint16_t& k, TShiftState) { keys += "d" + std::to_string(k); };
  t.field->OnKeyRepeat = [&](TObject*, uint16_t& k, TShiftState) { keys += "r" + std::to_string(k); };
  t.field->OnKeyUp = [&](TObject*, uint16_t& k, TShiftState) { keys += "u" + std::to_string(k); };
  t.field->OnKeyPress = [&](TObject*, char& k) { keys += std::string("p") + k; };
  // The handlers take the key by reference, so the calls need variables and not literals.
  uint16_t key = 65;
  char ch = 'a';
  t.root->ForwardKeyDown(t.root, key, 0);  // nothing focused
  t.field->SetFocused(true);
  // The control that forwards needs ceKeyPress, not the one that receives: the field never has the
  // flag and still gets the keys once the root does. The first two calls therefore add nothing to
  // the text.
  t.root->ForwardKeyDown(t.root, key, 0);  // the root lacks ceKeyPress
  t.root->Events = ControlEventBit(TKRTControlEvent::ceKeyPress);
  t.root->ForwardKeyDown(t.root, key, 0);
  t.root->ForwardKeyRepeat(t.root, key, 0);
  t.root->ForwardKeyPress(t.root, ch);
  t.root->ForwardKeyUp(t.root, key, 0);
  EXPECT_EQ(keys, "d65r65pau65");
}

TEST(GuiDispatch, LookupAndOrder) {
  DispatchTree t;
  auto* leaf = Place(t.g.Add(t.field), 0, 0, 1, 1, 0, "Leaf");
  auto* unnamed = t.g.Add(t.field);
  EXPECT_EQ(t.root->FindByPath("G.f.leaf"), leaf);
  // The path starts below the control it is asked of and compares names in any case. The dot at
  // the end asks for a child with an empty name, which the control added without a name answers.
  EXPECT_EQ(t.root->FindByPath("g.f."), unnamed);
  EXPECT_EQ(t.root->FindByPath("g.x.leaf"), nullptr);
  EXPECT_EQ(t.root->FindByPath("panel"), t.panel);
  EXPECT_EQ(t.panel->FindChildByName("B"), t.b);
  EXPECT_EQ(t.root->ControlAt(70, 40), t.b);
  // The lookup prefers later children, so the order among siblings decides who is hit where they
  // overlap. Sending b to the back uncovers a at (70, 40); bringing it to the front makes it the
  // last child again.
  t.b->SendToBack();
  EXPECT_EQ(t.root->ControlAt(70, 40), t.a);
  t.b->BringToFront();
  EXPECT_EQ(t.panel->GetChild(t.panel->GetChildCount() - 1), t.b);
  EXPECT_EQ(t.root->ControlAt(700, 500), nullptr);
  // a and b are still visible themselves, but a hidden panel takes its whole subtree out of the
  // lookup.
  t.panel->SetVisible(false);
  EXPECT_EQ(t.root->ControlAt(70, 40), nullptr);
}

TEST(GuiDispatch, ScenesDoNotShareTheirState) {
  DispatchTree one, two;
  one.root->MouseMove(one.root, 0, 20, 20);
  EXPECT_EQ(one.g.State().HoverControl, one.a);
  EXPECT_EQ(two.g.State().HoverControl, nullptr);
  EXPECT_NE(&one.g.State(), &two.g.State());
}

TEST(GuiDispatch, EventsReachTheRoot) {
  DispatchTree t;
  struct Root : TKRTBaseGuiControl {
    std::vector<std::pair<TKRTBaseGuiControl*, TKRTGuiEventKind>> heard;
    void GuiEventHook(TKRTBaseGuiControl* c, TKRTGuiEventKind k) override { heard.emplace_back(c, k); }
  };
  t.a->NotifyGuiEvent(t.a, TKRTGuiEventKind::geClick);  // no root: nothing
  Root hook;
  // The root is set through a, and b's event arrives there too, so it holds for the scene's
  // controls and not just for the one it was set on.
  t.a->SetGuiRoot(&hook);
  t.a->NotifyGuiEvent(t.a, TKRTGuiEventKind::geClick);
  t.b->NotifyGuiEvent(t.b, TKRTGuiEventKind::geScroll);
  EXPECT_EQ(hook.heard, (std::vector<std::pair<TKRTBaseGuiControl*, TKRTGuiEventKind>>{
                            {t.a, TKRTGuiEventKind::geClick}, {t.b, TKRTGuiEventKind::geScroll}}));
  // The hook is a local declared after the tree and is destroyed first, so the pointer to it is
  // taken out while it is still valid.
  t.a->SetGuiRoot(nullptr);
}

// ---------------------------------------------------------------------------
// Hit masks

namespace {

// A w x h bitmap file, black where black(x, y) holds and white elsewhere.
template <typename Black>
void WriteMask(const std::string& path, int w, int h, Black black) {
  TBitmapPixels px;
  px.Width = w, px.Height = h, px.BitsPerPixel = 24;
  // Three bytes a pixel, all 255, start the picture white. The loop then writes 0 to the three
  // bytes of each black pixel.
  px.Pixels.assign(size_t(w * h * 3), 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (black(x, y)) std::fill_n(&px.Pixels[size_t((y * w + x) * 3)], 3, uint8_t(0));
  TMemoryStream s;
  SaveBitmapFile(px, s);
  // The length is passed along because the file holds zero bytes, at which a plain C string would
  // end.
  test::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size())));
}

}  // namespace

TEST(GuiHitMasks, BlackPassesPressesBelow) {
  test::TempFolder dir;
  WriteMask(dir / "Half.bmp", 40, 20, [](int x, int) { return x < 20; });
  DispatchTree t;
  // Over a: a masked control at (10, 10), 40 x 20, black on its left half.
  auto* masked = Place(t.g.Add(t.panel), 10, 10, 40, 20, kMouse, "m");
  t.Watch(masked);
  masked->SetHitMaskName(dir / "Half.bmp");
  ASSERT_NE(masked->HitMask, nullptr);
  t.root->UpdateLayout();
  // (15, 15) falls on mask pixel (5, 5), which is black, so the press goes through to a. (45, 15)
  // falls on pixel (35, 5), which is white, so the masked control takes it and a is left first.
  EXPECT_TRUE(t.root->MouseDown(t.root, L, HL, 15, 15));
  EXPECT_TRUE(t.root->MouseUp(t.root, L, 0, 15, 15));
  EXPECT_TRUE(t.root->MouseDown(t.root, L, HL, 45, 15));
  EXPECT_TRUE(t.root->MouseUp(t.root, L, 0, 45, 15));
  EXPECT_EQ(t.log, (std::vector<std::string>{"a:enter", "a:down", "a:up", "a:leave", "m:enter", "m:down", "m:up"}));
  // x 50 would be pixel 40 of a mask 40 wide, the first one beyond it; x 5 would be pixel -5. Both
  // are misses and must not read outside the pixels.
  EXPECT_FALSE(masked->HitTest(10 + 40, 15));  // outside the mask: never
  EXPECT_FALSE(masked->HitTest(5, 15));
}

TEST(GuiHitMasks, CachedByNameReadOnceAndRefusals) {
  test::TempFolder dir;
  WriteMask(dir / "disc.bmp", 8, 8, [](int, int) { return false; });
  GuiScene g;
  auto* one = g.Add();
  auto* two = g.Add();
  one->SetHitMaskName(dir / "disc.bmp");
  // The file changes: the cache keeps what it read first.
  WriteMask(dir / "disc.bmp", 2, 2, [](int, int) { return true; });
  // The name is matched in any case, so this finds the entry of the first control. A width of 8
  // and not 2 proves that the file was not read again, and the name given back is the one first
  // used.
  two->SetHitMaskName(dir / "DISC.BMP");
  ASSERT_NE(one->HitMask, nullptr);
  EXPECT_EQ(two->HitMask, one->HitMask);
  EXPECT_EQ(two->HitMask->Width, 8);
  EXPECT_EQ(g.State().HitMaskCount(), 1);
  EXPECT_EQ(two->GetHitMaskName(), dir / "disc.bmp");

  // A missing file keeps the rectangle test and caches nothing.
  auto* three = Place(g.Add(), 0, 0, 10, 10, kMouse);
  // The layout gives the control the screen rectangle that HitTest falls back on when there is no
  // mask.
  three->UpdateLayout();
  three->SetHitMaskName(dir / "missing.bmp");
  EXPECT_EQ(three->HitMask, nullptr);
  EXPECT_TRUE(three->HitTest(5, 5));
  EXPECT_EQ(g.State().HitMaskCount(), 1);

  // Files that cannot be read: not a bitmap, or sides beyond the cap
  // (refused before anything is sized). They raise, leave nothing cached,
  // and the control keeps its rectangle; the next control naming the file
  // tries again.
  test::WriteWholeFile(dir / "junk.bmp", "not a bitmap at all, just text that is long enough");
  EXPECT_THROW(three->SetHitMaskName(dir / "junk.bmp"), Exception);
  EXPECT_EQ(three->HitMask, nullptr);
  EXPECT_TRUE(three->HitTest(5, 5));
  std::string huge = test::ReadWholeFile(dir / "disc.bmp");
  const uint32_t side = 5000;
  // The width field of a bitmap file starts at byte 18, behind the 14-byte file header and the
  // 4-byte size of the info header. Only the header claims 5000; the file still holds the pixels
  // of a 2 x 2 picture.
  std::memcpy(&huge[18], &side, 4);
  test::WriteWholeFile(dir / "huge.bmp", huge);
  EXPECT_THROW(three->SetHitMaskName(dir / "huge.bmp"), Exception);
  EXPECT_EQ(g.State().HitMaskCount(), 1);
  // The same name now holds a valid picture. The failed read left no entry behind, so the file is
  // opened again: column 0 is black and misses, column 1 hits, and the count goes to 2.
  WriteMask(dir / "junk.bmp", 4, 4, [](int x, int) { return x == 0; });
  three->SetHitMaskName(dir / "junk.bmp");
  ASSERT_NE(three->HitMask, nullptr);
  EXPECT_FALSE(three->HitTest(0, 0));
  EXPECT_TRUE(three->HitTest(1, 0));
  EXPECT_EQ(g.State().HitMaskCount(), 2);
}
