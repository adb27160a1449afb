#pragma once
// The figures of one measurement over the rounds of a benchmark, and their
// median (NAN while there are none).
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::bench {

struct Messreihe {
    std::vector<double> werte;
    double median() const {
        if (werte.empty())
            return NAN;
        std::vector<double> w = werte;
        std::sort(w.begin(), w.end());
        return w[w.size() / 2];
    }
};

}  // namespace velmor::bench
