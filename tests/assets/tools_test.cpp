// The asset generators point at the script line that stops them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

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
        std::ofstream(script) << c.text;
        const std::string errors = (dir.path() / "errors.txt").string();
        const std::string command = std::string(VORN_BIN_DIR) + "/" + c.tool + " " + script + " " +
                                    (dir.path() / "out").string() + " 2>" + errors;
        EXPECT_NE(std::system(command.c_str()), 0) << c.script;
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), std::string(c.tool) + ": " + script + ":" + c.error + "\n");
    }
}

} // namespace
