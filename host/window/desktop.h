// The desktop program: one GTK window with a web view showing the interface, the command
// bridge between the page and the engine, and the desktop's own facilities (single instance,
// deep links, opening links and files, relaunching, dialogs, saving files, the menu).
//
// No GTK or WebKit types here: host/lib includes this header.
#ifndef ORVANE_HOST_WINDOW_DESKTOP_H_
#define ORVANE_HOST_WINDOW_DESKTOP_H_

#include <string>
#include <vector>

#include "host/lib/app_config.h"

namespace orvane {

// Runs the desktop program until its window is closed; returns the process exit code.
//
// `args` are the program's arguments after its name, as given (relaunching repeats them):
// `orvane:` deep links, `--data-dir DIR` (already reflected in `env`) and the test hook
// `--test-output DIR` (or ORVANE_TEST_OUTPUT; see desktop.cc). When another Orvane is already
// running in the session, its window is brought forward, the deep links are handed to it, and
// this call returns 0 without opening any database or window.
//
// Failures print "error while running Orvane: <reason>" on stderr and return non-zero.
// REQUIRES: the process's main thread; called once.
int RunDesktop(std::vector<std::string> args, const DataDirEnv& env);

}  // namespace orvane

#endif  // ORVANE_HOST_WINDOW_DESKTOP_H_
