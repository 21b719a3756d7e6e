// TXPackage: the one binary message of the LAN code. Session messages,
// discovery datagrams, lobby requests and replies, recorded game actions and
// the packages stored in map, save and replay files all are a 14-byte
// header followed by a body that typed writers append and typed readers
// consume in the same order.
//
// Header (little-endian): int32 BodyLength at 0, uint16 Code at 4, int32
// SenderId at 6, int32 TargetId at 10; then BodyLength body bytes, with no
// padding and no type tags.
//
// A package is complete when it holds at least the header and exactly
// BodyLength body bytes. Writers work only on complete packages; readers
// read only inside the body, from the read position.
//
// Sections: TXPackage | the writer pool
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "core/exception.h"

namespace engine {

namespace platform {
class TTcpConnection;
class TUdpSocket;
}  // namespace platform

// Raised by the throwing readers; the message is the reader's name
// ("ReadInteger").
ENGINE_EXCEPTION(EXPackageRead, Exception);

constexpr int32_t kPackageHeaderSize = 14;
// The largest body a package read from a connection may announce: a larger
// one is refused before anything is allocated.
constexpr int32_t kMaxNetworkBodyLength = 1 << 20;
// A receive buffer grows by at most this many bytes past what has arrived.
constexpr int32_t kReceiveStep = 64 << 10;
// A receive buffer larger than this goes back to a small one after its
// message was handled.
constexpr size_t kKeptReceiveCapacity = 256 << 10;

class TXPackage : public TObject {
 public:
  ENGINE_CLASS(TXPackage)
  // Created complete with an empty body: header all zero, read position 0.
  TXPackage();

  // Header {0, code, 0, 0}, empty body, read position 0; the buffer stays.
  void Clear(uint16_t code);
  // An empty receive buffer: header zeroed, nothing held, read position
  // -1; not complete.
  void Reset();
  bool IsComplete() const;

  uint16_t Code() const;
  int32_t SenderId() const;
  int32_t TargetId() const;
  int32_t BodyLength() const;
  void SetSenderId(int32_t id);
  void SetTargetId(int32_t id);
  // The bytes held (header and body) and their number.
  const uint8_t* Data() const { return buffer_.data(); }
  int32_t Length() const { return length_; }
  const uint8_t* Body() const { return buffer_.data() + kPackageHeaderSize; }
  int32_t ReadPosition() const { return readPosition_; }

  // A time stamp of the record list; not part of the bytes.
  float Time = 0;
  // The record manager's frame it was recorded in (-1: not known; a
  // replay then goes by Time).
  int32_t RecordFrame = -1;

  // --- Writers: false (nothing written) on an incomplete package.
  // Appends count raw bytes.
  bool WriteData(const void* source, int32_t count);
  // Drops the body's bytes from length on (a complete package; a length
  // outside the body changes nothing).
  void CutBody(int32_t length);
  // Writes count bytes at an absolute index (0 is the first header byte);
  // false when the index lies beyond the bytes held. Writing past the body
  // grows it.
  bool WriteAt(const void* source, int32_t count, int32_t index);
  bool WriteBoolean(bool value);
  bool WriteByte(uint8_t value);
  bool WriteSmallInt(int16_t value);
  bool WriteWord(uint16_t value);
  // The low three bytes.
  bool WriteInt24(int32_t value);
  bool WriteInteger(int32_t value);
  bool WriteFloat(float value);
  bool WriteVector(const TVec3f& value);
  // value mapped from [min, max] to a 16-bit word (below min, or not a
  // number, gives 0; above max 65535).
  bool WritePackedFloat(float value, float min, float max);
  // The word WritePackedFloat writes, and the value ReadPackedFloat gives.
  static uint16_t PackFloat(float value, float min, float max);
  static float UnpackFloat(uint16_t word, float min, float max);
  // uint16 length and the bytes; texts past 65,535 bytes are cut.
  bool WriteString(std::string_view text);
  // uint8 length and the bytes; texts past 255 bytes are cut.
  bool WriteShortString(std::string_view text);
  // Bit runs: the first bit is bit 0 of the run's first byte; a run of n
  // bits takes ceil(n / 8) bytes. BeginBits drops an unfinished byte.
  void BeginBits();
  bool WriteBit(bool flag);
  bool FlushBits();
  // Appends other's body.
  bool AppendBody(const TXPackage& other);

  // --- Readers. The throwing ones raise EXPackageRead with their name when
  // too few body bytes are left and then leave the read position as it
  // was; the Try twins answer false instead.
  bool ReadData(void* dest, int32_t count);
  bool ReadBoolean();
  uint8_t ReadByte();
  int16_t ReadSmallInt();
  uint16_t ReadWord();
  // 0 to 16,777,215: no sign extension.
  int32_t ReadInt24();
  int32_t ReadInteger();
  float ReadFloat();
  TVec3f ReadVector();
  float ReadPackedFloat(float min, float max);
  std::string ReadString();
  std::string ReadShortString();
  // The read side of bit runs: the bit state is cleared before and after
  // a run, so a field after a run starts on the next byte.
  void BeginReadBits();
  void EndReadBits();
  bool ReadBit();

  bool TryReadBoolean(bool& value);
  bool TryReadByte(uint8_t& value);
  bool TryReadSmallInt(int16_t& value);
  bool TryReadWord(uint16_t& value);
  bool TryReadInt24(int32_t& value);
  bool TryReadInteger(int32_t& value);
  bool TryReadFloat(float& value);
  bool TryReadVector(TVec3f& value);
  bool TryReadString(std::string& value);
  bool TryReadShortString(std::string& value);

  // The read position becomes position when the package is complete and
  // position lies inside the body; Seek(0) reads a body again.
  void Seek(int32_t position);
  // Copies other's bytes, length and read position; Clear(0) for nullptr.
  void Assign(const TXPackage* other);

  // --- Sending and receiving.
  // Sends the whole package over the connection with sender and target in
  // its header; the package itself is not changed. False for an
  // incomplete package or a connection that refused the bytes.
  bool SendTo(int32_t sender, int32_t target, platform::TTcpConnection& connection) const;
  // The package's header with sender and target in place of its own ids
  // (what SendTo sends before the body).
  void HeaderFor(int32_t sender, int32_t target, uint8_t header[kPackageHeaderSize]) const;
  // One datagram with sender and target in its header.
  bool SendToUDP(int32_t sender, int32_t target, platform::TUdpSocket& socket, uint32_t address, uint16_t port,
                 bool broadcast) const;
  // Reads what has arrived of the message being received: a complete
  // package is reset first, so one package serves a connection for all its
  // messages. True once the package is complete. A header announcing more
  // than maxBodyLength body bytes is refused before anything is allocated:
  // false, and Refused() tells it. The body's room grows as its bytes
  // arrive, never ahead of them by more than kReceiveStep.
  bool ReceiveFrom(platform::TTcpConnection& connection, int32_t maxBodyLength = kMaxNetworkBodyLength);
  // The largest body a header may announce, asked once the header is
  // complete (Code, SenderId and TargetId can be read then): the cap of the
  // message's kind.
  using TBodyCap = std::function<int64_t(const TXPackage& header)>;
  bool ReceiveFrom(platform::TTcpConnection& connection, const TBodyCap& cap);
  // The same from any byte source standing in for a connection:
  // read(dest, count) places up to count bytes that have arrived and gives
  // how many (0 when none wait).
  using TByteSource = std::function<int32_t(uint8_t* dest, int32_t count)>;
  bool ReceiveFrom(const TByteSource& read, const TBodyCap& cap);
  // The same from a stream; a body longer than the stream holds is
  // refused.
  bool ReadFromStream(TStream& stream);
  bool Refused() const { return refused_; }
  // The bytes the buffer holds room for.
  size_t Capacity() const { return buffer_.size(); }
  // Header and body; nothing for an empty body.
  void WriteToStream(TStream& stream) const;

 private:
  // Room for needed bytes; false when that passes the largest package.
  bool Reserve(int64_t needed);
  void SetBodyLength(int32_t length);
  // Reads count body bytes or answers false, moving nothing.
  bool TakeBytes(void* dest, int32_t count);
  template <size_t N>
  bool Take(uint8_t* dest);
  // A text after its length of lengthBytes (1 or 2) bytes.
  bool TakeText(std::string& value, int32_t lengthBytes);
  template <size_t N>
  bool Append(const uint8_t* bytes);
  template <class T>
  T ReadOrThrow(const char* name);
  // The receive steps over a byte source: read(dest, count) gives the
  // bytes it placed.
  template <class Read>
  bool Receive(Read read, const TBodyCap& cap);

  std::vector<uint8_t> buffer_;  // capacity >= length_; the first 14 bytes are the header
  int32_t length_ = 0;
  int32_t readPosition_ = 0;  // in the body; -1 after Reset
  uint8_t bitByte_ = 0, bitMask_ = 0;
  bool refused_ = false;
};

// A package of the writer pool (it adds nothing to TXPackage).
class TXPackageWriter : public TXPackage {
 public:
  ENGINE_CLASS(TXPackageWriter)
};

// ---------------------------------------------------------------------------
// The writer pool (main thread only)

// The package released last, or a new one; it keeps its old contents, so
// every user clears it with its code first.
std::unique_ptr<TXPackage> GetPackageWriter();
// Back to the pool, which keeps at most kPackagePoolSize and frees the rest.
void ReleasePackageWriter(std::unique_ptr<TXPackage> package);
constexpr int kPackagePoolSize = 32;
int PackagePoolCount();

}  // namespace engine
