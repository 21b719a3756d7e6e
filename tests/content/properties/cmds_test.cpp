// Object commands: the command section with its default command and target
// lists (in both file layouts), lookups by name, merging the commands of
// several classes, and which targets a command accepts.
#include "content/properties/cmds.h"

#include <gtest/gtest.h>

#include "../content_fixture.h"
#include "content/properties/objectproperties.h"

using namespace engine;
using namespace engine::test;

namespace {

// Commands named by the letters of names; the default at defaultIndex.
void FillCmds(TXCmds& cmds, std::string_view names, int32_t defaultIndex) {
  // The ID is the character code, so 'a' gives 97 and 'A' gives 65. That lets a test tell two
  // commands apart whose names differ only in case.
  for (char c : names) {
    TXCmd* cmd = cmds.AddCmd();
    cmd->Name = std::string(1, c);
    cmd->ID = c;
  }
  // This comes after the loop because SetDefaultCmdIndex refuses an index that names no command
  // yet. Set before the loop, the 2 for "MSA" would be dropped and the default would stay 0.
  cmds.SetDefaultCmdIndex(defaultIndex);
}

// Joins the names in list order, so with one-letter names a single string comparison checks count,
// order and names together.
std::string Names(const TXCmds& cmds) {
  std::string out;
  for (int i = 0; i < cmds.Count(); ++i) out += cmds.GetCmd(i)->Name;
  return out;
}

}  // namespace

TEST(CmdsProperty, DefaultCmdIsTakenOnlyWhenItNamesALoadedCommand) {
  // The text ends with a line break so that a DefaultCmd line can be appended to it directly.
  constexpr std::string_view kThree =
      "Cmd : struct.begin\n[*].Name = Move\n[*].Name = Stop\n[*].Name = Attack\nstruct.end\n";
  TXCmdsProperty p(nullptr);
  LoadSection(p, std::string(kThree) + "DefaultCmd = 2");
  ASSERT_EQ(p.Cmds.Count(), 3);
  ASSERT_NE(p.Cmds.DefaultCmd(), nullptr);
  EXPECT_EQ(p.Cmds.DefaultCmd()->Name, "Attack");

  // Three commands take the indexes 0 to 2, so "3" is the first one past the end. "many" is no
  // number. A refused value leaves the index a new property starts with, which is 0, and "1" shows
  // that a valid one is taken.
  struct Case {
    const char* defaultCmd;  // nullptr: no key
    int32_t expected;
  } cases[] = {{"5", 0}, {"-1", 0}, {"3", 0}, {"many", 0}, {nullptr, 0}, {"1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultCmd ? c.defaultCmd : "absent");
    // A new property for each case, because a refused index keeps the earlier one and p already
    // holds 2 from the load above.
    TXCmdsProperty fresh(nullptr);
    LoadSection(fresh, std::string(kThree) + (c.defaultCmd ? std::string("DefaultCmd = ") + c.defaultCmd : ""));
    EXPECT_EQ(fresh.Cmds.DefaultCmdIndex(), c.expected);
  }

  // The index stays from an earlier load when the new one does not name a
  // command; with fewer commands it may then name none.
  LoadSection(p, "Cmd.1.Name = Only\nDefaultCmd = 4");
  // The 4 is refused since one command is loaded, so the 2 from the first load remains. It lies
  // past the new list, and DefaultCmd answers that with null, so callers must check the result
  // before using it.
  EXPECT_EQ(p.Cmds.Count(), 1);
  EXPECT_EQ(p.Cmds.DefaultCmdIndex(), 2);
  EXPECT_EQ(p.Cmds.DefaultCmd(), nullptr);
}

TEST(CmdsProperty, CommandKeysTextsAndAbsentKeys) {
  TXCmdsProperty p(nullptr);
  LoadSection(p,
              "Cmd : struct.begin\n"
              "[*] : struct.begin\nName = Build\nID = 7\nButtonName = btn\nEnable = True\nNeedTargetSky = True\n"
              "ParentIndex = -1\nPriority = 3\nHasChildren = True\n"
              "Hint[*] = ;First line\nHint[*] = ;;Second\nHint[*] = Third\nDescription[*] = ;About\n"
              "HotKey = B\nStateName = DoBuild\nStateRun = True\nstruct.end\n"
              "[*].Name = Bare\n"
              "struct.end");
  // The nested block and the one-line "[*].Name" form each make one command, in the order of the
  // text: Build is 0 and Bare is 1.
  ASSERT_EQ(p.Cmds.Count(), 2);
  const TXCmd& build = *p.Cmds.GetCmd(0);
  EXPECT_EQ(build.ID, 7);
  EXPECT_EQ(build.ButtonName, "btn");
  EXPECT_TRUE(build.Enable);
  // The section has no Visible key, so the flag reads False although Enable beside it is True.
  EXPECT_FALSE(build.Visible);
  EXPECT_TRUE(build.NeedTargetSky);
  EXPECT_EQ(build.ParentIndex, -1);
  EXPECT_TRUE(build.HasChildren);
  // Each line loses one leading ';'.
  EXPECT_EQ(build.Hint, "First line\r\n;Second\r\nThird\r\n");
  // The last line of a text gets its line break too, so a text of one line still ends in "\r\n".
  EXPECT_EQ(build.Description, "About\r\n");
  EXPECT_EQ(build.StateName, "DoBuild");
  EXPECT_TRUE(build.StateRun);

  // The expected command is a new one with just its name set. Bare follows the fully filled Build,
  // so a value carried over from the command before it would show up here.
  TXCmd cleared(nullptr);
  cleared.Name = "Bare";
  TXCmds one;
  one.AddCmd()->Assign(&cleared);
  TXCmdsProperty expected(nullptr);
  expected.Cmds.Assign(&one);
  TMemoryStream a, b;
  // Comparing the stream bytes covers the fields the record writes without naming them one by one,
  // so a field added to the record later is compared as well.
  p.Cmds.GetCmd(1)->WriteCmdToStream(a);
  expected.Cmds.GetCmd(0)->WriteCmdToStream(b);
  EXPECT_EQ(StreamBytes(a), StreamBytes(b)) << "absent keys leave the cleared values";

  // A section without "Cmd" empties the commands.
  LoadSection(p, "Enabled = True");
  EXPECT_EQ(p.Cmds.Count(), 0);
}

TEST(CmdsProperty, TargetListsSaveUnderEachCommandAndLoadBackInPlace) {
  TXCmdsProperty p(nullptr);
  p.Enabled = true;
  FillCmds(p.Cmds, "MSA", 2);
  // The commands get different mixes of lists, so a list saved under the wrong command or loaded
  // into the wrong one changes the result.
  p.Cmds.GetCmd(0)->NeedTargetClassificationUnits.Add("Kind=bridge");
  p.Cmds.GetCmd(1)->NeedTargetBaseNameUnits.Add("Tower");
  p.Cmds.GetCmd(1)->NeedTargetBaseNameUnits.Add("Gate");
  p.Cmds.GetCmd(2)->NeedChildrenBaseNameUnits.Add("Squire");
  p.Cmds.GetCmd(2)->NeedTargetClassificationUnits.Add("Kind=cavalry");

  std::string text = SectionText(p);
  TXCmdsProperty loaded(nullptr);
  // LoadSection is given the body of a section, so the first line and everything from
  // "section.end" on are cut off the saved text.
  LoadSection(loaded, text.substr(text.find('\n'), text.rfind("section.end") - text.find('\n')));
  EXPECT_EQ(SectionText(loaded), text);
  ASSERT_EQ(Names(loaded.Cmds), "MSA");
  EXPECT_EQ(loaded.Cmds.DefaultCmd()->Name, "A");
  // The text was compared above; the binary record is a second, separate form and has to agree as
  // well.
  EXPECT_EQ(RecordBytes(loaded), RecordBytes(p));
  // Move was saved without base names and must come back without them, not with the Tower and Gate
  // of its neighbour.
  EXPECT_EQ(loaded.Cmds.GetCmd(0)->NeedTargetBaseNameUnits.Count(), 0);
  EXPECT_EQ(loaded.Cmds.GetCmd(1)->NeedTargetBaseNameUnits[1], "Gate");
  EXPECT_EQ(loaded.Cmds.GetCmd(2)->NeedChildrenBaseNameUnits[0], "Squire");
}

TEST(CmdsProperty, TheOlderLayoutKeepsItsSharedListsAndNoBlankCommands) {
  // Lists directly under "Cmd", as older files hold them: every command
  // without a list of its own takes them, and they are no commands.
  TXCmdsProperty p(nullptr);
  // DefaultCmd stands before the commands here. Its index can be checked only once they are
  // loaded; checked on sight, 1 would be refused against an empty list and Move would be the
  // default.
  LoadSection(p,
              "DefaultCmd = 1\n"
              "Cmd : struct.begin\n"
              "[*].Name = Move\n"
              "NeedTargetBaseNameUnits : struct.begin\n[*] = Tower\n[*] = Gate\nstruct.end\n"
              "[*] : struct.begin\nName = Attack\nNeedTargetBaseNameUnits[*] = Archer\nstruct.end\n"
              "needtargetclassificationunits[*] = Kind=wall\n"
              "struct.end");
  ASSERT_EQ(Names(p.Cmds), "MoveAttack");
  // Index 1 is Attack, so the shared list written between the two commands took up no index.
  EXPECT_EQ(p.Cmds.DefaultCmd()->Name, "Attack");
  const TXCmd& move = *p.Cmds.GetCmd(0);
  ASSERT_EQ(move.NeedTargetBaseNameUnits.Count(), 2);
  EXPECT_EQ(move.NeedTargetBaseNameUnits[1], "Gate");
  // The shared key is in lower case and comes after both commands. It still reaches Move, so
  // neither the case of the key nor its place in the struct matters.
  EXPECT_EQ(move.NeedTargetClassificationUnits[0], "Kind=wall");
  EXPECT_EQ(move.NeedChildrenBaseNameUnits.Count(), 0);
  const TXCmd& attack = *p.Cmds.GetCmd(1);
  // A list of its own replaces the shared one and is not added to it: one entry, Archer, instead
  // of three with Tower and Gate.
  ASSERT_EQ(attack.NeedTargetBaseNameUnits.Count(), 1);
  EXPECT_EQ(attack.NeedTargetBaseNameUnits[0], "Archer");
  // The choice is made for each kind of list separately. Attack has its own base names but no
  // classification list, so it takes the shared one.
  EXPECT_EQ(attack.NeedTargetClassificationUnits[0], "Kind=wall");
}

TEST(Cmds, LookupsByNameIgnoreCaseAndIndexesAreChecked) {
  TXCmds cmds;
  FillCmds(cmds, "ab", 0);
  cmds.GetCmd(1)->Name = "Attack";
  EXPECT_EQ(cmds.FindCmd("ATTACK"), cmds.GetCmd(1));
  EXPECT_EQ(cmds.IndexOfCmd("attack"), 1);
  EXPECT_EQ(cmds.IndexOfCmd("Defend"), -1);
  EXPECT_EQ(cmds.FindCmd("Defend"), nullptr);
  TXCmd probe(nullptr);
  // The probe is not in the list; it is found because its name equals "a" when case is ignored.
  // ContainsCmd therefore compares names, not addresses.
  probe.Name = "A";
  EXPECT_TRUE(cmds.ContainsCmd(&probe));
  EXPECT_FALSE(cmds.ContainsCmd(nullptr));
  EXPECT_EQ(cmds.GetCmd(-1), nullptr);
  EXPECT_EQ(cmds.GetCmd(2), nullptr);
  // A bad index is ignored, not moved to the nearest valid one: clamped, 100 would have given 1
  // here.
  for (int32_t bad : {-1, 2, 100}) {
    cmds.SetDefaultCmdIndex(bad);
    EXPECT_EQ(cmds.DefaultCmdIndex(), 0);
  }
  cmds.SetDefaultCmdIndex(1);
  EXPECT_EQ(cmds.DefaultCmd()->Name, "Attack");
}

TEST(Cmds, MergeAppendsNewNamesAndTheirDefaultOnly) {
  struct Case {
    const char* here;
    int32_t hereDefault;
    const char* other;
    int32_t otherDefault;
    const char* names;
    const char* defaultName;
  } cases[] = {
      // The other default is new: its copy becomes the default.
      {"ab", 0, "bcd", 2, "abcd", "d"},
      // The other default exists here already: this default stays.
      {"ab", 1, "bcA", 2, "abc", "b"},
      {"ab", 0, "BA", 0, "ab", "a"},
      {"", 0, "xy", 1, "xy", "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.here) + " + " + c.other);
    TXCmds here, other;
    FillCmds(here, c.here, c.hereDefault);
    FillCmds(other, c.other, c.otherDefault);
    // For "ab" and "bcd" with default 2, b is already here, so c and d are appended and d becomes
    // the default at index 3. For "ab" and "bcA", A counts as the a already here, so c alone is
    // appended and the default stays b.
    here.MergeCmds(&other);
    EXPECT_EQ(Names(here), c.names);
    ASSERT_NE(here.DefaultCmd(), nullptr);
    EXPECT_EQ(here.DefaultCmd()->Name, c.defaultName);
  }
  // Existing commands keep their fields; copies are independent.
  TXCmds here, other;
  FillCmds(here, "a", 0);
  FillCmds(other, "Ab", 0);
  here.MergeCmds(&other);
  // Merging null or the list itself must leave the two commands as they are. In the second case
  // all names are present already, so nothing is appended while the same list is being read.
  here.MergeCmds(nullptr);
  here.MergeCmds(&here);
  // The other list's A has the ID 65. Still reading 97 shows that a matching name does not
  // overwrite the command already here.
  EXPECT_EQ(here.GetCmd(0)->ID, 'a');
  here.GetCmd(1)->Hint = "changed";
  EXPECT_EQ(other.GetCmd(1)->Hint, "");
  EXPECT_EQ(Names(here), "ab");
}

TEST(Cmds, OnlyCommandsNeedingAPlayableUnitRefuseANonPlayableTarget) {
  TXProperties playable, building, disabledMain;
  playable.MainProperty()->Enabled = true;
  playable.MainProperty()->PlayableObject = true;
  building.MainProperty()->Enabled = true;
  disabledMain.MainProperty()->PlayableObject = true;  // Main stays disabled

  TXCmd needsPlayable(nullptr), needsUnit(nullptr);
  needsPlayable.NeedTargetPlayableUnit = true;
  // Other target needs are set on this command to show that they do not make AcceptsTarget refuse
  // anything in the cases below.
  needsUnit.NeedTargetUnit = true;
  needsUnit.NeedTargetEnemyUnit = true;
  struct Case {
    const TXCmd* cmd;
    const TXProperties* target;
    bool accepts;
  } cases[] = {
      {&needsPlayable, &playable, true}, {&needsPlayable, &building, false}, {&needsPlayable, &disabledMain, false},
      {&needsPlayable, nullptr, true},   {&needsUnit, &building, true},      {&needsUnit, &disabledMain, true},
  };
  // The playable flag counts only together with an enabled main property, so disabledMain is
  // refused by needsPlayable. A null target is accepted even by that command, so a caller that
  // needs a target has to check for one itself.
  for (const Case& c : cases) EXPECT_EQ(c.cmd->AcceptsTarget(c.target), c.accepts);
}

TEST(Cmds, CopiesAndStreamsCarryEveryCommand) {
  TXCmdsProperty source(nullptr);
  FillCmds(source.Cmds, "xyz", 1);
  source.Cmds.GetCmd(2)->NeedTargetBaseNameUnits.Add("Tower");
  TXProperties cls;
  cls.CmdsProperty()->Enabled = true;
  cls.CmdsProperty()->Cmds.Assign(&source.Cmds);
  TXProperties obj(&cls);
  TXCmds& copy = obj.CmdsProperty()->Cmds;
  // The object must hold its own list. If both were the same one, the changes below would alter
  // the class and all objects built from it.
  ASSERT_NE(&copy, &cls.CmdsProperty()->Cmds);
  EXPECT_EQ(Names(copy), "xyz");
  EXPECT_EQ(copy.DefaultCmdIndex(), 1);
  copy.GetCmd(2)->NeedTargetBaseNameUnits.Clear();
  copy.AddCmd();
  EXPECT_EQ(cls.CmdsProperty()->Cmds.Count(), 3);
  EXPECT_EQ(cls.CmdsProperty()->Cmds.GetCmd(2)->NeedTargetBaseNameUnits.Count(), 1);

  // The stream takes the default index as stored.
  std::string bytes = RecordBytes(source);
  // Two bytes come first, then the default index and the number of commands as four bytes each,
  // ten bytes in all.
  EXPECT_EQ(bytes.substr(0, 10), Bytes({0, 0}) + Int32(1) + Int32(3));
  // Position 2 with length 4 is the default index. The 9 written there names none of the three
  // commands.
  bytes.replace(2, 4, Int32(9));
  TXCmdsProperty read(nullptr);
  ReadRecord(read, bytes);
  // Unlike the text form, the binary form does not check the index against the commands. It keeps
  // the 9, and DefaultCmd returns null for it.
  EXPECT_EQ(read.Cmds.DefaultCmdIndex(), 9);
  EXPECT_EQ(read.Cmds.DefaultCmd(), nullptr);
  EXPECT_EQ(Names(read.Cmds), "xyz");
  // Assigning a list to itself must not empty it before copying, or the source would be gone too.
  source.Cmds.Assign(&source.Cmds);
  EXPECT_EQ(Names(source.Cmds), "xyz");
}
