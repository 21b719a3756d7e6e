#include "base/generalhelpers.h"

#include <emmintrin.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "base/classes/format.h"
#include "base/classes/typecast.h"
#include "base/files/fileio.h"
#include "base/files/persistent.h"
#include "base/scopedflag.h"
#include "platform/paths.h"

namespace engine {

namespace {

inline char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline bool IsBlank(char c) { return uint8_t(c) <= 32; }

// Bounds a length read from a stream: count units of unitSize bytes must
// be non-negative, within MaxStreamStringBytes and within the bytes left.
// On failure the position goes back to the length field and EReadError
// names the fault.
void CheckStreamLength(TStream& stream, int32_t count, int unitSize, int64_t lengthPos) {
  const char* fault = nullptr;
  int64_t bytes = int64_t(count) * unitSize;
  if (count < 0)
    fault = "negative";
  else if (bytes > MaxStreamStringBytes)
    fault = "too long";
  else if (bytes > stream.Remaining())
    fault = "past the end of the stream";
  if (!fault) return;
  stream.SetPosition(lengthPos);
  throw EReadError(Format("String length %d at offset %d is %s", count, lengthPos, fault));
}

// Reads an int32 length field; false when fewer than 4 bytes are left (the
// position then stays where it was).
bool ReadLength(TStream& stream, int32_t& length) {
  if (stream.Remaining() < 4) return false;
  length = stream.ReadValue<int32_t>();
  return true;
}

bool EqualNoCase(const uint8_t* a, std::string_view b) {
  for (size_t i = 0; i < b.size(); ++i)
    if (LowerChar(char(a[i])) != LowerChar(b[i])) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Length-prefixed strings

void StreamWriteString(TStream* stream, std::string_view text) {
  if (!stream) return;
  stream->WriteValue<int32_t>(int32_t(text.size()));
  if (!text.empty()) stream->WriteBuffer(text.data(), int64_t(text.size()));
}

std::string StreamReadString(TStream* stream) {
  if (!stream) return {};
  int64_t pos = stream->Position();
  int32_t n;
  if (!ReadLength(*stream, n)) return {};
  CheckStreamLength(*stream, n, 1, pos);
  std::string text(size_t(n), '\0');
  if (n > 0) stream->ReadBuffer(text.data(), n);
  return text;
}

void StreamWriteWideString(TStream* stream, std::u16string_view text) {
  if (!stream) return;
  stream->WriteValue<int32_t>(int32_t(text.size()));
  for (char16_t c : text) stream->WriteValue<uint16_t>(uint16_t(c));
}

std::u16string StreamReadWideString(TStream* stream) {
  if (!stream) return {};
  int64_t pos = stream->Position();
  int32_t n;
  if (!ReadLength(*stream, n)) return {};
  CheckStreamLength(*stream, n, 2, pos);
  std::vector<uint8_t> bytes(size_t(n) * 2);
  if (n > 0) stream->ReadBuffer(bytes.data(), int64_t(bytes.size()));
  std::u16string text(size_t(n), u'\0');
  for (int32_t i = 0; i < n; ++i) text[size_t(i)] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return text;
}

void StreamWriteInt32(TStream* stream, int32_t value) {
  if (stream) stream->WriteValue<int32_t>(value);
}

int32_t StreamReadInt32(TStream* stream) {
  if (!stream) return 0;
  return stream->ReadValue<int32_t>();
}

void StreamWriteVec3(TStream* stream, const TVec3f& v) {
  if (!stream) return;
  stream->WriteValue<float>(v.x);
  stream->WriteValue<float>(v.y);
  stream->WriteValue<float>(v.z);
}

TVec3f StreamReadVec3(TStream* stream) {
  TVec3f v{0, 0, 0};
  if (!stream) return v;
  v.x = stream->ReadValue<float>();
  v.y = stream->ReadValue<float>();
  v.z = stream->ReadValue<float>();
  return v;
}

bool StreamExpectString(TStream* stream, std::string_view expected, bool consume) {
  if (!stream) return false;
  int64_t pos = stream->Position();
  int32_t n = 0;
  ReadLength(*stream, n);
  bool match = false;
  // Only a length that fits in what is left is worth reading; anything else
  // cannot equal expected.
  if (n == int32_t(expected.size()) && n <= stream->Remaining()) {
    std::string text(size_t(n), '\0');
    if (n > 0) stream->ReadBuffer(text.data(), n);
    match = EqualNoCase(reinterpret_cast<const uint8_t*>(text.data()), expected);
  }
  if (!(match && consume)) stream->SetPosition(pos);
  return match;
}

namespace {

// Finds a marker record (int32 length n, then n bytes equal to the marker
// ignoring ASCII case) in a block of bytes with Horspool's skip search: the
// length bytes must match exactly, the text bytes in either case.
class MarkerFinder {
 public:
  explicit MarkerFinder(std::string_view marker) : marker_(marker), m_(4 + marker.size()) {
    int32_t n = int32_t(marker.size());
    std::memcpy(length_, &n, 4);
    for (auto& s : shift_) s = m_;
    for (size_t i = 0; i + 1 < m_; ++i) {
      size_t skip = m_ - 1 - i;
      if (i < 4) {
        shift_[length_[i]] = skip;
      } else {
        uint8_t c = uint8_t(marker[i - 4]);
        shift_[uint8_t(LowerChar(char(c)))] = skip;
        shift_[(c >= 'a' && c <= 'z') ? c - 32 : c] = skip;
      }
    }
  }
  // Bytes of one whole record.
  size_t Size() const { return m_; }
  // Offset of the first record that lies wholly in data[0, size), or -1.
  int64_t Find(const uint8_t* data, size_t size) const {
    size_t pos = 0;
    if (!marker_.empty()) {
      // Sixteen offsets at a time: a record can start only where the
      // length's low byte, and the text's first and last bytes in either
      // case, stand (a letter's two cases differ only in bit 5, which is
      // set on both sides; for other bytes the test lets through more than
      // it should, and Matches decides).
      const __m128i low = _mm_set1_epi8(char(length_[0]));
      const __m128i fold = _mm_set1_epi8(0x20);
      const __m128i first = _mm_set1_epi8(char(uint8_t(marker_.front()) | 0x20));
      const __m128i last = _mm_set1_epi8(char(uint8_t(marker_.back()) | 0x20));
      for (; pos + m_ - 1 + 16 <= size; pos += 16) {
        const auto at = [&](size_t offset) {
          return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + offset));
        };
        const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(at(0), low),
                                           _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(at(4), fold), first),
                                                         _mm_cmpeq_epi8(_mm_or_si128(at(m_ - 1), fold), last)));
        for (unsigned mask = unsigned(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
          const size_t candidate = pos + size_t(__builtin_ctz(mask));
          if (Matches(data + candidate)) return int64_t(candidate);
        }
      }
    }
    while (pos + m_ <= size) {
      const uint8_t* w = data + pos;
      if (Matches(w)) return int64_t(pos);
      pos += shift_[w[m_ - 1]];
    }
    return -1;
  }

 private:
  bool Matches(const uint8_t* w) const { return std::memcmp(w, length_, 4) == 0 && EqualNoCase(w + 4, marker_); }
  std::string_view marker_;
  size_t m_;
  uint8_t length_[4];
  size_t shift_[256];
};

// Whether the bytes at w are marker's record. Most markers a reader seeks
// (an object's begin and end markers among thousands) stand right at the
// position: this answers them before a finder's table is made.
bool IsMarkerRecord(const uint8_t* w, std::string_view marker) {
  const int32_t n = int32_t(marker.size());
  return std::memcmp(w, &n, 4) == 0 && EqualNoCase(w + 4, marker);
}

// How a search through a stream's read runs ended.
enum class TRunSearch { Found, NotFound, NoRun };

// Searches the bytes of the stream's read runs where they lie (a map
// load's file window), from the position on: a search through the whole
// file for its section markers copied every byte into a block first. A
// record that begins in the last bytes of a run is looked for in a small
// seam buffer read across into the next run. Found: the stream stands
// after the record; NotFound: at its end; NoRun: the stream handed out no
// run at the position it stands at, where the caller's search goes on.
// A progress stream is read in blocks as before, so that its events come
// at the bytes they came at (a load's bar ends full when the search for
// its last marker reads on to the file's end).
TRunSearch SeekMarkerInRuns(TStream* stream, std::string_view marker) {
  const size_t need = 4 + marker.size();
  constexpr size_t kSeam = 256;
  if (need > kSeam / 2 || CachedCast<TKRTProgressStream>(stream)) return TRunSearch::NoRun;
  std::optional<MarkerFinder> finder;
  bool first = true;
  for (;;) {
    const TStream::TReadRun run = stream->ReadRun();
    if (!run.next) return TRunSearch::NoRun;
    const size_t size = size_t(run.end - run.next);
    if (size >= need) {
      int64_t at = -1;
      if (first && IsMarkerRecord(run.next, marker)) {
        at = 0;
      } else {
        if (!finder) finder.emplace(marker);
        at = finder->Find(run.next, size);
      }
      if (at >= 0) {
        stream->SkipInReadRun(at + int64_t(need));
        return TRunSearch::Found;
      }
      // The last (record size - 1) bytes may begin a record that the run
      // does not hold whole.
      stream->SkipInReadRun(int64_t(size - (need - 1)));
    }
    first = false;
    // The bytes left in the run and as many after them: every record that
    // begins in the first half lies wholly in the seam.
    const int64_t seamStart = stream->Position();
    uint8_t seam[kSeam];
    const size_t want = 2 * (need - 1);
    size_t have = 0;
    while (have < want) {
      const int32_t got = stream->Read(seam + have, int32_t(want - have));
      if (got <= 0) break;
      have += size_t(got);
    }
    for (size_t at = 0; at + need <= have; ++at)
      if (IsMarkerRecord(seam + at, marker)) {
        stream->SetPosition(seamStart + int64_t(at + need));
        return TRunSearch::Found;
      }
    if (have < want) {
      stream->Seek(0, TSeekOrigin::soEnd);
      return TRunSearch::NotFound;
    }
    stream->SetPosition(seamStart + int64_t(need - 1));
  }
}

}  // namespace

bool StreamSeekMarker(TStream* stream, std::string_view marker) {
  if (!stream) return false;
  const size_t need = 4 + marker.size();
  int64_t start = stream->Position();

  // A memory stream is searched in place.
  if (auto* memory = CachedCast<TMemoryStream>(stream)) {
    if (start < memory->Size()) {
      const uint8_t* data = memory->Memory() + start;
      const size_t size = size_t(memory->Size() - start);
      int64_t at = size >= need && IsMarkerRecord(data, marker) ? 0 : MarkerFinder(marker).Find(data, size);
      if (at >= 0) {
        stream->SetPosition(start + at + int64_t(need));
        return true;
      }
    }
    stream->Seek(0, TSeekOrigin::soEnd);
    return false;
  }

  // A stream with a read run is searched in its runs.
  switch (SeekMarkerInRuns(stream, marker)) {
    case TRunSearch::Found:
      return true;
    case TRunSearch::NotFound:
      return false;
    case TRunSearch::NoRun:
      start = stream->Position();
      break;
  }

  // Other streams are read in blocks; each block keeps the last (record
  // size - 1) bytes of the one before, so no record across a block boundary
  // is missed.
  // One buffer per thread serves every search: a map load seeks many
  // markers, and a fresh zero-filled block for each was most of its cost.
  // The first block is small and each next one twice as large up to 64 KiB:
  // most markers a reader seeks (an object's begin and end markers among
  // thousands) stand right at the position, and a full block read for each
  // of them copied far more than the record.
  // A read may run a search of its own before it returns (a load's progress
  // event processes messages): that one reads through a buffer of its own,
  // so the bytes of the search around it stay as they were read.
  const size_t block = std::max<size_t>(1 << 16, need * 2);
  thread_local std::vector<uint8_t> shared;
  thread_local bool sharedInUse = false;
  std::vector<uint8_t> own;
  std::vector<uint8_t>& buf = sharedInUse ? own : shared;
  // Held until the search returns (or a read throws).
  const TScopedFlag inUse(sharedInUse);
  if (buf.size() < block + need) buf.resize(block + need);
  size_t fill = std::min(buf.size(), std::max<size_t>(256, need * 2));  // bytes this round reads up to
  int64_t bufStart = start;                                             // stream offset of buf[0]
  size_t have = 0;
  std::optional<MarkerFinder> finder;  // made once the position holds no record
  bool eof = false;
  while (!eof) {
    while (have < fill) {
      int32_t got = stream->Read(buf.data() + have, int32_t(fill - have));
      if (got <= 0) {
        eof = true;
        break;
      }
      have += size_t(got);
    }
    if (have < need) break;
    int64_t at = -1;
    if (bufStart == start && IsMarkerRecord(buf.data(), marker)) {
      at = 0;
    } else {
      if (!finder) finder.emplace(marker);
      at = finder->Find(buf.data(), have);
    }
    if (at >= 0) {
      stream->SetPosition(bufStart + at + int64_t(need));
      return true;
    }
    size_t keep = need - 1;
    size_t drop = have - keep;
    std::memmove(buf.data(), buf.data() + drop, keep);
    bufStart += int64_t(drop);
    have = keep;
    fill = std::min(buf.size(), fill * 2);
  }
  stream->Seek(0, TSeekOrigin::soEnd);
  return false;
}

// ---------------------------------------------------------------------------
// File names

namespace {
inline bool IsPathDelimiter(char c) { return c == '\\' || c == '/' || c == ':'; }

// Index of the extension's dot in the file-name part, or npos.
size_t ExtensionDot(std::string_view fileName) {
  for (size_t i = fileName.size(); i-- > 0;) {
    if (fileName[i] == '.') return i;
    if (IsPathDelimiter(fileName[i])) break;
  }
  return std::string_view::npos;
}

std::string_view ExtractFilePath(std::string_view fileName) {
  for (size_t i = fileName.size(); i-- > 0;)
    if (IsPathDelimiter(fileName[i])) return fileName.substr(0, i + 1);
  return {};
}
}  // namespace

std::string ExtractFileExtNoDot(std::string_view fileName) {
  size_t dot = ExtensionDot(fileName);
  return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot + 1));
}

std::string ExtractFileBaseName(std::string_view fileName) {
  size_t start = 0;
  for (size_t i = fileName.size(); i-- > 0;)
    if (IsPathDelimiter(fileName[i])) {
      start = i + 1;
      break;
    }
  size_t dot = ExtensionDot(fileName);
  size_t end = dot == std::string_view::npos ? fileName.size() : dot;
  return std::string(fileName.substr(start, end - start));
}

std::string MakeDataRelativePath(std::string_view baseFile, std::string_view path) {
  std::string_view folder = ExtractFilePath(baseFile);
  std::string result(path);
  if (!folder.empty() && path.substr(0, folder.size()) == folder) result.erase(0, folder.size());
  bool relativeAlready = result.rfind(".\\", 0) == 0;
  bool absolute = result.find(":\\") != std::string::npos || (!result.empty() && result[0] == '/');
  if (!relativeAlready && !absolute) result.insert(0, ".\\");
  return result;
}

std::string ProgramRelativePath(std::string_view path) {
  // Any file in the program's folder serves as the base: only its folder counts.
  return MakeDataRelativePath(platform::ProgramFolder() + "program", path);
}

// ---------------------------------------------------------------------------
// Enumeration value names

#define ENGINE_TO_NAME(FUNC, ENUM) \
  std::string FUNC(ENUM value) { return std::string(EnumToName(value)); }
#define ENGINE_FROM_NAME(FUNC, ENUM, FALLBACK) \
  ENUM FUNC(std::string_view name) { return EnumFromName(name, ENUM::FALLBACK); }

ENGINE_TO_NAME(ControlModeToName, TXControlMode)
ENGINE_FROM_NAME(ControlModeFromName, TXControlMode, cmNone)
ENGINE_TO_NAME(ActorAnimationModeToName, TActorAnimationMode)
ENGINE_FROM_NAME(ActorAnimationModeFromName, TActorAnimationMode, aamNone)
ENGINE_TO_NAME(AnimationCyclesModeToName, TXAnimationCyclesMode)
ENGINE_FROM_NAME(AnimationCyclesModeFromName, TXAnimationCyclesMode, acmNone)
ENGINE_TO_NAME(VAlignToName, TKRTVAlign)
ENGINE_FROM_NAME(VAlignFromName, TKRTVAlign, valTop)
ENGINE_TO_NAME(HAlignToName, TKRTHAlign)
ENGINE_FROM_NAME(HAlignFromName, TKRTHAlign, halLeft)
ENGINE_FROM_NAME(SelectionPickingModeFromName, TXSelectionPickingMode, spmClear)
ENGINE_TO_NAME(CollisionBoundingModeToName, TXCollisionBoundingMode)
ENGINE_FROM_NAME(CollisionBoundingModeFromName, TXCollisionBoundingMode, cbmAABB)
ENGINE_TO_NAME(CollisionBoundingDataToName, TXCollisionBoundingData)
ENGINE_FROM_NAME(CollisionBoundingDataFromName, TXCollisionBoundingData, cbdGeometry)
ENGINE_TO_NAME(CollisionBoundingSpaceToName, TXCollisionBoundingSpace)
ENGINE_FROM_NAME(CollisionBoundingSpaceFromName, TXCollisionBoundingSpace, cbsProj)
ENGINE_TO_NAME(MovementModeToName, TXMovementMode)
ENGINE_FROM_NAME(MovementModeFromName, TXMovementMode, mmNone)
ENGINE_FROM_NAME(TargetRotatingModeFromName, TXTargetRotatingMode, trmNone)
ENGINE_TO_NAME(GridFormatToName, TXGridFormat)
ENGINE_FROM_NAME(GridFormatFromName, TXGridFormat, gfNone)
ENGINE_TO_NAME(RelativePositionToName, TXRelativePosition)
ENGINE_TO_NAME(RelativeQuarterToName, TXRelativeQuarter)
ENGINE_FROM_NAME(RelativeQuarterFromName, TXRelativeQuarter, rqBack)
ENGINE_TO_NAME(CameraControlModeToName, TXCameraControlMode)
ENGINE_FROM_NAME(CameraControlModeFromName, TXCameraControlMode, ccmNone)
ENGINE_TO_NAME(OffsetCollideOptionToName, TXOffsetCollideOption)
ENGINE_FROM_NAME(OffsetCollideOptionFromName, TXOffsetCollideOption, ocoTerrain)
ENGINE_TO_NAME(TriggerEventTypeToName, TXTriggerEventType)
ENGINE_FROM_NAME(TriggerEventTypeFromName, TXTriggerEventType, tetOneShot)
ENGINE_TO_NAME(TriggerEventModeToName, TXTriggerEventMode)
ENGINE_FROM_NAME(TriggerEventModeFromName, TXTriggerEventMode, temCadencer)

#undef ENGINE_TO_NAME
#undef ENGINE_FROM_NAME

// ---------------------------------------------------------------------------
// Delimited text

std::vector<std::string> DelimiterStrings(std::string_view text, char delimiter, char quote) {
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] >= 1 && IsBlank(text[i])) ++i;
  while (i < n) {
    std::string field;
    if (text[i] == quote) {
      // Quoted: up to the closing quote; a doubled quote stands for one.
      ++i;
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            field += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      size_t start = i;
      while (i < n && !IsBlank(text[i]) && text[i] != delimiter) ++i;
      field.assign(text.substr(start, i - start));
    }
    fields.push_back(std::move(field));
    // Blanks (code 0 too, so the walk always moves on), then a delimiter.
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && text[i] == delimiter) {
      if (i + 1 == n) {
        fields.emplace_back();  // a trailing delimiter ends with an empty field
        break;
      }
      ++i;
      while (i < n && IsBlank(text[i])) ++i;
    }
  }
  return fields;
}

bool DelimiterCharExists(std::string_view text, char delimiter) {
  size_t i = 0;
  while (i < text.size() && text[i] >= 1 && IsBlank(text[i])) ++i;
  return text.find(delimiter, i) != std::string_view::npos;
}

int DelimiterStringCount(std::string_view text, char delimiter, char quote) {
  return int(DelimiterStrings(text, delimiter, quote).size());
}

std::string DelimiterStringByIndex(std::string_view text, char delimiter, char quote, int index) {
  auto fields = DelimiterStrings(text, delimiter, quote);
  if (index < 0 || index >= int(fields.size())) return {};
  return fields[size_t(index)];
}

// ---------------------------------------------------------------------------
// Indexed names

namespace {
std::string_view Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// A decimal integer with an optional sign, or $/0x hexadecimal; 0 for
// anything else.
int32_t IntOrZero(std::string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return 0;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  if (negative) v = -v;
  if (v < INT32_MIN || v > (base == 16 ? int64_t(UINT32_MAX) : int64_t(INT32_MAX))) return 0;
  return int32_t(uint32_t(v));
}
}  // namespace

int32_t SplitIndexedName(std::string_view text, std::string& baseName, std::string& rest) {
  std::vector<int32_t> indices;
  std::vector<std::string> fields;
  size_t lead = 0;
  while (lead < text.size() && text[lead] >= 1 && IsBlank(text[lead])) ++lead;
  if (text.find('[', lead) != std::string_view::npos) fields = DelimiterStrings(text, '[', '"');
  if (fields.size() > 1) {
    baseName = fields[0];
    for (size_t f = 1; f < fields.size(); ++f) {
      std::string item = fields[f];
      item.erase(std::remove(item.begin(), item.end(), ']'), item.end());
      std::string_view trimmed = Trim(item);
      if (trimmed.find(',') != std::string_view::npos) {
        size_t start = 0;
        while (true) {
          size_t comma = trimmed.find(',', start);
          indices.push_back(IntOrZero(trimmed.substr(start, comma - start)));
          if (comma == std::string_view::npos) break;
          start = comma + 1;
        }
      } else {
        indices.push_back(IntOrZero(trimmed));
      }
    }
  } else {
    baseName = std::string(text);
    indices.push_back(0);
  }
  rest = baseName;
  if (indices.size() >= 2) {
    rest += '[';
    for (size_t i = 1; i < indices.size(); ++i) {
      if (i > 1) rest += ',';
      rest += std::to_string(indices[i]);
    }
    rest += ']';
  }
  return indices[0];
}

// ---------------------------------------------------------------------------
// Text lists and integers

int FindLineStartingWith(const TStringList& lines, std::string_view prefix, int first, int last) {
  if (first < 0) first = 0;
  last = std::min(last, lines.Count() - 1);
  std::string lowerPrefix = LowerCase(prefix);
  for (int i = first; i <= last; ++i) {
    std::string line = LowerCase(Trim(lines[i]));
    if (line.rfind(lowerPrefix, 0) == 0) return i;
  }
  return -1;
}

bool IsDigitsOnly(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int64_t Int64FromParts(int32_t high, int32_t low) { return int64_t((uint64_t(uint32_t(high)) << 32) | uint32_t(low)); }

void SplitInt64(int64_t value, int32_t& high, int32_t& low) {
  high = int32_t(uint32_t(uint64_t(value) >> 32));
  low = int32_t(uint32_t(uint64_t(value)));
}

int32_t MakeLongFromWords(int32_t low, int32_t high) {
  return int32_t(uint32_t(high) * 65536u + (uint32_t(low) & 0xFFFFu));
}

int16_t WordOfLong(int32_t value, int index) {
  uint32_t v = uint32_t(value);
  return int16_t(uint16_t(index == 0 ? v & 0xFFFF : v >> 16));
}

// ---------------------------------------------------------------------------
// Game objects

void AddGroupsOfGameObjects(TPersistentObjectList* list) {
  if (!list) return;
  for (int32_t i = list->Count() - 1; i >= 0; --i) {
    auto* object = dynamic_cast<IXGameObject*>(list->Get(i));
    if (!object) continue;
    TObject* group = object->GameObjectGroup();
    if (group && list->IndexOf(group) < 0) list->Add(group);
  }
}

}  // namespace engine
