// What the engine knows of its machine: the processor's features and clock,
// the physical memory, the OpenGL driver's strings and capability flags and
// the display adapter's identification; and "hardware.info", the file that
// holds them once the configuration was confirmed on this machine.
//
// Sections:
//   TXContextAcceleration  the off-screen context's kind of drawing
//   TAdapterIdentification the display adapter, found once per process
//   TCpuFeatures           the processor's identification, decoded
//   TXHardwareInfo         the whole, its file and the capability queries
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/shellroles.h"
#include "base/files/gametypes.h"
#include "platform/machine.h"

namespace engine {

class TKRTMemoryViewer;

// How the off-screen context draws, as its driver reports it.
enum class TXContextAcceleration : uint8_t { chaUnknown, chaHardware, chaSoftware };
ENGINE_ENUM_NAMES(TXContextAcceleration, 3, "chaUnknown", "chaHardware", "chaSoftware")

}  // namespace engine

namespace engine::app {

// True when fileName can be read, loose or from a pack archive, as
// FileStreamExists answers, but a miss is not logged: the shell's own files
// (the machine's description, a user's profile) are rightly missing on a new
// machine or for a new user.
bool ShellFileExists(const std::string& fileName);

// ---------------------------------------------------------------------------
// The display adapter

struct TAdapterIdentification {
  int32_t VendorIndex = -1;  // in the vendor table; -1 for an id not in it
  uint16_t AdapterProduct = 0, AdapterVersion = 0, AdapterSubVersion = 0, AdapterBuild = 0;
  uint32_t AdapterSubVersionBuild = 0;
  std::string AdapterDriver, AdapterDescription, AdapterDeviceName;
  uint16_t AdapterVendorId = 0, AdapterDeviceId = 0, AdapterSubSysId = 0, AdapterRevision = 0, AdapterWHQLLevel = 0;
};

// The vendor table's name for an index ('' outside it), and the index of
// the first row with the id (-1 when none has it).
std::string_view AdapterVendorName(int32_t vendorIndex);
int32_t AdapterVendorIndex(uint16_t vendorId);

// The identification of what the system reports: the ids as they are, the
// driver version text's first four numbers as product, version, sub-version
// and build; an adapter not found leaves everything zero or empty.
TAdapterIdentification IdentifyAdapter(const platform::TDisplayAdapter& adapter);

// The process's adapter, found on first use and kept.
const TAdapterIdentification& ProcessAdapter();

// ---------------------------------------------------------------------------
// The processor

struct TCpuFeatures {
  bool MMX = false, SSE = false, SSE2 = false, SSE3 = false, SSE4 = false, HTT = false;
  bool AMDMMX = false, _3DNow = false, _3DNow2 = false;
  uint32_t NumLogicalProc = 0, NumCores = 0;
};

// The flags of leaf 1 and of extended leaf 0x80000001; the processor counts
// (leaf 1's and leaf 4's) only with hyper-threading, else 0.
TCpuFeatures DecodeCpuFeatures(const platform::TCpuidRegisters& leaf1, const platform::TCpuidRegisters& leaf4,
                               const platform::TCpuidRegisters& extended1);

// ---------------------------------------------------------------------------
// TXHardwareInfo

// Where the detection looks: the kernel's files (tests point it to a folder
// of their own) and whether an OpenGL context is tried at all (False stands
// for a machine on which none can be made).
struct THardwareProbe {
  std::string SysRoot = "/sys";
  bool OpenGL = true;
};

class TXHardwareInfo : public IXHardwareInfo {
 public:
  // Runs the processor, memory and OpenGL detection.
  explicit TXHardwareInfo(const THardwareProbe& probe = {});
  ~TXHardwareInfo() override;

  bool HardwareAccelerated() const override { return ContextCreated; }
  // True when the file can be opened (a copy in a pack archive counts) and
  // holds a section; Version then takes its "Version".
  bool CheckFile(const std::string& fileName) override;
  // Writes every value in its key order; nothing for an empty name. True
  // when the file was written.
  bool WriteFile(const std::string& fileName);

  bool GLFBOSupport() const;
  bool GLSLSupport() const;
  bool GLShadowSupport() const;
  bool GLShadowAmbientSupport() const;
  bool GLPBufferSupport() const;
  bool GLMultitextureSupport() const;
  bool GLMultisampleSupport() const;
  bool GLTextureCompressionS3TCSupport() const;

  TCpuFeatures Cpu;
  uint32_t MaxMhz = 0, CurrentMhz = 0;
  // Kept in 64 bits, so that machines past 4 GiB class by their memory;
  // the file's "dwTotalPhys" is written clamped to 32 bits.
  uint64_t TotalPhys = 0;
  std::unique_ptr<TKRTMemoryViewer> MemoryViewer;  // owned; makes the context the driver is asked through
  std::string GLVendor, GLRenderer, GLVersion;
  std::string Version;
  bool ContextCreated = false;
  TXContextAcceleration Acceleration = TXContextAcceleration::chaUnknown;
  // The process's adapter, copied when made.
  TAdapterIdentification Adapter;

 private:
  void DetectOpenGL(const THardwareProbe& probe);
};

}  // namespace engine::app
