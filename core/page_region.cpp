#include "core/page_region.h"

#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace mandel16 {
namespace {

constexpr std::align_val_t plain_alignment{PageRegion::alignment};

#ifdef __linux__
// The bytes mapped for a region of `bytes` on large pages: whole large pages,
// but for a last part too short to pay for one, which stays on small pages.
std::size_t length_on_large_pages(std::size_t bytes) {
  const std::size_t last_part = bytes % PageRegion::large_page;
  if (last_part >= PageRegion::least_on_large_pages) return round_up(bytes, PageRegion::large_page);
  // Cut at the system's own small page size, which need not be the usual one.
  return round_up(bytes, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
}

// `length` bytes, zeroed, mapped from a large page's boundary on; none when
// the system maps none.
std::byte* map_from_large_page_boundary(std::size_t length) {
  // Mapped a large page longer, then cut to the first boundary in it.
  const std::size_t spread = length + PageRegion::large_page;
  void* const mapped =
      mmap(nullptr, spread, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = round_up(start, PageRegion::large_page);
  const std::size_t head = aligned - start;
  if (head > 0) munmap(mapped, head);
  munmap(reinterpret_cast<void*>(aligned + length), PageRegion::large_page - head);
  return reinterpret_cast<std::byte*>(aligned);
}
#endif

}  // namespace

PageRegion::PageRegion(std::size_t bytes) : size_(bytes) {
#ifdef __linux__
  if (bytes >= least_on_large_pages) {
    const std::size_t length = length_on_large_pages(bytes);
    if ((data_ = map_from_large_page_boundary(length))) {
      mapped_ = length;
      // Where the system will not, the mapping stays on small pages, zeroed
      // all the same.
      on_large_pages_ = madvise(data_, length, MADV_HUGEPAGE) == 0;
      // Each large page mapped now, by the touch of a byte: threads that
      // touch one still unmapped at the same time would each clear a large
      // page, all of them but one for nothing.
      if (on_large_pages_)
        for (std::size_t page = 0; page + large_page <= length; page += large_page)
          *static_cast<volatile std::byte*>(data_ + page) = std::byte{0};
      return;
    }
  }
#endif
  if (bytes == 0) return;
  data_ = static_cast<std::byte*>(::operator new(bytes, plain_alignment));
  std::memset(data_, 0, bytes);
}

PageRegion::~PageRegion() {
#ifdef __linux__
  if (mapped_ > 0) {
    munmap(data_, mapped_);
    return;
  }
#endif
  if (data_) ::operator delete(data_, plain_alignment);
}

}  // namespace mandel16
