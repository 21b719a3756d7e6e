// What the operating system says about the machine: the processor's
// identification leaves, its clock from the kernel's frequency files, the
// physical memory and the display adapter of the first DRM card.
#pragma once

#include <cstdint>
#include <string>

namespace engine::platform {

// One answer of the processor's identification instruction.
struct TCpuidRegisters {
  uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
};

// The leaf (and sub-leaf) asked; False, with zero registers, when the
// processor does not have that leaf.
bool QueryCpuid(uint32_t leaf, uint32_t subLeaf, TCpuidRegisters& out);

// The first processor's clock in MHz: the maximum and the current one from
// the kernel's frequency files under sysRoot ("/sys" on a running system);
// 0 for a value the kernel does not give.
struct TCpuClock {
  uint32_t MaxMhz = 0, CurrentMhz = 0;
};
TCpuClock QueryCpuClock(const std::string& sysRoot = "/sys");

// Installed physical memory in bytes (0 when the system does not say).
uint64_t QueryPhysicalMemory();

// The display adapter of the first DRM card under sysRoot that sits on a
// bus with vendor and device ids: its ids, the name of its kernel driver
// and that driver's version text (empty when the module gives none), and
// the card's name ("card0"). Found is False when no card answers.
struct TDisplayAdapter {
  bool Found = false;
  uint16_t VendorId = 0, DeviceId = 0, SubSysId = 0, Revision = 0;
  std::string Driver, DriverVersion, DeviceName;
};
TDisplayAdapter QueryDisplayAdapter(const std::string& sysRoot = "/sys");

}  // namespace engine::platform
