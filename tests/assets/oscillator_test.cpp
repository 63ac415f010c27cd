// The synthesiser's oscillators are band-limited: a steady tone has its harmonics and nothing
// else, so no partial folds back from above the Nyquist frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "oscillator.h"
#include "spectrum.h"

namespace {

using vorn_synth::Wave;

constexpr double Rate = 44100;
constexpr size_t N = 65536;

struct Tone {
    const char* name;
    Wave wave;
    double duty;
};

// Each pitch is a whole DFT bin, so the window holds whole periods and needs no taper; odd
// bins put every alias between harmonics, and the phase falls between the wavetable's points
// so their interpolation is measured too: 110, 441, 879, 1756 and 3994 Hz.
const size_t kBins[] = {163, 655, 1307, 2609, 5935};
const Tone kWaves[] = {
    {"square", Wave::Pulse, 0.5}, {"pulse25", Wave::Pulse, 0.25}, {"pulse12", Wave::Pulse, 0.125},
    {"pulse30", Wave::Pulse, 0.3}, {"saw", Wave::Saw, 0},          {"triangle", Wave::Triangle, 0},
};

TEST(Oscillator, StrongestAliasIsEightyDecibelsUnderTheFundamental)
{
    for (const Tone& w : kWaves) {
        const vorn_synth::WaveTables tables(w.wave, w.duty);
        for (size_t bin : kBins) {
            vorn_synth::Oscillator osc(tables, Rate, 18000);
            const double frequency = double(bin) * Rate / N;
            std::vector<double> samples(N);
            for (double& s : samples) s = osc.next(frequency);
            const std::vector<double> power = vorn_synth::powerSpectrum(samples);
            double alias = 0, overtone = 0;
            for (size_t k = 1; k < power.size(); ++k) {
                if (k % bin) {
                    alias = std::max(alias, power[k]);
                } else if (k > bin) {
                    overtone = std::max(overtone, power[k]);
                }
            }
            const double fundamental = power[bin];
            EXPECT_LT(10 * std::log10(alias / fundamental), -80) << w.name << " at " << frequency << " Hz";
            // A tone with no overtones would pass the bound without being the waveform.
            if (2 * frequency < 18000) {
                EXPECT_GT(10 * std::log10(overtone / fundamental), -20) << w.name << " at " << frequency << " Hz";
            }
        }
    }
}

} // namespace
