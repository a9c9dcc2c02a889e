#include "core/page_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace mandel16 {
namespace {

constexpr std::size_t large = PageRegion::large_page;
constexpr std::size_t least = PageRegion::least_on_large_pages;

bool aligned_on(const void* p, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

#ifdef __linux__
bool system_has_large_pages() {
  return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled");
}
#endif

// Sizes on both sides of each of the region's choices: plain memory, a large
// page for a short region, whole large pages, and a last part on small pages
// or rounded up to a large page.
class PageRegionSizes : public testing::TestWithParam<std::size_t> {};

TEST_P(PageRegionSizes, EveryByteIsZeroedAndWritableOnAlignedMemory) {
  const std::size_t bytes = GetParam();
  const PageRegion region(bytes);
  EXPECT_EQ(region.size(), bytes);
  ASSERT_TRUE(region.data() != nullptr || bytes == 0);
  EXPECT_TRUE(aligned_on(region.data(), PageRegion::alignment));
  std::byte* const end = region.data() + bytes;
  EXPECT_TRUE(std::all_of(region.data(), end, [](std::byte b) { return b == std::byte{0}; }));
  // Past a mapping cut too short, the writes fault.
  std::fill(region.data(), end, std::byte{0xa5});
  EXPECT_TRUE(std::all_of(region.data(), end, [](std::byte b) { return b == std::byte{0xa5}; }));
#ifdef __linux__
  // A kernel built without transparent large pages refuses them.
  if (bytes < least || system_has_large_pages()) {
    EXPECT_EQ(region.on_large_pages(), bytes >= least);
  }
  // Mapped from a large page's boundary on, with or without them.
  if (bytes >= least) {
    EXPECT_TRUE(aligned_on(region.data(), large));
  }
#else
  EXPECT_FALSE(region.on_large_pages());
#endif
}

INSTANTIATE_TEST_SUITE_P(PageRegion, PageRegionSizes,
                         testing::Values(0, 1, 4097, least - 1, least, large - 1, large, large + 1,
                                         large + least - 1, large + least, 3 * large + 5));

TEST(PageRegion, RegionsComeAndGoWithoutTouchingEachOther) {
  // Each region made, filled and given back while the one before still
  // holds its bytes: a mapping cut or given back wrong would take the
  // other's pages.
  const PageRegion first(large + least);
  std::fill(first.data(), first.data() + first.size(), std::byte{1});
  for (int round = 0; round < 3; ++round) {
    const PageRegion next(large + 1);
    std::fill(next.data(), next.data() + next.size(), std::byte{2});
  }
  EXPECT_TRUE(std::all_of(first.data(), first.data() + first.size(),
                          [](std::byte b) { return b == std::byte{1}; }));
}

struct Counted {
  int count = 7;
  int unset;  // value-initialised: zero
};

TEST(RegionLayout, ArraysLieApartEachOnItsAlignment) {
  RegionLayout layout(64);
  const std::size_t chars = layout.place<char>(3);
  const std::size_t doubles = layout.place<double>(2);
  const std::size_t more_chars = layout.place<char>(1);
  EXPECT_EQ(chars, 0u);
  EXPECT_EQ(doubles, 64u);
  EXPECT_EQ(more_chars, 128u);
  EXPECT_EQ(layout.size(), 129u);
}

TEST(RegionLayout, ArraysAreMadeValueInitialised) {
  RegionLayout layout(64);
  const std::size_t ints = layout.place<int>(5);
  const std::size_t counted = layout.place<Counted>(300);
  const PageRegion region(layout.size());
  // Whatever the bytes hold, the arrays are made as a std::vector makes its
  // elements.
  std::fill(region.data(), region.data() + region.size(), std::byte{0xff});
  const std::span<int> a = make_array<int>(region, ints, 5);
  const std::span<Counted> b = make_array<Counted>(region, counted, 300);
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](int v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(b.begin(), b.end(),
                          [](const Counted& c) { return c.count == 7 && c.unset == 0; }));
  EXPECT_EQ(reinterpret_cast<std::byte*>(b.data()), region.data() + counted);
}

}  // namespace
}  // namespace mandel16
