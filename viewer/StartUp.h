#pragma once
// The program's main routine: registers the picture formats, chooses and runs the role, and
// unregisters the formats whatever happens. GUI thread (the thread of main).

#include <functional>

// Returns the exit status: 0 when the role ended normally, 1 after an error box of the viewer or
// the command line or an escaped exception, the editor's own status after it (its user answered
// its boxes), 2 when the role is not built into the program.
int RunProgram(int argc, char** argv);

// Runs the role that the program file and the command line (SetCommandLineParams) choose, every
// message box passing the roles' hook, and returns the exit status. Needs the application object
// and the picture formats, which StartUp (run inside the same guard) may register.
int RunRoles(const std::function<void()>& StartUp = {});
