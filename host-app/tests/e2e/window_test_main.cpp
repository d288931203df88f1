// Entry of the tests that open real windows: they need a display (run under xvfb-run).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run these tests under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
