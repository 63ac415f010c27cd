#include "settings.h"

#include <SDL.h>
#include <json/json.h>
#include <string.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "difficulty.h"
#include "zeph/utils/data_file.h"
#include "zeph/utils/json_reader.h"

namespace fs = std::filesystem;

SettingsFile::SettingsFile(fs::path file, zeph::Logger& log) : _file(std::move(file)), _log(log) {}

Settings SettingsFile::load()
{
    Settings settings;
    if (_file.empty()) return settings;
    std::error_code ec;
    if (!fs::exists(_file, ec)) return settings;

    std::string text, why;
    if (!zeph::readDataFile(_file, zeph::MaxJsonFileBytes, text, why)) {
        _log.warning("Settings file \"", _file.string(), "\" cannot be read (", why, "); using the defaults.");
        return settings;
    }
    return settingsFromText(text, _file.string(), _log);
}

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
    if (!doc.isObject()) {
        log.warning(where, " is not a JSON object; using the defaults.");
        return settings;
    }

    std::vector<std::string> wrong;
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
    if (doc.isMember("volume")) {
        const Json::Value& v = doc["volume"];
        // isInt() first: asInt() throws for a number beyond the int range.
        if (v.isInt() && !v.isBool() && v.asInt() >= 0 && v.asInt() <= 100)
            settings.volume = v.asInt();
        else
            wrong.push_back("\"volume\" (not a whole number from 0 to 100)");
    }
    if (doc.isMember("difficulty")) {
        const Json::Value& v = doc["difficulty"];
        if (v.isString() && findDifficulty(v.asString()))
            settings.difficulty = v.asString();
        else
            wrong.push_back("\"difficulty\" (not gentle, normal or hard)");
    }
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
    doc["keys"] = keyBindingsToJson(settings.keys);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    const std::string text = Json::writeString(builder, doc) + "\n";

    const fs::path temp = fs::path(_file).concat(".tmp");
    std::string failure;
    if (FILE* out = fopen(temp.c_str(), "wb")) {
        // The first failure's reason is kept: later calls may change errno.
        int error = 0;
        if (fwrite(text.data(), 1, text.size(), out) != text.size()) error = errno ? errno : EIO;
        // On disk before the rename, so a crash cannot leave the new name on empty blocks.
        if ((fflush(out) != 0 || fsync(fileno(out)) != 0) && !error) error = errno;
        if (fclose(out) != 0 && !error) error = errno;
        if (error) failure = "writing \"" + temp.string() + "\" failed: " + strerror(error);
    } else {
        failure = "cannot create \"" + temp.string() + "\": " + strerror(errno);
    }
    if (failure.empty()) {
        std::error_code ec;
        fs::rename(temp, _file, ec);
        if (ec) failure = ec.message();
    }
    if (failure.empty()) return true;

    std::error_code ignored;
    if (fs::is_regular_file(temp, ignored)) fs::remove(temp, ignored);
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
    fs::path file = fs::path(dir) / "settings.json";
    SDL_free(dir);
    return file;
}
