// The figures the benchmarks print of their alternating rounds: the median,
// and the range with each side's best round. 0 for no rounds.
#pragma once

#include <algorithm>
#include <vector>

namespace lqbench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The rounds of one figure.
struct Spread {
    std::vector<double> v;
    void Add(double x) { v.push_back(x); }
    double Median() const { return lqbench::Median(v); }
    double Min() const { return lqbench::Min(v); }
    double Max() const { return lqbench::Max(v); }
};

}  // namespace lqbench
