/*
 * Turns a run into JSON text and back, and keeps that text in one file. load() hands what it read
 * to savedRunFromText(), which gives a run only when every check passes; a refused file is renamed
 * aside, so a later save() does not write over it. If the rename fails, _brokenKept remembers the
 * path, and load(), save() and clear() leave that file alone until setPath() is called.
 */
#include "saved_run.h"

#include <json/json.h>

#include <array>
#include <system_error>

#include "atomic_file.h"
#include "campaign.h"
#include "zeph/utils/data_file.h"
#include "zeph/utils/json_reader.h"

namespace fs = std::filesystem;

namespace {

// The strategy flags by the names the file gives them, in Strategy's order.
constexpr std::array<const char*, Knowledge::Count> flagNames{
    "act_smart",    "avoid_boss_element", "counter_element", "revive",         "heal",           "spare_5",  "shield",
    "fear_sprites", "fear_tomberries",    "spare_9",         "weigh_weakling", "target_weakest", "spare_12",
};

// The position in flagNames is the flag's number, so moving a name there changes what existing
// files mean. Names must match exactly, case included.
std::optional<unsigned> flagOfName(const std::string& name)
{
    for (unsigned f = 0; f < flagNames.size(); ++f)
        if (name == flagNames[f]) return f;
    return std::nullopt;
}

// A whole number that fits an unsigned, written as one (not true or false).
bool readUnsigned(const Json::Value& v, unsigned& out)
{
    if (v.isBool() || !v.isUInt()) return false;
    out = v.asUInt();
    return true;
}

} // namespace

// The checks go from the outside in, since the key lookups need an object, and stop at the first
// problem. Each reason is worded to follow the file's name in load()'s warning.
std::optional<SavedRun> savedRunFromText(const std::string& text, std::string& why)
{
    Json::Value doc;
    if (!zeph::parseJson(text, doc, why)) {
        why = "is not valid JSON (" + zeph::jsonErrorLine(why) + ")";
        return std::nullopt;
    }
    if (!doc.isObject()) {
        why = "is not a JSON object";
        return std::nullopt;
    }
    for (const char* key : {"level", "battles_won", "learnt"})
        if (!doc.isMember(key)) {
            why = std::string("has no \"") + key + "\"";
            return std::nullopt;
        }

    SavedRun run;
    const unsigned step = Campaign::LevelStep;
    // Zero is a multiple of any step, so the test against the step is what refuses it; that also
    // keeps the subtraction below from wrapping round.
    if (!readUnsigned(doc["level"], run.level) || run.level < step || run.level % step != 0 ||
        run.level > SavedRun::maxLevel) {
        why = "has a \"level\" that is not a multiple of " + std::to_string(step) + " from " + std::to_string(step) +
              " to " + std::to_string(SavedRun::maxLevel);
        return std::nullopt;
    }
    // Every run begins at the first level and the boss wins each battle before the one left.
    const unsigned before = run.level / step - 1;
    // The count follows from the level, so it serves as a cross-check: were the step 10, level 30
    // would need exactly 30 / 10 - 1 = 2 battles won.
    if (!readUnsigned(doc["battles_won"], run.battlesWon) || run.battlesWon != before) {
        why = "has a \"battles_won\" that is not " + std::to_string(before) + ", the battles before level " +
              std::to_string(run.level);
        return std::nullopt;
    }
    const Json::Value& learnt = doc["learnt"];
    if (!learnt.isArray()) {
        why = "has a \"learnt\" that is not a list of strategy names";
        return std::nullopt;
    }
    for (const Json::Value& name : learnt) {
        const std::optional<unsigned> flag = name.isString() ? flagOfName(name.asString()) : std::nullopt;
        if (!flag) {
            why = "has a \"learnt\" with " + (name.isString()
                                                  ? "an unknown strategy \"" + zeph::logText(name.asString(), 40) + "\""
                                                  : std::string("an entry that is not a name"));
            return std::nullopt;
        }
        // A name listed twice just sets the same flag again.
        run.knowledge.flags[*flag] = 1;
    }
    return run;
}

std::string savedRunText(const SavedRun& run)
{
    Json::Value doc(Json::objectValue);
    doc["level"] = run.level;
    doc["battles_won"] = run.battlesWon;
    // Made an array from the start, so a run with nothing learnt is written as an empty list; a
    // null here would be refused when the file is read back.
    Json::Value learnt(Json::arrayValue);
    for (unsigned f = 0; f < Knowledge::Count; ++f)
        if (run.knowledge.has(f)) learnt.append(flagNames[f]);
    doc["learnt"] = learnt;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    return Json::writeString(builder, doc) + "\n";
}

// Only the last part of the path is replaced: "conf/settings.json" gives "conf/run.json", and a
// bare file name gives "run.json" in the working directory.
fs::path savedRunPathBeside(const fs::path& settingsFile)
{
    return settingsFile.empty() ? fs::path() : settingsFile.parent_path() / "run.json";
}

SavedRunFile::SavedRunFile(fs::path file, zeph::Logger& log) : _file(std::move(file)), _log(log) {}

fs::path SavedRunFile::brokenName() const
{
    // Tries 99 names, from ".broken" and ".broken.2" up to ".broken.99". A free one is needed
    // because a rename can replace a file that already has the name.
    for (int n = 1; n < 100; ++n) {
        fs::path aside = fs::path(_file).concat(".broken");
        if (n > 1) aside.concat("." + std::to_string(n));
        std::error_code ec;
        // A dangling link is a name taken too.
        if (!fs::exists(fs::symlink_status(aside, ec))) return aside;
    }
    return {};
}

std::optional<SavedRun> SavedRunFile::load()
{
    if (_file.empty() || _file == _brokenKept) return std::nullopt;
    std::error_code ec;
    // No file is the ordinary case of no saved run, so it is not reported.
    if (!fs::exists(fs::symlink_status(_file, ec))) return std::nullopt;

    std::string text, why;
    std::optional<SavedRun> run;
    if (!zeph::readDataFile(_file, zeph::MaxJsonFileBytes, text, why))
        why = "cannot be read (" + why + ")";
    else
        run = savedRunFromText(text, why);
    if (run) return run;

    const std::string where = "Saved run \"" + _file.string() + "\" ";
    const fs::path aside = brokenName();
    if (!aside.empty()) {
        fs::rename(_file, aside, ec);
        if (!ec) {
            _log.warning(where, why, "; it is ignored and kept as \"", aside.string(), "\".");
            return std::nullopt;
        }
    }
    _log.warning(where, why, "; it is ignored, left where it is and not saved over (it cannot be renamed aside: ",
                 aside.empty() ? std::string("every name is taken") : ec.message(), ").");
    // Set only once the rename has failed, so the warning above comes once and later calls return
    // early without another.
    _brokenKept = _file;
    return std::nullopt;
}

void SavedRunFile::_failed(const std::string& what)
{
    // save() and clear() share this flag, so the first failure of either silences both until
    // setPath() resets it.
    if (!_failureLogged) _log.warning(what);
    _failureLogged = true;
}

bool SavedRunFile::save(const SavedRun& run)
{
    if (_file.empty() || _file == _brokenKept) return false;
    std::string failure;
    if (writeFileAtomically(_file, savedRunText(run), failure)) return true;
    _failed("Cannot save the run to \"" + _file.string() + "\": " + failure);
    return false;
}

bool SavedRunFile::clear()
{
    if (_file.empty() || _file == _brokenKept) return false;
    std::error_code ec;
    fs::remove(_file, ec);
    // Removing a file that is not there sets no error, so clearing twice still returns true.
    if (!ec) return true;
    _failed("Cannot remove the saved run \"" + _file.string() + "\": " + ec.message());
    return false;
}
