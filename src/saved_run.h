#pragma once
// The run a player left mid-way, kept in run.json beside the settings so that Continue on the
// title takes it up again at the start of the battle that was left.
#include <filesystem>
#include <optional>
#include <string>

#include "knowledge.h"
#include "zeph/core/log.h"

struct SavedRun {
    unsigned level = 0;      // the party's level in the battle that was left, which Continue begins again
    Knowledge knowledge{};   // what the heroes knew in it
    unsigned battlesWon = 0; // the battles the boss won before it

    bool operator==(const SavedRun& o) const
    {
        return level == o.level && knowledge.flags == o.knowledge.flags && battlesWon == o.battlesWon;
    }
    // Past any level a run reaches (a few hundred battles), well short of where the heroes'
    // numbers would outgrow 32 bits.
    static constexpr unsigned maxLevel = 10000;
};

class SavedRunFile {
public:
    // An empty path keeps nothing: load() finds no run and save() does nothing.
    SavedRunFile(std::filesystem::path file, zeph::Logger& log);

    // The run saved, or none. A file that cannot be read, or holds a wrong value, is reported
    // (one Warning naming the file, why, and where it went) and renamed aside (see brokenName),
    // never deleted, so the next load finds no run and says nothing more.
    std::optional<SavedRun> load();
    // Written atomically, as the settings are. A failure is logged as a Warning once per run.
    bool save(const SavedRun& run);
    // The run is over: its file goes. False, and a Warning once per run, when it cannot.
    bool clear();

    const std::filesystem::path& path() const { return _file; }
    void setPath(std::filesystem::path file)
    {
        _file = std::move(file);
        _failureLogged = false;
        _brokenKept.clear();
    }

    // Where a broken file is put aside: "run.json.broken", or when that name is taken
    // "run.json.broken.2", ".3" and so on; empty when all of them are taken.
    std::filesystem::path brokenName() const;

private:
    void _failed(const std::string& what);

    std::filesystem::path _file;
    zeph::Logger& _log;
    bool _failureLogged = false;
    // A broken file that could not be renamed: reported once, then neither read, written nor removed.
    std::filesystem::path _brokenKept;
};

// The run a file's text holds, or none with `why` saying what is wrong.
std::optional<SavedRun> savedRunFromText(const std::string& text, std::string& why);
// The text save() writes.
std::string savedRunText(const SavedRun& run);

// run.json, beside the settings file; empty without one.
std::filesystem::path savedRunPathBeside(const std::filesystem::path& settingsFile);
