#pragma once
// A true-peak limiter for a finished mix: it looks ahead at the signal four times oversampled,
// so the peaks between samples stay under the ceiling too, and recovers slowly, so it turns
// the level down without bending the waveform the way a clipper or a saturator would.
#include <vector>

namespace vorn_synth {

// `stereo` is interleaved; `ceiling` is linear (0.79 for -2 dBTP). A looping mix is treated
// as one period of an endless repetition, so the gain at the seam is the same on both sides.
void limitTruePeak(std::vector<float>& stereo, double ceiling, double rate, bool loop);

} // namespace vorn_synth
