/*
 * Splits a key such as "Delay[1,3]" into its name, its first index and a shorter key for the next
 * level. The text is cut at each "[": the piece before the first one becomes the name, and later
 * pieces add to one flat index list, so "[1,3]" and "[1][3]" mean the same. Malformed input raises
 * no error here, since bad indices fall back to 0.
 */
#include "base/classes/indexednames.h"

#include <charconv>
#include <vector>

namespace engine {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One field: leading blanks skipped, then a quoted text taken whole or the
// characters up to the first blank.
std::string FieldText(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && IsBlank(field[i])) ++i;
  if (i < field.size() && field[i] == '"') {
    // Text after the closing quote is ignored; without a closing quote the field runs to the end.
    const size_t close = field.find('"', i + 1);
    return std::string(field.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
  }
  size_t end = i;
  while (end < field.size() && !IsBlank(field[end])) ++end;
  return std::string(field.substr(i, end - i));
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int32_t IndexValue(std::string_view text) {
  text = Trimmed(text);
  // std::from_chars accepts a minus sign but no plus, so a plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number that fits: "3x", an empty text and an overflowing value all
  // give 0.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

int32_t ParseIndexedName(std::string_view text, std::string& name, std::string& rest) {
  std::vector<int32_t> indices;
  size_t from = 0;
  bool first = true;
  while (true) {
    const size_t bracket = text.find('[', from);
    const std::string_view part =
        text.substr(from, bracket == std::string_view::npos ? std::string_view::npos : bracket - from);
    if (first) {
      name = FieldText(part);
      first = false;
    } else {
      // Inside brackets blanks separate nothing ("[1, 4]"): the field runs
      // to its closing bracket.
      std::string_view list = part.substr(0, part.find(']'));
      while (true) {
        const size_t comma = list.find(',');
        // An empty list still adds one index, so "Delay[]" gives the same result as "Delay[0]".
        indices.push_back(IndexValue(list.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
    }
    if (bracket == std::string_view::npos) break;
    from = bracket + 1;
  }
  // The first index is used up and the others are written back: "Delay[1][3,5]" returns 1 and
  // leaves "Delay[3,5]".
  rest = name;
  if (indices.size() > 1) {
    rest += '[';
    for (size_t i = 1; i < indices.size(); ++i) {
      if (i > 1) rest += ',';
      rest += std::to_string(indices[i]);
    }
    rest += ']';
  }
  return indices.empty() ? 0 : indices.front();
}

}  // namespace engine
