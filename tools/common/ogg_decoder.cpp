/*
 * Decodes an Ogg Vorbis file held in memory, with a Reader as the cursor that vorbisfile pulls
 * bytes through. Decoding appends frame by frame until the data ends; if the stream cannot be
 * opened, the result keeps rate 0 and no samples.
 */
#include "ogg_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace vorn_tools {

namespace {

struct Reader {
    const std::string* bytes;
    size_t at = 0;
};

size_t readBytes(void* to, size_t size, size_t count, void* source)
{
    auto* r = static_cast<Reader*>(source);
    // Cut to what is left, so at the end n is 0, which vorbisfile takes as end of file.
    const size_t n = std::min(size * count, r->bytes->size() - r->at);
    std::memcpy(to, r->bytes->data() + r->at, n);
    r->at += n;
    return size ? n / size : 0;
}

} // namespace

DecodedSound decodeOggVorbis(const std::string& bytes)
{
    DecodedSound out;
    Reader reader{&bytes};
    // No seeking: the stream is read once from the start.
    const ov_callbacks callbacks{readBytes, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0) return out;
    const vorbis_info* info = ov_info(&vf, -1);
    out.rate = int(info->rate);
    out.channels = info->channels;
    for (;;) {
        float** pcm;
        int section;
        // Yields at most 4096 frames, often fewer, with one array per channel. The arrays belong
        // to the library, so they are interleaved into the result before the next call.
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n == OV_HOLE) continue; // a gap in the data; what follows still decodes
        // Zero is the end and other negative values are errors; samples decoded so far are kept in
        // both cases.
        if (n <= 0) break;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < out.channels; ++c) out.samples.push_back(pcm[c][i]);
    }
    ov_clear(&vf);
    return out;
}

} // namespace vorn_tools
