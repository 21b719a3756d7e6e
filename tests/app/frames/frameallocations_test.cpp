// The engine program's frames allocate nothing once the sample runs: every
// operator new of this test program goes through a counting hook, which
// during 100 frames after a warm-up counts the blocks the engine asks for.
// Blocks the OpenGL driver, SDL or another library asks for on its own
// account (the driver's shader compiler is C++ too) are not the engine's:
// a block counts when the first caller on its stack outside the C and C++
// runtime libraries (and the program's own copies of their templates) is
// code of this program.
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <string>

#include "app/startup.h"
#include "behaviours/objecteffects/fadearound.h"
#include "environment/environment.h"
#include "environment/sky/lensflares.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/project.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/camera.h"
#include "scene/viewers/engineviewer.h"
#include "script/gameclock.h"
#include "tests/support/test_paths.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// --- The hook

enum class Owner : uint8_t { kRuntime, kProgram, kOther };

struct CodeRange {
  uintptr_t begin = 0, end = 0;
  Owner owner = Owner::kOther;
};

// The executable segments of the loaded modules, taken when counting starts
// (the driver's modules are loaded by then).
std::array<CodeRange, 512> gRanges;
size_t gRangeCount = 0;

std::atomic<bool> gCounting{false};
std::atomic<int64_t> gProgramBlocks{0}, gOtherBlocks{0};
thread_local bool tInHook = false;

// The first few program callers of the blocks counted, to say where they
// came from when the test fails.
constexpr size_t kSiteDepth = 10, kMaxSites = 1024;
struct Site {
  std::array<void*, kSiteDepth> frames{};
  int64_t count = 0;
};
std::array<Site, kMaxSites> gSites;
size_t gSiteCount = 0;

bool NameHas(const char* name, const char* part) { return std::strstr(name, part) != nullptr; }

int AddModule(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name ? info->dlpi_name : "";
  Owner owner = Owner::kOther;
  if (*name == '\0')
    owner = Owner::kProgram;  // the program itself
  else if (NameHas(name, "libstdc++") || NameHas(name, "libc.so") || NameHas(name, "libgcc_s") ||
           NameHas(name, "libm.so") || NameHas(name, "ld-linux") || NameHas(name, "linux-vdso"))
    owner = Owner::kRuntime;
  for (int i = 0; i < info->dlpi_phnum && gRangeCount < gRanges.size(); ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
    const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    gRanges[gRangeCount++] = {begin, begin + segment.p_memsz, owner};
  }
  return 0;
}

// The program holds its own copies of standard-library templates
// (std::string's members among them), and the dynamic linker binds the
// libraries' calls of the same functions to those copies: a block the
// driver's shader compiler asks for through std::string::append starts in
// the program. Such a frame is the runtime's; its caller tells the owner.
bool IsStandardLibraryCopy(void* address) {
  Dl_info info;
  void* entry = nullptr;
  if (!::dladdr1(address, &info, &entry, RTLD_DL_SYMENT) || !info.dli_sname || !entry) return false;
  const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
  // Only inside the symbol found: the nearest one below may end before it.
  const auto a = reinterpret_cast<uintptr_t>(address), start = reinterpret_cast<uintptr_t>(info.dli_saddr);
  if (a < start || a >= start + symbol->st_size) return false;
  const char* name = info.dli_sname;
  for (const char* prefix : {"_ZNSt", "_ZNKSt", "_ZSt", "_ZNSa", "_ZNKSa", "_ZNSs", "_ZNKSs"})
    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

Owner OwnerOf(void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  for (size_t i = 0; i < gRangeCount; ++i)
    if (a >= gRanges[i].begin && a < gRanges[i].end) {
      if (gRanges[i].owner == Owner::kProgram && IsStandardLibraryCopy(address)) return Owner::kRuntime;
      return gRanges[i].owner;
    }
  return Owner::kRuntime;  // generated code: look further out
}

// caller: the return address of operator new.
void CountBlock(void* caller) {
  if (tInHook) return;
  tInHook = true;
  void* frames[48];
  int n = ::backtrace(frames, 48);
  // The hook's own frames go.
  int first = 0;
  while (first < n && frames[first] != caller) ++first;
  if (first == n) {
    frames[0] = caller;
    first = 0;
    n = 1;
  }
  Owner owner = Owner::kOther;
  for (; first < n; ++first) {
    owner = OwnerOf(frames[first]);
    if (owner != Owner::kRuntime) break;
  }
  if (owner == Owner::kProgram) {
    ++gProgramBlocks;
    std::array<void*, kSiteDepth> key{};
    for (size_t i = 0; i < kSiteDepth && first + int(i) < n; ++i) key[i] = frames[first + int(i)];
    size_t s = 0;
    while (s < gSiteCount && gSites[s].frames != key) ++s;
    if (s == gSiteCount && gSiteCount < kMaxSites) gSites[gSiteCount++].frames = key;
    if (s < gSiteCount) ++gSites[s].count;
  } else {
    ++gOtherBlocks;
  }
  tInHook = false;
}

void* Allocate(size_t size, void* caller) {
  if (gCounting.load(std::memory_order_relaxed)) CountBlock(caller);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(size_t size, std::align_val_t alignment, void* caller) {
  if (gCounting.load(std::memory_order_relaxed)) CountBlock(caller);
  const size_t a = std::max(size_t(alignment), sizeof(void*));
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

void StartCounting() {
  gRangeCount = 0;
  ::dl_iterate_phdr(AddModule, nullptr);
  void* warm[4];
  ::backtrace(warm, 4);  // the unwinder loads on its first use
  gProgramBlocks = 0;
  gOtherBlocks = 0;
  for (size_t s = 0; s < gSiteCount; ++s) gSites[s] = {};
  gSiteCount = 0;
  gCounting = true;
}

// Where the counted blocks came from: each site's callers as
// "module(+offset)" (addr2line -f -C -e MODULE OFFSET names them).
std::string SitesText() {
  gCounting = false;
  std::sort(gSites.begin(), gSites.begin() + gSiteCount,
            [](const Site& a, const Site& b) { return a.count > b.count; });
  std::string text;
  for (size_t s = 0; s < gSiteCount && s < 100000; ++s) {
    text += std::to_string(gSites[s].count) + " blocks from:\n";
    char** names = ::backtrace_symbols(gSites[s].frames.data(), int(kSiteDepth));
    for (size_t i = 0; names && i < kSiteDepth && gSites[s].frames[i]; ++i)
      text += std::string("    ") + names[i] + "\n";
    std::free(names);
  }
  return text;
}

struct InFolder {
  fs::path previous = fs::current_path();
  explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous); }
};

}  // namespace

void* operator new(size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, __builtin_return_address(0));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, __builtin_return_address(0));
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t a) { return AllocateAligned(size, a, __builtin_return_address(0)); }
void* operator new[](size_t size, std::align_val_t a) { return AllocateAligned(size, a, __builtin_return_address(0)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

// The sample map under the sample scene, drawn by the engine program's main
// window at a fixed step of game time a frame, so that the same frames are
// counted however fast the machine draws them. After a warm-up of 240 frames
// (the particle systems and the clouds reach their full numbers) 100 frames
// allocate no block; so do 100 frames at each other hour of the sample's day
// that draws differently, with the clock set to it and a short warm-up, and
// 100 frames with the camera turned into the sun, whose textured lens flare
// then shows.
TEST(FrameAllocations, TheSampleDrawsFramesWithoutAllocating) {
  struct Window {
    const char* name;
    int hour;                 // the clock is set to it first; -1: as the sample runs
    int32_t warmUp;           // frames drawn before counting
    bool intoTheSun = false;  // the camera turns toward the sun while warming up
  };
  const Window windows[] = {
      {"morning", -1, 240},
      {"evening, the sun low", 19, 30},
      {"night, a star born every frame", 23, 60},
      {"dawn, a star gone every frame", 7, 30},
      {"morning, looking into the sun's lens flare", 9, 30, true},
  };
  constexpr int32_t kCounted = 100;
  constexpr size_t kWindows = std::size(windows);
  struct Result {
    int32_t start = -1, stop = -1;
    int64_t blocks = 0, otherBlocks = 0;
    std::string sites;
    bool flareShown = false;  // the sun's textured flare drew at the end
  };
  std::array<Result, kWindows> results;

  const std::string samples = std::string(ENGINE_SOURCE_DIR) + "/samples/";
  InFolder in(samples);
  app::StartupOptions options;
  options.gameFolder = samples;
  // A few frames to spare for each window: the clock is set on a frame of
  // its own.
  options.quitAfterFrames = 0;
  for (const Window& w : windows) options.quitAfterFrames += w.warmUp + kCounted + 8;
  // The camera the program draws with (the project's main camera) is held
  // where it stands: the map's start flies it over the map, and its own
  // motion follows the ground; here it looks toward the sun instead of at
  // its target.
  auto lookIntoTheSun = [](TXProject& project) {
    TKRTCamera* camera = project.Viewer().Camera();
    const TXEnvironment* environment = project.Environment();
    if (!camera || !environment) return;
    camera->SetTargetObject(nullptr);
    camera->PointTo(environment->SunPosition(), {0, 1, 0, 0});
  };
  auto flareShown = [](TXProject& project) {
    const TXEnvironment* environment = project.Environment();
    const TKRTTextureLensFlare* flare = environment ? environment->TexturedLensFlare() : nullptr;
    return flare && flare->Visible() && flare->InView() && flare->CurrentSize() > 0;
  };
  options.OnFirstPaint = [&](TXProject& project) {
    // The fade around the sample's solid makes a life colour for each flag
    // it comes near and frees it when the flag has faded back: events of
    // the scene's motion, like a unit that is born, not a frame's cost.
    if (TKRTBaseSceneObject* solid = project.Scene().ObjectRoot().FindChild("Octahedron", false);
        solid && solid->HasEffects())
      for (int i = 0; i < solid->GetEffects().Count(); ++i)
        if (auto* fade = dynamic_cast<TXAlphaFadeAroundEffect*>(solid->GetEffects().GetEffect(i))) fade->Enable = false;
    if (TXCameraTrackList* tracks = project.CameraTrackList()) tracks->ClearTracks();
    // The sample's scenario logs its second action twenty game seconds on:
    // an event of the story, not a frame's cost.
    project.Players().ScenarioList().Clear();
    if (auto* cameras = dynamic_cast<TXCameraList*>(project.CameraList())) cameras->Camera()->EnableProgress = false;
    TKRTCadencer& cadencer = project.Cadencer();
    cadencer.FPS = 30;
    // At the end of each frame step: the frames drawn so far decide.
    cadencer.OnProgressEnd = [&, end = cadencer.OnProgressEnd, w = size_t(0), begun = int32_t(-1)](
                                 TObject* sender, double dt, double nt) mutable {
      end(sender, dt, nt);
      if (w >= kWindows) return;
      const int32_t frames = project.Viewer().FrameCount();
      Result& result = results[w];
      if (begun < 0) {
        begun = frames;
        if (windows[w].hour >= 0) project.DateTimeManager()->SetHour(uint16_t(windows[w].hour));
      } else if (result.start < 0 && frames < begun + windows[w].warmUp) {
        if (windows[w].intoTheSun) lookIntoTheSun(project);
      } else if (result.start < 0) {
        result.start = frames;
        StartCounting();
      } else if (result.start >= 0 && frames >= result.start + kCounted) {
        gCounting = false;
        result.stop = frames;
        result.blocks = gProgramBlocks.load();
        result.otherBlocks = gOtherBlocks.load();
        if (result.blocks > 0) result.sites = SitesText();
        result.flareShown = flareShown(project);
        ++w;
        begun = -1;
      }
    };
  };
  testing::internal::CaptureStdout();
  const int code = app::RunProject(options);
  gCounting = false;
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0) << out;
  for (size_t i = 0; i < kWindows; ++i) {
    SCOPED_TRACE(windows[i].name);
    const Result& result = results[i];
    ASSERT_GE(result.start, 0) << out;
    ASSERT_GE(result.stop, result.start + kCounted) << out;
    if (windows[i].intoTheSun) {
      EXPECT_TRUE(result.flareShown) << "the sun's lens flare is drawn";
    }
    EXPECT_EQ(result.blocks, 0) << "over " << result.stop - result.start << " frames (" << result.otherBlocks
                                << " blocks of the driver and other libraries)\n"
                                << result.sites;
  }
}
