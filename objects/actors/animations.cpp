/*
 * Turns animation ranges into lines of text and back, and fills the collection from a stream or a
 * file. A file load opens the stream and passes it on; the stream load cuts the text into lines
 * and lets a new item parse each range line before it joins the collection. Conversion errors gain
 * context on the way up: the bad text first, then the line number, then the file name.
 */
#include "objects/actors/animations.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "base/classes/format.h"
#include "base/files/convert.h"
#include "base/files/fileio.h"

namespace engine {

namespace {

// The integer a text stands for, as the platform's conversion reads it;
// EConvertError for anything else.
int32_t TextToInteger(std::string_view text) {
  int64_t value = 0;
  // The int32_t limits go in as bounds, so the narrowing cast below loses nothing.
  if (!ParseInteger(std::string(text), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value))
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return int32_t(value);
}

int32_t TextToIntegerDef(std::string_view text, int32_t fallback) {
  int64_t value = 0;
  return ParseInteger(std::string(text), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                      value)
             ? int32_t(value)
             : fallback;
}

// The text of a stream from its position to its end, cut into lines at CR,
// LF, CR LF and LF CR (a last line without an ending counts too).
std::vector<std::string> ReadLines(TStream& stream) {
  std::string text;
  char buffer[4096];
  // The whole rest is gathered before cutting, so a CR LF pair split between two buffer fills
  // still counts as one ending.
  for (int32_t n; (n = stream.Read(buffer, int32_t(sizeof buffer))) > 0;) text.append(buffer, size_t(n));
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    // Blank lines are kept as empty strings, so an index here matches the line's place in the
    // text.
    lines.emplace_back(text, start, i - start);
    ++i;
    // A CR LF or LF CR pair is one ending.
    if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && text[i] != c) ++i;
    start = i;
  }
  if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXAnimation

void TXAnimation::SetStartFrame(int32_t value) {
  // Clamping comes first, so the other end is compared with the stored value: 20 set on 0 to 15
  // gives 20 to 20.
  StartFrame = value < 0 ? 0 : value;
  if (EndFrame < StartFrame) EndFrame = StartFrame;
}

void TXAnimation::SetEndFrame(int32_t value) {
  EndFrame = value < 0 ? 0 : value;
  if (StartFrame > EndFrame) StartFrame = EndFrame;
}

std::string TXAnimation::AsString() const {
  return "\"" + Name + "\"" + Format(",%d,%d,%d", StartFrame, EndFrame, AAGroup);
}

void TXAnimation::SetAsString(std::string_view text) {
  constexpr size_t none = std::string_view::npos;
  // For "walk",0,15,-1 the search starts at 1 and finds the comma at 6; the name is cut as walk
  // with its closing quote, which is then dropped.
  const size_t from = !text.empty() && text[0] == '"' ? 1 : 0;
  const size_t c1 = text.find(',', from);
  std::string_view name = c1 == none ? std::string_view() : text.substr(from, c1 - from);
  if (!name.empty() && name.back() == '"') name.remove_suffix(1);
  // Missing commas leave the frame texts empty, which do not convert.
  const size_t c2 = c1 == none ? none : text.find(',', c1 + 1);
  const std::string_view startText = c2 == none ? std::string_view() : text.substr(c1 + 1, c2 - c1 - 1);
  const size_t c3 = c2 == none ? none : text.find(',', c2 + 1);
  std::string_view endText;
  if (c2 != none) endText = c3 == none ? text.substr(c2 + 1) : text.substr(c2 + 1, c3 - c2 - 1);
  // Both frames convert before any field is written, so a throw leaves the item as it was.
  const int32_t start = TextToInteger(startText);
  const int32_t end = TextToInteger(endText);
  const int32_t group = c3 == none ? -1 : TextToIntegerDef(text.substr(c3 + 1), -1);
  Name = std::string(name);
  // Stored without the setters, so a range written as 9,3 stays 9 to 3.
  StartFrame = start;
  EndFrame = end;
  AAGroup = group;
}

std::string TXAnimation::GetDisplayName() const {
  return Format("%d - %s (%d) [%d - %d]", Index(), Name, AAGroup, StartFrame, EndFrame);
}

void TXAnimation::Assign(const TPersistent* source) {
  // The cast gives null for a null source or another class, which then goes to the inherited
  // Assign.
  if (auto* src = dynamic_cast<const TXAnimation*>(source)) {
    Name = src->Name;
    StartFrame = src->StartFrame;
    EndFrame = src->EndFrame;
    AAGroup = src->AAGroup;
    return;
  }
  TCollectionItem::Assign(source);
}

// ---------------------------------------------------------------------------
// TXAnimations

TXAnimations::TXAnimations() : TCollection([](TCollection* c) { return new TXAnimation(c); }) {}

TXAnimation* TXAnimations::FindAnimation(std::string_view name) const {
  const int i = IndexOfAnimation(name);
  return i < 0 ? nullptr : Items(i);
}

int TXAnimations::IndexOfAnimation(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name, name)) return i;
  return -1;
}

void TXAnimations::LoadFromStream(TStream& stream) {
  // Clearing comes first, so a text with fewer than two lines leaves the collection empty.
  Clear();
  const std::vector<std::string> lines = ReadLines(stream);
  if (lines.size() < 2) return;
  auto lineError = [](size_t line, const EConvertError& e) {
    return EConvertError(Format("Animation ranges, line %d: %s", int(line + 1), e.what()));
  };
  int32_t count = 0;
  try {
    // A count of zero or less converts normally but reads no ranges; a count of 2 reads indexes 2
    // and 3 at most.
    count = TextToInteger(lines[1]);
  } catch (const EConvertError& e) {
    throw lineError(1, e);
  }
  // The count is only an upper bound: the lines present are what is read.
  for (size_t line = 2; line < lines.size() && int64_t(line - 2) < int64_t(count); ++line) {
    // Created outside the collection, so an item whose line fails to parse is freed and never
    // appears in the list.
    std::unique_ptr<TXAnimation> item = std::make_unique<TXAnimation>();
    try {
      item->SetAsString(lines[line]);
    } catch (const EConvertError& e) {
      throw lineError(line, e);
    }
    item.release()->SetCollection(this);
  }
}

void TXAnimations::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (!stream) return;
  try {
    LoadFromStream(*stream);
  } catch (const EConvertError& e) {
    throw EConvertError(fileName + ": " + e.what());
  }
  // Reached only without an exception; after a failed load the earlier name remains, though the
  // ranges have already been replaced.
  FileName = fileName;
}

}  // namespace engine
