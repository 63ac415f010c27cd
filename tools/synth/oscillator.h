#pragma once
// Band-limited oscillators. Each waveform is a ladder of wavetables summed from its Fourier
// series, one table per harmonic count; a tone reads the richest table whose top partial
// stays under the top frequency, so nothing folds back from above the Nyquist frequency.
#include <vector>

namespace vorn_synth {

enum class Wave { Pulse, Saw, Triangle, Sine };

class WaveTables {
public:
    // `duty` is the high part of a pulse's period (0.5 is a square); the other waves ignore it.
    WaveTables(Wave wave, double duty);

    // The waveform at `phase` (0 to 1) with at most `harmonics` partials.
    double sample(double phase, double harmonics) const;

private:
    std::vector<int> _counts;                 // harmonics in each table, rising
    std::vector<std::vector<double>> _tables; // one period each, plus a guard sample
};

class Oscillator {
public:
    // `top` is the highest frequency a partial may reach (Hz).
    Oscillator(const WaveTables& tables, double rate, double top) : _tables(&tables), _rate(rate), _top(top) {}

    double next(double frequency);

private:
    const WaveTables* _tables;
    double _rate, _top, _phase = 0;
};

} // namespace vorn_synth
