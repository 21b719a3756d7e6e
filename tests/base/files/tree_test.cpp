/*
 * Checks the parser's tree of named values in its text form and its length-prefixed binary form,
 * along with the path lookups, typed accessors, merging and ownership rules that work on the
 * nodes. Most documents go through a memory stream: LoadText feeds one in, SaveText captures the
 * result, and ExpectSameTree compares a tree with its reloaded copy. Int32Bytes and NodeBytes
 * build binary input by hand, so that broken lengths and counts can reach the reader. Both readers
 * refuse trees that are nested too deep, and a failed load leaves the document without sections.
 */
#include "base/files/tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "tests/support/test_paths.h"

using namespace engine;

namespace {

// Binary mode keeps "\r\n" as it is, so comparisons with the golden files are byte for byte. A
// file that cannot be opened reads as an empty string.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Data(const char* name) { return std::string(ENGINE_TEST_DATA) + "/" + name; }

std::string SaveText(TKRTParserEx& doc) {
  TMemoryStream m;
  EXPECT_TRUE(doc.SaveToStream(&m));
  // The size is passed because the stream's memory has no closing zero. The string is a copy, as
  // the stream ends with this function.
  return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

// Takes the binary form as well: the document tells the two apart by the first four bytes. The
// stream must be rewound, since loading starts at its current position and would otherwise find
// nothing.
bool LoadText(TKRTParserEx& doc, std::string_view text) {
  TMemoryStream m;
  m.WriteBuffer(text.data(), int64_t(text.size()));
  m.SetPosition(0);
  return doc.LoadFromStream(&m);
}

// Same names, values and child order, recursively.
void ExpectSameTree(const TKRTParserStruct* a, const TKRTParserStruct* b) {
  ASSERT_EQ(a->Name, b->Name);
  ASSERT_EQ(a->Value, b->Value) << a->GetPathName();
  // The counts must agree before the loop, which uses one index for both trees. A failed ASSERT
  // leaves only the current call, so the callers further up go on comparing.
  ASSERT_EQ(a->ChildCount(), b->ChildCount()) << a->GetPathName();
  for (int i = 0; i < a->ChildCount(); ++i) ExpectSameTree(a->GetChild(i), b->GetChild(i));
}

std::string Int32Bytes(int32_t v) {
  std::string s(4, '\0');
  // Lowest byte first. The cast to unsigned makes negative numbers shift predictably: -1 gives
  // four bytes of FF.
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(uint32_t(v) >> (8 * i));
  return s;
}

// One node in binary form: name length, name, value length, value, child count. That is 12 bytes
// plus the two texts, so NodeBytes("a", "b", 0) has 14. Children follow directly, each in the same
// form, and count is written as given even when none follow.
std::string NodeBytes(const std::string& name, const std::string& value, int32_t count) {
  return Int32Bytes(int32_t(name.size())) + name + Int32Bytes(int32_t(value.size())) + value + Int32Bytes(count);
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/treetestXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(Tree, CanonicalFileLoadsEditsAndSavesToGolden) {
  TKRTParserEx doc;
  ASSERT_TRUE(doc.LoadFromFile(Data("tree_canonical.txt")));
  ASSERT_EQ(doc.SectionCount(), 2);
  TKRTParserStruct* s = doc.GetSection(0);

  EXPECT_EQ(s->ReadString("Model", ""), "C:\\data\\models\\tower.krm");
  EXPECT_EQ(s->ReadString("Formula", ""), "damage = base * 2");
  EXPECT_EQ(s->ReadSingle("Pos.Y", -1), 2.5f);
  EXPECT_EQ(s->ReadInteger("anim.walk.speed", 0), 3);
  EXPECT_EQ(s->ReadString("Anim.Walk.Frames.*", ""), "walk01");
  EXPECT_EQ(s->ReadString("Files.*", ""), "x");
  TVector4f color;
  // The default of nines would show in any component that was not found in the file.
  s->ReadColor("Light.Color", TVector4f{9, 9, 9, 9}, color);
  EXPECT_EQ(color.x, 1.f);
  EXPECT_EQ(color.y, 0.5f);
  EXPECT_EQ(color.z, 0.25f);
  EXPECT_EQ(color.w, 1.f);
  TStringList items;
  s->ReadStringList("Items", &items);
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items[1], "second");
  EXPECT_EQ(doc.GetSection(1)->ReadInteger("Version", 0), 3);

  s->WriteString("Name", "Keep");
  // The value equals the default, so the entry is removed instead of being stored.
  s->WriteStringOrRemove("Formula", "", "");
  s->WriteSingle("Pos.Z", 0.1f);
  // Written on the Items node itself: "*" as the whole path adds a new entry, whereas "Items.*"
  // would find the first existing one.
  s->FindPath("Items")->WriteString("*", "third");
  s->WriteSingle("Light.Color.Green", 0.75f);
  TStringList tags;
  tags.Add("secret");
  // The last argument stores the list in protected form; reading it back below needs the same
  // flag.
  s->WriteStringList("Tags", &tags, true);
  s->WriteBoolean("Unit.Visible", true);
  doc.GetSection(1)->WriteInteger("Version", 4);
  doc.GetSection(1)->WriteString("Empty", "");

  TempDir tmp;
  // The folder "sub" does not exist yet; saving has to make it.
  std::string out = (tmp.path / "sub" / "edited.txt").string();
  ASSERT_TRUE(doc.SaveToFile(out));
  EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(Data("tree_edited.txt")));

  // What was saved loads back to the same tree, protected list included.
  TKRTParserEx again;
  ASSERT_TRUE(again.LoadFromFile(out));
  ASSERT_EQ(again.SectionCount(), 2);
  for (int i = 0; i < 2; ++i) ExpectSameTree(doc.GetSection(i), again.GetSection(i));
  again.GetSection(0)->ReadStringList("Tags", &tags, true);
  EXPECT_EQ(tags[0], "secret");
  // An empty value is stored as such: a missing key would have given "x".
  EXPECT_EQ(again.GetSection(1)->ReadString("Empty", "x"), "");
}

TEST(Tree, LooseFileSavesToCanonicalForm) {
  TKRTParserEx doc;
  ASSERT_TRUE(doc.LoadFromFile(Data("tree_loose.txt")));
  EXPECT_EQ(SaveText(doc), ReadFileBytes(Data("tree_loose_canonical.txt")));
}

TEST(Tree, TextSyntaxErrorsNameTheFaultyLine) {
  struct Case {
    const char* name;
    std::string text;
    int line;  // -1: loads
  } cases[] = {
      {"empty", "", -1},
      {"comments only", "// a\r\n/* b\r\n", -1},
      {"plain text at top level", "// c\nsection.begin\nsection.end\nhello\n", 3},
      {"struct.begin without path", "section.begin\na = 1\nstruct.begin\nstruct.end\nsection.end\n", 2},
      {"struct.end at section level", "section.begin\nstruct.end\nsection.end\n", 1},
      {"section.begin inside", "section.begin\nsection.begin\nsection.end\n", 1},
      {"unknown keyword", "section.begin\nx : thing\nsection.end\n", 1},
      {"missing section.end", "section.begin\na = 1\n\n", 2},
      {"missing struct.end", "section.begin\nb : struct.begin\na = 1\nsection.end\n", 3},
      {"text ends at byte 0", std::string("section.begin\nsection.end\n") + '\0' + "garbage", -1},
  };
  for (const Case& c : cases) {
    TKRTParserEx doc;
    bool ok = LoadText(doc, c.text);
    EXPECT_EQ(ok, c.line < 0) << c.name;
    EXPECT_EQ(doc.LastErrorLine, c.line) << c.name;
    if (!ok) {
      // The sections read before the error go too: "plain text at top level" has already completed
      // one when it fails.
      EXPECT_EQ(doc.SectionCount(), 0) << c.name;
    }
  }
}

TEST(Tree, TextNestingIsCapped) {
  std::string text = "section.begin\n";
  // None of these structs is closed. The reader has to stop at its depth limit rather than go down
  // 100000 levels.
  for (int i = 0; i < 100000; ++i) text += "a : struct.begin\n";
  TKRTParserEx doc;
  EXPECT_FALSE(LoadText(doc, text));
  EXPECT_EQ(doc.SectionCount(), 0);
  EXPECT_GT(doc.LastErrorLine, 0);

  // Nesting up to the cap loads.
  text = "section.begin\n";
  // ParserMaxDepth - 1 structs, with a value inside the innermost, make ParserMaxDepth levels
  // below the section.
  for (int i = 1; i < ParserMaxDepth; ++i) text += "a : struct.begin\nv = 1\n";
  for (int i = 1; i < ParserMaxDepth; ++i) text += "struct.end\n";
  text += "section.end\n";
  EXPECT_TRUE(LoadText(doc, text));
}

TEST(Tree, DottedKeysAreCappedLikeNesting) {
  // A key of n parts, inside "s.t : struct.begin" when inStruct.
  auto text = [](int n, bool inStruct) {
    std::string key = "k";
    for (int i = 1; i < n; ++i) key += ".k";
    std::string t = "section.begin\n";
    t += inStruct ? "s.t : struct.begin\n" + key + " = deep\nstruct.end\n" : key + " = deep\n";
    return t + "section.end\n";
  };
  // Below the section, "s.t" takes two levels.
  struct Case {
    // At most ParserMaxDepth levels may lie below the section. Inside "s.t" a key of
    // ParserMaxDepth - 2 parts just fits, and one more part is refused. Without the struct the
    // limit is ParserMaxDepth parts.
    int parts;
    bool inStruct, loads;
  } cases[] = {{100000, false, false},
               {ParserMaxDepth + 1, false, false},
               {ParserMaxDepth, false, true},
               {ParserMaxDepth - 1, true, false},
               {ParserMaxDepth - 2, true, true}};
  for (const Case& c : cases) {
    TKRTParserEx doc;
    ASSERT_EQ(LoadText(doc, text(c.parts, c.inStruct)), c.loads) << c.parts;
    if (!c.loads) {
      EXPECT_EQ(doc.LastErrorLine, c.inStruct ? 2 : 1) << c.parts;
      continue;
    }
    // What the text reader takes, the binary reader takes back.
    TMemoryStream m;
    // WriteBinary writes one node and no file header, so the magic and the section count are put
    // in front by hand.
    m.WriteBuffer(ParserBinaryMagic, 4);
    m.WriteValue<int32_t>(1);
    EXPECT_TRUE(doc.GetSection(0)->WriteBinary(m));
    m.SetPosition(0);
    TKRTParserEx back;
    ASSERT_TRUE(back.LoadFromStream(&m)) << c.parts;
    ExpectSameTree(doc.GetSection(0), back.GetSection(0));
  }
}

TEST(Tree, ManyKeysOfOneNode) {
  // 20,000 keys of one node, each given twice in another case: the second
  // sets the first one's value.
  std::string text = "section.begin\n";
  // A lookup that went through the children one by one would need about 400 million name
  // comparisons for the two loops together.
  for (int i = 0; i < 20000; ++i) text += "key" + std::to_string(i) + " = a\n";
  for (int i = 0; i < 20000; ++i) text += "KEY" + std::to_string(i) + " = b" + std::to_string(i) + "\n";
  text += "section.end\n";
  TKRTParserEx doc;
  ASSERT_TRUE(LoadText(doc, text));
  TKRTParserStruct* s = doc.GetSection(0);
  ASSERT_EQ(s->ChildCount(), 20000);
  // The first spelling and position are kept; only the value comes from the second line.
  EXPECT_EQ(s->GetChild(19999)->Name, "key19999");
  EXPECT_EQ(s->GetChild(19999)->Value, "b19999");
}

TEST(Tree, TextKeysAndValues) {
  TKRTParserEx doc;
  // "A" sets the value of "a", and "b[0]" and "b.0" are the same path. Only the first "=" splits a
  // line, so p keeps the rest. Each "[*]" adds an entry even when the value repeats, and the line
  // without a name is dropped. That leaves a, p, b and l.
  ASSERT_TRUE(LoadText(doc,
                       "section.begin\n a = 1\n A = 2\n p = x = y : z\n b[0] = one\n b.0 = two\n"
                       " l : struct.begin\n [*] = x\n [*] = x\n struct.end\n = lost\n"
                       "section.end\n"));
  TKRTParserStruct* s = doc.GetSection(0);
  ASSERT_EQ(s->ChildCount(), 4);
  EXPECT_EQ(s->GetChild(0)->Name, "a");
  EXPECT_EQ(s->GetChild(0)->Value, "2");
  EXPECT_EQ(s->ReadString("p", ""), "x = y : z");
  EXPECT_EQ(s->ReadString("b.0", ""), "two");
  EXPECT_EQ(s->FindPath("l")->ChildCount(), 2);

  // Loading starts at the stream's position and reads to its end.
  TMemoryStream m;
  const std::string text = "junk\nsection.begin\nk = v\nsection.end\n";
  m.WriteBuffer(text.data(), int64_t(text.size()));
  // Position 5 is just past "junk\n", which would be an error at top level. This load also
  // replaces the sections of the one before.
  m.SetPosition(5);
  ASSERT_TRUE(doc.LoadFromStream(&m));
  EXPECT_EQ(doc.GetSection(0)->ReadString("k", ""), "v");
  EXPECT_EQ(m.Position(), m.Size());
}

TEST(Tree, DeepTreesBuiltInCodeSaveWithoutRecursion) {
  std::string path = "a";
  // Makes a path of 100000 parts, alternating number names and letter names below the first "a".
  for (int i = 1; i < 100000; ++i) path += i % 2 ? ".7" : ".b";
  TKRTParserEx doc;
  TKRTParserStruct* s = doc.AddSection();
  s->WriteString(path, "deep");
  s->WriteString("other", "x");
  std::string text = SaveText(doc);
  // The readers take no tree as deep: the text is refused as its binary
  // form is.
  TKRTParserEx back;
  EXPECT_FALSE(LoadText(back, text));
  EXPECT_EQ(back.SectionCount(), 0);
  TMemoryStream m;
  EXPECT_TRUE(s->WriteBinary(m));
  // There are 100002 nodes: the section, 100000 path steps and "other", each with three 4-byte
  // numbers. Names take 100000 + 5 bytes. The 100000 nodes without a value store one byte each,
  // and "deep" and "x" add 5.
  EXPECT_EQ(m.Size(), 100002 * 12 + 100005 + 100005);  // headers, names, values
}

TEST(Tree, BinaryFormLoadsBackEqual) {
  TKRTParserEx doc;
  ASSERT_TRUE(doc.LoadFromFile(Data("tree_canonical.txt")));
  TKRTParserStruct* s = doc.GetSection(0);
  s->WriteString("Empty", "");
  // Only the child gets a value. Its parent, made on the way, must come back with the no-value
  // marker, which is not the same as an empty value.
  s->ForcePath("NoValue.Child")->Value = "c";
  // The length is given because the text holds a zero byte. Such a value, with a line break
  // inside, suits the binary form, which goes by lengths and not by line ends.
  s->WriteString("Bytes", std::string("a\0\r\n\xff", 5));
  doc.GetSection(1)->Name = "root name";

  TMemoryStream m;
  m.WriteBuffer(ParserBinaryMagic, 4);
  m.WriteValue<int32_t>(doc.SectionCount());
  for (auto* root : doc.Sections()) EXPECT_TRUE(root->WriteBinary(m));
  m.SetPosition(0);
  TKRTParserEx back;
  ASSERT_TRUE(back.LoadFromStream(&m));
  // Loading switches the document to reading, which decides the direction of the Exchange methods.
  EXPECT_FALSE(back.Saving);
  ASSERT_EQ(back.SectionCount(), 2);
  for (int i = 0; i < 2; ++i) ExpectSameTree(doc.GetSection(i), back.GetSection(i));
  EXPECT_EQ(back.GetSection(0)->FindPath("NoValue")->Value, ParserNoValue);
  EXPECT_EQ(back.GetSection(0)->ReadString("Empty", "x"), "");
}

TEST(Tree, MalformedBinaryIsRejected) {
  const std::string magic(reinterpret_cast<const char*>(ParserBinaryMagic), 4);
  std::string deep;
  // Each node announces one child and the next one is that child, so the nesting grows by one
  // level per node.
  for (int i = 0; i < 100000; ++i) deep += NodeBytes("a", "", 1);
  struct Case {
    const char* name;
    std::string node;  // the bytes after the section count of 1
  } cases[] = {
      {"truncated name", Int32Bytes(10) + "abc"},
      {"truncated before value", Int32Bytes(1) + "a"},
      {"negative name length", Int32Bytes(-5) + NodeBytes("", "", 0)},
      {"huge value length", Int32Bytes(0) + Int32Bytes(0x7FFFFFF0) + Int32Bytes(0)},
      {"negative child count", NodeBytes("a", "b", -1)},
      {"2^31 - 1 children", NodeBytes("a", "b", 0x7FFFFFFF)},
      {"2^31 children", NodeBytes("a", "b", int32_t(0x80000000u))},
      {"more children than bytes", NodeBytes("a", "b", 3) + NodeBytes("c", "", 0)},
      {"nesting 100000 deep", deep},
  };
  for (const Case& c : cases) {
    TMemoryStream node;
    node.WriteBuffer(c.node.data(), int64_t(c.node.size()));
    node.SetPosition(0);
    TKRTParserStruct n;
    n.Name = "keep";
    // A node reports bad data by throwing, while the document's load below turns the same bytes
    // into a false result.
    EXPECT_THROW(n.ReadBinary(node), EParserReadError) << c.name;
    EXPECT_EQ(n.ChildCount(), 0) << c.name;

    std::string docBytes = magic + Int32Bytes(1) + c.node;
    TKRTParserEx doc;
    EXPECT_FALSE(LoadText(doc, docBytes)) << c.name;
    EXPECT_EQ(doc.SectionCount(), 0) << c.name;
  }
  TKRTParserEx doc;
  // The section count is checked as well: far too many, negative, and cut off after one byte.
  EXPECT_FALSE(LoadText(doc, magic + Int32Bytes(0x40000000)));
  EXPECT_FALSE(LoadText(doc, magic + Int32Bytes(-1)));
  EXPECT_FALSE(LoadText(doc, magic + "\x01"));
  // Not the magic: read as text.
  EXPECT_TRUE(LoadText(doc, std::string(magic.data(), 3) + "\n"));
}

TEST(Tree, Paths) {
  TKRTParserStruct root;
  // As a whole path "*" adds a new child on each call. As the last part of a longer path, "a.*"
  // below, it finds the entry made before.
  TKRTParserStruct* a1 = root.ForcePath("*");
  TKRTParserStruct* a2 = root.ForcePath(" * ");
  EXPECT_NE(a1, a2);
  EXPECT_EQ(root.ChildCount(), 2);

  TKRTParserStruct t;
  TKRTParserStruct* x = t.ForcePath("a.*");
  EXPECT_EQ(t.ForcePath("a.*"), x);
  EXPECT_EQ(t.ChildCount(), 1);
  EXPECT_EQ(t.GetChild(0)->ChildCount(), 1);

  TKRTParserStruct dup;
  TKRTParserStruct* first = dup.ForcePath("*");
  first->Name = "a";
  // A node built with a parent adds itself to that parent, so it is fetched as child 1. Two
  // children of one name are made by renaming, because ForcePath would find the first instead of
  // adding a second.
  new TKRTParserStruct(&dup);
  dup.GetChild(1)->Name = "a";
  EXPECT_EQ(dup.FindPath("A"), first);
  EXPECT_EQ(dup.FindPath("  A  "), first);
  EXPECT_EQ(dup.FindPath("b"), nullptr);
  EXPECT_EQ(dup.ChildCount(), 2);  // FindPath creates nothing

  // The empty part between the two dots is a node of its own, so the path has four levels and its
  // name comes back unchanged.
  TKRTParserStruct* deep = t.ForcePath("One.Two..Three");
  EXPECT_EQ(deep->GetPathName(), "One.Two..Three");
  EXPECT_EQ(t.FindPath("one.two..three"), deep);
  // This special path means the node itself, which is also how WriteSingle sets a node's own value
  // further down.
  EXPECT_TRUE(t.HasPath(ParserNoValue));
  EXPECT_TRUE(t.HasPath("ONE.two"));
  EXPECT_FALSE(t.HasPath("one.three"));
  // Only direct children are searched, and deep lies further down.
  EXPECT_EQ(t.IndexOfChild(deep), -1);
  deep->Value = "Text";
  EXPECT_EQ(deep->Parent()->IndexOfChildValue("TEXT"), 0);

  delete t.FindPath("One.Two");  // unlinks itself
  EXPECT_FALSE(t.HasPath("One.Two"));
  EXPECT_TRUE(t.HasPath("One"));
}

TEST(Tree, ReadAccessorsFollowTheConvertorRules) {
  // Numbers are cut to the width of the type: -5 becomes 65536 - 5 = 65531 as a word and 256 - 5 =
  // 251 as a byte. A word cut to 0, as from 65536, gives the default, but a byte cut to 0 is kept.
  // Unreadable text gives the default for whole numbers and booleans, but 0 for ReadSingle.
  struct Case {
    const char* text;
    int32_t integer;  // ReadInteger(default 99)
    uint16_t word;    // ReadWord(default 99)
    uint8_t byte;     // ReadByte(default 99)
    float single;     // ReadSingle(default 99)
    bool boolean;     // ReadBoolean(default true)
  } cases[] = {
      {"0", 0, 0, 0, 0, false},
      {"00", 99, 99, 99, 0, true},
      {"-0", 99, 99, 99, -0.f, true},
      {"-5", -5, 65531, 251, -5, true},
      {"abc", 99, 99, 99, 0, true},
      {"65536", 65536, 99, 0, 65536, true},
      {"65537", 65537, 1, 1, 65537, true},
      {"256", 256, 256, 0, 256, true},
      {"1,5", 99, 99, 99, 1.5f, true},
      {"TRUE", 99, 99, 99, 0, true},
      {"false", 99, 99, 99, 0, false},
      {"1", 1, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    TKRTParserStruct n;
    n.WriteString("v", c.text);
    EXPECT_EQ(n.ReadInteger("v", 99), c.integer) << c.text;
    EXPECT_EQ(n.ReadWord("v", 99), c.word) << c.text;
    EXPECT_EQ(n.ReadByte("v", 99), c.byte) << c.text;
    EXPECT_EQ(n.ReadSingle("v", 99), c.single) << c.text;
    EXPECT_EQ(n.ReadBoolean("v", true), c.boolean) << c.text;
  }
  TKRTParserStruct n;
  EXPECT_EQ(n.ReadSingle("missing", 7), 7.f);
  EXPECT_EQ(n.ReadDouble("missing", 7), 7.0);
  EXPECT_EQ(n.ReadString("missing", "d"), "d");
  n.ForcePath("parent.child");
  // The node exists, so the default does not apply although no value was ever set.
  EXPECT_EQ(n.ReadString("parent", "d"), ParserNoValue);

  n.WriteSingle("vec.X", 2);
  TVector4f v;
  // The default holds only when the whole vector is missing. Here "vec" exists, so the absent Y
  // and Z read as 0, while w lies beyond the 3 components asked for and takes the default 1.
  n.ReadVector("vec", TVector4f{1, 1, 1, 1}, v, 3);
  EXPECT_EQ(v.x, 2.f);
  EXPECT_EQ(v.y, 0.f);
  EXPECT_EQ(v.z, 0.f);
  EXPECT_EQ(v.w, 1.f);
  TTexPoint tp;
  n.ReadVector2("missing", TTexPoint{4, 5}, tp);
  EXPECT_EQ(tp.y, 5.f);

  n.WriteSingle(ParserNoValue, 0.5f);
  EXPECT_EQ(n.Value, "0.5");
  n.WriteDouble("d", 1e20);
  EXPECT_EQ(n.ReadString("d", ""), "1E20");
  EXPECT_EQ(n.ReadDouble("d", 0), 1e20);
  n.WriteLongWord("lw", 4000000000u);
  EXPECT_EQ(n.ReadString("lw", ""), "4000000000");
}

TEST(Tree, WideText) {
  // Text made up of hex digits is read as one character per four digits, which also turns the word
  // "cafe" into a single character. A leftover digit, the F in the last case, is dropped. "Hello"
  // is no hex and is taken as it stands, but the shorter "Hi" gives an empty text.
  struct Case {
    const char* value;
    std::u16string text;
  } cases[] = {{"0041", u"A"}, {"cafe", u"\xCAFE"}, {"Hi", u""}, {"Hello", u"Hello"}, {"00410042F", u"AB"}};
  for (const Case& c : cases) {
    TKRTParserStruct n;
    n.Value = c.value;
    EXPECT_EQ(n.GetValueAsWideString(), c.text) << c.value;
  }
  TKRTParserStruct n;
  n.WriteWideString("w", u"a\xCAFE");
  EXPECT_EQ(n.ReadString("w", ""), "0061CAFE");
  EXPECT_EQ(n.ReadWideString("w", u""), u"a\xCAFE");
}

TEST(Tree, WritersExchangeAndLists) {
  TKRTParserEx doc;
  TKRTParserStruct* s = doc.AddSection();
  s->WriteInteger("keep", 5);
  // Writing the default removes an existing entry, and in the next line it creates none. Strings
  // are compared with regard to case, so "A" is stored although the default is "a".
  s->WriteIntegerOrRemove("keep", 0, 0);
  s->WriteIntegerOrRemove("never", 0, 0);
  s->WriteStringOrRemove("str", "A", "a");
  s->WriteSingleOrRemove("f", 1.5f, 0);
  s->WriteBooleanOrRemove("b", false, false);
  EXPECT_FALSE(s->HasPath("keep"));
  EXPECT_FALSE(s->HasPath("never"));
  EXPECT_FALSE(s->HasPath("b"));
  EXPECT_EQ(s->ReadString("str", ""), "A");
  EXPECT_EQ(s->ReadSingle("f", 0), 1.5f);

  // Flag sets round-trip every bit; new children appear in reverse order.
  constexpr std::string_view names[] = {"fa", "fb", "fc", "fd", "fe", "ff", "fg", "fh", "fi", "fj"};
  // Bit n stands for names[n]: 0xA5 sets fa, fc, ff and fh, and bit 1 of the second byte is bit 9,
  // fj.
  uint8_t set[2] = {0xA5, 0x02}, back[2] = {0, 0};
  s->WriteFlagSet("flags", names, set, 2);
  EXPECT_EQ(s->FindPath("flags")->GetChild(0)->Name, "fj");
  s->ReadFlagSet("flags", names, back, 2);
  EXPECT_EQ(back[0], 0xA5);
  EXPECT_EQ(back[1], 0x02);
  uint8_t big[9] = {};
  // A set of nine bytes is refused as a whole, so not even the parent node is made.
  s->WriteFlagSet("big", names, big, 9);
  EXPECT_FALSE(s->HasPath("big"));
  int index = -1;
  // The number is the highest index and not a count: 9 covers all ten names. The result is true
  // only for a flag that is set, and bit 1, fb, is clear in 0xA5.
  EXPECT_TRUE(ParserStructFlagIndex(names, 9, s->FindPath("flags.FA"), index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(ParserStructFlagIndex(names, 9, s->FindPath("flags.fb"), index));
  constexpr std::string_view twice[] = {"a", "b", "A"};
  // The search runs from the highest index down, so "A" at 2 is found before "a" at 0.
  EXPECT_EQ(NameTableIndexOf(twice, 2, "a", -1), 2);
  EXPECT_EQ(NameTableIndexOf(twice, 1, "a", -1), 0);
  EXPECT_EQ(NameTableIndexOf(twice, 2, "z", -7), -7);

  // Exchange follows the document's direction; saving normalises the text.
  std::string text = "a\nb";
  // The false result does not mean that nothing happened: the text was stored, and the caller's
  // variable now has "\r\n" after each line.
  EXPECT_FALSE(s->ExchangeText(text, "text"));
  EXPECT_EQ(text, "a\r\nb\r\n");
  int32_t i = 42;
  float f = 0.25f;
  TVector4f c{1, 0.5f, 0, 1};
  EXPECT_TRUE(s->ExchangeInteger(i, "ex.i"));
  EXPECT_TRUE(s->ExchangeSingle(f, "ex.f"));
  // Three components are written, so there is no Alpha, and reading the colour back later leaves w
  // at its 9.
  EXPECT_TRUE(s->ExchangeColor(c, "ex.c", 3));
  EXPECT_FALSE(s->HasPath("ex.c.Alpha"));
  // From here on the same calls read from the tree into the variables.
  doc.Saving = false;
  i = 0;
  f = 0;
  text.clear();
  TVector4f c2{9, 9, 9, 9};
  EXPECT_TRUE(s->ExchangeInteger(i, "ex.i"));
  EXPECT_TRUE(s->ExchangeSingle(f, "ex.f"));
  EXPECT_TRUE(s->ExchangeColor(c2, "ex.c"));
  EXPECT_TRUE(s->ExchangeText(text, "text"));
  EXPECT_EQ(i, 42);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(c2.y, 0.5f);
  EXPECT_EQ(c2.w, 9.f);  // a missing component is left alone
  EXPECT_EQ(text, "a\r\nb\r\n");
  i = 3;
  EXPECT_FALSE(s->ExchangeInteger(i, "missing"));
  EXPECT_EQ(i, 3);
  s->WriteString("bad", "00");
  // Text that cannot be read is treated like a missing entry: false, and the variable keeps its
  // value.
  EXPECT_FALSE(s->ExchangeInteger(i, "bad"));
  EXPECT_EQ(i, 3);

  // Text through lists; an empty list leaves a node that is not written.
  s->WriteText("lines", "x\r\ny\rz");
  EXPECT_EQ(s->ReadText("lines", "d"), "x\r\ny\r\nz\r\n");
  // The default goes through the same line handling, so it too comes back with "\r\n" after each
  // line.
  EXPECT_EQ(s->ReadText("nothing", "p\nq"), "p\r\nq\r\n");
  TStringList empty;
  s->WriteStringList("empty", &empty);
  EXPECT_TRUE(s->HasPath("empty"));
  TKRTParserEx reloaded;
  ASSERT_TRUE(LoadText(reloaded, SaveText(doc)));
  EXPECT_FALSE(reloaded.GetSection(0)->HasPath("empty"));
  EXPECT_EQ(reloaded.GetSection(0)->ReadText("lines", ""), "x\r\ny\r\nz\r\n");
}

TEST(Tree, SectionsMoveBetweenDocumentsWithOneOwner) {
  // Held by pointer so that this document can be destroyed while the other one lives on.
  auto first = std::make_unique<TKRTParserEx>();
  TKRTParserEx second;
  TKRTParserStruct* a = first->AddSection();
  a->WriteString("k.v", "1");
  TKRTParserStruct* child = a->FindPath("k");
  EXPECT_EQ(first->AddSection(a), a);
  EXPECT_EQ(first->SectionCount(), 1);

  // Adding a section that belongs to another document takes it out of that one, and the nodes
  // below it report the new document too.
  EXPECT_EQ(second.AddSection(a), a);
  EXPECT_EQ(first->SectionCount(), 0);
  EXPECT_EQ(child->Document(), &second);
  first.reset();  // must not free the moved section
  EXPECT_EQ(second.GetSection(0)->ReadString("k.v", ""), "1");

  // A child node taken as a section leaves its parent.
  second.AddSection(child);
  EXPECT_EQ(a->ChildCount(), 0);
  EXPECT_EQ(child->Parent(), nullptr);
  EXPECT_EQ(second.SectionCount(), 2);
  // Removing hands the node back without deleting it, so the caller has to delete it.
  second.RemoveSection(child);
  EXPECT_EQ(second.SectionCount(), 1);
  delete child;
  EXPECT_EQ(second.GetSection(5), nullptr);
}

TEST(Tree, MergeTree) {
  TKRTParserStruct src, dst;
  src.Name = "top";
  src.Value = "tv";
  src.WriteString("a", "1");
  src.WriteString("*", "x");
  src.WriteString("n.m", "deep");
  src.WriteString("n.*", "y");
  dst.WriteString("top.a", "old");
  dst.WriteString("top.*", "y");
  // With false the source's own name takes part, so everything lands under "top"; with true,
  // further down, only its children are merged.
  dst.MergeTree(&src, false);
  EXPECT_EQ(dst.ReadString("top", ""), "tv");
  EXPECT_EQ(dst.ReadString("top.a", ""), "1");
  // The four are a, now overwritten, the old "*" entry, the added one and n.
  EXPECT_EQ(dst.FindPath("top")->ChildCount(), 4);  // "*" always appends
  EXPECT_EQ(dst.ReadString("top.n.m", ""), "deep");
  EXPECT_EQ(dst.FindPath("top.n")->GetChild(1)->Value, "y");
  TKRTParserStruct only;
  only.MergeTree(&src, true);
  EXPECT_EQ(only.ReadString("a", ""), "1");
  EXPECT_FALSE(only.HasPath("top"));
}
