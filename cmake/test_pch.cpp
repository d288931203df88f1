// The source of corvella_test_pch, the target that compiles the test code's precompiled
// header once (cmake/corvella.cmake); it has nothing of its own.
