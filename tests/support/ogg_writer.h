#pragma once
// Writes a small Ogg Vorbis file (a stereo sine tone at 44.1 kHz) for audio tests.
#include <filesystem>

namespace vorn_test {

bool writeOggTone(const std::filesystem::path& file, double seconds, double frequency);

} // namespace vorn_test
