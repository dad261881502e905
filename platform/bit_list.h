#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::detail {

// A bit per entry of a list the scene manager walks each frame, so a walk touches only the
// entries whose bit is set.
class BitList {
  public:
    bool test(std::size_t i) const { return i / 64 < words_.size() && ((words_[i / 64] >> (i % 64)) & 1); }
    void set(std::size_t i, bool on) {
        if (i / 64 >= words_.size()) Grow(i);
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if (on)
            words_[i / 64] |= bit;
        else
            words_[i / 64] &= ~bit;
    }
    // Gives word w and clears it.
    std::uint64_t take(std::size_t w) { return w < words_.size() ? std::exchange(words_[w], 0) : 0; }
    // Keeps the first n bits.
    void resize(std::size_t n) {
        words_.resize((n + 63) / 64, 0);
        if (n % 64) words_.back() &= (std::uint64_t{1} << (n % 64)) - 1;
    }
    std::uint64_t word(std::size_t w) const { return w < words_.size() ? words_[w] : 0; }

  private:
    void Grow(std::size_t i) { words_.resize(i / 64 + 1, 0); }
    std::vector<std::uint64_t> words_;
};

// Calls fn(i) for each i below n whose bit in word(i / 64) is set, in order. Each word is read
// again after each call: a call may set or clear the bits of the entries after it, as it could
// change what those entries would do in a plain walk.
template <typename Word, typename F>
void ForEachSetBit(std::size_t n, Word&& word, F&& fn) {
    for (std::size_t w = 0; w * 64 < n; ++w) {
        for (unsigned from = 0; from < 64;) {
            const std::uint64_t bits = word(w) & (~std::uint64_t{0} << from);
            if (!bits) break;
            const auto b = static_cast<unsigned>(std::countr_zero(bits));
            const std::size_t i = w * 64 + b;
            if (i >= n) return;
            from = b + 1;
            fn(i);
        }
    }
}

}  // namespace platform::detail
