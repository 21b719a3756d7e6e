// The behaviour table and registration, and the shape every behaviour
// class shares: records through a real game object's record, tree nodes,
// and answers to keys a class does not know.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/collections.h"
#include "behaviours/core/behaviourtable.h"
#include "behaviours/decals/decalchildren.h"
#include "behaviours/lifetime/delaydestroy.h"
#include "behaviours/paths/movement.h"
#include "behaviours/physics/inertia.h"
#include "behaviours/turning/rotation.h"
#include "scene/tree/sceneobject.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// Checks the table by fixed rows first, then walks the defined classes, then looks names up while
// registered, after unregistering and once registered again. Registration takes no owner or
// registry argument, so its effect outlasts each call, and the order of these steps matters.
TEST(BehaviourTable, DefinedClassesTakeTheirRowsAndRegisterInTableOrder) {
  // The indices are literal, so a row inserted ahead of 9 or 11 shifts the table and fails here
  // even when every class still works. The texts are compared letter for letter.
  EXPECT_EQ(BehaviourRows[9].ClassName, "TXThrowBehaviour");
  EXPECT_EQ(BehaviourRows[9].Caption, "Physical fall");
  EXPECT_EQ(BehaviourRows[11].Hint, "Rool Behaviour");
  // A new throw behaviour answers as the physical fall it derives from.
  TKRTBaseSceneObject thrower;
  // Creation by name depends on this call. It is made again further down with no unregistering in
  // between, so registering twice has to be harmless.
  RegisterBehaviourTableClasses();
  TKRTBehaviour* thrown = CreateBehaviourByName(thrower, "txthrowbehaviour");
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->Name(), "Physical fall");
  // The refusal crosses class lines: the owner holds no behaviour made under this name, yet the
  // throw derived from it already takes the place.
  EXPECT_EQ(CreateBehaviourByName(thrower, "TXPhysicalFallBehaviour"), nullptr) << "a fall beside a throw";

  // The list does not hang on registration by name: the same reference is walked again after the
  // unregistering below. The check for an empty list matters because every loop over it would
  // otherwise pass without testing anything.
  const std::vector<const TKRTCollectionItemClass*>& classes = BehaviourClassesInOrder();
  ASSERT_FALSE(classes.empty());
  // Starting at -1 lets the first class sit in row 0. The comparison is strict, so rows 3 then 7
  // pass, while 7 then 3, or 3 twice, fail. Gaps are allowed, since a row need not have a defined
  // class.
  int previous = -1;
  for (const TKRTCollectionItemClass* itemClass : classes) {
    const int row = BehaviourRowIndex(itemClass->ClassName());
    // An ASSERT rather than an EXPECT, because the row indexes the table just below: a negative
    // value cast to size_t would read far outside it.
    ASSERT_GT(row, previous) << itemClass->ClassName() << " out of table order";
    previous = row;
    EXPECT_EQ(itemClass->ItemTypeCaption(), BehaviourRows[size_t(row)].Caption);
    EXPECT_EQ(itemClass->ItemTypeHint(), BehaviourRows[size_t(row)].Hint);
    EXPECT_EQ(itemClass->IsSingletonItem(), BehaviourRows[size_t(row)].Singleton);
    EXPECT_TRUE(itemClass->InheritsFrom(TKRTBehaviour::StaticItemClass()));
  }

  // Registered, every class is found by its name in any case; a behaviour
  // made by a lower-case name is of the class and named by its caption.
  RegisterBehaviourTableClasses();
  for (const TKRTCollectionItemClass* itemClass : classes) {
    std::string lower = itemClass->ClassName();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Compares pointers: the lookup must give the very class object that the ordered list holds,
    // not an equal one.
    EXPECT_EQ(FindCollectionItemClass(lower), itemClass) << lower;
  }
  TKRTBaseSceneObject owner;
  TKRTBehaviour* inertia = CreateBehaviourByName(owner, "tkrtbinertia");
  ASSERT_NE(dynamic_cast<TKRTBInertia*>(inertia), nullptr);
  EXPECT_EQ(inertia->Name(), "Simple Inertia");

  // One owner takes one of each singleton class, not a second inertia.
  EXPECT_EQ(CreateBehaviourByName(owner, "TKRTBInertia"), nullptr);
  // CanAdd must foretell what creation does: it says no for the same class that was just refused
  // with a null result.
  EXPECT_FALSE(owner.GetBehaviours().CanAdd(TKRTBInertia::StaticItemClass()));
  for (const char* name : {"TXDecalChildrenBehaviour", "TXDelayDestroyBehaviour", "TXDelayDestroyListBehaviour"})
    EXPECT_NE(CreateBehaviourByName(owner, name), nullptr) << name;
  // One inertia and the three classes of the loop make 4. The refused second inertia must not have
  // left an entry behind.
  EXPECT_EQ(owner.GetBehaviours().Count(), 4);

  // After unregistering nothing is found (and nothing is made) by name.
  UnregisterBehaviourTableClasses();
  for (const TKRTCollectionItemClass* itemClass : classes)
    EXPECT_EQ(FindCollectionItemClass(itemClass->ClassName()), nullptr) << itemClass->ClassName();
  // A fresh owner is needed here. The first one already has a TXDelayDestroyBehaviour, so a null
  // result on it could come from the singleton rule instead of the missing registration.
  TKRTBaseSceneObject other;
  EXPECT_EQ(CreateBehaviourByName(other, "TXDelayDestroyBehaviour"), nullptr);
  // Puts the names back, so that tests running later in the same process do not inherit an empty
  // registration.
  RegisterBehaviourTableClasses();
  EXPECT_NE(FindCollectionItemClass("TXDelayDestroyBehaviour"), nullptr);
}

// A class that is no singleton: an owner takes any number of them beside
// the singletons.
class TManyBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TManyBehaviour, TKRTBehaviour)
  using TKRTBehaviour::TKRTBehaviour;
  // Only the caption is supplied. Nothing here declares the class a singleton, so the test below
  // rests on the inherited answer allowing repeats.
  static std::string ItemTypeCaption() { return "Many"; }
};

// Puts a singleton in first and then three of the free class, to show that neither kind disturbs
// the rule of the other.
TEST(BehaviourTable, ClassesThatAreNoSingletonsAreTakenAnyNumberOfTimes) {
  TKRTBaseSceneObject owner;
  TKRTBehaviours& behaviours = owner.GetBehaviours();
  behaviours.AddNew<TKRTBInertia>();
  for (int i = 0; i < 3; ++i) {
    // The second and third rounds carry the proof: by then the owner already holds one of the
    // class and must still accept more.
    ASSERT_TRUE(behaviours.CanAdd(TManyBehaviour::StaticItemClass()));
    behaviours.AddNew<TManyBehaviour>();
  }
  // One inertia plus three of the free class.
  EXPECT_EQ(behaviours.Count(), 4);
  EXPECT_FALSE(behaviours.CanAdd(TKRTBInertia::StaticItemClass()));
}

// ---------------------------------------------------------------------------
// The shared shape, for every class

struct TClassCase {
  // Used for creation by name, as the trace label of a failure, and in the round trip as the exact
  // ClassName() the copy must report.
  const char* className;
  // Gives the behaviour settings that differ from its defaults.
  std::function<void(TKRTBaseBehaviour&, BehaviourProjectTest&)> configure;
};

// Holds the one table of cases that the three tests below run through, so a class gets all the
// shared checks by a single entry here.
class BehaviourShape : public BehaviourProjectTest {
 protected:
  // Builds the table anew on each call, but the lambdas run only when a test calls configure.
  // Objects they create, such as the Target knights, therefore belong to that round and go when
  // the test frees the player's objects.
  std::vector<TClassCase> Cases() {
    return {
        {"TKRTBInertia",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetBoolProperty("DampingEnabled", false);
           b.SetFloatProperty("Mass", 2.5f);
           b.SetFloatProperty("TurnSpeed", 30);
           b.SetFloatProperty("PitchSpeed", -4);
           b.SetFloatProperty("TranslationDampingLinear", 0.5f);
           b.SetFloatProperty("RotationDampingQuadratic", 0.25f);
           b.SetColorProperty("TranslationSpeed", 1, -2, 3, 0);
         }},
        {"TXDecalChildrenBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetBoolProperty("DoCleanOnDestroy", false);
           // Has to come before the indexed keys: Name[0] and Position[0] address the decal this
           // command adds.
           b.SetStringProperty("AddNewDecal", "Rune");
           b.SetStringProperty("Name[0]", "Mark");
           b.SetVectorProperty("Position[0]", 1, 0.5f, -2);
         }},
        {"TXDelayDestroyBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) { b.SetFloatProperty("Delaytime", 12.5f); }},
        {"TXProgressChildrenBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) { b.SetBoolProperty("FullProgress", false); }},
        {"TXProgressStateMachineBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           // The path is relative to the samples folder, which the fixture makes the working
           // directory. The machine is chosen before the state that is named within it.
           b.SetStringProperty("StateMachineAsDynamic", "data\\scripts\\men.txt");
           b.SetStringProperty("StateName", "Watch");
           b.SetIntProperty("Interval", 250);
           b.SetBoolProperty("Enabled", false);
         }},
        {"TXMiniMapPrimitiveBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetIntProperty("Interval", 100);
           b.SetBoolProperty("AutoDestroy", false);
           b.SetBoolProperty("UseCustomDir", true);
           b.SetVectorProperty("CustomDir", 0, 0, -1);
         }},
        {"TXConditionMachineBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetIntProperty("Interval", 750);
           b.SetBoolProperty("Enabled", false);
           b.SetStringProperty("CondEval[0]", "cbeEvaluateStack");
           b.SetStringProperty("CondComp[0]", "cbcGequal");
           b.SetStringProperty("ValStr[0,1]", "x");
           b.SetStringProperty("CondLogNext[0,0]", "cblOr");
           b.SetFloatProperty("ValFloat[1]", 1.5f);
           b.SetBoolProperty("ValBool[1]", false);
           b.SetFloatProperty("DeltaTime", 0.25f);
         }},
        {"TXRayCastBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetVectorProperty("Axis1WheelLeftPosition", 1, 0.25f, 2);
           b.SetFloatProperty("Axis2WheelRightMax", 0.5f);
           b.SetFloatProperty("Axis1WheelRightStiffness", 4);
         }},
        {"TXPhysicalFallBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetFloatProperty("Speed", 3);
           b.SetFloatProperty("Gravity", 9.5f);
           b.SetIntProperty("VSpeedSign", -1);
           b.SetBoolProperty("Rotate", false);
           b.SetFloatProperty("ProgressDeltaTime", 0.02f);
           b.SetBoolProperty("FreeWhenDone", false);
         }},
        {"TXThrowBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetFloatProperty("HSpeed", 2);
           b.SetFloatProperty("HDeceleration", 0.25f);
           b.SetBoolProperty("Fallen", true);
           b.SetVectorProperty("TargetPosition", 1, 2, 3);
           b.SetStringProperty("OnStopEvent", "Rest");
           b.SetFloatProperty("DecFactor", 0.5f);
           b.SetFloatProperty("EnergyLoss", 0.6f);
         }},
        {"TXTurnObjectBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetFloatProperty("TurnAngle", -45);
           b.SetFloatProperty("TimeInterval", 3);
           b.SetBoolProperty("Enabled", false);
         }},
        {"TXThrowUpBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetVectorProperty("Velocity", 1, 4, 0);
           b.SetVectorProperty("Gravity", 0, -2, 0.5f);
           b.SetFloatProperty("SpeedFactor", 20);
         }},
        {"TKRTMovement",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           // No keys by name: its paths show in its record alone.
           auto& movement = dynamic_cast<TKRTMovement&>(b);
           TKRTMovementPath* path = movement.AddPath();
           path->AddNode()->Speed = 2;
           path->AddNode()->SetX(5);
           movement.AutoStartNextPath = false;
         }},
        {"TXMoveRotateWaveBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetBoolProperty("Enabled", true);
           b.SetBoolProperty("ForceMatrixOnDestroy", false);
           b.SetFloatProperty("TurnAngle", 20);
           b.SetFloatProperty("WavingAmpY", 0.3f);
           b.SetFloatProperty("WaveTimeY", 2);
           b.SetStringProperty("WaveSinCosY", "wscSin");
           b.SetStringProperty("OnStatePathTravelStop", "Halt");
           b.SetStringProperty("MovementPathRotate", "mprAdd");
           b.SetFloatProperty("OffsetTime", 0.5f);
           // AddPath and PathsAddNode are commands written as string keys; the value passed is
           // empty. The path must exist before the Paths keys that follow, since PathsName and its
           // like carry no path index.
           b.SetStringProperty("AddPath", "");
           b.SetStringProperty("PathsName", "Round");
           b.SetStringProperty("PathsPathSplineMode", "lsmLoop");
           b.SetBoolProperty("PathsLooped", true);
           // Three nodes are needed by the keys below, whose index pair is the path, then the
           // node: [0,2] scales the third node of the first path.
           for (int j = 0; j < 3; ++j) b.SetStringProperty("PathsAddNode", "");
           b.SetFloatProperty("PathsNodesX[0,1]", 4);
           b.SetFloatProperty("PathsNodesSpeed[0,0]", 1.5f);
           b.SetFloatProperty("PathsNodesScaleY[0,2]", 2);
           b.SetIntProperty("PathsCurrentNodeIndex", 1);
           // A second path, left without nodes, is added only so that the active index 1 set next
           // names an existing path.
           b.SetStringProperty("AddPath", "");
           b.SetIntProperty("ActivePathIndex", 1);
           b.SetBoolProperty("AutoStartNextPath", false);
         }},
        {"TXDecalTransformBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetFloatProperty("StartTime", 0.5f);
           b.SetVectorProperty("LifeScale", 2, 3, 1);
           b.SetFloatProperty("EndHeight", 0.25f);
           b.SetFloatProperty("LifeTexRoll", 30);
           b.SetFloatProperty("TimeBegin", 4);
           b.SetBoolProperty("Loop", true);
           b.SetBoolProperty("DestroyOnEnd", true);
         }},
        {"TXRotationBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest& t) {
           b.SetStringProperty("Mode", "rbmToPosition");
           // A real object is made because the setters take a script handle. The same one serves
           // as target and as reached object.
           const int32_t target = t.Knight(3, 3, "Target")->ScriptId.Handle();
           b.SetIntProperty("TargetObj", target);
           b.SetIntProperty("ReachedObj", target);
           b.SetStringProperty("ReachedEvent", "Aimed");
           auto& rotation = dynamic_cast<TXRotationBehaviour&>(b);
           rotation.Speed = 0.25f;
           rotation.LeftAngle = 0.5f;
           rotation.TargetPos = {1, 0, -2};
         }},
        {"TXTiltBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetFloatProperty("MaxAngle", 8);
           b.SetFloatProperty("TiltKoef", 0.5f);
           b.SetBoolProperty("ReachHeight", true);
           b.SetFloatProperty("Height", 2);
           b.SetIntProperty("SpeedDir", -1);
           b.SetVectorProperty("LeftBorder", 1, 0, -1);
         }},
        {"TXRollBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest&) {
           b.SetFloatProperty("Radius", 0.5f);
           b.SetVectorProperty("MoveDir", 0, 0, 3);
           b.SetBoolProperty("OverrideTLFAnimation", false);
           b.SetFloatProperty("Angle", 1);
         }},
        {"TXTLFAnimationBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest& t) {
           // The follower's object list stays empty on purpose. An unknown integer key empties
           // that list, as its own test shows, so an object added here would make the unknown-key
           // test below see a changed tree.
           b.SetIntProperty("SetTLFObject", t.Knight(3, 3, "Target")->ScriptId.Handle());
         }},
        {"TXTLFAnimationChildrenBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest& t) {
           b.SetIntProperty("SetTLFObject", t.Knight(3, 3, "Target")->ScriptId.Handle());
         }},
        {"TXDelayDestroyListBehaviour",
         [](TKRTBaseBehaviour& b, BehaviourProjectTest& t) {
           b.SetBoolProperty("CleanOnDestroy", true);
           // Add takes a game object's handle as well as a decal's, and entries keep the order of
           // adding: Delay[0] belongs to the knight and Delay[1] to the decal added after it.
           b.SetIntProperty("Add", t.Knight(3, 3, "Target")->ScriptId.Handle());
           b.SetFloatProperty("Delay[0]", 7);
           TXDecal* decal = t.Decals().AddDecal();
           decal->Name = "Scorch";
           b.SetIntProperty("Add", decal->ScriptId.Handle());
           b.SetFloatProperty("Delay[1]", 3);
         }},
    };
  }
};

// Configures a behaviour on one object, then rebuilds it on two others, once from the object's
// binary record and once from tree text. Both copies are measured against the tree text taken from
// the first.
TEST_F(BehaviourShape, EveryClassRoundTripsThroughAGameObjectRecordAndATreeNode) {
  for (const TClassCase& c : Cases()) {
    SCOPED_TRACE(c.className);
    TXGameObject* a = Knight(1, 1, "A");
    // Must be set before the record is written, or it would hold no behaviours to read back. The
    // reading object gets the same setting.
    StoreBehaviours(*a);
    TKRTBehaviour* behaviour = CreateBehaviourByName(*a, c.className);
    ASSERT_NE(behaviour, nullptr);
    c.configure(*behaviour, *this);
    // A name unlike the caption shows that the record and the tree carry the name, instead of the
    // copy simply getting its class's default again.
    behaviour->SetName("Renamed");
    const std::string tree = TreeText(*behaviour);

    // The game object's record, read into another object of the class.
    TMemoryStream record;
    a->WriteToStream(&record);
    TXGameObject* b = Knight(2, 2, "B");
    StoreBehaviours(*b);
    // Writing leaves the position at the end of the stream, so it is rewound before reading.
    record.SetPosition(0);
    ASSERT_TRUE(b->ReadFromStream(&record));
    // The second object was given no behaviour, so the single one found here came out of the
    // record. It also guards GetItem(0) below.
    ASSERT_EQ(b->GetBehaviours().Count(), 1);
    auto* copy = dynamic_cast<TKRTBaseBehaviour*>(b->GetBehaviours().GetItem(0));
    EXPECT_EQ(copy->ClassName(), std::string(c.className));
    EXPECT_EQ(TreeText(*copy), tree);
    // Not a repeat of the tree comparison: TKRTMovement shows its paths in the record alone, so
    // only this line would notice a lost path.
    EXPECT_EQ(ItemRecord(*copy), ItemRecord(*behaviour));

    // The tree node, read into a new behaviour on a third object.
    TXGameObject* d = Knight(4, 4, "D");
    // (Made first and then read: the creation by name of scripts resets a
    // fall's settings after reading.)
    TTreeDoc doc(tree);
    TKRTBehaviour* fromTree = CreateBehaviourByName(*d, c.className);
    ASSERT_NE(fromTree, nullptr);
    ASSERT_TRUE(fromTree->LoadFromParserStruct(doc.Root()));
    EXPECT_EQ(TreeText(*fromTree), tree);
    EXPECT_EQ(fromTree->Name(), "Renamed");
    // A null node must be refused with false in both directions, without being read or written.
    EXPECT_FALSE(behaviour->LoadFromParserStruct(nullptr));
    EXPECT_FALSE(behaviour->SaveToParserStruct(nullptr));

    // Ends the round for the objects and their behaviours, so the pointers above are dead from
    // here on. Decals need their own clearing, as they belong to the map's manager and the
    // decal-children case turns DoCleanOnDestroy off.
    player->FreeAllGameObjects();
    Decals().ClearDecals();
  }
}

TEST_F(BehaviourShape, ANodeWithOnlyANameChangesOnlyTheName) {
  for (const TClassCase& c : Cases()) {
    SCOPED_TRACE(c.className);
    TXGameObject* a = Knight(1, 1, "A");
    TKRTBehaviour* behaviour = CreateBehaviourByName(*a, c.className);
    ASSERT_NE(behaviour, nullptr);
    // A decal-children node describes the whole list, so one without
    // "Clean" frees the decals, and a move-rotate-wave node its paths:
    // those lists are shown empty here and full in their own tests.
    if (std::string(c.className) != "TXDecalChildrenBehaviour")
      c.configure(*behaviour, *this);
    else
      behaviour->SetBoolProperty("DoCleanOnDestroy", false);
    // Runs after configure, so only the paths go; settings such as TurnAngle 20 stay and are still
    // checked.
    if (std::string(c.className) == "TXMoveRotateWaveBehaviour") behaviour->SetStringProperty("ClearPaths", "");
    // So does a condition machine's node its conditions.
    if (std::string(c.className) == "TXConditionMachineBehaviour") behaviour->SetStringProperty("Clear", "");
    // A progress-state-machine node picks the machine and its sharing
    // itself ("Static" reads False when absent): its own test shows it.
    // A TLF node names its whole list and its TLF object (the owner when
    // none): its own test shows it.
    if (std::string(c.className) == "TXProgressStateMachineBehaviour" ||
        std::string(c.className).starts_with("TXTLFAnimation")) {
      // The skipped cases were already created and configured, so their objects are freed before
      // moving on. No decals are cleared because these cases add none.
      player->FreeAllGameObjects();
      continue;
    }
    const std::string name = behaviour->Name(), before = TreeText(*behaviour);
    TTreeDoc doc("section.begin\n   Name = Only\nsection.end\n");
    ASSERT_TRUE(behaviour->LoadFromParserStruct(doc.Root()));
    EXPECT_EQ(behaviour->Name(), "Only");
    // Equal apart from the name.
    behaviour->SetName(name);
    // The text includes the name, so the old one had to be put back first for whole texts to be
    // comparable.
    EXPECT_EQ(TreeText(*behaviour), before);
    player->FreeAllGameObjects();
    Decals().ClearDecals();
  }
}

// Writes an unknown key through every setter used here and expects the same tree text, then reads
// it through the matching getters and expects a neutral answer.
TEST_F(BehaviourShape, KeysAClassDoesNotKnowAreIgnoredAndAnsweredNeutrally) {
  for (const TClassCase& c : Cases()) {
    SCOPED_TRACE(c.className);
    TKRTBehaviour* behaviour = CreateBehaviourByName(*Knight(1, 1, "A"), c.className);
    ASSERT_NE(behaviour, nullptr);
    c.configure(*behaviour, *this);
    const std::string before = TreeText(*behaviour);
    const char* unknown = "NoSuchKey";
    behaviour->SetBoolProperty(unknown, true);
    behaviour->SetIntProperty(unknown, 5);
    behaviour->SetFloatProperty(unknown, 5);
    behaviour->SetStringProperty(unknown, "x");
    behaviour->SetColorProperty(unknown, 1, 2, 3, 4);
    behaviour->SetVectorProperty(unknown, 1, 2, 3);
    EXPECT_EQ(TreeText(*behaviour), before);

    const bool decalChildren = std::string(c.className) == "TXDecalChildrenBehaviour";
    const bool progressChildren = std::string(c.className) == "TXProgressChildrenBehaviour";
    EXPECT_FALSE(behaviour->GetBoolProperty(unknown));
    // The decal and progress children answer -1 to every integer key they
    // do not know.
    EXPECT_EQ(behaviour->GetIntProperty(unknown), decalChildren || progressChildren ? -1 : 0);
    EXPECT_EQ(behaviour->GetFloatProperty(unknown), 0);
    // The output starts non-empty so that the check proves the getter cleared it; an empty start
    // would pass even if nothing were written.
    std::string text = "stale";
    behaviour->GetStringProperty(unknown, text);
    EXPECT_EQ(text, "");
    // Starting from 7 tells a written zero from an output left alone. The vector outputs below
    // start the same way, which is how the classes that do not touch them are told apart.
    float r = 7, g = 7, b = 7, a = 7;
    behaviour->GetColorProperty(unknown, r, g, b, a);
    EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({0, 0, 0, 0}));
    float x = 7, y = 7, z = 7;
    behaviour->GetVectorProperty(unknown, x, y, z);
    // The decal children and the tilt leave the outputs of an unknown
    // vector key alone.
    const float v = decalChildren || std::string(c.className) == "TXTiltBehaviour" ? 7 : 0;
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({v, v, v}));
    player->FreeAllGameObjects();
    Decals().ClearDecals();
  }
}

}  // namespace
}  // namespace engine::test
