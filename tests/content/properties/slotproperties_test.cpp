// The properties of slots 10-21 read from class-definition sections: which
// keys keep their value when absent and which reset, the names files use,
// what copies share and what they own, and the script code the effects
// slot runs for an object.
#include "content/properties/slotproperties.h"

#include <gtest/gtest.h>

#include "../content_fixture.h"
#include "../script_fixture.h"
#include "content/properties/objectproperties.h"
#include "render/images/color.h"
#include "render/materials/material.h"
#include "script/codegen/dsprogram.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

// Fixture definition file. The copy tests take their source properties from it, so they rely on it
// filling the slots with values that differ from the constructed ones.
std::string KnightFile() { return std::string(ENGINE_TEST_DATA) + "/knight.txt"; }

// Slots walked by the copy test. Each one must be enabled in knight.txt, because the test asserts
// that before comparing, so a slot added here needs an enabled section there too.
constexpr TXPropertySlot kSlots[] = {
    TXPropertySlot::psMove,         TXPropertySlot::psRotate,         TXPropertySlot::psSound,
    TXPropertySlot::psPFX,          TXPropertySlot::psFrameAnimation, TXPropertySlot::psScale,
    TXPropertySlot::psDirectionUp,  TXPropertySlot::psDispersition,   TXPropertySlot::psOffset,
    TXPropertySlot::psAutoChildren, TXPropertySlot::psSelection,      TXPropertySlot::psDecal,
    TXPropertySlot::psCmds,
};

// The saved section without its "Enabled" and "Static" lines.
std::string KeysOnly(const TXBaseProperty& p) {
  // Walks the text line by line with the newline kept on each line. For "a\nb" the first pass
  // takes "a\n" and moves to 2; the second finds no newline, ends at the text's size, 3, and the
  // loop stops.
  std::string text = SectionText(p), out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + at, end - at);
    // The match may lie anywhere in the line, so flag lines of nested nodes are left out as well.
    // Both sides of a comparison go through the same filter, which keeps them comparable.
    if (line.find("Enabled = ") == std::string::npos && line.find("Static = ") == std::string::npos) out += line;
    at = end;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Every slot

TEST(SlotProperties, AssignCopiesEveryFieldAndUpdateFromEveryFieldButTheFlags) {
  TXProperties knight;
  knight.LoadFromFile(KnightFile());
  for (TXPropertySlot slot : kSlots) {
    SCOPED_TRACE(PropertySlotClassName(slot));
    const TXBaseProperty& source = *knight.GetProperty(slot);
    // A disabled source would make the check below that UpdateFrom leaves Enabled alone prove
    // nothing, since both sides would be false anyway.
    ASSERT_TRUE(source.Enabled) << "the fixture enables every slot";
    TXProperties target;
    TXBaseProperty& copy = *target.GetProperty(slot);
    copy.Assign(&source);
    // Both forms are compared because neither is enough alone: the record holds data the text
    // leaves out, such as the W component of a direction.
    EXPECT_EQ(SectionText(copy), SectionText(source));
    EXPECT_EQ(RecordBytes(copy), RecordBytes(source));

    // A fresh definition starts with the slot disabled and not static. The update is therefore
    // accepted, and flags that are still false afterwards show that the enabled source did not
    // pass its own on.
    TXProperties updated;
    TXBaseProperty& update = *updated.GetProperty(slot);
    ASSERT_TRUE(update.UpdateFrom(&source));
    EXPECT_FALSE(update.Enabled);
    EXPECT_FALSE(update.Static);
    EXPECT_EQ(KeysOnly(update), KeysOnly(source));

    // Refusals: another class, itself, a static target.
    EXPECT_FALSE(update.UpdateFrom(knight.MainProperty()));
    EXPECT_FALSE(update.UpdateFrom(&update));
    TXProperties fresh;
    TXBaseProperty& locked = *fresh.GetProperty(slot);
    // Static is what refuses the update here; the source is the one accepted above. It is set back
    // before the last check, which shows that no key was taken. That check needs the fixture to
    // differ from the constructed values in at least one key of each slot.
    locked.Static = true;
    EXPECT_FALSE(locked.UpdateFrom(&source));
    locked.Static = false;
    EXPECT_NE(KeysOnly(locked), KeysOnly(source));
  }
}

// ---------------------------------------------------------------------------
// Movement and placement

TEST(PlacementProperties, VectorComponentsArePresentOnlyAndWIsNeverInFiles) {
  TXMoveProperty move(nullptr);
  LoadSection(move, "VirtualDirection.Y = 1");
  // The section names only Y, so the X of 1 is the constructed value. The next load sets X to 0
  // and still finds the Y of 1 left by this one.
  EXPECT_EQ(Components(move.VirtualDirection), (V3{1, 1, 0}));
  LoadSection(move, "VirtualDirection.X = 0\nMoveStep = 2");
  EXPECT_EQ(Components(move.VirtualDirection), (V3{0, 1, 0}));
  EXPECT_EQ(move.MoveStep, 2.0f);

  TXDirectionUpProperty up(nullptr);
  LoadSection(up, "DefaultDirection.X = 1\nDefaultDirection.W = 1\nDefaultUp.Z = 1");
  // The W key in the section is ignored and stays 0. The Z of 1 here and the Y of 1 in DefaultUp
  // are constructed values, as the section names neither.
  EXPECT_EQ(Components(up.DefaultDirection), (V4{1, 0, 1, 0}));
  EXPECT_EQ(Components(up.DefaultUp), (V4{0, 1, 1, 0}));
  EXPECT_EQ(SectionText(up).find(".W"), std::string::npos);
  // Only the binary form carries W.
  up.DefaultUp.w = 0.5f;
  TXDirectionUpProperty read(nullptr);
  ReadRecord(read, RecordBytes(up));
  EXPECT_EQ(read.DefaultUp.w, 0.5f);
  // A text load after a binary one changes just the component it names: X becomes 2, while the W
  // of 0.5 that came from the record survives.
  LoadSection(read, "DefaultUp.X = 2");
  EXPECT_EQ(Components(read.DefaultUp), (V4{2, 1, 1, 0.5f}));
}

TEST(PlacementProperties, OffsetCollideOptionAndAutoExtAreSetByEveryLoad) {
  TXOffsetProperty fresh(nullptr);
  // The constructed option differs from the one a load falls back to: a section without the key
  // gives ocoTerrain, not ocoNone. A property that was never loaded can thus be told from one
  // loaded without the key.
  EXPECT_EQ(fresh.OffsetCollideOption, TXOffsetCollideOption::ocoNone);

  struct Case {
    const char* section;
    TXOffsetCollideOption option;
    bool autoExt;
  } cases[] = {
      {"AutoOffset = True", TXOffsetCollideOption::ocoTerrain, false},
      {"OffsetCollideOption = OCOWATER", TXOffsetCollideOption::ocoWater, false},
      {"OffsetCollideOption = ocoLava", TXOffsetCollideOption::ocoTerrain, false},
      {"AutoNormalizeTerrain = True", TXOffsetCollideOption::ocoTerrain, true},
      {"AutoNormalizeTerrain = True\nAutoExt = False", TXOffsetCollideOption::ocoTerrain, false},
      {"AutoPlateauTerrain = True", TXOffsetCollideOption::ocoTerrain, true},
      {"AutoDirectToCenter = True", TXOffsetCollideOption::ocoTerrain, true},
      {"AutoExt = True", TXOffsetCollideOption::ocoTerrain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    // Each case needs its own property, because the terrain rules outlive a load and a rule set by
    // one row would turn AutoExt on in the next.
    TXOffsetProperty p(nullptr);
    // An earlier section leaves other values behind.
    LoadSection(p, "OffsetCollideOption = ocoTerrainWater\nAutoExt = True");
    LoadSection(p, c.section);
    // The first load left ocoTerrainWater and True, so a row that expects ocoTerrain or false
    // proves a reset and not a kept value. An unknown name such as ocoLava falls back in the same
    // way as an absent key, and letter case does not matter.
    EXPECT_EQ(p.OffsetCollideOption, c.option);
    EXPECT_EQ(p.AutoExt, c.autoExt);
  }

  // The terrain rules themselves are present only: a later section without
  // them still derives AutoExt from them.
  TXOffsetProperty p(nullptr);
  LoadSection(p, "AutoPlateauTerrain = True\nAutoPlateauTerrainRadius = 3");
  LoadSection(p, "AutoExt = False");
  // An explicit AutoExt beats the value derived from the rules, but just for that load.
  // AutoPlateauTerrain is still True underneath, so the next section, which names neither key,
  // brings AutoExt back to true.
  EXPECT_FALSE(p.AutoExt);
  LoadSection(p, "Offset.Y = 1");
  EXPECT_TRUE(p.AutoExt);
  EXPECT_EQ(p.AutoPlateauTerrainRadius, 3.0f);
  EXPECT_EQ(Components(p.Offset), (V3{0, 1, 0}));
}

// ---------------------------------------------------------------------------
// Sound, effects and frame animation

TEST(PFXProperty, NodesAndScriptLinesFromASection) {
  TXPFXProperty p(nullptr);
  // Repeated keys act differently by their form: the second plain Speed overwrites the first,
  // leaving one child with "3", while each [*] line adds a child even under the same name. A
  // RunCode line of a lone ';' becomes an empty line of code.
  LoadSection(p,
              "LibSourceName = dust\nBehaviourStruct.Speed = 2\nBehaviourStruct.Speed = 3\n"
              "EffectStruct.A.B = x\n"
              "Effects : struct.begin\n[*].ClassName = Glow\n[*].ClassName = Glow\nstruct.end\n"
              "RunCode[*] = ;;a := 1;\nRunCode[*] = b := 2;\nRunCode[*] = ;");
  EXPECT_EQ(p.BehaviourStruct().ChildCount(), 1);
  EXPECT_EQ(p.BehaviourStruct().ReadString("Speed", ""), "3");
  EXPECT_EQ(p.EffectStruct().ReadString("A.B", ""), "x");
  ASSERT_NE(p.Effects(), nullptr);
  EXPECT_EQ(p.Effects()->ChildCount(), 2) << "children of one name stay apart";
  EXPECT_EQ(p.Behaviours(), nullptr);
  // Each line loses one leading ';'; a line without it is kept.
  EXPECT_EQ(p.RunCode(), ";a := 1;\r\nb := 2;\r\n\r\n");

  // A later section without the nodes: the structs are emptied, Effects
  // goes and is not written back, RunCode is empty, texts stay.
  LoadSection(p, "EffectsStored = True");
  EXPECT_EQ(p.BehaviourStruct().ChildCount(), 0);
  EXPECT_EQ(p.EffectStruct().ChildCount(), 0);
  EXPECT_EQ(p.Effects(), nullptr);
  EXPECT_EQ(p.RunCode(), "");
  EXPECT_EQ(p.LibSourceName, "dust");
  // Saving is checked apart from the getters: a node that is gone and an empty script must leave
  // no key behind, or the next load would find a node that the property did not have.
  TKRTParserEx doc;
  p.SaveToParser(doc.AddSection());
  EXPECT_EQ(doc.GetSection(0)->FindPath("Effects"), nullptr);
  EXPECT_EQ(doc.GetSection(0)->FindPath("RunCode"), nullptr);

  // An empty node is kept, and then not written.
  LoadSection(p, "Behaviours : struct.begin\nstruct.end\nBehaviours.X = 1");
  ASSERT_NE(p.Behaviours(), nullptr);
  p.ForceBehaviours().Clear();
  TKRTParserEx saved;
  p.SaveToParser(saved.AddSection());
  EXPECT_EQ(saved.GetSection(0)->FindPath("Behaviours"), nullptr);
}

TEST(PFXProperty, CopiesShareTheirNodesUntilOneChanges) {
  TXProperties knight;
  knight.LoadFromFile(KnightFile());
  const TXPFXProperty& source = *knight.PFXProperty();
  ASSERT_NE(source.Effects(), nullptr);
  // Taken once, before any copy exists. Later checks compare the source with this text to show
  // that no edit of a copy has reached it.
  const std::string before = SectionText(source);

  for (bool update : {false, true}) {
    SCOPED_TRACE(update ? "UpdateFrom" : "Assign");
    // Two copies of the same source, as two objects of one class hold.
    TXPFXProperty copy(nullptr), sibling(nullptr);
    for (TXPFXProperty* p : {&copy, &sibling}) {
      if (update)
        ASSERT_TRUE(p->UpdateFrom(&source));
      else
        p->Assign(&source);
    }
    // UpdateFrom takes all but Enabled and Static.
    const std::string copied = SectionText(sibling);
    EXPECT_EQ(SectionText(copy), copied);
    // Assign gives the same text as the source. UpdateFrom cannot, because the source is enabled
    // and the new copy stays disabled, so at least the Enabled line differs.
    EXPECT_EQ(copied == before, !update);
    // Each of these calls has to part the copy from the shared nodes before it changes anything;
    // one that did not would show up in the source or the sibling below. The child is reached
    // through ForceEffects() so that it belongs to the copy's own node.
    copy.EditBehaviourStruct().WriteString("Speed", "9");
    copy.EditEffectStruct().Clear();
    copy.ForceEffects().GetChild(0)->WriteString("Radius", "8");
    copy.ClearBehaviours();
    EXPECT_EQ(copy.BehaviourStruct().ReadString("Speed", ""), "9");
    EXPECT_EQ(copy.Effects()->GetChild(0)->ReadString("Radius", ""), "8");
    EXPECT_NE(SectionText(copy), copied);
    EXPECT_EQ(SectionText(source), before);
    EXPECT_EQ(SectionText(sibling), copied);
    // A copy of the changed one has its changes.
    TXPFXProperty third(nullptr);
    third.Assign(&copy);
    EXPECT_EQ(SectionText(third), SectionText(copy));
  }

  // Changing the class's own property after copying reaches no copy.
  TXPFXProperty copy(nullptr);
  copy.Assign(&source);
  // The opposite direction: here the source is written while the copy still shares its nodes.
  // "source" refers to this same property, which is why its text must now differ from "before"
  // while the copy's does not.
  knight.PFXProperty()->ForceEffects().WriteString("Extra", "1");
  knight.PFXProperty()->EditBehaviourStruct().WriteString("Extra", "1");
  EXPECT_EQ(SectionText(copy), before);
  EXPECT_NE(SectionText(source), before);

  // A source without the optional nodes takes them away.
  TXPFXProperty bare(nullptr);
  copy.Assign(&bare);
  EXPECT_EQ(copy.Effects(), nullptr);
  EXPECT_EQ(copy.Behaviours(), nullptr);
}

TEST(PFXProperty, BinaryFormMarksTheOptionalNodes) {
  TXPFXProperty p(nullptr);
  LoadSection(p, "Enabled = True\nLibSourceID = 7\nBehaviours.A = 1\nRunCode[*] = ;x");
  // The record ends with the two optional nodes and then the script text, so the expected tail is
  // built from its parts and compared with the end of the record. The fields in front need not be
  // spelled out.
  std::string bytes = RecordBytes(p);
  // Effects absent: a 0 byte; Behaviours present: a 1 byte and its node.
  std::string tail = Bytes({0, 1});
  TMemoryStream node;
  p.Behaviours()->WriteBinary(node);
  tail += StreamBytes(node) + Text("x\r\n");
  // Guards the subtraction below. The sizes are unsigned, so a record shorter than the tail would
  // wrap to a huge offset and substr would throw.
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  EXPECT_EQ(bytes.substr(2, 4), Int32(7));

  TXPFXProperty read(nullptr);
  // Gives the reader an Effects node beforehand, so that the null pointer after reading shows that
  // the 0 byte removes an existing node and does not merely skip it.
  read.ForceEffects().WriteString("Old", "1");
  ReadRecord(read, bytes);
  EXPECT_EQ(read.Effects(), nullptr);
  ASSERT_NE(read.Behaviours(), nullptr);
  EXPECT_EQ(read.Behaviours()->ReadString("A", ""), "1");
  EXPECT_EQ(read.RunCode(), "x\r\n");
}

TEST(FrameAnimationProperty, RandomOffsetsResetAndTheRestIsPresentOnly) {
  TXFrameAnimationProperty p(nullptr);
  LoadSection(p,
              "DefaultFrameAnimationMode = aamBounceForward\nFrameAnimationSynchronizeOption = fasoFrame\n"
              "FrameAnimationCyclesLibName = horse\nRandomOffsetFrameAnimation = acsaRandom\n"
              "RandomOffsetFrameAnimationCycles = ACSAFIRST");
  EXPECT_EQ(p.RandomOffsetFrameAnimation, TXAnimationControllerSwitchAnimation::acsaRandom);
  EXPECT_EQ(p.RandomOffsetFrameAnimationCycles, TXAnimationControllerSwitchAnimation::acsaFirst);

  // One load covers several rules. RandomOffsetFrameAnimation is absent and its Cycles partner has
  // an unknown name, and both go to acsaDefault. The unknown aamSpin keeps aamBounceForward
  // instead, the valid fasoNone is taken, and the absent library name stays "horse".
  LoadSection(p,
              "DefaultFrameAnimationMode = aamSpin\nFrameAnimationSynchronizeOption = fasoNone\n"
              "RandomOffsetFrameAnimationCycles = acsaSometimes");
  EXPECT_EQ(p.RandomOffsetFrameAnimation, TXAnimationControllerSwitchAnimation::acsaDefault);
  EXPECT_EQ(p.RandomOffsetFrameAnimationCycles, TXAnimationControllerSwitchAnimation::acsaDefault);
  EXPECT_EQ(p.FrameAnimationCyclesLibName, "horse");
  EXPECT_EQ(p.DefaultFrameAnimationMode, TActorAnimationMode::aamBounceForward);
  EXPECT_EQ(p.FrameAnimationSynchronizeOption, TXFrameAnimationSynchronizeOption::fasoNone);
}

TEST(SoundProperty, KeysArePresentOnlyAndTheDefaultsAreOne) {
  TXSoundProperty p(nullptr);
  EXPECT_EQ(p.SoundRadius, 1.0f);
  EXPECT_EQ(p.SoundVolume, 1.0f);
  LoadSection(p, "SoundLibraryName = units\nSoundRadius = 20");
  // The second section names just the source, so the library name and the radius of 20 must come
  // from the first. No section sets the volume, which keeps its constructed 1.
  LoadSection(p, "SoundSourceName = hooves");
  EXPECT_EQ(p.SoundLibraryName, "units");
  EXPECT_EQ(p.SoundSourceName, "hooves");
  EXPECT_EQ(p.SoundRadius, 20.0f);
  EXPECT_EQ(p.SoundVolume, 1.0f);
}

// ---------------------------------------------------------------------------
// RunCode on the script host

namespace {

// What the native last saw. These are globals because the native is a plain function that gets
// nothing but its script argument; SetUp clears them so that no test sees the runs of an earlier
// one.
TObject* g_seenOwner = nullptr;
int32_t g_seenValue = 0;
int g_runs = 0;

extern "C" void ENGINE_SCRIPT_CALL NotePFXRun(int32_t value) {
  // The owner has to be read inside the call, since the host's current state machine is put back
  // once the run ends.
  g_seenOwner = DMScriptInstance().GetCurrentOwner();
  g_seenValue = value;
  ++g_runs;
}

// The script declaration and the C++ signature must agree: one Integer argument, received as
// int32_t, and no result.
void RegisterPFXTestNatives(TXDMScript& host) { BindNative(host, "procedure NotePFXRun(Value: Integer)", &NotePFXRun); }

class PFXCode : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    // This registration is not tied to the fixture object, so TearDown has to set it back to null
    // or later tests in the process would still bind the native.
    SetScriptBindingRegistration(TScriptBindingFamily::sbfBehavioursAndEffects, &RegisterPFXTestNatives);
    g_seenOwner = nullptr;
    g_seenValue = 0;
    g_runs = 0;
  }
  void TearDown() override {
    // Releases the property, and with it any compiled program it holds, before the base fixture
    // takes down the script set-up.
    pfx.reset();
    ScriptFolderTest::TearDown();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfBehavioursAndEffects, nullptr);
  }
  // Wraps the given "Name = value" lines in one section and hands them to the host as global
  // declarations. A failed ASSERT here leaves only this helper, not the calling test.
  void LoadGlobals(const std::string& constants) {
    TKRTParserEx doc;
    TMemoryStream m;
    std::string text = "section.begin\n" + constants + "\nsection.end\n";
    m.WriteBuffer(text.data(), int64_t(text.size()));
    m.SetPosition(0);
    ASSERT_TRUE(doc.LoadFromStream(&m));
    DMScriptInstance().LoadGlobalDeclarations(doc);
  }
  // Counts over the whole log, so the number grows during a test and callers compare running
  // totals. Searching again from at + 1 keeps one message from being counted twice.
  size_t CompileErrors() {
    std::string log = LogText();
    size_t n = 0;
    for (size_t at = log.find("Compile script error: "); at != std::string::npos;
         at = log.find("Compile script error: ", at + 1))
      ++n;
    return n;
  }

  // Held by pointer so that TearDown can choose when it goes; a plain member would live until
  // after TearDown had finished.
  std::unique_ptr<TXPFXProperty> pfx = std::make_unique<TXPFXProperty>(nullptr);
};

}  // namespace

TEST_F(PFXCode, CompilesOnceAndRunsForTheGivenObject) {
  LoadSection(*pfx, "RunCode[*] = ;var n : Integer;\nRunCode[*] = ;n := 40 + 2;\nRunCode[*] = ;NotePFXRun(n);");
  TObject unit, other;
  TXStateMachine outer;
  // The outer machine belongs to "other" while the code is run for "unit". Seeing "unit" in the
  // native therefore proves that the run sets its own owner, and the pointer check afterwards
  // proves that the outer machine is restored.
  outer.OwnerObject = &other;
  TXDMScript& host = DMScriptInstance();
  host.CurrentStateMachine = &outer;

  pfx->RunPFXCode(&unit);
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(g_seenOwner, &unit);
  EXPECT_EQ(g_seenValue, 42);
  EXPECT_EQ(host.CurrentStateMachine, &outer);
  TDSProgram* program = pfx->RunProg();
  ASSERT_NE(program, nullptr);

  pfx->RunPFXCode(&other);
  EXPECT_EQ(g_runs, 2);
  EXPECT_EQ(g_seenOwner, &other);
  EXPECT_EQ(pfx->RunProg(), program) << "compiled once";
  EXPECT_EQ(host.CurrentStateMachine, &outer);
  // The host would otherwise keep a pointer to a local that ends with this test.
  host.CurrentStateMachine = nullptr;

  // Copies share the program of their text, through a stream too, and run
  // it for their own objects; a copy given another text compiles its own
  // and leaves the others theirs.
  TXPFXProperty copy(nullptr);
  copy.Assign(pfx.get());
  EXPECT_EQ(copy.RunProg(), program);
  TMemoryStream saved;
  pfx->WriteToStream(&saved);
  // Writing leaves the position at the end of the stream, so it must go back to 0 before the copy
  // can read the record.
  saved.SetPosition(0);
  copy.ReadFromStream(&saved);
  EXPECT_EQ(copy.RunProg(), program);
  copy.RunPFXCode(&unit);
  EXPECT_EQ(g_runs, 3);
  EXPECT_EQ(g_seenOwner, &unit);
  EXPECT_EQ(g_seenValue, 42);
  copy.SetRunCode(";NotePFXRun(7);\r\n");
  // Setting a text drops the copy's program at once but compiles nothing. Compiling waits for the
  // next RunPFXCode, so the pointer is null here and set after that run.
  EXPECT_EQ(copy.RunProg(), nullptr);
  copy.RunPFXCode(&other);
  EXPECT_EQ(g_runs, 4);
  EXPECT_EQ(g_seenValue, 7);
  EXPECT_NE(copy.RunProg(), nullptr);
  EXPECT_EQ(pfx->RunProg(), program);
  pfx->RunPFXCode(&unit);
  EXPECT_EQ(g_seenValue, 42);
  EXPECT_EQ(g_runs, 5);

  // Loading another text drops the program; an empty text runs nothing.
  LoadSection(*pfx, "LibSourceID = 1");
  pfx->RunPFXCode(&unit);
  EXPECT_EQ(g_runs, 5);
  EXPECT_EQ(pfx->RunProg(), nullptr);
  // Also shows that the empty text was not handed to the compiler and refused: neither it nor the
  // texts before it logged an error.
  EXPECT_EQ(CompileErrors(), 0u) << LogText();
}

TEST_F(PFXCode, TextThatDoesNotCompileIsLoggedAndTriedAgainAtTheNextRun) {
  // PFXBonus is not declared yet, so this text cannot compile. The text stays the same for the
  // whole test; only the declarations around it change.
  pfx->SetRunCode("NotePFXRun(PFXBonus);\r\n");
  TObject unit;
  pfx->RunPFXCode(&unit);
  EXPECT_EQ(pfx->RunProg(), nullptr);
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(CompileErrors(), 1u);
  pfx->RunPFXCode(&unit);
  // The total rises from 1 to 2 because a failure is not remembered. If it were, the run after the
  // declaration is loaded would never get to compile.
  EXPECT_EQ(CompileErrors(), 2u);

  // Once the name is declared the same text compiles and runs.
  LoadGlobals("PFXBonus = 5");
  pfx->RunPFXCode(&unit);
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(g_seenValue, 5);
  EXPECT_EQ(g_seenOwner, &unit);

  // New declarations: the program is compiled against them, not run stale.
  LoadGlobals("PFXBonus = 7");
  // The text is unchanged, so a program looked up by its text alone would still pass 5. Passing 7
  // shows that new global declarations make the old program unusable.
  pfx->RunPFXCode(&unit);
  EXPECT_EQ(g_runs, 2);
  EXPECT_EQ(g_seenValue, 7);
  EXPECT_EQ(CompileErrors(), 2u);
}

// ---------------------------------------------------------------------------
// Child objects

TEST(AutoChildrenProperty, EntriesAndElementsComeInNodeOrder) {
  TXProperties def;
  TXAutoChildrenProperty& p = *def.AutoChildrenProperty();
  // The node names 2, 0, 9 and 3 are out of order on purpose. Entries take their index from their
  // place in the file, so node "2" becomes entry 0, and within it "9" (Flag) comes before "3"
  // (Horn).
  LoadSection(p,
              "Mesh : struct.begin\n"
              "2 : struct.begin\nChildren.9.BaseName = Flag\nChildren.3.BaseName = Horn\nstruct.end\n"
              "0 : struct.begin\nEnabled = True\nstruct.end\n"
              "struct.end\nCustom = True");
  ASSERT_EQ(p.MeshChildrenCount(), 2);
  TXMeshChildrenProperty* first = p.GetMeshChildren(0);
  ASSERT_EQ(first->ChildCount(), 2);
  EXPECT_EQ(first->GetChildProperty(0)->BaseName, "Flag");
  EXPECT_EQ(first->GetChildProperty(1)->BaseName, "Horn");
  EXPECT_EQ(first->GetChildProperty(1)->OwnerProperties(), &def);
  EXPECT_EQ(first->OwnerProperties(), &def);
  EXPECT_TRUE(p.GetMeshChildren(1)->Enabled);
  EXPECT_EQ(p.GetMeshChildren(1)->ChildCount(), 0);
  // An index past the end or below zero gives null, for entries and for elements, so callers can
  // test the result instead of the range.
  EXPECT_EQ(p.GetMeshChildren(2), nullptr);
  EXPECT_EQ(p.GetMeshChildren(-1), nullptr);
  EXPECT_EQ(first->GetChildProperty(2), nullptr);
  EXPECT_TRUE(p.Custom);

  // Saved under their indexes, and read back the same.
  TKRTParserEx saved;
  p.SaveToParser(saved.AddSection());
  // Saving renumbers: Horn was read from Mesh.2.Children.3 and is written to Mesh.0.Children.1,
  // the place it holds in the lists.
  EXPECT_EQ(saved.GetSection(0)->ReadString("Mesh.0.Children.1.BaseName", ""), "Horn");
  EXPECT_EQ(saved.GetSection(0)->ReadString("Mesh.1.Enabled", ""), "True");
  std::string text = SectionText(p);
  TXAutoChildrenProperty again(nullptr);
  // LoadSection takes the keys without their section lines, so the text is cut from the end of its
  // first line to the last "section.end".
  LoadSection(again, text.substr(text.find('\n'), text.rfind("section.end") - text.find('\n')));
  EXPECT_EQ(SectionText(again), text);

  // A section without "Mesh" empties the list; "Custom" that is no
  // Boolean keeps its value.
  LoadSection(p, "Custom = sometimes");
  EXPECT_EQ(p.MeshChildrenCount(), 0);
  EXPECT_TRUE(p.Custom);
}

TEST(ChildProperty, MeshAndMaterialChoicesResetButIdentityAndOptionStay) {
  TXChildProperty p(nullptr);
  LoadSection(p,
              "BaseName = Flag\nRaceName = Men\nDefaultMeshName = flag\nRandomMeshName = True\nMesh[*] = a\n"
              "DefaultMaterialName = red\nRandomMaterialName = True\nMaterials[*] = red\nOption = achildDisabled\n"
              "StartStateName = Wave\nUseable = True");
  EXPECT_EQ(p.Option, TXChildPropertyMode::achildDisabled);
  // One key tests two things. The unknown name keeps achildDisabled from the first load, not the
  // constructed option, and all other keys are absent, which splits them into those that stay and
  // those that reset.
  LoadSection(p, "Option = achildSometimes");
  EXPECT_EQ(p.Option, TXChildPropertyMode::achildDisabled);
  EXPECT_EQ(p.BaseName, "Flag");
  EXPECT_EQ(p.RaceName, "Men");
  EXPECT_EQ(p.StartStateName, "Wave");
  EXPECT_TRUE(p.Useable);
  EXPECT_EQ(p.DefaultMeshName, "");
  EXPECT_FALSE(p.RandomMeshName);
  EXPECT_EQ(p.Mesh.Count(), 0);
  EXPECT_EQ(p.DefaultMaterialName, "");
  EXPECT_FALSE(p.RandomMaterialName);
  EXPECT_EQ(p.Materials.Count(), 0);

  TXChildProperty fresh(nullptr);
  LoadSection(fresh, "Option = achildMaybe");
  // With no earlier load to keep, an unknown name leaves the constructed option in place.
  EXPECT_EQ(fresh.Option, TXChildPropertyMode::achildRequered);
  LoadSection(fresh, "Option = ACHILDADDITIONAL");
  EXPECT_EQ(fresh.Option, TXChildPropertyMode::achildAdditional);
}

TEST(AutoChildrenProperty, CopiesOwnTheirEntriesAndElements) {
  TXProperties knight;
  knight.LoadFromFile(KnightFile());
  const TXAutoChildrenProperty& source = *knight.AutoChildrenProperty();
  ASSERT_GE(source.MeshChildrenCount(), 1);
  ASSERT_GE(source.GetMeshChildren(0)->ChildCount(), 1);
  std::string before = SectionText(source);

  TXProperties obj(&knight);
  TXAutoChildrenProperty& copy = *obj.AutoChildrenProperty();
  // Stops the test if the slot is shared, which would happen with a disabled or static fixture
  // slot: the edits below would then change the class itself.
  ASSERT_NE(&copy, &source);
  EXPECT_EQ(SectionText(copy), before);
  TXChildProperty* child = copy.GetMeshChildren(0)->GetChildProperty(0);
  ASSERT_NE(child, source.GetMeshChildren(0)->GetChildProperty(0));
  EXPECT_EQ(child->OwnerProperties(), &obj);
  // The edits reach every level of the copy: a field and a name list of an element, the list of
  // elements, and the list of entries. A level that was shared would change the source's text.
  child->BaseName = "Changed";
  child->Mesh.Add("other");
  copy.GetMeshChildren(0)->AddChildProperty();
  copy.AddMeshChildren();
  EXPECT_EQ(SectionText(source), before);
}

// ---------------------------------------------------------------------------
// Ground markers

TEST(SelectionProperty, OptionNamesOfTheFileAndTheColour) {
  TXSelectionProperty p(nullptr);
  EXPECT_EQ(Components(p.SelectionColor().Color()), (V4{0, 0, 0, 1}));
  struct Case {
    const char* text;
    TXSelectionOption option;
  } cases[] = {
      {"stoRectangle", TXSelectionOption::stoTexture},
      {"stoTexture", TXSelectionOption::stoTexture},  // not a file name: kept
      {"STOBOX", TXSelectionOption::stoBox},
      {"stoTexture", TXSelectionOption::stoBox},
      {"stoCircle", TXSelectionOption::stoCircle},
  };
  // The rows share one property, so their order matters: the same unknown "stoTexture" expects
  // stoTexture after the first row and stoBox after STOBOX. A row that is moved or added may
  // change what the next one expects.
  for (const Case& c : cases) {
    LoadSection(p, std::string("SelectionOption = ") + c.text);
    EXPECT_EQ(p.SelectionOption, c.option) << c.text;
  }
  p.SelectionOption = TXSelectionOption::stoTexture;
  // The value stoTexture is written under the name that loading accepts for it, so a saved section
  // reads back to the same option.
  EXPECT_NE(SectionText(p).find("SelectionOption = stoRectangle"), std::string::npos);

  LoadSection(p, "SelectionColor.Red = 1\nMaterialName = ring\nMaterialLibraryName = marks\nSelectionSize = 2");
  // Alpha was 1 from construction and is now 0: a load clears all four components before it reads
  // those present. A section that wants a visible alpha has to name it, as the next one does with
  // 0.5, where the earlier Red is gone too.
  EXPECT_EQ(Components(p.SelectionColor().Color()), (V4{1, 0, 0, 0}));
  LoadSection(p, "SelectionColor.Green = 1\nSelectionColor.Alpha = 0.5");
  EXPECT_EQ(Components(p.SelectionColor().Color()), (V4{0, 1, 0, 0.5f}));
  // Absent: the colour and the two names reset, the size stays.
  LoadSection(p, "SelectionWidth = 3");
  EXPECT_EQ(Components(p.SelectionColor().Color()), (V4{0, 0, 0, 0}));
  EXPECT_EQ(p.MaterialName, "");
  EXPECT_EQ(p.MaterialLibraryName, "");
  EXPECT_EQ(p.SelectionSize, 2.0f);
}

TEST(SelectionProperty, CopiesTakeTheColourAndTheMaterialByValue) {
  TXSelectionProperty source(nullptr);
  source.SelectionColor().SetRGBA(0.1f, 0.2f, 0.3f, 0.4f);
  source.Material().SetBlendingMode(bmAdditive);
  source.Material().FrontProperties().Diffuse.SetRGBA(1, 0, 0, 1);
  TXSelectionProperty copy(nullptr);
  ASSERT_TRUE(copy.UpdateFrom(&source));
  EXPECT_EQ(Components(copy.SelectionColor().Color()), Components(source.SelectionColor().Color()));
  EXPECT_EQ(copy.Material().BlendingMode(), bmAdditive);
  EXPECT_EQ(Components(copy.Material().FrontProperties().Diffuse.Color()), (V4{1, 0, 0, 1}));
  // Both parts are changed in the copy after the update, so a colour or material that was shared
  // would show the new value in the source.
  copy.SelectionColor().SetRed(1);
  copy.Material().SetBlendingMode(bmOpaque);
  EXPECT_EQ(source.SelectionColor().Red(), 0.1f);
  EXPECT_EQ(source.Material().BlendingMode(), bmAdditive);

  // The setter takes the components and not the object. The property must keep its own colour
  // object, as the one passed in here is a local.
  TKRTColor blue(nullptr, ColorBlue);
  copy.SetSelectionColor(blue);
  EXPECT_EQ(Components(copy.SelectionColor().Color()), Components(ColorBlue));
  EXPECT_NE(&copy.SelectionColor(), &blue);
}

TEST(DecalProperty, TheLibraryListIsEmptiedByEveryLoad) {
  TXDecalProperty p(nullptr);
  // Each [*] line adds one name to the list. The next section has no such line, and the list is
  // still emptied, while RandomDecal and DefaultDecalName keep what was read here.
  LoadSection(p, "RandomDecal = True\nDefaultDecalName = prints\nDecalLibraryNames[*] = a\nDecalLibraryNames[*] = b");
  EXPECT_EQ(p.DecalLibraryNames.Count(), 2);
  LoadSection(p, "AutoDestroyDecal = True");
  EXPECT_EQ(p.DecalLibraryNames.Count(), 0);
  EXPECT_TRUE(p.RandomDecal);
  EXPECT_EQ(p.DefaultDecalName, "prints");
  EXPECT_TRUE(p.AutoDestroyDecal);
}
