#pragma once
// Loads, caches, plays and releases music and sound effects through SDL_mixer.
#include <SDL_mixer.h>

#include <string>
#include <unordered_map>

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

    // The player's master volume in percent (clamped to 0 to 100) and mute, over the music's
    // and the effects' own volumes.
    void setMasterVolume(int percent);
    int masterVolume() const { return _masterVolume; }
    void setMuted(bool muted);
    bool muted() const { return _muted; }
    // Holds the music and every playing effect where they are, and lets them go on.
    void pause();
    void resume();
    bool paused() const { return _paused; }

private:
    // What the master volume and mute make of a volume out of 128.
    int _scaled(float volume) const;
    void _applyVolumes();

    Game* _game;
    float _musicVolume = 1.0f;
    int _masterVolume = 100;
    bool _muted = false;
    bool _paused = false;
    // Declared in this order so the music goes first when the player is destroyed.
    std::unordered_map<std::string, Sound> _sounds;
    std::unordered_map<std::string, Music> _musics;
};
