#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace mandel16 {

// Zeroed memory in one piece for large buffers that are made afresh and
// touched at once (a scan's batches and cells, the screen's pixels). Every
// small page a buffer touches first costs a page fault; where the system maps
// large pages on request (Linux), a region large enough to pay for them lies
// on them, mapped in as it is made (a fault for each large page, on the
// thread that makes it): whole large pages, but for a last part too short to
// pay for one, which stays on small pages. Smaller regions, and every region
// on other systems or where the system maps none, take plain memory from
// operator new. The region gives its memory back when it goes.
class PageRegion {
 public:
  // The large pages a region lies on.
  static constexpr std::size_t large_page = std::size_t{2} << 20;
  // Regions of at least this many bytes go on large pages where they can:
  // mapping a large page costs well under what faulting this many bytes in
  // small pages does; much smaller regions would leave most of it unused for
  // little.
  static constexpr std::size_t least_on_large_pages = std::size_t{256} << 10;
  // What data() is aligned on at least: a small page.
  static constexpr std::size_t alignment = 4096;

  // `bytes` bytes, zeroed; throws std::bad_alloc when there is no memory.
  explicit PageRegion(std::size_t bytes);
  ~PageRegion();
  PageRegion(const PageRegion&) = delete;
  PageRegion& operator=(const PageRegion&) = delete;

  std::byte* data() const { return data_; }
  // The bytes asked for.
  std::size_t size() const { return size_; }
  // Whether the region lies on large pages, as far as the system has said
  // yes: it may still map small ones where it has no large page free.
  bool on_large_pages() const { return on_large_pages_; }

 private:
  std::byte* data_ = nullptr;
  std::size_t size_;
  // The bytes of a mapping, made only where large pages can be had; none for
  // plain memory.
  [[maybe_unused]] std::size_t mapped_ = 0;
  bool on_large_pages_ = false;
};

// `bytes` rounded up to a whole number of `unit`s.
constexpr std::size_t round_up(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

// The places of arrays laid out one after another in a region, each aligned
// for its type and on `alignment` (at most PageRegion::alignment).
class RegionLayout {
 public:
  explicit RegionLayout(std::size_t alignment) : alignment_(alignment) {}

  // Room for `count` objects of type T after those placed so far: the
  // offset of the first.
  template <class T>
  std::size_t place(std::size_t count) {
    const std::size_t align = alignof(T) > alignment_ ? alignof(T) : alignment_;
    const std::size_t offset = round_up(size_, align);
    size_ = offset + count * sizeof(T);
    return offset;
  }
  // The bytes of every array placed so far.
  std::size_t size() const { return size_; }

 private:
  std::size_t alignment_;
  std::size_t size_ = 0;
};

// `count` objects of type T made in `region` from byte `offset` on, as
// value-initialised as a std::vector's; the place must have come from a
// RegionLayout of at most the region's size. They are never destroyed, which
// their type must allow.
template <class T>
std::span<T> make_array(const PageRegion& region, std::size_t offset, std::size_t count) {
  static_assert(std::is_trivially_destructible_v<T>);
  T* const first = reinterpret_cast<T*>(region.data() + offset);
  std::uninitialized_value_construct_n(first, count);
  return {std::launder(first), count};
}

}  // namespace mandel16
