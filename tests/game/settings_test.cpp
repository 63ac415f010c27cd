// The player's settings file: what a missing, good, broken or unwritable file gives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "settings.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vorn_test::LogCapture;
using vorn_test::TempDir;

namespace {

// gtest builds a new fixture for each test, so the tests share neither the directory nor the
// captured log. The members depend on their declaration order: log is taken from capture, and file
// is built from dir.
struct SettingsFixture : ::testing::Test {
    TempDir dir;
    LogCapture capture;
    zeph::Logger log = capture.logger("game");
    fs::path file = dir.path() / "settings.json";

    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next call reads it. Opening truncates older content, and the std::string keeps
    // its length, so a NUL byte is written too.
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // A file that cannot be opened gives an empty string, not an error. The tests that compare two
    // reads therefore assert first that a save succeeded.
    std::string read(const fs::path& f) const
    {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts by level and not by wording, so an unexpected warning with any other text still fails
    // a test that allows none.
    size_t warnings() const
    {
        size_t n = 0;
        for (size_t i = 0; i < capture.lines().size(); ++i)
            if (capture.levelOf(capture.lines()[i]) == zeph::Warning) ++n;
        return n;
    }
};

} // namespace

// gtest finds this through argument-dependent lookup when an EXPECT_EQ on Settings fails, so it
// must stay in the namespace of Settings and not move into the unnamed one above. The two enums
// index their name tables, so each table has to keep the order of its enum.
void PrintTo(const Settings& s, std::ostream* out)
{
    *out << "{fullscreen " << s.fullscreen << ", volume " << s.volume << ", muted " << s.muted << ", difficulty "
         << s.difficulty << ", music " << s.musicVolume << ", effects " << s.effectsVolume << ", text speed "
         << textSpeedNames[size_t(s.textSpeed)] << ", auto-advance " << s.autoAdvance << ", screen effects "
         << screenEffectsNames[size_t(s.effects)] << ", HP numbers " << s.hpNumbers << "}";
}

// Text that does not parse, or is not an object, gives the defaults throughout, while a wrong
// value falls back alone: a volume of "70" as a string gives 100 but the muted beside it is still
// read as true. Each row also fixes the number of warnings, so a silent fallback fails as well.
TEST_F(SettingsFixture, WhatEachFileGives)
{
    // Several rows spell out the defaults literally, as volume 100 and difficulty "normal", so a
    // change of those defaults has to be made in the rows too.
    const Settings defaults;
    // Some large volumes are chosen for what a narrowing cast would make of them. 4294967396 is
    // 2^32 + 100, so cut to 32 bits it becomes 100, a volume in range. As 100 is also the default,
    // it is the expected warning that shows the value was rejected and not cut.
    const struct {
        const char* name;
        const char* text; // null: no file
        // Braced values fill fullscreen, volume, muted and difficulty in that order, and the
        // members left out keep their defaults.
        Settings expected;
        const char* warning; // part of the one Warning, or null for none
    } cases[] = {
        {"missing", nullptr, defaults, nullptr},
        {"valid", R"({"fullscreen": true, "volume": 70, "muted": true})", {true, 70, true}, nullptr},
        {"valid, keys left out", R"({"volume": 0})", {false, 0, false}, nullptr},
        {"valid, unknown keys ignored", R"({"volume": 40, "zoom": 3})", {false, 40, false}, nullptr},
        {"empty", "", defaults, "is not valid JSON"},
        {"broken", R"({"fullscreen": tru, "volume": 70})", defaults, "is not valid JSON"},
        {"truncated", R"({"fullscreen": true, "volu)", defaults, "is not valid JSON"},
        {"not an object", "[true, 70, false]", defaults, "is not a JSON object"},
        {"fullscreen not a boolean", R"({"fullscreen": "yes", "volume": 30})", {false, 30, false},
         "using the defaults for \"fullscreen\" (not true or false)."},
        {"volume a string", R"({"volume": "70", "muted": true})", {false, 100, true}, "\"volume\" (not a whole number"},
        {"volume above 100", R"({"volume": 110})", defaults, "\"volume\""},
        {"volume negative", R"({"volume": -10})", defaults, "\"volume\""},
        {"volume not whole", R"({"volume": 45.5})", defaults, "\"volume\""},
        {"volume a boolean", R"({"volume": true})", defaults, "\"volume\""},
        {"volume beyond every integer type", R"({"volume": 1e19})", defaults, "\"volume\" (not a whole number"},
        {"volume 2^63", R"({"volume": 9223372036854775808})", defaults, "\"volume\" (not a whole number"},
        {"volume 2^64 - 1", R"({"volume": 18446744073709551615, "muted": true})", {false, 100, true}, "\"volume\""},
        {"volume beyond int", R"({"volume": 4294967396})", defaults, "\"volume\" (not a whole number"},
        {"nested too deep", nullptr, defaults, "is not valid JSON (* Line 1, Column 1001: Nesting deeper than 1000"},
        {"trailing comma", "{\"volume\": 50,\n}", defaults, "(* Line 2, Column 1: A trailing comma is not allowed.)"},
        {"garbage after a NUL", "{\"volume\": 50}\0x", defaults, "(* Line 1, Column 15: Extra data after"},
        {"difficulty", R"({"difficulty": "hard", "volume": 90})", {false, 90, false, "hard"}, nullptr},
        {"a file from before the difficulty", R"({"fullscreen": true, "volume": 70, "muted": true})",
         {true, 70, true, "normal"}, nullptr},
        {"difficulty unknown", R"({"difficulty": "easy", "muted": true})", {false, 100, true},
         "\"difficulty\" (not gentle, normal or hard)"},
        {"difficulty spelt in capitals", R"({"difficulty": "Gentle"})", defaults, "\"difficulty\""},
        {"difficulty not a string", R"({"difficulty": 2})", defaults, "\"difficulty\""},
        {"two wrong values, one warning", R"({"fullscreen": 1, "volume": 50, "muted": null})", {false, 50, false},
         "\"fullscreen\" (not true or false), \"muted\" (not true or false)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // A row without text needs the file of the row before it gone, or it would load that one.
        // The error_code overload reports a failure there instead of throwing.
        fs::remove(file, ec);
        if (c.text) write(c.text);
        // Built here because the text is a repetition: the 1001st bracket is the first beyond a
        // depth of 1000, hence column 1001 in the expected message. The names are compared as
        // std::string since == on two const char* would compare addresses.
        if (std::string(c.name) == "nested too deep") write(std::string(1001, '[') + std::string(1001, ']'));
        // Written again with an explicit length, because the write through c.text ends at the NUL,
        // after 14 characters, and leaves a valid file. With 16 the NUL and the x go in too, and
        // the NUL is the column 15 of the message.
        if (std::string(c.name) == "garbage after a NUL") write(std::string("{\"volume\": 50}\0x", 16));
        capture.clear();
        SettingsFile settings(file, log);
        EXPECT_EQ(settings.load(), c.expected);
        EXPECT_EQ(warnings(), c.warning ? 1u : 0u);
        if (c.warning) {
            const auto lines = capture.linesStartingWith("game: Settings file \"" + file.string() + "\"");
            // An assertion and not an expectation, since lines[0] below would read past the end of
            // an empty vector.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
        }
    }
}

TEST_F(SettingsFixture, TheOptionsKeysReadBackAndEachWrongOneFallsBackAlone)
{
    // Starts from the defaults and changes what the row names. The option members come after
    // difficulty, so positional braces would have to repeat the members before them.
    auto with = [](std::function<void(Settings&)> change) {
        Settings s;
        change(s);
        return s;
    };
    const Settings defaults;
    // The warning lists the wrong keys in alphabetical order and not in the order of the file: the
    // last row has music_volume, text_speed, hp_numbers and expects hp_numbers first. Texts that
    // end in a full stop also prove that no further key follows.
    const struct {
        const char* name;
        const char* text;
        Settings expected;
        const char* warning; // part of the one Warning, or null for none
    } cases[] = {
        {"a file from before the options", R"({"fullscreen": true, "volume": 70, "muted": true, "difficulty": "hard"})",
         {true, 70, true, "hard"}, nullptr},
        {"every option", R"({"music_volume": 40, "effects_volume": 0, "text_speed": "slow", "auto_advance": true,
                            "screen_effects": "reduced", "hp_numbers": true})",
         with([](Settings& s) {
             s.musicVolume = 40;
             s.effectsVolume = 0;
             s.textSpeed = TextSpeed::Slow;
             s.autoAdvance = true;
             s.effects = ScreenEffects::Reduced;
             s.hpNumbers = true;
         }),
         nullptr},
        {"the other names", R"({"text_speed": "fast", "screen_effects": "off"})", with([](Settings& s) {
             s.textSpeed = TextSpeed::Fast;
             s.effects = ScreenEffects::Off;
         }),
         nullptr},
        {"music volume above 100", R"({"music_volume": 101, "volume": 30})", with([](Settings& s) { s.volume = 30; }),
         "using the defaults for \"music_volume\" (not a whole number from 0 to 100)."},
        {"effects volume a string", R"({"effects_volume": "50", "hp_numbers": true})",
         with([](Settings& s) { s.hpNumbers = true; }), "\"effects_volume\" (not a whole number from 0 to 100)."},
        {"text speed unknown", R"({"text_speed": "quick", "music_volume": 10})",
         with([](Settings& s) { s.musicVolume = 10; }), "\"text_speed\" (not slow, normal, fast or instant)."},
        {"text speed a number", R"({"text_speed": 2})", defaults, "\"text_speed\" (not slow, normal"},
        {"auto-advance a string", R"({"auto_advance": "yes"})", defaults, "\"auto_advance\" (not true or false)."},
        {"screen effects in capitals", R"({"screen_effects": "Reduced"})", defaults,
         "\"screen_effects\" (not full, reduced or off)."},
        {"HP numbers a number", R"({"hp_numbers": 1, "auto_advance": true})",
         with([](Settings& s) { s.autoAdvance = true; }), "\"hp_numbers\" (not true or false)."},
        {"three wrong, one warning naming each", R"({"music_volume": -1, "text_speed": null, "hp_numbers": "on"})",
         defaults, "\"hp_numbers\" (not true or false), \"music_volume\" (not a whole number from 0 to 100), "
                   "\"text_speed\" (not slow, normal, fast or instant)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text);
        capture.clear();
        // A new SettingsFile for each load and save means the values have to come from the disk
        // and cannot be left over in an object.
        EXPECT_EQ(SettingsFile(file, log).load(), c.expected);
        EXPECT_EQ(warnings(), c.warning ? 1u : 0u);
        if (c.warning) {
            const auto lines = capture.linesStartingWith("game: Settings file \"" + file.string() + "\"");
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
        }
        // What was read is written back whole and reads the same again.
        ASSERT_TRUE(SettingsFile(file, log).save(c.expected));
        EXPECT_EQ(SettingsFile(file, log).load(), c.expected);
    }
    // Looks at the file saved by the last row of the table, which expects the defaults. A row
    // added after it with other expected values would break these checks.
    for (const char* part : {"\"music_volume\" : 100", "\"effects_volume\" : 100", "\"text_speed\" : \"instant\"",
                             "\"auto_advance\" : false", "\"screen_effects\" : \"full\"", "\"hp_numbers\" : false"})
        EXPECT_NE(read(file).find(part), std::string::npos) << read(file);
}

// Opening a FIFO for reading can block until a writer appears, and /dev/zero never ends, so a
// loader that simply read them would hang here instead of failing. The large file is valid JSON
// with volume 5, so getting the defaults shows that its size alone had it refused.
TEST_F(SettingsFixture, WhatIsNotARegularFileIsRefusedAtOnceWithItsReason)
{
    const struct {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "(a FIFO, not a regular file)"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "(a device, not a regular file)"},
        {"a directory", [&] { fs::create_directory(file); }, "(a directory, not a regular file)"},
        {"a file of 2 MiB", [&] { write("{\"volume\": 5" + std::string(2 << 20, ' ') + "}"); }, "(larger than 1 MiB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Clears whatever kind of entry the row before left. For the link this removes the link
        // itself and does not follow it to the device.
        fs::remove_all(file, ec);
        c.make();
        capture.clear();
        EXPECT_EQ(SettingsFile(file, log).load(), Settings());
        const auto lines = capture.linesStartingWith("game: Settings file \"" + file.string() + "\" cannot be read ");
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(capture.lines());
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
}

TEST_F(SettingsFixture, AFullDiskKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    SettingsFile settings(file, log);
    ASSERT_TRUE(settings.save({true, 80, false}));
    const std::string old = read(file);
    bool saved16 = true;
    {
        // No file may grow past 16 bytes.
        vorn_test::ScopedFileSizeLimit limit(16);
        // The saved JSON cannot fit in 16 bytes, as "fullscreen" : false alone takes 20, so the
        // write is sure to hit the limit. The result is kept in saved16 and checked after the
        // block, when the limit object is gone and can no longer affect output of the test itself.
        ASSERT_TRUE(limit.set());
        saved16 = settings.save({false, 20, true});
    }

    EXPECT_FALSE(saved16);
    EXPECT_EQ(read(file), old);
    EXPECT_FALSE(fs::exists(fs::path(file).concat(".tmp")));
    const auto lines = capture.linesStartingWith("game: Cannot save the settings to \"" + file.string() + "\": writing ");
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(capture.lines());
    // This is the system's text for EFBIG, which shows that the limit stopped the write and not
    // some earlier step.
    EXPECT_NE(lines[0].find("failed: File too large"), std::string::npos) << lines[0];
}

TEST_F(SettingsFixture, SavedSettingsReadBackAsAJsonObjectOfTheirKeys)
{
    SettingsFile settings(file, log);
    ASSERT_TRUE(settings.save({true, 60, false}));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Inside save(...) the call's own parentheses already do that.
    EXPECT_EQ(settings.load(), (Settings{true, 60, false}));
    const std::string text = read(file);
    for (const char* part : {"\"fullscreen\" : true", "\"volume\" : 60", "\"muted\" : false"})
        EXPECT_NE(text.find(part), std::string::npos) << text;
    // concat appends to a copy of the path, giving settings.json.tmp beside the real file and
    // leaving the fixture's path unchanged.
    EXPECT_FALSE(fs::exists(fs::path(file).concat(".tmp"))) << "the temporary file is renamed, not left behind";
    ASSERT_TRUE(settings.save({false, 0, true, "gentle"}));
    EXPECT_EQ(SettingsFile(file, log).load(), (Settings{false, 0, true, "gentle"}));
    EXPECT_NE(read(file).find("\"difficulty\" : \"gentle\""), std::string::npos) << read(file);
    EXPECT_EQ(warnings(), 0u);
}

TEST_F(SettingsFixture, AnUnwritableDirectoryGivesOneWarningAndTheGameGoesOn)
{
    // A file where the directory should be: nothing can be created in it, even by root.
    std::ofstream(dir.path() / "blocked") << "not a directory";
    // One object makes both saves, because the second failure is expected to stay quiet after the
    // first has been reported.
    SettingsFile settings(dir.path() / "blocked" / "settings.json", log);
    EXPECT_EQ(settings.load(), Settings());
    EXPECT_FALSE(settings.save({true, 50, true}));
    EXPECT_FALSE(settings.save({true, 40, true}));
    // Covers the load and both saves: the load counts the unreachable path as a missing file and
    // gives no warning, and the second save does not repeat the first one's.
    EXPECT_EQ(warnings(), 1u);
    EXPECT_EQ(capture.linesStartingWith("game: Cannot save the settings to \"" + (dir.path() / "blocked" / "settings.json").string() + "\": cannot create \"" + (dir.path() / "blocked" / "settings.json.tmp").string() + "\": Not a directory").size(), 1u);
}

TEST_F(SettingsFixture, AnInterruptedWriteLeavesTheOldFile)
{
    SettingsFile settings(file, log);
    ASSERT_TRUE(settings.save({true, 80, false}));
    const std::string old = read(file);

    // A write cut off before its rename leaves only a partial temporary file.
    const fs::path temp = fs::path(file).concat(".tmp");
    // Cut off in the middle of false, this would not parse, so a load that touched the temporary
    // file would give the defaults and a warning.
    std::ofstream(temp) << "{\"fullscreen\": fal";
    EXPECT_EQ(read(file), old);
    EXPECT_EQ(SettingsFile(file, log).load(), (Settings{true, 80, false}));
    // The next save writes over the leftover and replaces the file whole.
    ASSERT_TRUE(settings.save({false, 30, true}));
    EXPECT_EQ(SettingsFile(file, log).load(), (Settings{false, 30, true}));

    // A write that fails half-way (here: the temporary name is taken by a directory) keeps
    // the file it would have replaced.
    const std::string before = read(file);
    // The name is free again because the successful save renamed its temporary file. Had a file
    // still been there, create_directory would throw.
    fs::create_directory(temp);
    EXPECT_FALSE(settings.save({true, 10, false}));
    EXPECT_EQ(read(file), before);
    EXPECT_EQ(SettingsFile(file, log).load(), (Settings{false, 30, true}));
    // The failed save accounts for this one; the loads made beside the leftover partial file added
    // none.
    EXPECT_EQ(warnings(), 1u);
}
