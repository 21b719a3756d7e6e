/*
 * Translates lines of combiner text into fixed-function OpenGL texture-environment state. The text
 * is cut into lines, and each is lowered and stripped of blanks into a stack buffer, then split
 * into destination, function and up to three arguments that stay views into that buffer. The
 * destination picks the texture unit and its colour or alpha combiner; each argument becomes a
 * source and an operand. Errors raise ETextureCombinerError, and GL calls made before the raise
 * stay in force. A GL context must be current, with GLCaps filled in.
 */
#include "render/context/combiners.h"

#include <array>
#include <cctype>
#include <string_view>

#include "base/classes/classes.h"
#include "render/context/opengl.h"

namespace engine {

namespace {

std::string Quoted(std::string_view fixed, std::string_view text) {
  return std::string(fixed) + '"' + std::string(text) + '"';
}

// Parses a non-negative decimal number filling the whole text.
bool ParseUnit(std::string_view text, int& value) {
  // Three digits at most keep the value within 999, so the sum cannot overflow. value may be half
  // written when the result is false.
  if (text.empty() || text.size() > 3) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Turns a source name into its GL token, or 0 for an unknown one, which SetArgument raises on.
// Both names must be lower case, and dest without its suffix.
GLenum SourceOf(std::string_view name, std::string_view dest) {
  if (name == "tex" || name == dest) return GL_TEXTURE;
  // The unit just before dest is read as the previous stage's result, not as its texture: on tex1,
  // "tex0" is GL_PREVIOUS_ARB. This comes before the general case, so chaining stages needs no
  // crossbar extension.
  if ((name == "tex0" && dest == "tex1") || (name == "tex1" && dest == "tex2") || (name == "tex2" && dest == "tex3"))
    return GL_PREVIOUS_ARB;
  if (name == "col" || name == "col0" || name == "primarycolor") return GL_PRIMARY_COLOR_ARB;
  if (name == "envcol" || name == "constcol" || name == "constantcolor") return GL_CONSTANT_ARB;
  int unit;
  if (name.substr(0, 3) == "tex" && ParseUnit(name.substr(3), unit)) {
    // Reading the texture of another unit, such as "tex3" on tex1, is what needs the extension.
    if (!GLCaps.ARB_texture_env_crossbar && !GLCaps.NV_texture_env_combine4)
      throw ETextureCombinerError("Requires GL_ARB_texture_env_crossbar or NV_texture_env_combine4");
    if (unit <= 7) return GL_TEXTURE0_ARB + GLenum(unit);
  }
  return 0;
}

void SetArgument(std::string_view argument, GLenum sourceParam, GLenum operandParam, std::string_view dest) {
  // On tex1, "~tex0.a" splits into suffix "a" and name "tex0", giving GL_PREVIOUS_ARB with
  // GL_ONE_MINUS_SRC_ALPHA. Without a dot the suffix counts as "rgb".
  std::string_view arg = argument;
  std::string_view suffix = "rgb";
  if (size_t dot = arg.find('.'); dot != std::string_view::npos) {
    suffix = arg.substr(dot + 1);
    arg = arg.substr(0, dot);
  }
  bool inverted = false;
  if (arg.substr(0, 1) == "~")
    inverted = true, arg.remove_prefix(1);
  else if (arg.substr(0, 2) == "1-")
    inverted = true, arg.remove_prefix(2);
  // Stays 0 for an unknown suffix, so the argument is refused before either of its GL calls.
  GLenum operand = 0;
  if (suffix == "rgb")
    operand = inverted ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
  else if (!suffix.empty() && suffix[0] == 'a')
    operand = inverted ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  GLenum source = SourceOf(arg, dest);
  if (operand == 0 || source == 0) throw ETextureCombinerError(Quoted("invalid argument : ", argument));
  glTexEnvf(GL_TEXTURE_ENV, sourceParam, GLfloat(source));
  glTexEnvf(GL_TEXTURE_ENV, operandParam, GLfloat(operand));
  GLCheckError();
}

// The arguments of an expression, as views into its line.
struct TArguments {
  std::array<std::string_view, 3> items;
  size_t count = 0;
  void Set(std::string_view a) { items = {a, {}, {}}, count = 1; }
  // Splits text at the first occurrence of sep.
  void SplitAt(std::string_view text, char sep) {
    // The text must contain sep: with npos, p + 1 wraps to 0 and the second argument would be the
    // whole text. Callers test with find first.
    const size_t p = text.find(sep);
    items = {text.substr(0, p), text.substr(p + 1), {}};
    count = 2;
  }
  // Past the third, arguments are only counted.
  void Add(std::string_view a) {
    // Counting on without storing lets the caller notice a fourth argument by count alone.
    if (count < items.size()) items[count] = a;
    ++count;
  }
};

// The longest line a combiner line can be without its blanks; the
// functions and sources are short names.
constexpr size_t kMaxLine = 256;

}  // namespace

// Works on views of a buffer on the stack: the water's shader compiles its
// lines every frame.
void CompileCombinerLine(std::string_view source) {
  // Lower case without blanks; a comment may run as long as it likes.
  std::array<char, kMaxLine> buffer;
  size_t length = 0;
  for (char c : source) {
    // The casts matter for bytes above 127: as negative chars they would pass for blanks here, and
    // std::tolower is undefined for them.
    if (uint8_t(c) <= ' ') continue;
    // Tested before the length, so a long comment returns at its third visible character instead
    // of raising.
    if (length == 2 && buffer[0] == '/' && buffer[1] == '/') return;
    if (length == buffer.size()) throw ETextureCombinerError("Line too long: " + std::string(source.substr(0, 40)));
    buffer[length++] = char(std::tolower(uint8_t(c)));
  }
  std::string_view line(buffer.data(), length);
  if (line.empty() || line.substr(0, 2) == "//") return;
  if (line.back() == ';') line.remove_suffix(1);
  if (line.empty()) return;

  const size_t assign = line.find(":=");
  std::string_view dest = assign == std::string_view::npos ? std::string_view() : line.substr(0, assign);
  // Without ":=" dest is empty and the destination test below raises.
  std::string_view expr = assign == std::string_view::npos ? line : line.substr(assign + 2);
  bool alpha = false;
  if (size_t dot = dest.find('.'); dot != std::string_view::npos) {
    alpha = dot + 1 < dest.size() && dest[dot + 1] == 'a';
    dest = dest.substr(0, dot);
  }
  if (dest.substr(0, 3) != "tex") throw ETextureCombinerError(Quoted("Invalid destination ", dest));
  int unit;
  if (!ParseUnit(dest.substr(3), unit)) throw ETextureCombinerError(Quoted("Invalid destination texture unit ", dest));
  glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
  // The function and arguments set below count only while the unit is in combine mode.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  GLCheckError();

  // Later tests override earlier ones.
  GLenum function = GL_REPLACE;
  TArguments args;
  args.Set(expr);
  if (expr.find('+') != std::string_view::npos) {
    function = GL_ADD;
    // "tex0+col-0.5" loses its tail here, leaving "tex0+col". Left in place, the '-' would make
    // the last test turn the line into a subtraction.
    if (expr.size() >= 4 && expr.substr(expr.size() - 4) == "-0.5") {
      expr.remove_suffix(4);
      function = GL_ADD_SIGNED_ARB;
    }
    args.SplitAt(expr, '+');
  }
  if (expr.find('*') != std::string_view::npos) {
    function = GL_MODULATE;
    args.SplitAt(expr, '*');
  }
  if (size_t open = expr.find('('); open != std::string_view::npos) {
    const std::string_view name = expr.substr(0, open);
    // The search starts at the opening bracket; with no closing one the arguments run to the end
    // of the line.
    const size_t close = expr.find(')', open);
    const std::string_view inner =
        expr.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    // Set(expr) above left a count of 1, which would shift the arguments.
    args.count = 0;
    size_t start = 0;
    for (;;) {
      const size_t comma = inner.find(',', start);
      args.Add(inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (name == "interpolate") {
      // The third argument weighs the first against the second: a * c + b * (1 - c).
      function = GL_INTERPOLATE_ARB;
      if (args.count != 3) throw ETextureCombinerError("Invalid parameter count");
    } else if (name == "dot3") {
      function = GL_DOT3_RGB_ARB;
      if (args.count != 2) throw ETextureCombinerError("Invalid parameter count");
      if (!GLCaps.ARB_texture_env_dot3) throw ETextureCombinerError("Requires GL_ARB_texture_env_dot3");
    } else {
      throw ETextureCombinerError(Quoted("Invalid function ", name));
    }
  }
  if (expr.find('-') != std::string_view::npos) {
    function = GL_SUBTRACT_ARB;
    args.SplitAt(expr, '-');
  }

  // Colour and alpha have separate functions and arguments, so a ".a" line leaves the unit's
  // colour combiner as it was.
  glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB, GLint(function));
  GLCheckError();
  // The tokens for arguments 0 to 2 are consecutive, so adding k to the base gives the one for
  // argument k.
  const GLenum sourceBase = alpha ? GL_SOURCE0_ALPHA_ARB : GL_SOURCE0_RGB_ARB;
  const GLenum operandBase = alpha ? GL_OPERAND0_ALPHA_ARB : GL_OPERAND0_RGB_ARB;
  for (size_t k = 0; k < args.count && k < 3; ++k)
    if (!args.items[k].empty()) SetArgument(args.items[k], sourceBase + GLenum(k), operandBase + GLenum(k), dest);
  // Later texture calls expect unit 0 to be active.
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

void SetupTextureCombiners(std::string_view text) {
  if (!GLCaps.ARB_texture_env_combine || !GLCaps.ARB_multitexture) return;
  size_t start = 0;
  // start may equal the size, after a final line break or for empty text; that gives one empty
  // line, which compiles to nothing, and the loop ends.
  while (start <= text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    CompileCombinerLine(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
    // "\r\n" is one break; a lone '\r' or '\n' also ends a line.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

}  // namespace engine
