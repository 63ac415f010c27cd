/*
 * Caches music and effects by path, one record with a reference count per file, and plays them
 * through SDL_mixer. Loading a cached path only raises the count; releaseMusic() frees a record
 * with its last reference, while effects stay until the player is destroyed. A cross-fade leaves
 * its music in _pending, and update() starts it once the old one has ended. Volumes pass through
 * _scaled(), which applies level, master volume and mute.
 */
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
    // With SDL_TRUE the stream closes the file itself, so ownership passes only once the stream
    // exists; if there is none, file still closes it on return.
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
    // The 1 hands the stream to SDL_mixer to close. Without a stream the call is skipped, and
    // SDL_GetError() still holds the message from openSoundFile().
    Mix_Music* music = stream ? Mix_LoadMUS_RW(stream, 1) : nullptr;
    if (!music) {
        _game->log().error("Failed to load music: ", SDL_GetError());
        return nullptr;
    }
    // Built in place because a record can be neither copied nor moved. The map keeps its elements
    // at fixed addresses, so pointers handed out survive later loads.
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
    // Half of SDL_mixer's maximum of 128; the channel volume from _applyVolumes() multiplies it,
    // so an effect at full levels plays at half volume.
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
    // Freeing a music that fades out would wait for the fade; halting it first does not.
    if (_current == music) {
        Mix_HaltMusic();
        _current = nullptr;
    }
    // Otherwise update() would start a record that has been freed.
    if (_pending == music) _pending = nullptr;
    _musics.erase(found);
}

void SoundPlayer::playMusic(Music* music)
{
    if (!music || !music->music) return;
    // SDL_mixer would wait for a fade-out to end before it starts the new music.
    if (_pending) Mix_HaltMusic();
    _pending = nullptr;
    _current = music;
    Mix_PlayMusic(music->music, -1);
}

void SoundPlayer::crossFade(Music* next, int ms)
{
    if (!next || !next->music) return;
    // The fade-in gets the half rounded down and the fade-out the rest: 501 ms make 250 in and 251
    // out.
    _fadeInMs = ms / 2;
    // _current stays the old music during the fade-out. With nothing playing there is nothing to
    // wait for, and next fades in at once below.
    if (Mix_PlayingMusic() && Mix_FadeOutMusic(ms - _fadeInMs)) {
        _pending = next;
        return;
    }
    _pending = nullptr;
    _current = next;
    Mix_FadeInMusic(next->music, -1, _fadeInMs);
}

void SoundPlayer::update()
{
    // A paused mixer holds the fade-out where it is; the new music waits with it.
    if (!_pending || _paused || Mix_PlayingMusic()) return;
    _current = _pending;
    _pending = nullptr;
    Mix_FadeInMusic(_current->music, -1, _fadeInMs);
}

void SoundPlayer::stopMusic()
{
    _pending = nullptr;
    _current = nullptr;
    Mix_HaltMusic();
}

// Returns the channel used, or -1 for a missing sound as well as when the mixer has no channel
// free.
int SoundPlayer::playSound(Sound* sound, int loops)
{
    if (!sound || !sound->chunk) return -1;
    return Mix_PlayChannelTimed(-1, sound->chunk, loops, -1);
}

void SoundPlayer::setMusicVolume(float volume)
{
    _musicVolume = volume;
    Mix_VolumeMusic(_scaled(_musicVolume, _musicLevel));
}

// Volume 0.5 under master volume 50 and level 80 gives 64 * 50 * 80 / 10000 = 25, the fraction
// dropped.
int SoundPlayer::_scaled(float volume, int level) const
{
    if (_muted) return 0;
    // Whole percents, multiplied before the one division, so 100 % leaves the volume exactly as it was.
    return int(volume * 128) * _masterVolume * level / 10000;
}

void SoundPlayer::_applyVolumes()
{
    Mix_VolumeMusic(_scaled(_musicVolume, _musicLevel));
    // The channels' volume multiplies each effect's own.
    Mix_Volume(-1, _scaled(1.0f, _effectsLevel));
}

namespace {
int percent(int value) { return value < 0 ? 0 : value > 100 ? 100 : value; }
} // namespace

void SoundPlayer::setMusicLevel(int level)
{
    _musicLevel = percent(level);
    _applyVolumes();
}

void SoundPlayer::setEffectsLevel(int level)
{
    _effectsLevel = percent(level);
    _applyVolumes();
}

void SoundPlayer::setMasterVolume(int percent)
{
    // The parameter hides the percent() helper, so the clamp is written out.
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

void SoundSet::load(SoundPlayer* player, const std::filesystem::path& dir, std::initializer_list<const char*> files)
{
    _player = player;
    _sounds.clear();
    // A failed load is stored as null, so the files after it keep their index.
    for (const char* file : files) _sounds.push_back(player->loadSound((dir / file).string()));
}

void ScreenTheme::load(SoundPlayer* player, const std::filesystem::path& dir)
{
    // Comes before _player changes, as the old themes must go back to the player that loaded them.
    release();
    _player = player;
    if (!player) return;
    _title = player->loadMusic((dir / "title.ogg").string());
    _credits = player->loadMusic((dir / "credits.ogg").string());
    _chosen = _title;
}

void ScreenTheme::start()
{
    if (_player) _player->playMusic(_chosen);
}

void ScreenTheme::stop()
{
    if (_player) _player->stopMusic();
}

void ScreenTheme::release()
{
    if (!_player) return;
    _player->releaseMusic(_title);
    _player->releaseMusic(_credits);
    // With these null, a second release() does nothing, since releaseMusic() ignores null.
    _title = _credits = _chosen = nullptr;
}
