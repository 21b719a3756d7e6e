// The footprint grid: resizing keeps the cells inside, change events, copies
// and the stream form.
#include "content/properties/collisionmask.h"

#include <gtest/gtest.h>

#include <climits>

#include "base/classes/classes.h"

using namespace engine;

namespace {

// The size is passed along because the data holds zero bytes, at which a plain C string would end.
std::string Bytes(TMemoryStream& m) { return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size())); }

// Writes one digit per cell and closes each row with '|', so the string shows the height as well
// as the cells. It suits cell values from 0 to 9.
std::string Rows(const TXCollisionMask& m) {
  std::string s;
  for (int32_t r = 0; r < m.Height(); ++r) {
    for (int32_t c = 0; c < m.Width(); ++c) s += char('0' + m.Get(r, c));
    s += '|';
  }
  return s;
}

}  // namespace

TEST(CollisionMask, ResizingKeepsTheCellsInsideBothSizes) {
  TXCollisionMask m(2, 3);
  int changes = 0;
  m.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &m);
    ++changes;
  };
  m.SetCell(0, 2, 1);
  m.SetCell(1, 0, 7);
  m.SetCell(1, 0, 7);  // the same value: no change
  m.SetCell(2, 0, 1);  // outside: ignored
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Rows(m), "001|700|");

  m.SetWidth(4);
  EXPECT_EQ(Rows(m), "0010|7000|");
  m.SetHeight(1);
  EXPECT_EQ(Rows(m), "0010|");
  // Row 1 was dropped at height 1, so growing back to three rows brings zeros and not the old 7.
  // The 1 at column 2 is lost as the width shrinks to 2.
  m.SetSize(3, 2);
  EXPECT_EQ(Rows(m), "00|00|00|");
  // Two cell changes and three size changes make 5. Setting the size the mask already has adds
  // none.
  EXPECT_EQ(changes, 5);
  m.SetSize(3, 2);
  EXPECT_EQ(changes, 5);

  EXPECT_EQ(m.Get(-1, 0), 0);
  EXPECT_EQ(m.Get(0, 2), 0);
  m.SetCell(2, 1, 1);
  m.Clear();
  EXPECT_EQ(Rows(m), "00|00|00|");
  // SetCell and Clear report one change each, 5 + 1 + 1, however many cells Clear resets.
  EXPECT_EQ(changes, 7);
}

TEST(CollisionMask, AssignCopiesSizeCellsAndHandler) {
  TXCollisionMask source(1, 2);
  source.SetCell(0, 1, 1);
  int calls = 0;
  source.OnChange = [&](TObject*) { ++calls; };
  TXCollisionMask m(4, 4);
  m.Assign(&source);
  EXPECT_EQ(Rows(m), "01|");
  m.SetCell(0, 0, 1);
  // The handler came along with the cells, so a change to the copy calls the source's handler.
  // Assign itself did not call it, or the count would be higher.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(source.Get(0, 0), 0);
  m.Assign(nullptr);
  EXPECT_EQ(Rows(m), "11|");
}

TEST(CollisionMask, StreamFormRoundTripsAndRefusesSizesTheStreamCannotHold) {
  TXCollisionMask m(3, 2);
  m.SetCell(0, 0, 1);
  m.SetCell(2, 1, 1);
  TMemoryStream stream;
  m.SaveToStream(&stream);
  stream.SetPosition(0);
  TXCollisionMask read;
  read.LoadFromStream(&stream);
  EXPECT_EQ(Rows(read), "10|00|01|");
  // The load stops exactly at the end of its own data, so whatever follows in a longer stream can
  // be read next.
  EXPECT_EQ(stream.Position(), stream.Size());

  // Header bytes followed by five cells.
  auto header = [](int32_t height, int32_t width) {
    TMemoryStream s;
    s.WriteValue(height);
    s.WriteValue(width);
    s.WriteBuffer("\1\1\1\1\1", 5);
    return Bytes(s);
  };
  // Five cells follow the header, one too few for 2 x 3. A grid of 0 x 9000 needs no cells, so
  // only a limit on the sides can refuse it. 65536 x 65536 is 2^32, which becomes 0 in 32 bits, so
  // the product must be formed in a wider type.
  struct Case {
    const char* what;
    int32_t height, width;
  } cases[] = {{"negative rows", -1, 2},
               {"negative columns", 2, -1},
               {"more cells than bytes", 2, 3},
               {"a side past the largest world", 0, 9000},
               {"cells past 32 bits", 65536, 65536},
               {"the largest sizes", INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = header(c.height, c.width);
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    s.SetPosition(0);
    EXPECT_THROW(read.LoadFromStream(&s), EReadError);
    // A refused load leaves the grid from the earlier good load, so the sizes have to be checked
    // before the mask is changed.
    EXPECT_EQ(Rows(read), "10|00|01|");
  }
  read.LoadFromStream(nullptr);
  read.SaveToStream(nullptr);
}
