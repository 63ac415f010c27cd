#pragma once
// The player's settings, kept between runs in settings.json in the user's data directory.
#include <array>
#include <filesystem>
#include <string>

#include "key_bindings.h"
#include "zeph/core/log.h"

// How fast a message is typed out in the message box; Instant shows it whole at once.
enum class TextSpeed { Slow, Normal, Fast, Instant };
// How hard a struck character shakes and flashes.
enum class ScreenEffects { Full, Reduced, Off };

// The names settings.json and the options page give them, in their order.
inline constexpr std::array<const char*, 4> textSpeedNames{"slow", "normal", "fast", "instant"};
inline constexpr std::array<const char*, 3> screenEffectsNames{"full", "reduced", "off"};

struct Settings {
    bool fullscreen = false;
    int volume = 100; // master volume in percent, over the game's own volumes
    bool muted = false;
    std::string difficulty = "normal"; // a name findDifficulty() knows
    int musicVolume = 100;             // percent, under the master volume
    int effectsVolume = 100;           // percent, under the master volume
    // Whole messages at once, as the game always showed them, unless the player asks for typing.
    TextSpeed textSpeed = TextSpeed::Instant;
    bool autoAdvance = false; // a shown message moves on by itself after a while
    ScreenEffects effects = ScreenEffects::Full;
    bool hpNumbers = false; // each HP value drawn on its bar
    KeyBindings keys{};                // braces: a Settings may still be brace-initialised without it

    bool operator==(const Settings& o) const
    {
        return fullscreen == o.fullscreen && volume == o.volume && muted == o.muted && difficulty == o.difficulty &&
               musicVolume == o.musicVolume && effectsVolume == o.effectsVolume && textSpeed == o.textSpeed &&
               autoAdvance == o.autoAdvance && effects == o.effects && hpNumbers == o.hpNumbers &&
               keys == o.keys;
    }
    bool operator!=(const Settings& o) const { return !(*this == o); }
};

class SettingsFile {
public:
    // An empty path keeps nothing: load() gives the defaults and save() does nothing.
    SettingsFile(std::filesystem::path file, zeph::Logger& log);

    // A missing file gives the defaults silently; a broken one, or one with a wrong value,
    // the defaults for what is wrong and one Warning.
    Settings load();
    // Writes a temporary file beside the real one and renames it over it, so the file on
    // disk is always whole. A failure is logged as a Warning once per run; false then.
    bool save(const Settings& settings);

    const std::filesystem::path& path() const { return _file; }
    void setPath(std::filesystem::path file)
    {
        _file = std::move(file);
        _saveFailureLogged = false;
    }

private:
    std::filesystem::path _file;
    zeph::Logger& _log;
    bool _saveFailureLogged = false;
};

// The settings a file's text gives, with the Warning load() logs for what is wrong in it.
Settings settingsFromText(const std::string& text, const std::string& fileName, zeph::Logger& log);

// "settings.json" in SDL's preference directory for the game, created if need be; empty
// (and a Warning) when SDL cannot give one.
std::filesystem::path defaultSettingsPath(zeph::Logger& log);
