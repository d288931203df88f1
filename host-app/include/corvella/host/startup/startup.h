// Folder startup/: the program's start-up: the shared state with the audio thread already running,
// what the catalog keeps across runs, the fatal error that ends a start that cannot go on, and this
// routine, which assembles the GTK shell and runs it. The top layer.
//
// The program's one start-up routine: builds the host's shared state, reads what the catalog
// keeps across runs, assembles the shell and runs its loop on the calling (main) thread.
#pragma once

namespace corvella::host {

// Never returns: when the application quits the process ends from within, without running the
// shared state's destructors; a fatal start-up error ends it with status 101.
[[noreturn]] void run();

} // namespace corvella::host
