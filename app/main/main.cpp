// The engine program.
#include "app/startup.h"

int main(int argc, char** argv) { return engine::app::EngineMain(argc, argv); }
