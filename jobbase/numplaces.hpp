// Distinct numbers with their places in a list, found in constant time.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv::jobbase {

// Distinct numbers, each with its place (1, 2, ...), found in constant
// expected time: open addressing over a flat table that doubles before it
// is half full.  Numbers compare as reals (a NaN never matches, as in a
// search of the list).
class NumberPlaces {
 public:
  NumberPlaces() = default;
  // Room for n numbers without growing.
  explicit NumberPlaces(std::size_t n) {
    std::size_t size = 64;
    while (size < 2 * n + 2) size *= 2;
    keys_.assign(size, 0.0);
    places_.assign(size, 0);
  }
  // The place of v, 0 when v has none.
  int find(double v) const {
    if (places_.empty()) return 0;
    for (std::size_t k = slot(v);; k = (k + 1) & mask()) {
      if (places_[k] == 0) return 0;
      if (keys_[k] == v) return places_[k];
    }
  }
  void add(double v, int place) {
    if (2 * (used_ + 1) > places_.size()) grow();
    std::size_t k = slot(v);
    while (places_[k] != 0) k = (k + 1) & mask();
    keys_[k] = v;
    places_[k] = place;
    ++used_;
  }

 private:
  std::size_t mask() const { return places_.size() - 1; }
  // A whole number (the usual specification number) takes its own low bits
  // folded with its high ones: consecutive numbers take consecutive slots,
  // and numbers a table size apart do not meet.  The bits of any other real
  // are mixed into every bit before the slot is taken from the low ones.
  std::size_t slot(double v) const {
    if (v >= 0.0 && v < 4.0e15 && v == std::floor(v)) {
      const auto k = static_cast<std::uint64_t>(v);
      return static_cast<std::size_t>(k ^ (k >> std::countr_zero(places_.size()))) & mask();
    }
    std::uint64_t x = std::bit_cast<std::uint64_t>(v);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x) & mask();
  }
  void grow() {
    std::vector<double> keys = std::move(keys_);
    std::vector<int> places = std::move(places_);
    const std::size_t size = places.empty() ? 64 : 2 * places.size();
    keys_.assign(size, 0.0);
    places_.assign(size, 0);
    used_ = 0;
    for (std::size_t k = 0; k < places.size(); ++k)
      if (places[k] != 0) add(keys[k], places[k]);
  }

  std::vector<double> keys_;
  std::vector<int> places_;  // 0: an empty slot
  std::size_t used_ = 0;
};

}  // namespace qv::jobbase
