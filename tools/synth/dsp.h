#pragma once
// Constants shared by the synthesiser's oscillators, filters and measurements.

namespace vorn_synth {

constexpr double Pi = 3.14159265358979323846;

} // namespace vorn_synth
