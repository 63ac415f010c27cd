#pragma once
// Ogg Vorbis encoding of interleaved stereo samples, shared by the synthesiser and the tests.
#include <ostream>
#include <vector>

namespace vorn_tools {

struct OggOptions {
    int rate = 44100;
    float quality = 0.4f;             // variable bit rate quality, -0.1 to 1
    int serial = 0;                   // the logical stream's serial number
    const char* encoderTag = nullptr; // the ENCODER comment, or none
};

// Encodes `pcm` (left, right, left, ...) and writes the pages to `out`; false when the
// encoder cannot be set up or a write fails.
bool encodeOggVorbis(const std::vector<float>& pcm, const OggOptions& options, std::ostream& out);

} // namespace vorn_tools
