#include "sound_player.h"

#include "game.h"
#include "zeph/utils/data_file.h"
#include "zeph/utils/json_reader.h"

Music::~Music()
{
    if (music) Mix_FreeMusic(music);
}

Sound::~Sound()
{
    if (chunk) Mix_FreeChunk(chunk);
}

namespace {

// A stream over the file if it is a regular file within the size cap, else null with SDL's
// error saying why, which the loaders then report.
SDL_RWops* openSoundFile(const std::string& path)
{
    std::string why;
    zeph::DataFile file = zeph::openDataFile(path, zeph::MaxSoundFileBytes, why);
    if (!file) {
        SDL_SetError("%s: %s", zeph::logText(path).c_str(), why.c_str());
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromFP(file.get(), SDL_TRUE);
    if (stream) file.release();
    return stream;
}

} // namespace

SoundPlayer::SoundPlayer(Game* game) : _game(game) {}

Music* SoundPlayer::loadMusic(const std::string& path)
{
    auto found = _musics.find(path);
    if (found != _musics.end()) {
        ++found->second.refCount;
        return &found->second;
    }
    _game->log().info("Load music \"", path, "\"...");
    SDL_RWops* stream = openSoundFile(path);
    Mix_Music* music = stream ? Mix_LoadMUS_RW(stream, 1) : nullptr;
    if (!music) {
        _game->log().error("Failed to load music: ", SDL_GetError());
        return nullptr;
    }
    Music& record = _musics.try_emplace(path, music, path).first->second;
    ++record.refCount;
    return &record;
}

Sound* SoundPlayer::loadSound(const std::string& path)
{
    auto found = _sounds.find(path);
    if (found != _sounds.end()) {
        ++found->second.refCount;
        return &found->second;
    }
    _game->log().info("Load sound \"", path, "\"...");
    SDL_RWops* stream = openSoundFile(path);
    Mix_Chunk* chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
    if (!chunk) {
        _game->log().error("Failed to load sound: ", SDL_GetError());
        return nullptr;
    }
    Mix_VolumeChunk(chunk, 64);
    Sound& record = _sounds.try_emplace(path, chunk, 64, path).first->second;
    ++record.refCount;
    return &record;
}

void SoundPlayer::releaseMusic(Music* music)
{
    if (!music) return;
    auto found = _musics.find(music->name);
    // Only a record of this cache may be released.
    if (found == _musics.end() || &found->second != music) return;
    if (--found->second.refCount > 0) return;
    _game->log().info("Release music \"", found->second.name, "\"...");
    _musics.erase(found);
}

void SoundPlayer::playMusic(Music* music)
{
    if (!music || !music->music) return;
    Mix_PlayMusic(music->music, -1);
}

int SoundPlayer::playSound(Sound* sound, int loops)
{
    if (!sound || !sound->chunk) return -1;
    return Mix_PlayChannelTimed(-1, sound->chunk, loops, -1);
}

void SoundPlayer::setMusicVolume(float volume)
{
    _musicVolume = volume;
    Mix_VolumeMusic(_scaled(_musicVolume));
}

int SoundPlayer::_scaled(float volume) const
{
    if (_muted) return 0;
    // Whole percent first, so 100 % leaves the volume exactly as it was.
    return int(volume * 128) * _masterVolume / 100;
}

void SoundPlayer::_applyVolumes()
{
    Mix_VolumeMusic(_scaled(_musicVolume));
    // The channels' volume multiplies each effect's own.
    Mix_Volume(-1, _scaled(1.0f));
}

void SoundPlayer::setMasterVolume(int percent)
{
    _masterVolume = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    _applyVolumes();
}

void SoundPlayer::setMuted(bool muted)
{
    _muted = muted;
    _applyVolumes();
}

void SoundPlayer::pause()
{
    _paused = true;
    Mix_PauseMusic();
    Mix_Pause(-1);
}

void SoundPlayer::resume()
{
    _paused = false;
    Mix_ResumeMusic();
    Mix_Resume(-1);
}
