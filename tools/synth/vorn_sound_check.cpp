// Checks the mastered music and effects against their targets and prints their figures:
//
//   vorn_sound_check <table.txt> --music a.ogg ... --effects b.ogg ...
//
// Music: integrated loudness -16 +/- 1 LUFS, loudness range at least 4 LU, energy from 12 to
// 19 kHz at most -35 dB of the whole. Effects: -19 +/- 0.75 LUFS, so any two lie within 1.5 LU
// and sit 4 to 6 LU over the music at the game's volumes. Every file: true peak at most
// -1 dBTP. The table goes to standard output and to <table.txt>; a file off its target stops
// the build with a line that says which figure and what was wanted.
#include "loudness.h"
#include "ogg_decoder.h"
#include "spectrum.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Target {
    double loudness, tolerance, minRange, maxHigh;
};
constexpr Target Music{-16, 1, 4, -35};
constexpr Target Effect{-19, 0.75, 0, 0};
constexpr double MaxTruePeak = -1;

struct Row {
    std::string name;
    bool music;
    double seconds;
    vorn_synth::Loudness loudness;
    double high; // dB re total
};

Row measure(const std::string& path, bool music)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const vorn_tools::DecodedSound sound = vorn_tools::decodeOggVorbis(bytes.str());
    if (!in || sound.samples.empty() || sound.channels != 2)
        throw std::runtime_error(path + ": not a stereo Ogg Vorbis file");
    Row row{std::filesystem::path(path).filename().string(), music, double(sound.samples.size() / 2) / sound.rate,
            vorn_synth::measureLoudness(sound.samples, sound.rate, music ? vorn_synth::Peak | vorn_synth::Range : unsigned(vorn_synth::Peak)),
            vorn_synth::bandEnergyDb(sound.samples, sound.rate, 12000, 19000)};
    return row;
}

// What is wrong with a row, or nothing.
std::vector<std::string> faults(const Row& r)
{
    const Target& t = r.music ? Music : Effect;
    std::vector<std::string> out;
    char line[160];
    if (!(std::fabs(r.loudness.integrated - t.loudness) <= t.tolerance)) {
        std::snprintf(line, sizeof line, "integrated loudness %.1f LUFS, wanted %.0f +/- %.2g", r.loudness.integrated,
                      t.loudness, t.tolerance);
        out.push_back(line);
    }
    if (r.loudness.truePeak > MaxTruePeak) {
        std::snprintf(line, sizeof line, "true peak %.1f dBTP, wanted at most %.0f", r.loudness.truePeak, MaxTruePeak);
        out.push_back(line);
    }
    if (r.music && r.loudness.range < t.minRange) {
        std::snprintf(line, sizeof line, "loudness range %.1f LU, wanted at least %.0f", r.loudness.range, t.minRange);
        out.push_back(line);
    }
    if (r.music && r.high > t.maxHigh) {
        std::snprintf(line, sizeof line, "12-19 kHz at %.1f dB of the whole, wanted at most %.0f", r.high, t.maxHigh);
        out.push_back(line);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: vorn_sound_check <table.txt> --music a.ogg ... --effects b.ogg ...\n";
        return 2;
    }
    try {
        // One file a thread: the long music files take most of the time.
        std::vector<std::future<Row>> measuring;
        bool music = true;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--music" || arg == "--effects")
                music = arg == "--music";
            else
                measuring.push_back(std::async(std::launch::async, measure, arg, music));
        }
        std::vector<Row> rows;
        for (auto& m : measuring) rows.push_back(m.get());
        std::ostringstream table;
        table << "file                 kind    length s  integrated LUFS  range LU  true peak dBTP  12-19 kHz dB\n";
        for (const Row& r : rows) {
            char line[200];
            std::snprintf(line, sizeof line, "%-20s %-7s %8.2f  %15.1f  %8s  %14.1f  %12.1f\n", r.name.c_str(),
                          r.music ? "music" : "effect", r.seconds, r.loudness.integrated,
                          r.music ? std::to_string(r.loudness.range).substr(0, 4).c_str() : "", r.loudness.truePeak,
                          r.high);
            table << line;
        }
        std::cout << table.str();
        int failed = 0;
        for (const Row& r : rows)
            for (const std::string& f : faults(r)) {
                std::cerr << "vorn_sound_check: " << r.name << ": " << f << "\n";
                ++failed;
            }
        if (failed) return 1;
        std::ofstream(argv[1]) << table.str();
    } catch (const std::exception& e) {
        std::cerr << "vorn_sound_check: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
