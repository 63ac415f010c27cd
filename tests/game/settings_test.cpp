// The player's settings file: what a missing, good, broken or unwritable file gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "settings.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vorn_test::LogCapture;
using vorn_test::TempDir;

namespace {

struct SettingsFixture : ::testing::Test {
    TempDir dir;
    LogCapture capture;
    zeph::Logger log = capture.logger("game");
    fs::path file = dir.path() / "settings.json";

    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string read(const fs::path& f) const
    {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t warnings() const
    {
        size_t n = 0;
        for (size_t i = 0; i < capture.lines().size(); ++i)
            if (capture.levelOf(capture.lines()[i]) == zeph::Warning) ++n;
        return n;
    }
};

} // namespace

void PrintTo(const Settings& s, std::ostream* out)
{
    *out << "{fullscreen " << s.fullscreen << ", volume " << s.volume << ", muted " << s.muted << ", difficulty "
         << s.difficulty << "}";
}

TEST_F(SettingsFixture, WhatEachFileGives)
{
    const Settings defaults;
    const struct {
        const char* name;
        const char* text; // null: no file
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
        fs::remove(file, ec);
        if (c.text) write(c.text);
        capture.clear();
        SettingsFile settings(file, log);
        EXPECT_EQ(settings.load(), c.expected);
        EXPECT_EQ(warnings(), c.warning ? 1u : 0u);
        if (c.warning) {
            const auto lines = capture.linesStartingWith("game: Settings file \"" + file.string() + "\"");
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
        }
    }
}

TEST_F(SettingsFixture, SavedSettingsReadBackAsAJsonObjectOfTheirKeys)
{
    SettingsFile settings(file, log);
    ASSERT_TRUE(settings.save({true, 60, false}));
    EXPECT_EQ(settings.load(), (Settings{true, 60, false}));
    const std::string text = read(file);
    for (const char* part : {"\"fullscreen\" : true", "\"volume\" : 60", "\"muted\" : false"})
        EXPECT_NE(text.find(part), std::string::npos) << text;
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
    SettingsFile settings(dir.path() / "blocked" / "settings.json", log);
    EXPECT_EQ(settings.load(), Settings());
    EXPECT_FALSE(settings.save({true, 50, true}));
    EXPECT_FALSE(settings.save({true, 40, true}));
    EXPECT_EQ(warnings(), 1u);
    EXPECT_EQ(capture.linesStartingWith("game: Cannot save the settings to \"" + (dir.path() / "blocked" / "settings.json").string() + "\"").size(), 1u);
}

TEST_F(SettingsFixture, AnInterruptedWriteLeavesTheOldFile)
{
    SettingsFile settings(file, log);
    ASSERT_TRUE(settings.save({true, 80, false}));
    const std::string old = read(file);

    // A write cut off before its rename leaves only a partial temporary file.
    const fs::path temp = fs::path(file).concat(".tmp");
    std::ofstream(temp) << "{\"fullscreen\": fal";
    EXPECT_EQ(read(file), old);
    EXPECT_EQ(SettingsFile(file, log).load(), (Settings{true, 80, false}));
    // The next save writes over the leftover and replaces the file whole.
    ASSERT_TRUE(settings.save({false, 30, true}));
    EXPECT_EQ(SettingsFile(file, log).load(), (Settings{false, 30, true}));

    // A write that fails half-way (here: the temporary name is taken by a directory) keeps
    // the file it would have replaced.
    const std::string before = read(file);
    fs::create_directory(temp);
    EXPECT_FALSE(settings.save({true, 10, false}));
    EXPECT_EQ(read(file), before);
    EXPECT_EQ(SettingsFile(file, log).load(), (Settings{false, 30, true}));
    EXPECT_EQ(warnings(), 1u);
}
