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

private:
    Game* _game;
    // Declared in this order so the music goes first when the player is destroyed.
    std::unordered_map<std::string, Sound> _sounds;
    std::unordered_map<std::string, Music> _musics;
};
