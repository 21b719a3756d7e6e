/*
 * Holds the x86-64 instruction table and picks from it the row that fits a mnemonic and its
 * operands. Each table entry is turned into a short text, which the tokenizer cuts into tokens and
 * the row parser reads into operand kinds, opcode, ModRM rule and prefix flags. Rows are grouped
 * by mnemonic, and a lookup walks one group in table order and takes the first match, so the order
 * of rows is part of the data. Matching goes in two steps, class and size first and then register
 * family and number, and callers can ask for the first step alone or for both. The filled library
 * is one shared object, built on first use.
 */
#include "script/x86/x86table.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "base/classes/classes.h"

namespace engine {

// The size code is an index into the byte counts: code 5 gives 10 bytes and code 6 gives 16. Code
// 0, and a code past the end of the array, both give 0, so a result of 0 means there is no size to
// work with.
int SizeCodeBytes(uint8_t sizeCode) {
  static constexpr int kBytes[] = {0, 1, 2, 4, 8, 10, 16};
  return sizeCode < std::size(kBytes) ? kBytes[sizeCode] : 0;
}

// ---- TX64_Operand ---------------------------------------------------------

TX64_Operand TX64_Operand::Reg(uint8_t size, uint8_t index, uint8_t family) {
  TX64_Operand o;
  o.Class = ocRegister;
  o.Size = size;
  o.Register = {family, index};
  return o;
}

// The base is tagged as a general register, and this tag is what sets the operand apart from one
// built by Absolute, where Base stays at its default.
TX64_Operand TX64_Operand::Mem(uint8_t size, uint8_t base, int32_t disp) {
  TX64_Operand o;
  o.Class = ocMemory;
  o.Size = size;
  o.Base = {rfGeneral, base};
  o.Disp = disp;
  return o;
}

// The address goes into Disp with no base register set. It is a signed 32-bit value, so a full
// 64-bit address does not fit here.
TX64_Operand TX64_Operand::Absolute(uint8_t size, int32_t address) {
  TX64_Operand o;
  o.Class = ocMemory;
  o.Size = size;
  o.Disp = address;
  return o;
}

// The value is stored as given and is not checked against the size. The size matters for the
// lookup: a constant made with sc8 matches only c_8 rows, even when a c_32 row exists for the same
// mnemonic.
TX64_Operand TX64_Operand::Const(uint8_t size, int64_t value) {
  TX64_Operand o;
  o.Class = ocImmediate;
  o.Size = size;
  o.Imm = value;
  return o;
}

// A constant that is reached through memory. Its class is ocMemory, so it matches the same "m"
// rows as other memory operands, for example "xmm_32, m_32". The family rfPool marks it, and Imm
// carries the raw bits, since there is no address yet to put in Disp.
TX64_Operand TX64_Operand::Pool(uint8_t size, uint64_t bits) {
  TX64_Operand o;
  o.Class = ocMemory;
  o.Size = size;
  o.Base.Family = rfPool;
  o.Imm = int64_t(bits);
  return o;
}

// ---- tokens ---------------------------------------------------------------

namespace {

// A pos equal to the length of s is allowed and compares an empty rest; a pos beyond it makes
// substr throw. Classify keeps to this, because it passes pos + 1 only after it has seen a
// character at pos.
bool StartsWith(std::string_view s, size_t pos, std::string_view prefix) {
  return s.substr(pos, prefix.size()) == prefix;
}

// General register names by size: index in hardware order.
struct RegisterName {
  const char* name;
  uint8_t size;
  // Also the bit position in an operand kind's Mask: "ebx" has index 3, so its mask is 1 << 3 = 8.
  uint8_t index;
};
// The names ah, ch, dh and bh hold 4 to 7, the numbers the processor gives them when no REX prefix
// is present.
constexpr RegisterName kRegisterNames[] = {
    {"rax", sc64, 0}, {"rcx", sc64, 1}, {"rdx", sc64, 2}, {"rbx", sc64, 3}, {"rsp", sc64, 4}, {"rbp", sc64, 5},
    {"rsi", sc64, 6}, {"rdi", sc64, 7}, {"eax", sc32, 0}, {"ecx", sc32, 1}, {"edx", sc32, 2}, {"ebx", sc32, 3},
    {"esp", sc32, 4}, {"ebp", sc32, 5}, {"esi", sc32, 6}, {"edi", sc32, 7}, {"ax", sc16, 0},  {"cx", sc16, 1},
    {"dx", sc16, 2},  {"bx", sc16, 3},  {"sp", sc16, 4},  {"bp", sc16, 5},  {"si", sc16, 6},  {"di", sc16, 7},
    {"al", sc8, 0},   {"cl", sc8, 1},   {"dl", sc8, 2},   {"bl", sc8, 3},   {"ah", sc8, 4},   {"ch", sc8, 5},
    {"dh", sc8, 6},   {"bh", sc8, 7},
};

}  // namespace

// Decides whether an identifier is an operand kind such as "gr_16", "c_8", "st0" or "eax". It
// moves pos over the parts it recognises and accepts the word only if pos reaches the end. For
// "gr_16", the family takes pos to 2, no digit follows so Mask is 255, and the suffix "_16" sets
// the size and takes pos to 5, the full length.
void TX64_Token::Classify() {
  if (Kind != TX64_TokenKind::tkIdentifier) return;
  // Matching is done on a lower-case copy, while Text keeps its spelling for the keyword tests in
  // the row parser.
  std::string w = LowerCase(Text);
  TX64_OperandKind k;
  size_t pos = 0;
  // 1. "c_": immediate. The underscore starts the size suffix.
  if (w.size() >= 2 && w[0] == 'c' && w[1] == '_') {
    k.Class = ocImmediate;
    // Only the "c" is counted as read, so that step 6 finds the underscore. A bare "c_" has no
    // digits after it, stops at position 1 of 2 and stays a word.
    pos = 1;
  } else {
    // 2. register families, with an optional single register digit.
    static constexpr struct {
      const char* prefix;
      uint8_t family;
    } kFamilies[] = {{"gr", rfGeneral}, {"dr", rfDebug}, {"xmm", rfXMM}, {"mm", rfMMX}, {"st", rfFPU}};
    for (const auto& f : kFamilies) {
      if (StartsWith(w, 0, f.prefix)) {
        k.Class = ocRegister;
        k.Family = f.family;
        pos = std::string_view(f.prefix).size();
        // Mask has eight bits, so only the digits 0 to 7 can be named: "st0" gives mask 1 and
        // "gr3" gives 8. In "xmm8" the 8 is left unread, so the whole word is turned down at the
        // end. With no digit, the mask 255 stands for every register of the family.
        if (pos < w.size() && w[pos] >= '0' && w[pos] <= '7') {
          k.Mask = uint8_t(1u << (w[pos] - '0'));
          ++pos;
        } else {
          k.Mask = 255;
        }
        break;
      }
    }
    // 3. "m" not followed by a second "m": memory.
    if (k.Class == ocNone && !w.empty() && w[0] == 'm' && (w.size() < 2 || w[1] != 'm')) {
      k.Class = ocMemory;
      pos = 1;
    }
    // 4. a whole register name.
    if (k.Class == ocNone) {
      for (const auto& r : kRegisterNames) {
        // The whole word must match here, and pos jumps to the end, so a name such as "eax" takes
        // no type letter or size suffix. Its size comes from the name table.
        if (w == r.name) {
          k.Class = ocRegister;
          k.Family = rfGeneral;
          k.Size = r.size;
          k.Mask = uint8_t(1u << r.index);
          pos = w.size();
          break;
        }
      }
    }
    if (k.Class == ocNone) return;
  }
  // 5. data type letter.
  if (pos < w.size() && (w[pos] == 'f' || w[pos] == 'i')) {
    // 1 stands for "i" and 2 for "f". The lookups further down compare class, size and register
    // only, so this letter has no part in choosing a row.
    k.DataType = w[pos] == 'i' ? 1 : 2;
    ++pos;
  }
  // 6. size suffix; the two-digit sizes are tried before "8".
  if (pos < w.size() && w[pos] == '_') {
    static constexpr struct {
      const char* digits;
      uint8_t size;
    } kSizes[] = {{"16", sc16}, {"32", sc32}, {"64", sc64}, {"80", sc80}, {"8", sc8}};
    // The order matters for 80 as well: if "8" came first, "_80" would match its 8, leave the 0
    // unread and be refused as a kind.
    for (const auto& s : kSizes) {
      if (StartsWith(w, pos + 1, s.digits)) {
        k.Size = s.size;
        pos += 1 + std::string_view(s.digits).size();
        break;
      }
    }
  }
  // The keyword "modRM" depends on this test. Step 3 takes its "m" for memory, but the "o" that
  // follows is neither a type letter nor a suffix, so the word leaves here as a plain identifier
  // and k is thrown away.
  if (pos != w.size()) return;  // not every character consumed: stays a word
  Kind = TX64_TokenKind::tkOperandKind;
  Operand = k;
}

// Translates the quoted ModRM rule into its code, or gives -1 when the token is not a string or
// the rule is unknown. An empty string is valid and means no rule. "/5" gives mkDigit0 + 5, which
// relies on the eight digit codes being consecutive.
int TX64_Token::ModRMKind() const {
  if (Kind != TX64_TokenKind::tkString) return -1;
  if (Text.empty()) return mkNone;
  if (Text.size() != 2 || Text[0] != '/') return -1;
  char c = Text[1];
  if (c >= '0' && c <= '7') return mkDigit0 + (c - '0');
  if (c == 'r' || c == 'R') return mkRegister;
  // In x86 encoding this form has no ModRM byte; the register number is added to the last opcode
  // byte instead. With opcode 0x50, register 3 gives 0x53.
  if (c == '+') return mkPlusReg;
  return -1;
}

// Reads the next token and returns a reference to the single current_ member. The next call
// overwrites that token, so a caller has to copy what it wants to keep before scanning on.
const TX64_Token& TX64_Tokenizer::ScanToken() {
  // Starting from a fresh token keeps the text, number or operand of the last one from leaking
  // into this one. It is also what the caller gets when only white space is left.
  current_ = TX64_Token{};
  while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  if (pos_ >= text_.size()) return current_;
  char c = text_[pos_];
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  auto isWord = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
  if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
    size_t start = pos_;
    while (pos_ < text_.size() && isWord(text_[pos_])) ++pos_;
    current_.Kind = TX64_TokenKind::tkIdentifier;
    current_.Text = std::string(text_.substr(start, pos_ - start));
    // Needs Kind and Text to be set already, since Classify reads both and may change the kind to
    // tkOperandKind.
    current_.Classify();
  } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
    bool hex = c == '$';
    if (hex) ++pos_;
    // For "$FBE" the value goes 15, then 15 * 16 + 11 = 251, then 251 * 16 + 14 = 4030. Growth
    // stops once the value has passed 2^40, so the largest result is about 2^44 and the
    // multiplication cannot overflow 64 bits.
    int64_t value = 0;
    size_t digits = 0;
    while (pos_ < text_.size()) {
      char d = text_[pos_];
      int v;
      if (d >= '0' && d <= '9')
        v = d - '0';
      else if (hex && d >= 'a' && d <= 'f')
        v = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F')
        v = d - 'A' + 10;
      else
        break;
      // Saturate: any value this large is refused by the row parser anyway.
      value = value > (int64_t(1) << 40) ? value : value * (hex ? 16 : 10) + v;
      ++digits;
      ++pos_;
    }
    // The digit count tells "$0", a valid zero, from a "$" with nothing usable after it, which is
    // an error.
    current_.Kind = digits ? TX64_TokenKind::tkNumber : TX64_TokenKind::tkError;
    current_.Number = value;
  } else if (c == '\'' || c == '"') {
    // A string ends at the next quote of the same sort. There are no escape sequences, so it
    // cannot contain its own quote character but may contain the other one.
    size_t end = text_.find(c, pos_ + 1);
    if (end == std::string_view::npos) {
      current_.Kind = TX64_TokenKind::tkError;
      // An unclosed string uses up the rest of the text, so the scan after the error finds the end
      // and does not read the contents as tokens.
      pos_ = text_.size();
    } else {
      current_.Kind = TX64_TokenKind::tkString;
      current_.Text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
    }
  } else {
    // Any other character becomes a token of its own. The row parser uses this for ":" and ",",
    // and an unexpected character fails there because it matches nothing.
    current_.Kind = TX64_TokenKind::tkSymbol;
    current_.Text = std::string(1, c);
    ++pos_;
  }
  return current_;
}

// ---- TX64_Mnemonic ----------------------------------------------------------

namespace {

// Both token kinds are accepted because Classify may have relabelled an identifier, and it leaves
// Text in place when it does.
bool IsWord(const TX64_Token& t, std::string_view word) {
  return (t.Kind == TX64_TokenKind::tkIdentifier || t.Kind == TX64_TokenKind::tkOperandKind) && SameText(t.Text, word);
}

bool IsSymbol(const TX64_Token& t, char c) {
  return t.Kind == TX64_TokenKind::tkSymbol && t.Text.size() == 1 && t.Text[0] == c;
}

// A register kind without a family or with an empty mask could never match a register, so it is
// refused when the row is read. Memory and immediate kinds use neither field and pass.
bool ValidKind(const TX64_OperandKind& k) { return k.Class != ocRegister || (k.Family != rfNone && k.Mask != 0); }

}  // namespace

// Reads one row in the fixed order args, code, prefix, modRM, where only code is required.
// Throughout, t holds one token that has been read but not yet used, so an absent section just
// leaves it for the next test. The result is false on the first error.
bool TX64_Mnemonic::Parse(std::string_view text) {
  TX64_Tokenizer tz(text);
  const TX64_Token* t = &tz.ScanToken();
  if (t->Kind == TX64_TokenKind::tkEnd) return false;
  // The row is collected in a local object, so a failed parse leaves this one as it was. Owner
  // must be carried over, since the final assignment replaces every field.
  TX64_Mnemonic row;
  row.Owner = Owner;
  // args: [kind [, kind]]
  if (IsWord(*t, "args")) {
    if (!IsSymbol(tz.ScanToken(), ':')) return false;
    t = &tz.ScanToken();
    if (t->Kind == TX64_TokenKind::tkOperandKind) {
      // This copy has to be made before the next scan, which overwrites the token that t points
      // to.
      row.A = t->Operand;
      if (!ValidKind(row.A)) return false;
      t = &tz.ScanToken();
      if (IsSymbol(*t, ',')) {
        t = &tz.ScanToken();
        // A comma commits the row to a second operand, so anything but a valid kind after it is an
        // error.
        if (t->Kind != TX64_TokenKind::tkOperandKind || !ValidKind(t->Operand)) return false;
        row.B = t->Operand;
        t = &tz.ScanToken();
      }
    }
  }
  // code: number (required)
  if (!IsWord(*t, "code") || !IsSymbol(tz.ScanToken(), ':')) return false;
  t = &tz.ScanToken();
  // An opcode has at most two bytes. This range test also turns away the huge values that the
  // tokenizer stopped growing.
  if (t->Kind != TX64_TokenKind::tkNumber || t->Number < 0 || t->Number > 0xFFFF) return false;
  // 0x0FBE is split into FirstOpcode 0x0F and Opcode 0xBE. For 0x8B the flag keeps its default and
  // only Opcode is set.
  if (t->Number > 0xFF) {
    row.HasFirstOpcode = true;
    row.FirstOpcode = uint8_t(t->Number >> 8);
  }
  row.Opcode = uint8_t(t->Number & 0xFF);
  t = &tz.ScanToken();
  // prefix: prOperand | prAddress ...
  if (IsWord(*t, "prefix")) {
    if (!IsSymbol(tz.ScanToken(), ':')) return false;
    // The flags may come in any order and number, and repeating one changes nothing. The first
    // word that is not a flag ends the loop and stays in t, where the modRM test picks it up.
    for (t = &tz.ScanToken();; t = &tz.ScanToken()) {
      if (IsWord(*t, "prOperand"))
        row.Prefixes |= prOperand;
      else if (IsWord(*t, "prAddress"))
        row.Prefixes |= prAddress;
      else if (IsWord(*t, "prRexW"))
        row.Prefixes |= prRexW;
      else if (IsWord(*t, "prRep"))
        row.Prefixes |= prRep;
      else if (IsWord(*t, "prRepNE"))
        row.Prefixes |= prRepNE;
      else
        break;
    }
  }
  // modRM: ["string"]
  if (IsWord(*t, "modRM")) {
    if (!IsSymbol(tz.ScanToken(), ':')) return false;
    t = &tz.ScanToken();
    if (t->Kind == TX64_TokenKind::tkString) {
      int m = t->ModRMKind();
      // This test has to come before the cast, because -1 as a uint8_t would turn into 255 and
      // look like a rule.
      if (m < 0) return false;
      row.ModRM = uint8_t(m);
    }
  }
  *this = row;
  return true;
}

// ---- TX64_LibMnemonics / TX64_Library -------------------------------------

bool TX64_LibMnemonics::AddRow(std::string_view text) {
  auto row = std::make_unique<TX64_Mnemonic>();
  // Set before parsing, because Parse copies Owner from this object into the row it builds.
  row->Owner = this;
  if (!row->Parse(text)) return false;
  rows_.push_back(std::move(row));
  return true;
}

// Names are stored and looked up in lower case, so case does not matter. An unknown name gives
// null and adds nothing.
TX64_LibMnemonics* TX64_Library::FindMnemonic(std::string_view name) const {
  auto it = byName_.find(LowerCase(name));
  return it == byName_.end() ? nullptr : it->second;
}

// Finds the group or creates an empty one at the end. The new group gets the number of groups so
// far, which is its own position in groups_, and keeps the spelling of the first caller.
TX64_LibMnemonics* TX64_Library::ForceMnemonic(std::string_view name) {
  if (auto* g = FindMnemonic(name)) return g;
  groups_.push_back(std::make_unique<TX64_LibMnemonics>(std::string(name), uint16_t(groups_.size())));
  // The map holds plain pointers while groups_ owns the objects. Each group is a separate heap
  // object, so these pointers, and the Owner pointers of its rows, stay good when groups_ grows.
  byName_[LowerCase(name)] = groups_.back().get();
  return groups_.back().get();
}

size_t TX64_Library::RowCount() const {
  size_t n = 0;
  for (const auto& g : groups_) n += g->Rows().size();
  return n;
}

namespace {

// Sizes must be equal; nothing is widened or narrowed to make a row fit. A missing operand fits
// only a missing kind, and then the size is ignored. That is how "ret" without operands passes
// over its c_16 row and reaches the row with empty args.
bool KindFits(const TX64_OperandKind& k, const TX64_Operand& o) {
  return k.Class == o.Class && (o.Class == ocNone || k.Size == o.Size);
}

// Checks family and number only and leaves class and size to KindFits. Kinds that are not
// registers pass, as they have nothing to restrict.
bool RegisterFits(const TX64_OperandKind& k, const TX64_Operand& o) {
  if (k.Class != ocRegister) return true;
  if (k.Family != o.Register.Family) return false;
  // A mask names registers 0-7; "any" (255) admits R8-R15 as well.
  if (k.Mask == 255) return true;
  // For the kind "eax" the mask is 1. Register 0 gives 1 & 1 and fits; register 3 gives 1 & 8 = 0
  // and does not.
  return !o.Register.Extended() && (k.Mask & (1u << o.Register.HardwareIndex())) != 0;
}

}  // namespace

// An unknown name gets an empty group here, which is why this method cannot be const; the result
// is then null.
const TX64_Mnemonic* TX64_Library::FindRow(std::string_view name, const TX64_Operand& a, const TX64_Operand& b) {
  return FindRowIn(ForceMnemonic(name), a, b);
}

// Compares class and size but not which register is meant. For "and" with ebx and a 32-bit
// constant it returns the row "eax, c_32", which comes before "gr_32, c_32", so the result still
// has to pass TX64_RowAcceptsOperands. A null group gives null.
const TX64_Mnemonic* TX64_Library::FindRowIn(const TX64_LibMnemonics* group, const TX64_Operand& a,
                                             const TX64_Operand& b) const {
  if (!group) return nullptr;
  for (const auto& row : group->Rows())
    if (KindFits(row->A, a) && KindFits(row->B, b)) return row.get();
  return nullptr;
}

// Like FindRowIn, but a row that names other registers is skipped and the search goes on. For
// "and" with ebx and a 32-bit constant it passes over "eax, c_32" and returns "gr_32, c_32".
// Likewise "f.add.f" with st3 and st0 skips "st0, st" and takes "st, st0".
const TX64_Mnemonic* TX64_Library::FindRowAccepting(const TX64_LibMnemonics* group, const TX64_Operand& a,
                                                    const TX64_Operand& b) const {
  if (!group) return nullptr;
  for (const auto& row : group->Rows())
    if (KindFits(row->A, a) && KindFits(row->B, b) && RegisterFits(row->A, a) && RegisterFits(row->B, b))
      return row.get();
  return nullptr;
}

// The second half of the match, for a row that already fits by class and size, such as one from
// FindRowIn. On its own it proves little, since it looks at neither sizes nor missing operands.
bool TX64_RowAcceptsOperands(const TX64_Mnemonic& row, const TX64_Operand& a, const TX64_Operand& b) {
  return RegisterFits(row.A, a) && RegisterFits(row.B, b);
}

// ---- the table ----------------------------------------------------------

namespace {

// One row of the table: pseudo-mnemonic, operand kinds, opcode (two bytes
// when above 0xFF, high byte first), ModRM rule and prefix flags.
struct RowSpec {
  // The name can carry a meaning that the operands do not show: widening 8 bits to 32 uses 0x0FBE
  // with sign extension under "mov.s" and 0x0FB6 with zero extension under "mov.u". The lookup
  // treats these as separate groups.
  const char* mnemonic;
  // Up to two kinds in the notation that Classify reads, destination first for moves and
  // arithmetic. It is an empty string, not null, when there are no operands, because the builder
  // looks at its first character.
  const char* args;
  uint16_t code;
  // "/r", "/+", a digit from "/0" to "/7", or an empty string for no rule. With a digit, that
  // digit fills the reg field of the ModRM byte and so is part of the opcode: 0x81 is an add with
  // "/0" and a compare with "/7".
  const char* modrm;
  uint8_t prefixes;
};

// Short names that keep the table columns narrow: the operand-size prefix 66h, the REX.W bit for
// 64-bit operands, and the prefixes F3h and F2h, which for the SSE rows select the single or
// double scalar form.
constexpr uint8_t k66 = prOperand;
constexpr uint8_t kW = prRexW;
constexpr uint8_t kF3 = prRep;
constexpr uint8_t kF2 = prRepNE;

// Rows of one mnemonic stay together and are tried in this order.
constexpr RowSpec kRows[] = {
    {"mov.s", "gr_8, gr_8", 0x8A, "/r", 0},
    {"mov.s", "gr_8, m_8", 0x8A, "/r", 0},
    {"mov.s", "gr_8, c_8", 0xB0, "/+", 0},
    {"mov.s", "m_8, gr_8", 0x88, "/r", 0},
    {"mov.s", "m_8, c_8", 0xC6, "/0", 0},
    {"mov.s", "gr_16, gr_16", 0x8B, "/r", k66},
    {"mov.s", "gr_16, m_16", 0x8B, "/r", k66},
    {"mov.s", "gr_16, c_16", 0xB8, "/+", k66},
    {"mov.s", "m_16, gr_16", 0x89, "/r", k66},
    {"mov.s", "m_16, c_16", 0xC7, "/0", k66},
    {"mov.s", "gr_32, gr_32", 0x8B, "/r", 0},
    {"mov.s", "gr_32, m_32", 0x8B, "/r", 0},
    {"mov.s", "gr_32, c_32", 0xB8, "/+", 0},
    {"mov.s", "m_32, gr_32", 0x89, "/r", 0},
    {"mov.s", "m_32, c_32", 0xC7, "/0", 0},
    {"mov.s", "gr_64, gr_64", 0x8B, "/r", kW},
    {"mov.s", "gr_64, m_64", 0x8B, "/r", kW},
    {"mov.s", "gr_64, c_64", 0xB8, "/+", kW},
    {"mov.s", "gr_64, c_32", 0xC7, "/0", kW},
    {"mov.s", "m_64, gr_64", 0x89, "/r", kW},
    {"mov.s", "m_64, c_32", 0xC7, "/0", kW},
    {"mov.s", "gr_16, gr_8", 0x0FBE, "/r", k66},
    {"mov.s", "gr_16, m_8", 0x0FBE, "/r", k66},
    {"mov.s", "gr_32, gr_8", 0x0FBE, "/r", 0},
    {"mov.s", "gr_32, m_8", 0x0FBE, "/r", 0},
    {"mov.s", "gr_32, gr_16", 0x0FBF, "/r", 0},
    {"mov.s", "gr_32, m_16", 0x0FBF, "/r", 0},
    {"mov.s", "gr_64, gr_32", 0x63, "/r", kW},
    {"mov.s", "gr_64, m_32", 0x63, "/r", kW},
    {"mov.u", "gr_8, gr_8", 0x8A, "/r", 0},
    {"mov.u", "gr_8, m_8", 0x8A, "/r", 0},
    {"mov.u", "gr_8, c_8", 0xB0, "/+", 0},
    {"mov.u", "m_8, gr_8", 0x88, "/r", 0},
    {"mov.u", "m_8, c_8", 0xC6, "/0", 0},
    {"mov.u", "gr_16, gr_16", 0x8B, "/r", k66},
    {"mov.u", "gr_16, m_16", 0x8B, "/r", k66},
    {"mov.u", "gr_16, c_16", 0xB8, "/+", k66},
    {"mov.u", "m_16, gr_16", 0x89, "/r", k66},
    {"mov.u", "m_16, c_16", 0xC7, "/0", k66},
    {"mov.u", "gr_32, gr_32", 0x8B, "/r", 0},
    {"mov.u", "gr_32, m_32", 0x8B, "/r", 0},
    {"mov.u", "gr_32, c_32", 0xB8, "/+", 0},
    {"mov.u", "m_32, gr_32", 0x89, "/r", 0},
    {"mov.u", "m_32, c_32", 0xC7, "/0", 0},
    {"mov.u", "gr_64, gr_64", 0x8B, "/r", kW},
    {"mov.u", "gr_64, m_64", 0x8B, "/r", kW},
    {"mov.u", "gr_64, c_64", 0xB8, "/+", kW},
    {"mov.u", "gr_64, c_32", 0xC7, "/0", kW},
    {"mov.u", "m_64, gr_64", 0x89, "/r", kW},
    {"mov.u", "m_64, c_32", 0xC7, "/0", kW},
    {"mov.u", "gr_16, gr_8", 0x0FB6, "/r", k66},
    {"mov.u", "gr_16, m_8", 0x0FB6, "/r", k66},
    {"mov.u", "gr_32, gr_8", 0x0FB6, "/r", 0},
    {"mov.u", "gr_32, m_8", 0x0FB6, "/r", 0},
    {"mov.u", "gr_32, gr_16", 0x0FB7, "/r", 0},
    {"mov.u", "gr_32, m_16", 0x0FB7, "/r", 0},
    // A 32-bit move clears the upper half: zero extension to 64 bits.
    {"mov.u", "gr_64, gr_32", 0x8B, "/r", 0},
    {"mov.u", "gr_64, m_32", 0x8B, "/r", 0},
    {"nop", "", 0x90, "", 0},
    // Pushes and pops move 64 bits without REX.W; an immediate is sign-extended.
    {"push", "c_8", 0x6A, "", 0},
    {"push", "m_16", 0xFF, "/6", k66},
    {"push", "gr_16", 0x50, "/+", k66},
    {"push", "c_16", 0x68, "", k66},
    {"push", "m_64", 0xFF, "/6", 0},
    {"push", "gr_64", 0x50, "/+", 0},
    {"push", "c_32", 0x68, "", 0},
    {"pop", "m_16", 0x8F, "/0", k66},
    {"pop", "gr_16", 0x58, "/+", k66},
    {"pop", "m_64", 0x8F, "/0", 0},
    {"pop", "gr_64", 0x58, "/+", 0},
    {"lea", "gr_16, m_16", 0x8D, "/r", k66},
    {"lea", "gr_32, m_32", 0x8D, "/r", 0},
    {"lea", "gr_64, m_64", 0x8D, "/r", kW},
    {"i.add", "gr_8, gr_8", 0x02, "/r", 0},
    {"i.add", "gr_8, m_8", 0x02, "/r", 0},
    {"i.add", "gr_8, c_8", 0x80, "/0", 0},
    {"i.add", "m_8, c_8", 0x80, "/0", 0},
    {"i.add", "m_8, gr_8", 0x00, "/r", 0},
    {"i.add", "gr_16, gr_16", 0x03, "/r", k66},
    {"i.add", "gr_16, m_16", 0x03, "/r", k66},
    {"i.add", "gr_16, c_16", 0x81, "/0", k66},
    {"i.add", "m_16, c_16", 0x81, "/0", k66},
    {"i.add", "m_16, gr_16", 0x01, "/r", k66},
    {"i.add", "gr_32, gr_32", 0x03, "/r", 0},
    {"i.add", "gr_32, m_32", 0x03, "/r", 0},
    {"i.add", "gr_32, c_32", 0x81, "/0", 0},
    {"i.add", "m_32, c_32", 0x81, "/0", 0},
    {"i.add", "m_32, gr_32", 0x01, "/r", 0},
    {"i.add", "gr_64, gr_64", 0x03, "/r", kW},
    {"i.add", "gr_64, m_64", 0x03, "/r", kW},
    {"i.add", "gr_64, c_32", 0x81, "/0", kW},
    {"i.add", "m_64, c_32", 0x81, "/0", kW},
    {"i.add", "m_64, gr_64", 0x01, "/r", kW},
    {"i.sub", "gr_8, gr_8", 0x2A, "/r", 0},
    {"i.sub", "gr_8, m_8", 0x2A, "/r", 0},
    {"i.sub", "gr_8, c_8", 0x80, "/5", 0},
    {"i.sub", "m_8, c_8", 0x80, "/5", 0},
    {"i.sub", "m_8, gr_8", 0x28, "/r", 0},
    {"i.sub", "gr_16, gr_16", 0x2B, "/r", k66},
    {"i.sub", "gr_16, m_16", 0x2B, "/r", k66},
    {"i.sub", "gr_16, c_16", 0x81, "/5", k66},
    {"i.sub", "m_16, c_16", 0x81, "/5", k66},
    {"i.sub", "m_16, gr_16", 0x29, "/r", k66},
    {"i.sub", "gr_32, gr_32", 0x2B, "/r", 0},
    {"i.sub", "gr_32, m_32", 0x2B, "/r", 0},
    {"i.sub", "gr_32, c_32", 0x81, "/5", 0},
    {"i.sub", "m_32, c_32", 0x81, "/5", 0},
    {"i.sub", "m_32, gr_32", 0x29, "/r", 0},
    {"i.sub", "gr_64, gr_64", 0x2B, "/r", kW},
    {"i.sub", "gr_64, m_64", 0x2B, "/r", kW},
    {"i.sub", "gr_64, c_32", 0x81, "/5", kW},
    {"i.sub", "m_64, c_32", 0x81, "/5", kW},
    {"i.sub", "m_64, gr_64", 0x29, "/r", kW},
    {"i.mul.u", "gr_8", 0xF6, "/4", 0},
    {"i.mul.u", "m_8", 0xF6, "/4", 0},
    {"i.mul.u", "gr_16", 0xF7, "/4", k66},
    {"i.mul.u", "m_16", 0xF7, "/4", k66},
    {"i.mul.u", "gr_32", 0xF7, "/4", 0},
    {"i.mul.u", "m_32", 0xF7, "/4", 0},
    {"i.mul.s", "gr_8", 0xF6, "/5", 0},
    {"i.mul.s", "m_8", 0xF6, "/5", 0},
    {"i.mul.s", "gr_16", 0xF7, "/5", k66},
    {"i.mul.s", "m_16", 0xF7, "/5", k66},
    {"i.mul.s", "gr_16, gr_16", 0x0FAF, "/r", k66},
    {"i.mul.s", "gr_16, m_16", 0x0FAF, "/r", k66},
    {"i.mul.s", "gr_16, c_16", 0x69, "/r", k66},
    {"i.mul.s", "gr_32", 0xF7, "/5", 0},
    {"i.mul.s", "m_32", 0xF7, "/5", 0},
    {"i.mul.s", "gr_32, gr_32", 0x0FAF, "/r", 0},
    {"i.mul.s", "gr_32, m_32", 0x0FAF, "/r", 0},
    {"i.mul.s", "gr_32, c_32", 0x69, "/r", 0},
    {"i.mul.s", "gr_64, gr_64", 0x0FAF, "/r", kW},
    {"i.mul.s", "gr_64, m_64", 0x0FAF, "/r", kW},
    {"i.mul.s", "gr_64, c_32", 0x69, "/r", kW},
    {"i.div.u", "gr_8", 0xF6, "/6", 0},
    {"i.div.u", "m_8", 0xF6, "/6", 0},
    {"i.div.u", "gr_16", 0xF7, "/6", k66},
    {"i.div.u", "m_16", 0xF7, "/6", k66},
    {"i.div.u", "gr_32", 0xF7, "/6", 0},
    {"i.div.u", "m_32", 0xF7, "/6", 0},
    {"i.div.s", "gr_8", 0xF6, "/7", 0},
    {"i.div.s", "m_8", 0xF6, "/7", 0},
    {"i.div.s", "gr_16", 0xF7, "/7", k66},
    {"i.div.s", "m_16", 0xF7, "/7", k66},
    {"i.div.s", "gr_32", 0xF7, "/7", 0},
    {"i.div.s", "m_32", 0xF7, "/7", 0},
    {"i.extend.s", "ax", 0x99, "", k66},
    {"i.extend.s", "eax", 0x99, "", 0},
    {"i.extend.s", "rax", 0x99, "", kW},
    {"int3", "", 0xCC, "", 0},
    // "ud2" followed by a reason byte that the fault handler reads.
    {"trap", "c_8", 0x0F0B, "", 0},
    {"ret", "c_16", 0xC2, "", 0},
    {"ret", "", 0xC3, "", 0},
    {"call", "c_32", 0xE8, "", 0},
    {"call", "gr_64", 0xFF, "/2", 0},
    {"call", "m_64", 0xFF, "/2", 0},
    {"jmp", "c_8", 0xEB, "", 0},
    {"jmp", "c_32", 0xE9, "", 0},
    {"jmp", "gr_64", 0xFF, "/4", 0},
    {"jmp", "m_64", 0xFF, "/4", 0},
    {"cmp", "m_8, gr_8", 0x38, "/r", 0},
    {"cmp", "m_8, c_8", 0x80, "/7", 0},
    {"cmp", "gr_8, gr_8", 0x3A, "/r", 0},
    {"cmp", "gr_8, m_8", 0x3A, "/r", 0},
    {"cmp", "gr_8, c_8", 0x80, "/7", 0},
    {"cmp", "m_16, c_8", 0x83, "/7", k66},
    {"cmp", "m_16, c_16", 0x81, "/7", k66},
    {"cmp", "m_16, gr_16", 0x39, "/r", k66},
    {"cmp", "gr_16, c_8", 0x83, "/7", k66},
    {"cmp", "gr_16, c_16", 0x81, "/7", k66},
    {"cmp", "gr_16, m_16", 0x3B, "/r", k66},
    {"cmp", "gr_16, gr_16", 0x3B, "/r", k66},
    {"cmp", "m_32, gr_32", 0x39, "/r", 0},
    {"cmp", "m_32, c_8", 0x83, "/7", 0},
    {"cmp", "m_32, c_32", 0x81, "/7", 0},
    {"cmp", "gr_32, c_8", 0x83, "/7", 0},
    {"cmp", "gr_32, c_32", 0x81, "/7", 0},
    {"cmp", "gr_32, m_32", 0x3B, "/r", 0},
    {"cmp", "gr_32, gr_32", 0x3B, "/r", 0},
    {"cmp", "m_64, gr_64", 0x39, "/r", kW},
    {"cmp", "m_64, c_8", 0x83, "/7", kW},
    {"cmp", "m_64, c_32", 0x81, "/7", kW},
    {"cmp", "gr_64, c_8", 0x83, "/7", kW},
    {"cmp", "gr_64, c_32", 0x81, "/7", kW},
    {"cmp", "gr_64, m_64", 0x3B, "/r", kW},
    {"cmp", "gr_64, gr_64", 0x3B, "/r", kW},
    {"sahf", "", 0x9E, "", 0},
    {"cmove", "gr_64, gr_64", 0x0F44, "/r", kW},
    {"cmove", "gr_64, m_64", 0x0F44, "/r", kW},
    {"je", "c_8", 0x74, "", 0},
    {"je", "c_32", 0x0F84, "", 0},
    {"jne", "c_8", 0x75, "", 0},
    {"jne", "c_32", 0x0F85, "", 0},
    {"jle", "c_8", 0x7E, "", 0},
    {"jle", "c_32", 0x0F8E, "", 0},
    {"jbe", "c_8", 0x76, "", 0},
    {"jbe", "c_32", 0x0F86, "", 0},
    {"jl", "c_8", 0x7C, "", 0},
    {"jl", "c_32", 0x0F8C, "", 0},
    {"jb", "c_8", 0x72, "", 0},
    {"jb", "c_32", 0x0F82, "", 0},
    {"jge", "c_8", 0x7D, "", 0},
    {"jge", "c_32", 0x0F8D, "", 0},
    {"jae", "c_8", 0x73, "", 0},
    {"jae", "c_32", 0x0F83, "", 0},
    {"jg", "c_8", 0x7F, "", 0},
    {"jg", "c_32", 0x0F8F, "", 0},
    {"ja", "c_8", 0x77, "", 0},
    {"ja", "c_32", 0x0F87, "", 0},
    {"not", "gr_8", 0xF6, "/2", 0},
    {"not", "m_8", 0xF6, "/2", 0},
    {"not", "gr_16", 0xF7, "/2", k66},
    {"not", "m_16", 0xF7, "/2", k66},
    {"not", "gr_32", 0xF7, "/2", 0},
    {"not", "m_32", 0xF7, "/2", 0},
    {"not", "gr_64", 0xF7, "/2", kW},
    {"not", "m_64", 0xF7, "/2", kW},
    {"and", "al, c_8", 0x24, "", 0},
    {"and", "ax, c_16", 0x25, "", k66},
    {"and", "eax, c_32", 0x25, "", 0},
    {"and", "gr_8, c_8", 0x80, "/4", 0},
    {"and", "gr_16, c_16", 0x81, "/4", k66},
    {"and", "gr_32, c_32", 0x81, "/4", 0},
    {"and", "m_8, c_8", 0x80, "/4", 0},
    {"and", "m_16, c_16", 0x81, "/4", k66},
    {"and", "m_32, c_32", 0x81, "/4", 0},
    {"and", "gr_16, c_8", 0x83, "/4", k66},
    {"and", "gr_32, c_8", 0x83, "/4", 0},
    {"and", "m_16, c_8", 0x83, "/4", k66},
    {"and", "m_32, c_8", 0x83, "/4", 0},
    {"and", "gr_8, gr_8", 0x22, "/r", 0},
    {"and", "gr_16, gr_16", 0x23, "/r", k66},
    {"and", "gr_32, gr_32", 0x23, "/r", 0},
    {"and", "m_8, gr_8", 0x20, "/r", 0},
    {"and", "m_16, gr_16", 0x21, "/r", k66},
    {"and", "m_32, gr_32", 0x21, "/r", 0},
    {"and", "gr_8, m_8", 0x22, "/r", 0},
    {"and", "gr_16, m_16", 0x23, "/r", k66},
    {"and", "gr_32, m_32", 0x23, "/r", 0},
    {"and", "gr_64, c_8", 0x83, "/4", kW},
    {"or", "al, c_8", 0x0C, "", 0},
    {"or", "ax, c_16", 0x0D, "", k66},
    {"or", "eax, c_32", 0x0D, "", 0},
    {"or", "gr_8, c_8", 0x80, "/1", 0},
    {"or", "gr_16, c_16", 0x81, "/1", k66},
    {"or", "gr_32, c_32", 0x81, "/1", 0},
    {"or", "m_8, c_8", 0x80, "/1", 0},
    {"or", "m_16, c_16", 0x81, "/1", k66},
    {"or", "m_32, c_32", 0x81, "/1", 0},
    {"or", "gr_16, c_8", 0x83, "/1", k66},
    {"or", "gr_32, c_8", 0x83, "/1", 0},
    {"or", "m_16, c_8", 0x83, "/1", k66},
    {"or", "m_32, c_8", 0x83, "/1", 0},
    {"or", "gr_8, gr_8", 0x0A, "/r", 0},
    {"or", "gr_16, gr_16", 0x0B, "/r", k66},
    {"or", "gr_32, gr_32", 0x0B, "/r", 0},
    {"or", "m_8, gr_8", 0x08, "/r", 0},
    {"or", "m_16, gr_16", 0x09, "/r", k66},
    {"or", "m_32, gr_32", 0x09, "/r", 0},
    {"or", "gr_8, m_8", 0x0A, "/r", 0},
    {"or", "gr_16, m_16", 0x0B, "/r", k66},
    {"or", "gr_32, m_32", 0x0B, "/r", 0},
    {"xor", "al, c_8", 0x34, "", 0},
    {"xor", "ax, c_16", 0x35, "", k66},
    {"xor", "eax, c_32", 0x35, "", 0},
    {"xor", "gr_8, c_8", 0x80, "/6", 0},
    {"xor", "gr_16, c_16", 0x81, "/6", k66},
    {"xor", "gr_32, c_32", 0x81, "/6", 0},
    {"xor", "m_8, c_8", 0x80, "/6", 0},
    {"xor", "m_16, c_16", 0x81, "/6", k66},
    {"xor", "m_32, c_32", 0x81, "/6", 0},
    {"xor", "gr_16, c_8", 0x83, "/6", k66},
    {"xor", "gr_32, c_8", 0x83, "/6", 0},
    {"xor", "m_16, c_8", 0x83, "/6", k66},
    {"xor", "m_32, c_8", 0x83, "/6", 0},
    {"xor", "gr_8, gr_8", 0x32, "/r", 0},
    {"xor", "gr_16, gr_16", 0x33, "/r", k66},
    {"xor", "gr_32, gr_32", 0x33, "/r", 0},
    {"xor", "m_8, gr_8", 0x30, "/r", 0},
    {"xor", "m_16, gr_16", 0x31, "/r", k66},
    {"xor", "m_32, gr_32", 0x31, "/r", 0},
    {"xor", "gr_8, m_8", 0x32, "/r", 0},
    {"xor", "gr_16, m_16", 0x33, "/r", k66},
    {"xor", "gr_32, m_32", 0x33, "/r", 0},
    {"shl.1", "gr_8", 0xD0, "/4", 0},
    {"shl.1", "m_8", 0xD0, "/4", 0},
    {"shl.1", "gr_16", 0xD1, "/4", k66},
    {"shl.1", "m_16", 0xD1, "/4", k66},
    {"shl.1", "gr_32", 0xD1, "/4", 0},
    {"shl.1", "m_32", 0xD1, "/4", 0},
    {"shr.1", "gr_8", 0xD0, "/5", 0},
    {"shr.1", "m_8", 0xD0, "/5", 0},
    {"shr.1", "gr_16", 0xD1, "/5", k66},
    {"shr.1", "m_16", 0xD1, "/5", k66},
    {"shr.1", "gr_32", 0xD1, "/5", 0},
    {"shr.1", "m_32", 0xD1, "/5", 0},
    {"shl.c8", "gr_8, c_8", 0xC0, "/4", 0},
    {"shl.c8", "m_8, c_8", 0xC0, "/4", 0},
    {"shl.c8", "gr_16, c_8", 0xC1, "/4", k66},
    {"shl.c8", "m_16, c_8", 0xC1, "/4", k66},
    {"shl.c8", "gr_32, c_8", 0xC1, "/4", 0},
    {"shl.c8", "m_32, c_8", 0xC1, "/4", 0},
    {"shr.c8", "gr_8, c_8", 0xC0, "/5", 0},
    {"shr.c8", "m_8, c_8", 0xC0, "/5", 0},
    {"shr.c8", "gr_16, c_8", 0xC1, "/5", k66},
    {"shr.c8", "m_16, c_8", 0xC1, "/5", k66},
    {"shr.c8", "gr_32, c_8", 0xC1, "/5", 0},
    {"shr.c8", "m_32, c_8", 0xC1, "/5", 0},
    {"shl.cl", "gr_8", 0xD2, "/4", 0},
    {"shl.cl", "m_8", 0xD2, "/4", 0},
    {"shl.cl", "gr_16", 0xD3, "/4", k66},
    {"shl.cl", "m_16", 0xD3, "/4", k66},
    {"shl.cl", "gr_32", 0xD3, "/4", 0},
    {"shl.cl", "m_32", 0xD3, "/4", 0},
    {"shr.cl", "gr_8", 0xD2, "/5", 0},
    {"shr.cl", "m_8", 0xD2, "/5", 0},
    {"shr.cl", "gr_16", 0xD3, "/5", k66},
    {"shr.cl", "m_16", 0xD3, "/5", k66},
    {"shr.cl", "gr_32", 0xD3, "/5", 0},
    {"shr.cl", "m_32", 0xD3, "/5", 0},
    {"f.load.f", "m_32", 0xD9, "/0", 0},
    {"f.load.f", "m_64", 0xDD, "/0", 0},
    {"f.load.f", "m_80", 0xDB, "/5", 0},
    {"f.load.f", "st", 0xD9C0, "/+", 0},
    {"f.load.i", "m_16", 0xDF, "/0", 0},
    {"f.load.i", "m_32", 0xDB, "/0", 0},
    {"f.load.i", "m_64", 0xDF, "/5", 0},
    {"f.load.1", "", 0xD9E8, "", 0},
    {"f.load.0", "", 0xD9EE, "", 0},
    {"f.load.pi", "", 0xD9EB, "", 0},
    {"f.load.log2e", "", 0xD9EA, "", 0},
    {"f.load.loge2", "", 0xD9ED, "", 0},
    {"f.load.log210", "", 0xD9E9, "", 0},
    {"f.load.log102", "", 0xD9EC, "", 0},
    {"f.store.f", "m_32", 0xD9, "/2", 0},
    {"f.store.f", "m_64", 0xDD, "/2", 0},
    {"f.store.f", "st", 0xDDD0, "/+", 0},
    {"f.store.f.pop", "m_32", 0xD9, "/3", 0},
    {"f.store.f.pop", "m_64", 0xDD, "/3", 0},
    {"f.store.f.pop", "m_80", 0xDB, "/7", 0},
    {"f.store.f.pop", "st", 0xDDD8, "/+", 0},
    {"f.store.i", "m_16", 0xDF, "/2", 0},
    {"f.store.i", "m_32", 0xDB, "/2", 0},
    {"f.store.i.pop", "m_16", 0xDF, "/3", 0},
    {"f.store.i.pop", "m_32", 0xDB, "/3", 0},
    {"f.store.i.pop", "m_64", 0xDF, "/7", 0},
    {"f.store.sw", "", 0xDFE0, "", 0},
    {"f.store.sw", "m_16", 0xDD, "/7", 0},
    {"f.mul.f", "m_32", 0xD8, "/1", 0},
    {"f.mul.f", "m_64", 0xDC, "/1", 0},
    {"f.mul.f", "st0, st", 0xD8C8, "/+", 0},
    {"f.mul.f", "st, st0", 0xDCC8, "/+", 0},
    {"f.div.f", "m_32", 0xD8, "/6", 0},
    {"f.div.f", "m_64", 0xDC, "/6", 0},
    {"f.div.f", "st0, st", 0xD8F0, "/+", 0},
    {"f.div.f", "st, st0", 0xDCF8, "/+", 0},
    {"f.add.f", "m_32", 0xD8, "/0", 0},
    {"f.add.f", "m_64", 0xDC, "/0", 0},
    {"f.add.f", "st0, st", 0xD8C0, "/+", 0},
    {"f.add.f", "st, st0", 0xDCC0, "/+", 0},
    {"f.sub.f", "m_32", 0xD8, "/4", 0},
    {"f.sub.f", "m_64", 0xDC, "/4", 0},
    {"f.sub.f", "st0, st", 0xD8E0, "/+", 0},
    {"f.sub.f", "st, st0", 0xDCE8, "/+", 0},
    {"f.mul.f.pop", "st, st0", 0xDEC8, "/+", 0},
    {"f.div.f.pop", "st, st0", 0xDEF8, "/+", 0},
    {"f.add.f.pop", "st, st0", 0xDEC0, "/+", 0},
    {"f.sub.f.pop", "st, st0", 0xDEE8, "/+", 0},
    {"f.mul.i", "m_16", 0xDE, "/1", 0},
    {"f.mul.i", "m_32", 0xDA, "/1", 0},
    {"f.div.i", "m_16", 0xDE, "/6", 0},
    {"f.div.i", "m_32", 0xDA, "/6", 0},
    {"f.add.i", "m_16", 0xDE, "/0", 0},
    {"f.add.i", "m_32", 0xDA, "/0", 0},
    {"f.sub.i", "m_16", 0xDE, "/4", 0},
    {"f.sub.i", "m_32", 0xDA, "/4", 0},
    {"f.xch", "st", 0xD9C8, "", 0},
    {"f.cmp.f", "m_32", 0xD8, "/2", 0},
    {"f.cmp.f", "m_64", 0xDC, "/2", 0},
    {"f.cmp.f", "st", 0xD8D0, "/+", 0},
    {"f.cmp.f.pop", "m_32", 0xD8, "/3", 0},
    {"f.cmp.f.pop", "m_64", 0xDC, "/3", 0},
    {"f.cmp.f.pop", "st", 0xD8D8, "/+", 0},
    {"f.cmp.i", "m_16", 0xDE, "/2", 0},
    {"f.cmp.i", "m_32", 0xDA, "/2", 0},
    {"f.cmp.i.pop", "m_16", 0xDE, "/3", 0},
    {"f.cmp.i.pop", "m_32", 0xDA, "/3", 0},
    {"f.cmp.f.pop.pop", "", 0xDED9, "", 0},
    {"f.wait", "", 0x9B, "", 0},
    {"f.init", "", 0xDBE3, "", 0},
    {"f.free", "st", 0xDDC0, "/+", 0},
    // Single-precision moves between memory and XMM registers: how Float
    // values cross to and from native routines.
    {"sse.load.f", "xmm_32, m_32", 0x0F10, "/r", kF3},
    {"sse.store.f", "m_32, xmm_32", 0x0F11, "/r", kF3},
    // Float arithmetic: scalar single precision, every result correctly
    // rounded (movss, addss, subss, mulss, divss, ucomiss, cvtsi2ss).
    {"sse.mov.f", "xmm_32, xmm_32", 0x0F10, "/r", kF3},
    {"sse.mov.f", "xmm_32, m_32", 0x0F10, "/r", kF3},
    {"sse.mov.f", "m_32, xmm_32", 0x0F11, "/r", kF3},
    {"sse.add.f", "xmm_32, xmm_32", 0x0F58, "/r", kF3},
    {"sse.add.f", "xmm_32, m_32", 0x0F58, "/r", kF3},
    {"sse.sub.f", "xmm_32, xmm_32", 0x0F5C, "/r", kF3},
    {"sse.sub.f", "xmm_32, m_32", 0x0F5C, "/r", kF3},
    {"sse.mul.f", "xmm_32, xmm_32", 0x0F59, "/r", kF3},
    {"sse.mul.f", "xmm_32, m_32", 0x0F59, "/r", kF3},
    {"sse.div.f", "xmm_32, xmm_32", 0x0F5E, "/r", kF3},
    {"sse.div.f", "xmm_32, m_32", 0x0F5E, "/r", kF3},
    {"sse.cmp.f", "xmm_32, xmm_32", 0x0F2E, "/r", 0},
    {"sse.cmp.f", "xmm_32, m_32", 0x0F2E, "/r", 0},
    {"sse.from.i", "xmm_32, gr_32", 0x0F2A, "/r", kF3},
    {"sse.from.i", "xmm_32, m_32", 0x0F2A, "/r", kF3},
    // A Float against an Integer compares exactly in double precision
    // (cvtsi2sd, cvtss2sd, ucomisd).
    {"sse.d.from.i", "xmm_64, gr_32", 0x0F2A, "/r", kF2},
    {"sse.d.from.i", "xmm_64, m_32", 0x0F2A, "/r", kF2},
    {"sse.d.from.f", "xmm_64, xmm_32", 0x0F5A, "/r", kF3},
    {"sse.d.from.f", "xmm_64, m_32", 0x0F5A, "/r", kF3},
    {"sse.mov.d", "xmm_64, m_64", 0x0F10, "/r", kF2},
    {"sse.cmp.d", "xmm_64, xmm_64", 0x0F2E, "/r", k66},
    {"sse.cmp.d", "xmm_64, m_64", 0x0F2E, "/r", k66},
    // Arithmetic shift right: division by a constant.
    {"sar.c8", "gr_32, c_8", 0xC1, "/7", 0},
    {"sar.c8", "gr_64, c_8", 0xC1, "/7", kW},
};
// Adding or removing a row means changing kX64RowCount too, or the build stops here.
static_assert(std::size(kRows) == kX64RowCount, "instruction table rows");

}  // namespace

// Writes each entry in the row language and hands it to the parser, so table rows and rows given
// as text follow the same rules. The 16-bit "mov.s" from an 8-bit register becomes: args: gr_16,
// gr_8  code: $FBE prefix: prOperand modRM:"/r". Calling it twice on one library would add every
// row a second time.
void BuildInstructionLibrary(TX64_Library& library) {
  for (const RowSpec& r : kRows) {
    std::string text;
    // Without an args section both kinds of the parsed row keep the default class ocNone, which
    // fits only a call without operands.
    if (*r.args) text += std::string("args: ") + r.args + "  ";
    // The longest result is "code: $FFFF", 11 characters and the terminator, so the buffer has
    // room to spare for a 16-bit code.
    char code[16];
    std::snprintf(code, sizeof code, "code: $%X", r.code);
    text += code;
    if (r.prefixes) {
      text += " prefix:";
      if (r.prefixes & prOperand) text += " prOperand";
      if (r.prefixes & prRexW) text += " prRexW";
      if (r.prefixes & prRep) text += " prRep";
      if (r.prefixes & prRepNE) text += " prRepNE";
    }
    // The rule is put in quotes because the parser accepts it only as a string token. An empty
    // rule is left out, and the row keeps its default.
    if (*r.modrm) text += std::string(" modRM:\"") + r.modrm + "\"";
    library.ForceMnemonic(r.mnemonic)->AddRow(text);
  }
}

// Every caller shares this one library, and the reference is not const, so FindRow and
// ForceMnemonic can still add groups to it later. Pointers to its groups and rows can be kept
// while the program runs.
TX64_Library& X64Library() {
  // Built once, on first use; freed when the program ends.
  static TX64_Library library = [] {
    TX64_Library l;
    BuildInstructionLibrary(l);
    return l;
  }();
  return library;
}

}  // namespace engine
