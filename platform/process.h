// Starting other programs: no shell in between, so nothing in a program
// name or its arguments is expanded, split or run as a command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

// A parameter text split into arguments: blanks (spaces, tabs) separate
// them, double quotes group blanks into one argument and are dropped; ""
// gives an empty argument. Nothing else is special.
std::vector<std::string> SplitParameters(std::string_view text);

// Starts program with the arguments (argv[0] is program) and the same
// environment, without waiting for it. A program name without '/' is
// looked up on the search path. The child starts with no signal blocked
// (the engine blocks its stop signals in every thread). False, with the
// reason in error, when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* error);

// The program file that name gives inside folder, for programs that data or
// scripts name: name is taken relative to folder (its case found as
// ResolvePath finds it) unless it is absolute; with every link followed it
// must be an executable regular file strictly inside folder. Gives that real
// path, or '' with the reason in error.
std::string ProgramFileInside(const std::string& folder, const std::string& name, std::string* error);

// The running program's own file ('' when the system does not say).
std::string OwnProgramFile();

}  // namespace engine::platform
