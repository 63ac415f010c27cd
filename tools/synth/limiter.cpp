#include "limiter.h"
#include "dsp.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace vorn_synth {

namespace {

constexpr int Phases = 4; // oversampling
constexpr int Taps = 16;  // per phase

// Windowed-sinc interpolator: the points 1/4, 2/4 and 3/4 of the way to the next sample.
struct Interpolator {
    double weight[Phases][Taps];
    Interpolator()
    {
        for (int p = 1; p < Phases; ++p)
            for (int t = 0; t < Taps; ++t) {
                const double x = double(t - Taps / 2 + 1) - double(p) / Phases; // from the point
                const double sinc = std::sin(Pi * x) / (Pi * x);
                const double w = 0.42 + 0.5 * std::cos(Pi * x / (Taps / 2)) + 0.08 * std::cos(2 * Pi * x / (Taps / 2));
                weight[p][t] = sinc * w;
            }
    }
};

} // namespace

void limitTruePeak(std::vector<float>& stereo, double ceiling, double rate, bool loop)
{
    const long n = long(stereo.size() / 2);
    if (n == 0) return;
    static const Interpolator interp;
    // Each channel with the neighbours the interpolator reaches past either end.
    const long margin = Taps;
    std::vector<double> padded[2];
    for (int c = 0; c < 2; ++c) {
        padded[c].resize(size_t(n + 2 * margin));
        for (long i = -margin; i < n + margin; ++i) {
            const long k = loop ? ((i % n) + n) % n : i;
            padded[c][size_t(i + margin)] = k < 0 || k >= n ? 0.0 : stereo[size_t(k) * 2 + size_t(c)];
        }
    }
    // The gain each sample needs on its own.
    std::vector<double> need(size_t(n), 1.0);
    for (long i = 0; i < n; ++i) {
        double peak = 0;
        for (int c = 0; c < 2; ++c) {
            const double* x = &padded[c][size_t(i + margin - Taps / 2 + 1)];
            peak = std::max(peak, std::fabs(x[Taps / 2 - 1]));
            for (int p = 1; p < Phases; ++p) {
                double v = 0;
                for (int t = 0; t < Taps; ++t) v += interp.weight[p][t] * x[t];
                peak = std::max(peak, std::fabs(v));
            }
        }
        if (peak > ceiling) need[size_t(i)] = ceiling / peak;
    }
    auto needAt = [&](long i) {
        if (loop) return need[size_t(((i % n) + n) % n)];
        return i < 0 || i >= n ? 1.0 : need[size_t(i)];
    };
    // The lowest need within `hold` either side, then averaged over the same span: every
    // average covers only minima that include the sample, so no sample gets more than it may.
    const long hold = long(0.0015 * rate);
    const long from = -2 * hold, to = n + 2 * hold;
    std::vector<double> lowest(size_t(to - from));
    std::deque<long> window; // indices whose needs rise from front to back
    for (long i = from - hold; i < to + hold; ++i) {
        while (!window.empty() && needAt(window.back()) >= needAt(i)) window.pop_back();
        window.push_back(i);
        if (i < from + hold) continue;
        const long j = i - hold; // the window round j is complete
        while (window.front() < j - hold) window.pop_front();
        lowest[size_t(j - from)] = needAt(window.front());
    }
    std::vector<double> gain(static_cast<size_t>(n));
    double sum = 0;
    const long span = 2 * hold + 1;
    for (long j = -hold; j <= hold; ++j) sum += lowest[size_t(j - from)];
    for (long i = 0; i < n; ++i) {
        gain[size_t(i)] = sum / double(span);
        sum += lowest[size_t(i + hold + 1 - from)] - lowest[size_t(i - hold - from)];
    }
    // Release: the gain climbs back over about 80 ms; it may only stay lower than allowed.
    // A loop goes round twice so its start follows on from its end.
    const double back = std::exp(-1.0 / (0.08 * rate));
    double g = 1;
    for (int lap = 0; lap < (loop ? 2 : 1); ++lap)
        for (long i = 0; i < n; ++i) {
            g = std::min(gain[size_t(i)], 1 - (1 - g) * back);
            if (lap == (loop ? 1 : 0)) gain[size_t(i)] = g;
        }
    for (long i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c) stereo[size_t(i) * 2 + size_t(c)] *= float(gain[size_t(i)]);
}

} // namespace vorn_synth
