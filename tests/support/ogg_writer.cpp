/*
 * Builds a sine wave at a quarter of full scale in memory and encodes it into the opened file,
 * returning false if opening fails and otherwise the encoder's result.
 */
#include "support/ogg_writer.h"

#include <cmath>
#include <fstream>
#include <vector>

#include "ogg_encoder.h"

namespace vorn_test {

bool writeOggTone(const std::filesystem::path& file, double seconds, double frequency)
{
    std::ofstream out(file, std::ios::binary);
    if (!out) return false;
    const int rate = 44100;
    const long total = long(seconds * rate);
    // Left and right alternate: 0.5 seconds gives 22050 frames, hence 44100 floats.
    std::vector<float> pcm(size_t(total) * 2);
    for (long i = 0; i < total; ++i) {
        const float v = float(0.25 * std::sin(2.0 * M_PI * frequency * double(i) / rate));
        pcm[size_t(i) * 2] = v;
        pcm[size_t(i) * 2 + 1] = v;
    }
    vorn_tools::OggOptions options;
    options.rate = rate;
    options.quality = 0.1f;
    options.serial = 1;
    return vorn_tools::encodeOggVorbis(pcm, options, out);
}

} // namespace vorn_test
