// The file of named, typed values: values with any bytes in their names and
// data read back as written, lines it does not understand survive a write,
// and a file it cannot read is never overwritten.
#include "platform/valuestore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/temp_folder.h"

using namespace engine::platform;
using engine::test::ReadWholeFile;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

// The mapping back is not one-to-one: a word outside the table reads as rdUnknown, the same type
// that REG_NONE stands for.
TEST(ValueStore, TypesMapToTheirWordsAndBack) {
  struct Case {
    TRegDataType type;
    const char* word;
  } cases[] = {{TRegDataType::rdString, "REG_SZ"},
               {TRegDataType::rdExpandString, "REG_EXPAND_SZ"},
               {TRegDataType::rdInteger, "REG_DWORD"},
               {TRegDataType::rdBinary, "REG_BINARY"},
               {TRegDataType::rdUnknown, "REG_NONE"}};
  for (const Case& c : cases) {
    EXPECT_EQ(RegDataTypeWord(c.type), c.word);
    EXPECT_EQ(RegDataTypeOfWord(c.word), c.type) << c.word;
  }
  EXPECT_EQ(RegDataTypeOfWord("REG_QWORD"), TRegDataType::rdUnknown);
  // The lookup counts case, so the lower-case spelling of a known word is as unknown as REG_QWORD.
  EXPECT_EQ(RegDataTypeOfWord("reg_sz"), TRegDataType::rdUnknown);
}

TEST(ValueStore, ValuesReadBackAsWrittenAndForeignLinesStay) {
  TempFolder folder;
  const std::string path = folder / "config/ulmar/values";  // folders made on the first write
  // Four lines that hold no value: a comment, plain words, a line with the right three
  // tab-separated fields but the escape \q in its name, and an empty line.
  const std::string foreign = "# kept\nnot a value line\nREG_SZ\tbad\\qescape\tx\n\n";
  struct Value {
    std::string name;
    TRegDataType type;
    std::string data;
  };
  // The second name holds a tab, a newline and a backslash, which would break a line-based,
  // tab-separated file if written raw. Its data needs the explicit length 11 (4 + 1 + 6), or the
  // string would end at the zero byte. The last entry has both name and data empty.
  const std::vector<Value> values = {
      {"/opt/game/ulmar_kqt", TRegDataType::rdString, "DisableNXShowUI"},
      {"/a b/with\ttab\nand\\back", TRegDataType::rdExpandString, std::string("zero\0inside", 11)},
      {"count", TRegDataType::rdInteger, "17"},
      {"", TRegDataType::rdBinary, ""},
  };
  {
    TValueStore store;
    ASSERT_TRUE(store.Open(path));
    for (const Value& v : values) ASSERT_TRUE(store.WriteValue(v.name, v.type, v.data));
  }
  // Foreign lines appended by hand stay through later writes.
  WriteWholeFile(path, ReadWholeFile(path) + foreign);
  TValueStore store;
  ASSERT_TRUE(store.Open(path));
  ASSERT_TRUE(store.WriteValue("count", TRegDataType::rdInteger, "18"));  // replaced in place
  // A third store reads the file afresh, so the values checked below come from disk and not from
  // the memory of the store that wrote them.
  TValueStore again;
  ASSERT_TRUE(again.Open(path));
  for (const Value& v : values) {
    TRegDataType type;
    std::string data;
    ASSERT_TRUE(again.ReadValue(v.name, type, data)) << v.name;
    EXPECT_EQ(type, v.type) << v.name;
    EXPECT_EQ(data, v.name == "count" ? "18" : v.data) << v.name;
  }
  TRegDataType type;
  std::string data;
  EXPECT_FALSE(again.ReadValue("/OPT/GAME/ULMAR_KQT", type, data)) << "names are paths: their case counts";
  // The line with the bad escape must not yield a value under the part of its name before the
  // escape.
  EXPECT_FALSE(again.ReadValue("bad", type, data));
  const std::string text = ReadWholeFile(path);
  // Found as one block, so the foreign lines also keep their order and the empty line, with
  // nothing written between them.
  EXPECT_NE(text.find(foreign), std::string::npos) << text;
  EXPECT_EQ(text.find("count"), text.rfind("count")) << "one line per name";
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST(ValueStore, AFileItCannotReadIsLeftAsItIs) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::function<std::string()> make;  // gives the path
  } cases[] = {
      {"too large",
       [&] {
         // One byte past the limit.
         WriteWholeFile(folder / "large", std::string(size_t(TValueStore::kMaxFileSize) + 1, 'x'));
         return folder / "large";
       }},
      {"a folder",
       [&] {
         std::filesystem::create_directories(folder / "dir");
         return folder / "dir";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    const bool isFile = std::filesystem::is_regular_file(path);
    // A folder has no text to compare, so only the file case checks its contents again at the end.
    const std::string before = isFile ? ReadWholeFile(path) : "";
    TValueStore store;
    std::string error;
    EXPECT_FALSE(store.Open(path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    TRegDataType type;
    std::string data;
    EXPECT_FALSE(store.ReadValue("x", type, data));
    // A store whose Open failed must also refuse to write, since a write now would replace
    // contents it never read.
    EXPECT_FALSE(store.WriteValue("x", TRegDataType::rdString, "y", &error));
    if (isFile) {
      EXPECT_EQ(ReadWholeFile(path), before);
    }
  }
}

TEST(ValueStore, TheConfigFolderComesFromXdgConfigHomeElseHome) {
  // Copies the value, because a later setenv may invalidate the pointer from getenv, and keeps
  // unset apart from set but empty.
  const auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto put = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  };
  const auto config = get("XDG_CONFIG_HOME"), home = get("HOME");
  // A relative XDG_CONFIG_HOME is passed over for HOME, a trailing slash in HOME is not doubled,
  // and with neither set the folder is empty.
  struct Case {
    std::optional<std::string> config, home;
    std::string folder;
  } cases[] = {{"/c", "/h", "/c/"},
               {"relative", "/h/", "/h/.config/"},
               {std::nullopt, "/h", "/h/.config/"},
               {std::nullopt, std::nullopt, ""}};
  for (const Case& c : cases) {
    put("XDG_CONFIG_HOME", c.config);
    put("HOME", c.home);
    EXPECT_EQ(ConfigFolder(), c.folder) << c.config.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
  // The loop uses EXPECT, not ASSERT, so a failed case still reaches this restoring of the
  // environment for later tests.
  put("XDG_CONFIG_HOME", config);
  put("HOME", home);
}
