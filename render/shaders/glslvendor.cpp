/*
 * Resolves the vendor blocks of a GLSL source by plain text work. The text is split into lines,
 * each block is found by its directives, the lines that must not compile get a // in front, and
 * all lines are joined again. No line is added or removed, so a line number in the driver's log
 * still fits the source.
 */
#include "render/shaders/glslvendor_internal.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "render/context/opengl.h"

namespace engine {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && uint8_t(s[b]) <= ' ') ++b;
  while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// CR LF, a lone CR and a lone LF each end one line. Empty lines are kept, but a break at the very
// end adds none.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text, start, i - start);
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
  return lines;
}

// Only the line's letters are lowered, so the directive must be passed in lower case.
bool StartsWithDirective(const std::string& line, std::string_view directive) {
  std::string_view t = TrimBlanks(line);
  if (t.size() < directive.size()) return false;
  for (size_t i = 0; i < directive.size(); ++i)
    if (char(std::tolower(uint8_t(t[i]))) != directive[i]) return false;
  return true;
}

// First line in [from, to] starting with the directive, else -1.
int FindDirective(const std::vector<std::string>& lines, std::string_view directive, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (StartsWithDirective(lines[size_t(i)], directive)) return i;
  return -1;
}

bool VendorMatches(std::string_view name) {
  name = TrimBlanks(name);
  uint8_t vendor = GLGetVendorID();
  return (SameText(name, "NVidia") && vendor == 2) || (SameText(name, "ATI") && vendor == 1);
}

void CommentOut(std::vector<std::string>& lines, int from, int to) {
  for (int i = from; i <= to; ++i) lines[size_t(i)].insert(0, "//");
}

}  // namespace

void GLSLVendorPreprocess(std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  const int last = int(lines.size()) - 1;
  int start = 0;
  while (start <= last) {
    int ifdef = FindDirective(lines, "#vendor_ifdef", start, last);
    if (ifdef < 0) break;
    int endif = FindDirective(lines, "#vendor_endif", ifdef, last);
    if (endif < 0) break;
    int els = FindDirective(lines, "#vendor_else", ifdef, endif);
    // The vendor name follows the first blank after the directive.
    std::string_view head = TrimBlanks(lines[size_t(ifdef)]);
    size_t blank = head.find(' ');
    std::string_view name = blank == std::string_view::npos ? std::string_view() : head.substr(blank + 1);
    // With ifdef at 4, else at 7 and endif at 9, a match comments out 4 and 7 to 9, leaving 5 and
    // 6; no match comments out 4 to 7 and 9, leaving 8.
    bool match = VendorMatches(name);
    if (match) {
      CommentOut(lines, ifdef, ifdef);
      if (els >= 0)
        CommentOut(lines, els, endif);
      else
        CommentOut(lines, endif, endif);
    } else if (els < 0) {
      CommentOut(lines, ifdef, endif);
    } else {
      CommentOut(lines, ifdef, els);
      CommentOut(lines, endif, endif);
    }
    start = endif + 1;
  }
  std::string out;
  // A line grows by at most four characters, // and CR LF, so this room is enough.
  out.reserve(text.size() + lines.size() * 4);
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  text = std::move(out);
}

}  // namespace engine
