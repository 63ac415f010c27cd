/*
 * Runs the whole buffer through one libebur128 meter and reads back only the figures asked for.
 */
#include "loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace vorn_synth {

Loudness measureLoudness(const std::vector<float>& stereo, int rate, unsigned figures)
{
    // The meter gathers only what its mode names, so each figure read below needs its flag set
    // here.
    const int mode = EBUR128_MODE_I | (figures & Range ? EBUR128_MODE_LRA : 0) | (figures & Peak ? EBUR128_MODE_TRUE_PEAK : 0);
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(ebur128_init(2, unsigned(rate), mode),
                                                                   [](ebur128_state* s) { ebur128_destroy(&s); });
    if (!state) throw std::runtime_error("cannot set up the loudness meter");
    if (ebur128_add_frames_float(state.get(), stereo.data(), stereo.size() / 2) != EBUR128_SUCCESS)
        throw std::runtime_error("the loudness meter refused the samples");
    Loudness l;
    ebur128_loudness_global(state.get(), &l.integrated);
    if (figures & Range) ebur128_loudness_range(state.get(), &l.range);
    if (!(figures & Peak)) return l;
    double peak = 0;
    for (unsigned c = 0; c < 2; ++c) {
        double p = 0;
        ebur128_true_peak(state.get(), c, &p);
        peak = std::max(peak, p);
    }
    // The meter's peak is linear: 1.0 becomes 0 dBTP and 0.5 about -6. The floor makes digital
    // silence -200 dBTP, not minus infinity.
    l.truePeak = 20 * std::log10(std::max(peak, 1e-10));
    return l;
}

} // namespace vorn_synth
