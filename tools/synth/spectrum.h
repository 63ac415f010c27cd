#pragma once
// Power spectra for measuring the synthesiser's output.
#include <complex>
#include <vector>

namespace vorn_synth {

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>>& x);

// |X[k]|^2 for k = 0 .. N/2 of `samples` (a power of two long), without a window.
std::vector<double> powerSpectrum(const std::vector<double>& samples);

// Energy between `low` and `high` Hz relative to all energy, in dB, of interleaved stereo
// (Hann-windowed frames of 4096 samples, half overlapping, both channels).
double bandEnergyDb(const std::vector<float>& stereo, double rate, double low, double high);

} // namespace vorn_synth
