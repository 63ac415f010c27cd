#include "oscillator.h"
#include "dsp.h"

#include <algorithm>
#include <cmath>

namespace vorn_synth {

namespace {

constexpr int TableSize = 4096;

// Harmonic counts of the ladder: about three tables an octave, up to what a 35 Hz tone needs
// for a full band.
constexpr int Counts[] = {1,  2,  3,  4,  5,  6,   8,   10,  12,  16,  20,  24,  32,  40,
                          48, 64, 80, 96, 128, 160, 192, 256, 320, 384, 512};

// Cosine and sine amplitude of harmonic k.
void coefficients(Wave wave, double duty, int k, double& a, double& b)
{
    a = b = 0;
    switch (wave) {
    case Wave::Pulse: {
        // Two steps a duty apart, mean removed: a narrow pulse keeps no offset.
        const double theta = 2 * Pi * k * duty;
        a = 2 * std::sin(theta) / (Pi * k);
        b = 2 * (1 - std::cos(theta)) / (Pi * k);
        break;
    }
    case Wave::Saw: b = -2 / (Pi * k); break; // rising from -1 to 1
    case Wave::Triangle:
        if (k % 2) a = 8 / (Pi * Pi * k * k); // 1 at phase 0, -1 at one half
        break;
    case Wave::Sine:
        if (k == 1) b = 1;
        break;
    }
}

} // namespace

WaveTables::WaveTables(Wave wave, double duty)
{
    std::vector<double> sine(TableSize);
    for (int i = 0; i < TableSize; ++i) sine[size_t(i)] = std::sin(2 * Pi * i / TableSize);
    std::vector<double> sum(TableSize + 1, 0.0);
    int done = 0;
    for (int count : Counts) {
        for (int k = done + 1; k <= count; ++k) {
            double a, b;
            coefficients(wave, duty, k, a, b);
            if (a == 0 && b == 0) continue;
            for (int i = 0; i < TableSize; ++i) {
                const size_t s = size_t(k) * size_t(i) % TableSize;
                const size_t c = (s + TableSize / 4) % TableSize;
                sum[size_t(i)] += a * sine[c] + b * sine[s];
            }
        }
        done = count;
        sum[TableSize] = sum[0];
        _counts.push_back(count);
        _tables.push_back(sum);
    }
}

double WaveTables::sample(double phase, double harmonics) const
{
    size_t level = 0;
    while (level + 1 < _counts.size() && _counts[level + 1] <= harmonics) ++level;
    const std::vector<double>& table = _tables[level];
    const double x = phase * TableSize;
    const size_t i = std::min(size_t(x), size_t(TableSize - 1)); // a phase a hair under 1
    const double f = x - double(i);
    return table[i] + f * (table[i + 1] - table[i]);
}

double Oscillator::next(double frequency)
{
    const double s = _tables->sample(_phase, _top / frequency);
    _phase += frequency / _rate;
    _phase -= std::floor(_phase);
    return s;
}

} // namespace vorn_synth
