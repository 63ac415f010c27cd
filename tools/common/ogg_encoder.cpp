/*
 * Drives libvorbis and libogg from interleaved stereo floats to pages on a stream. Samples go in
 * by chunks and come out as blocks, blocks become packets and packets are gathered into pages,
 * each stage being drained before more input is given. The library states depend on one another,
 * so they are cleared in the reverse order of their set-up.
 */
#include "ogg_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace vorn_tools {

bool encodeOggVorbis(const std::vector<float>& pcm, const OggOptions& options, std::ostream& out)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    // The channel count is fixed at two. On failure only vi exists yet, so it is all there is to
    // clear.
    if (vorbis_encode_init_vbr(&vi, 2, options.rate, options.quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    if (options.encoderTag) vorbis_comment_add_tag(&vc, "ENCODER", options.encoderTag);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, options.serial);
    ogg_packet header, comm, code;
    // The three headers must precede any audio. The flush below writes them out even if they do
    // not fill a page, so audio starts on a fresh one.
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    auto write = [&](const ogg_page& p) {
        out.write(reinterpret_cast<const char*>(p.header), p.header_len);
        out.write(reinterpret_cast<const char*>(p.body), p.body_len);
    };
    while (ogg_stream_flush(&os, &og)) write(og);
    // A frame is one left and one right sample, so 20000 floats are 10000 frames.
    const long frames = long(pcm.size() / 2);
    const long chunk = 4096;
    long at = 0;
    bool eos = false, ended = false;
    while (!ended) {
        // 10000 frames go in as 4096, 4096 and 1808; the next round has n = 0 and ends the stream.
        // Empty input goes straight to that branch.
        long n = std::min(chunk, frames - at);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (long i = 0; i < n; ++i) {
                buf[0][i] = pcm[size_t(at + i) * 2];
                buf[1][i] = pcm[size_t(at + i) * 2 + 1];
            }
            vorbis_analysis_wrote(&vd, int(n));
            at += n;
        } else {
            // Marks the end of the stream, so the last partial block is flushed too.
            vorbis_analysis_wrote(&vd, 0);
            ended = true;
        }
        // The encoder holds samples back until a block is complete, so one chunk may yield no
        // block or several.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is taken here: the bitrate manager receives the block and hands out its
            // packets below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // A page normally comes out only once enough data has gathered; the rest waits in
                // the stream state for later packets.
                while (!eos && ogg_stream_pageout(&os, &og)) {
                    write(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    while (ogg_stream_flush(&os, &og)) write(og);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // A failed write leaves the stream in a failed state, so one test at the end covers all pages.
    return bool(out);
}

} // namespace vorn_tools
