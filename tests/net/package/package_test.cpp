// The package's bytes, readers and pool, and its receive over real
// loopback connections.
#include "net/package/package.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../net_fixture.h"

namespace engine {
namespace {

using test::Loopback;
using test::Pump;

// Gives two uppercase digits a byte, high half first, with a space between bytes and none at the
// ends: 0xBE 0xEF becomes "BE EF". A count of 0 gives the empty string.
std::string Hex(const uint8_t* data, int32_t count) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}
std::string BodyHex(const TXPackage& p) { return Hex(p.Body(), p.BodyLength()); }

TEST(Package, HeaderFieldsLieAtTheirOffsets) {
  TXPackage p;
  p.Clear(0x1234);
  p.SetSenderId(0x0200007F);
  p.SetTargetId(-1);
  p.WriteInteger(5);
  // Numbers lie low byte first: four bytes of body length (4, without the header), two of code,
  // four of sender, four of target. The body therefore starts at offset 14, which the tests below
  // count on.
  EXPECT_EQ(Hex(p.Data(), p.Length()), "04 00 00 00 34 12 7F 00 00 02 FF FF FF FF 05 00 00 00");
  EXPECT_EQ(p.BodyLength(), 4);
  EXPECT_EQ(p.Code(), 0x1234);
  EXPECT_EQ(p.SenderId(), 0x0200007F);
  EXPECT_EQ(p.TargetId(), -1);
}

// What each writer puts into an empty body, and what reading it back gives.
TEST(Package, ValueEncodings) {
  // Each is longer than its length prefix can tell: a string's two bytes end at 65,535 and a short
  // string's one byte at 255. The rows hold them by reference, so they are declared before the
  // rows.
  const std::string long70k(70000, 'x'), long300(300, 'y');
  struct Row {
    const char* name;
    std::function<void(TXPackage&)> write;
    std::string body;  // hex; "" when checked by the read only
    std::function<void(TXPackage&)> readBack;
  };
  // Two encodings do not come back as written or need arithmetic. Int24 has no sign on reading, so
  // -1 returns as 16,777,215. A packed float maps its range onto 0 to 65,535: 0.5 in 0..1 is
  // 32,767.5, which goes to the even 32,768, or 0x8000, stored as 00 80.
  const std::vector<Row> rows = {
      {"Int24 of -1", [](TXPackage& p) { p.WriteInt24(-1); }, "FF FF FF",
       [](TXPackage& p) { EXPECT_EQ(p.ReadInt24(), 16777215); }},
      {"SmallInt, Word",
       [](TXPackage& p) {
         p.WriteSmallInt(-2);
         p.WriteWord(0xBEEF);
       },
       "FE FF EF BE",
       [](TXPackage& p) {
         EXPECT_EQ(p.ReadSmallInt(), -2);
         EXPECT_EQ(p.ReadWord(), 0xBEEF);
       }},
      {"Boolean as stored", [](TXPackage& p) { p.WriteBoolean(true), p.WriteByte(7); }, "01 07",
       [](TXPackage& p) {
         EXPECT_TRUE(p.ReadBoolean());
         // The second boolean reads the byte 7: a value other than 1 counts as true too.
         EXPECT_TRUE(p.ReadBoolean());
       }},
      {"Float, Vector",
       [](TXPackage& p) {
         p.WriteFloat(1.5f), p.WriteVector({1, -2, 0.25f});
       },
       "00 00 C0 3F 00 00 80 3F 00 00 00 C0 00 00 80 3E",
       [](TXPackage& p) {
         EXPECT_EQ(p.ReadFloat(), 1.5f);
         TVec3f v = p.ReadVector();
         EXPECT_EQ(v.x, 1);
         EXPECT_EQ(v.y, -2);
         EXPECT_EQ(v.z, 0.25f);
       }},
      {"String cut at 65,535", [&](TXPackage& p) { p.WriteString(long70k); }, "",
       [](TXPackage& p) {
         // The prefix takes two bytes; of the 70,000 characters the last 4,465 are dropped, and
         // the prefix tells the cut length, so the reader stays in step.
         EXPECT_EQ(p.BodyLength(), 2 + 65535);
         EXPECT_EQ(p.ReadString(), std::string(65535, 'x'));
       }},
      {"ShortString cut at 255", [&](TXPackage& p) { p.WriteShortString(long300); }, "",
       [](TXPackage& p) {
         EXPECT_EQ(p.Body()[0], 255);
         EXPECT_EQ(p.BodyLength(), 1 + 255);
         EXPECT_EQ(p.ReadShortString(), std::string(255, 'y'));
       }},
      {"packed float at max", [](TXPackage& p) { p.WritePackedFloat(32, -32, 32); }, "FF FF",
       [](TXPackage& p) { EXPECT_EQ(p.ReadPackedFloat(-32, 32), 32.0f); }},
      {"packed float below min", [](TXPackage& p) { p.WritePackedFloat(-40, -32, 32); }, "00 00",
       [](TXPackage& p) { EXPECT_EQ(p.ReadPackedFloat(-32, 32), -32.0f); }},
      {"packed float with min = max", [](TXPackage& p) { p.WritePackedFloat(3, 3, 3); }, "00 00",
       [](TXPackage& p) { EXPECT_EQ(p.ReadPackedFloat(3, 3), 3.0f); }},
      {"packed float not a number", [](TXPackage& p) { p.WritePackedFloat(std::nanf(""), 0, 1); }, "00 00", nullptr},
      {"packed float halfway ties to even", [](TXPackage& p) { p.WritePackedFloat(0.5f, 0, 1); }, "00 80", nullptr},
      {"nine bits, the first in bit 0",
       [](TXPackage& p) {
         p.BeginBits();
         for (int i = 0; i < 9; ++i) p.WriteBit(i == 0 || i == 8);
         // Bits 0 to 7 fill the first byte and bit 8 opens a second one. The flush closes that
         // byte with a single bit used, so the AA behind it gets a byte of its own.
         p.FlushBits();
         p.WriteByte(0xAA);
       },
       "01 01 AA",
       [](TXPackage& p) {
         p.BeginReadBits();
         for (int i = 0; i < 9; ++i) EXPECT_EQ(p.ReadBit(), i == 0 || i == 8) << i;
         // Leaves the seven unused bits of the second byte behind; the next plain read then starts
         // at the AA.
         p.EndReadBits();
         EXPECT_EQ(p.ReadByte(), 0xAA);
       }},
      {"WriteAt past the body grows it",
       [](TXPackage& p) {
         p.WriteByte(1);
         const uint8_t two[2] = {9, 8};
         // WriteAt counts from the start of the package, header included. With one body byte the
         // length is 15, so offset 15 is just behind the end and the body grows to three bytes.
         EXPECT_TRUE(p.WriteAt(two, 2, 14 + 1));
         // One past the end would leave a byte nobody wrote, so it is refused and the body stays
         // 01 09 08.
         EXPECT_FALSE(p.WriteAt(two, 2, p.Length() + 1));
       },
       "01 09 08", nullptr},
      {"WriteAt inside keeps the length",
       [](TXPackage& p) {
         p.WriteInteger(0);
         p.WriteByte(5);
         const int32_t three = 3;
         // Offset 14 is the first body byte: the four bytes of the integer are replaced, and the 5
         // behind them stays.
         p.WriteAt(&three, 4, 14);
       },
       "03 00 00 00 05", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TXPackage p;
    p.Clear(1200);
    row.write(p);
    EXPECT_TRUE(p.IsComplete());
    if (!row.body.empty()) {
      EXPECT_EQ(BodyHex(p), row.body);
    }
    // Writing does not move the read position, so the reader starts at the body's first byte
    // without a Seek.
    if (row.readBack) row.readBack(p);
  }
}

// Each throwing reader on a body one byte short: EXPackageRead with its
// name, the read position kept; its Try twin answers false.
TEST(Package, ShortBodiesRaiseTheReadersNameAndKeepThePosition) {
  struct Row {
    const char* name;
    // The values -1 and -2 are no sizes: they select the two string bodies built in the loop
    // below.
    int bytes;  // what the value needs
    std::function<void(TXPackage&)> read;
    // Null in the rows that check the throwing reader alone.
    std::function<bool(TXPackage&)> tryRead;
  };
  const std::vector<Row> rows = {
      {"ReadBoolean", 1, [](TXPackage& p) { p.ReadBoolean(); },
       [](TXPackage& p) {
         bool v;
         return p.TryReadBoolean(v);
       }},
      {"ReadByte", 1, [](TXPackage& p) { p.ReadByte(); },
       [](TXPackage& p) {
         uint8_t v;
         return p.TryReadByte(v);
       }},
      {"ReadSmallInt", 2, [](TXPackage& p) { p.ReadSmallInt(); },
       [](TXPackage& p) {
         int16_t v;
         return p.TryReadSmallInt(v);
       }},
      {"ReadWord", 2, [](TXPackage& p) { p.ReadWord(); },
       [](TXPackage& p) {
         uint16_t v;
         return p.TryReadWord(v);
       }},
      {"ReadInt24", 3, [](TXPackage& p) { p.ReadInt24(); },
       [](TXPackage& p) {
         int32_t v;
         return p.TryReadInt24(v);
       }},
      {"ReadInteger", 4, [](TXPackage& p) { p.ReadInteger(); },
       [](TXPackage& p) {
         int32_t v;
         return p.TryReadInteger(v);
       }},
      {"ReadFloat", 4, [](TXPackage& p) { p.ReadFloat(); },
       [](TXPackage& p) {
         float v;
         return p.TryReadFloat(v);
       }},
      {"ReadVector", 12, [](TXPackage& p) { p.ReadVector(); },
       [](TXPackage& p) {
         TVec3f v;
         return p.TryReadVector(v);
       }},
      {"ReadPackedFloat", 2, [](TXPackage& p) { p.ReadPackedFloat(0, 1); }, nullptr},
      // A length of 5 with four bytes behind it.
      {"ReadString", -1, [](TXPackage& p) { p.ReadString(); },
       [](TXPackage& p) {
         std::string v;
         return p.TryReadString(v);
       }},
      {"ReadShortString", -2, [](TXPackage& p) { p.ReadShortString(); },
       [](TXPackage& p) {
         std::string v;
         return p.TryReadShortString(v);
       }},
      {"ReadBit", 1, [](TXPackage& p) { p.ReadBit(); }, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TXPackage p;
    p.Clear(1);
    p.WriteByte(0xEE);  // read first: the position is then 1
    if (row.bytes == -1) {
      // The prefix itself can be read, and only the characters are short. The reader has to step
      // back over the prefix as well: the position must be 1 again, not 3.
      p.WriteWord(5);
      p.WriteInteger(0);
    } else if (row.bytes == -2) {
      p.WriteByte(5);
      p.WriteInteger(0);
    } else {
      // One byte less than needed, so a one-byte reader finds nothing left. ReadVector gets 11 of
      // its 12 bytes: two of its floats would fit, yet none may be consumed.
      for (int i = 0; i < row.bytes - 1; ++i) p.WriteByte(0);
    }
    EXPECT_EQ(p.ReadByte(), 0xEE);
    try {
      row.read(p);
      ADD_FAILURE() << "no exception";
    } catch (const EXPackageRead& e) {
      EXPECT_STREQ(e.what(), row.name);
    }
    EXPECT_EQ(p.ReadPosition(), 1);
    if (row.tryRead) {
      // Runs on the same package after the exception, which also shows that a failed read leaves
      // it usable for the next try.
      EXPECT_FALSE(row.tryRead(p));
      EXPECT_EQ(p.ReadPosition(), 1);
    }
  }
}

TEST(Package, StatesReadersAndStreams) {
  TXPackage p;
  EXPECT_TRUE(p.IsComplete());
  EXPECT_EQ(p.BodyLength(), 0);
  p.WriteInteger(1);
  // Clear drops the integer written before: the length is back to the bare header of 14 bytes.
  p.Clear(7);
  EXPECT_TRUE(p.IsComplete());
  EXPECT_EQ(p.Length(), 14);
  EXPECT_EQ(p.Code(), 7);
  // Reset, unlike Clear, leaves an incomplete package, the state from which a receive starts.
  // Until it is complete it takes no writes and gives no data.
  p.Reset();
  EXPECT_FALSE(p.IsComplete());
  EXPECT_EQ(p.ReadPosition(), -1);
  EXPECT_FALSE(p.WriteByte(1));  // writers need a complete package
  uint8_t byte;
  EXPECT_FALSE(p.ReadData(&byte, 1));

  // An empty body writes nothing; a body writes header and body.
  TMemoryStream stream;
  p.Clear(3);
  p.WriteToStream(stream);
  EXPECT_EQ(stream.Size(), 0);
  p.WriteShortString("ab");
  p.SetSenderId(9);
  p.WriteToStream(stream);
  // The three body bytes are the short string's length and its two characters. The earlier write
  // of the empty package added nothing, so the stream holds one package only.
  EXPECT_EQ(stream.Size(), 14 + 3);
  // Read back, and a stream that holds less than the header announces.
  stream.SetPosition(0);
  TXPackage q;
  EXPECT_TRUE(q.ReadFromStream(stream));
  EXPECT_EQ(q.SenderId(), 9);
  EXPECT_EQ(q.ReadShortString(), "ab");
  // Takes the last byte away: the header still announces three body bytes and two are left.
  stream.SetSize(14 + 2);
  stream.SetPosition(0);
  EXPECT_FALSE(q.ReadFromStream(stream));
  EXPECT_TRUE(q.Refused());

  // Seek re-reads; Assign copies bytes and position; nil clears.
  p.Seek(0);
  EXPECT_EQ(p.ReadShortString(), "ab");
  q.Assign(&p);
  EXPECT_EQ(q.Length(), p.Length());
  EXPECT_EQ(q.ReadPosition(), p.ReadPosition());
  // Seek counts body bytes, not package bytes: 1 is just behind the short string's length byte.
  q.Seek(1);
  EXPECT_EQ(q.ReadByte(), 'a');
  q.Assign(nullptr);
  EXPECT_EQ(q.Code(), 0);
  EXPECT_EQ(q.BodyLength(), 0);
  // AppendBody takes the other's body only.
  q.Clear(1);
  q.WriteByte(1);
  // The read position of p stands at its end by now, and still its whole body 02 61 62 is
  // appended.
  q.AppendBody(p);
  EXPECT_EQ(BodyHex(q), "01 02 61 62");
}

TEST(Package, ThePoolKeepsAtMost32) {
  std::vector<std::unique_ptr<TXPackage>> taken;
  // Held all at once, forty are more than a full pool can supply, so the pool is empty before the
  // releases begin.
  for (int i = 0; i < 40; ++i) taken.push_back(GetPackageWriter());
  // Kept for comparing addresses only: its package is the fortieth released, finds the pool full
  // and is freed, so the pointer must not be followed.
  TXPackage* last = taken.back().get();
  for (auto& p : taken) ReleasePackageWriter(std::move(p));
  EXPECT_EQ(PackagePoolCount(), kPackagePoolSize);
  ReleasePackageWriter(nullptr);
  EXPECT_EQ(PackagePoolCount(), kPackagePoolSize);
  // The most recently released comes out first, with its old contents.
  std::unique_ptr<TXPackage> again = GetPackageWriter();
  EXPECT_NE(again.get(), last);  // freed: the pool was full
  EXPECT_EQ(PackagePoolCount(), kPackagePoolSize - 1);
  ReleasePackageWriter(std::move(again));
}

// ---------------------------------------------------------------------------
// Over a real loopback connection

// A listener on 127.0.0.1 and a client connected to it; the accepted end
// receives into one package.
struct Wire : ::testing::Test {
  platform::TTcpListener listener;
  platform::TTcpClient client;
  // Null until the listener accepts the client; SetUp waits for it.
  platform::TTcpConnection* server = nullptr;
  TXPackage received;
  std::vector<std::string> completed;  // each complete package: code and body
  int32_t lastSender = 0, lastTarget = 0;
  TXPackage::TBodyCap cap;  // unset: the network's cap

  void SetUp() override {
    // A new package counts as complete, so it has to be made incomplete before it can receive.
    received.Reset();
    listener.Events.OnConnect = [this](platform::TTcpConnection& c) { server = &c; };
    listener.Events.OnRead = [this](platform::TTcpConnection& c) {
      // One read event can bring several packages. Each true means one more is complete; the loop
      // ends when the bytes left make no whole package or the package is refused. The handler
      // notes text and ids at once, because the next pass reuses the same package.
      while (cap ? received.ReceiveFrom(c, cap) : received.ReceiveFrom(c)) {
        completed.push_back(std::to_string(received.Code()) + ":" + BodyHex(received));
        lastSender = received.SenderId();
        lastTarget = received.TargetId();
      }
    };
    // Port 0 lets the system pick a free port, which the client then asks the listener for. The
    // handlers are set before this, so the accept cannot be missed.
    ASSERT_TRUE(listener.Open(Loopback(1), 0));
    client.Open("127.0.0.1", listener.Port(), Loopback(2));
    ASSERT_TRUE(Pump([&] { return server && client.Connection() && client.Connection()->Connected(); }));
  }
  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(client.Connection()->SendBuf(bytes.data(), bytes.size()));
  }
};

TEST_F(Wire, APackageFedOneBytePerPassCompletesWithItsLastByte) {
  TXPackage p;
  p.Clear(1201);
  p.WriteInteger(0x01020304);
  p.WriteByte(0xFF);
  const std::vector<uint8_t> bytes(p.Data(), p.Data() + p.Length());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The next byte goes out only after this one has arrived, so each is received alone and the
    // header too comes in pieces. The wait also accepts a completed package, as the receive loop
    // may have moved on from it by then.
    Send({bytes[i]});
    // Until the receiver holds the byte.
    ASSERT_TRUE(Pump([&] { return received.Length() == int32_t(i + 1) || !completed.empty(); })) << i;
    // The package has 14 + 4 + 1 = 19 bytes: nothing may complete before i is 18.
    EXPECT_EQ(completed.size(), i + 1 == bytes.size() ? 1u : 0u) << i;
  }
  EXPECT_EQ(completed, std::vector<std::string>{"1201:04 03 02 01 FF"});
}

TEST_F(Wire, TwoPackagesInOneSendAndANegativeBodyLength) {
  std::vector<uint8_t> bytes;
  TXPackage p;
  p.Clear(1);
  p.WriteByte(1);
  bytes.insert(bytes.end(), p.Data(), p.Data() + p.Length());
  p.Clear(2);
  p.WriteWord(2);
  bytes.insert(bytes.end(), p.Data(), p.Data() + p.Length());
  // A header announcing -5 body bytes: a complete package with none.
  const uint8_t negative[14] = {0xFB, 0xFF, 0xFF, 0xFF, 3, 0};
  // The first four bytes are -5 with the low byte first, then code 3; the initializer fills the
  // other eight, the ids, with zeros.
  bytes.insert(bytes.end(), negative, negative + 14);
  Send(bytes);
  ASSERT_TRUE(Pump([&] { return completed.size() == 3; }));
  EXPECT_EQ(completed, (std::vector<std::string>{"1:01", "2:02 00", "3:"}));
}

TEST_F(Wire, SendToPutsTheIdsIntoTheBytesSentOnly) {
  TXPackage p;
  p.Clear(1300);
  p.SetSenderId(11);
  p.SetTargetId(22);
  p.WriteByte(5);
  ASSERT_TRUE(p.SendTo(0x0200007F, 0x0300007F, *client.Connection()));
  // The package keeps its own ids, so one package can be sent to several targets with different
  // ids.
  EXPECT_EQ(p.SenderId(), 11);
  EXPECT_EQ(p.TargetId(), 22);
  ASSERT_TRUE(Pump([&] { return completed.size() == 1; }));
  EXPECT_EQ(lastSender, 0x0200007F);
  EXPECT_EQ(lastTarget, 0x0300007F);
  // An incomplete package is not sent.
  p.Reset();
  EXPECT_FALSE(p.SendTo(1, 2, *client.Connection()));
}

TEST_F(Wire, AnOversizedHeaderIsRefusedBeforeItsBodyArrives) {
  TXPackage big;
  big.Clear(1200);
  const int32_t length = kMaxNetworkBodyLength + 1;
  std::vector<uint8_t> header(big.Data(), big.Data() + 14);
  std::memcpy(header.data(), &length, 4);
  // No body byte follows, so the refusal can come from the announced length alone, one over the
  // cap.
  Send(header);
  ASSERT_TRUE(Pump([&] { return received.Refused(); }));
  EXPECT_TRUE(completed.empty());
  EXPECT_LT(received.Length(), 15);
}

// A connection holds room for what has arrived, not for what a header
// announces, gives a large buffer back after its message, and a body over
// the cap of its kind is refused.
TEST_F(Wire, ABodyGetsRoomAsItArrivesUnderTheCapOfItsKind) {
  // The cap is asked with the header received, so it can depend on the code: 16 bytes for code 7,
  // the network's cap for the rest.
  cap = [](const TXPackage& header) -> int64_t { return header.Code() == 7 ? 16 : kMaxNetworkBodyLength; };
  TXPackage big;
  big.Clear(1200);
  // Fills the body to exactly the cap, the longest that must still be taken.
  for (int32_t i = 0; i < kMaxNetworkBodyLength; ++i) big.WriteByte(uint8_t(i));
  const std::vector<uint8_t> bytes(big.Data(), big.Data() + big.Length());
  Send({bytes.begin(), bytes.begin() + 14 + 1000});
  ASSERT_TRUE(Pump([&] { return received.Length() == 14 + 1000; }));
  // The header has announced the full body, but only 1,000 bytes of it are here: the room may
  // follow those, not the announcement.
  EXPECT_LT(received.Capacity(), size_t(3 * kReceiveStep));
  Send({bytes.begin() + 14 + 1000, bytes.end()});
  ASSERT_TRUE(Pump([&] { return completed.size() == 1; }));
  // The next message starts in a small buffer again.
  TXPackage small;
  small.Clear(7);
  small.WriteInteger(1);
  Send({small.Data(), small.Data() + small.Length()});
  ASSERT_TRUE(Pump([&] { return completed.size() == 2; }));
  EXPECT_EQ(completed[1], "7:01 00 00 00");
  EXPECT_LE(received.Capacity(), kKeptReceiveCapacity);
  // Seventeen bytes of kind 7: refused at the header.
  small.Clear(7);
  for (int i = 0; i < 17; ++i) small.WriteByte(0);
  Send({small.Data(), small.Data() + small.Length()});
  ASSERT_TRUE(Pump([&] { return received.Refused(); }));
  // The two packages before stay the only ones completed; the refused one never reaches the list.
  EXPECT_EQ(completed.size(), 2u);
}

}  // namespace
}  // namespace engine
