/*
 * Implements the engine's base layer: owned components that tell each other when they are freed,
 * byte streams over files and memory, a string list, and owned collections of items. The
 * components and the collections keep links on both sides, so an insert or a removal changes both
 * ends before anyone is notified. The exact-count stream calls loop over each stream's own Read
 * and Write, and a count that cannot be met becomes an exception. The string list and the memory
 * stream load and save through that stream interface. Collection changes pass through an update
 * counter, which merges nested changes into one report.
 */
#include "base/classes/classes.h"
#include "base/classes/seektarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/paths.h"

namespace engine {

// ---------------------------------------------------------------------------
// TPersistent / TComponent

void TPersistent::Assign(const TPersistent* source) {
  // The source gets the last word through AssignTo, whose base version throws, so a pair of
  // classes that neither side handles ends in EConvertError instead of a silent no-op.
  if (source) {
    source->AssignTo(this);
    return;
  }
  throw EConvertError(std::string("Cannot assign a nil to a ") + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const {
  throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " + dest->ClassName());
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) {
    // This runs before any derived constructor, so the owner's Notification receives a component
    // whose derived part does not exist yet.
    owner_->components_.push_back(this);
    owner_->Notification(this, TOperation::opInsert);
  }
}

void TComponentLinks::push_back(TComponent* component) {
  if (size_ == capacity_) {
    // capacity_ doubles from 1 to 2, 4 and so on; the check keeps the 32-bit count from wrapping
    // to zero.
    if (capacity_ > UINT32_MAX / 2) throw std::length_error("component links");
    // The new block is allocated before any field changes, so a failed allocation leaves the list
    // as it was.
    auto* grown = new TComponent*[size_t(capacity_) * 2];
    std::copy(begin(), end(), grown);
    delete[] heap_;
    heap_ = grown;
    capacity_ *= 2;
  }
  (heap_ ? heap_ : &first_)[size_++] = component;
}

void TComponentLinks::erase(size_t index) {
  // Once heap_ is set it stays in use, even when the list shrinks back to one entry, because
  // capacity_ then counts heap slots.
  TComponent** items = heap_ ? heap_ : &first_;
  // The ranges overlap, which std::copy allows when the target starts before the source. Erasing
  // index 1 of 4 moves entries 2 and 3 to 1 and 2. The index must be below size_.
  std::copy(items + index + 1, items + size_, items + index);
  --size_;
}

namespace {

// Takes item out of a list that holds it at most once. Links mostly go
// newest first (objects freed in reverse, each unlinking from the actor they
// all share), so the search runs from the back.
void EraseLink(TComponentLinks& list, const TComponent* item) {
  // The test comes before the decrement because i is unsigned: three entries are visited as 2, 1,
  // 0, and an empty list is not entered.
  for (size_t i = list.size(); i-- > 0;)
    if (list.begin()[i] == item) {
      list.erase(i);
      return;
    }
}

// Links are made and dropped both ways at once, so a list holds a component
// at most once, and exactly when that component's list holds the list's
// owner: the shorter of the two lists answers whether two are linked (an
// object's few links, not the 20,000 of the actor every object shares).
bool Linked(const TComponentLinks& mine, const TComponent* self, const TComponentLinks& theirs,
            const TComponent* other) {
  // Both sides must be passed with their own owner: the search looks for other in mine, or for
  // self in theirs. Swapping the two components would give wrong answers.
  if (mine.size() <= theirs.size()) return std::find(mine.begin(), mine.end(), other) != mine.end();
  return std::find(theirs.begin(), theirs.end(), self) != theirs.end();
}

}  // namespace

TComponent::~TComponent() {
  // Tell the linked components first: they drop their pointers to us. Each
  // notification may unlink itself, so work from a copy.
  while (!freeNotifies_.empty()) {
    // Derived destructors have already run here, so a receiver may compare or forget this pointer
    // but must not use the derived object behind it.
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    // Both ends of the link are gone before the call, so the base Notification finds nothing left
    // to unlink. Reading back() afresh on each pass allows links to change during the call.
    EraseLink(other->freeNotifies_, this);
    other->Notification(this, TOperation::opRemove);
  }
  // Free owned components last-first; each removes itself from our list.
  while (!components_.empty()) delete components_.back();
  if (owner_) {
    auto& list = owner_->components_;
    // The entry leaves the owner's list before the owner is told, so an override that walks the
    // components no longer meets this one.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    owner_->Notification(this, TOperation::opRemove);
  }
}

void TComponent::FreeNotification(TComponent* component) {
  // Null, the component itself and an existing link are ignored, which keeps each pair linked at
  // most once. EraseLink relies on that, as it stops at the first match.
  if (!component || component == this || Linked(freeNotifies_, this, component->freeNotifies_, component)) return;
  freeNotifies_.push_back(component);
  component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component || !Linked(freeNotifies_, this, component->freeNotifies_, component)) return;
  EraseLink(freeNotifies_, component);
  EraseLink(component->freeNotifies_, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // When the destructor sends opRemove its links are already dropped and this has no effect; it
  // matters for a component that is reported as removed while still linked.
  if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
}

// ---------------------------------------------------------------------------
// TStream

int64_t TStream::Size() {
  // The size is found by seeking to the end and back, so the stream must be seekable; the position
  // is restored afterwards.
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBufferInParts(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // Read takes a 32-bit count, so larger requests go in pieces of at most 1 GiB.
    int32_t chunk = int32_t(std::min<int64_t>(count, 1 << 30));
    int32_t n = Read(p, chunk);
    // A short read is not an error and the loop asks for the rest. Zero or less means the bytes
    // cannot be had, though those already read stay in the buffer.
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    int32_t chunk = int32_t(std::min<int64_t>(count, 1 << 30));
    int32_t n = Write(p, chunk);
    // Zero counts as failure too; otherwise a stream that accepts nothing would keep this loop
    // running forever.
    if (n <= 0) throw EWriteError("Stream write error");
    p += n;
    count -= n;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // Zero means the whole source, so a caller with a computed count of zero gets a full copy, not
  // an empty one.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t total = count;
  // The buffer is at most 1 MiB and at least one byte. A count of 2.5 MiB takes three passes: 1, 1
  // and 0.5 MiB. If the source runs out, ReadBuffer throws after the earlier blocks have been
  // written.
  std::vector<uint8_t> buf(size_t(std::min<int64_t>(std::max<int64_t>(count, 1), 1 << 20)));
  while (count > 0) {
    int32_t n = int32_t(std::min<int64_t>(count, int64_t(buf.size())));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    count -= n;
  }
  return total;
}

// ---------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
  std::string path = platform::ResolvePath(fileName);
  if (mode == fmCreate) {
    // A write never follows a link in the file's own place: the link could
    // lead anywhere its maker chose.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    return;
  }
  int access = mode & 3;
  // The share bits of mode are not used here, and an access value of 3 opens for reading.
  int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  // POSIX lets a directory be opened for reading, so it is refused beforehand, with errno set for
  // the message below.
  if (platform::IsDirectory(path))
    errno = EISDIR, fd_ = -1;
  else
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC | (access == fmOpenRead ? 0 : O_NOFOLLOW));
  if (fd_ < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  ssize_t n;
  // A signal can interrupt the call before any byte is moved; that is retried and not taken as a
  // failure.
  do n = ::read(fd_, buffer, size_t(count));
  while (n < 0 && errno == EINTR);
  // An error looks the same as the end of the file to a direct caller; ReadBuffer turns both into
  // EReadError.
  return n < 0 ? 0 : int32_t(n);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  ssize_t n;
  do n = ::write(fd_, buffer, size_t(count));
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : int32_t(n);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  return r < 0 ? -1 : int64_t(r);
}

void TFileStream::SetSize(int64_t newSize) {
  if (::ftruncate(fd_, newSize) != 0) throw EStreamError("Cannot set size of \"" + fileName_ + "\"");
  // ftruncate leaves the file offset alone, so after shrinking it is pulled back to the new end.
  if (Position() > newSize) SetPosition(newSize);
}

// ---------------------------------------------------------------------------
// TMemoryStream

TMemoryStream::~TMemoryStream() { std::free(memory_); }

int64_t TMemoryStream::Realloc(int64_t newCapacity) {
  // Grow in 8 KB steps, as the platform memory stream does.
  constexpr int64_t kDelta = 0x2000;
  // Rounds up to a multiple of 8192: 5000 gives 8192 and 8193 gives 16384. A request equal to the
  // current size is kept exact, which lets a caller trim the spare room.
  if (newCapacity > 0 && newCapacity != size_) newCapacity = (newCapacity + (kDelta - 1)) & ~(kDelta - 1);
  return newCapacity;
}

void TMemoryStream::SetCapacity(int64_t newCapacity) {
  int64_t cap = Realloc(newCapacity);
  if (cap == capacity_) return;
  // Zero is handled apart from realloc, whose result for size zero varies between implementations.
  if (cap <= 0) {
    std::free(memory_);
    memory_ = nullptr;
    capacity_ = 0;
    return;
  }
  if (cap > INT32_MAX) throw EStreamError("Out of memory while expanding memory stream");
  // The result goes into p first: when realloc fails the old block remains valid and memory_ still
  // owns it.
  void* p = std::realloc(memory_, size_t(cap));
  if (!p) throw EStreamError("Out of memory while expanding memory stream");
  memory_ = static_cast<uint8_t*>(p);
  capacity_ = cap;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  int64_t old = size_;
  // This must come before size_ changes, because Realloc compares the request with the old size.
  SetCapacity(newSize);
  size_ = newSize;
  // Bytes gained by growing are zeroed, since realloc leaves them undefined.
  if (newSize > old && memory_) std::memset(memory_ + old, 0, size_t(newSize - old));
  if (position_ > newSize) position_ = newSize;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  size_ = 0;
  position_ = 0;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  int64_t n = std::min<int64_t>(count, size_ - position_);
  std::memcpy(buffer, memory_ + position_, size_t(n));
  position_ += n;
  return int32_t(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  // Returning 0 for a negative position makes WriteBuffer raise EWriteError before any memory is
  // touched.
  if (count <= 0 || position_ < 0) return 0;
  int64_t end = position_ + count;
  if (end > size_) {
    // Room for a quarter more than the stream holds: a stream written in
    // many small pieces is moved O(log n) times, not once per 8 KB.
    if (end > capacity_) SetCapacity(std::max(end, std::min(end + end / 4, int64_t(INT32_MAX & ~0x1FFF))));
    size_ = end;
  }
  std::memcpy(memory_ + position_, buffer, size_t(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(position_, offset, origin, size_);
  return position_;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  // The source is read from its start whatever its position was, unlike
  // TStringList::LoadFromStream, which begins at the current position.
  stream.SetPosition(0);
  int64_t n = stream.Size();
  SetSize(n);
  if (n) stream.ReadBuffer(memory_, n);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& stream) {
  // The whole contents are written regardless of position_, which stays where it was.
  if (size_) stream.WriteBuffer(memory_, size_);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

// ---------------------------------------------------------------------------
// Text helpers

namespace {
// Folding goes to upper case, which affects order: '_' (95) sorts after 'B' (66), although it lies
// before 'b' (98). Bytes above 127 pass unchanged.
inline unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int d = int(Fold(static_cast<unsigned char>(a[i]))) - int(Fold(static_cast<unsigned char>(b[i])));
    if (d) return d;
  }
  // With an equal common part the shorter text comes first: "Ab" against "abc" gives -1. Callers
  // should use the sign, as the size of the result varies.
  return int(a.size()) - int(b.size());
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = char(Fold(static_cast<unsigned char>(c)));
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

// ---------------------------------------------------------------------------
// TStringList

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  if (caseSensitive_) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  return CompareText(a, b);
}

void TStringList::SetString(int i, std::string s) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  items_.at(size_t(i)).text = std::move(s);
}

int TStringList::Add(std::string s, TObject* object) {
  // An unsorted list appends here and ignores Duplicates; in a sorted list Find replaces index
  // with the insertion place.
  int index = Count();
  if (sorted_) {
    if (Find(s, index)) {
      // The existing entry is kept as it is, so the object passed in is not stored.
      if (Duplicates == TDuplicates::dupIgnore) return index;
      if (Duplicates == TDuplicates::dupError) throw EListError("String list does not allow duplicates");
    }
  }
  items_.insert(items_.begin() + index, Item{std::move(s), object});
  return index;
}

void TStringList::Insert(int index, std::string s, TObject* object) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, Item{std::move(s), object});
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int i;
    return Find(s, i) ? i : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[size_t(i)].text, s) == 0) return i;
  return -1;
}

// Requires the items to be in CompareStrings order. Looking for "d" in a, c, e: "c" is smaller, so
// lo becomes 2; "e" is greater, so hi becomes 1; index is 2, the place to insert.
bool TStringList::Find(std::string_view s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareStrings(items_[size_t(mid)].text, s);
    if (c < 0)
      lo = mid + 1;
    else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without accepted duplicates one hit is enough: hi is already mid - 1, so setting lo to
        // mid ends the loop. With dupAccept the search goes on to the left and ends at the first
        // of the equal entries.
        if (Duplicates != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  // Stable, so entries that compare equal, such as "A" and "a" without case, keep their relative
  // order.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::SetSorted(bool v) {
  if (v && !sorted_) Sort();
  sorted_ = v;
}

void TStringList::SetCaseSensitive(bool v) {
  if (v == caseSensitive_) return;
  caseSensitive_ = v;
  // The order depends on the comparison in force, and Find would miss entries if the list were not
  // sorted again.
  if (sorted_) Sort();
}

void TStringList::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TStringList*>(source)) {
    // Texts and object pointers are copied, but the sort, case and duplicate settings remain this
    // list's own.
    items_ = other->items_;
    if (sorted_) Sort();
    return;
  }
  TPersistent::Assign(source);
}

std::string TStringList::Names(int i) const {
  const std::string& s = Strings(i);
  size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int i) const {
  const std::string& s = Strings(i);
  size_t p = s.find('=');
  // The split is at the first '=', so "a=b=c" has the name "a" and the value "b=c".
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = items_[size_t(i)].text;
    size_t p = s.find('=');
    if (p != std::string::npos && CompareStrings(std::string_view(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  // A missing name and a name with an empty value both give an empty string; IndexOfName tells
  // them apart.
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, const std::string& value) {
  int i = IndexOfName(name);
  std::string line = std::string(name) + "=" + value;
  // An empty value removes the line, so this method never stores a bare "name=".
  if (value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Add(line);
  } else {
    items_[size_t(i)].text = line;
  }
}

std::string TStringList::Text() const {
  std::string r;
  for (auto& it : items_) {
    r += it.text;
    r += "\r\n";
  }
  return r;
}

void TStringList::SetText(std::string_view text) {
  Clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    Add(std::string(text.substr(i, j - i)));
    // CR LF is consumed as one break, while a lone CR or LF also ends a line. "a\r\n\r\nb" gives
    // "a", "" and "b"; a break at the very end adds no empty line.
    if (j < text.size() && text[j] == '\r') ++j;
    if (j < text.size() && text[j] == '\n') ++j;
    i = j;
  }
}

void TStringList::LoadFromStream(TStream& stream) {
  int64_t n = stream.Size() - stream.Position();
  std::string s(size_t(std::max<int64_t>(n, 0)), '\0');
  if (n > 0) stream.ReadBuffer(s.data(), n);
  SetText(s);
}

void TStringList::SaveToStream(TStream& stream) const {
  std::string s = Text();
  stream.WriteBuffer(s.data(), int64_t(s.size()));
}

void TStringList::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TStringList::SaveToFile(const std::string& fileName) const {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

// ---------------------------------------------------------------------------
// TCollection / TCollectionItem

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  // RemoveItem and InsertItem maintain collection_ on the item. Joining another collection gives
  // the item a new ID from that collection's counter.
  if (collection_) collection_->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
  if (!collection_) return;
  auto& items = collection_->items_;
  // The upper bound is never negative, because the list holds at least this item.
  index = std::clamp(index, 0, int(items.size()) - 1);
  int current = Index();
  if (index == current) return;
  items.erase(items.begin() + current);
  // The index counts positions after the removal: moving A to 2 in A, B, C, D first leaves B, C, D
  // and then gives B, C, A, D.
  items.insert(items.begin() + index, this);
  Changed(true);
}

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

void TCollectionItem::Changed(bool allItems) {
  // While an update is open nothing is recorded; the closing EndUpdate reports the whole
  // collection instead of this item.
  if (collection_ && collection_->updateCount_ == 0) collection_->Update(allItems ? nullptr : this);
}

TCollection::TCollection(TItemFactory itemFactory) : itemFactory_(std::move(itemFactory)) {}

TCollection::~TCollection() {
  // Items leave the list as they are freed; no change is reported any more.
  ++updateCount_;
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Add() {
  // The item joins the list from its base's constructor: the change is told
  // once it is whole, so that Update never sees a half-built item.
  BeginUpdate();
  TCollectionItem* item = itemFactory_(this);
  // Covers a factory that builds its item without passing the collection on. The factory must
  // return an item, not null.
  if (item->collection_ != this) item->SetCollection(this);
  EndUpdate();
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  TCollectionItem* item = Add();
  // Outside an open update this can report twice: once from Add, and again if the item moves from
  // the end.
  item->SetIndex(index);
  return item;
}

// Deleting the item is enough, as its destructor calls RemoveItem; a bad index throws from at()
// before anything is freed.
void TCollection::Delete(int index) { delete items_.at(size_t(index)); }

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

void TCollection::EndUpdate() {
  // The counter stops at zero, so an unmatched call cannot make it negative, but it still reports
  // a change.
  if (updateCount_ > 0) --updateCount_;
  Changed();
}

void TCollection::Changed() {
  if (updateCount_ == 0) Update(nullptr);
}

void TCollection::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TCollection*>(source)) {
    BeginUpdate();
    Clear();
    // Each item class decides through Assign what is copied; without support for it the base
    // raises EConvertError. Clear and Add open nested updates, so one report follows at the end.
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  // nextId_ only grows, even across Clear, so an ID is not handed out again: after items 0 to 2
  // are deleted the next one gets 3.
  item->id_ = nextId_++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  // The item is detached but not freed, and both sides are updated before Changed, so Update sees
  // a consistent list.
  item->collection_ = nullptr;
  Changed();
}

}  // namespace engine
