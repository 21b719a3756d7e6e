// The structured tree: nodes, paths, typed accessors, and the text and
// binary forms of a document.
//
// Sections:
//   Text helpers (trimming, numbers, convertor rules)
//   Node structure and paths
//   Value views and typed accessors
//   Binary node layout
//   Document, text loader and text writer
//   Name tables
#include "base/files/tree.h"
#include "base/files/treewatch.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "base/files/convert.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "base/files/typedlists.h"

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Text helpers

bool IsBlank(char c) { return uint8_t(c) <= 32; }

// The result is a view into the caller's characters, so it lives no longer than they do. IsBlank
// takes each byte up to 32, so tabs, line breaks and other control characters go too; a text of
// blanks gives an empty view.
std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string IntText(int64_t v) {
  // The longest int64_t text has 20 characters with its sign, so to_chars cannot run out of room
  // and its error code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

const char* BooleanText(bool v) { return v ? "True" : "False"; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // -1 tells GetValueAsWideString that the value is not hexadecimal text.
  return -1;
}

// An index name is written in brackets: one that begins with "*" or is
// made of decimal digits only.
bool IsIndexName(std::string_view name) {
  // all_of is true for an empty range, so without this test an unnamed node would be written as
  // "[]".
  if (name.empty()) return false;
  if (name[0] == '*') return true;
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Entry i names the child that holds component i, for reading, writing and exchanging alike; a
// changed name or order makes stored documents unreadable.
constexpr std::string_view kVectorNames[4] = {"X", "Y", "Z", "W"};
constexpr std::string_view kColorNames[4] = {"Red", "Green", "Blue", "Alpha"};

}  // namespace

// ---------------------------------------------------------------------------
// Node structure and paths

TKRTParserStruct::TKRTParserStruct(TKRTParserStruct* parent) {
  // The parent's child list owns the new node, so it must come from new and must not be deleted
  // twice. With a null parent the caller owns it until AddSection takes it.
  if (parent) {
    parent_ = parent;
    document_ = parent->document_;
    parent->children_.push_back(this);
  }
}

namespace {
TParserNodeFreedHook gNodeFreedHook = nullptr;
}  // namespace

// There is one slot for the whole process: a later call replaces the earlier hook, and nullptr
// switches the calls off.
void SetParserNodeFreedHook(TParserNodeFreedHook hook) { gNodeFreedHook = hook; }

TKRTParserStruct::~TKRTParserStruct() {
  // The hook runs first, while a node deleted directly still has its links, name, value and
  // children. Nodes freed through Clear reach it already cut from parent, document and children.
  if (gNodeFreedHook) gNodeFreedHook(this);
  // Only unlinked: the subtree goes with the node, so its document links
  // need no reset.
  Unlink();
  Clear();
}

// An inner node has both links set, a section root has a document but no parent. The parent is
// therefore tested first: only a root stands in sections_.
void TKRTParserStruct::Unlink() {
  if (parent_) {
    auto& list = parent_->children_;
    // Searched from the end: nodes are mostly freed newest first.
    auto it = std::find(list.rbegin(), list.rend(), this);
    // base() of a reverse iterator points one past its element, so std::next(it).base() is the
    // forward iterator to the node itself.
    if (it != list.rend()) list.erase(std::next(it).base());
  } else if (document_) {
    auto& list = document_->sections_;
    auto it = std::find(list.rbegin(), list.rend(), this);
    if (it != list.rend()) list.erase(std::next(it).base());
  }
  // With both links reset, a second Unlink, such as the destructor's after Detach, finds nothing
  // to do.
  parent_ = nullptr;
  document_ = nullptr;
}

// Drops the value and frees everything below, but keeps Name and the node's own place in its
// parent or document.
void TKRTParserStruct::Clear() {
  Value = ParserNoValue;
  // Frees the subtree without recursion, so that a deep tree cannot exhaust
  // the stack: every node's children are taken over before it is deleted.
  std::vector<TKRTParserStruct*> pending;
  pending.swap(children_);
  while (!pending.empty()) {
    TKRTParserStruct* n = pending.back();
    pending.pop_back();
    // The links are cut so that the destructor's Unlink does not search a list, and the child list
    // is emptied below so that its Clear has nothing to delete. Leaving the children in place
    // would free them twice, as they are also in pending.
    n->parent_ = nullptr;
    n->document_ = nullptr;
    pending.insert(pending.end(), n->children_.begin(), n->children_.end());
    n->children_.clear();
    delete n;
  }
}

int TKRTParserStruct::IndexOfChild(const TKRTParserStruct* node) const {
  auto it = std::find(children_.begin(), children_.end(), node);
  return it == children_.end() ? -1 : int(it - children_.begin());
}

// Looks at direct children and answers the first match, or -1.
int TKRTParserStruct::IndexOfChildValue(std::string_view text) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (SameText(children_[i]->Value, text)) return int(i);
  return -1;
}

void TKRTParserStruct::Detach() {
  // Read before Unlink, which resets both links and would hide that the node had been part of a
  // document.
  bool linked = parent_ || document_;
  Unlink();
  // Unlink resets the document of this node alone. The walk clears it below as well, so that no
  // descendant keeps pointing at a document it has left. From here the caller owns the node.
  if (linked) SetDocumentTree(nullptr);
}

// Keeps the rule that a whole subtree names the same document. Parent links are not touched;
// moving the node between owners is the work of AddSection, RemoveSection and Detach.
void TKRTParserStruct::SetDocumentTree(TKRTParserEx* document) {
  document_ = document;
  if (children_.empty()) return;
  std::vector<TKRTParserStruct*> pending(children_);
  while (!pending.empty()) {
    TKRTParserStruct* n = pending.back();
    pending.pop_back();
    n->document_ = document;
    pending.insert(pending.end(), n->children_.begin(), n->children_.end());
  }
}

std::string TKRTParserStruct::GetPathName() const {
  std::vector<const TKRTParserStruct*> chain;
  // The walk stops at the node without a parent, so the section root's name is not part of the
  // path: c below b below the root gives "b.c", and the root itself gives "".
  for (const TKRTParserStruct* n = this; n->parent_; n = n->parent_) chain.push_back(n);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // The second test covers a first name that is empty: path is still "" then, yet the dot is
    // due, so the names "" and "x" give ".x".
    if (!path.empty() || it != chain.rbegin()) path += '.';
    path += (*it)->Name;
  }
  return path;
}

// Takes the first child with a matching name at each level and does not go back: with two children
// "a", of which only the second has a "b", "a.b" is not found. An empty path looks for a child
// with an empty name, not for this node.
TKRTParserStruct* TKRTParserStruct::FindPath(std::string_view path) const {
  const TKRTParserStruct* node = this;
  for (;;) {
    // Looking at both ends first spares the trimming in the usual case. The test runs on the rest
    // of the path in each round, so "a. b" finds b below a, while in "a .b" the first name
    // searched is "a " with its blank.
    if (path.size() > 1 && (path.front() == ' ' || path.front() == '\t' || path.back() == ' ' || path.back() == '\t'))
      path = TrimBlanks(path);
    size_t dot = path.find('.');
    std::string_view head = path.substr(0, dot);
    const TKRTParserStruct* found = nullptr;
    for (TKRTParserStruct* c : node->children_)
      if (SameText(c->Name, head)) {
        found = c;
        break;
      }
    if (!found) return nullptr;
    // The search is const so that the read accessors can use it; the cast hands out a node that
    // ForcePath and RemovePath may change.
    if (dot == std::string_view::npos) return const_cast<TKRTParserStruct*>(found);
    node = found;
    path = path.substr(dot + 1);
  }
}

// Returns the node at path and creates the parts that are missing. Existing nodes keep their value
// and children.
TKRTParserStruct* TKRTParserStruct::ForcePath(std::string_view path) {
  path = TrimBlanks(path);
  // A path of just "*" appends a new child on each call, which is how list items are made. Inside
  // a longer path "*" is an ordinary name: "a.*" returns the first "*" below a when there is one.
  if (path == "*") {
    auto* n = new TKRTParserStruct(this);
    n->Name = "*";
    return n;
  }
  TKRTParserStruct* node = this;
  for (;;) {
    size_t dot = path.find('.');
    std::string_view part = path.substr(0, dot);
    // part holds no dot, so this searches the direct children only.
    TKRTParserStruct* next = node->FindPath(part);
    if (!next) {
      next = new TKRTParserStruct(node);
      // Created under the name that FindPath looked for, so the next lookup
      // of the same path finds it.
      if (part.size() > 1 && (IsBlank(part.front()) || IsBlank(part.back()))) part = TrimBlanks(part);
      next->Name = std::string(part);
    }
    node = next;
    if (dot == std::string_view::npos) return node;
    // After a trailing dot the rest is empty and the loop runs once more, so "a." ends at a child
    // of a with an empty name.
    path = path.substr(dot + 1);
  }
}

bool TKRTParserStruct::HasPath(std::string_view path) const {
  // A no-value path stands for the node itself, which is there by definition.
  return IsParserNoValue(path) || FindPath(path) != nullptr;
}

// The direction of the Exchange methods comes from the document, so a node outside any document
// behaves as if loading.
bool TKRTParserStruct::Saving() const { return document_ ? document_->Saving : false; }

// nullptr means that the path does not exist; the read accessors turn that into their default.
const TKRTParserStruct* TKRTParserStruct::ReadNode(std::string_view path) const {
  return IsParserNoValue(path) ? this : FindPath(path);
}

TKRTParserStruct* TKRTParserStruct::WriteNode(std::string_view path) {
  TKRTParserStruct* n = IsParserNoValue(path) ? this : ForcePath(path);
  // The old value goes, but the children stay, so a node can carry both a value and a subtree.
  n->Value.clear();
  return n;
}

void TKRTParserStruct::RemovePath(std::string_view path) {
  // The node itself is not deleted through its own method.
  if (IsParserNoValue(path)) return;
  // The destructor takes the node out of its parent's list and frees its subtree; deleting nullptr
  // for a missing path does nothing.
  delete FindPath(path);
}

// Copies names and values from source into this tree. Named nodes that exist are reused and their
// values overwritten, while "*" items are appended: merging a list of two into a list of three
// gives five.
void TKRTParserStruct::MergeTree(const TKRTParserStruct* source, bool childrenOnly) {
  if (!source) return;
  // Depth-first in the order of a recursive merge, without recursion: each
  // source node is merged below the target its parent was merged into.
  struct Item {
    const TKRTParserStruct* source;
    TKRTParserStruct* parent;
  };
  TKRTParserStruct* target = this;
  if (!childrenOnly) {
    // An unnamed source merges into this node directly, as no path leads to an unnamed target.
    if (!source->Name.empty()) target = ForcePath(source->Name);
    target->Value = source->Value;
  }
  std::vector<Item> pending;
  // Pushed last to first, so that they are popped in source order; otherwise appended "*" items
  // would arrive reversed.
  for (size_t i = source->children_.size(); i-- > 0;) pending.push_back({source->children_[i], target});
  while (!pending.empty()) {
    Item item = pending.back();
    pending.pop_back();
    // A source node without a name passes its value and children on to the target of its parent.
    TKRTParserStruct* t = item.source->Name.empty() ? item.parent : item.parent->ForcePath(item.source->Name);
    t->Value = item.source->Value;
    const auto& children = item.source->children_;
    for (size_t i = children.size(); i-- > 0;) pending.push_back({children[i], t});
  }
}

// ---------------------------------------------------------------------------
// Value views

bool TKRTParserStruct::GetValueAsBoolean() const { return Value == "1" || SameText(Value, "true"); }

int32_t TKRTParserStruct::GetValueAsInteger() const {
  int64_t v = 0;
  // -1 stands for text that is no integer or lies outside the int32_t range, so it cannot be told
  // from a stored -1. ReadInteger answers its own default instead.
  return ParseInteger(Value, INT32_MIN, INT32_MAX, v) ? int32_t(v) : -1;
}

// Unreadable text gives -1 here, but 0 in ReadSingle.
float TKRTParserStruct::GetValueAsSingle() const { return float(TextToFloatDef(Value, -1)); }

std::u16string TKRTParserStruct::GetValueAsWideString() const {
  std::u16string out;
  // Four hexadecimal digits make one UTF-16 unit: "00410042" has 8 characters, hence 2 units, and
  // gives "AB".
  size_t units = Value.size() / 4;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    unsigned u = 0;
    for (size_t k = 0; k < 4; ++k) {
      int d = HexDigit(Value[i * 4 + k]);
      if (d < 0) {
        // Not hex text: the value as 8-bit text.
        return AnsiToWide(Value);
      }
      // For "0041" u runs through 0, 0, 4 and 65, the letter A.
      u = u * 16 + unsigned(d);
    }
    out.push_back(char16_t(u));
  }
  return out;
}

void TKRTParserStruct::SetValueAsBoolean(bool v) { Value = BooleanText(v); }
void TKRTParserStruct::SetValueAsInteger(int32_t v) { Value = IntText(v); }
void TKRTParserStruct::SetValueAsSingle(float v) { Value = FloatToText(v); }

void TKRTParserStruct::SetValueAsWideString(std::u16string_view v) {
  static const char digits[] = "0123456789ABCDEF";
  Value.clear();
  Value.reserve(v.size() * 4);
  // The shifts 12, 8, 4 and 0 take the digits from the highest down. The width must stay at four
  // digits, leading zeros included, because GetValueAsWideString cuts the text into groups of
  // four.
  for (char16_t c : v)
    for (int shift = 12; shift >= 0; shift -= 4) Value.push_back(digits[(c >> shift) & 15]);
}

// ---------------------------------------------------------------------------
// Read accessors

bool TKRTParserStruct::ReadBoolean(std::string_view path, bool def) const {
  const TKRTParserStruct* n = ReadNode(path);
  bool v = def;
  // def answers for a missing node and for text that the convertor refuses; the integer, word and
  // byte readers below follow the same pattern.
  if (n && TKRTDC_Boolean::ValueFromText(n->Value, v)) return v;
  return def;
}

int32_t TKRTParserStruct::ReadInteger(std::string_view path, int32_t def) const {
  const TKRTParserStruct* n = ReadNode(path);
  int32_t v = def;
  if (n && TKRTDC_Integer::ValueFromText(n->Value, v)) return v;
  return def;
}

uint16_t TKRTParserStruct::ReadWord(std::string_view path, uint16_t def) const {
  const TKRTParserStruct* n = ReadNode(path);
  uint16_t v = def;
  if (n && TKRTDC_Word::ValueFromText(n->Value, v)) return v;
  return def;
}

uint8_t TKRTParserStruct::ReadByte(std::string_view path, uint8_t def) const {
  const TKRTParserStruct* n = ReadNode(path);
  uint8_t v = def;
  if (n && TKRTDC_Byte::ValueFromText(n->Value, v)) return v;
  return def;
}

float TKRTParserStruct::ReadSingle(std::string_view path, float def) const {
  const TKRTParserStruct* n = ReadNode(path);
  // def covers a missing node only. An existing node whose text is no number gives 0.
  return n ? float(TextToFloatDef(n->Value, 0)) : def;
}

double TKRTParserStruct::ReadDouble(std::string_view path, double def) const {
  const TKRTParserStruct* n = ReadNode(path);
  // The same rule as ReadSingle, with the long double narrowed straight to double so that no
  // digits are lost through float.
  return n ? double(TextToFloatDef(n->Value, 0)) : def;
}

std::string TKRTParserStruct::ReadString(std::string_view path, const std::string& def) const {
  const TKRTParserStruct* n = ReadNode(path);
  // An existing node answers its value as stored, even an empty one; def is for a missing node.
  return n ? n->Value : def;
}

std::u16string TKRTParserStruct::ReadWideString(std::string_view path, std::u16string_view def) const {
  const TKRTParserStruct* n = ReadNode(path);
  return n ? n->GetValueAsWideString() : std::u16string(def);
}

namespace {
// Components read with ReadSingle(name, 0): a missing component under an
// existing node reads 0; components beyond count keep the default's.
template <class V>
void ReadComponents(const TKRTParserStruct* n, const std::string_view* names, int count, V& out) {
  // The caller has already copied its default into out, so a missing node leaves the whole
  // default.
  if (!n) return;
  // Limits count to the floats that V holds, so a count of 4 for a vector of three floats reads X,
  // Y and Z and writes nothing past its end.
  count = std::clamp(count, 0, int(sizeof(V) / sizeof(float)));
  for (int i = 0; i < count; ++i) out[i] = n->ReadSingle(names[i], 0);
}
}  // namespace

void TKRTParserStruct::ReadVector(std::string_view path, const TVector4f& def, TVector4f& out, int count) const {
  // Must come before the read, which fills in the first count components. With def (1, 1, 1, 1),
  // count 3 and a node that holds only Y = 5, out becomes (0, 5, 0, 1).
  out = def;
  ReadComponents(ReadNode(path), kVectorNames, count, out);
}

void TKRTParserStruct::ReadAffineVector(std::string_view path, const TVec3f& def, TVec3f& out, int count) const {
  out = def;
  ReadComponents(ReadNode(path), kVectorNames, count, out);
}

void TKRTParserStruct::ReadVector2(std::string_view path, const TTexPoint& def, TTexPoint& out) const {
  out = def;
  ReadComponents(ReadNode(path), kVectorNames, 2, out);
}

void TKRTParserStruct::ReadColor(std::string_view path, const TVector4f& def, TVector4f& out, int count) const {
  // With a count of 3 the alpha stays that of def, even when the node has an Alpha child.
  out = def;
  ReadComponents(ReadNode(path), kColorNames, count, out);
}

void TKRTParserStruct::ReadStringList(std::string_view path, TStringList* list, bool protect) const {
  // An empty path leaves the list as it was, whereas a missing node leaves it empty, since Clear
  // comes first.
  if (!list || path.empty()) return;
  list->Clear();
  const TKRTParserStruct* n = ReadNode(path);
  if (!n) return;
  for (const TKRTParserStruct* c : n->children_) {
    std::string_view v = c->Value;
    // Takes off the one ";" that WriteStringList put in front; a line that itself began with ";"
    // was stored as ";;" and keeps its own. Text without the mark is taken whole.
    if (protect && !v.empty() && v[0] == ';') v.remove_prefix(1);
    list->Add(std::string(v));
  }
}

namespace {
std::string JoinLines(const TStringList& lines) {
  std::string out;
  for (int i = 0; i < lines.Count(); ++i) {
    out += lines[i];
    // The last line gets a break too: one line "a" gives "a" CR LF, and an empty list gives "".
    out += "\r\n";
  }
  return out;
}
}  // namespace

std::string TKRTParserStruct::ReadText(std::string_view path, std::string_view def, bool protect) const {
  TStringList lines;
  // The empty path is caught here because ReadStringList would return without filling lines, and
  // def would be lost.
  if (path.empty() || !ReadNode(path)) {
    // def goes through the line list as well, so that its line breaks come out as CR LF like those
    // of stored text.
    lines.SetText(def);
  } else {
    ReadStringList(path, &lines, protect);
  }
  return JoinLines(lines);
}

void TKRTParserStruct::ReadIntegerList(std::string_view path, TIntegerList* list) const {
  if (!list) return;
  // Flushed before the path is looked at, so an empty path or a missing node adds nothing to a
  // flushed list.
  list->Flush();
  const TKRTParserStruct* n = path.empty() ? nullptr : ReadNode(path);
  if (!n) return;
  // A child that is no integer adds -1 rather than being skipped, so entry i still belongs to
  // child i.
  for (const TKRTParserStruct* c : n->children_) list->AppendValue(c->GetValueAsInteger());
}

void TKRTParserStruct::ReadFlagSet(std::string_view path, std::span<const std::string_view> names, uint8_t* set,
                                   int setSize) const {
  const TKRTParserStruct* n = ReadNode(path);
  // set must have a bit for every name: 9 names need setSize 2, as one byte covers 8. setSize < 0
  // is tested before the cast, which would turn a negative size into a huge one. A refused call
  // leaves set unchanged.
  if (!n || !set || setSize > 8 || setSize < 0 || size_t(8 * setSize) < names.size()) return;
  // Runs from the last child to the first, so that of two children with the same name the first
  // has the final word.
  for (size_t k = n->children_.size(); k-- > 0;) {
    const TKRTParserStruct* c = n->children_[k];
    int i = NameTableIndexOf(names, int(names.size()) - 1, c->Name, -1);
    // Children whose name is not in the table are passed over. Flags without a child keep the bit
    // the caller put in, which serves as their default.
    if (i < 0) continue;
    // Flag i is bit i % 8 of byte i / 8: flag 10 is bit 2 of byte 1, mask 4.
    if (c->GetValueAsBoolean())
      set[i / 8] |= uint8_t(1u << (i % 8));
    else
      set[i / 8] &= uint8_t(~(1u << (i % 8)));
  }
}

// ---------------------------------------------------------------------------
// Write accessors

void TKRTParserStruct::WriteBoolean(std::string_view path, bool v) { WriteNode(path)->Value = BooleanText(v); }
void TKRTParserStruct::WriteInteger(std::string_view path, int32_t v) { WriteNode(path)->Value = IntText(v); }
void TKRTParserStruct::WriteWord(std::string_view path, uint16_t v) { WriteNode(path)->Value = IntText(v); }
// IntText takes an int64_t, so 4294967295 is written as such and does not turn into -1.
void TKRTParserStruct::WriteLongWord(std::string_view path, uint32_t v) { WriteNode(path)->Value = IntText(v); }
// The float is written with up to 15 digits, 0.1f as "0.100000001490116", which is enough to read
// back the same float.
void TKRTParserStruct::WriteSingle(std::string_view path, float v) { WriteNode(path)->Value = FloatToText(v); }
void TKRTParserStruct::WriteDouble(std::string_view path, double v) { WriteNode(path)->Value = FloatToText(v); }
void TKRTParserStruct::WriteString(std::string_view path, std::string_view v) {
  WriteNode(path)->Value = std::string(v);
}
void TKRTParserStruct::WriteWideString(std::string_view path, std::u16string_view v) {
  // WriteNode has found or made the node; the text goes in as four hexadecimal digits per unit,
  // the form that ReadWideString expects.
  WriteNode(path)->SetValueAsWideString(v);
}

namespace {
template <class V>
void WriteComponents(TKRTParserStruct* n, const std::string_view* names, int count, const V& v) {
  count = std::clamp(count, 0, int(sizeof(V) / sizeof(float)));
  // Components beyond count are not touched, so children left from an earlier write stay.
  for (int i = 0; i < count; ++i) n->WriteSingle(names[i], v[i]);
}
}  // namespace

void TKRTParserStruct::WriteVector(std::string_view path, const TVector4f& v, int count) {
  // ForcePath and not WriteNode: the components are children, and the node's own value is kept.
  WriteComponents(IsParserNoValue(path) ? this : ForcePath(path), kVectorNames, count, v);
}
void TKRTParserStruct::WriteAffineVector(std::string_view path, const TVec3f& v, int count) {
  WriteComponents(IsParserNoValue(path) ? this : ForcePath(path), kVectorNames, count, v);
}
void TKRTParserStruct::WriteColor(std::string_view path, const TVector4f& v, int count) {
  WriteComponents(IsParserNoValue(path) ? this : ForcePath(path), kColorNames, count, v);
}

void TKRTParserStruct::WriteStringList(std::string_view path, const TStringList* list, bool protect) {
  if (!list || path.empty()) return;
  TKRTParserStruct* n = IsParserNoValue(path) ? this : ForcePath(path);
  // Clear removes the old items, and also any other children and the value, so the node afterwards
  // holds the new list alone. For a no-value path that is this node itself.
  n->Clear();
  for (int i = 0; i < list->Count(); ++i) {
    auto* c = new TKRTParserStruct(n);
    c->Name = "*";
    // The ";" keeps leading blanks through the text form, whose loader trims values: "  x" is
    // stored as ";  x", and the read side removes the mark. Reader and writer must agree on
    // protect.
    c->Value = protect ? ";" + (*list)[i] : (*list)[i];
  }
}

void TKRTParserStruct::WriteIntegerList(std::string_view path, const TIntegerList* list) {
  if (!list || path.empty()) return;
  TKRTParserStruct* n = IsParserNoValue(path) ? this : ForcePath(path);
  n->Clear();
  for (int32_t v : *list) {
    auto* c = new TKRTParserStruct(n);
    c->Name = "*";
    // Stored as plain decimal text, one "*" child per number, in list order.
    c->Value = IntText(v);
  }
}

void TKRTParserStruct::WriteText(std::string_view path, std::string_view text, bool protect) {
  TStringList lines;
  // Splits text into lines, one child each. ReadText joins them with CR LF, so other line breaks
  // come back changed.
  lines.SetText(text);
  WriteStringList(path, &lines, protect);
}

void TKRTParserStruct::WriteFlagSet(std::string_view path, std::span<const std::string_view> names, const uint8_t* set,
                                    int setSize) {
  // The same condition as in ReadFlagSet; when it fails, nothing is written and no node is
  // created.
  if (!set || setSize > 8 || setSize < 0 || size_t(8 * setSize) < names.size()) return;
  TKRTParserStruct* n = IsParserNoValue(path) ? this : ForcePath(path);
  // Clear flags are written as "False" too, so that reading resets a bit the caller had set by
  // default. New children are created from the last name to the first.
  for (size_t i = names.size(); i-- > 0;) n->WriteBoolean(names[i], (set[i / 8] >> (i % 8)) & 1);
}

void TKRTParserStruct::WriteIntegerOrRemove(std::string_view path, int32_t v, int32_t def) {
  // A default is stored by its absence: the node is removed with its subtree so that no old value
  // is left behind. Readers must use the same default. A no-value path means this node, which
  // cannot be removed, so the value is written even when it equals def.
  if (v == def && !IsParserNoValue(path))
    RemovePath(path);
  else
    WriteInteger(path, v);
}

void TKRTParserStruct::WriteStringOrRemove(std::string_view path, std::string_view v, std::string_view def) {
  // Compared byte for byte, so a difference in case is stored.
  if (v == def && !IsParserNoValue(path))
    RemovePath(path);
  else
    WriteString(path, v);
}

void TKRTParserStruct::WriteSingleOrRemove(std::string_view path, float v, float def) {
  // An exact comparison without tolerance: a value that differs from def in its last bit is
  // stored.
  if (v == def && !IsParserNoValue(path))
    RemovePath(path);
  else
    WriteSingle(path, v);
}

void TKRTParserStruct::WriteBooleanOrRemove(std::string_view path, bool v, bool def) {
  if (v == def && !IsParserNoValue(path))
    RemovePath(path);
  else
    WriteBoolean(path, v);
}

// ---------------------------------------------------------------------------
// Exchange accessors

bool TKRTParserStruct::ExchangeBoolean(bool& v, std::string_view path) {
  return ExchangeValue<TKRTDC_Boolean>(v, path);
}
bool TKRTParserStruct::ExchangeInteger(int32_t& v, std::string_view path) {
  return ExchangeValue<TKRTDC_Integer>(v, path);
}
bool TKRTParserStruct::ExchangeWord(uint16_t& v, std::string_view path) { return ExchangeValue<TKRTDC_Word>(v, path); }
bool TKRTParserStruct::ExchangeByte(uint8_t& v, std::string_view path) { return ExchangeValue<TKRTDC_Byte>(v, path); }
bool TKRTParserStruct::ExchangeSingle(float& v, std::string_view path) { return ExchangeValue<TKRTDC_Single>(v, path); }
bool TKRTParserStruct::ExchangeString(std::string& v, std::string_view path) {
  return ExchangeValue<TKRTDC_String>(v, path);
}

namespace {
template <class V>
bool ExchangeComponents(TKRTParserStruct* self, std::string_view path, const std::string_view* names, int count, V& v) {
  TKRTParserStruct* n;
  // When saving, the node is created; when loading, it is only looked up, so that reading does not
  // add nodes to the tree.
  if (self->Saving())
    n = IsParserNoValue(path) ? self : self->ForcePath(path);
  else
    n = IsParserNoValue(path) ? self : self->FindPath(path);
  // Reached with nullptr only when loading; v then keeps what the caller had in it.
  if (!n) return false;
  count = std::clamp(count, 0, int(sizeof(V) / sizeof(float)));
  for (int i = 0; i < count; ++i) n->ExchangeSingle(v[i], names[i]);
  // True says that the node was there, not that each component was found below it.
  return true;
}
}  // namespace

bool TKRTParserStruct::ExchangeVector(TVector4f& v, std::string_view path, int count) {
  return ExchangeComponents(this, path, kVectorNames, count, v);
}
bool TKRTParserStruct::ExchangeAffineVector(TVec3f& v, std::string_view path, int count) {
  return ExchangeComponents(this, path, kVectorNames, count, v);
}
bool TKRTParserStruct::ExchangeColor(TVector4f& v, std::string_view path, int count) {
  return ExchangeComponents(this, path, kColorNames, count, v);
}

bool TKRTParserStruct::ExchangeStrings(TStringList* list, std::string_view path, bool protect) {
  if (path.empty() || !list) return false;
  if (Saving()) {
    // Appends to what the node already holds, unlike WriteStringList, which clears it first.
    TKRTParserStruct* n = IsParserNoValue(path) ? this : ForcePath(path);
    for (int i = 0; i < list->Count(); ++i) {
      auto* c = new TKRTParserStruct(n);
      c->Name = "*";
      c->Value = protect ? ";" + (*list)[i] : (*list)[i];
    }
    // False because the list was not changed; only a load that found the node answers true.
    return false;
  }
  // Emptied before the lookup, so when loading a missing path leaves an empty list and not the
  // caller's old lines.
  list->Clear();
  const TKRTParserStruct* n = ReadNode(path);
  if (!n) return false;
  for (const TKRTParserStruct* c : n->children_) {
    std::string_view v = c->Value;
    if (protect && !v.empty() && v[0] == ';') v.remove_prefix(1);
    list->Add(std::string(v));
  }
  return true;
}

bool TKRTParserStruct::ExchangeText(std::string& text, std::string_view path, bool protect) {
  TStringList lines;
  lines.SetText(text);
  bool result = ExchangeStrings(&lines, path, protect);
  // text is rewritten in both directions: after saving "a" it reads "a" CR LF, and after loading a
  // missing path it is empty.
  text = JoinLines(lines);
  return result;
}

// ---------------------------------------------------------------------------
// Binary node layout

namespace {
void WriteInt32(std::string& out, int32_t v) {
  // Lowest byte first, whatever the machine's byte order: 258 becomes 2, 1, 0, 0. ReadCount puts
  // the bytes together the same way.
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out.append(reinterpret_cast<const char*>(b), 4);
}

// Depth-first without recursion: trees built in code may nest deeper than
// the stack allows.
void WriteBinaryNode(std::string& out, const TKRTParserStruct* root) {
  struct Frame {
    const TKRTParserStruct* node;
    // -1 until the node's own fields are written, then the index of the child to visit next.
    int next;
  };
  std::vector<Frame> stack{{root, -1}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const TKRTParserStruct* n = f.node;
    // Layout: name length, name, value length, value, child count, then the children in the same
    // form. A leaf with name "a" and value "1" takes 4 + 1 + 4 + 1 + 4 = 14 bytes.
    if (f.next < 0) {
      WriteInt32(out, int32_t(n->Name.size()));
      out += n->Name;
      WriteInt32(out, int32_t(n->Value.size()));
      out += n->Value;
      WriteInt32(out, n->ChildCount());
      f.next = 0;
    }
    if (f.next < n->ChildCount()) {
      // f.next is advanced before the push, because push_back may move the frames and leave f
      // dangling.
      const TKRTParserStruct* child = n->GetChild(f.next++);
      stack.push_back({child, -1});
    } else {
      stack.pop_back();
    }
  }
}
}  // namespace

bool TKRTParserStruct::WriteBinary(TStream& stream) const {
  // The whole subtree is built in memory and goes out in one write. It carries no file mark or
  // section count; LoadBinary expects those in front of the nodes.
  std::string out;
  WriteBinaryNode(out, this);
  stream.WriteBuffer(out.data(), int64_t(out.size()));
  return true;
}

// One context serves the reading of a whole subtree, so its limits hold for the tree in total and
// not per node.
struct TKRTParserStruct::BinaryReadContext {
  TStream& stream;
  int64_t left;       // bytes of the stream not yet read
  int64_t nodesLeft;  // nodes the stream can still hold
  int maxDepth = ParserMaxDepth;

  int32_t ReadCount(const char* what) {
    // Checked before reading, so that a cut stream is reported with the name of the field it ends
    // at.
    if (left < 4) throw EParserReadError(std::string("Tree node truncated before its ") + what);
    uint8_t b[4];
    stream.ReadBuffer(b, 4);
    left -= 4;
    // Widened to uint32_t before shifting, as a byte of 128 or more shifted by 24 would overflow
    // int. With the top bit set the result is negative, which the callers refuse.
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }

  void ReadText(std::string& out, const char* what) {
    int32_t n = ReadCount(what);
    // Tested before the resize, so a damaged length cannot ask for more memory than the stream has
    // bytes.
    if (n < 0 || n > left) throw EParserReadError(std::string("Tree node with a bad ") + what);
    out.resize(size_t(n));
    if (n > 0) stream.ReadBuffer(out.data(), n);
    left -= n;
  }
};

void TKRTParserStruct::ReadBinaryNode(BinaryReadContext& ctx, int depth) {
  // This function calls itself per level, so the limit also bounds the stack. The first node has
  // depth 0.
  if (depth > ctx.maxDepth) throw EParserReadError("Tree nodes nested too deeply");
  ctx.ReadText(Name, "name length");
  ctx.ReadText(Value, "value length");
  // Counts are checked against the bytes left before any memory is reserved: at 12 bytes per
  // child, 100 bytes left allow 8 children, and a count of 9 is an error.
  int32_t count = ctx.ReadCount("child count");
  // Every child takes at least the bytes of its three length fields.
  if (count < 0 || int64_t(count) * ParserMinNodeBytes > ctx.left || count > ctx.nodesLeft)
    throw EParserReadError("Tree node with a bad child count");
  children_.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    // Earlier siblings may use up the nodes a later one needs. nodesLeft then falls below 0, and
    // even a child count of 0 is refused.
    --ctx.nodesLeft;
    // Linked to its parent before it is read, so that when reading throws, the Clear in ReadBinary
    // frees it.
    auto* c = new TKRTParserStruct(this);
    c->ReadBinaryNode(ctx, depth + 1);
  }
}

bool TKRTParserStruct::ReadBinary(TStream& stream) { return ReadBinary(stream, ParserMaxDepth, INT64_MAX); }

bool TKRTParserStruct::ReadBinary(TStream& stream, int maxDepth, int64_t maxNodes) {
  Clear();
  Name.clear();
  BinaryReadContext ctx{stream, stream.Remaining(), 0};
  // The stream's length sets a limit of its own; maxNodes can lower it but not raise it. The node
  // being read is not counted, only those below it.
  ctx.nodesLeft = std::min(ctx.left / ParserMinNodeBytes, maxNodes);
  // A caller can ask for less depth than ParserMaxDepth, not for more.
  ctx.maxDepth = std::min(maxDepth, ParserMaxDepth);
  try {
    ReadBinaryNode(ctx, 0);
  } catch (...) {
    // A failed read leaves an empty node without a name, and the caller still gets the exception.
    Clear();
    Name.clear();
    throw;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Document

TKRTParserEx::~TKRTParserEx() { Clear(); }

void TKRTParserEx::Clear() {
  std::vector<TKRTParserStruct*> sections;
  // The list is taken over first, so that sections_ is already empty while the nodes are being
  // deleted.
  sections.swap(sections_);
  for (TKRTParserStruct* s : sections) {
    // Without a document link the destructor's Unlink skips its search of sections_.
    s->document_ = nullptr;  // already out of our list
    delete s;
  }
}

TKRTParserStruct* TKRTParserEx::GetSection(int index) const {
  // An index outside the list gives nullptr, not an exception.
  if (index < 0 || index >= int(sections_.size())) return nullptr;
  return sections_[size_t(index)];
}

TKRTParserStruct* TKRTParserEx::AddSection(TKRTParserStruct* node) {
  // nullptr asks for a new, empty section; the document owns the node returned.
  if (!node) node = new TKRTParserStruct(nullptr);
  // A node that is already a section here keeps its position and is not moved to the end.
  if (!node->parent_ && node->document_ == this &&
      std::find(sections_.begin(), sections_.end(), node) != sections_.end())
    return node;
  // Taken from its parent or from another document's sections, so that
  // exactly one owner frees it.
  node->Detach();
  node->SetDocumentTree(this);
  sections_.push_back(node);
  return node;
}

void TKRTParserEx::RemoveSection(TKRTParserStruct* node) {
  auto it = std::find(sections_.begin(), sections_.end(), node);
  if (it == sections_.end()) return;
  sections_.erase(it);
  // The node is released, not freed: from here the caller must delete it or add it to a document.
  node->SetDocumentTree(nullptr);
}

// False means that the stream does not begin with the binary mark and may be text; a few bytes
// have been read by then. Once the mark matches, damaged content throws instead.
bool TKRTParserEx::LoadBinary(TStream& stream) {
  for (uint8_t expected : ParserBinaryMagic) {
    uint8_t b = 0;
    if (stream.Read(&b, 1) != 1 || b != expected) return false;
  }
  int64_t left = stream.Remaining();
  if (left < 4) throw EParserReadError("Tree document truncated before its section count");
  int32_t count = stream.ReadValue<int32_t>();
  left -= 4;
  if (count < 0 || int64_t(count) * ParserMinNodeBytes > left)
    throw EParserReadError("Tree document with a bad section count");
  // Each section is added before it is read, so the document owns it if ReadBinary throws and
  // LoadFromStream can clear it away.
  for (int32_t i = 0; i < count; ++i) AddSection(nullptr)->ReadBinary(stream);
  return true;
}

bool TKRTParserEx::LoadFromStream(TStream* stream) {
  Clear();
  // Stays -1 unless the text loader fails at a line; an error in the binary form does not set it.
  LastErrorLine = -1;
  if (!stream) return false;
  // Turns the Exchange methods to reading, after an earlier SaveToStream had set them to writing.
  Saving = false;
  int64_t start = stream->Position();
  try {
    if (LoadBinary(*stream)) return true;
  } catch (const Exception& e) {
    Clear();
    LogError("Parser load error : " + e.Message());
    return false;
  }
  // LoadBinary has used up some bytes while testing the mark; the text starts where the caller's
  // stream stood.
  stream->SetPosition(start);
  // A memory stream is parsed in place; any other stream is read first.
  if (auto* memory = dynamic_cast<TMemoryStream*>(stream)) {
    // A position past the end is drawn back to the size, so that the length below cannot become
    // negative.
    int64_t at = std::min(start, memory->Size());
    // Leaves the stream at its end, as reading it would have done.
    memory->SetPosition(memory->Size());
    return LoadText(
        std::string_view(reinterpret_cast<const char*>(memory->Memory()) + at, size_t(memory->Size() - at)));
  }
  std::string text(size_t(std::max<int64_t>(stream->Remaining(), 0)), '\0');
  if (!text.empty()) stream->ReadBuffer(text.data(), int64_t(text.size()));
  return LoadText(text);
}

bool TKRTParserEx::LoadFromFile(const std::string& fileName) {
  // The old content goes even when the file turns out to be missing.
  Clear();
  if (!FileStreamExists(fileName)) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmShareDenyNone);
  if (!stream) return false;
  return LoadFromStream(stream.get());
}

bool TKRTParserEx::SaveToFile(const std::string& fileName) {
  std::string folder = ExtractFilePath(fileName);
  // Missing folders are created first. A name without a folder part needs none.
  if (!folder.empty() && !EnsureDirectoryPath(folder)) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
  if (!stream) return false;
  return SaveToStream(stream.get());
}

// ---------------------------------------------------------------------------
// Text loader

namespace {

enum class TLexemeKind { lkSkip, lkAssign, lkKeyword, lkText };

// One classified line: for lkAssign key and value, for lkKeyword path and
// keyword. The key and path have "[" and "]" already turned into ".".
struct TLexeme {
  TLexemeKind kind = TLexemeKind::lkSkip;
  std::string key;
  // A view into the parsed text, unlike key, which is a copy because its brackets are replaced.
  std::string_view value;
};

// "a[0].b" becomes "a.0..b"; the empty part between the two dots is skipped by ResolveKey.
std::string DotBrackets(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '[' || c == ']') c = '.';
  return out;
}

TLexeme Classify(std::string_view line) {
  TLexeme lx;
  line = TrimBlanks(line);
  // Blank lines and lines that start with "/" carry no content.
  if (line.empty() || line[0] == '/') return lx;
  // "=" is looked for before ":", so "a = b:c" is an assignment. The first "=" splits, so "a =
  // b=c" gives the value "b=c".
  size_t eq = line.find('=');
  if (eq != std::string_view::npos) {
    lx.kind = TLexemeKind::lkAssign;
    lx.key = DotBrackets(TrimBlanks(line.substr(0, eq)));
    lx.value = TrimBlanks(line.substr(eq + 1));
    return lx;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    lx.kind = TLexemeKind::lkKeyword;
    lx.key = DotBrackets(TrimBlanks(line.substr(0, colon)));
    lx.value = TrimBlanks(line.substr(colon + 1));
    return lx;
  }
  // These words stand alone on their line; the empty key tells them from "name : struct.begin".
  for (std::string_view kw : {"section.begin", "section.end", "struct.begin", "struct.end"})
    if (SameText(line, kw)) {
      lx.kind = TLexemeKind::lkKeyword;
      lx.value = line;
      return lx;
    }
  // Any other line is ignored inside a body, but is an error outside a section.
  lx.kind = TLexemeKind::lkText;
  return lx;
}

struct ParseError {
  // An index into lines_, so the first line is 0; LastErrorLine and the log use the same count.
  size_t line;
};

class TextParser {
 public:
  explicit TextParser(std::string_view text) {
    // The text ends at its first zero byte; without one, find answers npos and substr keeps the
    // whole.
    text = text.substr(0, text.find('\0'));
    lines_.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    // Lines end at CR, LF or CR LF.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      const char* stop = lf ? lf : end;
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)));
      if (cr) {
        // The lines are views into text, which must outlive the parser.
        lines_.emplace_back(p, size_t(cr - p));
        p = cr + 1;
        // Skips the LF of a CR LF pair, which would otherwise count as an extra empty line and
        // shift the line numbers of errors.
        if (p < end && *p == '\n') ++p;
      } else {
        lines_.emplace_back(p, size_t(stop - p));
        p = lf ? lf + 1 : end;
      }
    }
  }

  void Parse(TKRTParserEx& doc) {
    while (pos_ < lines_.size()) {
      size_t at = pos_++;
      TLexeme lx = Classify(lines_[at]);
      if (lx.kind == TLexemeKind::lkSkip) continue;
      // Outside a section nothing but skipped lines and "section.begin" is accepted.
      if (lx.kind == TLexemeKind::lkKeyword && lx.key.empty() && SameText(lx.value, "section.begin")) {
        Body(doc.AddSection(nullptr), true, 1);
        continue;
      }
      throw ParseError{at};
    }
  }

 private:
  // Parses the body of a section or struct up to its closing line.
  void Body(TKRTParserStruct* node, bool section, int depth) {
    // pos_ already stands behind the line that opened this body, so pos_ - 1 is the line to
    // report. Body calls itself per nested struct, and the limit bounds that recursion.
    if (depth > ParserMaxDepth) throw ParseError{pos_ - 1};
    while (pos_ < lines_.size()) {
      size_t at = pos_++;
      TLexeme lx = Classify(lines_[at]);
      switch (lx.kind) {
        case TLexemeKind::lkSkip:
        case TLexemeKind::lkText:
          continue;
        case TLexemeKind::lkAssign: {
          // A copy, because ResolveKey changes it and the lines that follow still belong to depth.
          int keyDepth = depth;
          if (TKRTParserStruct* n = ResolveKey(node, lx.key, keyDepth, at)) n->Value = std::string(lx.value);
          continue;
        }
        case TLexemeKind::lkKeyword:
          if (lx.key.empty()) {
            // A body ends at its own kind of closing line only; "section.end" inside a struct is
            // an error.
            if (SameText(lx.value, section ? "section.end" : "struct.end")) return;
            throw ParseError{at};
          }
          if (!SameText(lx.value, "struct.begin")) throw ParseError{at};
          int keyDepth = depth;
          if (TKRTParserStruct* n = ResolveKey(node, lx.key, keyDepth, at)) {
            // ResolveKey returns an existing node for a known name, so a second "a : struct.begin"
            // in the same body adds to the first a.
            Body(n, false, keyDepth);
            continue;
          }
          throw ParseError{at};
      }
    }
    // The text ended inside a body: the closing line is missing.
    throw ParseError{lines_.empty() ? 0 : lines_.size() - 1};
  }

  // The node at a dotted key below node (at depth), created part by part
  // as ForcePath does with one part at a time: empty parts are skipped, "*"
  // always appends, other parts take the first child of that name (case
  // ignored). nullptr for a key without parts. Depths count the section as
  // 1 (the binary reader counts it as 0): a key whose last node would lie
  // below ParserMaxDepth + 1, where the binary reader refuses it, is an
  // error of line at. depth becomes the depth of the node answered.
  TKRTParserStruct* ResolveKey(TKRTParserStruct* node, std::string_view key, int& depth, size_t at) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= key.size()) {
      size_t dot = key.find('.', start);
      if (dot == std::string_view::npos) dot = key.size();
      if (dot > start) {
        // Parts are checked while they are collected, before any node is made. At depth 1 the
        // first part lands at depth 2, and each further part one deeper.
        if (depth + int(parts.size()) > ParserMaxDepth) throw ParseError{at};
        parts.push_back(key.substr(start, dot - start));
      }
      start = dot + 1;
    }
    // A line such as "= 5" has no key; Body ignores the assignment but refuses a struct without a
    // name.
    if (parts.empty()) return nullptr;
    for (std::string_view part : parts) node = Child(node, TrimBlanks(part));
    depth += int(parts.size());
    return node;
  }

  // ForcePath(name) for one part, through an index of the children this
  // parser made (it makes every node of the document it reads), so that a
  // node of many children is not searched once per key.
  TKRTParserStruct* Child(TKRTParserStruct* node, std::string_view name) {
    // Not entered in the index, as each "*" is a new list item and must not be found again.
    if (name == "*") {
      auto* n = new TKRTParserStruct(node);
      n->Name = "*";
      return n;
    }
    auto& children = children_[node];
    // One lookup both finds and reserves the entry. The key is upper-cased so that case is
    // ignored, while the node keeps the spelling of its first use.
    auto [it, added] = children.try_emplace(UpperCase(name), nullptr);
    if (added) {
      it->second = new TKRTParserStruct(node);
      it->second->Name = std::string(name);
    }
    return it->second;
  }

  std::vector<std::string_view> lines_;
  size_t pos_ = 0;
  // Per node, its children by upper-cased name (the first of each name).
  std::unordered_map<const TKRTParserStruct*, std::unordered_map<std::string, TKRTParserStruct*>> children_;
};

}  // namespace

bool TKRTParserEx::LoadText(std::string_view text) {
  try {
    TextParser(text).Parse(*this);
  } catch (const ParseError& e) {
    LastErrorLine = int(e.line);
    LogErrorFmt("Parser load error : line %d", LastErrorLine);
    // Sections read before the error are dropped as well, so a failed load leaves an empty
    // document.
    Clear();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Text writer

namespace {

class TextWriter {
 public:
  explicit TextWriter(TStream& stream) : stream_(stream) {}
  // Does not write what is still buffered; the user must call Flush at the end.
  ~TextWriter() = default;

  void Put(std::string_view s) {
    buf_ += s;
    // Gathers the many short pieces into writes of 65536 bytes or more.
    if (buf_.size() >= 1 << 16) Flush();
  }
  void Flush() {
    if (!buf_.empty()) stream_.WriteBuffer(buf_.data(), int64_t(buf_.size()));
    buf_.clear();
  }

  // Writes node n (a child of a section root) and its subtree, depth-first
  // without recursion. A node's path text continues its parent's when the
  // parent has exactly one child; two or more children open a block.
  void Section(const TKRTParserStruct* root) {
    struct Frame {
      const TKRTParserStruct* node;
      std::string path;  // path text of the node
      int indent;        // block level: the line prefix is CR LF + 3 blanks per level
      int next;          // -1 before the node's own lines are written
    };
    std::vector<Frame> stack;
    auto push = [&](const TKRTParserStruct* n, std::string* inherited, bool parentIsRoot, int indent) {
      std::string path;
      // An index name follows its parent without a dot: "a" and "0" give "a[0]", which DotBrackets
      // turns back into parts.
      bool bracketed = IsIndexName(n->Name);
      if (inherited) {
        path = std::move(*inherited);
        // No dot after the root: with an unnamed root the path would otherwise begin with ".".
        if (!bracketed && !parentIsRoot) path += '.';
      }
      if (bracketed) {
        path += '[';
        path += n->Name;
        path += ']';
      } else {
        path += n->Name;
      }
      stack.push_back({n, std::move(path), indent, -1});
    };
    auto line = [&](int indent) {
      // The break comes before a line, not after it, so "section.begin" is put without one.
      Put("\r\n");
      for (int i = 0; i < indent; ++i) Put("   ");
    };

    bool single = root->ChildCount() == 1;
    // Passed on for a single child only, because push moves the text out and it can be used once.
    std::string rootPath = root->Name;
    for (int i = root->ChildCount(); i-- > 0;) push(root->GetChild(i), single ? &rootPath : nullptr, true, 1);
    // Children of the root were pushed last-first, so they pop in order.
    while (!stack.empty()) {
      Frame& f = stack.back();
      const TKRTParserStruct* n = f.node;
      int count = n->ChildCount();
      if (f.next < 0) {
        f.next = 0;
        // A node without value and children passes through here without output, so the text form
        // does not keep it, while the binary form does.
        if (n->HasValue()) {
          line(f.indent);
          Put(f.path);
          Put(" = ");
          Put(n->Value);
        }
        if (count == 1) {
          // The single child continues this path on the same level.
          std::string path = std::move(f.path);
          int indent = f.indent;
          stack.pop_back();
          push(n->GetChild(0), &path, false, indent);
          continue;
        }
        if (count == 0) {
          stack.pop_back();
          continue;
        }
        line(f.indent);
        Put(f.path);
        Put(" : struct.begin");
      }
      if (f.next < count) {
        // Copied before the push, which may move the frames.
        int indent = f.indent + 1;
        const TKRTParserStruct* child = n->GetChild(f.next++);
        // Inside a block the paths start afresh, as the loader resolves them from the node that
        // opened it.
        push(child, nullptr, false, indent);
      } else {
        line(f.indent);
        Put("struct.end");
        stack.pop_back();
      }
    }
  }

 private:
  TStream& stream_;
  std::string buf_;
};

}  // namespace

bool TKRTParserEx::SaveToStream(TStream* stream) {
  if (!stream) return false;
  // Stays set after the call, so Exchange calls on this document keep writing until a load resets
  // it.
  Saving = true;
  TextWriter w(*stream);
  for (const TKRTParserStruct* root : sections_) {
    w.Put("section.begin");
    w.Section(root);
    // The leading break ends the last content line; the trailing pair leaves a blank line before
    // the next section.
    w.Put("\r\nsection.end\r\n\r\n");
  }
  // Without this the last part of the text, up to 65535 bytes, would stay in the buffer and be
  // lost.
  w.Flush();
  return true;
}

// ---------------------------------------------------------------------------
// Name tables

int NameTableIndexOf(std::span<const std::string_view> names, int highIndex, std::string_view text, int def) {
  // Keeps the search inside the table when highIndex is too large; a negative one skips the loop
  // and gives def.
  highIndex = std::min(highIndex, int(names.size()) - 1);
  // Searched from the top, so a name that occurs twice answers its higher index.
  for (int i = highIndex; i >= 0; --i)
    if (SameText(names[size_t(i)], text)) return i;
  return def;
}

bool ParserStructFlagIndex(std::span<const std::string_view> names, int highIndex, const TKRTParserStruct* node,
                           int& index) {
  // A missing node or a value that is not true leaves index unchanged.
  if (!node || !node->GetValueAsBoolean()) return false;
  // An unknown name sets index to -1 as well as giving false, so index may be used only after
  // true.
  index = NameTableIndexOf(names, highIndex, node->Name, -1);
  return index >= 0;
}

}  // namespace engine
