// The asset generators point at the script line that stops them, and the sound check stops
// the build at a file off its loudness target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

// The file is read whole, line breaks included. One that cannot be opened gives an empty string
// and no error, so a missing levels file compares equal to "" below.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Tools, AScriptErrorNamesItsFileAndLine)
{
    const struct {
        const char* tool;
        const char* script;
        const char* text;
        const char* error;  // after "<tool>: <script path>:"
    } cases[] = {
        {"vorn_synth", "bad.song", "tempo 120\ninstrument lead wave=square\npattern a\nlead: c4 . h4 -\nend\nsong a\n",
         "4: bad note h4"},
        {"vorn_synth", "octave.song", "instrument lead wave=square\npattern a\nlead: c4 cx\nend\nsong a\n",
         "3: bad note cx"},
        {"vorn_synth", "pitch.song", "tempo 120\ninstrument drum wave=kick pitch=c\n", "2: bad note c"},
        {"vorn_synth", "key.song", "instrument lead wave=square loud=1\n", "1: unknown key loud"},
        {"vorn_paint", "bad.paint", "canvas 4 4\n\nellipse 1 1 2\n", "3: ellipse needs 5 arguments"},
        {"vorn_paint", "unknown.paint", "canvas 4 4\nsmudge 1\n", "2: unknown command smudge"},
    };
    vorn_test::TempDir dir;
    for (const auto& c : cases) {
        const std::string script = (dir.path() / c.script).string();
        // The unnamed stream is destroyed at the end of this statement, so the script is flushed
        // and closed before the tool opens it.
        std::ofstream(script) << c.text;
        const std::string errors = (dir.path() / "errors.txt").string();
        const std::string command = std::string(VORN_BIN_DIR) + "/" + c.tool + " " + script + " " +
                                    (dir.path() / "out").string() + " 2>" + errors;
        EXPECT_NE(std::system(command.c_str()), 0) << c.script;
        EXPECT_EQ(readText(errors), std::string(c.tool) + ": " + script + ":" + c.error + "\n");
    }
}

// Runs the sound check on `music` and `effects`; returns its exit status and what it printed.
int checkSounds(const std::filesystem::path& dir, const std::string& music, const std::string& effects,
                std::string& table, std::string& errors)
{
    // The shell empties errors.txt at each run, but levels.txt is left to the check: a table from
    // an earlier run in the same directory would be read back as this run's.
    const std::filesystem::path tableFile = dir / "levels.txt", errorFile = dir / "errors.txt";
    const std::string command = std::string(VORN_BIN_DIR) + "/vorn_sound_check " + tableFile.string() + " --music " +
                                music + " --effects " + effects + " >" + (dir / "out.txt").string() + " 2>" +
                                errorFile.string();
    const int status = std::system(command.c_str());
    table = readText(tableFile);
    errors = readText(errorFile);
    return status;
}

TEST(SoundCheck, EveryGeneratedFileIsWithinItsTarget)
{
    // These names are measured as music; any other .ogg in the data directory is passed as an
    // effect, so a new piece of music must be added here.
    const std::set<std::string> music = {"music1.ogg", "music2.ogg", "music3.ogg", "title.ogg", "credits.ogg"};
    std::string musicFiles, effectFiles;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(VORN_TEST_DATA_DIR)) {
        if (entry.path().extension() != ".ogg") continue;
        const std::string name = entry.path().filename().string();
        names.insert(name);
        (music.count(name) ? musicFiles : effectFiles) += " " + entry.path().string();
    }
    // At least six files must be found, one more than the music list, so an unfilled data
    // directory fails here.
    ASSERT_GE(names.size(), music.size() + 1);
    vorn_test::TempDir dir;
    std::string table, errors;
    EXPECT_EQ(checkSounds(dir.path(), musicFiles, effectFiles, table, errors), 0) << errors;
    EXPECT_EQ(errors, "");
    // The space closes the name, so a longer name that starts the same does not count.
    for (const std::string& name : names) EXPECT_NE(table.find(name + " "), std::string::npos) << name;
}

// Each script is made to miss a target: an effect asks for -12 where -19 is wanted, a held note
// barely varies in level, and a high saw note is full of treble. The synthesiser must render it
// without complaint before the check refuses it.
TEST(SoundCheck, AFileOffItsTargetStopsTheBuildNamingTheFigure)
{
    const struct {
        const char* name;
        bool music;
        const char* song;
        // For loud.ogg this text stops inside the number: "-1" accepts -11.9 as well as -12.1.
        const char* figure; // the line the check prints, to the measured number
        const char* wanted; // and after it
    } cases[] = {
        {"loud", false,
         "tempo 120\nloop 0\nloudness -12\ninstrument b wave=triangle\npattern p\nb: c4 . - -\nend\nsong p\n",
         "loud.ogg: integrated loudness -1", " LUFS, wanted -19 +/- 0.75\n"},
        {"flat", true,
         "tempo 60\nloop 1\nloudness -16\ninstrument o wave=triangle sustain=1\npattern p\no: c4 . . . . . . . . . . . . . . .\nend\n"
         "song p\n",
         "flat.ogg: loudness range ", " LU, wanted at least 4\n"},
        {"bright", true,
         "tempo 60\nloop 1\nloudness -16\ninstrument s wave=saw sustain=1\npattern p\ns: c7 . . . . . . . . . . . . . . .\nend\n"
         "song p\n",
         "bright.ogg: 12-19 kHz at ", " dB of the whole, wanted at most -35\n"},
    };
    vorn_test::TempDir dir;
    for (const auto& c : cases) {
        const std::filesystem::path song = dir.path() / (std::string(c.name) + ".song");
        const std::filesystem::path ogg = dir.path() / (std::string(c.name) + ".ogg");
        std::ofstream(song) << c.song;
        const std::string synth = std::string(VORN_BIN_DIR) + "/vorn_synth " + song.string() + " " + ogg.string();
        ASSERT_EQ(std::system(synth.c_str()), 0) << c.name;
        std::string table, errors;
        EXPECT_NE(checkSounds(dir.path(), c.music ? ogg.string() : "", c.music ? "" : ogg.string(), table, errors), 0)
            << c.name;
        const size_t figure = errors.find(std::string("vorn_sound_check: ") + c.figure);
        // This has to stop the test, since substr below throws when given npos.
        ASSERT_NE(figure, std::string::npos) << errors;
        const size_t end = errors.find('\n', figure);
        // The tail is sought only up to the end of the line that names the figure, so text from
        // another error cannot match.
        EXPECT_NE(errors.substr(figure, end + 1 - figure).find(c.wanted), std::string::npos) << errors;
        // A failed check leaves no table behind, so the build step runs again next time.
        EXPECT_EQ(table, "") << c.name;
    }
}

} // namespace
