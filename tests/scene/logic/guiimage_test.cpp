// Image controls without drawing: fades through their phases and events,
// a control that frees itself at the end of its fade, and the text and
// image records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "scene/gui/guiimage.h"
#include "scene/tree/scene.h"

using namespace engine;

namespace {

constexpr TKRTFadeOptions kIn = FadeOptionBit(TKRTFadeOption::foIn);
constexpr TKRTFadeOptions kOut = FadeOptionBit(TKRTFadeOption::foOut);
constexpr TKRTFadeOptions kFreeze = FadeOptionBit(TKRTFadeOption::foFreeze);

struct Faded {
  TKRTScene scene;
  TKRTImageGuiControl* image;
  std::string events;
  Faded(TKRTFadeOptions options, float time, int count, float freeze = 0) {
    image = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
    // The fade is set up completely before SetFadeActive, which reads the options: with none given
    // it does not start at all.
    image->FadeOptions = options;
    image->FadeTime = time;
    image->FadeCount = count;
    image->FadeFreezeTime = freeze;
    image->OnFadeInEnd = [this](TObject*) { events += "i"; };
    image->OnFadeOutEnd = [this](TObject*) { events += "o"; };
    image->OnFadeFreezeEnd = [this](TObject*) { events += "f"; };
    image->SetFadeActive(true);
  }
  // Steps of dt seconds; the phase letter after each ('-' once stopped).
  std::string Run(int steps, double dt) {
    std::string phases;
    for (int i = 0; i < steps; ++i) {
      image->ProgressFrame({dt, 0});
      // The letters follow the numbers of the phases: 0 in, 1 out, 2 freeze. The active flag is
      // tested first because the phase keeps its last value after a fade has stopped.
      phases += !image->FadeActive() ? '-' : "iof"[int(image->FadePhase())];
    }
    return phases;
  }
};

}  // namespace

TEST(GuiFades, PhasesEventsAndCounts) {
  struct Case {
    const char* what;
    TKRTFadeOptions options;
    float time, freeze;
    int count;
    int steps;
    double dt;
    std::string phases, events;
  };
  // The letter is taken after the step, so a step that ends a phase already shows the next one.
  // With 0.5 seconds and steps of 0.25 the first step gives i, the second ends the fade in and
  // gives o, the fourth ends the fade out and gives i again, and the eighth ends the second round
  // and gives the dash.
  const Case cases[] = {
      {"in, out twice", kIn | kOut, 0.5f, 0, 2, 9, 0.25, "iooiioo--", "ioio"},
      {"time 0 ends one phase a step", kIn | kOut, 0, 0, 1, 3, 0.25, "o--", "io"},
      {"in, freeze, out", kIn | kFreeze | kOut, 0.5f, 0.5f, 1, 6, 0.25, "iffoo-", "ifo"},
      {"out alone starts at full", kOut, 0.5f, 0, 1, 2, 0.25, "o-", "o"},
      {"freeze alone", kFreeze, 0, 0.5f, 1, 2, 0.25, "f-", "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Faded f(c.options, c.time, c.count, c.freeze);
    EXPECT_EQ(f.Run(c.steps, c.dt), c.phases);
    EXPECT_EQ(f.events, c.events);
    EXPECT_FALSE(f.image->FadeActive());
    // The count goes down between rounds but not after the last one, so two rounds also end at 1.
    EXPECT_EQ(f.image->FadeCount, 1);
  }
}

TEST(GuiFades, EndlessHandlersAndNoOptions) {
  // A count of -1 never runs out. Each phase takes two steps, so 100 steps end 50 phases and log
  // 50 letters, and the steps after the stop add none.
  Faded pulse(kIn | kOut, 0.5f, -1);
  pulse.Run(100, 0.25);
  EXPECT_TRUE(pulse.image->FadeActive());
  EXPECT_EQ(pulse.events.size(), 50u);
  pulse.image->SetFadeActive(false);
  pulse.Run(4, 0.25);
  EXPECT_EQ(pulse.events.size(), 50u);

  // A handler that stops the fade keeps the phase from changing.
  Faded stopped(kIn | kOut, 0.5f, 2);
  // The second step ends the fade in and calls this handler, which switches the fade off from
  // inside the step. The step has to check for that afterwards: the phase stays fpIn and the count
  // stays 2.
  stopped.image->OnFadeInEnd = [&](TObject*) { stopped.image->SetFadeActive(false); };
  stopped.Run(2, 0.25);
  EXPECT_FALSE(stopped.image->FadeActive());
  EXPECT_EQ(stopped.image->FadePhase(), TKRTFadePhase::fpIn);
  EXPECT_EQ(stopped.image->FadeCount, 2);

  Faded none(0, 0.5f, 1);
  EXPECT_FALSE(none.image->FadeActive());
}

TEST(GuiFades, AutoDestroyFreesTheControlDuringItsParentsStep) {
  TKRTScene scene;
  auto* parent = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  auto* first = parent->CreateChild<TKRTImageGuiControl>();
  auto* fading = parent->CreateChild<TKRTImageGuiControl>();
  auto* last = parent->CreateChild<TKRTImageGuiControl>();
  int firstSteps = 0, lastSteps = 0;
  // The siblings on either side count their steps. If the freed control upset the parent's walk
  // over its children, the one behind it would miss a step or get one twice.
  first->OnProgress = [&](TObject*, double, double) { ++firstSteps; };
  last->OnProgress = [&](TObject*, double, double) { ++lastSteps; };
  fading->FadeOptions = kOut;
  fading->FadeTime = 0.5f;
  fading->FadeAutoDestroy = true;
  fading->SetFadeActive(true);
  // Makes the scene's state point at the control that is about to go, so the test can see the
  // pointer cleared.
  GuiStateOf(scene).HoverControl = fading;
  // The fade ends in the second of the four steps and frees the control there. The pointer fading
  // must not be used after this loop.
  for (int i = 0; i < 4; ++i) parent->ProgressFrame({0.25, 0});
  EXPECT_EQ(parent->GetChildCount(), 2);
  EXPECT_EQ(parent->GetChild(0), first);
  EXPECT_EQ(parent->GetChild(1), last);
  EXPECT_EQ(firstSteps, 4);
  EXPECT_EQ(lastSteps, 4);
  EXPECT_EQ(GuiStateOf(scene).HoverControl, nullptr);
}

TEST(GuiImageRecords, BlocksKeysAndAssign) {
  TKRTScene scene;
  auto* image = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  image->SetText("Caption");
  image->SetWideText(u"wide");
  image->FontName = "sans";
  image->TextHAlign = TKRTHAlign::halMiddle;
  image->TextOffsetY = 3;
  image->TextColor = {0.5f, 0.25f, 1, 1};
  image->FormatColWar = {1, 0, 0, 1};
  image->FadeOptions = kIn | kOut;
  image->FadeTime = 2;
  image->TileScaleX = 0.5f;
  image->MatOffsetY = -4;
  image->ElementName = "pic";
  TMemoryStream stream;
  image->SaveToStream(&stream);
  // 42 of the control, the caption (4 + 7), 107 of the text, 34 of the image.
  EXPECT_EQ(stream.Size(), 42 + 11 + 107 + 34);
  const uint8_t* b = stream.Memory();
  // The caption's length stands in four bytes at 42, right behind the control's block, and its 7
  // characters at 46. The text block therefore starts at 53.
  EXPECT_EQ(b[42], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 46), 7), "Caption");
  EXPECT_EQ(b[53], 0);  // TextVAlign
  EXPECT_EQ(b[54], 2);  // TextHAlign
  // 42 + 11 + 107 = 160 is the first byte of the image's own block.
  EXPECT_EQ(b[160], kIn | kOut);

  auto* copy = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  stream.SetPosition(0);
  copy->LoadFromStream(&stream);
  TMemoryStream again;
  copy->SaveToStream(&again);
  ASSERT_EQ(again.Size(), stream.Size());
  EXPECT_EQ(0, std::memcmp(again.Memory(), stream.Memory(), size_t(stream.Size())));
  EXPECT_TRUE(copy->FontName.empty());  // not in the stream
  EXPECT_TRUE(copy->WideText().empty());

  // A caption longer than the stream is refused.
  TMemoryStream bad;
  // The control's 42 bytes are good, so the read gets as far as the length. That claims 2^30
  // characters with nothing behind it and has to end in a read error.
  bad.WriteBuffer(stream.Memory(), 42);
  const int32_t huge = 1 << 30;
  bad.WriteBuffer(&huge, 4);
  bad.SetPosition(0);
  EXPECT_THROW(copy->LoadFromStream(&bad), EReadError);

  // Keys: saved and read back with reset, the same text.
  TKRTParserEx doc, doc2;
  image->SaveToParser(doc.AddSection());
  auto* read = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  // The font name is part of the keys though not of the binary block, so it comes back here while
  // the stream copy had it empty.
  read->LoadFromParser(doc.GetSection(0), true);
  read->SaveToParser(doc2.AddSection());
  TMemoryStream ta, tb;
  doc.SaveToStream(&ta);
  doc2.SaveToStream(&tb);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ta.Memory()), size_t(ta.Size())),
            std::string(reinterpret_cast<const char*>(tb.Memory()), size_t(tb.Size())));
  EXPECT_EQ(read->FontName, "sans");
  EXPECT_EQ(read->Caption(), "Caption");
  // Reset defaults: a node without keys.
  TKRTParserEx empty;
  read->LoadFromParser(empty.AddSection(), true);
  EXPECT_TRUE(read->Caption().empty());
  EXPECT_EQ(read->TextHAlign, TKRTHAlign::halLeft);
  EXPECT_EQ(read->FadeOptions, 0);
  EXPECT_FLOAT_EQ(read->TileScaleX, 1);
  EXPECT_EQ(read->FontName, "sans");  // kept by a reset
  EXPECT_EQ(read->FormatColWar.y, 0);

  auto* assigned = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  // Assign takes the caption, the text alignment, the tiling and the material offset. Wide text
  // and fades stay behind, and the source's ElementName becomes Inherited.
  assigned->Assign(image);
  EXPECT_EQ(assigned->Caption(), "Caption");
  EXPECT_TRUE(assigned->WideText().empty());
  EXPECT_EQ(assigned->FadeOptions, 0);  // fades are not copied
  EXPECT_FLOAT_EQ(assigned->TileScaleX, 0.5f);
  EXPECT_EQ(assigned->MatOffsetY, -4);
  EXPECT_EQ(assigned->Inherited, "pic");
  EXPECT_EQ(assigned->TextHAlign, TKRTHAlign::halMiddle);
  // The lookup maps a class name, in any case, to the function that creates the control. A name
  // that is not registered gives null, so callers have to check before they call it.
  EXPECT_EQ(GuiStateOf(scene).FindGuiClass("tkrtimageguicontrol"), &TKRTImageGuiControl::NewObject);
  EXPECT_EQ(GuiStateOf(scene).FindGuiClass("TKRTDummyGuiControl"), &TKRTDummyGuiControl::NewObject);
  EXPECT_EQ(GuiStateOf(scene).FindGuiClass("TXButton"), nullptr);
}
