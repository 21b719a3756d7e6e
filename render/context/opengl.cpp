/*
 * Turns the driver's own answers into process-wide state: a table of function pointers, a set of
 * capability flags and three cached identification numbers. GLLoadEntryPoints fills the pointers
 * by name and primes the identification, and GLDetectCapabilities reads the driver's strings and
 * hands them to GLDetectFromTexts. The text functions make no OpenGL calls, so they give the same
 * result for the same strings with or without a context. GLResetBinding undoes the loading and
 * detection, while the identification has its own reset.
 */
#include "render/context/opengl.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "platform/gl_context.h"

namespace engine {

// ---------------------------------------------------------------------------
// Entry points

#define GL_ENTRY(type, name) type name = nullptr;
#include "render/context/gl_entries.inc"
#undef GL_ENTRY

namespace {

struct TEntry {
  const char* name;
  void** slot;
};

// The macro uses one token both as the lookup string and as the variable whose address is stored,
// so a name and its slot cannot drift apart. The cast lets pointers of many function types be
// filled by one loop.
const TEntry kEntries[] = {
#define GL_ENTRY(type, name) {#name, reinterpret_cast<void**>(&name)},
#include "render/context/gl_entries.inc"
#undef GL_ENTRY
};

struct TFlagName {
  // A pointer to member, so one table row can address its flag in whichever TGLCapabilities object
  // is being filled.
  bool TGLCapabilities::*field;
  const char* text;
};

const TFlagName kGLNames[] = {
#define KRT_FLAG(field, text) {&TGLCapabilities::field, text},
    KRT_GL_EXTENSIONS(KRT_FLAG)
#undef KRT_FLAG
};
const TFlagName kGLUNames[] = {
#define KRT_FLAG(field, text) {&TGLCapabilities::field, text},
    KRT_GLU_EXTENSIONS(KRT_FLAG)
#undef KRT_FLAG
};
const TFlagName kWGLNames[] = {
#define KRT_FLAG(field, text) {&TGLCapabilities::field, text},
    KRT_WGL_EXTENSIONS(KRT_FLAG)
#undef KRT_FLAG
};
// Adding or removing a name in the header's lists stops the build until these counts are changed
// too.
static_assert(sizeof kGLNames / sizeof kGLNames[0] == 99, "the OpenGL extension list has 99 names");
static_assert(sizeof kGLUNames / sizeof kGLUNames[0] == 3);
static_assert(sizeof kWGLNames / sizeof kWGLNames[0] == 13);

// A std::string must not be built from a null pointer, so a null answer becomes an empty text.
std::string GLUText(GLenum name) {
  const GLubyte* s = gluGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// The identification cache: 0 / -1 mean "not computed yet".
uint8_t vendorId = 0;
int32_t versionNumber = -1;
int32_t rendererNumber = -1;

// All rendering code runs with the floating-point exceptions masked,
// 64-bit x87 precision and rounding to nearest (control word 133Fh).
struct TFPUControl {
  // Runs during static initialization through the object declared with the type, and sets the
  // control word of the thread that does so.
  TFPUControl() {
#if defined(__i386__) || defined(__x86_64__)
    // The low six bits (3F) mask the six exceptions, bits 8 and 9 select 64-bit precision, and
    // bits 10 and 11, left zero, select rounding to nearest.
    uint16_t word = 0x133F;
    asm volatile("fldcw %0" : : "m"(word));
#endif
  }
} fpuControl;

}  // namespace

std::string GLText(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

int GLEntryPointCount() { return int(sizeof kEntries / sizeof kEntries[0]); }

TGLCapabilities GLCaps;
float GLMaxAnisotropy = 1.0f;
bool GLSuppressErrors = true;
int32_t AdapterSubVersionBuild = 0;

const TGLVendorName GLVendorNames[8] = {
    {0x10DE, "NVIDIA"}, {0x1002, "ATI"},    {0x163C, "INTEL"},  {0x8086, "INTEL"},
    {0x5333, "S3"},     {0x3D3D, "3DLABS"}, {0x102B, "MATROX"}, {0x1039, "SIS"},
};

int GLExtensionNameCount() { return int(sizeof kGLNames / sizeof kGLNames[0]); }

// ---------------------------------------------------------------------------
// Text rules

TGLVersion GLParseVersion(std::string_view text) {
  size_t dot = text.find('.');
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The bounds tests come first, so the digit tests never read outside the text.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= text.size() || !digit(text[dot - 1]) ||
      !digit(text[dot + 1]))
    return {};
  // Widens from the dot to whole numbers: "4.6.0 Mesa" gives start 0 and end 3, hence 4 and 6, and
  // the second dot is ignored.
  size_t start = dot;
  while (start > 0 && digit(text[start - 1])) --start;
  size_t end = dot + 1;
  while (end < text.size() && digit(text[end])) ++end;
  TGLVersion v;
  auto a = std::from_chars(text.data() + start, text.data() + dot, v.major);
  auto b = std::from_chars(text.data() + dot + 1, text.data() + end, v.minor);
  // A number too large for int gives 0.0 rather than a half-filled version.
  if (a.ec != std::errc() || b.ec != std::errc()) return {};
  return v;
}

bool GLHasExtension(std::string_view name, std::string_view text) {
  size_t at = text.find(name);
  if (at == std::string_view::npos) return false;
  // Checking the character after the match keeps "GL_ARB_shadow_ambient" from counting as
  // "GL_ARB_shadow".
  size_t after = at + name.size();
  return after == text.size() || text[after] == ' ';
}

void GLDetectFromTexts(TGLCapabilities& caps, std::string_view glVersion, std::string_view glExtensions,
                       std::string_view gluVersion, std::string_view gluExtensions, std::string_view wglExtensions) {
  TGLVersion v = GLParseVersion(glVersion);
  caps.GL_1_0 = true;
  bool* gl[] = {&caps.GL_1_1, &caps.GL_1_2, &caps.GL_1_3, &caps.GL_1_4, &caps.GL_1_5};
  // Version 1.4 sets the flags up to GL_1_4. For 2.0 the minor number alone would set none, so a
  // major above 1 sets all five.
  for (int n = 1; n <= 5; ++n) *gl[n - 1] = v.minor >= n || v.major > 1;
  TGLVersion u = GLParseVersion(gluVersion);
  caps.GLU_1_1 = true;
  caps.GLU_1_2 = u.minor > 1 || u.major > 1;
  caps.GLU_1_3 = u.minor > 2 || u.major > 1;
  // Every flag is assigned, false included, so nothing survives from an earlier detection into the
  // same object.
  for (const TFlagName& f : kGLNames) caps.*f.field = GLHasExtension(f.text, glExtensions);
  for (const TFlagName& f : kGLUNames) caps.*f.field = GLHasExtension(f.text, gluExtensions);
  // The window-system flags are plain substring tests.
  for (const TFlagName& f : kWGLNames) caps.*f.field = wglExtensions.find(f.text) != std::string_view::npos;
}

// Yields 1 or 2 but not 0, which leaves 0 free to mark an empty cache.
uint8_t GLVendorIDFromText(std::string_view vendor) {
  std::string lower(vendor);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("nvidia") != std::string::npos ? 2 : 1;
}

namespace {
// Joins digits from anywhere in the text, skipping what lies between: "4.6.0" becomes 460, and
// with a limit of 4 "GeForce GTX 1080 Ti" becomes 1080. No digits, or a number beyond int32_t,
// gives -1.
int32_t DigitsToNumber(std::string_view text, size_t limit) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
      if (digits.size() == limit) break;
    }
  }
  if (digits.empty()) return -1;
  int32_t n = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (r.ec != std::errc()) return -1;
  return n;
}
}  // namespace

int32_t GLVersionNumberFromText(std::string_view version) { return DigitsToNumber(version, std::string_view::npos); }

int32_t GLRendererNumberFromText(std::string_view renderer) { return DigitsToNumber(renderer, 4); }

// The names in the list must stay lower case, because the text is lowered before the search. Only
// A to Z are converted, so the locale has no influence.
bool GLRendererTextIsSoftware(std::string_view renderer) {
  std::string lower(renderer);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "software", "gdi generic", "basic render driver"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------------------
// GPU identification

uint8_t GLGetVendorID() {
  // The first call needs a current context, since whatever it computes is kept until the
  // identification is set or reset.
  if (vendorId == 0) vendorId = GLVendorIDFromText(GLText(GL_VENDOR));
  return vendorId;
}

int32_t GLGetVersionNumber() {
  if (versionNumber == -1) versionNumber = GLVersionNumberFromText(GLText(GL_VERSION));
  return versionNumber;
}

int32_t GLGetRendererNumber() {
  if (rendererNumber == -1) rendererNumber = GLRendererNumberFromText(GLText(GL_RENDERER));
  return rendererNumber;
}

// Passing 0 for the vendor or -1 for a number makes that value be computed again at its next use.
void GLSetGPUIdentification(uint8_t vendor, int32_t version, int32_t renderer) {
  vendorId = vendor;
  versionNumber = version;
  rendererNumber = renderer;
}

void GLResetGPUIdentification() { GLSetGPUIdentification(0, -1, -1); }

// ---------------------------------------------------------------------------
// Libraries and loading

bool GLOpenLibraries() {
  // OpenGL and GLU are linked; what can fail is the video layer.
  return platform::GLVideoAvailable();
}

void GLFreeLibraries() {}

// Asks the driver on every call instead of caching, so it needs a current context.
bool GLUsesMesa() {
  return GLText(GL_VERSION).find("Mesa") != std::string::npos || GLText(GL_VENDOR).find("Mesa") != std::string::npos;
}

namespace {
bool entryPointsLoaded = false;
}

bool GLEntryPointsLoaded() { return entryPointsLoaded; }

void GLLoadEntryPoints() {
  entryPointsLoaded = true;
  for (const TEntry& e : kEntries) *e.slot = platform::GLGetProcAddress(e.name);
  GLLoadWGLEntryPoints();
  // Called for their side effect: the caches fill while the context is current. Values already set
  // by GLSetGPUIdentification are kept.
  GLGetVendorID();
  GLGetVersionNumber();
  GLGetRendererNumber();
}

void GLLoadWGLEntryPoints() {
  // The window-system calls are the platform layer's functions; nothing to
  // load by name.
}

namespace {
bool softwareRenderer = false;
}

bool GLRendererIsSoftware() { return softwareRenderer; }

void GLDetectCapabilities() {
  GLDetectFromTexts(GLCaps, GLText(GL_VERSION), GLText(GL_EXTENSIONS), GLUText(GLU_VERSION), GLUText(GLU_EXTENSIONS),
                    "");
  softwareRenderer = GLRendererTextIsSoftware(GLText(GL_RENDERER));
  // Set before the query so that a driver without the extension does not inherit the value of an
  // earlier detection.
  GLMaxAnisotropy = 1.0f;
  if (GLCaps.EXT_texture_filter_anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &GLMaxAnisotropy);
  // Must come after GLDetectFromTexts, which also writes the window-system flags and would
  // overwrite these.
  GLDetectWGLCapabilities();
}

void GLDetectWGLCapabilities() {
  std::string text = platform::GLContext::WindowSystemExtensions();
  for (const TFlagName& f : kWGLNames) GLCaps.*f.field = text.find(f.text) != std::string::npos;
}

// Leaves the cached GPU identification and GLSuppressErrors as they are.
void GLResetBinding() {
  for (const TEntry& e : kEntries) *e.slot = nullptr;
  entryPointsLoaded = false;
  GLCaps = TGLCapabilities();
  GLMaxAnisotropy = 1.0f;
  softwareRenderer = false;
}

// ---------------------------------------------------------------------------
// Errors

void GLClearErrors() {
  // The bound ends the loop even if glGetError keeps reporting an error, as it may without a
  // usable context.
  for (int i = 0; i < 7 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

void GLCheckError() {
  GLenum first = glGetError();
  if (first == GL_NO_ERROR) return;
  // The remaining errors are drained before any throw, so that a later check does not report them
  // as its own.
  for (int i = 0; i < 7 && glGetError() != GL_NO_ERROR; ++i) {
  }
  if (!GLSuppressErrors) {
    const GLubyte* text = gluErrorString(first);
    throw EOpenGLError(text ? reinterpret_cast<const char*>(text) : "OpenGL error");
  }
}

}  // namespace engine
