#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/exec_memory.h"
#include "platform/paths.h"

namespace fs = std::filesystem;
using namespace engine::platform;

namespace {

extern "C" int HostSubtract(int a, int b) { return a - b; }

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/enginetestXXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

// Generated code loads two arguments into registers and calls a host
// function with the System V convention, on a 16-byte aligned stack.
TEST(ExecutableMemory, GeneratedCodeCallsHostFunction) {
  ExecutableMemory mem(64);
  uint8_t* p = mem.WritableData();
  ASSERT_NE(p, nullptr);
  auto target = reinterpret_cast<uint64_t>(&HostSubtract);
  const uint8_t code[] = {
      0x48, 0x83, 0xEC, 0x08,                    // sub rsp, 8     (align)
      0xBF, 0x32, 0,    0,    0,                 // mov edi, 50    (a)
      0xBE, 0x07, 0,    0,    0,                 // mov esi, 7     (b)
      0x48, 0xB8, 0,    0,    0, 0, 0, 0, 0, 0,  // mov rax, HostSubtract
      0xFF, 0xD0,                                // call rax
      0x48, 0x83, 0xC4, 0x08,                    // add rsp, 8
      0xC3,                                      // ret
  };
  std::memcpy(p, code, sizeof code);
  std::memcpy(p + 16, &target, 8);
  mem.Seal();
  EXPECT_EQ(mem.WritableData(), nullptr);
  auto fn = reinterpret_cast<int (*)()>(const_cast<uint8_t*>(mem.Data()));
  EXPECT_EQ(fn(), 43);
  EXPECT_TRUE(mem.Contains(mem.Data() + 3));
}

TEST(Paths, WindowsNamesResolveCaseInsensitively) {
  TempDir dir;
  fs::create_directories(dir.path / "Data" / "Models");
  std::ofstream(dir.path / "Data" / "Models" / "Hero.MD2") << "x";
  std::string base = dir.path.string();
  EXPECT_EQ(ResolvePath(base + "\\data\\models\\hero.md2"), base + "/Data/Models/Hero.MD2");
  EXPECT_EQ(ResolvePath(base + "/Data/Models/Hero.MD2"), base + "/Data/Models/Hero.MD2");
  // A new file under an existing folder of another case lands in that folder.
  EXPECT_EQ(ResolvePath(base + "\\DATA\\new\\x.txt"), base + "/Data/new/x.txt");
  EXPECT_EQ(SlashPath("a\\\\b//c\\"), "a/b/c/");
}

TEST(Paths, ProgramFolderIsTheTestBinaryFolder) {
  std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(IsDirectory(folder));
}

// A real OpenGL context on Mesa through SDL's offscreen driver: clear to a
// colour and read the pixel back.
TEST(OpenGL, OffscreenContextClearsAndReadsBack) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("gl", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  ASSERT_NE(ctx, nullptr) << SDL_GetError();
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  uint8_t px[4] = {};
  glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(px[2], 0);
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(w);
  SDL_Quit();
}
