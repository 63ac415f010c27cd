#pragma once
// Loudness by EBU R 128 (libebur128) and the other figures a mastered file is checked by.
#include <vector>

namespace vorn_synth {

struct Loudness {
    double integrated = 0; // LUFS
    double range = 0;      // LU; 0 when not asked for
    double truePeak = 0;   // dBTP, the higher channel; 0 when not asked for
};

// What to measure beside the integrated loudness (the range needs several seconds of sound).
enum Figures : unsigned { Range = 1, Peak = 2 };

// `stereo` is interleaved; `figures` is a set of Figures.
Loudness measureLoudness(const std::vector<float>& stereo, int rate, unsigned figures);

} // namespace vorn_synth
