// File names as the engine's data writes them ("data\Models\Hero.md2") mapped
// onto the Linux file system: backslashes become '/', and a name that does
// not exist as written is looked up case-insensitively, one folder level at
// a time.
#pragma once

#include <string>
#include <string_view>

namespace engine::platform {

// The folder of the running program, with a trailing '/'.
std::string ProgramFolder();
// Makes ProgramFolder give folder (a '/' is appended when missing); an empty
// folder restores the real one. Tests run the engine in temporary folders.
void SetProgramFolder(const std::string& folder);

// Backslashes to '/', doubled separators made single (a leading "//" is kept
// single too). Does not touch the disk.
std::string SlashPath(std::string_view name);

// The on-disk path for name: the exact path when it exists, else the path
// whose components match name's ignoring ASCII case. When nothing matches,
// the existing prefix is resolved and the rest kept as written, so a file
// can be created under a folder that exists with another case.
std::string ResolvePath(std::string_view name);

// True when path names an existing directory / regular file.
bool IsDirectory(const std::string& path);
bool IsFile(const std::string& path);

}  // namespace engine::platform
