// The machine's description: the processor's flags decoded, the kernel's
// files read, the off-screen context asked, and "hardware.info" written
// and checked.
#include "app/hardwareinfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../support/pak_writer.h"
#include "../../support/temp_folder.h"
#include "../app_fixture.h"
#include "app/startup.h"
#include "base/files/fileio.h"
#include "platform/messages.h"
#include "render/context/opengl.h"

namespace engine::app {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

// A machine made of fixed values: no kernel files, no context.
std::unique_ptr<TXHardwareInfo> FixedMachine(const TempFolder& sys) {
  // The probe looks in an empty folder and asks for no context, so the clock and adapter start out
  // unset and the lines below supply them. Memory has to be overwritten too, because it is found
  // even when that folder is empty.
  auto info = std::make_unique<TXHardwareInfo>(THardwareProbe{sys.Path(), false});
  // Filled by position: MMX, SSE, SSE2, SSE3, SSE4, HTT, AMDMMX, _3DNow, _3DNow2, then the logical
  // processor and core counts. Swapping two flags in the struct would still compile, but would
  // change what this line says.
  info->Cpu = {true, true, true, true, false, true, false, false, false, 16, 8};
  info->MaxMhz = 3600;
  info->CurrentMhz = 1200;
  // This is 2 to the power of 31, one more than a signed 32-bit number can hold, so a signed
  // conversion on the way to the file would show up.
  info->TotalPhys = 2147483648u;
  info->GLVendor = "Mesa";
  info->GLRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  info->GLVersion = "4.5 (Compatibility Profile) Mesa 22.3.6";
  info->Acceleration = TXContextAcceleration::chaSoftware;
  platform::TDisplayAdapter adapter;
  adapter.Found = true;
  adapter.VendorId = 0x8086;
  adapter.DeviceId = 0x3E92;
  adapter.SubSysId = 0x8694;
  adapter.Revision = 2;
  adapter.Driver = "i915";
  adapter.DriverVersion = "6.14.10.9";
  adapter.DeviceName = "card0";
  // The raw adapter goes through the real conversion, so the file test covers it as well. The ids
  // are written in decimal: 0x8086 becomes 32902, 0x3E92 becomes 16018 and 0x8694 becomes 34452.
  info->Adapter = IdentifyAdapter(adapter);
  return info;
}

// The capability flags the fixed machine's file is written with.
struct FixedCapabilities {
  // GLCaps is global. This member is initialised before the constructor's body runs, so it holds
  // the flags as they were before they are cleared.
  TGLCapabilities saved = GLCaps;
  FixedCapabilities() {
    GLCaps = {};
    GLCaps.EXT_framebuffer_object = true;
    // The three shader flags are set together and the file then reports GLSLSupport as True.
    GLCaps.ARB_shader_objects = GLCaps.ARB_fragment_shader = GLCaps.ARB_vertex_shader = true;
    GLCaps.ARB_multitexture = GLCaps.ARB_depth_texture = true;  // no ARB_shadow: no shadow support
  }
  // Puts the global flags back even when an ASSERT leaves the test early, so that later tests do
  // not inherit these.
  ~FixedCapabilities() { GLCaps = saved; }
};

// One entry as the file writer lays it out: three spaces of indent, spaces around the equals sign
// and a CRLF ending whatever the platform.
std::string Line(const std::string& key, const std::string& value) { return "   " + key + " = " + value + "\r\n"; }

TEST(HardwareInfo, TheFileHoldsEveryValueInItsKeyOrder) {
  TempFolder sys, out;
  // Must be in place before WriteFile, since the GL support lines are taken from the global flags
  // and not from the info object.
  FixedCapabilities caps;
  std::unique_ptr<TXHardwareInfo> info = FixedMachine(sys);
  // Nothing here creates "sub", so WriteFile has to make the missing folder itself.
  ASSERT_TRUE(info->WriteFile(out / "sub/hardware.info"));
  // FixedMachine sets no version; writing the file is what stamps it on the object.
  EXPECT_EQ(info->Version, "2.0");
  const std::string expected =
      "section.begin\r\n" + Line("Version", "2.0") + Line("MMX", "True") + Line("SSE", "True") + Line("SSE2", "True") +
      Line("SSE3", "True") + Line("SSE4", "False") + Line("HTT", "True") + Line("AMDMMX", "False") +
      Line("_3DNow", "False") + Line("_3DNow2", "False") + Line("MaxMhz", "3600") + Line("CurrentMhz", "1200") +
      Line("NumLogicalProc", "16") + Line("NumCores", "8") + Line("dwTotalPhys", "2147483648") +
      Line("GLVendor", "Mesa") + Line("GLRenderer", "llvmpipe (LLVM 15.0.6, 256 bits)") +
      Line("GLVersion", "4.5 (Compatibility Profile) Mesa 22.3.6") + Line("GLFBOSupport", "True") +
      Line("GLSLSupport", "True") + Line("GLShadowSupport", "False") + Line("GLShadowAmbientSupport", "False") +
      Line("GLPBufferSupport", "False") + Line("GLMultitextureSupport", "True") +
      Line("GLMultisampleSupport", "False") + Line("GLTextureCompressionS3TCSupport", "False") +
      Line("Acceleration", "chaSoftware") + Line("AdapterVendor", "INTEL") + Line("AdapterProduct", "6") +
      Line("AdapterVersion", "14") + Line("AdapterSubVersion", "10") + Line("AdapterBuild", "9") +
      Line("AdapterSubVersionBuild", "109") + Line("AdapterDriver", "i915") + Line("AdapterDescription", "") +
      Line("AdapterDeviceName", "card0") + Line("AdapterVendorId", "32902") + Line("AdapterDeviceId", "16018") +
      Line("AdapterSubSysId", "34452") + Line("AdapterRevision", "2") + Line("AdapterWHQLLevel", "0") +
      "section.end\r\n\r\n";
  // The whole text is compared, so a moved key, a changed line ending or an extra entry fails. An
  // empty description still gets its line, unlike an unknown vendor, whose key is left out.
  EXPECT_EQ(ReadWholeFile(out / "sub/hardware.info"), expected);
}

// The adapter's vendor: the table's first row with the id names it; an id
// not in the table leaves the key out. Memory past 4 GiB is kept whole and
// written clamped.
TEST(HardwareInfo, VendorNamesAndMemoryAsWritten) {
  TempFolder sys, out;
  struct Case {
    uint16_t vendor;
    const char* name;  // nullptr: no "AdapterVendor"
  };
  for (const Case& c : {Case{0x8086, "INTEL"}, Case{0x163C, "INTEL"}, Case{0x10DE, "NVIDIA"}, Case{0x1039, "SIS"},
                        Case{0x1234, nullptr}}) {
    SCOPED_TRACE(c.vendor);
    std::unique_ptr<TXHardwareInfo> info = FixedMachine(sys);
    // Only the index is replaced and the vendor id stays 0x8086, which shows that the written name
    // follows the index and not the id.
    info->Adapter.VendorIndex = AdapterVendorIndex(c.vendor);
    // The cast comes before the shift because 16 << 30 does not fit an int. The result,
    // 17179869184, is written as 4294967295, the largest unsigned 32-bit value.
    info->TotalPhys = uint64_t(16) << 30;
    ASSERT_TRUE(info->WriteFile(out / "hardware.info"));
    const std::string text = ReadWholeFile(out / "hardware.info");
    // The search for the missing key includes " =", because "AdapterVendorId" begins with the same
    // letters and is still written.
    if (c.name)
      EXPECT_NE(text.find(Line("AdapterVendor", c.name)), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("AdapterVendor ="), std::string::npos) << text;
    EXPECT_NE(text.find(Line("dwTotalPhys", "4294967295")), std::string::npos);
    // The clamping touches only the text; the object keeps the full amount.
    EXPECT_EQ(info->TotalPhys, uint64_t(16) << 30);
  }
  // Two rows carry the name INTEL, each with its own id, so the index tells them apart where the
  // name cannot.
  EXPECT_EQ(AdapterVendorIndex(0x8086), 3);
  EXPECT_EQ(AdapterVendorIndex(0x163C), 2);
}

// The driver version's numbers; the sub-version and build joined as digits,
// the build alone when they do not fit.
TEST(HardwareInfo, TheDriverVersionTextGivesTheAdapterNumbers) {
  struct Case {
    const char* text;
    uint16_t product, version, subVersion, build;
    uint32_t subVersionBuild;
  };
  // Sub-version 10 and build 9 join to 109. Joining 65535 with 65535 gives 6553565535, which is
  // more than 4294967295, so the build stands alone. Missing parts count as 0, and text before the
  // first digit is skipped.
  for (const Case& c : {Case{"6.14.10.9", 6, 14, 10, 9, 109}, Case{"2.1.0", 2, 1, 0, 0, 0}, Case{"", 0, 0, 0, 0, 0},
                        Case{"v 1.2.65535.65535", 1, 2, 65535, 65535, 65535}}) {
    SCOPED_TRACE(c.text);
    platform::TDisplayAdapter adapter;
    adapter.Found = true;
    adapter.DriverVersion = c.text;
    const TAdapterIdentification id = IdentifyAdapter(adapter);
    EXPECT_EQ(id.AdapterProduct, c.product);
    EXPECT_EQ(id.AdapterVersion, c.version);
    EXPECT_EQ(id.AdapterSubVersion, c.subVersion);
    EXPECT_EQ(id.AdapterBuild, c.build);
    EXPECT_EQ(id.AdapterSubVersionBuild, c.subVersionBuild);
  }
  // No adapter: everything zero or empty.
  const TAdapterIdentification none = IdentifyAdapter({});
  // The vendor index is the exception to the zeros: -1 lies outside the table, whereas 0 could be
  // taken for a row.
  EXPECT_EQ(none.VendorIndex, -1);
  EXPECT_EQ(none.AdapterVendorId, 0);
  EXPECT_EQ(none.AdapterDriver, "");
}

TEST(HardwareInfo, ProcessorCountsComeOnlyWithHyperThreading) {
  platform::TCpuidRegisters leaf1, leaf4, extended;
  leaf1.Edx = (1u << 23) | (1u << 25) | (1u << 26);
  leaf1.Ecx = 1u | (1u << 9);
  // Bits 16 to 23 of this register hold the logical processor count, here 12.
  leaf1.Ebx = 12u << 16;
  // The top six bits hold the number of cores less one, so 5 is decoded as 6 cores.
  leaf4.Eax = 5u << 26;
  extended.Edx = (1u << 22) | (1u << 31);
  TCpuFeatures f = DecodeCpuFeatures(leaf1, leaf4, extended);
  EXPECT_TRUE(f.MMX && f.SSE && f.SSE2 && f.SSE3 && f.SSE4);
  EXPECT_FALSE(f.HTT);
  // Both registers already carry counts, but without the hyper-threading bit they must be ignored
  // and read as 0.
  EXPECT_EQ(f.NumLogicalProc, 0u);
  EXPECT_EQ(f.NumCores, 0u);
  EXPECT_TRUE(f.AMDMMX);
  EXPECT_FALSE(f._3DNow);
  EXPECT_TRUE(f._3DNow2);
  // Bit 28 is the hyper-threading flag. It is the only change before the second decoding, so it
  // alone makes the counts appear.
  leaf1.Edx |= 1u << 28;
  f = DecodeCpuFeatures(leaf1, leaf4, extended);
  EXPECT_TRUE(f.HTT);
  EXPECT_EQ(f.NumLogicalProc, 12u);
  EXPECT_EQ(f.NumCores, 6u);
}

// The kernel's files: the clock in kHz, the first card with bus ids, its
// driver's link and that module's version; what is missing stays 0.
TEST(HardwareInfo, TheKernelsFilesGiveClockAndAdapter) {
  TempFolder sys;
  TXHardwareInfo bare(THardwareProbe{sys.Path(), false});
  EXPECT_EQ(bare.MaxMhz, 0u);
  EXPECT_EQ(bare.CurrentMhz, 0u);
  EXPECT_EQ(bare.Adapter.AdapterVendorId, 0);
  // The probe's folder is empty, yet memory is known, so it does not come from the files under
  // that folder.
  EXPECT_GT(bare.TotalPhys, 0u);

  WriteWholeFile(sys / "devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
  // Picked to show that kHz are cut down to MHz and not rounded: 1199999 gives 1199.
  WriteWholeFile(sys / "devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "1199999\n");
  // card1 has ids; card0 (a card without a bus device) and the connector
  // entry are passed over.
  fs::create_directories(sys / "class/drm/card0");
  fs::create_directories(sys / "class/drm/card1-HDMI-A-1");
  WriteWholeFile(sys / "class/drm/card1/device/vendor", "0x10de\n");
  WriteWholeFile(sys / "class/drm/card1/device/device", "0x1c82\n");
  WriteWholeFile(sys / "class/drm/card1/device/subsystem_device", "0x3281\n");
  WriteWholeFile(sys / "class/drm/card1/device/revision", "0xa1\n");
  fs::create_directories(sys / "bus/pci/drivers/nouveau");
  // The driver's name is the last part of the link's target, and that name then leads to
  // module/nouveau/version. Its text "1.3.1" gives product 1, version 3 and sub-version 1.
  fs::create_symlink(sys / "bus/pci/drivers/nouveau", sys / "class/drm/card1/device/driver");
  WriteWholeFile(sys / "module/nouveau/version", "1.3.1\n");
  // The files are read during construction, so this object has to be made after all of them are
  // written.
  TXHardwareInfo found(THardwareProbe{sys.Path(), false});
  EXPECT_EQ(found.MaxMhz, 3600u);
  EXPECT_EQ(found.CurrentMhz, 1199u);
  EXPECT_EQ(AdapterVendorName(found.Adapter.VendorIndex), "NVIDIA");
  EXPECT_EQ(found.Adapter.AdapterDeviceId, 0x1c82);
  EXPECT_EQ(found.Adapter.AdapterSubSysId, 0x3281);
  EXPECT_EQ(found.Adapter.AdapterRevision, 0xa1);
  EXPECT_EQ(found.Adapter.AdapterDriver, "nouveau");
  EXPECT_EQ(found.Adapter.AdapterDeviceName, "card1");
  EXPECT_EQ(found.Adapter.AdapterProduct, 1);
  EXPECT_EQ(found.Adapter.AdapterSubVersion, 1);
}

// Mesa's software renderer through the offscreen driver.
TEST(HardwareInfo, TheOffScreenContextDescribesTheDriver) {
  TXHardwareInfo info;
  ASSERT_TRUE(info.ContextCreated);
  // True although the renderer is a software one: the answer tells whether a context could be
  // made, while Acceleration tells what kind it is.
  EXPECT_TRUE(info.HardwareAccelerated());
  EXPECT_EQ(info.Acceleration, TXContextAcceleration::chaSoftware) << info.GLRenderer;
  EXPECT_NE(info.GLRenderer.find("llvmpipe"), std::string::npos) << info.GLRenderer;
  for (const std::string* text : {&info.GLVendor, &info.GLRenderer, &info.GLVersion}) {
    // Stops the test here if a text is empty, because front() and back() are undefined on an empty
    // string.
    ASSERT_FALSE(text->empty());
    EXPECT_NE(text->front(), ' ');
    EXPECT_NE(text->back(), ' ');
  }
  EXPECT_TRUE(info.Cpu.SSE2) << "every x86-64 processor has it";
  EXPECT_TRUE(info.GLMultitextureSupport());

  TXHardwareInfo none(THardwareProbe{"/sys", false});
  EXPECT_FALSE(none.ContextCreated);
  EXPECT_FALSE(none.HardwareAccelerated());
  EXPECT_EQ(none.Acceleration, TXContextAcceleration::chaUnknown);
}

TEST(HardwareInfo, CheckFileWantsASectionAndTakesItsVersion) {
  TempFolder folder, sys;
  TXHardwareInfo info(THardwareProbe{sys.Path(), false});
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    bool passes;
    const char* version;
  };
  for (const Case& c :
       {Case{"an empty section with any version", "section.begin\r\n   Version = any\r\nsection.end\r\n", true, "any"},
        Case{"a section without a version", "section.begin\r\nsection.end\r\n", true, ""},
        Case{"no section", "// nothing here\r\n", false, "kept"}, Case{"an empty file", "", false, "kept"},
        Case{"no file", nullptr, false, "kept"}}) {
    SCOPED_TRACE(c.name);
    const std::string file = folder / (std::string(c.name) + ".info");
    // An empty text still creates a file of no bytes, while nullptr creates none, so the two cases
    // stay distinct.
    if (c.text) WriteWholeFile(file, c.text);
    // Set again in each round, so that a failed check can be seen to leave the version alone.
    info.Version = "kept";
    EXPECT_EQ(info.CheckFile(file), c.passes);
    EXPECT_EQ(info.Version, c.version);
  }

  // A copy inside a pack archive counts.
  test::WritePak(folder / "machine.pak",
                 {{".\\data\\hardware.info", "section.begin\r\n   Version = 2.0\r\nsection.end\r\n"}});
  // CheckFile is not handed this object; the mounted archive reaches it through shared state, so
  // io must stay alive during the call.
  TKRTApplicationFileIO io;
  io.MountPakFolder(folder.Path(), false);
  EXPECT_TRUE(info.CheckFile("data\\hardware.info"));
  EXPECT_EQ(info.Version, "2.0");

  // An empty name writes nothing and keeps the version.
  info.Version = "1.5";
  EXPECT_FALSE(info.WriteFile(""));
  EXPECT_EQ(info.Version, "1.5");
}

// A machine on which no context can be made: the start says so and goes on.
TEST(HardwareInfo, WithoutAContextTheStartWarnsAndGoesOn) {
  struct RecordedMessages : platform::TMessageService {
    std::vector<std::string> texts;
    // Installs the recorder as it is constructed and remembers the service it displaced, which the
    // destructor puts back.
    platform::TMessageService* previous = platform::SetMessageService(this);
    ~RecordedMessages() override { platform::SetMessageService(previous); }
    platform::TModalResult ShowMessage(const platform::TMessageRequest& r) override {
      texts.push_back(r.Text);
      return platform::TModalResult::mrOk;
    }
    bool AskText(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  } messages;
  test::InFolder in(test::kSamples);
  StartupOptions options;
  options.gameFolder = test::kSamples;
  // Lets RunProject return by itself after one frame.
  options.quitAfterFrames = 1;
  // Replaces the start's own detection with a probe that asks for no context, which imitates the
  // failing machine.
  options.roles.HardwareInfo = [] { return std::make_unique<TXHardwareInfo>(THardwareProbe{"/sys", false}); };
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunProject(options), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Frames drawn: 1,"), std::string::npos) << out;
  // Comparing the whole list also fails on a second message, not just on a missing or different
  // one.
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Your video card does not support hardware acceleration. Try to "
                                                     "update your video card drivers."});
}

}  // namespace
}  // namespace engine::app
