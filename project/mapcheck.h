// Whether a file would load as a map, asked before the load: what the
// program tells its user when a map it was told to start with cannot be.
#pragma once

#include <string>

namespace engine {

// "" when the file's head and the frame of its game map are sound (the
// sections themselves are read by the load), else why not, in words that
// follow "The map file ...": "it is missing", "it is not a map file", "it
// ends inside its players section". Nothing of a project changes.
std::string MapFileProblem(const std::string& fileName);

}  // namespace engine
