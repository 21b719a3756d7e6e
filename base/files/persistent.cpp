// Tagged binary filer, persistent objects, their class registry and the
// object list.
//
// Sections:
//   TBinaryWriter
//   TBinaryReader (with the UTF-16 and UTF-8 string forms)
//   TPersistentObject and the registry
//   TPersistentObjectList
#include "base/files/persistent.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <typeinfo>
#include <vector>

#include "base/files/fileio.h"
#include "base/files/texthelpers.h"

namespace engine {

// WriteFloatValue and ReadFloatValue copy the first 10 bytes of a long double as they lie in
// memory. A platform whose long double has another mantissa width would produce a different stream
// format, so it must not compile.
static_assert(std::numeric_limits<long double>::digits == 64, "the float tag stores the 80-bit extended format");

namespace {
// Nested object lists inside one archive: hostile data cannot nest them
// deeper than this.
constexpr int kMaxListNesting = 256;
// Each nested list is restored by its own RestoreFromReader call, so the depth is counted per
// thread rather than in a list object. It returns to its earlier value when a restore ends, by
// return or by exception.
thread_local int listRestoreDepth = 0;

// Frees what a failed read put into list: its items and, in plain lists
// among them (which own nothing themselves), theirs.
void FreeReadItems(TPersistentObjectList& list) {
  // The recursion has to come before Clean: deleting a plain list releases only its array, so the
  // objects it refers to would be lost. Nil items are skipped first because typeid on a null
  // object throws.
  for (int32_t i = 0; i < list.Count(); ++i) {
    TObject* item = list.Get(i);
    if (item && typeid(*item) == typeid(TPersistentObjectList))
      FreeReadItems(*static_cast<TPersistentObjectList*>(item));
  }
  list.Clean();
}
}  // namespace

// ---------------------------------------------------------------------------
// TBinaryWriter

void TBinaryWriter::WriteRaw(const void* buffer, int32_t count) {
  // Raw bytes carry no tag and no length, so the reader must already know how many to ask for. A
  // zero or negative count writes nothing.
  if (count > 0) Stream().WriteBuffer(buffer, count);
}

// Values go out low byte first under the smallest tag that fits. 100 takes two bytes (2, 0x64),
// while 300 is outside the int8 range and takes three (3, 0x2C, 0x01).
void TBinaryWriter::WriteIntValue(int32_t value) {
  uint8_t b[5];
  int n;
  if (value >= -128 && value <= 127) {
    b[0] = vaInt8;
    b[1] = uint8_t(value);
    n = 2;
  } else if (value >= -32768 && value <= 32767) {
    b[0] = vaInt16;
    b[1] = uint8_t(value);
    b[2] = uint8_t(value >> 8);
    n = 3;
  } else {
    b[0] = vaInt32;
    for (int i = 0; i < 4; ++i) b[1 + i] = uint8_t(uint32_t(value) >> (8 * i));
    n = 5;
  }
  Stream().WriteBuffer(b, n);
}

// The tag is itself the value; no data byte follows.
void TBinaryWriter::WriteBoolValue(bool value) {
  uint8_t tag = value ? vaTrue : vaFalse;
  Stream().WriteBuffer(&tag, 1);
}

void TBinaryWriter::WriteStrValue(std::string_view value) {
  // The reader takes the long length back as a signed int32, so anything larger would come back
  // negative and be refused.
  if (value.size() > size_t(std::numeric_limits<int32_t>::max()))
    throw EWriteError("String too long for the binary filer");
  // The short form has one length byte: 255 characters still fit, 256 switch to the tag with a
  // four-byte length.
  if (value.size() <= 255) {
    uint8_t head[2] = {vaString, uint8_t(value.size())};
    Stream().WriteBuffer(head, 2);
  } else {
    uint32_t n = uint32_t(value.size());
    uint8_t head[5] = {vaLString, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    Stream().WriteBuffer(head, 5);
  }
  if (!value.empty()) Stream().WriteBuffer(value.data(), int64_t(value.size()));
}

void TBinaryWriter::WriteFloatValue(long double value) {
  uint8_t b[1 + sizeof(long double)] = {vaExtended};
  std::memcpy(b + 1, &value, sizeof value);
  Stream().WriteBuffer(b, 11);  // the tag and the 10 bytes of the extended value
}

void TBinaryWriter::BeginListWrite() {
  uint8_t tag = vaList;
  Stream().WriteBuffer(&tag, 1);
}

// The end marker is what AtListEnd looks for. Lists store no item count, so each BeginListWrite
// needs its matching EndListWrite.
void TBinaryWriter::EndListWrite() {
  uint8_t tag = vaNull;
  Stream().WriteBuffer(&tag, 1);
}

// ---------------------------------------------------------------------------
// TBinaryReader

void TBinaryReader::ReadTypeError() const { throw EReadError(std::string(ClassName()) + ", read type error"); }

// The end of the stream is reported as a type error too, so callers have one failure to expect
// when a value is absent or of the wrong kind.
uint8_t TBinaryReader::ReadTag() {
  uint8_t tag = 0;
  if (Stream().Read(&tag, 1) != 1) ReadTypeError();
  return tag;
}

void TBinaryReader::ReadRaw(void* buffer, int32_t count) {
  if (count > 0) Stream().ReadBuffer(buffer, count);
}

// The tag is read and the position then moved back by one, so the stream must be able to seek.
int TBinaryReader::PeekValueType() {
  uint8_t tag = 0;
  if (Stream().Read(&tag, 1) != 1) return -1;
  Stream().Seek(-1, TSeekOrigin::soCurrent);
  return tag;
}

// Any of the three integer widths is accepted, since the writer chooses the width by value and not
// by field.
int32_t TBinaryReader::ReadIntValue() {
  switch (ReadTag()) {
    case vaInt8:
      return Stream().ReadValue<int8_t>();
    case vaInt16: {
      uint8_t b[2];
      Stream().ReadBuffer(b, 2);
      // The cast to int16_t restores the sign: the bytes 0x38 0xFF combine to 0xFF38, which
      // becomes -200.
      return int16_t(uint16_t(b[0] | b[1] << 8));
    }
    case vaInt32: {
      uint8_t b[4];
      Stream().ReadBuffer(b, 4);
      return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    default:
      ReadTypeError();
  }
}

bool TBinaryReader::ReadBoolValue() {
  switch (ReadTag()) {
    case vaFalse:
      return false;
    case vaTrue:
      return true;
    default:
      ReadTypeError();
  }
}

std::string TBinaryReader::ReadBytes(int64_t count) {
  // The length is compared with the bytes left before the string is allocated, so a damaged length
  // cannot request a huge buffer. Negative lengths from ReadLength end here as well.
  if (count < 0 || count > Stream().Remaining())
    throw EReadError(std::string(ClassName()) + ", string length out of range");
  std::string s(size_t(count), '\0');
  if (count > 0) Stream().ReadBuffer(s.data(), count);
  return s;
}

namespace {

int32_t ReadLength(TStream& stream) {
  uint8_t b[4];
  stream.ReadBuffer(b, 4);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// One UTF-16 code unit (or a code point up to U+FFFF) in 8-bit text.
char CodeUnitToAnsi(uint32_t unit) { return unit <= 0xFFFF ? WideCharToAnsi(char16_t(unit)) : '?'; }

// UTF-8 to 8-bit text through UTF-16: sequences of 1 to 6 bytes, not
// validated; code points above U+FFFF become surrogate pairs (two "?").
std::string Utf8ToAnsi(std::string_view s) {
  // The lead byte gives the number of continuation bytes and the top bits; each continuation byte
  // adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC, which is then converted as a
  // single UTF-16 unit.
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint8_t lead = uint8_t(s[i]);
    int extra;
    uint32_t cp;
    if (lead < 0x80) {
      extra = 0, cp = lead;
    } else if (lead >= 0xFC && lead <= 0xFD) {
      extra = 5, cp = lead & 0x01;
    } else if (lead >= 0xF8) {
      extra = 4, cp = lead & 0x03;
    } else if (lead >= 0xF0) {
      extra = 3, cp = lead & 0x07;
    } else if (lead >= 0xE0) {
      extra = 2, cp = lead & 0x0F;
    } else if (lead >= 0xC0) {
      extra = 1, cp = lead & 0x1F;
    } else {
      extra = 0, cp = '?';  // a stray continuation byte
    }
    if (lead >= 0xFE) cp = '?';
    ++i;
    // The bound on i ends a sequence cut off by the end of the text; the character is then made
    // from the bits gathered so far.
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (uint8_t(s[i]) & 0x3F);
    if (cp > 0xFFFF) {
      out += "??";
    } else {
      out += CodeUnitToAnsi(cp);
    }
  }
  return out;
}

}  // namespace

std::string TBinaryReader::ReadStrValue() {
  switch (ReadTag()) {
    case vaString:
      return ReadBytes(Stream().ReadValue<uint8_t>());
    case vaLString:
      return ReadBytes(ReadLength(Stream()));
    case vaWString: {
      int32_t units = ReadLength(Stream());
      if (units < 0) throw EReadError(std::string(ClassName()) + ", string length out of range");
      // The count is widened before doubling because twice a large int32 would overflow. ReadBytes
      // proves that the stream holds the units before the output string is allocated.
      std::string raw = ReadBytes(int64_t(units) * 2);
      std::string out(size_t(units), '\0');
      for (size_t i = 0; i < size_t(units); ++i)
        out[i] = CodeUnitToAnsi(uint8_t(raw[2 * i]) | uint32_t(uint8_t(raw[2 * i + 1])) << 8);
      return out;
    }
    case vaUTF8String:
      return Utf8ToAnsi(ReadBytes(ReadLength(Stream())));
    default:
      ReadTypeError();
  }
}

long double TBinaryReader::ReadFloatValue() {
  if (ReadTag() != vaExtended) ReadTypeError();
  long double v = 0;
  // Only 10 bytes are stored, but a long double usually occupies more in memory; the zeroed buffer
  // gives the padding a defined value.
  uint8_t b[sizeof(long double)] = {};
  Stream().ReadBuffer(b, 10);
  std::memcpy(&v, b, sizeof v);
  return v;
}

void TBinaryReader::BeginListRead() {
  if (ReadTag() != vaList) ReadTypeError();
}

void TBinaryReader::EndListRead() {
  if (ReadTag() != vaNull) ReadTypeError();
}

// At the end of the stream the peeked value is -1, so this is false. A loop over items must
// therefore treat a missing tag as an error, as the list's RestoreFromReader does in its default
// case.
bool TBinaryReader::AtListEnd() { return PeekValueType() == vaNull; }

// ---------------------------------------------------------------------------
// TPersistentObject and the registry

namespace {
// The map is created on first use, so registrations that run during static initialization, like
// the list's own below, find it ready in whatever order the source files are initialized.
std::map<std::string, TPersistentObjectFactory>& Registry() {
  static std::map<std::string, TPersistentObjectFactory> registry;
  return registry;
}
}  // namespace

// Names are folded to upper case here and in FindPersistentClass, which makes lookups ignore case.
// Registering a name again replaces the earlier factory.
void RegisterPersistentClass(std::string_view className, TPersistentObjectFactory factory) {
  Registry()[UpperCase(className)] = factory;
}

TPersistentObjectFactory FindPersistentClass(std::string_view className) {
  auto it = Registry().find(UpperCase(className));
  return it == Registry().end() ? nullptr : it->second;
}

void RaiseUnknownArchiveVersion(std::string_view className, int32_t version) {
  throw EFilerException(std::string(className) + " : unknown archive version " + std::to_string(version));
}

// The qualified call reaches the free function; the unqualified name would find this member first.
void TPersistentObject::RaiseUnknownArchiveVersion(int32_t version) const {
  engine::RaiseUnknownArchiveVersion(ClassName(), version);
}

std::unique_ptr<TPersistentObject> TPersistentObject::CreateInstance() const {
  if (TPersistentObjectFactory factory = FindPersistentClass(ClassName())) {
    std::unique_ptr<TPersistentObject> object = factory();
    const TPersistentObject* made = object.get();
    // The name alone is not enough: a class that shares a registered name would get an object of
    // another type, so the made object must have exactly this dynamic type.
    if (made && typeid(*made) == typeid(*this)) return object;
  }
  if (typeid(*this) == typeid(TPersistentObject)) return std::make_unique<TPersistentObject>();
  throw EFilerException(std::string(ClassName()) + " cannot be created by name");
}

// Assign is virtual, so the class decides how deep the copy goes. A plain TPersistentObjectList
// gives a new list that refers to the same items.
std::unique_ptr<TPersistentObject> TPersistentObject::MakeCopy() const {
  std::unique_ptr<TPersistentObject> copy = CreateInstance();
  copy->Assign(this);
  return copy;
}

void TPersistentObject::Assign(const TPersistent* source) {
  // The types must match exactly because the data is replayed through this object's
  // RestoreFromReader. Only what StoreToWriter writes is copied; other fields keep their values.
  if (source && typeid(*source) == typeid(*this)) {
    TMemoryStream m;
    static_cast<const TPersistentObject*>(source)->SaveToStream(m, &TBinaryWriter::Create);
    // Writing leaves the position at the end of the data, so it is moved back before loading.
    m.SetPosition(0);
    LoadFromStream(m, &TBinaryReader::Create);
    return;
  }
  TPersistent::Assign(source);
}

void TPersistentObject::StoreToWriter(TVirtualWriter&) const {}
void TPersistentObject::RestoreFromReader(TVirtualReader&) {}

// The signature is written raw, ahead of the tagged data, and LoadFromStream expects exactly these
// bytes. With no signature the data starts at once.
void TPersistentObject::SaveToStream(TStream& stream, TVirtualWriterClass writerClass) const {
  std::unique_ptr<TVirtualWriter> writer = (writerClass ? writerClass : &TBinaryWriter::Create)(stream);
  std::string signature = StreamSignature();
  if (!signature.empty()) writer->WriteRaw(signature.data(), int32_t(signature.size()));
  StoreToWriter(*writer);
}

void TPersistentObject::LoadFromStream(TStream& stream, TVirtualReaderClass readerClass) {
  std::unique_ptr<TVirtualReader> reader = (readerClass ? readerClass : &TBinaryReader::Create)(stream);
  std::string signature = StreamSignature();
  if (!signature.empty()) {
    std::string got(signature.size(), '\0');
    // Checking the remaining size first makes a stream that is too short report an invalid
    // signature instead of a read error.
    if (stream.Remaining() < int64_t(got.size())) throw EInvalidFileSignature("Invalid file signature");
    reader->ReadRaw(got.data(), int32_t(got.size()));
    if (got != signature) throw EInvalidFileSignature("Invalid file signature");
  }
  RestoreFromReader(*reader);
}

bool TPersistentObject::SaveToFile(const std::string& fileName, TVirtualWriterClass writerClass) const {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
  if (!stream) return false;
  // The class's own default filer is filled in here because SaveToStream would turn nullptr into
  // the binary filer. LoadFromFile does the same, so the two defaults of a class must match.
  SaveToStream(*stream, writerClass ? writerClass : DefaultWriterClass());
  return true;
}

bool TPersistentObject::LoadFromFile(const std::string& fileName, TVirtualReaderClass readerClass) {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmShareDenyWrite);
  if (!stream) return false;
  LoadFromStream(*stream, readerClass ? readerClass : DefaultReaderClass());
  return true;
}

// The result is raw bytes and may contain zeros, hence the explicit size. A nullptr writerClass
// means the binary filer here, not DefaultWriterClass.
std::string TPersistentObject::SaveToText(TVirtualWriterClass writerClass) const {
  TMemoryStream m;
  SaveToStream(m, writerClass);
  return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

void TPersistentObject::LoadFromText(std::string_view text, TVirtualReaderClass readerClass) {
  TMemoryStream m;
  m.WriteBuffer(text.data(), int64_t(text.size()));
  m.SetPosition(0);
  LoadFromStream(m, readerClass);
}

// ---------------------------------------------------------------------------
// TPersistentObjectList

namespace {
// The initializer registers the list class at startup, so a list stored inside another list can be
// created again by name.
[[maybe_unused]] const bool listRegistered = (RegisterPersistentClass<TPersistentObjectList>(), true);
}  // namespace

// Only the array goes; items still in the list are left alone.
TPersistentObjectList::~TPersistentObjectList() { delete[] items_; }

void TPersistentObjectList::Grow() { Reserve(capacity_ + std::max<int32_t>(GrowthDelta, 1), true); }

int32_t TPersistentObjectList::Add(TObject* item) {
  if (count_ == capacity_) Grow();
  items_[count_] = item;
  return count_++;
}

void TPersistentObjectList::AddNils(int32_t n) {
  if (n <= 0) return;
  if (count_ + n > capacity_) SetCapacity(count_ + n);
  std::fill(items_ + count_, items_ + count_ + n, nullptr);
  count_ += n;
}

// Appending a list to itself works: n is taken before count_ changes, and list->items_ is read
// only after SetCapacity may have moved the array.
int32_t TPersistentObjectList::AddList(const TPersistentObjectList* list) {
  if (!list) return 0;
  int32_t first = count_, n = list->count_;
  if (count_ + n > capacity_) SetCapacity(count_ + n);
  std::copy(list->items_, list->items_ + n, items_ + count_);
  count_ += n;
  return first;
}

void TPersistentObjectList::Insert(int32_t index, TObject* item) {
  if (count_ == capacity_) Grow();
  // The tail moves up by one from the back, since the ranges overlap and a forward copy would
  // overwrite items not yet moved. An index equal to count_ moves nothing and appends.
  std::copy_backward(items_ + index, items_ + count_, items_ + count_ + 1);
  items_[index] = item;
  ++count_;
}

int32_t TPersistentObjectList::IndexOf(const TObject* item) const {
  for (int32_t i = 0; i < count_; ++i)
    if (items_[i] == item) return i;
  return -1;
}

// The reference is only dropped, and later items move down by one, so their indices change.
void TPersistentObjectList::Delete(int32_t index) {
  std::copy(items_ + index + 1, items_ + count_, items_ + index);
  --count_;
}

void TPersistentObjectList::DeleteRange(int32_t index, int32_t n) {
  if (n <= 0) return;
  std::copy(items_ + index + n, items_ + count_, items_ + index);
  count_ -= n;
}

int32_t TPersistentObjectList::Remove(const TObject* item) {
  int32_t i = IndexOf(item);
  if (i >= 0) Delete(i);
  return i;
}

void TPersistentObjectList::Exchange(int32_t i, int32_t j) { std::swap(items_[i], items_[j]); }

// std::remove moves the non-nil items to the front in order and returns their new end, which
// becomes the count. Capacity stays the same.
void TPersistentObjectList::Pack() { count_ = int32_t(std::remove(items_, items_ + count_, nullptr) - items_); }

TObject* TPersistentObjectList::Pop() { return count_ > 0 ? items_[--count_] : nullptr; }

void TPersistentObjectList::SetCapacity(int32_t n) { Reserve(n, false); }

void TPersistentObjectList::Reserve(int32_t n, bool amortized) {
  if (n < 0) n = 0;
  if (n == capacity_) return;
  // Shrinking below the count drops the references at the end without freeing their objects.
  count_ = std::min(count_, n);
  // The array is replaced only when it is too small, to be emptied, or more than four times too
  // large. With 100 entries allocated, a capacity of 30 keeps the array and 20 replaces it.
  if (n == 0 || n > allocated_ || n < allocated_ / 4) {
    int32_t want = n;
    // With 64 entries allocated and a growth step of 16, an append asks for 80 and gets 96. The
    // next step, to 96, then only changes capacity_. The 64-bit arithmetic keeps the half-again
    // sum from overflowing.
    if (amortized && n > allocated_)
      want = int32_t(std::min<int64_t>(std::numeric_limits<int32_t>::max(),
                                       std::max<int64_t>(n, int64_t(allocated_) + allocated_ / 2)));
    TObject** fresh = want > 0 ? new TObject*[size_t(want)] : nullptr;
    std::copy(items_, items_ + count_, fresh);
    delete[] items_;
    items_ = fresh;
    allocated_ = want;
  }
  capacity_ = n;
}

void TPersistentObjectList::SetCount(int32_t n) {
  if (n < 0) n = 0;
  if (n > capacity_) SetCapacity(n);
  // New slots are set to nil because fresh array entries hold no defined value. A smaller count
  // just forgets the items at the end.
  if (n > count_) std::fill(items_ + count_, items_ + n, nullptr);
  count_ = n;
}

// Without ReleaseOnClear the array stays allocated for refilling. The items are never freed here;
// Clean does that first.
void TPersistentObjectList::Clear() {
  count_ = 0;
  if (ReleaseOnClear) SetCapacity(0);
}

void TPersistentObjectList::FreeItems() {
  for (int32_t i = count_ - 1; i >= 0; --i)
    if (i < count_) delete items_[i];
}

void TPersistentObjectList::Clean() {
  FreeItems();
  Clear();
}

void TPersistentObjectList::DeleteAndFree(int32_t index) {
  // The item leaves the list before it is deleted, so its destructor never sees itself in the
  // list.
  TObject* item = items_[index];
  Delete(index);
  delete item;
}

// An item that is not in the list is not deleted; the result is then -1.
int32_t TPersistentObjectList::RemoveAndFree(TObject* item) {
  int32_t i = IndexOf(item);
  if (i >= 0) {
    Delete(i);
    delete item;
  }
  return i;
}

void FreeListWithItems(TPersistentObjectList* list) {
  if (!list) return;
  list->Clean();
  delete list;
}

void TPersistentObjectList::QuickSort(int32_t left, int32_t right, const TObjectListSortCompare& compare) {
  while (left < right) {
    int32_t i = left, j = right;
    // The pivot is kept as a pointer, not an index, because swaps may move it. Items equal to it
    // stop both scans, which keeps them inside the range as long as compare is consistent.
    TObject* pivot = items_[(left + right) / 2];
    while (i <= j) {
      while (compare(items_[i], pivot) < 0) ++i;
      while (compare(items_[j], pivot) > 0) --j;
      if (i <= j) {
        std::swap(items_[i], items_[j]);
        ++i;
        --j;
      }
    }
    // The left part is sorted by recursion and the right part by looping. For 3, 1, 2 the pivot is
    // 1: the first pass gives 1, 3, 2 with an empty left part, and the loop then sorts 3, 2.
    if (left < j) QuickSort(left, j, compare);
    left = i;
  }
}

void TPersistentObjectList::Sort(const TObjectListSortCompare& compare) {
  if (count_ > 1) QuickSort(0, count_ - 1, compare);
}

void TPersistentObjectList::Assign(const TPersistent* source) {
  if (source && typeid(*source) == typeid(TPersistentObjectList)) {
    auto* src = static_cast<const TPersistentObjectList*>(source);
    if (src == this) return;
    ReleaseOnClear = src->ReleaseOnClear;
    GrowthDelta = src->GrowthDelta;
    // Setting the count to zero first keeps SetCapacity from copying old references that are about
    // to be replaced. The old items are not freed.
    count_ = 0;
    SetCapacity(src->capacity_);
    std::copy(src->items_, src->items_ + src->count_, items_);
    count_ = src->count_;
    return;
  }
  TPersistentObject::Assign(source);
}

void TPersistentObjectList::RaiseIndexError() const { throw EListError("Invalid list index"); }

void TPersistentObjectList::AfterObjectRead(TPersistentObject*) {}

bool TPersistentObjectList::AcceptsItem(const TPersistentObject*) const { return true; }

void TPersistentObjectList::StoreToWriter(TVirtualWriter& writer) const {
  // RestoreFromReader accepts only version 0, so a change of the layout needs a new number here
  // and a branch for it there.
  writer.WriteIntValue(0);  // archive version
  writer.BeginListWrite();
  std::vector<const std::type_info*> classes;  // class index = position
  for (int32_t i = 0; i < count_; ++i) {
    TObject* item = items_[i];
    auto* object = dynamic_cast<TPersistentObject*>(item);
    if (!object) {
      // Nil, or an object that cannot store itself: written as nil. A
      // live address would mean nothing to the reader and must not leak.
      writer.WriteBoolValue(false);
      writer.WriteIntValue(0);
      continue;
    }
    // A class is named at its first item and numbered afterwards. Items of classes A, A, B, A are
    // stored as "A", 0, "B", 0, each followed by its data. The reader rebuilds the same numbering,
    // so both sides must add classes in the same order.
    auto known = std::find(classes.begin(), classes.end(), &typeid(*object));
    if (known == classes.end()) {
      writer.WriteStrValue(object->ClassName());
      classes.push_back(&typeid(*object));
    } else {
      writer.WriteIntValue(int32_t(known - classes.begin()));
    }
    object->StoreToWriter(writer);
  }
  writer.EndListWrite();
}

void TPersistentObjectList::RestoreFromReader(TVirtualReader& reader) {
  struct DepthGuard {
    DepthGuard() {
      if (++listRestoreDepth > kMaxListNesting) {
        // When a constructor throws, its destructor does not run, so the count has to be taken
        // back here.
        --listRestoreDepth;
        throw EFilerException("ObjectList archive nested too deeply");
      }
    }
    ~DepthGuard() { --listRestoreDepth; }
  } guard;

  // The old items are freed before anything is read, so even an unknown version leaves the list
  // without them.
  Clean();
  int32_t version = reader.ReadIntValue();
  if (version != 0) RaiseUnknownArchiveVersion(version);
  reader.BeginListRead();
  std::vector<TPersistentObjectFactory> classes;  // class index = position
  while (!reader.AtListEnd()) {
    TPersistentObjectFactory factory = nullptr;
    // The tag tells the kinds of item apart: an integer is the index of a class seen before, a
    // string names a new class, and a boolean starts a nil item.
    switch (reader.PeekValueType()) {
      case vaInt8:
      case vaInt16:
      case vaInt32: {
        int32_t index = reader.ReadIntValue();
        // An index may only refer to a class already named in this list; nested lists keep their
        // own numbering.
        if (index < 0 || index >= int32_t(classes.size())) throw EFilerException("Broken ObjectList archive");
        factory = classes[size_t(index)];
        break;
      }
      case vaString:
      case vaLString: {
        std::string name = reader.ReadStrValue();
        factory = FindPersistentClass(name);
        if (!factory) throw EFilerException("Class " + name + " not found");
        classes.push_back(factory);
        break;
      }
      case vaFalse:
      case vaTrue:
        reader.ReadBoolValue();
        // Only nil can be restored: a stored number is never turned into
        // an object reference.
        if (reader.ReadIntValue() != 0) throw EFilerException("Broken ObjectList archive");
        if (!AcceptsItem(nullptr))
          throw EFilerException(std::string(ClassName()) + ": item " + std::to_string(count_) + " is nil");
        Add(nullptr);
        continue;
      default:
        throw EFilerException("Broken ObjectList archive");
    }
    std::unique_ptr<TPersistentObject> object = factory();
    if (!AcceptsItem(object.get()))
      throw EFilerException(std::string(ClassName()) + ": item " + std::to_string(count_) + " of class " +
                            object->ClassName() + " does not belong here");
    // The hook runs while the object is still empty and not yet in the list, so a derived list can
    // prepare it before its data is read.
    AfterObjectRead(object.get());
    try {
      object->RestoreFromReader(reader);
    } catch (...) {
      // A nested list that failed half-way frees what it had read.
      if (auto* nested = dynamic_cast<TPersistentObjectList*>(object.get())) FreeReadItems(*nested);
      throw;
    }
    Add(object.release());
  }
  // This consumes the end marker that stopped the loop, so an enclosing list goes on reading at
  // its own next item.
  reader.EndListRead();
}

}  // namespace engine
