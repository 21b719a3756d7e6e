// The GUI's classes made known to the rest of the program: called once at
// program start, before the project is made.
#pragma once

namespace engine {

// The project's "TXGuiResources" (the button definitions the resource
// configuration loads), and the GUI control classes that layer files and
// scripts create by name in every scene (TXButton, the scroll bars, the
// edit control, ...). A second call does nothing.
void RegisterGuiClasses();

}  // namespace engine
