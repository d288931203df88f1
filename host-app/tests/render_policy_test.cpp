/*
 * Checks which OpenGL renderer names count as CPU rasterisers and the compositing choice that
 * follows: Off for such renderers and when the display offers no renderer at all, ShellDefault for
 * every other name. The table mixes plain software renderers, hardware drivers, and layers such as
 * zink and virgl whose names wrap another renderer's name.
 */
#include "corvella/host/shell/render_policy.h"

#include <gtest/gtest.h>

namespace corvella::host {
namespace {

struct RendererCase {
  const char* renderer;
  bool software;
};

// zink over llvmpipe counts as software because it runs on the CPU renderer it names; virgl over a
// hardware driver does not.
constexpr RendererCase kRenderers[] = {
    {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
    {"softpipe", true},
    {"Software Rasterizer", true},
    {"SWR (LLVM 11.0.1, 256 bits)", true},
    {"Google SwiftShader", true},
    {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
    {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
    {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
    {"virgl (Mesa Intel(R) Xe Graphics (TGL GT2))", false},
    {"Mali-G52 (Panfrost)", false},
    // A name that merely contains a rasteriser's letters is not one.
    {"Answr Graphics", false},
};

TEST(Compositing, IsOffOnlyForRasterisersThatRunOnTheCpu) {
  for (const RendererCase& c : kRenderers) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(is_software_renderer(c.renderer), c.software);
    // For every named renderer the compositing choice follows is_software_renderer exactly.
    EXPECT_EQ(compositing_for(c.renderer),
              c.software ? Compositing::Off : Compositing::ShellDefault);
  }
}

TEST(Compositing, IsOffWhenTheDisplayOffersNoOpenGl) {
  EXPECT_EQ(compositing_for(std::nullopt), Compositing::Off);
}

} // namespace
} // namespace corvella::host
