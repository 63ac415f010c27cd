/*
 * Drives a SoundPlayer and checks the result in SDL_mixer's own state, such as volumes, busy
 * channels and fades, and in the lines written to log.txt. The fixture enters a temporary
 * directory, creates the Game, opens the mixer and then builds the player, and takes the player
 * down while the mixer is still open. Playing time is measured in frames counted on the audio
 * thread, not in wall time. The fade tests pause the music instead, so that a fade stands still
 * while it is inspected.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "game.h"
#include "sound_player.h"
#include "support/ogg_writer.h"
#include "support/temp_dir.h"

using vorn_test::readLines;
using vorn_test::ScopedCwd;
using vorn_test::TempDir;

namespace {

// The text is a writable array because argv holds plain char pointers. As in main, the list ends
// with a null pointer that is not part of the count of 1 given to Game.
char argv0[] = "vorn";
char* argv[] = {argv0, nullptr};

// The mixer opened on SDL's dummy audio driver, a game for the log, and a few files.
struct SoundFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the working directory is given up before the
    // directory itself goes, and the player before the Game it points to.
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    std::unique_ptr<Game> game;
    std::unique_ptr<SoundPlayer> player;
    std::string tone, shortTone, garbage, missing;

    // If an assertion fails here, gtest skips the test body but still runs TearDown, which copes
    // with a player that was not created yet.
    void SetUp() override
    {
        game = std::make_unique<Game>(1, argv);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_OGG);
        // Two channels of 16-bit samples make 4 bytes a frame, which MixerClock::count relies on,
        // and 44100 is the rate behind the frame lengths in the timing test. Change them together.
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024), 0) << Mix_GetError();
        // The tests count on exactly 32: one fills them all, and others look at channel 31 as the
        // last.
        Mix_AllocateChannels(32);
        player = std::make_unique<SoundPlayer>(game.get());

        tone = (dir.path() / "tone.ogg").string();
        shortTone = (dir.path() / "short.ogg").string();
        garbage = (dir.path() / "garbage.ogg").string();
        missing = (dir.path() / "missing.ogg").string();
        ASSERT_TRUE(vorn_test::writeOggTone(tone, 1.0, 440.0));
        ASSERT_TRUE(vorn_test::writeOggTone(shortTone, 0.1, 660.0));
        std::ofstream(garbage) << "this is not an ogg file at all";
    }
    void TearDown() override
    {
        // Some tests end with music or sounds still loaded. The player has to go before the mixer
        // closes, so that whatever it still holds is given up while the device is open; the rest
        // undoes SetUp in reverse.
        player.reset();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Matches whole lines and reads the log afresh on each call, so a test can compare the count
    // before and after a step.
    int count(const std::string& line) const
    {
        auto lines = readLines(dir.path() / "log.txt");
        return int(std::count(lines.begin(), lines.end(), line));
    }
    // For messages whose ending is not fixed, such as a load failure with its cause. rfind with
    // position 0 tries the start of the line alone and does not search further.
    int countStartingWith(const std::string& prefix) const
    {
        auto lines = readLines(dir.path() / "log.txt");
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
};

// The frames the mixer has produced: the audio device's own clock, advanced by its thread.
struct MixerClock {
    std::mutex mutex;
    std::condition_variable advanced;
    // Written on the audio thread and read on the test's, so each access holds the mutex.
    uint64_t frames = 0;

    // The mixer keeps this address and calls count with it from its own thread, so the object must
    // stay where it is until the destructor has taken the hook away.
    MixerClock() { Mix_SetPostMix(&MixerClock::count, this); }
    ~MixerClock() { Mix_SetPostMix(nullptr, nullptr); }
    // Static because SDL_mixer takes a plain function pointer; self brings the object back. A
    // buffer of 4096 bytes adds 1024 frames.
    static void count(void* self, Uint8*, int bytes)
    {
        auto* clock = static_cast<MixerClock*>(self);
        {
            std::lock_guard<std::mutex> lock(clock->mutex);
            clock->frames += uint64_t(bytes) / 4;  // 16-bit stereo
        }
        // Notified after the lock is released, so a woken waiter does not run straight into a
        // mutex that is still held.
        clock->advanced.notify_all();
    }
    uint64_t now()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    // Returns once the mixer has produced frame `target`; the bound only keeps a broken
    // device from hanging the test.
    bool waitUntil(uint64_t target)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked again at each wake-up, so spurious ones do no harm. On a
        // timeout the result is the predicate's last value, which is why callers assert it.
        return advanced.wait_for(lock, std::chrono::seconds(30), [&] { return frames >= target; });
    }
};

} // namespace

TEST_F(SoundFixture, MusicLoopsAndSoundsPlayTheirLoopCountOnTheMixersClock)
{
    // A 0.2 s tone is 8820 frames; a margin of a few device buffers covers the start.
    const uint64_t length = 8820, margin = 4096;
    // The length is 44100 × 0.2 = 8820 frames, and the margin of 4096 equals four buffers of the
    // 1024 frames requested in SetUp.
    const std::string clip = (dir.path() / "clip.ogg").string();
    ASSERT_TRUE(vorn_test::writeOggTone(clip, 0.2, 550.0));
    MixerClock clock;

    Music* music = player->loadMusic(clip);
    ASSERT_NE(music, nullptr);
    player->playMusic(music);
    // Waits 3 × 8820 + 4096 = 30556 frames, so music that played once, or even three times, would
    // have ended by now.
    ASSERT_TRUE(clock.waitUntil(clock.now() + 3 * length + margin));
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "the music stopped instead of starting again";
    Mix_HaltMusic();

    Sound* sound = player->loadSound(clip);
    ASSERT_NE(sound, nullptr);
    // The argument counts repeats after the first play, so 0 means one play and 2 means three.
    for (int loops : {0, 2}) {
        const int channel = player->playSound(sound, loops);
        ASSERT_GE(channel, 0);
        const uint64_t start = clock.now(), plays = uint64_t(loops) + 1;
        if (loops > 0) {
            // With 2 repeats this waits until 21736 frames after the start, inside the third play,
            // which runs from 17640 to 26460. That leaves 4724 frames for a late wake-up before
            // the sound ends.
            ASSERT_TRUE(clock.waitUntil(start + (plays - 1) * length + margin));
            EXPECT_EQ(Mix_Playing(channel), 1) << "a sound asked to repeat " << loops << " times stopped early";
        }
        // One margin past the last play: 12916 frames for a single play and 30556 for three.
        ASSERT_TRUE(clock.waitUntil(start + plays * length + margin));
        EXPECT_EQ(Mix_Playing(channel), 0) << loops;
    }
}

TEST_F(SoundFixture, MusicIsLoadedOnceAndFreedAfterTheLastRelease)
{
    const std::string loadLine = "game: Load music \"" + tone + "\"...";
    const std::string releaseLine = "game: Release music \"" + tone + "\"...";
    Music* first = player->loadMusic(tone);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->music, nullptr);
    EXPECT_EQ(first->name, tone);
    EXPECT_EQ(first->refCount, 1);
    Music* second = player->loadMusic(tone);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(count(loadLine), 1);

    // The record is shared, so this release just lowers the count, and second can still be read
    // below. After the next release neither pointer may be used.
    player->releaseMusic(first);
    EXPECT_EQ(count(releaseLine), 0);
    EXPECT_EQ(second->refCount, 1);
    player->releaseMusic(second);
    EXPECT_EQ(count(releaseLine), 1);

    // Gone from the cache: the next load reads the file again.
    Music* again = player->loadMusic(tone);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->refCount, 1);
    EXPECT_EQ(count(loadLine), 2);
    player->playMusic(again);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    // The last reference goes while the music is still playing, so the release also has to cope
    // with a track in use.
    player->releaseMusic(again);
}

TEST_F(SoundFixture, SoundsAreCachedAtHalfVolumeAndPlayOnAFreeChannel)
{
    Sound* a = player->loadSound(shortTone);
    ASSERT_NE(a, nullptr);
    Sound* b = player->loadSound(shortTone);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(a->volume, 64);
    EXPECT_EQ(a->name, shortTone);
    // A volume of -1 asks for the current value without changing it. 64 is half of SDL_mixer's
    // maximum of 128.
    EXPECT_EQ(Mix_VolumeChunk(a->chunk, -1), 64);
    EXPECT_EQ(count("game: Load sound \"" + shortTone + "\"..."), 1);

    const int channel = player->playSound(a, 0);
    ASSERT_GE(channel, 0);
    ASSERT_LT(channel, 32);
    EXPECT_EQ(Mix_GetChunk(channel), a->chunk);
}

TEST_F(SoundFixture, WithEveryChannelBusyNothingIsPlayed)
{
    Sound* s = player->loadSound(tone);
    ASSERT_NE(s, nullptr);
    // Endless loops keep all 32 channels taken however long the test runs, so the next request
    // cannot find one that has just become free.
    for (int i = 0; i < 32; ++i) ASSERT_GE(player->playSound(s, -1), 0) << i; // loop forever
    EXPECT_EQ(player->playSound(s, 0), -1);
    Mix_HaltChannel(-1);
}

TEST_F(SoundFixture, FailedLoadsReturnNullCacheNothingAndAreTriedAgain)
{
    for (const std::string& path : {missing, garbage}) {
        EXPECT_EQ(player->loadMusic(path), nullptr) << path;
        EXPECT_EQ(player->loadMusic(path), nullptr) << path;
        // The load line counts attempts, not successes: two lines for one path show that the
        // failure was not cached and the file was tried again.
        EXPECT_EQ(count("game: Load music \"" + path + "\"..."), 2) << path;
        EXPECT_EQ(player->loadSound(path), nullptr) << path;
        EXPECT_EQ(player->loadSound(path), nullptr) << path;
        EXPECT_EQ(count("game: Load sound \"" + path + "\"..."), 2) << path;
    }
    // Two paths, each tried twice, make four failures of each kind.
    EXPECT_EQ(countStartingWith("game: Failed to load music: "), 4);
    EXPECT_EQ(countStartingWith("game: Failed to load sound: "), 4);

    // The null results are harmless to use.
    player->releaseMusic(nullptr);
    player->playMusic(nullptr);
    EXPECT_EQ(player->playSound(nullptr, 0), -1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(SoundFixture, MusicVolumeIsAFractionOfFullVolumeTruncated)
{
    // The fraction is scaled to 128 and cut, not rounded: 0.2 gives 25.6 and so 25, and 0.999
    // gives 127.872 and so 127, where rounding would give 26 and 128.
    const struct {
        float volume;
        int expected;
    } cases[] = {{0.2f, 25}, {1.0f, 128}, {0.5f, 64}, {0.999f, 127}, {0.0f, 0}, {0.01f, 1}};
    for (const auto& c : cases) {
        player->setMusicVolume(c.volume);
        EXPECT_EQ(Mix_VolumeMusic(-1), c.expected) << c.volume;
    }
}

TEST_F(SoundFixture, ReleasingARecordOfAnotherPlayerLeavesThisCacheAlone)
{
    Music* mine = player->loadMusic(tone);
    ASSERT_NE(mine, nullptr);
    // Each player has its own cache, so the same path gives two separate records. This player is
    // destroyed at the end of the test body, before TearDown closes the mixer.
    SoundPlayer other(game.get());
    Music* theirs = other.loadMusic(tone);
    ASSERT_NE(theirs, nullptr);
    // The record has to be looked up by its address: a match by name would find mine and lower the
    // wrong count.
    player->releaseMusic(theirs);
    EXPECT_EQ(mine->refCount, 1);
    EXPECT_EQ(count("game: Release music \"" + tone + "\"..."), 0);
    other.releaseMusic(theirs);
    player->releaseMusic(mine);
    EXPECT_EQ(count("game: Release music \"" + tone + "\"..."), 2);
}

TEST_F(SoundFixture, MasterVolumeAndMuteScaleTheMusicAndTheEffectsChannels)
{
    player->setMusicVolume(0.2f);
    // Levels multiply and the result is cut. At master 70 the music gets 128 × 0.2 × 0.7 = 17.92,
    // so 17, and the channels get 89.6, so 89. Values outside 0 to 100 are clamped. The rows share
    // one player, so 50 after the muted 50 also shows that unmuting brings the sound back.
    const struct {
        int master;
        bool muted;
        int keptMaster, music, channels;
    } cases[] = {
        {100, false, 100, 25, 128}, {70, false, 70, 17, 89}, {0, false, 0, 0, 0},   {50, true, 50, 0, 0},
        {50, false, 50, 12, 64},    {130, false, 100, 25, 128}, {-10, false, 0, 0, 0}, {10, false, 10, 2, 12},
    };
    for (const auto& c : cases) {
        player->setMuted(c.muted);
        player->setMasterVolume(c.master);
        EXPECT_EQ(player->masterVolume(), c.keptMaster) << c.master;
        EXPECT_EQ(player->muted(), c.muted);
        EXPECT_EQ(Mix_VolumeMusic(-1), c.music) << c.master << (c.muted ? " muted" : "");
        for (int channel : {0, 17, 31}) EXPECT_EQ(Mix_Volume(channel, -1), c.channels) << c.master;
    }
    // The game's own music volume still applies under the master volume.
    player->setMuted(false);
    // Full music volume under a master of 50 gives 128 × 0.5 = 64.
    player->setMasterVolume(50);
    player->setMusicVolume(1.0f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    Sound* sound = player->loadSound(tone);
    ASSERT_NE(sound, nullptr);
    // The master volume acts on the channel and not on the chunk. The mixer multiplies the two, so
    // scaling the chunk as well would apply the master twice.
    EXPECT_EQ(Mix_VolumeChunk(sound->chunk, -1), 64) << "an effect keeps its own volume";
}

TEST_F(SoundFixture, MusicAndEffectsLevelsEachScaleTheirOwnUnderMasterAndMute)
{
    player->setMusicVolume(1.0f);
    // Music and effects are separate factors under the master: in the row 50, 50, 80 the music
    // gets 128 × 0.5 × 0.5 = 32 and the effects 128 × 0.5 × 0.8 = 51.2, cut to 51.
    const struct {
        int master, music, effects;
        bool muted;
        int keptMusic, keptEffects, musicOut, channelsOut;
    } cases[] = {
        {100, 100, 100, false, 100, 100, 128, 128},
        {100, 50, 100, false, 50, 100, 64, 128},   // the music alone
        {100, 100, 25, false, 100, 25, 128, 32},   // the effects alone
        {50, 50, 80, false, 50, 80, 32, 51},       // both under the master volume
        {100, 0, 100, false, 0, 100, 0, 128},
        {100, 150, -5, false, 100, 0, 128, 0},     // clamped
        {80, 70, 60, true, 70, 60, 0, 0},          // mute silences both and keeps the levels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.master) + " " + std::to_string(c.music) + " " + std::to_string(c.effects));
        player->setMuted(c.muted);
        player->setMasterVolume(c.master);
        player->setMusicLevel(c.music);
        player->setEffectsLevel(c.effects);
        EXPECT_EQ(player->musicLevel(), c.keptMusic);
        EXPECT_EQ(player->effectsLevel(), c.keptEffects);
        EXPECT_EQ(Mix_VolumeMusic(-1), c.musicOut);
        for (int channel : {0, 31}) EXPECT_EQ(Mix_Volume(channel, -1), c.channelsOut);
    }
}

TEST_F(SoundFixture, PauseHoldsTheMusicAndTheEffectsAndResumeLetsThemGoOn)
{
    Music* music = player->loadMusic(tone);
    Sound* sound = player->loadSound(tone);
    ASSERT_TRUE(music && sound);
    player->playMusic(music);
    // Looped without end, so the channel cannot run out by itself before the check after resume.
    const int channel = player->playSound(sound, -1);
    ASSERT_GE(channel, 0);
    player->pause();
    EXPECT_TRUE(player->paused());
    EXPECT_EQ(Mix_PausedMusic(), 1);
    EXPECT_EQ(Mix_Paused(channel), 1);
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "paused, not stopped";
    player->resume();
    EXPECT_FALSE(player->paused());
    EXPECT_EQ(Mix_PausedMusic(), 0);
    EXPECT_EQ(Mix_Paused(channel), 0);
    EXPECT_EQ(Mix_Playing(channel), 1);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    player->releaseMusic(music);
}

// A paused mixer holds a fade where it is, so the test sees each step of a cross-fade without
// racing the audio thread; halting the music stands for the end of the fade-out.
TEST_F(SoundFixture, ACrossFadeFadesTheOldMusicOutAndTheNewOneIn)
{
    Music* old = player->loadMusic(tone);
    Music* next = player->loadMusic(shortTone);
    ASSERT_TRUE(old && next);

    player->crossFade(nullptr, 500);
    EXPECT_EQ(Mix_PlayingMusic(), 0) << "a missing track starts nothing";

    // Nothing playing: the new music fades in at once. Long fades outlast the checks.
    player->crossFade(old, 20000);
    // With no old music to wait for, nothing is left pending and the track becomes the current one
    // at once.
    EXPECT_EQ(player->pendingMusic(), nullptr);
    EXPECT_EQ(player->currentMusic(), old);
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_IN);

    Mix_PauseMusic();
    player->crossFade(next, 20000);
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT);
    EXPECT_EQ(player->pendingMusic(), next);
    // update is what starts a waiting track, and it must do nothing as long as the old one still
    // counts as playing, which a paused one does.
    player->update();
    EXPECT_EQ(player->pendingMusic(), next) << "the new music waits for the old one to go";
    EXPECT_EQ(player->currentMusic(), old);

    Mix_HaltMusic();
    // Now that nothing plays, the waiting track moves from pending to current and starts with its
    // own fade-in.
    player->update();
    EXPECT_EQ(player->pendingMusic(), nullptr);
    EXPECT_EQ(player->currentMusic(), next);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_IN);

    player->stopMusic();
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(player->currentMusic(), nullptr);
    player->releaseMusic(old);
    player->releaseMusic(next);
}

TEST_F(SoundFixture, AReplacedOrReleasedPendingMusicIsNeverStarted)
{
    const struct {
        const char* what;
        bool release; // else a playMusic replaces the cross-fade
    } cases[] = {{"released while it waits", true}, {"replaced by playMusic", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Music* old = player->loadMusic(tone);
        Music* next = player->loadMusic(shortTone);
        player->playMusic(old);
        // Holds the fade-out of 500 ms, which could otherwise finish and change the state before
        // the checks.
        Mix_PauseMusic();
        player->crossFade(next, 500);
        ASSERT_EQ(player->pendingMusic(), next);
        if (c.release)
            player->releaseMusic(next); // its last load: freed
        else
            player->playMusic(old);
        // Must be cleared in both rows. After the release the record is freed, and update would
        // otherwise start music through a dangling pointer.
        EXPECT_EQ(player->pendingMusic(), nullptr);
        // Ends the old music so that update would start anything still pending; silence afterwards
        // proves that nothing was.
        Mix_HaltMusic();
        player->update();
        EXPECT_EQ(Mix_PlayingMusic(), 0);
        player->releaseMusic(old);
        // In the other row next is already freed, and a second release would use a dead pointer.
        // Both rows leave the cache empty for the one after.
        if (!c.release) player->releaseMusic(next);
    }
}

TEST_F(SoundFixture, AScreenThemeThatCannotBeLoadedIsSilence)
{
    ScreenTheme theme;
    theme.load(player.get(), dir.path()); // holds no title.ogg nor credits.ogg
    EXPECT_EQ(countStartingWith("game: Failed to load music: "), 2);
    for (const char* picture : {"splash.png", "credits.png"}) {
        theme.choose(picture);
        EXPECT_EQ(theme.chosen(), nullptr) << picture;
        // Starting with nothing chosen has to leave the mixer silent, and the stop and release
        // that follow must also work with no music loaded.
        theme.start();
        EXPECT_EQ(Mix_PlayingMusic(), 0) << picture;
        theme.stop();
    }
    theme.release();
}
