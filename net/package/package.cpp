// Sections: buffer and header | writers | readers | sending and receiving |
// the writer pool
#include "net/package/package.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/files/log.h"
#include "platform/sockets.h"

namespace engine {

namespace {

// The fields lie without padding: four bytes of body length, two of code, then four each for
// sender and target, ending at byte 14.
constexpr int32_t kOffsetBodyLength = 0, kOffsetCode = 4, kOffsetSender = 6, kOffsetTarget = 10;

// The wire is little-endian, as the machines the engine runs on: values
// are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the package layout assumes a little-endian machine");

// Goes through memcpy because the sender at offset 6 and the target at offset 10 are not aligned
// for a 32-bit access.
template <class T>
T LoadLE(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

template <class T>
void StoreLE(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof(T));
}

}  // namespace

// ---------------------------------------------------------------------------
// Buffer and header

TXPackage::TXPackage() : buffer_(kPackageHeaderSize * 2, 0), length_(kPackageHeaderSize) {}

// The vector's size is the room available, while length_ counts the bytes in use. Growing may move
// the buffer, so pointers from Body() or buffer_.data() must be taken again afterwards.
bool TXPackage::Reserve(int64_t needed) {
  if (needed > std::numeric_limits<int32_t>::max() || needed < 0) return false;
  if (needed <= int64_t(buffer_.size())) return true;
  // Twice the need and a header: appends cost little on average.
  const int64_t capacity = std::min<int64_t>(needed * 2 + kPackageHeaderSize, std::numeric_limits<int32_t>::max());
  buffer_.resize(size_t(capacity));
  return true;
}

// Leaves a complete package with an empty body, which the writers accept at once. The buffer keeps
// its size, so a reused package need not grow again.
void TXPackage::Clear(uint16_t code) {
  std::memset(buffer_.data(), 0, kPackageHeaderSize);
  StoreLE<uint16_t>(buffer_.data() + kOffsetCode, code);
  length_ = kPackageHeaderSize;
  readPosition_ = 0;
  bitByte_ = bitMask_ = 0;
  refused_ = false;
}

// Unlike Clear this leaves no header at all: with length_ 0 the package is incomplete, so writers
// refuse it, and read position -1 makes the readers fail until Receive has a whole header.
void TXPackage::Reset() {
  std::memset(buffer_.data(), 0, kPackageHeaderSize);
  length_ = 0;
  readPosition_ = -1;
  bitByte_ = bitMask_ = 0;
  refused_ = false;
}

// The sum is taken in 64 bits because the body length may come straight from the wire, where a
// value near the int32 maximum plus the header would overflow.
bool TXPackage::IsComplete() const {
  return length_ >= kPackageHeaderSize && int64_t(length_) == int64_t(BodyLength()) + kPackageHeaderSize;
}

uint16_t TXPackage::Code() const { return LoadLE<uint16_t>(buffer_.data() + kOffsetCode); }
int32_t TXPackage::SenderId() const { return LoadLE<int32_t>(buffer_.data() + kOffsetSender); }
int32_t TXPackage::TargetId() const { return LoadLE<int32_t>(buffer_.data() + kOffsetTarget); }
int32_t TXPackage::BodyLength() const { return LoadLE<int32_t>(buffer_.data() + kOffsetBodyLength); }
void TXPackage::SetSenderId(int32_t id) { StoreLE<int32_t>(buffer_.data() + kOffsetSender, id); }
void TXPackage::SetTargetId(int32_t id) { StoreLE<int32_t>(buffer_.data() + kOffsetTarget, id); }
void TXPackage::SetBodyLength(int32_t length) { StoreLE<int32_t>(buffer_.data() + kOffsetBodyLength, length); }

// ---------------------------------------------------------------------------
// Writers

// The fixed-size writers and readers: their copies are inlined.
template <size_t N>
bool TXPackage::Append(const uint8_t* bytes) {
  // Writers work on complete packages only. Each moves length_ and the header's body length
  // together, which keeps the package complete for the next one.
  if (!IsComplete()) return false;
  const int64_t end = int64_t(length_) + int64_t(N);
  if (end > int64_t(buffer_.size()) && !Reserve(end)) return false;
  std::memcpy(buffer_.data() + length_, bytes, N);
  length_ = int32_t(end);
  SetBodyLength(length_ - kPackageHeaderSize);
  return true;
}

template <size_t N>
bool TXPackage::Take(uint8_t* dest) {
  // The header may announce more than has arrived, or less than is held, so the smaller of the two
  // limits the read. On failure neither dest nor the position changes.
  const int64_t available = std::min<int64_t>(BodyLength(), int64_t(length_) - kPackageHeaderSize);
  if (readPosition_ < 0 || int64_t(readPosition_) + int64_t(N) > available) return false;
  std::memcpy(dest, Body() + readPosition_, N);
  readPosition_ += int32_t(N);
  return true;
}

// The source must not lie in this package's own buffer, since Reserve may move it before the copy;
// AppendBody makes a copy for that case.
bool TXPackage::WriteData(const void* source, int32_t count) {
  if (!IsComplete() || count < 0) return false;
  if (count == 0) return true;
  if (!Reserve(int64_t(length_) + count)) return false;
  std::memcpy(buffer_.data() + length_, source, size_t(count));
  length_ += count;
  SetBodyLength(length_ - kPackageHeaderSize);
  return true;
}

void TXPackage::CutBody(int32_t length) {
  if (!IsComplete() || length < 0 || length >= BodyLength()) return;
  length_ = kPackageHeaderSize + length;
  SetBodyLength(length);
  // A reader that was beyond the cut is pulled back to the new end, so that its next read fails
  // instead of starting outside the body.
  readPosition_ = std::min(readPosition_, length);
}

// The index counts from the start of the buffer, header included, so the body begins at
// kPackageHeaderSize. Bytes are overwritten up to length_ and appended beyond it: with length_ 20,
// four bytes at index 18 replace two and add two. An index past length_ is refused, so no gap can
// arise.
bool TXPackage::WriteAt(const void* source, int32_t count, int32_t index) {
  if (!IsComplete() || index < 0 || index > length_ || count < 0) return false;
  const int64_t end = int64_t(index) + count;
  if (end > length_) {
    if (!Reserve(end)) return false;
    length_ = int32_t(end);
    SetBodyLength(length_ - kPackageHeaderSize);
  }
  if (count) std::memcpy(buffer_.data() + index, source, size_t(count));
  return true;
}

bool TXPackage::WriteBoolean(bool value) { return WriteByte(value ? 1 : 0); }
bool TXPackage::WriteByte(uint8_t value) { return Append<1>(&value); }

bool TXPackage::WriteSmallInt(int16_t value) {
  uint8_t b[2];
  StoreLE(b, value);
  return Append<2>(b);
}

bool TXPackage::WriteWord(uint16_t value) {
  uint8_t b[2];
  StoreLE(b, value);
  return Append<2>(b);
}

// Sends the three low bytes and drops the top one; TryReadInt24 fills that with zero, so the
// values that come back unchanged are 0 to 16777215.
bool TXPackage::WriteInt24(int32_t value) {
  uint8_t b[4];
  StoreLE(b, value);
  return Append<3>(b);
}

bool TXPackage::WriteInteger(int32_t value) {
  uint8_t b[4];
  StoreLE(b, value);
  return Append<4>(b);
}

bool TXPackage::WriteFloat(float value) {
  uint8_t b[4];
  StoreLE(b, value);
  return Append<4>(b);
}

bool TXPackage::WriteVector(const TVec3f& value) {
  uint8_t b[12];
  StoreLE(b, value.x);
  StoreLE(b + 4, value.y);
  StoreLE(b + 8, value.z);
  return Append<12>(b);
}

// Maps the range onto 0 to 65535 and clamps what lies outside. For 5 in the range 0 to 10, t is
// 0.5, the product 32767.5, and the word 32768; UnpackFloat turns that into about 5.00008. Both
// sides must use the same min and max.
uint16_t TXPackage::PackFloat(float value, float min, float max) {
  float t = (value - min) / (max - min);
  if (t > 1) t = 1;
  if (!(t >= 0)) t = 0;  // negative, or not a number (min = max)
  // Round to nearest, ties to even (the default rounding mode).
  return uint16_t(std::nearbyint(double(t) * 65535.0));
}

float TXPackage::UnpackFloat(uint16_t word, float min, float max) {
  // In double: the ends of the range come back exactly.
  return float(double(min) + (double(max) - double(min)) * word / 65535.0);
}

bool TXPackage::WritePackedFloat(float value, float min, float max) { return WriteWord(PackFloat(value, min, max)); }

bool TXPackage::WriteString(std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), 65535);
  // Room for the length word and the text is made in one go, so a failure leaves neither in the
  // body. Texts longer than 65535 bytes are cut.
  if (!IsComplete() || !Reserve(int64_t(length_) + 2 + int64_t(n))) return false;
  return WriteWord(uint16_t(n)) && WriteData(text.data(), int32_t(n));
}

bool TXPackage::WriteShortString(std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), 255);
  return WriteByte(uint8_t(n)) && WriteData(text.data(), int32_t(n));
}

void TXPackage::BeginBits() { bitByte_ = bitMask_ = 0; }

// Collects bits from the lowest up and writes the byte with the eighth. A mask of 0 means that no
// bits are pending. The bits true, false, true followed by FlushBits give the byte 5. Pending bits
// are not in the body yet, so flush them before writing anything else.
bool TXPackage::WriteBit(bool flag) {
  if (bitMask_ == 0) bitMask_ = 1;
  if (flag)
    bitByte_ = uint8_t(bitByte_ | bitMask_);
  else
    bitByte_ = uint8_t(bitByte_ & ~bitMask_);
  const bool full = bitMask_ == 128;
  // After the eighth bit, 128 shifted left no longer fits the byte and becomes 0.
  bitMask_ = uint8_t(bitMask_ << 1);
  if (!full) return true;
  const uint8_t byte = bitByte_;
  bitByte_ = bitMask_ = 0;
  return WriteByte(byte);
}

bool TXPackage::FlushBits() {
  // After exactly eight bits nothing is pending, so no empty byte is added.
  if (bitMask_ == 0) return true;
  const uint8_t byte = bitByte_;
  bitByte_ = bitMask_ = 0;
  return WriteByte(byte);
}

bool TXPackage::AppendBody(const TXPackage& other) {
  // A package still being received contributes just the body bytes it holds, whatever its header
  // announces.
  const int32_t n = std::min(other.BodyLength(), other.length_ - kPackageHeaderSize);
  if (n <= 0) return IsComplete();
  if (&other == this) {
    // Appending a package to itself needs a copy, because growing the buffer would move the source
    // bytes.
    const std::vector<uint8_t> copy(other.Body(), other.Body() + n);
    return WriteData(copy.data(), n);
  }
  return WriteData(other.Body(), n);
}

// ---------------------------------------------------------------------------
// Readers

bool TXPackage::TakeBytes(void* dest, int32_t count) {
  // Never past the bytes held, whatever the header says.
  const int64_t available = std::min<int64_t>(BodyLength(), int64_t(length_) - kPackageHeaderSize);
  if (readPosition_ < 0 || count < 0 || int64_t(readPosition_) + count > available) return false;
  if (count) std::memcpy(dest, Body() + readPosition_, size_t(count));
  readPosition_ += count;
  return true;
}

bool TXPackage::ReadData(void* dest, int32_t count) { return TakeBytes(dest, count); }

template <class T>
T TXPackage::ReadOrThrow(const char* name) {
  uint8_t b[sizeof(T)];
  // A failed read leaves the position where it was, so a caller that catches the exception can
  // still read a smaller value there.
  if (!Take<sizeof(T)>(b)) throw EXPackageRead(name);
  return LoadLE<T>(b);
}

bool TXPackage::ReadBoolean() { return ReadOrThrow<uint8_t>("ReadBoolean") != 0; }
uint8_t TXPackage::ReadByte() { return ReadOrThrow<uint8_t>("ReadByte"); }
int16_t TXPackage::ReadSmallInt() { return ReadOrThrow<int16_t>("ReadSmallInt"); }
uint16_t TXPackage::ReadWord() { return ReadOrThrow<uint16_t>("ReadWord"); }
int32_t TXPackage::ReadInteger() { return ReadOrThrow<int32_t>("ReadInteger"); }

int32_t TXPackage::ReadInt24() {
  int32_t v;
  if (!TryReadInt24(v)) throw EXPackageRead("ReadInt24");
  return v;
}

float TXPackage::ReadFloat() { return ReadOrThrow<float>("ReadFloat"); }

TVec3f TXPackage::ReadVector() {
  TVec3f v;
  if (!TryReadVector(v)) throw EXPackageRead("ReadVector");
  return v;
}

float TXPackage::ReadPackedFloat(float min, float max) {
  return UnpackFloat(ReadOrThrow<uint16_t>("ReadPackedFloat"), min, max);
}

std::string TXPackage::ReadString() {
  std::string text;
  if (!TryReadString(text)) throw EXPackageRead("ReadString");
  return text;
}

std::string TXPackage::ReadShortString() {
  std::string text;
  if (!TryReadShortString(text)) throw EXPackageRead("ReadShortString");
  return text;
}

// Bit reading shares bitByte_ and bitMask_ with bit writing, so the two must not be mixed on one
// package. Resetting them drops the unread rest of a byte, and the next ReadBit takes a fresh one.
void TXPackage::BeginReadBits() { bitByte_ = bitMask_ = 0; }
void TXPackage::EndReadBits() { bitByte_ = bitMask_ = 0; }

bool TXPackage::ReadBit() {
  // The mask is 0 at the start and again after eight bits, and then a new byte is taken. Since the
  // whole byte is consumed at once, byte-wise reads continue right behind it.
  if (bitMask_ == 0) {
    uint8_t byte;
    if (!Take<1>(&byte)) throw EXPackageRead("ReadBit");
    bitByte_ = byte;
    bitMask_ = 1;
  }
  const bool set = (bitByte_ & bitMask_) != 0;
  bitMask_ = uint8_t(bitMask_ << 1);
  return set;
}

bool TXPackage::TryReadBoolean(bool& value) {
  uint8_t b;
  if (!Take<1>(&b)) return false;
  value = b != 0;
  return true;
}

bool TXPackage::TryReadByte(uint8_t& value) { return Take<1>(&value); }

bool TXPackage::TryReadSmallInt(int16_t& value) {
  uint8_t b[2];
  if (!Take<2>(b)) return false;
  value = LoadLE<int16_t>(b);
  return true;
}

bool TXPackage::TryReadWord(uint16_t& value) {
  uint8_t b[2];
  if (!Take<2>(b)) return false;
  value = LoadLE<uint16_t>(b);
  return true;
}

bool TXPackage::TryReadInt24(int32_t& value) {
  uint8_t b[3];
  if (!Take<3>(b)) return false;
  value = int32_t(b[0]) | int32_t(b[1]) << 8 | int32_t(b[2]) << 16;
  return true;
}

bool TXPackage::TryReadInteger(int32_t& value) {
  uint8_t b[4];
  if (!Take<4>(b)) return false;
  value = LoadLE<int32_t>(b);
  return true;
}

bool TXPackage::TryReadFloat(float& value) {
  uint8_t b[4];
  if (!Take<4>(b)) return false;
  value = LoadLE<float>(b);
  return true;
}

bool TXPackage::TryReadVector(TVec3f& value) {
  uint8_t b[12];
  if (!Take<12>(b)) return false;
  value = TVec3f{LoadLE<float>(b), LoadLE<float>(b + 4), LoadLE<float>(b + 8)};
  return true;
}

bool TXPackage::TakeText(std::string& value, int32_t lengthBytes) {
  const int32_t start = readPosition_;
  int32_t n = 0;
  if (lengthBytes == 2) {
    uint16_t word;
    if (!TryReadWord(word)) return false;
    n = word;
  } else {
    uint8_t byte;
    if (!TryReadByte(byte)) return false;
    n = byte;
  }
  const int64_t available = std::min<int64_t>(BodyLength(), int64_t(length_) - kPackageHeaderSize);
  if (int64_t(readPosition_) + n > available) {
    // Gives the length prefix back as well: if it says 10 and only 4 bytes are left, the position
    // is as before the call and value is unchanged.
    readPosition_ = start;
    return false;
  }
  value.assign(reinterpret_cast<const char*>(Body() + readPosition_), size_t(n));
  readPosition_ += n;
  return true;
}

bool TXPackage::TryReadString(std::string& value) { return TakeText(value, 2); }
bool TXPackage::TryReadShortString(std::string& value) { return TakeText(value, 1); }

void TXPackage::Seek(int32_t position) {
  // Positions outside the body are ignored silently. The end itself counts as outside, so an empty
  // body allows no seek.
  if (IsComplete() && position >= 0 && position < BodyLength()) readPosition_ = position;
}

void TXPackage::Assign(const TXPackage* other) {
  if (other == this) return;
  if (!other) {
    Clear(0);
    return;
  }
  // Copies at least a whole header even when other has received only part of one. The position and
  // refused_ go along, so the copy can continue where other stood.
  Reserve(std::max(other->length_, kPackageHeaderSize));
  std::memcpy(buffer_.data(), other->buffer_.data(), size_t(std::max(other->length_, kPackageHeaderSize)));
  length_ = other->length_;
  readPosition_ = other->readPosition_;
  refused_ = other->refused_;
}

// ---------------------------------------------------------------------------
// Sending and receiving

void TXPackage::HeaderFor(int32_t sender, int32_t target, uint8_t header[kPackageHeaderSize]) const {
  // Works on a copy of the header, so one const package can go to many targets, each with its own
  // ids, without being written to.
  std::memcpy(header, buffer_.data(), kPackageHeaderSize);
  StoreLE<int32_t>(header + kOffsetSender, sender);
  StoreLE<int32_t>(header + kOffsetTarget, target);
}

bool TXPackage::SendTo(int32_t sender, int32_t target, platform::TTcpConnection& connection) const {
  if (!IsComplete()) return false;
  uint8_t header[kPackageHeaderSize];
  HeaderFor(sender, target, header);
  return connection.SendBuf(header, kPackageHeaderSize, Body(), size_t(BodyLength()));
}

bool TXPackage::SendToUDP(int32_t sender, int32_t target, platform::TUdpSocket& socket, uint32_t address, uint16_t port,
                          bool broadcast) const {
  if (!IsComplete()) return false;
  // A datagram has to hold header and body in one piece, so the package is copied and the header
  // with the new ids laid over the copy.
  std::vector<uint8_t> datagram(buffer_.begin(), buffer_.begin() + length_);
  HeaderFor(sender, target, datagram.data());
  return socket.SendTo(address, port, datagram.data(), datagram.size(), broadcast);
}

// Can be called again and again as bytes arrive. A complete package is dropped and a new one
// begun; a partial one continues where it stopped. True means that a whole package is held, while
// false covers both waiting for more and refusal.
template <class Read>
bool TXPackage::Receive(Read read, const TBodyCap& cap) {
  if (IsComplete()) {
    Reset();
    // A connection's buffer that one large message grew goes back to a
    // small one: idle connections hold little.
    if (buffer_.size() > kKeptReceiveCapacity) {
      buffer_.resize(kPackageHeaderSize * 2);
      buffer_.shrink_to_fit();
    }
  }
  // A refusal lasts across calls, because an incomplete package is not reset above; Clear or Reset
  // lifts it.
  if (refused_) return false;
  if (length_ < kPackageHeaderSize) {
    length_ += read(buffer_.data() + length_, kPackageHeaderSize - length_);
    if (length_ < kPackageHeaderSize) return false;
    readPosition_ = 0;
    if (BodyLength() < 0) SetBodyLength(0);
    // The cap is asked once for each header, when all its fields are in place, so it may depend on
    // the code or the sender.
    if (BodyLength() > cap(*this)) {
      refused_ = true;
      return false;
    }
  }
  if (BodyLength() < length_ - kPackageHeaderSize) {
    WriteLogLine("TXPackage.ReceiveFrom: more bytes held than the body takes", TLogStyle::lsAssert);
    return false;
  }
  // The body's room grows with what arrives, a step at a time: a header
  // alone reserves no more than one step, whatever it announces.
  const int64_t whole = int64_t(kPackageHeaderSize) + BodyLength();
  while (length_ < whole) {
    const int64_t step = std::min<int64_t>(whole, int64_t(length_) + kReceiveStep);
    if (!Reserve(step)) return false;
    // The target address is worked out after Reserve, which may have moved the buffer.
    const int32_t got = read(buffer_.data() + length_, int32_t(step - length_));
    // Nothing more has come for now: the bytes held stay, and the next call resumes from length_.
    if (got <= 0) break;
    length_ += got;
  }
  return IsComplete();
}

bool TXPackage::ReceiveFrom(platform::TTcpConnection& connection, int32_t maxBodyLength) {
  return ReceiveFrom(connection, [maxBodyLength](const TXPackage&) { return maxBodyLength; });
}

bool TXPackage::ReceiveFrom(platform::TTcpConnection& connection, const TBodyCap& cap) {
  return ReceiveFrom([&connection](uint8_t* dest, int32_t count) { return connection.ReceiveBuf(dest, count); }, cap);
}

// Negative results of the source count as 0, so that an error cannot make length_ shrink.
bool TXPackage::ReceiveFrom(const TByteSource& read, const TBodyCap& cap) {
  return Receive([&](uint8_t* dest, int32_t count) { return std::max(0, read(dest, count)); }, cap);
}

bool TXPackage::ReadFromStream(TStream& stream) {
  if (IsComplete()) Reset();
  // The body cannot be longer than what the stream still holds.
  const int64_t headerMissing = std::max(0, kPackageHeaderSize - length_);
  const int64_t bodyHeld = std::max(0, length_ - kPackageHeaderSize);
  // With the header and 10 body bytes held and 30 bytes left in the stream, the body may be 40
  // long; a header that announces more is refused.
  const int64_t maxBody = std::max<int64_t>(0, stream.Remaining() - headerMissing) + bodyHeld;
  return Receive([&](uint8_t* dest, int32_t count) { return std::max(0, stream.Read(dest, count)); },
                 [maxBody](const TXPackage&) { return maxBody; });
}

void TXPackage::WriteToStream(TStream& stream) const {
  const int32_t body = BodyLength();
  // A package with an empty body leaves no trace in the stream, not even its header.
  if (body <= 0 || !IsComplete()) return;
  stream.WriteBuffer(buffer_.data(), int64_t(kPackageHeaderSize) + body);
}

// ---------------------------------------------------------------------------
// The writer pool

namespace {

// The pool has no lock, so calls that get or release packages must not overlap between threads.
std::vector<std::unique_ptr<TXPackage>>& Pool() {
  static std::vector<std::unique_ptr<TXPackage>> pool;
  return pool;
}

}  // namespace

std::unique_ptr<TXPackage> GetPackageWriter() {
  auto& pool = Pool();
  if (pool.empty()) return std::make_unique<TXPackageWriter>();
  // A pooled package comes back as it was released, with its old code, body and grown buffer, so
  // call Clear before writing to it.
  std::unique_ptr<TXPackage> package = std::move(pool.back());
  pool.pop_back();
  return package;
}

void ReleasePackageWriter(std::unique_ptr<TXPackage> package) {
  if (!package) return;
  auto& pool = Pool();
  if (int(pool.size()) >= kPackagePoolSize) return;  // freed here
  pool.push_back(std::move(package));
}

int PackagePoolCount() { return int(Pool().size()); }

}  // namespace engine
