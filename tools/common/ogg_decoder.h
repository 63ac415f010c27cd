#pragma once
// Ogg Vorbis decoding to interleaved floats, for checking what the encoder wrote.
#include <string>
#include <vector>

namespace vorn_tools {

struct DecodedSound {
    int rate = 0, channels = 0;
    std::vector<float> samples; // channels interleaved; empty when the data is no Ogg Vorbis
};

DecodedSound decodeOggVorbis(const std::string& bytes);

} // namespace vorn_tools
