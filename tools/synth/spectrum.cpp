/*
 * Measures what share of a sound's energy lies in a frequency band. Each channel is cut into
 * windowed frames, each frame is transformed into the power of its bins, and the powers are summed
 * over both channels before a single ratio is taken.
 */
#include "spectrum.h"
#include "dsp.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn_synth {

void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    // Puts the input in bit-reversed order, which the in-place passes below need. j counts up from
    // the top bit down: with n = 8, i = 3 gives j = 6. Testing i < j swaps each pair once, not
    // back again.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * Pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

std::vector<double> powerSpectrum(const std::vector<double>& samples)
{
    std::vector<std::complex<double>> x(samples.begin(), samples.end());
    fft(x);
    // Real input makes the upper half of the spectrum mirror the lower, so N/2 + 1 bins hold it
    // all.
    std::vector<double> power(x.size() / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k) power[k] = std::norm(x[k]);
    return power;
}

double bandEnergyDb(const std::vector<float>& stereo, double rate, double low, double high)
{
    constexpr size_t N = 4096;
    const size_t frames = stereo.size() / 2;
    std::vector<double> window(N);
    for (size_t i = 0; i < N; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * Pi * double(i) / N);
    double band = 0, total = 0;
    std::vector<double> frame(N);
    for (size_t start = 0; start + N <= frames; start += N / 2)
        for (size_t c = 0; c < 2; ++c) {
            for (size_t i = 0; i < N; ++i) frame[i] = window[i] * stereo[(start + i) * 2 + c];
            const std::vector<double> power = powerSpectrum(frame);
            // Starts past bin 0, so a constant offset does not count as energy.
            for (size_t k = 1; k < power.size(); ++k) {
                const double f = double(k) * rate / N;
                total += power[k];
                if (f >= low && f < high) band += power[k];
            }
        }
    // Silence, or a sound shorter than one frame, ends here.
    if (total <= 0) return -300;
    return 10 * std::log10(std::max(band, total * 1e-30) / total);
}

} // namespace vorn_synth
