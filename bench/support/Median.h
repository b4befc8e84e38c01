#pragma once

// The one median of the benchmarks: every row compares the middle runs of
// both sides, what a user typically waits, where the shortest run would show
// only a lucky one.
#include <algorithm>
#include <vector>

namespace benchsupport {

// The middle of `times` (the mean of the two middle ones for an even count).
inline double Median(std::vector<double> times)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

}  // namespace benchsupport
