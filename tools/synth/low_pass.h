#pragma once
// A resonant two-pole low-pass (a state-variable filter in trapezoidal form), one per voice.
// It stays stable while its cutoff moves, so an envelope can sweep it.
#include <algorithm>
#include <cmath>

#include "dsp.h"

namespace vorn_synth {

class LowPass {
public:
    // `resonance` from 0 (flat, Q 0.5) to 1 (Q about 12, a ringing peak at the cutoff).
    void tune(double cutoff, double resonance, double rate)
    {
        const double f = std::clamp(cutoff, 10.0, 0.45 * rate);
        const double g = std::tan(Pi * f / rate);
        const double k = 2.0 - 1.92 * std::clamp(resonance, 0.0, 1.0);
        _a1 = 1 / (1 + g * (g + k));
        _a2 = g * _a1;
        _a3 = g * _a2;
    }

    double process(double x)
    {
        const double v3 = x - _ic2;
        const double v1 = _a1 * _ic1 + _a2 * v3;
        const double v2 = _ic2 + _a2 * _ic1 + _a3 * v3;
        _ic1 = 2 * v1 - _ic1;
        _ic2 = 2 * v2 - _ic2;
        return v2;
    }

private:
    double _a1 = 1, _a2 = 0, _a3 = 0, _ic1 = 0, _ic2 = 0;
};

} // namespace vorn_synth
