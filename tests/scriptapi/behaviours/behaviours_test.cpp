// Behaviours, effects and particle-effect managers from real script text:
// creation by class name (reused, keyed, refused), lookups, order, keys,
// properties by name and tree nodes on plain game objects; the managers of
// an effect collection of the test's own by name and type, with a sweep of
// every manager row over a missing name and a manager of each other type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../api_fixture.h"
#include "base/files/tree.h"
#include "behaviours/behaviourclasses.h"
#include "behaviours/physics/falls.h"
#include "effects/collection/pfxcollection.h"
#include "effects/effectclasses.h"
#include "effects/fire/fire.h"
#include "effects/lightning/lightning.h"
#include "effects/particles/lifestages.h"
#include "effects/particles/perlin.h"
#include "objects/gameobject.h"
#include "script/symbols/symbols.h"
#include "scriptapi/behaviours/behaviours.h"
#include "scriptapi/parser/parser.h"

namespace engine {
namespace {

// Checks the script rows for behaviours, object effects and particle-effect managers by running
// generated script text and comparing what it writes to the console. A table of steps becomes one
// program, so script variables and the objects' state carry over from step to step, and the order
// of the steps matters. Game objects made in C++ enter the text as handle numbers, and after the
// run some results are also read from the C++ side. The manager tests add a collection that the
// scripts reach by manager name, and the last one builds its programs from the API's own row
// table.
class BehaviourScripts : public test::ScriptApiTest {
 protected:
  // The base SetUp has to come first, because it resets the script host and its registers and then
  // installs the API. The registrations after it let the rows create items from a class name.
  void SetUp() override {
    test::ScriptApiTest::SetUp();
    RegisterBehaviourTableClasses();
    RegisterObjectEffectClasses();
    RegisterEffectClasses();
    // The first test needs this class known by name: BehaviourCreate must answer 0 for a
    // registered class of the wrong kind as well as for the unregistered 'TNoSuchBehaviour'.
    RegisterCollectionItemClass<TPFXLifeColor>();
  }
  // The text of a tree node as its document writes it.
  static std::string NodeText(TKRTParserStruct* node) {
    // A missing node gives a readable marker instead of a null dereference, so a failed lookup
    // shows up in an assertion message.
    if (!node) return "<none>";
    TKRTParserEx doc;
    // Only the children are copied, into a fresh section, so the node's own key stays out of the
    // text. Nodes made as 'first' and 'second' can therefore compare equal when their contents
    // match.
    scriptapi::CopyTreeChildren(*doc.AddSection(), *node);
    TMemoryStream stream;
    doc.SaveToStream(&stream);
    // The length is passed explicitly because the stream holds raw bytes with no terminating zero
    // to rely on.
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  }
  // One step of a table: statements, then an expression and its text.
  struct Step {
    // The statements may be empty when a step only looks at what earlier steps left. The
    // expression must be a String, since it is passed straight to ConsoleWriteln.
    std::string statements, expression, expected;
  };
  // Runs every step in order in one program (the variables are shared).
  void ExpectSteps(const std::string& declarations, const std::vector<Step>& steps) {
    // Declarations go in once at the top, then each step adds its statements and exactly one
    // ConsoleWriteln. A step must not write to the console itself, and its text must not contain a
    // line break, or line i would no longer belong to step i.
    std::string text = declarations;
    for (const Step& s : steps) text += s.statements + "\nConsoleWriteln(" + s.expression + ");\n";
    const std::vector<std::string> lines = Lines(text);
    // The count must match before lines are indexed by step. A program that did not compile or
    // stopped early gives fewer lines, and the whole text is shown instead.
    ASSERT_EQ(lines.size(), steps.size()) << text;
    for (size_t i = 0; i < steps.size(); ++i)
      EXPECT_EQ(lines[i], steps[i].expected) << steps[i].statements << " / " << steps[i].expression;
  }

  // These must be declared before the handle texts below, because members are initialised in
  // declaration order and the texts read the objects' ScriptId.
  TXGameObject object, other;
  // Taken while the fixture is constructed, which is before SetUp runs, and kept as decimal text
  // so that a test can splice them into a script.
  std::string go = std::to_string(object.ScriptId.Handle()), go2 = std::to_string(other.ScriptId.Handle());
};

// Follows one object's items through creation, lookup, reordering, renaming and removal. The count
// is a running total: one throw and two rotations make 3, keys A and B bring 5 (asking for A twice
// gives the same item), destroying A leaves 4, and the inertia item makes 5 again.
TEST_F(BehaviourScripts, ItemsAreMadeReusedOrRefusedAsTheirClassesAllowAndFoundAgain) {
  // It lives on the test's stack, so BehaviourDestroy must leave it alone. The script checks that
  // its handle still names a behaviour after that call.
  TXThrowBehaviour loose(nullptr);  // an item outside any collection
  const std::string detached = std::to_string(loose.ScriptId.Handle());
  // The throw class allows one item per object: with the third argument True a second request
  // returns the existing item, with False it answers 0. An index is clamped, so 99 moves the item
  // to count - 1, hence the difference of -1, and -5 moves it to 0. The text "-10" is two answers
  // side by side: -1 for the item outside a collection and 0 for handle 0. Likewise "100" is one
  // effect, a behaviour class refused as an effect, and a second life colour refused.
  ExpectSteps(
      "var go, t1, t2, r1, r2, a, a2, b, e, n: Integer; var x, y, z, w: Float;\ngo := " + go + ";\n",
      {
          {"t1 := BehaviourCreate(go, 'TXThrowBehaviour', True, False);"
           "t2 := BehaviourCreate(go, 'txthrowbehaviour', True, False);",
           "BoolToStr((t1 <> 0) and (t1 = t2))", "True"},
          {"", "IntToStr(BehaviourCreate(go, 'TXThrowBehaviour', False, False))", "0"},
          {"r1 := BehaviourCreate(go, 'TXRotationBehaviour', False, False);"
           "r2 := BehaviourCreate(go, 'TXRotationBehaviour', False, False);",
           "BoolToStr((r1 <> 0) and (r2 <> 0) and (r1 <> r2)) + IntToStr(GetBehaviourCount(go))", "True3"},
          {"",
           "BoolToStr(GetBehavioursCanAdd(go, 'TXThrowBehaviour')) + "
           "BoolToStr(GetBehavioursCanAdd(go, 'TXRotationBehaviour')) + "
           "BoolToStr(GetEffectsCanAdd(go, 'TXRotationBehaviour')) + "
           "BoolToStr(GetBehaviourUniqueItem('TXThrowBehaviour')) + "
           "BoolToStr(GetBehaviourUniqueItem('TXRotationBehaviour'))",
           "FalseTrueFalseTrueFalse"},
          {"a := BehaviourCreateWithKey(go, 'TXRotationBehaviour', 'A', False);"
           "a2 := BehaviourCreateWithKey(go, 'TXRotationBehaviour', 'A', False);"
           "b := BehaviourCreateWithKey(go, 'TXRotationBehaviour', 'B', False);",
           "BoolToStr((a <> 0) and (a = a2) and (b <> 0) and (b <> a)) + "
           "BoolToStr(GetBehaviourByKey(go, 'a') = a) + IntToStr(GetBehaviourCount(go))",
           "TrueTrue5"},
          {"", "IntToStr(BehaviourCreateWithKey(go, 'TXThrowBehaviour', 'Other', False))", "0"},
          {"",
           "IntToStr(BehaviourCreate(go, 'TPFXLifeColor', True, False)) + "
           "IntToStr(BehaviourCreate(go, 'TKRTBFireFX', True, False)) + "
           "IntToStr(BehaviourCreate(go, 'TNoSuchBehaviour', True, False)) + "
           "IntToStr(BehaviourCreate(0, 'TXThrowBehaviour', True, False)) + "
           "IntToStr(GetBehaviourByClassName(go, 'TKRTBFireFX'))",
           "00000"},
          {"", "BoolToStr(GetBehaviourByClassName(go, 'TXPhysicalFallBehaviour') = t1)", "True"},
          {"", "IntToStr(GetBehaviourByIndex(go, GetBehaviourCount(go))) + IntToStr(GetBehaviourByIndex(go, -1))",
           "00"},
          {"SetBehaviourIndex(t1, 99);",
           "IntToStr(GetBehaviourIndex(t1) - GetBehaviourCount(go)) + "
           "BoolToStr(GetBehaviourByIndex(go, GetBehaviourCount(go) - 1) = t1)",
           "-1True"},
          {"SetBehaviourIndex(t1, -5);", "IntToStr(GetBehaviourIndex(t1))", "0"},
          {"SetBehaviourKey(b, 'Bee');",
           "GetBehaviourClassName(a) + ' ' + GetBehaviourKey(a) + ' ' + GetBehaviourKey(t1) + ' ' + "
           "GetBehaviourKey(b) + ' ' + BoolToStr(GetBehaviourBaseObject(a) = go)",
           "TXRotationBehaviour A Physical fall Bee True"},
          {"x := 7; y := 7; z := 7; w := 7; GetBehaviourVectorProperty(t1, 'NoSuchVector', x, y, z, w);",
           "BoolToStr((x = 0) and (y = 0) and (z = 0) and (w = 0))", "True"},
          {"e := EffectCreate(go, 'TXLifeColorEffect', False, False);",
           "BoolToStr(IsEffect(e)) + BoolToStr(IsBehaviour(e)) + BoolToStr(IsEffect(t1)) + "
           "BoolToStr(IsBehaviour(t1)) + IntToStr(GetEffectCount(go)) + "
           "IntToStr(EffectCreate(go, 'TXThrowBehaviour', True, False)) + "
           "IntToStr(EffectCreate(go, 'TXLifeColorEffect', False, False)) + "
           "BoolToStr(EffectCreate(go, 'TXLifeColorEffect', True, False) = e)",
           "TrueFalseFalseTrue100True"},
          {"BehaviourDestroy(a);",
           "'[' + GetBehaviourKey(a) + ']' + BoolToStr(IsBehaviour(a)) + IntToStr(GetBehaviourByKey(go, 'A')) "
           "+ IntToStr(GetBehaviourCount(go))",
           "[]False04"},
          {"n := GetOrCreateBehaviourInertia(go);",
           "BoolToStr((n <> 0) and (GetOrCreateBehaviourInertia(go) = n)) + IntToStr(GetBehaviourCount(go))", "True5"},
          // No frame clock: the push applies nothing.
          {"BehaviourInertiaApplyTranslationAcceleration(n, 5, 0, 0, 0); BehaviourInertiaApplyForce(n, 5, 0, "
           "0, 0); GetBehaviourVectorProperty(n, 'TranslationSpeed', x, y, z, w);",
           "FloatToStr(x + y + z)", "0"},
          {"", "IntToStr(GetBehaviourIndex(" + detached + ")) + IntToStr(GetBehaviourIndex(0))", "-10"},
          {"BehaviourDestroy(" + detached + ");", "BoolToStr(IsBehaviour(" + detached + "))", "True"},
          {"BehaviourClear(go); EffectClear(go);",
           "IntToStr(GetBehaviourCount(go)) + IntToStr(GetEffectCount(go)) + BoolToStr(IsBehaviour(t1)) + "
           "BoolToStr(IsEffect(e))",
           "00FalseFalse"},
      });
  // Reads the collection directly, so the emptiness does not rest only on the count row that the
  // script itself used.
  EXPECT_EQ(object.GetBehaviours().Count(), 0);
  EXPECT_EQ(Host().HeldCount(), 0u) << "no state runs: freed at once";
}

// Moves one throw's settings through two parser nodes and on to a second object. Gravity 33 is the
// value to follow: it is set on t, reaches u by way of q1, is overwritten with 1 and comes back
// from the active node.
TEST_F(BehaviourScripts, SettingsTravelThroughTreeNodesAndBetweenObjects) {
  // Some rows take a node handle and others use the active node, so ParserSelectByHandle(q2)
  // decides what the later steps write and read. BaseObjectBehavioursAssign copies from its first
  // argument to its second and replaces what was there: go2 ends with two new items and the old
  // handle u is dead. Assigning an object to itself must keep its items, which the final "22"
  // checks.
  ExpectSteps("var go, go2, t, u, p, q1, q2: Integer;\ngo := " + go + "; go2 := " + go2 + ";\n",
              {
                  // The node's settings load before the run-time state is
                  // put at its start: the name and FreeWhenDone (which the
                  // reset keeps) stay, the launch speed does not.
                  {"p := ParserCreate('loaded'); ParserSetValueByKey('Name', 'Loaded');"
                   "ParserSetBoolValueByKey('FreeWhenDone', False); ParserSetFloatValueByKey('Speed', 7);"
                   "t := BehaviourCreate(go, 'TXThrowBehaviour', True, True);",
                   "GetBehaviourKey(t) + ' ' + BoolToStr(GetBehaviourBoolProperty(t, 'FreeWhenDone')) + ' ' + "
                   "BoolToStr(GetBehaviourFloatProperty(t, 'Speed') < 1)",
                   "Loaded False True"},
                  {"SetBehaviourFloatProperty(t, 'Gravity', 33); SetBehaviourIntProperty(t, 'VSpeedSign', -1);"
                   "SetBehaviourStringProperty(t, 'OnStopEvent', 'Stopped');"
                   "SetBehaviourAffineVectorProperty(t, 'TargetPosition', 1, 2, 3);"
                   "q1 := ParserCreate('first'); q2 := ParserCreate('second');",
                   "BoolToStr(GetBehaviourPropertiesToParserByHandle(t, q1)) + "
                   "BoolToStr(BehaviourPropertiesSaveToParserByHandle(t, q2)) + "
                   "BoolToStr(GetBehaviourPropertiesToParserByHandle(t, 0))",
                   "TrueTrueFalse"},
                  {"u := BehaviourCreate(go2, 'TXThrowBehaviour', True, False);"
                   "SetBehaviourPropertiesFromParserByHandle(u, q1);",
                   "GetBehaviourKey(u) + ' ' + FloatToStr(GetBehaviourFloatProperty(u, 'Gravity')) + ' ' + "
                   "IntToStr(GetBehaviourIntProperty(u, 'VSpeedSign')) + ' ' + "
                   "GetBehaviourStringProperty(u, 'OnStopEvent') + ' ' + "
                   "BoolToStr(GetBehaviourBoolProperty(u, 'FreeWhenDone'))",
                   "Loaded 33 -1 Stopped False"},
                  // The active node: cleared, then written.
                  {"ParserSelectByHandle(q2); ParserSetValueByKey('Stale', 'x');"
                   "GetBehaviourPropertiesToParser(t);",
                   "'[' + ParserGetValueByKey('Stale') + ']' + ParserGetValueByKey('ClassName')", "[]TXThrowBehaviour"},
                  {"SetBehaviourFloatProperty(u, 'Gravity', 1); SetBehaviourPropertiesFromParser(u);",
                   "FloatToStr(GetBehaviourFloatProperty(u, 'Gravity'))", "33"},
                  // Copies between objects, and an object onto itself.
                  {"BehaviourCreateWithKey(go, 'TXRotationBehaviour', 'Spin', False);"
                   "BaseObjectBehavioursAssign(go, go2);",
                   "IntToStr(GetBaseObjectBehaviourCount(go2)) + ' ' + "
                   "GetBehaviourClassName(GetBaseObjectBehaviourByIndex(go2, 1)) + ' ' + "
                   "GetBehaviourKey(GetBaseObjectBehaviourByKey(go2, 'spin')) + ' ' + "
                   "FloatToStr(GetBehaviourFloatProperty(GetBaseObjectBehaviourByClassName(go2, 'TXThrowBehaviour'), "
                   "'Gravity')) + ' ' + BoolToStr(IsBehaviour(u))",
                   "2 TXRotationBehaviour Spin 33 False"},
                  {"BaseObjectBehavioursAssign(go, go); BaseObjectEffectsAssign(go2, go2);",
                   "IntToStr(GetBaseObjectBehaviourCount(go)) + IntToStr(GetBaseObjectBehaviourCount(go2))", "22"},
              });
  // Both node rows write the same.
  const std::vector<std::string> handles = Lines(
      "ConsoleWriteln(IntToStr(ParserSelectByKey('first'))); ConsoleWriteln(IntToStr(ParserSelectByKey('second')));");
  // The nodes were created by the previous program and are looked up by key in a second one, so
  // they must outlast the program that made them. Both handles are needed before the texts are
  // converted to numbers.
  ASSERT_EQ(handles.size(), 2u);
  TKRTParserStruct* first = scriptapi::ByParserHandle(std::stoi(handles[0]));
  TKRTParserStruct* second = scriptapi::ByParserHandle(std::stoi(handles[1]));
  ASSERT_TRUE(first && second);
  // Proves the text really holds settings, so that the equality below cannot pass on two empty
  // nodes.
  EXPECT_NE(NodeText(first).find("TargetPosition"), std::string::npos) << NodeText(first);
  // By now the second node holds what the active-node row wrote after clearing it, while the first
  // still holds the by-handle row's output. Item t did not change in between, so the two texts
  // must agree.
  EXPECT_EQ(NodeText(first), NodeText(second));
}

// ---------------------------------------------------------------------------
// Managers

class PFXManagerScripts : public BehaviourScripts {
 protected:
  // The manager rows take a manager's name but no collection, so a current one has to exist before
  // a script runs. As a fixture member it is there for the whole test.
  TXPFXCollection collection;  // the current collection while it lives
};

// Names and type names match without regard to case. A name reaches a manager's settings only
// through rows of that manager's present type; other rows answer a default or leave things as they
// are.
TEST_F(PFXManagerScripts, ManagersAreFoundByNameAndActOnlyForTheirOwnType) {
  // GetOrCreatePFXManager answers a position: Sparks gets 0 both times and Smoke, made second,
  // gets 1. An unknown type name turns the manager into pfxNone, while an unknown blending mode or
  // sprite layout is ignored and the earlier value stays. Asking the fire manager Sparks for a
  // Perlin acceleration leaves the three variables at 9, so their sum is 27. Numbers out of range
  // are cut rather than dropped: a texture map size of 99 becomes 9 and -5 particles become 0.
  ExpectSteps(
      "var x, y, z, w: Float; var p: Integer;\n",
      {
          {"", "IntToStr(GetOrCreatePFXManager('Sparks')) + IntToStr(GetOrCreatePFXManager('sparks'))", "00"},
          {"",
           "GetPFXManagerType('Sparks') + '|' + GetPFXManagerType('Missing') + '|' + "
           "BoolToStr(GetPFXManagerExisted('SPARKS'))",
           "pfxNone||True"},
          {"SetPFXManagerType('Sparks', 'PFXFIRE');",
           "BoolToStr(GetPFXFireFXManagerExisted('sparks')) + BoolToStr(GetPFXPerlinPFXManagerExisted('sparks')) + "
           "GetPFXManagerType('Sparks')",
           "TrueFalsepfxFire"},
          {"SetPFXManagerType('Sparks', 'pfxSomethingElse');", "GetPFXManagerType('Sparks')", "pfxNone"},
          {"SetPFXManagerType('Sparks', 'pfxFire'); GetOrCreatePFXManager('Smoke');"
           "SetPFXManagerType('Smoke', 'pfxPerlin');",
           "FloatToStr(GetPFXPerlinPFXManagerParticleSize('Sparks')) + ' ' + "
           "FloatToStr(GetPFXFireFXManagerParticleSize('Smoke')) + ' ' + "
           "IntToStr(GetOrCreatePFXManager('Smoke'))",
           "1 0 1"},
          {"SetPFXPerlinPFXManagerBlendingMode('smoke', 'bmModulate');"
           "SetPFXPerlinPFXManagerBlendingMode('smoke', 'nonsense');",
           "GetPFXPerlinPFXManagerBlendingMode('Smoke')", "bmModulate"},
          {"SetPFXPerlinPFXManagerColorMode('smoke', 'SCMINNER'); "
           "SetPFXPerlinPFXManagerSpritesPerTexture('smoke', 'sptFour');"
           "SetPFXPerlinPFXManagerSpritesPerTexture('smoke', 'sptMany');",
           "GetPFXPerlinPFXManagerColorMode('Smoke') + GetPFXPerlinPFXManagerSpritesPerTexture('Smoke')",
           "scmInnersptFour"},
          // A direction's fourth component is 0 whatever is given.
          {"SetPFXFireFXManagerFireDir('Sparks', 1, 2, 3, 5); GetPFXFireFXManagerFireDir('Sparks', x, y, z, w);",
           "FloatToStr(x) + FloatToStr(y) + FloatToStr(z) + FloatToStr(w)", "1230"},
          {"x := 9; y := 9; z := 9; GetPFXPerlinPFXManagerAcceleration('Sparks', x, y, z);"
           "SetPFXPerlinPFXManagerAcceleration('Smoke', 0, -2, 0);",
           "FloatToStr(x + y + z) + ' ' + FloatToStr(GetPFXPerlinPFXManagerFriction('Smoke'))", "27 1"},
          // Sizes that allocate are cut to the managers' limits.
          {"SetPFXFireFXManagerMaxParticles('Sparks', 2000000000); SetPFXPerlinPFXManagerTexMapSize('Smoke', "
           "99); GetOrCreatePFXManager('Bolt'); SetPFXManagerType('Bolt', 'pfxThor');"
           "SetPFXThorFXManagerMaxPoints('Bolt', 2000000000);",
           "IntToStr(GetPFXFireFXManagerMaxParticles('Sparks')) + ' ' + "
           "IntToStr(GetPFXPerlinPFXManagerTexMapSize('Smoke')) + ' ' + "
           "IntToStr(GetPFXThorFXManagerMaxPoints('Bolt'))",
           std::to_string(kMaxFireParticles) + " 9 " + std::to_string(kMaxThorPoints)},
          {"SetPFXFireFXManagerMaxParticles('Sparks', -5);", "IntToStr(GetPFXFireFXManagerMaxParticles('Sparks'))",
           "0"},
          {"DestroyPFXManager('BOLT');", "BoolToStr(GetPFXManagerExisted('Bolt'))", "False"},
      });
  // The oversized values above must be cut without leaving a refusal in the log.
  EXPECT_EQ(LogText().find("refused"), std::string::npos) << LogText();
}

// The manager is destroyed between saving and loading, so the values read back can only come from
// the node. The new Torch is given no type before the load, which means the type has to travel in
// the node too.
TEST_F(PFXManagerScripts, AManagerSavedToANodeLoadsBackEqual) {
  const std::vector<std::string> lines = Lines(
      "var p: Integer; var r, g, b, a: Float;\n"
      "GetOrCreatePFXManager('Torch'); SetPFXManagerType('Torch', 'pfxFire');"
      "SetPFXFireFXManagerInnerColor('Torch', 1, 0.75, 0.25, 1); SetPFXFireFXManagerFireRadius('Torch', 0.5);"
      "SetPFXFireFXManagerParticleLife('Torch', 2); SetPFXFireFXManagerUseInterval('Torch', False);"
      "SetPFXFireFXManagerMaxParticles('Torch', 500);"
      "p := ParserCreate('saved'); SavePFXManagerToParser('Torch', p); DestroyPFXManager('Torch');"
      "ConsoleWriteln(GetPFXManagerType('Torch') + '|');"
      "GetOrCreatePFXManager('Torch'); LoadPFXManagerFromParser('Torch', p);"
      "GetPFXFireFXManagerInnerColor('Torch', r, g, b, a);"
      "ConsoleWriteln(GetPFXManagerType('Torch') + ' ' + FloatToStr(r) + ' ' + FloatToStr(g) + ' ' + FloatToStr(b) + "
      "' ' + FloatToStr(GetPFXFireFXManagerFireRadius('Torch')) + ' ' + "
      "IntToStr(GetPFXFireFXManagerParticleLife('Torch')) + ' ' + BoolToStr(GetPFXFireFXManagerUseInterval('Torch')) "
      "+ ' ' + IntToStr(GetPFXFireFXManagerMaxParticles('Torch')));"
      "LoadPFXManagerFromParser('Missing', p); LoadPFXManagerFromParser('Torch', 0);"
      "ConsoleWriteln(BoolToStr(GetPFXManagerExisted('Missing')));"
      // A size from a node beyond the manager's limit is not allocated.
      "ParserSetIntValueByKeyByHandle(p, 'MaxParticles', 2000000000); LoadPFXManagerFromParser('Torch', p);"
      "ConsoleWriteln(IntToStr(GetPFXFireFXManagerMaxParticles('Torch')));");
  // One line for each ConsoleWriteln in the program. Going on with fewer would index past the end
  // of the vector.
  ASSERT_EQ(lines.size(), 4u);
  // The node asks for 2000000000 particles, and the manager keeps the 500 it already had.
  EXPECT_EQ(lines[3], "500");
  // A destroyed manager has an empty type name, so only the separator is left.
  EXPECT_EQ(lines[0], "|");
  // The fractions 0.75, 0.25 and 0.5 are exact in binary, so they survive saving and loading and
  // print in short form. Alpha is read into a but not printed.
  EXPECT_EQ(lines[1], "pfxFire 1 0.75 0.25 0.5 2 False 500");
  // Loading into a name that does not exist must not create a manager.
  EXPECT_EQ(lines[2], "False");
}

// Every setting row of a family, called with a missing name and with a
// manager of each other type: setters change nothing, getters answer their
// row's default.
TEST_F(PFXManagerScripts, EverySettingRowDoesNothingForAMissingNameOrAManagerOfAnotherType) {
  // Makes one manager for each type value from 0 to 9, named after its number: m3 has type 3. The
  // loop that picks targets further down uses the same numbering and bound, so the two must change
  // together.
  for (int t = 0; t < 10; ++t) {
    TXPFXItem* item = collection.Add();
    item->SetName("m" + std::to_string(t));
    item->SetPFXType(TXPFXType(t));
  }
  // Writes each manager's complete settings into one string. Comparing two such snapshots reveals
  // a change in a saved setting of whichever manager it hit, without naming the settings here.
  auto saved = [&] {
    std::string text;
    for (int32_t i = 0; i < collection.Count(); ++i) {
      TKRTParserEx doc;
      collection.GetItem(i)->SaveToParserStruct(doc.AddSection());
      TMemoryStream stream;
      doc.SaveToStream(&stream);
      text.append(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
    }
    return text;
  };
  // Must be taken after the ten managers have their types and before the first generated program
  // runs.
  const std::string before = saved();
  // The family a row's name tells (longest names first).
  const std::pair<const char*, TXPFXType> families[] = {
      {"PFXPerlinPFXManager", TXPFXType::pfxPerlin},
      {"PFXFireFXManager", TXPFXType::pfxFire},
      {"PFXThorFXManager", TXPFXType::pfxThor},
      {"PFXTracerFXManager", TXPFXType::pfxTracer},
      {"PFXFountainFXManager", TXPFXType::pfxFountain},
      {"PFXTrailFXManager", TXPFXType::pfxTrail},
      {"PFXAtmosphereFXManager", TXPFXType::pfxAtmosphere},
      {"PFXAnimatedSpriteFXManager", TXPFXType::pfxAnimatedSprite},
      {"PFXSpriteFXManager", TXPFXType::pfxSprite},
  };
  // Counts the rows really exercised, so that the test cannot pass by skipping them all.
  int swept = 0;
  for (const scriptapi::TApiRow& row : scriptapi::PFXManagerRows()) {
    const std::string declaration = row.Declaration;
    const size_t open = declaration.find('(');
    // The name lies between the first space and the opening bracket. For "procedure Foo(" the
    // space is at 9 and the bracket at 13, so 13 - 9 - 1 takes the three letters of Foo.
    const std::string name = declaration.substr(declaration.find(' ') + 1, open - declaration.find(' ') - 1);
    const TXPFXType* family = nullptr;
    for (const auto& [infix, type] : families)
      if (name.find(infix) != std::string::npos) {
        // The binding is a reference into the families array, so this pointer stays valid after
        // the loop. Binding by value would leave it dangling.
        family = &type;
        break;
      }
    // Rows that serve managers of every type, such as GetPFXManagerType, contain none of the
    // family names and are left out.
    if (!family) continue;
    auto* function = static_cast<TDSFunction*>(Host().FindLocalFunction(name));
    // A row in the table that the host cannot find was not registered, and its parameters could
    // not be read.
    ASSERT_NE(function, nullptr) << name;
    // A procedure has no result type and gives the empty string, which later selects the plain
    // call.
    const std::string result = function->ResultType ? LowerCase(function->ResultType->Name) : "";
    // Four variables are enough for rows that return a colour or a four-part vector. A row with
    // more var parameters would need more declared here, or its program would not compile.
    std::string text = "var r: String; var v1, v2, v3, v4: Float;\n";
    std::vector<std::string> targets = {"Missing"};
    // Adds the nine managers whose type differs from the row's family. With the missing name that
    // makes ten calls for each row.
    for (int t = 0; t < 10; ++t)
      if (TXPFXType(t) != *family) targets.push_back("m" + std::to_string(t));
    for (const std::string& target : targets) {
      std::string args = "'" + target + "'";
      int vars = 0;
      // Parameter 0 is the manager's name, already placed in args, so the loop starts at 1.
      for (int i = 1; i < function->ParameterCount(); ++i) {
        TDSVariable* p = function->GetParameter(i);
        if (p->Flags & dsfByRef) {
          ++vars;
          args += ", v" + std::to_string(vars);
          // The sentinel is stored again before each call, because a row that zeroes its variables
          // would otherwise leave 0 behind for the next target. 7.5 is exact in binary, so the
          // later comparison can use plain inequality.
          text += "v" + std::to_string(vars) + " := 7.5;\n";
        } else {
          const std::string type = LowerCase(p->DataType->Name);
          // 'sptFour' is a value the sprite layout setter accepts, so that setter is not stopped
          // merely by an unknown word. The literal 3 serves Integer and Float parameters alike.
          args += type == "string" ? ", 'sptFour'" : type == "boolean" ? ", True" : ", 3";
        }
      }
      // The tag opens a script string and does not close it; each use below adds the rest and the
      // closing quote. For target m3 the script would write the row's name, then "m3 gave True".
      const std::string call = name + "(" + args + ")", tag = "'" + name + " " + target;
      const scriptapi::TApiFailure& f = row.Failure;
      // A line is written only when an answer differs from the row's stated failure result, so a
      // correct row stays silent. Float and Integer results share the last branch and are both
      // compared with IntegerResult.
      if (result.empty())
        text += call + ";\n";
      else if (result == "string")
        text += "r := " + call + "; if r <> '' then ConsoleWriteln(" + tag + " gave ' + r);\n";
      else if (result == "boolean")
        text += "if " + call + " then ConsoleWriteln(" + tag + " gave True');\n";
      else
        text += "if " + call + " <> " + std::to_string(f.IntegerResult) + " then ConsoleWriteln(" + tag +
                " gave a number');\n";
      // The row table states what a failing call does to its var arguments: either they are all
      // set to 0 or they still hold the sentinel.
      const std::string expected = f.Vars == scriptapi::TVarsOnFailure::Zeroed ? "0" : "7.5";
      for (int v = 1; v <= vars; ++v)
        text += "if v" + std::to_string(v) + " <> " + expected + " then ConsoleWriteln(" + tag + " var " +
                std::to_string(v) + "');\n";
    }
    // Without this last line, a program that stopped early would look the same as one that found
    // nothing wrong.
    text += "ConsoleWriteln('end');";
    // Run clears the console first, so this output belongs to the current row alone. Anything
    // before "end" names the row and target that misbehaved.
    EXPECT_EQ(Run(text), "end\r\n") << text;
    ++swept;
  }
  // Adding or removing a row in one of the listed families changes this number, and it has to be
  // updated with the table.
  EXPECT_EQ(swept, 87) << "the Perlin, lightning and fire rows and the type tests";
  // The setters write nothing to the console, so this comparison is what shows that they left all
  // ten managers as they were.
  EXPECT_EQ(saved(), before) << "a setter reached a manager of another type";
}

}  // namespace
}  // namespace engine
