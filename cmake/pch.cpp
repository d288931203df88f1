// The one source of the targets that compile the precompiled headers (cmake/corvella.cmake);
// it has nothing of its own.
