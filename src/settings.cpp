/*
 * Turns the player's settings into JSON text and back, and finds the file that holds them. Loading
 * starts from a default Settings and overwrites a member only when its key is present with an
 * acceptable value, so one bad entry costs that entry alone. The complaints gather in one list,
 * which ends as a single warning. Saving builds the document anew from the struct, so keys unknown
 * to this code do not survive a save. An empty path, which defaultSettingsPath() returns on
 * failure, turns both loading and saving off.
 */
#include "settings.h"

#include <SDL.h>
#include <json/json.h>

#include <system_error>
#include <vector>

#include "atomic_file.h"
#include "difficulty.h"
#include "zeph/utils/data_file.h"
#include "zeph/utils/json_reader.h"

namespace fs = std::filesystem;

SettingsFile::SettingsFile(fs::path file, zeph::Logger& log) : _file(std::move(file)), _log(log) {}

Settings SettingsFile::load()
{
    Settings settings;
    if (_file.empty()) return settings;
    // With an error_code, exists() reports trouble as false instead of throwing, so a path that
    // cannot be examined also gives the defaults without a warning.
    std::error_code ec;
    if (!fs::exists(_file, ec)) return settings;

    std::string text, why;
    if (!zeph::readDataFile(_file, zeph::MaxJsonFileBytes, text, why)) {
        _log.warning("Settings file \"", _file.string(), "\" cannot be read (", why, "); using the defaults.");
        return settings;
    }
    return settingsFromText(text, _file.string(), _log);
}

namespace {

// "a, b or c", for a warning.
template <size_t N> std::string nameList(const std::array<const char*, N>& names)
{
    // Three names give "full, reduced or off": the last one is joined by " or ", those between by
    // a comma.
    std::string list;
    for (size_t i = 0; i < N; ++i) list += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + names[i];
    return list;
}

// One of the names of an enumeration, whose values are their places in the list.
template <typename E, size_t N>
void readName(const char* key, const std::array<const char*, N>& names, E* value, const Json::Value& doc,
              std::vector<std::string>& wrong)
{
    if (!doc.isMember(key)) return;
    // The index of the match becomes the enumerator: "fast" is at place 2 of textSpeedNames, hence
    // TextSpeed::Fast. Reordering either the names or the enumeration alone would change what
    // saved files mean.
    const Json::Value& v = doc[key];
    if (v.isString())
        for (size_t i = 0; i < N; ++i)
            if (v.asString() == names[i]) {
                *value = E(i);
                return;
            }
    // Reached by a value that is not a string as well as by an unknown name; *value still holds
    // its default.
    wrong.push_back(std::string("\"") + key + "\" (not " + nameList(names) + ")");
}

} // namespace

Settings settingsFromText(const std::string& text, const std::string& fileName, zeph::Logger& log)
{
    Settings settings;
    const std::string where = "Settings file \"" + fileName + "\"";
    std::string why;
    Json::Value doc;
    if (!zeph::parseJson(text, doc, why)) {
        log.warning(where, " is not valid JSON (", zeph::jsonErrorLine(why), "); using the defaults.");
        return settings;
    }
    // Valid JSON can still be an array or a number, and jsoncpp's member lookups below need an
    // object.
    if (!doc.isObject()) {
        log.warning(where, " is not a JSON object; using the defaults.");
        return settings;
    }

    std::vector<std::string> wrong;
    // Strict on type: 1 or "true" is reported rather than converted.
    auto readBool = [&](const char* key, bool* value) {
        if (!doc.isMember(key)) return;
        const Json::Value& v = doc[key];
        if (v.isBool())
            *value = v.asBool();
        else
            wrong.push_back(std::string("\"") + key + "\" (not true or false)");
    };
    readBool("fullscreen", &settings.fullscreen);
    readBool("muted", &settings.muted);
    readBool("auto_advance", &settings.autoAdvance);
    readBool("hp_numbers", &settings.hpNumbers);
    // Out-of-range values are not clamped: 101 or -1 leaves the default 100 and is reported.
    auto readPercent = [&](const char* key, int* value) {
        if (!doc.isMember(key)) return;
        const Json::Value& v = doc[key];
        // isInt() first: asInt() throws for a number beyond the int range.
        if (v.isInt() && !v.isBool() && v.asInt() >= 0 && v.asInt() <= 100)
            *value = v.asInt();
        else
            wrong.push_back(std::string("\"") + key + "\" (not a whole number from 0 to 100)");
    };
    readPercent("volume", &settings.volume);
    readPercent("music_volume", &settings.musicVolume);
    readPercent("effects_volume", &settings.effectsVolume);
    if (doc.isMember("difficulty")) {
        const Json::Value& v = doc["difficulty"];
        if (v.isString() && findDifficulty(v.asString()))
            settings.difficulty = v.asString();
        else
            wrong.push_back("\"difficulty\" (not gentle, normal or hard)");
    }
    readName("text_speed", textSpeedNames, &settings.textSpeed, doc, wrong);
    readName("screen_effects", screenEffectsNames, &settings.effects, doc, wrong);
    // Gets the same list, so what it adds there joins the one warning below.
    if (doc.isMember("keys")) settings.keys = keyBindingsFromJson(doc["keys"], wrong);
    if (!wrong.empty()) {
        std::string list;
        for (const std::string& w : wrong) list += (list.empty() ? "" : ", ") + w;
        log.warning(where, ": using the defaults for ", list, ".");
    }
    return settings;
}

bool SettingsFile::save(const Settings& settings)
{
    if (_file.empty()) return false;
    Json::Value doc(Json::objectValue);
    doc["fullscreen"] = settings.fullscreen;
    doc["volume"] = settings.volume;
    doc["muted"] = settings.muted;
    doc["difficulty"] = settings.difficulty;
    doc["music_volume"] = settings.musicVolume;
    doc["effects_volume"] = settings.effectsVolume;
    // The enumerator is the index into the names, the reverse of readName().
    doc["text_speed"] = textSpeedNames[size_t(settings.textSpeed)];
    doc["auto_advance"] = settings.autoAdvance;
    doc["screen_effects"] = screenEffectsNames[size_t(settings.effects)];
    doc["hp_numbers"] = settings.hpNumbers;
    doc["keys"] = keyBindingsToJson(settings.keys);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    const std::string text = Json::writeString(builder, doc) + "\n";

    std::string failure;
    if (writeFileAtomically(_file, text, failure)) return true;
    // A later success does not clear the flag; only setPath() does, so repeated failures on one
    // path log once.
    if (!_saveFailureLogged) _log.warning("Cannot save the settings to \"", _file.string(), "\": ", failure);
    _saveFailureLogged = true;
    return false;
}

fs::path defaultSettingsPath(zeph::Logger& log)
{
    char* dir = SDL_GetPrefPath("", "vorn");
    if (!dir) {
        log.warning("No user data directory (", SDL_GetError(), "); the settings are not kept.");
        return {};
    }
    // SDL allocated dir and the caller must free it; the path takes its own copy first.
    fs::path file = fs::path(dir) / "settings.json";
    SDL_free(dir);
    return file;
}
