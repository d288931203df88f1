// Folder startup/: the program's start-up: the claim on the catalog (one show per catalog), the
// shared state with the audio thread already running, what the catalog keeps across runs, the
// fatal error that ends a start that cannot go on, and this routine, which assembles the GTK shell
// and runs it. The top layer.
//
// The program's one start-up routine: claims the catalog, builds the host's shared state, reads
// what the catalog keeps across runs, assembles the shell and runs its loop on the calling (main)
// thread.
#pragma once

namespace corvella::host {

// Never returns: when the application quits the catalog is checkpointed and the process ends from
// within, without running the shared state's destructors; a fatal start-up error ends it with
// status 101, and another copy running on the catalog ends it as catalog_claim.h says.
[[noreturn]] void run();

} // namespace corvella::host
