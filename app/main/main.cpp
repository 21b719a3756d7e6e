// The engine program.
#include "app/startup.h"

int main(int argc, char** argv) { return engine::app::RunEngine(engine::app::ParseCommandLine(argc, argv)); }
