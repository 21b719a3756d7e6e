// Text, number and file helpers shared across the engine: locale-free
// float <-> text conversion (every float the structured tree reads or
// writes), whole-file text reading and writing, a line reader, hexadecimal
// colour texts, small number helpers and the value names of four
// enumerations that textures and scene objects store by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"

namespace engine {

// Parses a number whatever the process locale: "." and "," both mark the
// decimal point; leading blanks (and blanks among leading zeros) and
// trailing blanks are allowed; a sign only as the first character; an
// exponent after "E"/"e". False (value unchanged) for anything else.
// Blanks only, or "E5", give 0.
bool TextToFloat(std::string_view text, long double& value);
long double TextToFloatDef(std::string_view text, long double defaultValue);
// 15 significant digits, "." as the decimal mark, trailing zeros dropped,
// scientific ("1.5E-7", "1E20") below 1E-4 and from 1E15 on.
std::string FloatToText(long double value);

// Writes text's bytes to the file (created or truncated). False when the
// file cannot be created (the failure is logged).
bool WriteTextFile(const std::string& fileName, std::string_view text);
// The whole file as text; '' when it does not exist. False when the file
// is missing or cannot be opened.
bool ReadTextFile(const std::string& fileName, std::string& text);
// Reads one line ending at CR, LF, CR LF or LF CR (the break is consumed).
// False when the stream was already at its end.
bool ReadTextLine(TStream& stream, std::string& line);

// The smallest power of two >= n; 1 for n <= 1.
int32_t NextPowerOfTwo(int32_t n);
// 256 entries: entry i = trunc(sqrt(i / 255) * 255).
const uint8_t* SqrtRampTable();
// The smallest and largest UTF-16 code unit of text; 0 and 0 when empty.
void WideTextCodeRange(std::u16string_view text, uint16_t& minCode, uint16_t& maxCode);

// The engine's one conversion between UTF-16 and 8-bit text, whose code
// page is Latin-1: a byte widens to the code unit of the same number, and a
// code unit up to 255 narrows to that byte, any other to "?".
inline char WideCharToAnsi(char16_t unit) { return unit <= 0xFF ? char(unit) : '?'; }
std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(std::string_view text);
// UTF-16 as UTF-8, for the window system's texts; a lone surrogate becomes
// U+FFFD.
std::string WideToUtf8(std::u16string_view text);

bool IsHexDigit(char c);
// Trimmed, a first "#" or "$" removed.
std::string HexTextStrip(std::string_view text);
bool IsHexText(std::string_view text);
// Stripped length div 2 when all hexadecimal digits, else 0.
int32_t HexTextByteCount(std::string_view text);
// "RRGGBBAA": each component trunc(c * 255) in at least two upper-case digits.
std::string ColorToHexText(const TVector4f& color);
// The same with each component round(c * 255), to nearest (ties to even);
// a negative component writes "00".
std::string ColorToHexTextRounded(const TVector4f& color);
TVec3f HexTextToColor3(std::string_view text, const TVec3f& defaultColor);
// Four bytes give RGBA; three give RGB with the default's alpha; fewer the default.
TVector4f HexTextToColor4(std::string_view text, const TVector4f& defaultColor);

// Enumerations stored by value name.
enum TGLMinFilter : uint8_t {
  miNearest,
  miLinear,
  miNearestMipmapNearest,
  miLinearMipmapNearest,
  miNearestMipmapLinear,
  miLinearMipmapLinear
};
enum TGLMagFilter : uint8_t { maNearest, maLinear };
ENGINE_ENUM_NAMES(TGLMinFilter, 6, "miNearest", "miLinear", "miNearestMipmapNearest", "miLinearMipmapNearest",
                  "miNearestMipmapLinear", "miLinearMipmapLinear")
ENGINE_ENUM_NAMES(TGLMagFilter, 2, "maNearest", "maLinear")

// How a parent orders the drawing of its children.
enum class TKRTObjectsSorting : uint8_t {
  osInherited,            // keep the mode of the context (the parent's)
  osNone,                 // list order
  osRenderFarthestFirst,  // visible children by distance, farthest first
  osRenderBlendedLast,    // opaque children in list order, then blended ones farthest first
  osRenderNearestFirst    // visible children by distance, nearest first
};
ENGINE_ENUM_NAMES(TKRTObjectsSorting, 5, "osInherited", "osNone", "osRenderFarthestFirst", "osRenderBlendedLast",
                  "osRenderNearestFirst")

// How objects are tested against the view frustum.
enum class TKRTVisibilityCulling : uint8_t {
  vcInherited,    // keep the mode of the context
  vcNone,         // no test
  vcObjectBased,  // each object's sphere; a culled object's children are still visited
  vcHierarchical  // the subtree's box; a culled object is skipped with its subtree
};
ENGINE_ENUM_NAMES(TKRTVisibilityCulling, 4, "vcInherited", "vcNone", "vcObjectBased", "vcHierarchical")

// The value's name ('' for a value outside the enumeration).
const char* EnumName(TGLMinFilter value);
const char* EnumName(TGLMagFilter value);
const char* EnumName(TKRTObjectsSorting value);
const char* EnumName(TKRTVisibilityCulling value);
// The value of a name (ignoring case); false and value unchanged otherwise.
bool EnumFromName(std::string_view name, TGLMinFilter& value);
bool EnumFromName(std::string_view name, TGLMagFilter& value);
bool EnumFromName(std::string_view name, TKRTObjectsSorting& value);
bool EnumFromName(std::string_view name, TKRTVisibilityCulling& value);

}  // namespace engine
