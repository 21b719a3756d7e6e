// The engine program: the start of the engine with the shell's windows and
// checks that stand (the update check, the intro videos, the hardware check,
// the splash and the configuration dialog). They are installed here, in the
// program, so that the other programs that link the app library (the tests,
// the map makers) link none of the video and network libraries they need.
// Stop signals are watched from the start, before any thread is made; then
// the command line decides.
#include <cstdio>
#include <memory>

#include "app/configview.h"
#include "app/hardwareinfo.h"
#include "app/introvideos.h"
#include "app/scripttools/profiler.h"
#include "app/scripttools/scriptconsole.h"
#include "app/scripttools/scriptdebugger.h"
#include "app/scripttools/scriptfields.h"
#include "app/splash.h"
#include "app/startup.h"
#include "app/updatecheck.h"
#include "platform/heap.h"
#include "platform/imguidialogs.h"
#include "platform/imguihost.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "script/codegen/faults.h"

using namespace engine;
using namespace engine::app;

int main(int argc, char** argv) {
  // Every floating-point exception masked and rounding to nearest, for the
  // engine's code, the scripts' and the libraries it loads alike, until the
  // program ends.
  platform::TFloatControlScope floatControl;
  platform::KeepFreedMemoryForReuse();
  // A launcher that started this program hears from it how far it got.
  platform::OpenNoticeChannel();
  // A stop signal also stops the script that runs now, and every one after
  // it: the frame under way, or the load, then ends soon whatever a script
  // does.
  platform::TStopSignalWatch stopSignals(&StopAllScriptRuns);
  StartupOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "%s (ulmar_kqt --help shows the usage)\n", error.c_str());
    return kExitBadUsage;
  }
  if (options.showHelp) {
    std::printf("%s", UsageText().c_str());
    return kExitOk;
  }
  // The shell's parts that stand; the others keep their stand-ins.
  options.roles.HardwareInfo = [] { return std::make_unique<TXHardwareInfo>(); };
  options.roles.SplashWindow = [] { return std::make_unique<TFormHelloScreen>(); };
  options.roles.UpdateCheck = [] { return std::make_unique<TXUpdateCheck>(); };
  // The intro videos play where someone watches: not in runs that close
  // themselves after some frames, nor without a screen.
  options.roles.IntroVideos = [quitAfterFrames = options.quitAfterFrames]() -> std::unique_ptr<IXIntroVideos> {
    if (quitAfterFrames > 0 || !platform::TImGuiHost::ReachesUser()) return nullptr;
    return std::make_unique<TIntroVideoForm>();
  };
  // The configuration dialog; a run that nobody can answer (it closes
  // itself after some frames, or draws off screen) takes the profile shown
  // and applies, so that it reaches the game.
  const int32_t quitAfterFrames = options.quitAfterFrames;
  options.roles.ConfigDialog = [quitAfterFrames] {
    const int32_t unattended = quitAfterFrames > 0 ? quitAfterFrames : platform::TImGuiHost::ReachesUser() ? 0 : 1;
    return std::make_unique<TConfigDialogView>(unattended);
  };
  // Message and input boxes are drawn with ImGui.
  platform::TImGuiMessageService messages;
  platform::TMessageService* previous = platform::SetMessageService(&messages);
  // Debug-compiled scripts stop in the script debugger.
  RegisterScriptDebugger();
  const int code = RunEngine(options);
  UnregisterScriptDebugger();
  FreeScriptEvaluateForm();
  FreeScriptFieldsForm();
  FreeProfilerManager();
  platform::SetMessageService(previous);
  return code;
}
