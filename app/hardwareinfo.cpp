/*
 * Gathers the machine's description while TXHardwareInfo is constructed and writes it out as named
 * values on request. The constructor reads the processor, clock, memory and adapter through the
 * platform layer, passes raw values to DecodeCpuFeatures and IdentifyAdapter, and last tries an
 * off-screen OpenGL context. That attempt fills the driver strings, Acceleration and
 * ContextCreated, and HardwareAccelerated answers from the latter. CheckFile only tests for a
 * saved section and takes its version; it does not compare the saved values with the machine. The
 * capability queries read GLCaps when called instead of fields stored by the detection.
 */
#include "app/hardwareinfo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "scene/tree/scene.h"

namespace engine::app {

namespace {

// A row's position in kVendors is the VendorIndex kept in TAdapterIdentification; WriteFile saves
// the name, not the position.
struct TVendorRow {
  uint16_t id;
  std::string_view name;
};
// The first row with an id wins; two ids share "INTEL".
constexpr std::array<TVendorRow, 8> kVendors = {{{0x10DE, "NVIDIA"},
                                                 {0x1002, "ATI"},
                                                 {0x163C, "INTEL"},
                                                 {0x8086, "INTEL"},
                                                 {0x5333, "S3"},
                                                 {0x3D3D, "3DLABS"},
                                                 {0x102B, "MATROX"},
                                                 {0x1039, "SIS"}}};

// Each loop tests for empty before it looks at an end character, so text of blanks alone shrinks
// to an empty string. Blanks inside the text stay.
std::string TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Needs a current context, so DetectOpenGL calls it between MakeCurrent and ReleaseCurrent. A null
// answer becomes an empty string, since a string must not be built from a null pointer.
std::string GLString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? TrimBlanks(reinterpret_cast<const char*>(text)) : std::string();
}

// Bits count from 0 at the low end; bit must stay within 0 to 31, as a wider shift is undefined.
bool Bit(uint32_t value, int bit) { return (value >> bit) & 1u; }

// The first four runs of digits of a version text ("6.14.10.9" or
// "2.1.0"), missing ones 0; each kept to 16 bits.
std::array<uint16_t, 4> VersionNumbers(std::string_view text) {
  std::array<uint16_t, 4> numbers{};
  size_t found = 0;
  // The loop header has no step: a separator moves i by one, a run of digits moves it past its
  // end.
  for (size_t i = 0; i < text.size() && found < numbers.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // Clamped, not cut: 70000 becomes 65535, where a bare cast would wrap to 4464. A run that
    // overflows 32 bits leaves value unset by the parse, so it gets the same limit directly.
    numbers[found++] = ec == std::errc() ? uint16_t(std::min<uint32_t>(value, 0xFFFF)) : 0xFFFF;
    // A run too long for 32 bits: skip its digits.
    size_t next = size_t(end - text.data());
    while (next < text.size() && text[next] >= '0' && text[next] <= '9') ++next;
    i = next;
  }
  return numbers;
}

}  // namespace

// ---------------------------------------------------------------------------
// The display adapter

std::string_view AdapterVendorName(int32_t vendorIndex) {
  // The sign is tested before the cast, which would turn -1 into a huge index. The empty name for
  // an unknown vendor makes WriteFile leave the key out.
  return vendorIndex >= 0 && size_t(vendorIndex) < kVendors.size() ? kVendors[size_t(vendorIndex)].name : "";
}

// 0x163C gives 2 and 0x8086 gives 3, though both rows carry the same name; compare names, not
// indexes, to recognise that vendor.
int32_t AdapterVendorIndex(uint16_t vendorId) {
  for (size_t i = 0; i < kVendors.size(); ++i)
    if (kVendors[i].id == vendorId) return int32_t(i);
  return -1;
}

TAdapterIdentification IdentifyAdapter(const platform::TDisplayAdapter& adapter) {
  TAdapterIdentification id;
  // An adapter not found keeps VendorIndex at -1, so it is not taken for row 0.
  if (!adapter.Found) return id;
  id.VendorIndex = AdapterVendorIndex(adapter.VendorId);
  const std::array<uint16_t, 4> version = VersionNumbers(adapter.DriverVersion);
  id.AdapterProduct = version[0];
  id.AdapterVersion = version[1];
  id.AdapterSubVersion = version[2];
  id.AdapterBuild = version[3];
  // The sub-version's and the build's digits read as one number; the build
  // alone when that does not fit.
  const std::string joined = std::to_string(id.AdapterSubVersion) + std::to_string(id.AdapterBuild);
  // Signed, so the joined number must not exceed 2147483647. Sub-version 10 and build 9 give "109"
  // and so 109; 65535 and 65535 give "6553565535", which does not fit, and the build 65535 is used
  // alone.
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(joined.data(), joined.data() + joined.size(), value);
  id.AdapterSubVersionBuild =
      ec == std::errc() && end == joined.data() + joined.size() ? uint32_t(value) : uint32_t(id.AdapterBuild);
  // A cut from position 0 accepts shorter and empty text unchanged; only what exceeds the limit is
  // dropped.
  id.AdapterDriver = adapter.Driver.substr(0, 512);
  // The system names no product: the description stays empty.
  id.AdapterDeviceName = adapter.DeviceName.substr(0, 32);
  id.AdapterVendorId = adapter.VendorId;
  id.AdapterDeviceId = adapter.DeviceId;
  id.AdapterSubSysId = adapter.SubSysId;
  id.AdapterRevision = adapter.Revision;
  return id;
}

const TAdapterIdentification& ProcessAdapter() {
  // A function-local static is initialised once even if several threads call together. Later
  // changes to the adapter are not seen by this process.
  static const TAdapterIdentification adapter = IdentifyAdapter(platform::QueryDisplayAdapter());
  return adapter;
}

// ---------------------------------------------------------------------------
// The processor

TCpuFeatures DecodeCpuFeatures(const platform::TCpuidRegisters& leaf1, const platform::TCpuidRegisters& leaf4,
                               const platform::TCpuidRegisters& extended1) {
  TCpuFeatures f;
  f.MMX = Bit(leaf1.Edx, 23);
  f.SSE = Bit(leaf1.Edx, 25);
  f.SSE2 = Bit(leaf1.Edx, 26);
  f.SSE3 = Bit(leaf1.Ecx, 0);
  f.SSE4 = Bit(leaf1.Ecx, 9);
  f.HTT = Bit(leaf1.Edx, 28);
  // Without the HTT flag both counts stay 0, so a reader must take 0 as "not told", not as a
  // number of processors.
  if (f.HTT) {
    f.NumLogicalProc = (leaf1.Ebx >> 16) & 0xFF;
    // The register field holds the count less one: an Eax of 0x0C000000 has 3 in these six bits
    // and gives 4.
    f.NumCores = ((leaf4.Eax >> 26) & 0x3F) + 1;
  }
  f.AMDMMX = Bit(extended1.Edx, 22);
  f._3DNow = Bit(extended1.Edx, 30);
  f._3DNow2 = Bit(extended1.Edx, 31);
  return f;
}

// ---------------------------------------------------------------------------
// TXHardwareInfo

TXHardwareInfo::TXHardwareInfo(const THardwareProbe& probe) : MemoryViewer(std::make_unique<TKRTMemoryViewer>()) {
  platform::TCpuidRegisters leaf1, leaf4, extended1;
  platform::QueryCpuid(1, 0, leaf1);
  platform::QueryCpuid(4, 0, leaf4);
  platform::QueryCpuid(0x80000001u, 0, extended1);
  Cpu = DecodeCpuFeatures(leaf1, leaf4, extended1);
  const platform::TCpuClock clock = platform::QueryCpuClock(probe.SysRoot);
  MaxMhz = clock.MaxMhz;
  CurrentMhz = clock.CurrentMhz;
  TotalPhys = platform::QueryPhysicalMemory();
  // The kept adapter describes the real "/sys" only; any other root is queried afresh, or a test
  // folder would get the adapter of the machine it runs on. The comparison is by exact text.
  Adapter = probe.SysRoot == "/sys" ? ProcessAdapter() : IdentifyAdapter(platform::QueryDisplayAdapter(probe.SysRoot));
  // Relies on MemoryViewer, already made in the initialiser list. Exceptions from the OpenGL
  // attempt are caught inside, so they do not abort the construction.
  DetectOpenGL(probe);
}

// Defined here because the header only forward-declares TKRTMemoryViewer, and its unique_ptr needs
// the complete type to delete it.
TXHardwareInfo::~TXHardwareInfo() = default;

void TXHardwareInfo::DetectOpenGL(const THardwareProbe& probe) {
  // Reset first, so that each early return below reports no context and an unknown kind of
  // drawing.
  ContextCreated = false;
  Acceleration = TXContextAcceleration::chaUnknown;
  if (!probe.OpenGL) return;
  // Whatever fails here leaves the machine without acceleration.
  try {
    // A small size is enough: the context is only asked for its strings and its kind, and nothing
    // is drawn here.
    MemoryViewer->SetWidth(16);
    MemoryViewer->SetHeight(16);
    MemoryViewer->EnsureContext();
    TKRTContext* context = MemoryViewer->Buffer().RenderingContext();
    if (!context || !context->IsCreated()) return;
    context->MakeCurrent();
    GLVendor = GLString(GL_VENDOR);
    GLRenderer = GLString(GL_RENDERER);
    GLVersion = GLString(GL_VERSION);
    Acceleration = context->Acceleration == 1   ? TXContextAcceleration::chaHardware
                   : context->Acceleration == 2 ? TXContextAcceleration::chaSoftware
                                                : TXContextAcceleration::chaUnknown;
    context->ReleaseCurrent();
    // Set last: an exception in any earlier step leaves it false, even if some of the driver
    // strings were already read.
    ContextCreated = true;
  } catch (...) {
  }
}

bool ShellFileExists(const std::string& fileName) {
  if (fileName.empty()) return false;
  // May be null, in which case only the disk is asked.
  TKRTApplicationFileIO* files = ApplicationFileIO();
  return (files && files->FileExistsAnywhere(fileName)) || DiskFileExists(fileName);
}

bool TXHardwareInfo::CheckFile(const std::string& fileName) {
  // A new machine has none yet: no error to log.
  if (!ShellFileExists(fileName)) return false;
  TKRTParserEx document;
  // Text without a section counts as no description, and the test also guards GetSection(0) below.
  // Version keeps its old value on each failing path.
  if (!document.LoadFromFile(fileName) || document.SectionCount() == 0) return false;
  // A section without this key still passes the check and leaves Version empty.
  Version = document.GetSection(0)->ReadString("Version", "");
  return true;
}

bool TXHardwareInfo::WriteFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  // Replaces whatever CheckFile read, and stays replaced even if the save at the end fails.
  Version = "2.0";
  TKRTParserEx document;
  TKRTParserStruct& s = *document.AddSection();
  s.WriteString("Version", Version);
  // The first element spells out its type so that the braced list has one to deduce; the rest
  // convert to it. The order here is the order in which the keys are written.
  for (const auto& [key, flag] : {std::pair<const char*, bool>{"MMX", Cpu.MMX},
                                  {"SSE", Cpu.SSE},
                                  {"SSE2", Cpu.SSE2},
                                  {"SSE3", Cpu.SSE3},
                                  {"SSE4", Cpu.SSE4},
                                  {"HTT", Cpu.HTT},
                                  {"AMDMMX", Cpu.AMDMMX},
                                  {"_3DNow", Cpu._3DNow},
                                  {"_3DNow2", Cpu._3DNow2}})
    s.WriteBoolean(key, flag);
  s.WriteLongWord("MaxMhz", MaxMhz);
  s.WriteLongWord("CurrentMhz", CurrentMhz);
  s.WriteLongWord("NumLogicalProc", Cpu.NumLogicalProc);
  s.WriteLongWord("NumCores", Cpu.NumCores);
  // Clamped because a cast would wrap: 8 GiB would become 0, whereas the clamp writes 4294967295.
  s.WriteLongWord("dwTotalPhys", uint32_t(std::min<uint64_t>(TotalPhys, UINT32_MAX)));
  s.WriteString("GLVendor", GLVendor);
  s.WriteString("GLRenderer", GLRenderer);
  s.WriteString("GLVersion", GLVersion);
  // These flags are taken from GLCaps at the moment of writing, unlike the driver strings above,
  // which date from the detection.
  for (const auto& [key, flag] : {std::pair<const char*, bool>{"GLFBOSupport", GLFBOSupport()},
                                  {"GLSLSupport", GLSLSupport()},
                                  {"GLShadowSupport", GLShadowSupport()},
                                  {"GLShadowAmbientSupport", GLShadowAmbientSupport()},
                                  {"GLPBufferSupport", GLPBufferSupport()},
                                  {"GLMultitextureSupport", GLMultitextureSupport()},
                                  {"GLMultisampleSupport", GLMultisampleSupport()},
                                  {"GLTextureCompressionS3TCSupport", GLTextureCompressionS3TCSupport()}})
    s.WriteBoolean(key, flag);
  s.WriteString("Acceleration", EnumToName(Acceleration));
  // An unknown vendor writes no key at all instead of an empty one; the numeric AdapterVendorId
  // below is written either way.
  if (const std::string_view vendor = AdapterVendorName(Adapter.VendorIndex); !vendor.empty())
    s.WriteString("AdapterVendor", vendor);
  s.WriteWord("AdapterProduct", Adapter.AdapterProduct);
  s.WriteWord("AdapterVersion", Adapter.AdapterVersion);
  s.WriteWord("AdapterSubVersion", Adapter.AdapterSubVersion);
  s.WriteWord("AdapterBuild", Adapter.AdapterBuild);
  s.WriteLongWord("AdapterSubVersionBuild", Adapter.AdapterSubVersionBuild);
  s.WriteString("AdapterDriver", Adapter.AdapterDriver);
  s.WriteString("AdapterDescription", Adapter.AdapterDescription);
  s.WriteString("AdapterDeviceName", Adapter.AdapterDeviceName);
  s.WriteWord("AdapterVendorId", Adapter.AdapterVendorId);
  s.WriteWord("AdapterDeviceId", Adapter.AdapterDeviceId);
  s.WriteWord("AdapterSubSysId", Adapter.AdapterSubSysId);
  s.WriteWord("AdapterRevision", Adapter.AdapterRevision);
  s.WriteWord("AdapterWHQLLevel", Adapter.AdapterWHQLLevel);
  return document.SaveToFile(fileName);
}

bool TXHardwareInfo::GLFBOSupport() const { return GLCaps.EXT_framebuffer_object; }
// All three extensions are needed: shader objects alone offer no vertex or fragment stage to
// compile for.
bool TXHardwareInfo::GLSLSupport() const {
  return GLCaps.ARB_shader_objects && GLCaps.ARB_fragment_shader && GLCaps.ARB_vertex_shader;
}
// Needs depth textures to hold the shadow map, the shadow comparison when sampling them, and
// multitexturing to combine the result with other textures.
bool TXHardwareInfo::GLShadowSupport() const {
  return GLCaps.ARB_depth_texture && GLCaps.ARB_shadow && GLCaps.ARB_multitexture;
}
bool TXHardwareInfo::GLShadowAmbientSupport() const { return GLCaps.ARB_shadow_ambient; }
bool TXHardwareInfo::GLPBufferSupport() const { return GLCaps.WGL_ARB_pbuffer; }
bool TXHardwareInfo::GLMultitextureSupport() const { return GLCaps.ARB_multitexture; }
bool TXHardwareInfo::GLMultisampleSupport() const { return GLCaps.ARB_multisample; }
bool TXHardwareInfo::GLTextureCompressionS3TCSupport() const { return GLCaps.EXT_texture_compression_s3tc; }

}  // namespace engine::app
