#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/window_icon.h"

namespace mandel16 {
namespace {

// The icon shows the real axis from -2 to 1 and the imaginary axis from -1.5
// to 1.5 inside a light-cyan frame.
TEST(WindowIcon, FramedPictureOfTheWholeSet) {
  struct Case {
    int size;
    int frame;
  };
  for (const Case c : {Case{32, 1}, Case{48, 1}, Case{64, 2}, Case{128, 4}}) {
    const std::vector<std::uint8_t> icon = icon_palette_indices(c.size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(c.size) * c.size);
    const auto at = [&](int x, int y) { return icon[static_cast<std::size_t>(y) * c.size + x]; };
    for (int i = 0; i < c.size; ++i) {
      EXPECT_EQ(at(i, c.frame - 1), 11) << c.size << " top edge " << i;
      EXPECT_EQ(at(c.frame - 1, i), 11) << c.size << " left edge " << i;
      EXPECT_EQ(at(i, c.size - c.frame), 11) << c.size << " bottom edge " << i;
      EXPECT_EQ(at(c.size - c.frame, i), 11) << c.size << " right edge " << i;
    }
    // The corner -2 + 1.5i escapes at the first step: the first band's magenta.
    EXPECT_EQ(at(c.frame, c.frame), 5) << c.size;
    // Near -0.5, inside the main cardioid, the limit is reached: black.
    EXPECT_EQ(at(c.size / 2, c.size / 2), 0) << c.size;
    for (const std::uint8_t index : icon) EXPECT_LT(index, 16);
  }
}

}  // namespace
}  // namespace mandel16
