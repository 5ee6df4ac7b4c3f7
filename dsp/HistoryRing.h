#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vh
{

// The newest `capacity` values of a stream: each push overwrites the oldest value. Reads run from
// the oldest (index 0) to the newest (capacity - 1). Scrolling displays keep their history in
// one; an analysis keeps its sliding frame of recent samples in one.
//
// The constructor and resize() allocate: call them while nothing reads or pushes. push(), the
// reads and clear() never allocate and take no lock. Not shared between threads: one owner
// pushes and reads (a display's timer, an analysis thread, or the audio thread).
template <typename T>
class HistoryRing
{
public:
    HistoryRing() = default;
    explicit HistoryRing (int capacity, T initial = T()) { resize (capacity, initial); }

    // Every slot holds `initial`; the next push goes to slot 0.
    void resize (int capacity, T initial = T())
    {
        values.assign ((std::size_t) std::max (0, capacity), initial);
        position = 0;
    }

    void clear (T value = T()) noexcept
    {
        std::fill (values.begin(), values.end(), value);
        position = 0;
    }

    void push (T value) noexcept
    {
        if (values.empty())
            return;
        values[(std::size_t) position] = value;
        if (++position == capacity())
            position = 0;
    }

    int capacity() const noexcept { return (int) values.size(); }

    // The slot the next push overwrites, which holds the oldest value.
    int writePosition() const noexcept { return position; }

    // The i-th value from the oldest; i in 0 .. capacity - 1 (so never on an empty ring).
    const T& operator[] (int i) const noexcept
    {
        int p = position + i;
        if (p >= capacity())
            p -= capacity();
        return values[(std::size_t) p];
    }

    // The value pushed last (the initial value before any push); not on an empty ring.
    const T& newest() const noexcept { return (*this)[capacity() - 1]; }

    // Every value in slot order, not time order: for scans where the order does not matter.
    auto begin() const noexcept { return values.cbegin(); }
    auto end() const noexcept { return values.cend(); }

    // All values, oldest first, into dest (room for capacity() values), in two runs.
    void copyOldestFirst (T* dest) const noexcept
    {
        const auto split = values.begin() + position;
        std::copy (values.begin(), split, std::copy (split, values.end(), dest));
    }

private:
    std::vector<T> values;
    int position = 0;
};

} // namespace vh
