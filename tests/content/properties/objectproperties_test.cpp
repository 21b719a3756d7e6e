// The properties of slots 1-8 read from class-definition sections: which
// keys keep their value when absent and which reset, and what Assign and
// UpdateFrom take over.
#include "content/properties/objectproperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../content_fixture.h"

using namespace engine;
using namespace engine::test;

// ---------------------------------------------------------------------------
// Identity and texts

TEST(MainProperty, AbsentKeysKeepTheirValues) {
  TXMainProperty p(nullptr);
  LoadSection(p, "ClassName = MainProperty\nBaseName = Knight\nPlayerID = 2\nPlayableObject = True");
  // The second section names Priority alone. The three values from the first section must survive
  // it, so a definition can be laid over another one key at a time.
  LoadSection(p, "ClassName = MainProperty\nPriority = 5");
  EXPECT_EQ(p.BaseName, "Knight");
  EXPECT_EQ(p.PlayerID, 2);
  EXPECT_TRUE(p.PlayableObject);
  EXPECT_EQ(p.Priority, 5);
  // Neither section has an Enabled key, so the property keeps the False it was built with.
  EXPECT_FALSE(p.Enabled);
}

TEST(MainProperty, UpdateFromNeverTakesTheRaceOrTheOwnerPlayer) {
  TXMainProperty source(nullptr);
  LoadSection(source,
              "CustomName = Hero\nRaceName = Elves\nBaseName = Archer\nPlayerID = 3\nPlayerName = Blue\n"
              "Priority = 9\nPlayableObject = True\nStaticObject = True\nTargetObject = True");
  TXMainProperty p(nullptr);
  // The race and owner are set to values that differ from the source's, so taking over any of them
  // would be seen.
  p.RaceName = "Men";
  p.PlayerID = 1;
  p.PlayerName = "Red";
  ASSERT_TRUE(p.UpdateFrom(&source));
  EXPECT_EQ(p.CustomName, "Hero");
  EXPECT_EQ(p.BaseName, "Archer");
  EXPECT_EQ(p.Priority, 9);
  EXPECT_TRUE(p.PlayableObject);
  EXPECT_TRUE(p.TargetObject);
  EXPECT_EQ(p.RaceName, "Men");
  EXPECT_EQ(p.PlayerID, 1);
  EXPECT_EQ(p.PlayerName, "Red");
  // StaticObject is left alone too, although the source has it True and the other two object flags
  // are taken.
  EXPECT_FALSE(p.StaticObject);

  // Refusals: nil, itself, another class, a static property.
  TXDebugProperty debug(nullptr);
  EXPECT_FALSE(p.UpdateFrom(nullptr));
  EXPECT_FALSE(p.UpdateFrom(&p));
  EXPECT_FALSE(p.UpdateFrom(&debug));
  p.Static = true;
  // The source is changed first. Without that, an update that slipped through would write the same
  // Archer again and go unnoticed.
  source.BaseName = "Other";
  EXPECT_FALSE(p.UpdateFrom(&source));
  EXPECT_EQ(p.BaseName, "Archer");
}

TEST(StringProperty, TagAndTextsResetWhenAbsentAndClassificationIgnoresCase) {
  TXStringProperty p(nullptr);
  LoadSection(p,
              "ClassName = StringProperty\nCategorieName = Infantry\nStringTag = 12\n"
              "Description[*] = First line\nDescription[*] = Second line\n"
              "Classification[*] = Kind=x y\nClassification[*] = Armour=heavy=plate");
  EXPECT_EQ(p.StringTag, 12);
  EXPECT_EQ(p.Description(), "First line\r\nSecond line\r\n");
  EXPECT_EQ(p.Classification().Values("kind"), "x y");
  // The value starts after the first '=', so further ones belong to it: "Armour=heavy=plate" gives
  // "heavy=plate".
  EXPECT_EQ(p.Classification().Values("ARMOUR"), "heavy=plate");

  LoadSection(p, "ClassName = StringProperty\nStringTag = many");
  // A tag that is no number gives 0 and does not keep the 12 from the load before.
  EXPECT_EQ(p.StringTag, 0);
  // The tag is set to 4 again so that the 0 after the next load can come only from the missing
  // key.
  LoadSection(p, "ClassName = StringProperty\nStringTag = 4");
  LoadSection(p, "ClassName = StringProperty");
  EXPECT_EQ(p.StringTag, 0);
  EXPECT_EQ(p.Description(), "");
  EXPECT_EQ(p.Classification().Count(), 0);
  // CategorieName was missing from the last three sections and still holds its first value, unlike
  // the tag and the two texts beside it.
  EXPECT_EQ(p.CategorieName, "Infantry");
}

TEST(StringProperty, PerObjectCopyCarriesTheTagThatUpdateFromLeaves) {
  TXProperties cls;
  TXStringProperty* s = cls.StringProperty();
  s->Enabled = true;
  s->StringTag = 7;
  s->EditClassification().Add("Kind=x");
  // The object is built from the class while the property is enabled and filled, so it gets a copy
  // with the tag, at an address of its own.
  TXProperties obj(&cls);
  EXPECT_NE(obj.StringProperty(), s);
  EXPECT_EQ(obj.StringProperty()->StringTag, 7);

  TXStringProperty other(nullptr);
  other.StringTag = 99;
  other.CategorieName = "Cavalry";
  ASSERT_TRUE(obj.StringProperty()->UpdateFrom(&other));
  // UpdateFrom takes the category but leaves the tag, so the object keeps the 7 it got from its
  // class and not the 99.
  EXPECT_EQ(obj.StringProperty()->StringTag, 7);
  EXPECT_EQ(obj.StringProperty()->CategorieName, "Cavalry");
  // An empty list in the source counts as a value: it replaces "Kind=x" in the object. The class
  // keeps its entry.
  EXPECT_EQ(obj.StringProperty()->Classification().Count(), 0);
  EXPECT_EQ(s->Classification().Count(), 1);
}

// A per-object copy shares the class's texts: a change on either side
// reaches only that side. A list with options other than the defaults is
// copied as Assign copies it (items only).
TEST(StringProperty, CopiesShareTheTextsUntilOneSideChangesThem) {
  TXProperties cls;
  TXStringProperty* s = cls.StringProperty();
  s->Enabled = true;
  s->SetDescription("About\r\n");
  s->EditClassification().Add("Kind=x");
  // Two objects are built so that one can be changed while the other is left alone and shows
  // whether anything leaked into it.
  TXProperties first(&cls), second(&cls);
  TXStringProperty* a = first.StringProperty();
  TXStringProperty* b = second.StringProperty();
  EXPECT_EQ(a->Description(), "About\r\n");
  EXPECT_EQ(a->Classification().Values("KIND"), "x");

  a->EditClassification().Add("Armour=plate");
  // The class changes after the first object has already split off. The second object still shares
  // the old text at this point, so the class must get its own list before it writes.
  s->EditClassification().SetValue("Kind", "y");
  s->SetDescription("");
  EXPECT_EQ(a->Classification().Count(), 2);
  EXPECT_EQ(a->Classification().Values("kind"), "x");
  EXPECT_EQ(b->Classification().Count(), 1);
  // The second object was never edited, yet it must keep "x", the value from the time it was
  // copied.
  EXPECT_EQ(b->Classification().Values("kind"), "x");
  EXPECT_EQ(s->Classification().Values("kind"), "y");
  EXPECT_EQ(a->Description(), "About\r\n");
  EXPECT_EQ(s->Description(), "");

  TXStringProperty sorted(nullptr);
  sorted.EditClassification().SetSorted(true);
  sorted.EditClassification().Add("b=2");
  sorted.EditClassification().Add("a=1");
  TXStringProperty copy(nullptr);
  copy.Assign(&sorted);
  // The items arrive in sorted order, but the sorting itself is not copied. "0=0" therefore goes
  // to the end, at index 2; a sorted list would place it first.
  EXPECT_FALSE(copy.Classification().Sorted());
  ASSERT_EQ(copy.Classification().Count(), 2);
  EXPECT_EQ(copy.Classification()[0], "a=1");
  copy.EditClassification().Add("0=0");
  EXPECT_EQ(copy.Classification()[2], "0=0");
  EXPECT_EQ(sorted.Classification().Count(), 2);
}

TEST(DesignAndDebugProperties, KeysArePresentOnly) {
  TXDesignProperty design(nullptr);
  LoadSection(design, "VisibleAtDesignTime = True\nDesignPriority = 4");
  // VisibleAtDesignTime is missing here and stays True, while DesignPriority goes from 4 to 6.
  LoadSection(design, "DesignPriority = 6");
  EXPECT_TRUE(design.VisibleAtDesignTime);
  EXPECT_EQ(design.DesignPriority, 6);
  TXDebugProperty debug(nullptr);
  LoadSection(debug, "DebugShowAxes = True\nEnabled = True");
  // A boolean key accepts "1" as True. The two values from the section before are kept.
  LoadSection(debug, "DebugShowBoundingBox = 1");
  EXPECT_TRUE(debug.DebugShowAxes);
  EXPECT_TRUE(debug.DebugShowBoundingBox);
  EXPECT_TRUE(debug.Enabled);
}

// ---------------------------------------------------------------------------
// Collision mask

TEST(CollisionMaskProperty, MaskRowsComeFromTheChildrenInOrder) {
  TXCollisionMaskProperty p(nullptr);
  LoadSection(p, "Mask[0] = 0110\nMask[1] = 1111");
  ASSERT_EQ(p.Mask.Height(), 2);
  ASSERT_EQ(p.Mask.Width(), 4);
  const char* expected[] = {"0110", "1111"};
  // The digit characters are turned into cell values by subtracting '0', so a string such as
  // "0110" can serve as the expected row.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(p.Mask.Get(r, c), expected[r][c] - '0') << r << "," << c;

  // The first row fixes the width: a longer row is cut, a shorter one
  // leaves its missing cells free; names are not used, any other
  // character is free.
  LoadSection(p, "Mask[7] = 101\nMask[3] = 11111\nMask[0] = 1\nMask[x] = 1a1");
  // The rows keep the order of the text: Mask[7] is row 0 and gives the width 3. "11111" is cut to
  // 111, "1" is filled up to 100, and the 'a' in "1a1" becomes 0.
  ASSERT_EQ(p.Mask.Height(), 4);
  ASSERT_EQ(p.Mask.Width(), 3);
  const char* rows[] = {"101", "111", "100", "101"};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p.Mask.Get(r, c), rows[r][c] - '0') << r << "," << c;
}

TEST(CollisionMaskProperty, ALaterSectionEmptiesMaskSetsAndListsButKeepsNumbersAndOptions) {
  TXCollisionMaskProperty p(nullptr);
  LoadSection(p,
              "Priority = 40\nScaleFactor = 1.5\nMask[0] = 11\n"
              "TransformMaskOptions.tmoScale = True\nTransformMaskOptions.tmoIntervalRotate = True\n"
              "LayerOptions.cloTerrain = True\nLayerOptions.cloWater = False\nLayerOptions.cloLava = True\n"
              "Options.COTEST = True\nChildrenOptions.coWrite = True\n"
              "TestPriorityOption = ctpoGreater\nTestTypeOption = cttoPriority\n"
              "TestBaseNameUnitList[*] = Knight");
  EXPECT_TRUE(p.TransformMaskOptions.Contains(TXCollisionTransformMaskOption::tmoScale));
  EXPECT_TRUE(p.TransformMaskOptions.Contains(TXCollisionTransformMaskOption::tmoIntervalRotate));
  // The whole bit set is compared, so cloTerrain has to be the one bit in it. cloWater is set to
  // False, and cloLava adds no bit although it is set to True.
  EXPECT_EQ(p.LayerOptions.Bits, 1u << unsigned(TXCollisionLayerOption::cloTerrain));
  // The key was written COTEST, so option names are matched without regard to case.
  EXPECT_TRUE(p.Options.Contains(TXCollisionOption::coTest));
  EXPECT_TRUE(p.ChildrenOptions.Contains(TXCollisionOption::coWrite));
  EXPECT_EQ(p.TestPriorityOption, TXCollisionTestPriorityOption::ctpoGreater);
  EXPECT_EQ(p.TestBaseNameUnitList.Count(), 1);

  // The value is one the option does not have. It must leave the earlier ctpoGreater in place and
  // not fall back to a default.
  LoadSection(p, "ClassName = CollisionMaskProperty\nTestPriorityOption = ctpoSometimes");
  // Mask, option sets and lists are rebuilt from the keys of the new section, so missing keys
  // leave them empty. Numbers and single-choice options are changed by a valid key alone. Code
  // that loads a section over an older one has to expect both.
  EXPECT_EQ(p.Mask.Height(), 0);
  EXPECT_EQ(p.Mask.Width(), 0);
  EXPECT_TRUE(p.TransformMaskOptions.Empty());
  EXPECT_TRUE(p.LayerOptions.Empty());
  EXPECT_TRUE(p.Options.Empty());
  EXPECT_TRUE(p.ChildrenOptions.Empty());
  EXPECT_EQ(p.TestBaseNameUnitList.Count(), 0);
  // Plain numbers keep their values when the key is missing, as do the two test options below.
  EXPECT_EQ(p.Priority, 40);
  EXPECT_EQ(p.ScaleFactor, 1.5f);
  EXPECT_EQ(p.TestPriorityOption, TXCollisionTestPriorityOption::ctpoGreater);
  EXPECT_EQ(p.TestTypeOption, TXCollisionTestTypeOption::cttoPriority);
}

TEST(CollisionMaskProperty, BinaryFormDropsOnlyIntervalRotate) {
  TXCollisionMaskProperty p(nullptr);
  LoadSection(p,
              "Enabled = True\nPriority = 3\nNullPriority = 5\nRotate = 90\nScaleFactor = 2\n"
              "Mask[0] = 010\nMask[1] = 111\n"
              "TransformMaskOptions.tmoRotate = True\nTransformMaskOptions.tmoIntervalRotate = True\n"
              "TransformChildrenMaskOptions.tmoScale = True\nTransformChildrenMaskOptions.tmoIntervalRotate = True\n"
              "LayerOptions.cloSky = True\nOptions.coWrite = True\nChildrenOptions.coTest = True\n"
              "TestTypeOption = cttoBaseNameUnit\nTestPriorityOption = ctpoNotEqual\n"
              "TestClassificationUnitOption = ctuoNeverWithList\nTestClassificationUnitList[*] = Kind=x\n"
              "TestBaseNameUnitOption = ctuoAlwaysWithList\nTestBaseNameUnitList[*] = Knight\n"
              "TestBaseNameUnitList[*] = Archer");
  TXCollisionMaskProperty q(nullptr);
  ReadRecord(q, RecordBytes(p));
  // The record was written with the flag still set. Taking it out of p afterwards states the one
  // expected loss, and the text comparison below then covers all the other saved keys.
  p.TransformMaskOptions.Exclude(TXCollisionTransformMaskOption::tmoIntervalRotate);
  p.TransformChildrenMaskOptions.Exclude(TXCollisionTransformMaskOption::tmoIntervalRotate);
  EXPECT_EQ(SectionText(q), SectionText(p));
  EXPECT_TRUE(q.TransformMaskOptions.Contains(TXCollisionTransformMaskOption::tmoRotate));
  EXPECT_EQ(q.Mask.Get(1, 2), 1);
}

TEST(CollisionMaskProperty, CopiesTakeTheMaskByValue) {
  TXCollisionMaskProperty cls(nullptr);
  LoadSection(cls, "Mask[0] = 11\nOptions.coTest = True\nTestBaseNameUnitList[*] = Knight");
  TXCollisionMaskProperty copy(nullptr);
  copy.Assign(&cls);
  // Both the grid and the name list of the copy are changed, since each could be shared with the
  // source by mistake.
  copy.Mask.SetCell(0, 0, 0);
  copy.TestBaseNameUnitList.Add("Archer");
  EXPECT_EQ(cls.Mask.Get(0, 0), 1);
  EXPECT_EQ(cls.TestBaseNameUnitList.Count(), 1);
  // The update undoes both changes: cell 0,0 is 1 again and Archer is gone, so lists are replaced
  // and not joined.
  EXPECT_TRUE(copy.UpdateFrom(&cls));
  EXPECT_EQ(SectionText(copy), SectionText(cls));
}

// ---------------------------------------------------------------------------
// Collision mesh

TEST(CollisionMeshProperty, ASectionWithOnlyClassNameResetsEveryFieldToItsDefault) {
  TXCollisionMeshProperty p(nullptr);
  LoadSection(p,
              "Enabled = True\nDetection = True\nCIMovable = False\nCIIntersectRadius = 1\nUncollideDelta = 2\n"
              "CIMaxCollideCounter = 9\nCustomBoundingAABBMin.X = 3\nCustomBoundingAABBMax.Z = 3\n"
              "BoundingMode = cbmSphere\nCollidedStateName = Hit\nBVTestShpereRadius = 4");
  EXPECT_FALSE(p.CIMovable);
  EXPECT_EQ(p.BVTestShpereRadius, 4.0f);
  LoadSection(p, "ClassName = CollisionMeshProperty");
  // Comparing with a new property through the saved text covers the saved fields at once,
  // including those the test does not name.
  TXCollisionMeshProperty fresh(nullptr);
  fresh.Enabled = true;  // "Enabled" keeps its value when absent
  EXPECT_EQ(SectionText(p), SectionText(fresh));
  EXPECT_TRUE(p.CIMovable);
  // The defaults are also checked as numbers. The comparison above would still pass if a default
  // changed, since both sides would change with it.
  EXPECT_EQ(p.CIIntersectRadius, 0.08f);
  EXPECT_EQ(p.UncollideDelta, 0.05f);
  EXPECT_EQ(p.CIMaxCollideCounter, 4);
  EXPECT_EQ(p.CustomBoundingAABBMin.x, -0.5f);
  EXPECT_EQ(p.CustomBoundingAABBMax.z, 0.5f);
}

TEST(CollisionMeshProperty, VectorsAndBoundingModesFromPartialKeys) {
  TXCollisionMeshProperty p(nullptr);
  LoadSection(p, "CustomBoundingAABBMin.X = 2\nBoundingMode = cbmsphere\nBoundingSpace = CBSABS");
  // One coordinate key is enough to replace the whole vector, and its missing coordinates become
  // 0, not the default -0.5. The Max vector has no key at all and takes its default of 0.5.
  EXPECT_EQ(p.CustomBoundingAABBMin.x, 2.0f);
  EXPECT_EQ(p.CustomBoundingAABBMin.y, 0.0f);
  EXPECT_EQ(p.CustomBoundingAABBMin.z, 0.0f);
  EXPECT_EQ(p.CustomBoundingAABBMax.y, 0.5f);
  EXPECT_EQ(p.BoundingMode, TXCollisionBoundingMode::cbmSphere);
  EXPECT_EQ(p.BoundingSpace, TXCollisionBoundingSpace::cbsAbs);
  LoadSection(p, "BoundingMode = cbmCapsule");
  // An unknown mode gives cbmAABB and does not keep the cbmSphere from the load before. The mask
  // property treats unknown option names the other way round.
  EXPECT_EQ(p.BoundingMode, TXCollisionBoundingMode::cbmAABB);
}

TEST(CollisionMeshProperty, TheSphereRadiusKeyKeepsItsSpelling) {
  TXCollisionMeshProperty p(nullptr);
  LoadSection(p, "BVTestSphereRadius = 3");
  // The key with the usual spelling is not known, so the radius stays 0. Existing definition files
  // depend on the other spelling, both for loading and for saving.
  EXPECT_EQ(p.BVTestShpereRadius, 0.0f);
  LoadSection(p, "BVTestShpereRadius = 3");
  EXPECT_EQ(p.BVTestShpereRadius, 3.0f);
  EXPECT_NE(SectionText(p).find("BVTestShpereRadius = 3"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Actor and materials

TEST(ActorProperty, UseableMeshesAndThePositionFlag) {
  TXActorProperty p(nullptr);
  LoadSection(p,
              "LODActorName = knight.lod\nUseParentTLFToPosition = True\n"
              "UseableMeshes[7] = True\nUseableMeshes[a] = False\nUseableMeshes[0] = True");
  // The flags follow the order of the text and the names in the brackets are not used: "7" is flag
  // 0, "a" is flag 1 and "0" is flag 2.
  ASSERT_EQ(p.CountUseableMeshes(), 3);
  EXPECT_TRUE(p.GetUseableMesh(0));
  EXPECT_FALSE(p.GetUseableMesh(1));
  EXPECT_TRUE(p.GetUseableMesh(2));
  // Index 3 is just past the end. Reading outside the range gives False, so callers need no range
  // check of their own.
  EXPECT_FALSE(p.GetUseableMesh(3));
  EXPECT_FALSE(p.GetUseableMesh(-1));
  EXPECT_TRUE(p.UseParentTLFToPosition);

  LoadSection(p, "DefaultMeshName = body");
  // The position flag and the mesh flags reset when their keys are missing, while LODActorName
  // keeps its value.
  EXPECT_FALSE(p.UseParentTLFToPosition);
  EXPECT_EQ(p.CountUseableMeshes(), 0);
  EXPECT_EQ(p.LODActorName, "knight.lod");

  p.SetUseableMesh(5, true);
  p.SetUseableMesh(-2, true);
  // Setting flag 5 on an empty list grows it to six entries, with the five before it False. The
  // negative index is ignored and does not change the count.
  EXPECT_EQ(p.CountUseableMeshes(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.GetUseableMesh(i), i == 5) << i;
  p.SetCountUseableMeshes(2);
  EXPECT_EQ(p.CountUseableMeshes(), 2);
}

TEST(ActorProperty, CopiesLeaveThePositionFlagAlone) {
  TXActorProperty source(nullptr);
  LoadSection(source, "LODActorName = a\nRandomMeshName = True\nUseParentTLFToPosition = True\nUseableMeshes[*] = 1");
  TXActorProperty copy(nullptr);
  copy.Assign(&source);
  EXPECT_EQ(copy.LODActorName, "a");
  EXPECT_TRUE(copy.RandomMeshName);
  EXPECT_EQ(copy.CountUseableMeshes(), 1);
  // The flag is True in the source and must stay False in the copy, although the other values are
  // taken over by the same Assign.
  EXPECT_FALSE(copy.UseParentTLFToPosition);
}

// Past the 64 flags kept in place: setting, shrinking (entries past the
// count read False when it grows again), the binary form and copies.
TEST(ActorProperty, UseableMeshesPastTheFirstSixtyFour) {
  TXActorProperty p(nullptr);
  // The indexes lie on both sides of the place where the storage changes: 63 is the last flag kept
  // in place and 64 the first one beyond. Setting 100 makes the count 101.
  for (int i : {0, 63, 64, 100}) p.SetUseableMesh(i, true);
  ASSERT_EQ(p.CountUseableMeshes(), 101);
  auto useable = [](const TXActorProperty& a) {
    std::vector<int> set;
    // The loop runs from -1 up to the count itself, one step outside the range at each end, so a
    // wrong True there would appear in the result.
    for (int i = -1; i <= a.CountUseableMeshes(); ++i)
      if (a.GetUseableMesh(i)) set.push_back(i);
    return set;
  };
  EXPECT_EQ(useable(p), (std::vector<int>{0, 63, 64, 100}));

  TMemoryStream stream;
  p.WriteToStream(&stream);
  stream.SetPosition(0);
  TXActorProperty read(nullptr);
  // The target starts with a flag the stream does not have. It must be gone after reading, so the
  // read has to clear old flags as well as set new ones.
  read.SetUseableMesh(3, true);
  read.ReadFromStream(&stream);
  EXPECT_EQ(read.CountUseableMeshes(), 101);
  EXPECT_EQ(useable(read), useable(p));
  TXActorProperty copy(nullptr);
  copy.Assign(&p);
  EXPECT_EQ(useable(copy), useable(p));

  // Shrinking to 65 still keeps index 64, 64 drops it and 63 drops 63 as well. Growing back must
  // not bring any of them to life, so shrinking has to clear the flags it cuts off and not just
  // lower the count.
  const struct {
    int shrinkTo, growTo;
    std::vector<int> left;
  } cases[] = {{101, 101, {0, 63, 64, 100}},
               {65, 101, {0, 63, 64}},
               {64, 101, {0, 63}},
               {63, 101, {0}},
               {1, 70, {0}},
               {0, 3, {}}};
  for (const auto& c : cases) {
    TXActorProperty a(nullptr);
    a.Assign(&p);
    a.SetCountUseableMeshes(c.shrinkTo);
    a.SetCountUseableMeshes(c.growTo);
    EXPECT_EQ(a.CountUseableMeshes(), c.growTo) << c.shrinkTo;
    EXPECT_EQ(useable(a), c.left) << c.shrinkTo;
  }
  // One flag past the first 64 and one among them are cleared, since the two are stored in
  // different places. The neighbours 63 and 100 must stay set.
  p.SetUseableMesh(64, false);
  p.SetUseableMesh(0, false);
  EXPECT_EQ(useable(p), (std::vector<int>{63, 100}));
}

TEST(MaterialProperty, MeshElementsLoadReplaceAndGrow) {
  TXProperties def;
  TXMaterialProperty& p = *def.MaterialProperty();
  LoadSection(p,
              "Enabled = True\n"
              "Mesh[0].DefaultMaterialName = steel\nMesh[0].UseableMaterials[*] = steel\n"
              "Mesh[0].UseableMaterials[*] = bronze\nMesh[0].UseableWinterMaterials[*] = frost\n"
              "Mesh[1].Enabled = True\nMesh[1].RandomMaterialName = True");
  ASSERT_EQ(p.MeshMaterialsCount(), 2);
  TXMeshMaterialProperty* first = p.GetMeshMaterial(0);
  EXPECT_EQ(first->DefaultMaterialName, "steel");
  EXPECT_EQ(first->UseableMaterials->Count(), 2);
  EXPECT_EQ(first->UseableWinterMaterials->Strings(0), "frost");
  // The elements point to the owner of the property they were loaded into, so code that starts
  // from a mesh element can reach the whole set of properties.
  EXPECT_EQ(first->OwnerProperties(), &def);
  EXPECT_TRUE(p.GetMeshMaterial(1)->Enabled);
  // An index outside the range gives null, on either side, so the result has to be checked before
  // use.
  EXPECT_EQ(p.GetMeshMaterial(-1), nullptr);
  EXPECT_EQ(p.GetMeshMaterial(2), nullptr);

  // The pointer is kept to check later that growing leaves this element at the same address.
  TXMeshMaterialProperty* second = p.GetMeshMaterial(1);
  p.SetMeshMaterialsCount(1);
  // A smaller count is ignored: asking for 1 leaves both elements. SetMeshMaterialsCount only
  // grows the list, and loading or assigning is what can make it smaller.
  EXPECT_EQ(p.MeshMaterialsCount(), 2);
  p.SetMeshMaterialsCount(5);
  EXPECT_EQ(p.MeshMaterialsCount(), 5);
  EXPECT_EQ(p.GetMeshMaterial(4)->DefaultMaterialName, "");
  // Growing keeps the elements where they were.
  EXPECT_EQ(p.GetMeshMaterial(0), first);
  EXPECT_EQ(p.GetMeshMaterial(1), second);
  p.SetMeshMaterialsCount(3);
  EXPECT_EQ(p.MeshMaterialsCount(), 5);
  p.SetMeshMaterialsCount(7);
  EXPECT_EQ(p.MeshMaterialsCount(), 7);

  LoadSection(p, "Enabled = True");
  // Loading replaces the elements; a section without Mesh entries leaves none, and pointers taken
  // before the load must not be used any more.
  EXPECT_EQ(p.MeshMaterialsCount(), 0);
}

TEST(MaterialProperty, AssignCopiesElementFlagsAndUpdateFromLeavesThemAtDefaults) {
  TXMaterialProperty source(nullptr);
  LoadSection(source,
              "Mesh[0].Enabled = True\nMesh[0].Static = True\nMesh[0].DefaultMaterialName = oak\n"
              "Mesh[1].Enabled = True\nMesh[1].DefaultMaterialName = ash\nMesh[2].DefaultMaterialName = elm");
  // Collects the material names by element, so one comparison covers both the number of elements
  // and their order.
  const auto names = [](const TXMaterialProperty& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.MeshMaterialsCount(); ++i) out.push_back(m.GetMeshMaterial(i)->DefaultMaterialName);
    return out;
  };
  const std::vector<std::string> inOrder{"oak", "ash", "elm"};
  TXProperties def;
  TXMaterialProperty& p = *def.MaterialProperty();
  p.Assign(&source);
  EXPECT_EQ(names(p), inOrder);
  EXPECT_TRUE(p.GetMeshMaterial(0)->Enabled);
  EXPECT_TRUE(p.GetMeshMaterial(1)->Enabled);
  EXPECT_FALSE(p.GetMeshMaterial(2)->Enabled);
  // The elements belong to the property they were copied into. The source has no owner, so a
  // copied owner would be null here.
  EXPECT_EQ(p.GetMeshMaterial(0)->OwnerProperties(), &def);
  EXPECT_EQ(p.GetMeshMaterial(2)->OwnerProperties(), &def);
  source.GetMeshMaterial(0)->DefaultMaterialName = "pine";
  // The source changed after the copy; the element still says "oak", so elements are copied and
  // not shared.
  EXPECT_EQ(p.GetMeshMaterial(0)->DefaultMaterialName, "oak");

  // The binary form gives the elements back in their order.
  TMemoryStream stream;
  p.WriteToStream(&stream);
  stream.SetPosition(0);
  TXMaterialProperty read(nullptr);
  read.ReadFromStream(&stream);
  EXPECT_EQ(names(read), inOrder);
  EXPECT_TRUE(read.GetMeshMaterial(1)->Enabled);

  ASSERT_TRUE(p.UpdateFrom(&source));
  // The "pine" set in the source above arrives now, which shows that UpdateFrom really copied the
  // elements.
  EXPECT_EQ(names(p), (std::vector<std::string>{"pine", "ash", "elm"}));
  // Both flags were True before the update and are True in the source, yet they end up False.
  // After UpdateFrom an element has to be enabled again by whoever needs it.
  EXPECT_FALSE(p.GetMeshMaterial(0)->Enabled);
  EXPECT_FALSE(p.GetMeshMaterial(0)->Static);
  EXPECT_FALSE(p.GetMeshMaterial(1)->Enabled);

  // Assigning the property to itself must keep the three elements, so it cannot remove the old
  // ones before it has read the source.
  p.Assign(&p);
  EXPECT_EQ(p.MeshMaterialsCount(), 3);
  TXMaterialProperty none(nullptr);
  p.Assign(&none);
  // An empty source removes the elements that were there, in contrast to SetMeshMaterialsCount
  // with a smaller number.
  EXPECT_EQ(p.MeshMaterialsCount(), 0);
  EXPECT_EQ(p.GetMeshMaterial(0), nullptr);
}

// Each list of a mesh element is shared by the per-object copies until one
// side changes it; a change on either side reaches only that side.
TEST(MaterialProperty, ElementCopiesShareTheirListsUntilOneSideChangesThem) {
  // The table holds pointers to members, so one test body runs over all five lists and the trace
  // names the list that failed. A new list of this kind needs a row here.
  const struct {
    const char* name;
    TXSharedStrings TXMeshMaterialProperty::*list;
  } lists[] = {{"useable", &TXMeshMaterialProperty::UseableMaterials},
               {"summer", &TXMeshMaterialProperty::UseableSummerMaterials},
               {"autumn", &TXMeshMaterialProperty::UseableAutumnMaterials},
               {"winter", &TXMeshMaterialProperty::UseableWinterMaterials},
               {"spring", &TXMeshMaterialProperty::UseableSpringMaterials}};
  const auto text = [](const TXSharedStrings& list) { return list->Text(); };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.name);
    TXProperties cls;
    cls.MaterialProperty()->Enabled = true;
    // The element must exist before the objects are built, since they take their copies from the
    // class at that moment.
    cls.MaterialProperty()->SetMeshMaterialsCount(1);
    TXMeshMaterialProperty& own = *cls.MaterialProperty()->GetMeshMaterial(0);
    (own.*c.list).Edit().Add("oak");
    TXProperties first(&cls), second(&cls);
    TXMeshMaterialProperty& a = *first.MaterialProperty()->GetMeshMaterial(0);
    TXMeshMaterialProperty& b = *second.MaterialProperty()->GetMeshMaterial(0);
    EXPECT_EQ(text(a.*c.list), "oak\r\n");

    (a.*c.list).Edit().Add("ash");
    (own.*c.list).Edit().SetString(0, "elm");
    // One object and the class have both written by now. Each sees its own change alone, and the
    // second object, which wrote nothing, still reads the text it was built with.
    EXPECT_EQ(text(a.*c.list), "oak\r\nash\r\n");
    EXPECT_EQ(text(b.*c.list), "oak\r\n");
    EXPECT_EQ(text(own.*c.list), "elm\r\n");
    b.Assign(&a);
    (a.*c.list).Edit().Clear();
    // The assignment joined b to the list of a. Clearing a afterwards must give a list of its own
    // to a, and b keeps both entries.
    EXPECT_EQ(text(b.*c.list), "oak\r\nash\r\n");
  }
}
