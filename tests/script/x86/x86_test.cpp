// The back end's instruction table, row parser and encoder, checked against
// machine code produced by the GNU assembler (data/x86_encodings.txt, made by
// gen_x86_golden.py), and assembled blocks run for real.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/messages.h"
#include "script/symbols/codeblock.h"
#include "script/x86/x86encoder.h"
#include "tests/support/test_paths.h"

using namespace engine;

namespace {

// ---- operand descriptors of the golden file -------------------------------
// "-" none; "r32:ecx" or "r32:r9d" a general register; "st:3" ST(3);
// "xmm:7" XMM7 (single), "xmm64:7" XMM7 (double); "i16:0x1234" an immediate; "m8:[rbx+rdx*8-4]" or
// "m32:[0x12345678]" memory.

int GeneralRegister(const std::string& name) {
  // The column is the register's number in the machine encoding and the row only its width, so
  // "ah", "sp", "esp" and "rsp" all give 4. The width must come from the descriptor's own prefix,
  // as in "r32:ecx".
  static const char* names[4][8] = {{"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"},
                                    {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"},
                                    {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"},
                                    {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi"}};
  for (auto& row : names)
    for (int i = 0; i < 8; ++i)
      if (name == row[i]) return i;
  // r8..r15 with their b, w and d forms.
  if (name.size() >= 2 && name[0] == 'r' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    // For "r9d" stoi reads 9 and sets used to 1, so the suffix starts at index 2 and is "d". Names
    // like "rax" never get here, because their second character is not a digit.
    size_t used = 0;
    int n = std::stoi(name.substr(1), &used);
    std::string suffix = name.substr(1 + used);
    if (n >= 8 && n <= 15 && (suffix.empty() || suffix == "b" || suffix == "w" || suffix == "d")) return n;
  }
  // ParseOperand relies on -1 to tell a displacement term from a base register. Where it casts the
  // result straight to uint8_t, an unknown name would turn into 255.
  return -1;
}

// A width that is not listed gives scNone, the same value an operand without a size has.
uint8_t BitsToSize(int bits) {
  switch (bits) {
    case 8:
      return sc8;
    case 16:
      return sc16;
    case 32:
      return sc32;
    case 64:
      return sc64;
    case 80:
      return sc80;
  }
  return scNone;
}

// The "st:" and "xmm" forms must be tried before the general one, which takes the first letter as
// the class and the characters up to the colon as the width. For "st:3" it would hand "t" to stoi,
// which throws.
TX64_Operand ParseOperand(const std::string& text) {
  TX64_Operand o;
  if (text == "-") return o;
  if (text.rfind("st:", 0) == 0) return TX64_Operand::FpuReg(uint8_t(std::stoi(text.substr(3))));
  if (text.rfind("xmm:", 0) == 0) return TX64_Operand::Reg(sc32, uint8_t(std::stoi(text.substr(4))), rfXMM);
  if (text.rfind("xmm64:", 0) == 0) return TX64_Operand::Reg(sc64, uint8_t(std::stoi(text.substr(6))), rfXMM);
  size_t colon = text.find(':');
  char cls = text[0];
  uint8_t size = BitsToSize(std::stoi(text.substr(1, colon - 1)));
  std::string rest = text.substr(colon + 1);
  if (cls == 'r') return TX64_Operand::Reg(size, uint8_t(GeneralRegister(rest)));
  // Base 0 accepts both decimal and 0x notation. The unsigned parse takes the full 64-bit range:
  // 0xFFFFFFFFFFFFFFFF becomes -1 in the cast, where stoll would throw.
  if (cls == 'i') return TX64_Operand::Const(size, int64_t(std::stoull(rest, nullptr, 0)));
  // memory: terms separated by + or -, inside brackets
  o.Class = ocMemory;
  o.Size = size;
  std::string body = rest.substr(1, rest.size() - 2);
  size_t pos = 0;
  // In "[rbx+rdx*8-4]" the first term sets Base to rbx, "rdx*8" sets Index and Scale, and "4" read
  // with sign -1 sets Disp to -4. The sign has an effect on the displacement alone.
  int sign = 1;
  while (pos < body.size()) {
    if (body[pos] == '+' || body[pos] == '-') {
      sign = body[pos] == '-' ? -1 : 1;
      ++pos;
    }
    size_t end = body.find_first_of("+-", pos);
    std::string term = body.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // pos stops on the operator itself, so the next pass reads the sign from it before the term.
    pos = end == std::string::npos ? body.size() : end;
    size_t star = term.find('*');
    if (star != std::string::npos) {
      int scale = std::stoi(term.substr(star + 1));
      o.Index = {rfGeneral, uint8_t(GeneralRegister(term.substr(0, star)))};
      // Scale holds a code, not the factor: 1, 2, 4 and 8 are stored as 1, 2, 3 and 4. Any other
      // factor would also end up as 4.
      o.Scale = scale == 1 ? 1 : scale == 2 ? 2 : scale == 4 ? 3 : 4;
    } else if (GeneralRegister(term) >= 0) {
      // A second plain register would overwrite Base, so an index with factor 1 has to be written
      // as "rcx*1".
      o.Base = {rfGeneral, uint8_t(GeneralRegister(term))};
    } else {
      o.Disp = int32_t(sign * std::stoll(term, nullptr, 0));
    }
  }
  return o;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  // The high half comes first and the digits are lower case, because the result is compared as
  // text with the golden file's field.
  for (uint8_t b : bytes) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

// Encodes one record alone; "FAIL" when the encoder refuses it.
std::string EncodeAlone(const TX64_Command& c) {
  // Every lookup fails, so the bytes can depend on nothing but the record itself.
  struct NoSymbols : TX64_SymbolAccess {
    bool FixupValue(uint8_t, TDSBaseObject*, int64_t&) override { return false; }
    bool Address(TDSBaseObject*, uint64_t&) override { return false; }
    bool Place(TDSBaseObject*, uint64_t) override { return false; }
  } none;
  TX64_InstrStream stream(none);
  if (!stream.EncodeCommand(c)) return "FAIL";
  return Hex(stream.Bytes());
}

// A file that cannot be opened gives an empty list, which the caller catches by its size. An empty
// field at the end of a line is dropped by getline, so that line then comes out one field short.
std::vector<std::vector<std::string>> ReadGolden() {
  std::ifstream in(std::string(ENGINE_TEST_DATA) + "/x86_encodings.txt");
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, '\t')) fields.push_back(f);
    lines.push_back(fields);
  }
  return lines;
}

}  // namespace

// ---- the table ------------------------------------------------------------

TEST(X64Library, EveryRowEncodesAsTheAssemblerDoes) {
  // The fields are the mnemonic, a row index or "*", the two operands, the expected bytes in hex
  // and a text that is shown only in the trace.
  TX64_Library& lib = X64Library();
  // Looking up an unknown name adds an empty group, as FindRowMatchesClassAndSizeOnly shows, so
  // this exact count holds only while no such lookup has been made in lib.
  ASSERT_EQ(lib.Mnemonics().size(), size_t(kX64MnemonicCount));
  ASSERT_EQ(lib.RowCount(), size_t(kX64RowCount));
  auto golden = ReadGolden();
  ASSERT_GT(golden.size(), size_t(kX64RowCount));
  // Counts the indexed cases of each mnemonic. The count so far is also the index the next case
  // must have, and at the end it must equal the number of rows.
  std::map<std::string, size_t> rowsSeen;
  for (const auto& f : golden) {
    ASSERT_EQ(f.size(), 6u);
    SCOPED_TRACE(f[0] + " " + f[1] + " " + f[2] + ", " + f[3] + "  (" + f[5] + ")");
    TX64_Command c;
    c.A = ParseOperand(f[2]);
    c.B = ParseOperand(f[3]);
    // "*" tests that FindRow picks a fitting row from the operands. A number takes the row
    // directly, so the row is covered whichever one FindRow would choose for the same operands.
    if (f[1] == "*") {
      c.Row = lib.FindRow(f[0], c.A, c.B);
    } else {
      const auto* group = lib.FindMnemonic(f[0]);
      ASSERT_NE(group, nullptr);
      size_t index = std::stoul(f[1]);
      ASSERT_LT(index, group->Rows().size());
      c.Row = group->Rows()[index].get();
      // The counter starts at 0 and grows after the comparison, so a skipped, repeated or swapped
      // index fails here.
      EXPECT_EQ(index, rowsSeen[f[0]]++) << "rows are listed in order";
      // The case's operands are of the row's kinds.
      EXPECT_EQ(c.Row->A.Class, c.A.Class);
      EXPECT_EQ(c.Row->B.Class, c.B.Class);
      // A row operand of size 0 leaves the size open, so there is nothing to compare.
      if (c.A.Class != ocNone && c.Row->A.Size) {
        EXPECT_EQ(c.Row->A.Size, c.A.Size);
      }
      if (c.B.Class != ocNone && c.Row->B.Size) {
        EXPECT_EQ(c.Row->B.Size, c.B.Size);
      }
    }
    ASSERT_NE(c.Row, nullptr);
    EXPECT_EQ(EncodeAlone(c), f[4]);
  }
  // One case for every row of every mnemonic.
  for (const auto& g : lib.Mnemonics()) EXPECT_EQ(rowsSeen[g->Name()], g->Rows().size()) << g->Name();
}

TEST(X64Library, OperandKindWords) {
  // mask has one bit for each register number the word admits: "eax" is bit 0 (1), "xmm3" bit 3
  // (8), "bh" bit 7 (0x80), and 255 admits all eight. dataType is 1 for the "gri_" word and 2 for
  // the "mf_" word.
  struct Case {
    const char* word;
    uint8_t cls, size, family, mask, dataType;
  } cases[] = {
      {"gr_32", ocRegister, sc32, rfGeneral, 255, 0},
      {"GR_8", ocRegister, sc8, rfGeneral, 255, 0},
      {"st0", ocRegister, scNone, rfFPU, 1, 0},
      {"st", ocRegister, scNone, rfFPU, 255, 0},
      {"m", ocMemory, scNone, rfNone, 0, 0},
      {"m_80", ocMemory, sc80, rfNone, 0, 0},
      {"mf_64", ocMemory, sc64, rfNone, 0, 2},
      {"c_8", ocImmediate, sc8, rfNone, 0, 0},
      {"c_16", ocImmediate, sc16, rfNone, 0, 0},
      {"gri_16", ocRegister, sc16, rfGeneral, 255, 1},
      {"eax", ocRegister, sc32, rfGeneral, 1, 0},
      {"bh", ocRegister, sc8, rfGeneral, 0x80, 0},
      {"di", ocRegister, sc16, rfGeneral, 0x80, 0},
      {"xmm3", ocRegister, scNone, rfXMM, 8, 0},
      {"mm_64", ocRegister, sc64, rfMMX, 255, 0},
      {"dr7", ocRegister, scNone, rfDebug, 0x80, 0},
      {"gr_12", ocNone, 0, 0, 0, 0},
      {"gr9", ocNone, 0, 0, 0, 0},
      {"code", ocNone, 0, 0, 0, 0},
      {"modRM", ocNone, 0, 0, 0, 0},
      {"eaxx", ocNone, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    TX64_Tokenizer tz(c.word);
    const TX64_Token& t = tz.ScanToken();
    // These are near misses such as "gr_12" and the words that open the parts of a row text, such
    // as "code". They must come back as identifiers; the other columns of the case are not looked
    // at.
    if (c.cls == ocNone) {  // stays a word
      EXPECT_EQ(t.Kind, TX64_TokenKind::tkIdentifier);
      continue;
    }
    ASSERT_EQ(t.Kind, TX64_TokenKind::tkOperandKind);
    EXPECT_EQ(t.Operand.Class, c.cls);
    EXPECT_EQ(t.Operand.Size, c.size);
    EXPECT_EQ(t.Operand.Family, c.family);
    EXPECT_EQ(t.Operand.Mask, c.mask);
    EXPECT_EQ(t.Operand.DataType, c.dataType);
  }
}

TEST(X64Library, RowTexts) {
  // A code above $FF splits into two bytes, so $0FBE gives first 0x0F and opcode 0xBE, while 255
  // fits one byte and leaves first at 0. Several prefix words combine into one value, 3 in the
  // third case. Keywords match in either case, and single or double quotes are accepted.
  struct Case {
    const char* text;
    uint8_t first, opcode, prefixes, modrm, aClass, bClass;
  } cases[] = {
      {"code: $90", 0, 0x90, 0, mkNone, ocNone, ocNone},
      {"args: gr_16,  m_8   code: $0FBE prefix: prOperand  modRM:\"/r\"", 0x0F, 0xBE, prOperand, mkRegister, ocRegister,
       ocMemory},
      {"ARGS: m_32 CODE: 255 PREFIX: properand praddress MODRM: '/7'", 0, 0xFF, 3, uint8_t(mkDigit0 + 7), ocMemory,
       ocNone},
      {"args: code: $C3 modRM: \"\"", 0, 0xC3, 0, mkNone, ocNone, ocNone},
      {"args: st code: $D9C0 modRM: \"/+\" anything after", 0xD9, 0xC0, 0, mkPlusReg, ocRegister, ocNone},
      {"code: $FFFF", 0xFF, 0xFF, 0, mkNone, ocNone, ocNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TX64_Mnemonic row;
    ASSERT_TRUE(row.Parse(c.text));
    EXPECT_EQ(row.HasFirstOpcode, c.first != 0);
    EXPECT_EQ(row.FirstOpcode, c.first);
    EXPECT_EQ(row.Opcode, c.opcode);
    EXPECT_EQ(row.Prefixes, c.prefixes);
    EXPECT_EQ(row.ModRM, c.modrm);
    EXPECT_EQ(row.A.Class, c.aClass);
    EXPECT_EQ(row.B.Class, c.bClass);
  }
  // The refused texts cover a code one past two bytes (65536), a digit above 7 after the slash,
  // unknown operand words, a comma with no operand behind it, a missing colon, a code that is no
  // number, and a prefix part placed before the code.
  const char* refused[] = {
      "",
      "   ",
      "code: $10000",
      "code: 65536",
      "code: $90 modRM: \"/9\"",
      "code: $90 modRM: \"/x\"",
      "args: sreg_16 code: $8C",
      "args: gr_12 code: $90",
      "args: gr_32, code: $90",
      "args gr_32 code: $90",
      "code $90",
      "code: gr_32",
      "prefix: prOperand code: $90",
      "code: $90 prefix prOperand",
      "code: $90 modRM \"/r\"",
  };
  for (const char* text : refused) {
    TX64_Mnemonic row;
    EXPECT_FALSE(row.Parse(text)) << text;
  }
  // A refused row is dropped from its group.
  TX64_Library lib;
  // The failed AddRow must leave nothing behind, so the accepted row is at index 0 of a list of
  // one and points back to its group.
  auto* g = lib.ForceMnemonic("x");
  EXPECT_FALSE(g->AddRow("code: $10000"));
  EXPECT_TRUE(g->AddRow("code: $90"));
  EXPECT_EQ(g->Rows().size(), 1u);
  EXPECT_EQ(g->Rows()[0]->Owner, g);
}

TEST(X64Library, FindRowMatchesClassAndSizeOnly) {
  TX64_Library& lib = X64Library();
  // The two memory operands differ only in size, and that alone selects the row: the byte load
  // takes the zero-extending 0F B6, the 32-bit load the plain 8B. The name is given in both cases
  // of letters to show that case does not matter.
  auto r32 = TX64_Operand::Reg(sc32, rECX), m8 = TX64_Operand::Mem(sc8, rEBX, 0),
       m32 = TX64_Operand::Mem(sc32, rEBX, 0);
  const TX64_Mnemonic* row = lib.FindRow("MOV.U", r32, m8);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->HasFirstOpcode && row->FirstOpcode == 0x0F && row->Opcode == 0xB6);
  row = lib.FindRow("mov.u", r32, m32);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Opcode, 0x8B);
  EXPECT_EQ(lib.FindRow("mov.u", m8, m8), nullptr);

  // "and" CL, 5 finds the AL row: the register mask is not compared. Such a
  // record would encode "and al, 5", so the record list refuses it.
  auto cl = TX64_Operand::Reg(sc8, rECX), five = TX64_Operand::Const(sc8, 5);
  row = lib.FindRow("and", cl, five);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Opcode, 0x24);
  // Stands in for the message dialogs: it keeps each text and answers mrIgnore at once, so a
  // failed assertion neither waits for a user nor ends the test.
  struct Recorder : platform::TMessageService {
    std::vector<std::string> texts;
    platform::TModalResult ShowMessage(const platform::TMessageRequest& r) override {
      texts.push_back(r.Text);
      return platform::TModalResult::mrIgnore;
    }
    bool AskText(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  } dialogs;
  auto* previous = platform::SetMessageService(&dialogs);
  TX64_Commands list;
  EXPECT_FALSE(list.EmitOp("and", cl, five));
  EXPECT_FALSE(list.EmitOp("or", cl, five));
  EXPECT_FALSE(list.EmitOp("xor", TX64_Operand::Reg(sc32, rEDX), TX64_Operand::Const(sc32, 1)));
  // The previous service must be back before the next ASSERT, which can leave the function,
  // because dialogs is a local object and would otherwise stay installed after its end.
  platform::SetMessageService(previous);
  ASSERT_EQ(dialogs.texts.size(), 3u) << "each refusal is an assertion";
  EXPECT_NE(dialogs.texts[0].find("\"and\""), std::string::npos);
  // AL is the register the short row stands for, and a memory operand finds a row of its own, so
  // both are accepted. The count of 2 shows that the three refusals added no record.
  EXPECT_TRUE(list.EmitOp("and", TX64_Operand::Reg(sc8, rEAX), five));
  EXPECT_TRUE(list.EmitOp("and", TX64_Operand::Mem(sc8, rEBP, -4), five));
  EXPECT_EQ(list.Count(), 2u);

  // An unknown name gives an empty group.
  size_t groups = lib.Mnemonics().size();
  EXPECT_EQ(lib.FindRow("no.such", r32, m32), nullptr);
  // The group exists now, so a non-null group does not prove that a mnemonic has rows. This second
  // lookup finds the group of the first and adds no other, hence groups + 1.
  EXPECT_NE(lib.FindMnemonic("no.such"), nullptr);
  EXPECT_EQ(lib.Mnemonics().size(), groups + 1);
}

// ---- assembling and running ----------------------------------------------

namespace {

// Symbols are opaque handles to the encoder; these stand in for labels,
// variables and types.
struct Symbols : TX64_SymbolAccess {
  std::map<TDSBaseObject*, uint64_t> addresses;
  std::map<TDSBaseObject*, int64_t> values;  // fixup kinds 4-9
  // The fixup kind is ignored: the symbol's plain value is returned, and combining it with the
  // immediate is left to the encoder. A symbol without an entry gives false, which makes Assemble
  // fail.
  bool FixupValue(uint8_t, TDSBaseObject* s, int64_t& v) override {
    auto it = values.find(s);
    if (it == values.end()) return false;
    v = it->second;
    return true;
  }
  bool Address(TDSBaseObject* s, uint64_t& a) override {
    auto it = addresses.find(s);
    if (it == addresses.end()) return false;
    a = it->second;
    return true;
  }
  // emplace does not replace an existing entry and reports false for it, which is how a label
  // placed twice is noticed.
  bool Place(TDSBaseObject* s, uint64_t a) override { return addresses.emplace(s, a).second; }
};

// Only the addresses of these bytes are used, as distinct keys. A Sym pointer must never be
// dereferenced, and its index must stay within 0 to 7.
char handles[8];
TDSBaseObject* Sym(int i) { return reinterpret_cast<TDSBaseObject*>(&handles[i]); }

TX64_Operand Eax() { return TX64_Operand::Reg(sc32, rEAX); }
TX64_Operand Imm(int32_t v, uint8_t fixup = fxNone, TDSBaseObject* s = nullptr) {
  TX64_Operand o = TX64_Operand::Const(sc32, v);
  o.Fixup = fixup;
  o.Symbol = s;
  return o;
}

extern "C" int HostSubtract(int a, int b) { return a - b; }
int32_t hostVariable = 1234;

// mincore fails for a range that is not mapped, so its success is the answer and v goes unused. It
// needs a page-aligned start: with 4096-byte pages an address ending in 0x1234 is rounded down to
// 0x1000.
bool Mapped(const void* p) {
  unsigned char v;
  long page = sysconf(_SC_PAGESIZE);
  void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(page - 1));
  return mincore(start, size_t(page), &v) == 0;
}

}  // namespace

TEST(X64InstrStream, AssemblesRunnableCode) {
  Symbols syms;
  TX64_InstrStream s(syms);
  ASSERT_TRUE(s.EmitOp("mov.u", Eax(), Imm(42)));
  ASSERT_TRUE(s.EmitOp("ret"));
  std::unique_ptr<TX64_CodeBlock> block;
  ASSERT_TRUE(s.Assemble(block));
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->Executable());
  // The move of a 32-bit immediate into EAX takes 5 bytes and the ret one.
  EXPECT_EQ(block->Length(), 6u);
  EXPECT_EQ(block->Entry<int (*)()>()(), 42);
  // The stream forgot everything.
  EXPECT_EQ(s.Count(), 0u);
  EXPECT_EQ(s.Length(), 0u);

  // The address is saved first because the block is given away in the release. No code run is
  // active here, so the memory is unmapped at once.
  const void* code = block->Code();
  EXPECT_TRUE(Mapped(code));
  ReleaseCodeBlock(std::move(block));
  EXPECT_FALSE(Mapped(code));
}

// Constants of the pool lie behind the code, each value once, and are read
// RIP-relative, also by an instruction that an immediate follows.
TEST(X64InstrStream, ConstantPoolBehindTheCode) {
  Symbols syms;
  TX64_InstrStream s(syms);
  auto pool = [](uint32_t v) { return TX64_Operand::Pool(sc32, v); };
  TDSBaseObject* equal = Sym(5);
  // mov eax, [40]; cmp dword [7], 7; je equal; ret; equal: add eax, [2]; add eax, [40]; ret
  ASSERT_TRUE(s.EmitOp("mov.u", Eax(), pool(40)));
  // A RIP-relative displacement counts from the end of the whole instruction, so the 4 bytes of
  // the immediate behind it have to be included.
  ASSERT_TRUE(s.EmitOp("cmp", pool(7), Imm(7)));
  // The label is placed further down, so its distance is not known yet when the jump is emitted.
  ASSERT_TRUE(s.EmitOp("je", Imm(0, fxSymbolRelative, equal), {}, ckConditionalJump));
  ASSERT_TRUE(s.EmitOp("ret"));
  ASSERT_TRUE(s.EmitMarker(ckLabel, equal));
  ASSERT_TRUE(s.EmitOp("i.add", Eax(), pool(2)));
  ASSERT_TRUE(s.EmitOp("i.add", Eax(), pool(40)));
  ASSERT_TRUE(s.EmitOp("ret"));
  std::unique_ptr<TX64_CodeBlock> block;
  ASSERT_TRUE(s.Assemble(block));
  // 7 equals 7, so the jump is taken and EAX becomes 40 + 2 + 40 = 82. Without the jump the first
  // ret would return 40.
  EXPECT_EQ(block->Entry<int (*)()>()(), 82);
  // The seven instructions take 36 bytes. Rounded up to 48, and with 4 bytes each for 40, 7 and 2,
  // the block is 60 long; 40 is used twice but stored once.
  const size_t code = 6 + 10 + 6 + 1 + 6 + 6 + 1;
  EXPECT_EQ(block->Length(), (code + 15) / 16 * 16 + 3 * 4) << "three constants, 16-byte aligned after the code";

  // Float constants through an XMM register.
  TX64_InstrStream f(syms);
  float a = 2.5f, b = 0.25f;
  // The pool takes raw 32-bit patterns, so the floats are copied bit by bit rather than converted
  // to integers.
  uint32_t ab, bb;
  std::memcpy(&ab, &a, 4);
  std::memcpy(&bb, &b, 4);
  auto xmm0 = TX64_Operand::Xmm(sc32, 0);
  ASSERT_TRUE(f.EmitOp("sse.mov.f", xmm0, pool(ab)));
  ASSERT_TRUE(f.EmitOp("sse.add.f", xmm0, pool(bb)));
  ASSERT_TRUE(f.EmitOp("ret"));
  ASSERT_TRUE(f.Assemble(block));
  EXPECT_EQ(block->Entry<float (*)()>()(), 2.75f);
}

// An instruction whose operands no row takes (both in memory, or memory
// where a register must stand) is kept without a row and carried out
// through the scratch registers; one that cannot be is refused.
TEST(X64InstrStream, InstructionsThroughScratchRegisters) {
  Symbols syms;
  TX64_InstrStream s(syms);
  static int32_t cells[3] = {5, 7, 0};
  static float floats[2] = {1.5f, 0.5f};
  // Cells are addressed through RAX and floats through RCX for the whole block, so the scratch
  // registers used in between must leave both untouched.
  auto cell = [](int i) { return TX64_Operand::Mem(sc32, rEAX, 4 * i); };
  auto fcell = [](int i) { return TX64_Operand::Mem(sc32, rECX, 4 * i); };
  auto reg64 = [](uint8_t r) { return TX64_Operand::Reg(sc64, r); };
  ASSERT_TRUE(s.EmitOp("mov.u", reg64(rEAX), TX64_Operand::Const(sc64, int64_t(reinterpret_cast<uintptr_t>(cells)))));
  ASSERT_TRUE(s.EmitOp("mov.u", reg64(rECX), TX64_Operand::Const(sc64, int64_t(reinterpret_cast<uintptr_t>(floats)))));
  ASSERT_TRUE(s.EmitOp("i.add", cell(0), cell(1)));  // 12
  // The record is accepted although no row takes two memory operands; a null Row is what marks it.
  EXPECT_EQ(s.Items.back().Row, nullptr);
  ASSERT_TRUE(s.EmitOp("i.mul.s", cell(0), cell(1)));      // 84
  ASSERT_TRUE(s.EmitOp("i.mul.s", cell(1), Imm(3)));       // 21
  ASSERT_TRUE(s.EmitOp("mov.u", cell(2), cell(1)));        // 21
  ASSERT_TRUE(s.EmitOp("sse.mul.f", fcell(0), fcell(1)));  // 0.75
  ASSERT_TRUE(s.EmitOp("sse.from.i", fcell(1), cell(2)));  // 21.0
  // Both refusals happen in the middle of the sequence. The block is still assembled and run
  // afterwards, so they must not disturb the records around them.
  EXPECT_FALSE(s.EmitOp("lea", cell(0), cell(1)));
  EXPECT_FALSE(s.EmitOp("sse.cmp.d", TX64_Operand::Mem(sc64, rEAX, 0), TX64_Operand::Mem(sc64, rEAX, 8)));
  ASSERT_TRUE(s.EmitOp("ret"));
  std::unique_ptr<TX64_CodeBlock> block;
  ASSERT_TRUE(s.Assemble(block));
  block->Entry<void (*)()>()();
  EXPECT_EQ(cells[0], 84);
  EXPECT_EQ(cells[1], 21);
  EXPECT_EQ(cells[2], 21);
  EXPECT_EQ(floats[0], 0.75f);
  EXPECT_EQ(floats[1], 21.0f);
}

TEST(X64InstrStream, PatchesLabelsAndFixups) {
  Symbols syms;
  // The host variable is known by its value for a fixup, while the label gets its address when
  // Assemble places it.
  syms.values[Sym(3)] = int64_t(reinterpret_cast<uintptr_t>(&hostVariable));
  TX64_InstrStream s(syms);
  // entry:  call later; mov rcx, hostVariable; add eax, [rcx]; push rax;
  //         mov edi, 50; mov esi, 7; mov r11, HostSubtract; call r11;
  //         pop rcx; add eax, ecx; ret
  // later:  mov eax, 8; ret
  auto reg64 = [](uint8_t r) { return TX64_Operand::Reg(sc64, r); };
  ASSERT_TRUE(s.EmitOp("call", Imm(0, fxSymbolRelative, Sym(1))));
  TX64_Operand address = TX64_Operand::Const(sc64, 0);
  address.Fixup = fxSymbolAddress;
  address.Symbol = Sym(3);
  ASSERT_TRUE(s.EmitOp("mov.u", reg64(rECX), address));
  ASSERT_TRUE(s.EmitOp("i.add", Eax(), TX64_Operand::Mem(sc32, rECX, 0)));  // 8 + 1234
  ASSERT_TRUE(s.EmitOp("push", reg64(rEAX)));  // kept over the call; the stack is aligned for it
  ASSERT_TRUE(s.EmitOp("mov.u", TX64_Operand::Reg(sc32, rEDI), Imm(50)));
  ASSERT_TRUE(s.EmitOp("mov.u", TX64_Operand::Reg(sc32, rESI), Imm(7)));
  // The host function may lie too far away for a 32-bit relative call, so its full address goes
  // into R11 and the call is indirect.
  ASSERT_TRUE(
      s.EmitOp("mov.u", reg64(rR11), TX64_Operand::Const(sc64, int64_t(reinterpret_cast<uintptr_t>(&HostSubtract)))));
  ASSERT_TRUE(s.EmitOp("call", reg64(rR11)));
  ASSERT_TRUE(s.EmitOp("pop", reg64(rECX)));
  ASSERT_TRUE(s.EmitOp("i.add", Eax(), TX64_Operand::Reg(sc32, rECX)));  // 43 + 1242
  ASSERT_TRUE(s.EmitOp("ret"));
  ASSERT_TRUE(s.EmitMarker(ckScopeOpen));
  ASSERT_TRUE(s.EmitMarker(ckLabel, Sym(1)));
  ASSERT_TRUE(s.EmitOp("mov.u", Eax(), Imm(8)));
  ASSERT_TRUE(s.EmitMarker(ckScopeClose));
  ASSERT_TRUE(s.EmitOp("ret"));
  std::unique_ptr<TX64_CodeBlock> block;
  ASSERT_TRUE(s.Assemble(block));
  // HostSubtract returns 50 - 7 = 43, and the 1242 saved by the push comes back in RCX.
  EXPECT_EQ(block->Entry<int (*)()>()(), 43 + 1242);

  // The label sits after the first ret; the call's field holds the distance
  // from the end of the call.
  uint64_t label = syms.addresses.at(Sym(1));
  ASSERT_TRUE(block->Contains(reinterpret_cast<void*>(uintptr_t(label))));
  int32_t rel;
  // Byte 0 is the call opcode and bytes 1 to 4 its distance. The instruction is 5 bytes long, so
  // the distance counts from the block's address plus 5.
  std::memcpy(&rel, block->Code() + 1, 4);
  EXPECT_EQ(block->Code()[0], 0xE8);
  EXPECT_EQ(int64_t(rel), int64_t(label - (block->Address() + 5)));
  // 0xB8 opens the move into EAX that follows the label, so the markers around it have put no
  // bytes there.
  EXPECT_EQ(block->Code()[label - block->Address()], 0xB8);
}

TEST(X64InstrStream, ResolvesSymbolValuesBeforeEncoding) {
  // The kinds differ in how value and immediate combine. With immediate 5, fxSymbolAddress gives
  // 100 + 5, fxTypeSizeTimes 12 * 5 and fxTypeSizePlus 12 + 5, while the other three replace the
  // immediate by the value.
  struct Case {
    uint8_t fixup;
    int32_t value, imm, expect;
  } cases[] = {
      {fxSymbolAddress, 100, 5, 105}, {fxTypeSize, 12, 5, 12},  {fxTypeSizeTimes, 12, 5, 60},
      {fxTypeSizePlus, 12, 5, 17},    {fxLocalSize, 64, 5, 64}, {fxArgumentEnd, 20, 5, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.fixup));
    Symbols syms;
    syms.values[Sym(2)] = c.value;
    TX64_InstrStream s(syms);
    ASSERT_TRUE(s.EmitOp("mov.u", Eax(), Imm(c.imm, c.fixup, Sym(2))));
    ASSERT_TRUE(s.EmitOp("ret"));
    std::unique_ptr<TX64_CodeBlock> block;
    ASSERT_TRUE(s.Assemble(block));
    EXPECT_EQ(block->Entry<int32_t (*)()>()(), c.expect);
  }
  // A label's own address, in a 64-bit immediate.
  Symbols syms;
  TX64_InstrStream s(syms);
  TX64_Operand address = TX64_Operand::Const(sc64, 0);
  address.Fixup = fxSymbolAbsolute;
  address.Symbol = Sym(2);
  // The label is the first record, so its address is the start of the block, which the code then
  // returns.
  ASSERT_TRUE(s.EmitMarker(ckLabel, Sym(2)));
  ASSERT_TRUE(s.EmitOp("mov.u", TX64_Operand::Reg(sc64, rEAX), address));
  ASSERT_TRUE(s.EmitOp("ret"));
  std::unique_ptr<TX64_CodeBlock> block;
  ASSERT_TRUE(s.Assemble(block));
  EXPECT_EQ(block->Entry<uint64_t (*)()>()(), block->Address());
}

TEST(X64InstrStream, RefusesWhatCannotBeResolved) {
  struct Case {
    const char* what;
    uint8_t fixup;
    bool placeTwice, placed;
  } cases[] = {
      {"relative call to a symbol without address", fxSymbolRelative, false, false},
      {"absolute address of a symbol without address", fxSymbolAbsolute, false, false},
      {"type size not known", fxTypeSize, false, false},
      {"frame offset not known", fxSymbolAddress, false, false},
      {"unknown fixup kind", 10, false, false},
      {"label placed twice", fxNone, true, false},
      // Targets far from any code block, wherever it is mapped.
      {"absolute address above 4 GB in a 4-byte field", fxSymbolAbsolute, false, true},
      {"relative call to a host address out of reach", fxHostRelative, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Symbols syms;
    TX64_InstrStream s(syms);
    // The nop separates the two placements. The move below has no fixup in this case, so the
    // repeated label is the only reason to fail.
    if (c.placeTwice) {
      ASSERT_TRUE(s.EmitMarker(ckLabel, Sym(4)));
      ASSERT_TRUE(s.EmitOp("nop"));
      ASSERT_TRUE(s.EmitMarker(ckLabel, Sym(4)));
    }
    if (c.placed) syms.addresses[Sym(5)] = uint64_t(1) << 40;
    if (c.fixup == fxHostRelative) {
      // No distance from a mapped block to 2^62 fits a signed 32-bit field. The emission still
      // succeeds, as the distance is first needed in Assemble.
      TX64_Operand far = TX64_Operand::Const(sc32, int64_t(1) << 62);
      far.Fixup = fxHostRelative;
      ASSERT_TRUE(s.EmitOp("call", far));
    } else {
      ASSERT_TRUE(s.EmitOp("mov.u", Eax(), Imm(1, c.fixup, Sym(5))));
    }
    ASSERT_TRUE(s.EmitOp("ret"));
    std::unique_ptr<TX64_CodeBlock> block;
    EXPECT_FALSE(s.Assemble(block));
    // A failed Assemble leaves the block empty and also clears the stream, so the records cannot
    // be assembled again.
    EXPECT_FALSE(block);
    EXPECT_EQ(s.Count(), 0u);
  }
}

TEST(X64InstrStream, GrowsInStepsAndKeepsLongCode) {
  Symbols syms;
  TX64_InstrStream s(syms);
  const int n = 5000;  // 5 bytes each: more than one growth step
  for (int i = 0; i < n; ++i) ASSERT_TRUE(s.EmitOp("i.add", Eax(), Imm(1)));
  ASSERT_TRUE(s.EmitOp("ret"));
  // "i.add" EAX, imm32 is the 81 /0 form: 6 bytes.
  for (const auto& c : s.Items) ASSERT_TRUE(s.EncodeCommand(c));
  // The records were encoded directly, without Assemble: 5000 * 6 + 1 = 30001 bytes.
  EXPECT_EQ(s.Length(), size_t(n) * 6 + 1);
  EXPECT_EQ(s.Capacity() % TX64_InstrStream::kCapacityStep, 0u);
  TX64_InstrStream t(syms);
  t.AppendList(s);
  // EAX holds an arbitrary value on entry, so the zeroing has to stand before the additions
  // already in the list. The result then equals the number of additions.
  t.InsertList(0, [] {
    TX64_Commands zero;
    zero.EmitOp("xor", TX64_Operand::Reg(sc32, rEAX), TX64_Operand::Reg(sc32, rEAX));
    return zero;
  }());
  std::unique_ptr<TX64_CodeBlock> block;
  ASSERT_TRUE(t.Assemble(block));
  EXPECT_EQ(block->Entry<int (*)()>()(), n);
}

TEST(CodeBlock, ReleaseWaitsForTheOutermostRun) {
  Symbols syms;
  TX64_InstrStream s(syms);
  ASSERT_TRUE(s.EmitOp("mov.u", Eax(), Imm(7)));
  ASSERT_TRUE(s.EmitOp("ret"));
  std::unique_ptr<TX64_CodeBlock> block;
  ASSERT_TRUE(s.Assemble(block));
  // The entry and the address are taken before the block is moved away. They stay usable only as
  // long as the memory is mapped.
  auto fn = block->Entry<int (*)()>();
  const void* code = block->Code();
  {
    TX64_CodeRunScope outer;
    {
      TX64_CodeRunScope inner;
      // With a run active the block is only queued, since code may still be executing in it. The
      // end of the inner scope is not enough to free it; the end of the outer one unmaps it.
      ReleaseCodeBlock(std::move(block));
      EXPECT_EQ(PendingCodeBlocks(), 1u);
      EXPECT_EQ(fn(), 7);  // still mapped and executable
    }
    EXPECT_TRUE(Mapped(code));
    EXPECT_EQ(ActiveCodeRuns(), 1);
  }
  EXPECT_EQ(PendingCodeBlocks(), 0u);
  EXPECT_FALSE(Mapped(code));
}

// The return value is the protection that was replaced, or cpNone when nothing changed, be it for
// a null memory, a request already met or one that is refused.
TEST(CodeBlock, ProtectionOnlyEverGoesToReadExecute) {
  platform::ExecutableMemory mem(16);
  // The byte, a ret, must be written before sealing, since WritableData is null afterwards.
  // Calling the memory at the end then returns at once.
  mem.WritableData()[0] = 0xC3;
  EXPECT_EQ(SetCodeProtection(nullptr, cpReadExecute), cpNone);
  EXPECT_EQ(SetCodeProtection(&mem, cpNone), cpNone);
  EXPECT_EQ(SetCodeProtection(&mem, cpReadWrite), cpNone);  // already writable
  EXPECT_EQ(SetCodeProtection(&mem, cpReadExecute), cpReadWrite);
  EXPECT_TRUE(mem.Sealed());
  EXPECT_EQ(SetCodeProtection(&mem, cpReadWrite), cpNone);  // never re-opened
  EXPECT_EQ(mem.WritableData(), nullptr);
  reinterpret_cast<void (*)()>(const_cast<uint8_t*>(mem.Data()))();
}

// AH..BH have no encoding once a REX prefix is present (64-bit operand
// size or R8-R15): such a record is refused, not encoded as SPL..DIL.
TEST(X64Library, HighByteRegistersTakeNoRexPrefix) {
  TX64_Command c;
  c.A = TX64_Operand::Reg(sc8, 4);  // AH
  c.B = TX64_Operand::Mem(sc8, rEBX, 0);
  c.Row = X64Library().FindRow("mov.u", c.A, c.B);
  ASSERT_NE(c.Row, nullptr);
  // 0x23 is mode 00, register 100 and base 011, that is AH and RBX.
  EXPECT_EQ(EncodeAlone(c), "8a23");  // mov ah, [rbx]
  // R9 can be reached only with a REX prefix, and with one register number 4 would mean SPL. The
  // row is kept from the first lookup and still fits, so the refusal comes from the encoder.
  c.B = TX64_Operand::Mem(sc8, rR9, 0);
  EXPECT_EQ(EncodeAlone(c), "FAIL");  // mov ah, [r9]
}
