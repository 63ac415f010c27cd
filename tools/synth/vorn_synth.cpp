// Synthesises the game's music and sound effects from note sequences (assets/sound/*.song)
// and encodes them as Ogg Vorbis, 44,100 Hz stereo.
//
//   vorn_synth <song> <out.ogg>
//
// A song names its instruments, its patterns (one line of step tokens per track) and the
// order of the patterns:
//
//   tempo BPM     steps N (steps per beat)     loop 1|0     loudness LUFS (the master's target)
//   instrument NAME wave=square|triangle|saw|sine|noise|kick key=value...
//   pattern NAME  /  INSTRUMENT: token token ...  /  end
//   song NAME NAME+NAME ...     (NAME+NAME plays two patterns at once)
//
// A token is a note ("c4", "f#3", "bb2"), "x" (the instrument's own pitch, for drums), "."
// (hold the previous note) or "-" (rest). Every line of a pattern has the same number of
// steps. Instrument keys: duty, attack, decay, sustain, release (seconds or fractions),
// gain, pan (-1 left to 1 right), pitch (the note of "x"), slide (semitones over the note),
// vibrato (semitones) and vibrate (Hz), arp (semitone offsets cycled every arpstep seconds),
// tone (noise brightness 0-1), echo (feedback 0-1) and echosteps (delay in steps), top (the
// highest partial, Hz), and the voice's resonant low-pass: cutoff (Hz, 0 for none),
// resonance (0-1) and envcut (octaves the cutoff rises with the envelope).
//
// Square (a pulse of any duty), saw and triangle are band-limited; nothing aliases. A looping
// song is rendered as one period of an endless repetition: what rings past the end is folded
// back onto the start, so the file repeats without a seam. The mix is then mastered: scaled to
// its loudness target (EBU R 128) and held under the true-peak ceiling by a limiter.
#include "limiter.h"
#include "loudness.h"
#include "low_pass.h"
#include "ogg_decoder.h"
#include "ogg_encoder.h"
#include "oscillator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
using vorn_synth::Pi;
constexpr double TruePeakCeiling = -1.5; // dBTP, under the -1 dBTP the files are checked against
constexpr double MinEffectSeconds = 0.5;

struct Instrument {
    std::string wave = "square";
    double duty = 0.5, attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.05;
    double gain = 0.2, pan = 0, pitch = 48, slide = 0, vibrato = 0, vibrate = 5.5;
    double tone = 0.5, echo = 0, echosteps = 3, arpstep = 1.0 / 50;
    double top = 18000, cutoff = 0, resonance = 0, envcut = 0;
    std::vector<int> arp;
};

struct Event {
    const Instrument* inst;
    double note;        // MIDI number
    long start, length; // samples; length until the release begins
};

struct Song {
    double tempo = 120, steps = 4;
    bool loop = true;
    double loudness = 0; // LUFS; 0 until the song names it
    std::map<std::string, Instrument> instruments;
    std::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>> patterns;
    std::vector<std::string> order;
};

double parseNote(const std::string& t)
{
    static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    if (t.size() < 2 || t[0] < 'a' || t[0] > 'g') throw std::runtime_error("bad note " + t);
    int n = base[t[0] - 'a'];
    size_t i = 1;
    if (t[i] == '#')
        n++, i++;
    else if (t[i] == 'b' && i + 1 < t.size())
        n--, i++;
    const std::string octave = t.substr(i);
    const size_t digits = octave[0] == '-' ? 1 : 0;
    if (octave.size() == digits || octave.find_first_not_of("0123456789", digits) != std::string::npos)
        throw std::runtime_error("bad note " + t);
    return 12 * (std::stoi(octave) + 1) + n;
}

Song parseSong(std::istream& in, const std::string& name)
{
    Song song;
    std::string line, current;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        try {
            if (auto c = line.find(';'); c != std::string::npos) line.erase(c);
            std::istringstream ls(line);
            std::string cmd;
            if (!(ls >> cmd)) continue;
            if (!current.empty()) {
                if (cmd == "end") {
                    current.clear();
                    continue;
                }
                if (cmd.back() != ':') throw std::runtime_error("expected INSTRUMENT: tokens");
                std::string inst = cmd.substr(0, cmd.size() - 1);
                if (!song.instruments.count(inst)) throw std::runtime_error("unknown instrument " + inst);
                std::vector<std::string> tokens;
                for (std::string t; ls >> t;) {
                    // Checked here, where the line is known.
                    if (t != "." && t != "-" && t != "x") parseNote(t);
                    tokens.push_back(t);
                }
                song.patterns[current].emplace_back(inst, tokens);
                continue;
            }
            if (cmd == "tempo")
                ls >> song.tempo;
            else if (cmd == "steps")
                ls >> song.steps;
            else if (cmd == "loudness")
                ls >> song.loudness;
            else if (cmd == "loop")
                ls >> song.loop;
            else if (cmd == "pattern") {
                ls >> current;
                song.patterns[current];
            } else if (cmd == "song") {
                for (std::string p; ls >> p;) {
                    std::istringstream parts(p);
                    for (std::string part; std::getline(parts, part, '+');)
                        if (!song.patterns.count(part)) throw std::runtime_error("unknown pattern " + part);
                    song.order.push_back(p);
                }
            } else if (cmd == "instrument") {
                std::string n;
                ls >> n;
                Instrument inst;
                for (std::string kv; ls >> kv;) {
                    auto eq = kv.find('=');
                    if (eq == std::string::npos) throw std::runtime_error("expected key=value: " + kv);
                    std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
                    if (k == "wave")
                        inst.wave = v;
                    else if (k == "arp") {
                        std::istringstream vs(v);
                        for (std::string s; std::getline(vs, s, ',');) inst.arp.push_back(std::stoi(s));
                    } else if (k == "pitch")
                        inst.pitch = parseNote(v);
                    else {
                        double d = std::stod(v);
                        std::map<std::string, double*> keys = {{"duty", &inst.duty},
                                                               {"attack", &inst.attack},
                                                               {"decay", &inst.decay},
                                                               {"sustain", &inst.sustain},
                                                               {"release", &inst.release},
                                                               {"gain", &inst.gain},
                                                               {"pan", &inst.pan},
                                                               {"slide", &inst.slide},
                                                               {"vibrato", &inst.vibrato},
                                                               {"vibrate", &inst.vibrate},
                                                               {"tone", &inst.tone},
                                                               {"echo", &inst.echo},
                                                               {"echosteps", &inst.echosteps},
                                                               {"arpstep", &inst.arpstep},
                                                               {"top", &inst.top},
                                                               {"cutoff", &inst.cutoff},
                                                               {"resonance", &inst.resonance},
                                                               {"envcut", &inst.envcut}};
                        auto it = keys.find(k);
                        if (it == keys.end()) throw std::runtime_error("unknown key " + k);
                        *it->second = d;
                    }
                }
                static const char* waves[] = {"square", "triangle", "saw", "sine", "noise", "kick"};
                if (std::find(std::begin(waves), std::end(waves), inst.wave) == std::end(waves))
                    throw std::runtime_error("unknown wave " + inst.wave);
                song.instruments[n] = inst;
            } else {
                throw std::runtime_error("unknown command " + cmd);
            }
        } catch (const std::exception& e) {
            throw std::runtime_error(name + ":" + std::to_string(lineNo) + ": " + e.what());
        }
    }
    if (!current.empty()) throw std::runtime_error(name + ": pattern " + current + " without end");
    if (song.order.empty()) throw std::runtime_error(name + ": no song line");
    if (song.loudness >= 0) throw std::runtime_error(name + ": no loudness target");
    return song;
}

// Renders one note into `out` (stereo, interleaved), folding samples past the end back to
// the start when the song loops.
void renderEvent(const Event& e, const vorn_synth::WaveTables* tables, double stepSamples, bool loop,
                 std::vector<float>& out, uint32_t& noiseSeed)
{
    const Instrument& in = *e.inst;
    long frames = long(out.size() / 2);
    long attack = std::max(1L, long(in.attack * Rate));
    long decay = std::max(1L, long(in.decay * Rate));
    long release = std::max(1L, long(in.release * Rate));
    long total = e.length + release;
    double noise = 0, noiseHold = 0, noiseSmooth = 0, kickPhase = 0;
    const double noiseTone = std::clamp(in.tone, 0.01, 1.0);
    std::optional<vorn_synth::Oscillator> osc;
    if (tables) osc.emplace(*tables, Rate, in.top);
    vorn_synth::LowPass filter;
    double left = std::sqrt(0.5 * (1 - in.pan)), right = std::sqrt(0.5 * (1 + in.pan));
    std::vector<float> voice(size_t(total), 0.f);
    double level = 0;
    for (long i = 0; i < total; ++i) {
        double t = double(i) / Rate;
        // Envelope: attack, decay to sustain, release from wherever the level stood.
        double env;
        if (i < e.length) {
            if (i < attack)
                env = double(i) / attack;
            else
                env = in.sustain + (1 - in.sustain) * std::exp(-3.0 * double(i - attack) / decay);
            level = env;
        } else {
            env = level * (1 - double(i - e.length) / release);
        }
        double note = e.note + in.slide * std::min(1.0, double(i) / std::max(1L, e.length));
        if (in.vibrato > 0 && t > 0.08) note += in.vibrato * std::sin(2 * Pi * in.vibrate * t);
        if (!in.arp.empty()) note += in.arp[size_t(t / in.arpstep) % in.arp.size()];
        double freq = 440.0 * std::pow(2.0, (note - 69) / 12);
        double s = 0;
        if (osc) {
            s = osc->next(freq);
        } else if (in.wave == "noise") {
            // Sample-and-hold noise at eight times the note's rate, then a one-pole low-pass
            // set by `tone`.
            noiseHold += freq * 8 / Rate;
            if (noiseHold >= 1) {
                noiseHold -= std::floor(noiseHold);
                noiseSeed = noiseSeed * 1664525u + 1013904223u;
                noise = double(noiseSeed >> 8) / 8388608.0 - 1;
            }
            s = noiseSmooth += noiseTone * (noise - noiseSmooth);
        } else { // kick: a sine whose pitch falls fast from four times the note
            double f = freq * (1 + 3 * std::exp(-t * 40));
            kickPhase += f / Rate;
            kickPhase -= std::floor(kickPhase);
            s = std::sin(2 * Pi * kickPhase);
        }
        if (in.cutoff > 0) {
            // The cutoff follows the envelope; retuned every few samples, which is smooth enough.
            if (i % 16 == 0) filter.tune(in.cutoff * std::exp2(in.envcut * env), in.resonance, Rate);
            s = filter.process(s);
        }
        voice[size_t(i)] = float(s * env * in.gain);
    }
    auto add = [&](long at, float v) {
        if (loop)
            at = ((at % frames) + frames) % frames;
        else if (at < 0 || at >= frames)
            return;
        out[size_t(at) * 2] += float(v * left);
        out[size_t(at) * 2 + 1] += float(v * right);
    };
    long delay = long(in.echosteps * stepSamples);
    double fb = 1;
    for (int tap = 0; tap < (in.echo > 0 ? 4 : 1); ++tap, fb *= in.echo) {
        // Echo taps alternate sides a little for width.
        double pan = tap % 2 ? 0.7 : 1.0;
        for (long i = 0; i < total; ++i) add(e.start + tap * delay + i, float(voice[size_t(i)] * fb * pan));
    }
}

std::vector<float> render(const Song& song)
{
    double stepSamples = Rate * 60.0 / song.tempo / song.steps;
    std::vector<Event> events;
    long songSteps = 0;
    for (const auto& entry : song.order) {
        // "a+b" plays patterns a and b together.
        std::vector<std::pair<std::string, std::vector<std::string>>> tracks;
        std::istringstream parts(entry);
        for (std::string part; std::getline(parts, part, '+');) {
            const auto& t = song.patterns.at(part);
            tracks.insert(tracks.end(), t.begin(), t.end());
        }
        const std::string& name = entry;
        size_t len = tracks.empty() ? 0 : tracks[0].second.size();
        for (const auto& [instName, tokens] : tracks) {
            if (tokens.size() != len) throw std::runtime_error("pattern " + name + ": tracks differ in length");
            const Instrument* inst = &song.instruments.at(instName);
            for (size_t i = 0; i < tokens.size(); ++i) {
                const std::string& t = tokens[i];
                if (t == "." || t == "-") continue;
                size_t j = i + 1;
                while (j < tokens.size() && tokens[j] == ".") ++j;
                double note = t == "x" ? inst->pitch : parseNote(t);
                long start = long(std::lround(double(songSteps + long(i)) * stepSamples));
                long end = long(std::lround(double(songSteps + long(j)) * stepSamples));
                events.push_back({inst, note, start, end - start});
            }
        }
        songSteps += long(len);
    }
    long frames = long(std::lround(double(songSteps) * stepSamples));
    if (!song.loop) {
        // An effect lasts until its last note has rung out, echoes included.
        for (const auto& e : events) {
            long tail = long(e.inst->release * Rate) +
                        (e.inst->echo > 0 ? long(3 * e.inst->echosteps * stepSamples) : 0);
            frames = std::max(frames, e.start + e.length + tail + 1);
        }
    }
    std::vector<float> out(size_t(frames) * 2, 0.f);
    // Effects last long enough for the loudness meter's 400 ms blocks.
    if (!song.loop) out.resize(std::max(out.size(), size_t(MinEffectSeconds * Rate) * 2), 0.f);
    // One ladder of tables for each waveform and duty the song uses.
    std::map<std::pair<std::string, double>, std::unique_ptr<vorn_synth::WaveTables>> tables;
    uint32_t seed = 12345;
    for (const auto& e : events) {
        const Instrument& in = *e.inst;
        static const std::map<std::string, vorn_synth::Wave> waves = {{"square", vorn_synth::Wave::Pulse},
                                                                       {"saw", vorn_synth::Wave::Saw},
                                                                       {"triangle", vorn_synth::Wave::Triangle},
                                                                       {"sine", vorn_synth::Wave::Sine}};
        const vorn_synth::WaveTables* table = nullptr;
        if (auto w = waves.find(in.wave); w != waves.end()) {
            auto& slot = tables[{in.wave, in.duty}];
            if (!slot) slot = std::make_unique<vorn_synth::WaveTables>(w->second, in.duty);
            table = slot.get();
        }
        renderEvent(e, table, stepSamples, song.loop, out, seed);
    }
    return out;
}

std::string encode(const std::vector<float>& pcm)
{
    std::ostringstream file;
    vorn_tools::OggOptions options;
    options.rate = Rate;
    options.quality = 0.4f;
    options.serial = 0x766f726e;
    options.encoderTag = "vorn_synth";
    if (!vorn_tools::encodeOggVorbis(pcm, options, file)) throw std::runtime_error("cannot encode");
    return file.str();
}

// Scales the mix to the song's loudness under a true-peak limiter and encodes it. The limiter
// takes a little loudness away and the encoder adds a little peak, so both are measured again
// and corrected until the encoded file meets its targets.
std::string master(const std::vector<float>& mix, const Song& song)
{
    using vorn_synth::measureLoudness;
    const double bare = measureLoudness(mix, Rate, 0).integrated;
    if (!std::isfinite(bare)) throw std::runtime_error("the song is silent");
    double gain = song.loudness - bare; // dB
    double aim = song.loudness;         // before encoding
    // The encoder's overshoot is usually under 0.6 dB, so one encoding is usually enough.
    double ceiling = TruePeakCeiling - 0.6;
    for (int round = 0; round < 4; ++round) {
        std::vector<float> out;
        for (int pass = 0; pass < 6; ++pass) {
            out = mix;
            const float scale = float(std::pow(10.0, gain / 20));
            for (float& v : out) v *= scale;
            vorn_synth::limitTruePeak(out, std::pow(10.0, ceiling / 20), Rate, song.loop);
            const double error = aim - measureLoudness(out, Rate, 0).integrated;
            if (std::fabs(error) < 0.1) break;
            gain += error;
        }
        std::string file = encode(out);
        const vorn_synth::Loudness encoded =
            measureLoudness(vorn_tools::decodeOggVorbis(file).samples, Rate, vorn_synth::Peak);
        // A short bright effect can lose a few tenths of a decibel in the encoder.
        const double drift = song.loudness - encoded.integrated;
        if (encoded.truePeak <= TruePeakCeiling && std::fabs(drift) < 0.15) return file;
        if (encoded.truePeak > TruePeakCeiling) ceiling -= encoded.truePeak - TruePeakCeiling + 0.1;
        aim += drift;
    }
    throw std::runtime_error("cannot master to the loudness target under the true-peak ceiling");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: vorn_synth <song> <out.ogg>\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        Song song = parseSong(in, argv[1]);
        const std::string file = master(render(song), song);
        std::ofstream out(argv[2], std::ios::binary);
        if (!out.write(file.data(), std::streamsize(file.size()))) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "vorn_synth: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
