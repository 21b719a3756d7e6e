/*
 * Answers questions about the machine from two kinds of source: direct calls (the CPUID
 * instruction and sysinfo) and small text files below a sysfs root passed in by the caller. The
 * file-based queries go through ReadNumber or ReadFirstLine, which turn a missing or malformed
 * file into 0 or an empty text, so a query gives partial results instead of failing. The display
 * query first collects and orders the card entries, then fills the adapter from the first card
 * with a vendor id. Nothing is cached: each call reads again.
 */
#include "platform/machine.h"

#include <cpuid.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace engine::platform {

namespace fs = std::filesystem;

namespace {

// The first line of a small kernel file, blanks at its ends dropped; empty
// when it cannot be read.
std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && blank(line.back())) line.pop_back();
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  return line.substr(start);
}

// A decimal or 0x-hexadecimal number of a kernel file; 0 when it holds none.
uint64_t ReadNumber(const fs::path& file) {
  const std::string text = ReadFirstLine(file);
  std::string_view digits = text;
  int base = 10;
  // A bare "0x" is too short for this branch; it is read as decimal, stops at the 'x' and so gives
  // 0.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The whole text must be consumed: "12 kB" gives 0, not 12, and so does a number too large for
  // 64 bits.
  return ec == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

// The number after "card" in a DRM entry's name, -1 for connectors
// ("card0-HDMI-A-1") and other entries.
int CardNumber(const std::string& name) {
  if (name.rfind("card", 0) != 0 || name.size() == 4) return -1;
  int number = 0;
  const auto [end, ec] = std::from_chars(name.data() + 4, name.data() + name.size(), number);
  // For "card0-HDMI-A-1" parsing stops at the '-', short of the end, so the connector is turned
  // down; "card10" gives 10.
  return ec == std::errc() && end == name.data() + name.size() ? number : -1;
}

}  // namespace

bool QueryCpuid(uint32_t leaf, uint32_t subLeaf, TCpuidRegisters& out) {
  out = {};
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(leaf, subLeaf, &a, &b, &c, &d)) return false;
  out = {a, b, c, d};
  return true;
}

TCpuClock QueryCpuClock(const std::string& sysRoot) {
  const fs::path cpu = fs::path(sysRoot) / "devices/system/cpu/cpu0/cpufreq";
  // The kernel gives kHz.
  TCpuClock clock;
  // 3600000 kHz gives 3600 MHz. The clamp comes before the cast, so an oversized value saturates
  // instead of wrapping.
  clock.MaxMhz = uint32_t(std::min<uint64_t>(ReadNumber(cpu / "cpuinfo_max_freq") / 1000, UINT32_MAX));
  clock.CurrentMhz = uint32_t(std::min<uint64_t>(ReadNumber(cpu / "scaling_cur_freq") / 1000, UINT32_MAX));
  return clock;
}

uint64_t QueryPhysicalMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // totalram counts blocks of mem_unit bytes; a unit of 0 is taken as 1 byte.
  return uint64_t(info.totalram) * uint64_t(info.mem_unit ? info.mem_unit : 1);
}

TDisplayAdapter QueryDisplayAdapter(const std::string& sysRoot) {
  TDisplayAdapter adapter;
  std::error_code ec;
  const fs::path drm = fs::path(sysRoot) / "class/drm";
  std::vector<std::pair<int, std::string>> cards;
  // The error_code overloads keep a missing class/drm folder from throwing; the list then stays
  // empty and Found stays false.
  for (fs::directory_iterator it(drm, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (const int number = CardNumber(name); number >= 0) cards.emplace_back(number, name);
  }
  // Directory order is unspecified. Sorting on the number puts card2 before card10, which sorting
  // by name would not.
  std::sort(cards.begin(), cards.end());
  for (const auto& [number, name] : cards) {
    const fs::path device = drm / name / "device";
    const uint64_t vendor = ReadNumber(device / "vendor");
    // 0 stands for an absent or unreadable vendor file, so the next card is tried.
    if (vendor == 0) continue;
    adapter.Found = true;
    adapter.VendorId = uint16_t(vendor);
    adapter.DeviceId = uint16_t(ReadNumber(device / "device"));
    adapter.SubSysId = uint16_t(ReadNumber(device / "subsystem_device"));
    adapter.Revision = uint16_t(ReadNumber(device / "revision"));
    adapter.DeviceName = name;
    // The link's last component is the driver's name and also its folder under module. Without the
    // link both driver texts stay empty, but the adapter still counts as found.
    const fs::path driver = fs::read_symlink(device / "driver", ec);
    if (!ec) {
      adapter.Driver = driver.filename().string();
      adapter.DriverVersion = ReadFirstLine(fs::path(sysRoot) / "module" / adapter.Driver / "version");
    }
    break;
  }
  return adapter;
}

}  // namespace engine::platform
