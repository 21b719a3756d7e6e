// The launcher program. It takes no arguments and passes none on.
#include "launcher/launcher.h"
#include "platform/process.h"

int main() { return engine::launcher::RunLauncher(engine::platform::OwnProgramFile()); }
