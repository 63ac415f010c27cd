#pragma once
// Loads, caches, plays and releases music and sound effects through SDL_mixer.
#include <SDL_mixer.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

class Game;

// One cached music file; freed when its cache entry is erased.
struct Music {
    Music(Mix_Music* m, const std::string& n) : music(m), name(n) {}
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;
    ~Music();

    Mix_Music* music;
    std::string name;
    int refCount = 0;
};

// One cached effect, decoded into memory.
struct Sound {
    Sound(Mix_Chunk* c, int v, const std::string& n) : chunk(c), volume(v), name(n) {}
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound();

    Mix_Chunk* chunk;
    int volume;
    std::string name;
    int refCount = 0;
};

class SoundPlayer {
public:
    explicit SoundPlayer(Game* game);
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    Music* loadMusic(const std::string& path);
    Sound* loadSound(const std::string& path);
    void releaseMusic(Music* music);
    void playMusic(Music* music);
    int playSound(Sound* sound, int loops);
    void setMusicVolume(float volume);

    // Fades the playing music out over half of `ms` and `next` in over the other half; the
    // new music starts from update() once the old one has gone. A null `next` changes nothing,
    // as playMusic does.
    void crossFade(Music* next, int ms);
    static constexpr int FormChangeFadeMs = 500; // the boss's music when it changes form
    // Starts the music a cross-fade waits for once the old one has faded out; every frame.
    void update();
    Music* pendingMusic() const { return _pending; }
    Music* currentMusic() const { return _current; }
    // Halts the music, and a cross-fade on its way.
    void stopMusic();

    // The player's master volume in percent (clamped to 0 to 100) and mute, over the music's
    // and the effects' own volumes.
    void setMasterVolume(int percent);
    int masterVolume() const { return _masterVolume; }
    void setMuted(bool muted);
    bool muted() const { return _muted; }
    // The player's music and effects volumes in percent (clamped to 0 to 100), each under the
    // master volume and mute.
    void setMusicLevel(int percent);
    int musicLevel() const { return _musicLevel; }
    void setEffectsLevel(int percent);
    int effectsLevel() const { return _effectsLevel; }
    // Holds the music and every playing effect where they are, and lets them go on.
    void pause();
    void resume();
    bool paused() const { return _paused; }

private:
    // What the master volume, a level and mute make of a volume out of 128.
    int _scaled(float volume, int level) const;
    void _applyVolumes();

    Game* _game;
    Music* _current = nullptr; // the music last started
    Music* _pending = nullptr; // what a cross-fade starts next
    int _fadeInMs = 0;
    float _musicVolume = 1.0f;
    int _masterVolume = 100;
    int _musicLevel = 100;
    int _effectsLevel = 100;
    bool _muted = false;
    bool _paused = false;
    // Declared in this order so the music goes first when the player is destroyed.
    std::unordered_map<std::string, Sound> _sounds;
    std::unordered_map<std::string, Music> _musics;
};

// Effects loaded from one directory by file name and played by their place in the list; a
// file that cannot be loaded leaves its place silent, as a missing battle sound is.
class SoundSet {
public:
    void load(SoundPlayer* player, const std::filesystem::path& dir, std::initializer_list<const char*> files);
    Sound* at(size_t i) const { return i < _sounds.size() ? _sounds[i] : nullptr; }
    void play(size_t i) const
    {
        if (_player) _player->playSound(at(i), 0);
    }

private:
    SoundPlayer* _player = nullptr;
    std::vector<Sound*> _sounds;
};

// The picture screen's music: the title theme under the splash, the credits theme under the
// credits, each playing while the screen runs. A theme that cannot be loaded is silence.
class ScreenTheme {
public:
    void load(SoundPlayer* player, const std::filesystem::path& dir);
    // Picks the theme of the picture about to be shown.
    void choose(const std::string& picture) { _chosen = picture == "credits.png" ? _credits : _title; }
    void start();
    void stop();
    // Gives both back to the player; before the mixer closes.
    void release();
    Music* chosen() const { return _chosen; }

private:
    SoundPlayer* _player = nullptr;
    Music* _title = nullptr;
    Music* _credits = nullptr;
    Music* _chosen = nullptr;
};
