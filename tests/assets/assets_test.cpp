// Checks the generated data directory: every picture decodes in a format the game accepts and
// has its size, the font description covers printable ASCII inside its atlas, and every sound
// opens with SDL_mixer and has the expected rate, channels and length; the music loops join
// without a click.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <json/json.h>
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "zeph/utils/image_loader.h"
#include "zeph/utils/loader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kData = VORN_TEST_DATA_DIR;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface load(const fs::path& path) { return Surface(IMG_Load(path.string().c_str())); }

uint8_t alphaAt(const SDL_Surface* s, int x, int y) {
  if (s->format->format != SDL_PIXELFORMAT_ABGR8888) return 255;
  auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
  return row[size_t(x) * 4 + 3];
}

struct Picture {
  const char* name;
  int width, height;
  bool standsOnBottom;  // a character whose feet touch the bottom edge
};

const Picture kPictures[] = {
    {"splash.png", 640, 360, false},
    {"credits.png", 640, 360, false},
    {"bg.png", 640, 480, false},
    {"BigBoss1.png", 240, 170, true},
    {"BigBoss2.png", 240, 170, true},
    {"BigBoss3.png", 240, 170, true},
    {"GTP.png", 86, 110, true},
    {"MB.png", 86, 110, true},
    {"MN.png", 86, 110, true},
    {"Ninja.png", 86, 110, true},
    {"tomb.png", 86, 110, true},
    {"minion_sprites.png", 48, 56, true},
    {"minion_mageling.png", 48, 56, true},
    {"minion_tomberry.png", 48, 56, true},
    {"health_bar_empty.png", 200, 14, false},
    {"health_bar_full.png", 200, 14, false},
    {"menu.png", 48, 48, false},
    {"status.png", 48, 16, false},
    {"8-bit_operator+_regular_23.png", 256, 128, false},
    {"icon_16.png", 16, 16, false},
    {"icon_32.png", 32, 32, false},
    {"icon_48.png", 48, 48, false},
    {"icon_64.png", 64, 64, false},
    {"icon_128.png", 128, 128, false},
    {"icon_256.png", 256, 256, false},
};

class PictureTest : public ::testing::TestWithParam<Picture> {};

TEST_P(PictureTest, DecodesAsTruecolourWithItsSize) {
  const Picture& p = GetParam();
  fs::path path = kData / p.name;

  // The file itself: 8 bits per channel, colour type RGB (2) or RGBA (6), never palette or grey.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::vector<unsigned char> head(26);
  in.read(reinterpret_cast<char*>(head.data()), 26);
  ASSERT_EQ(in.gcount(), 26);
  EXPECT_EQ(std::string(head.begin() + 12, head.begin() + 16), "IHDR");
  EXPECT_EQ(head[24], 8) << "bit depth";
  EXPECT_TRUE(head[25] == 2 || head[25] == 6) << "colour type " << int(head[25]);

  Surface s = load(path);
  ASSERT_TRUE(s) << IMG_GetError();
  Uint32 f = s->format->format;
  EXPECT_TRUE(f == SDL_PIXELFORMAT_ABGR8888 || f == SDL_PIXELFORMAT_RGB24)
      << SDL_GetPixelFormatName(f);
  EXPECT_EQ(s->w, p.width);
  EXPECT_EQ(s->h, p.height);

  // The sprite shader cuts at half alpha, so every texel is either opaque or fully clear.
  int partial = 0, opaque = 0, bottom = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      uint8_t a = alphaAt(s.get(), x, y);
      partial += a != 0 && a != 255;
      opaque += a == 255;
      if (y == s->h - 1 && a == 255) ++bottom;
    }
  EXPECT_EQ(partial, 0);
  EXPECT_GT(opaque, 0);
  if (p.standsOnBottom) {
    EXPECT_GT(bottom, 0) << "feet should touch the bottom edge";
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, PictureTest, ::testing::ValuesIn(kPictures),
                         [](const auto& p) {
                           std::string n = p.param.name;
                           n = n.substr(0, n.find('.'));
                           std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return n;
                         });

TEST(PictureTest, EveryPictureLoadsThroughTheGamesImageLoader) {
  // The game rejects every surface format but RGBA and RGB without converting; this is its
  // own loader on its worker thread, reading the data directory as the game does.
  vorn_test::LogCapture capture;
  zeph::Logger log{"sys_sdl2", capture.dispatcher(), zeph::Trace};
  zeph::LoaderManager manager{1, log};
  manager.setBasePath(kData);
  for (const Picture& p : kPictures) {
    auto loader = manager.load<zeph::ImageLoader>(p.name);
    ASSERT_TRUE(loader);
    loader->wait();
    const zeph::Image& image = loader->image();
    EXPECT_TRUE(image.isValid()) << p.name;
    EXPECT_EQ(image.width(), p.width) << p.name;
    EXPECT_EQ(image.height(), p.height) << p.name;
  }
  const Json::Value& font = manager.loadJson("8-bit_operator+_regular_23.json");
  EXPECT_EQ(font["chars"].size(), 95u);
  EXPECT_EQ(font["file"].asString(), "8-bit_operator+_regular_23.png");
  std::vector<std::string> lines = capture.lines();
  std::vector<int> levels = capture.levels();
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_GT(levels[i], zeph::Warning) << lines[i];
}

TEST(PictureTest, ScreensAndBackgroundHaveNoHoles) {
  // Full-screen pictures are drawn over nothing: a clear texel would show the clear colour.
  for (const char* name : {"splash.png", "credits.png", "bg.png"}) {
    Surface s = load(kData / name);
    ASSERT_TRUE(s) << name;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) ASSERT_EQ(alphaAt(s.get(), x, y), 255) << name << " " << x << "," << y;
  }
}

TEST(PictureTest, LastOverlordFormFitsOnScreenWhereItStands) {
  // Mirrored, the picture's right edge becomes the screen's left edge; the last form stands 20
  // units further left than the others, so its rightmost 20 columns would fall off the screen.
  Surface s = load(kData / "BigBoss3.png");
  ASSERT_TRUE(s);
  for (int y = 0; y < s->h; ++y)
    for (int x = s->w - 20; x < s->w; ++x) ASSERT_EQ(alphaAt(s.get(), x, y), 0) << x << "," << y;
}

TEST(PictureTest, PanelSkinFillsItsCentreAndEdges) {
  // Everything but the rounded outer corners must be opaque, or the panels show through.
  Surface s = load(kData / "menu.png");
  ASSERT_TRUE(s);
  for (int y = 2; y < 46; ++y)
    for (int x = 2; x < 46; ++x) ASSERT_EQ(alphaAt(s.get(), x, y), 255) << x << "," << y;
  // Edge tiles repeat along their length: each row of the top edge tile is one colour, and
  // so is each column of the left edge tile, and the centre tile is uniform.
  auto px = [&](int x, int y) {
    auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    return v;
  };
  for (int k = 0; k < 16; ++k)
    for (int t = 16; t < 32; ++t) {
      EXPECT_EQ(px(t, k), px(16, k)) << "top edge row " << k;
      EXPECT_EQ(px(t, 47 - k), px(16, 47 - k)) << "bottom edge row " << k;
      EXPECT_EQ(px(k, t), px(k, 16)) << "left edge column " << k;
      EXPECT_EQ(px(47 - k, t), px(47 - k, 16)) << "right edge column " << k;
    }
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 32; ++x) EXPECT_EQ(px(x, y), px(16, 16));
}

// WCAG's relative luminance and contrast ratio, for sRGB colours.
double luminance(const uint8_t* rgb) {
  auto lin = [](uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(rgb[0]) + 0.7152 * lin(rgb[1]) + 0.0722 * lin(rgb[2]);
}
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Share of the silhouette's edge pixels that have, among the opaque pixels within `reach` of
// them, one that stands out 3:1 from a panel of luminance `panel`.
double edgeStandsOut(const SDL_Surface* s, double panel, int reach) {
  auto opaque = [&](int x, int y) { return x >= 0 && y >= 0 && x < s->w && y < s->h && alphaAt(s, x, y) != 0; };
  auto lum = [&](int x, int y) {
    return luminance(static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch) + size_t(x) * 4);
  };
  int edges = 0, seen = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      if (!opaque(x, y) || (opaque(x - 1, y) && opaque(x + 1, y) && opaque(x, y - 1) && opaque(x, y + 1))) continue;
      ++edges;
      bool found = false;
      for (int dy = -reach; dy <= reach && !found; ++dy)
        for (int dx = -reach; dx <= reach && !found; ++dx)
          found = opaque(x + dx, y + dy) && contrast(lum(x + dx, y + dy), panel) >= 3;
      seen += found;
    }
  return edges ? double(seen) / edges : 0;
}

TEST(IconTest, ReadsOnDarkAndLightPanelsAndTheSmallSizesAreDrawnAtTheirOwn) {
  // Panels as the common desktop themes paint them: near-black and near-white.
  const uint8_t dark[3] = {0x24, 0x24, 0x24}, light[3] = {0xf6, 0xf5, 0xf4};
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::string name = "icon_" + std::to_string(size) + ".png";
    Surface raw = load(kData / name);
    ASSERT_TRUE(raw) << name;
    Surface s(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ABGR8888, 0));
    ASSERT_TRUE(s) << name;
    // Two texels of the drawing; the large sizes are the 64 enlarged.
    const int reach = size > 64 ? 2 * size / 64 : 2;
    const double onDark = edgeStandsOut(s.get(), luminance(dark), reach),
                 onLight = edgeStandsOut(s.get(), luminance(light), reach);
    EXPECT_GE(onDark, 0.9) << name << " on a dark panel";
    EXPECT_GE(onLight, 0.9) << name << " on a light panel";
    if (size != 32 && size != 48) continue;
    // An enlarged 16-pixel drawing repeats each texel in whole blocks.
    const int factor = size / 16;
    bool blocky = true;
    auto px = [&](int x, int y) {
      uint32_t v;
      std::memcpy(&v, static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch) + size_t(x) * 4, 4);
      return v;
    };
    for (int y = 0; y < size && blocky; ++y)
      for (int x = 0; x < size && blocky; ++x) blocky = px(x, y) == px(x - x % factor, y - y % factor);
    EXPECT_FALSE(blocky) << name << " is the 16-pixel icon enlarged";
  }
}

TEST(FontTest, DescriptionCoversPrintableAsciiInsideTheAtlas) {
  std::ifstream in(kData / "8-bit_operator+_regular_23.json");
  ASSERT_TRUE(in);
  Json::Value doc;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(in, doc)) << reader.getFormattedErrorMessages();
  EXPECT_EQ(doc["size"].asInt(), 23);
  const int height = doc["height"].asInt();
  EXPECT_GE(height, 22);
  EXPECT_LE(height, 24);
  ASSERT_TRUE(doc["file"].isString());
  std::string file = doc["file"].asString();
  ASSERT_EQ(file.find('/'), std::string::npos) << "the atlas lies in the data directory";
  Surface atlas = load(kData / file);
  ASSERT_TRUE(atlas) << IMG_GetError();
  ASSERT_EQ(atlas->format->format, SDL_PIXELFORMAT_ABGR8888);

  // Glyphs are white so that the text colour tints them.
  for (int y = 0; y < atlas->h; ++y) {
    auto* row = static_cast<const uint8_t*>(atlas->pixels) + size_t(y) * size_t(atlas->pitch);
    for (int x = 0; x < atlas->w; ++x) {
      if (row[x * 4 + 3]) {
        ASSERT_TRUE(row[x * 4] == 255 && row[x * 4 + 1] == 255 && row[x * 4 + 2] == 255);
      }
    }
  }

  std::vector<int> seen(128, 0);
  for (const Json::Value& c : doc["chars"]) {
    ASSERT_TRUE(c.isArray() && c.size() == 8);
    int code = c[0].asInt(), x = c[1].asInt(), y = c[2].asInt(), w = c[3].asInt(), h = c[4].asInt();
    int yoffset = c[6].asInt(), advance = c[7].asInt();
    ASSERT_GE(code, 32);
    ASSERT_LE(code, 126);
    ++seen[size_t(code)];
    EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= atlas->w && y + h <= atlas->h) << "glyph " << code;
    EXPECT_GT(advance, 0) << "glyph " << code;
    // A line's pen sits in the middle of its 24-unit row (menus, message box and panel put it
    // there), so each glyph must stay within 12 units above and below the pen.
    int top = height - yoffset, bottomEdge = height - yoffset - h;
    EXPECT_LE(top, 12) << "glyph " << code;
    EXPECT_GE(bottomEdge, -12) << "glyph " << code;
    // Pens stand on even units, the art grid of 2 x 2 blocks: so must every glyph edge.
    EXPECT_EQ(top % 2, 0) << "glyph " << code << " is off the art grid";
    EXPECT_EQ(bottomEdge % 2, 0) << "glyph " << code << " is off the art grid";
    if (code == ' ') continue;
    int ink = 0;
    for (int yy = y; yy < y + h; ++yy)
      for (int xx = x; xx < x + w; ++xx) ink += alphaAt(atlas.get(), xx, yy) == 255;
    EXPECT_GT(ink, 0) << "glyph " << code << " is blank";
  }
  for (int code = 32; code <= 126; ++code) EXPECT_EQ(seen[size_t(code)], 1) << "code " << code;
}

struct Sound {
  const char* name;
  bool music;
  double minSeconds, maxSeconds;
};

// Battle music runs long enough not to repeat within a fight's first minutes; every effect
// lasts at least the loudness meter's 400 ms block.
const Sound kSounds[] = {
    {"music1.ogg", true, 90, 120},        {"music2.ogg", true, 90, 120},
    {"music3.ogg", true, 90, 120},        {"title.ogg", true, 20, 90},
    {"credits.ogg", true, 20, 90},        {"hit.ogg", false, 0.4, 1.0},
    {"spell.ogg", false, 0.4, 2.0},       {"heal.ogg", false, 0.4, 2.5},
    {"death_pc.ogg", false, 0.4, 3.0},    {"death_boss.ogg", false, 0.5, 5.0},
    {"boss_victory.ogg", false, 0.5, 5.0}, {"menu_move.ogg", false, 0.4, 1.0},
    {"menu_confirm.ogg", false, 0.4, 1.0}, {"menu_cancel.ogg", false, 0.4, 1.0},
    {"menu_refuse.ogg", false, 0.4, 1.0},  {"curse_bolt.ogg", false, 0.4, 2.0},
    {"curse_doom.ogg", false, 0.4, 2.0},   {"curse_hex.ogg", false, 0.4, 2.0},
    {"switch.ogg", false, 0.4, 2.0},       {"summon_sprites.ogg", false, 0.4, 2.0},
    {"summon_mageling.ogg", false, 0.4, 2.0},      {"summon_tomberry.ogg", false, 0.4, 2.0},
};

class SoundTest : public ::testing::TestWithParam<Sound> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_NE(Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG, 0) << Mix_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
  }
  static void TearDownTestSuite() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
  }
};

// Decodes the whole file to floats, channels interleaved.
std::vector<float> decode(const fs::path& path, long& rate, int& channels) {
  OggVorbis_File vf;
  std::vector<float> out;
  if (ov_fopen(path.string().c_str(), &vf) != 0) return out;
  vorbis_info* vi = ov_info(&vf, -1);
  rate = vi->rate;
  channels = vi->channels;
  for (;;) {
    float** pcm;
    int section;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n <= 0) break;
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) out.push_back(pcm[c][i]);
  }
  ov_clear(&vf);
  return out;
}

TEST_P(SoundTest, OpensWithTheMixerAndHasItsFormatAndLength) {
  const Sound& s = GetParam();
  fs::path path = kData / s.name;
  if (s.music) {
    Mix_Music* m = Mix_LoadMUS(path.string().c_str());
    EXPECT_NE(m, nullptr) << Mix_GetError();
    if (m) Mix_FreeMusic(m);
  } else {
    Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromFile(path.string().c_str(), "rb"), 1);
    EXPECT_NE(c, nullptr) << Mix_GetError();
    if (c) Mix_FreeChunk(c);
  }

  long rate = 0;
  int channels = 0;
  std::vector<float> pcm = decode(path, rate, channels);
  ASSERT_FALSE(pcm.empty()) << "cannot decode " << path;
  EXPECT_EQ(rate, 44100);
  ASSERT_EQ(channels, 2);
  double seconds = double(pcm.size() / 2) / double(rate);
  EXPECT_GE(seconds, s.minSeconds);
  EXPECT_LE(seconds, s.maxSeconds);

  float peak = 0;
  for (float v : pcm) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.1f) << "too quiet";
  EXPECT_LE(peak, 1.01f) << "clipped";
  // An offset from zero wastes headroom and thumps when the sound starts or stops.
  for (int c = 0; c < 2; ++c) {
    double sum = 0;
    for (size_t i = size_t(c); i < pcm.size(); i += 2) sum += pcm[i];
    EXPECT_LT(std::fabs(sum / double(pcm.size() / 2)), 0.01) << "offset on channel " << c;
  }

  if (!s.music) return;
  // The loop restarts at the first sample: the step from the last sample to the first must be
  // no larger than the steps the music makes anyway, else the loop clicks.
  size_t frames = pcm.size() / 2;
  for (int c = 0; c < 2; ++c) {
    std::vector<float> steps;
    steps.reserve(frames);
    for (size_t i = 1; i < frames; ++i) steps.push_back(std::fabs(pcm[i * 2 + c] - pcm[(i - 1) * 2 + c]));
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() * 995 / 1000), steps.end());
    float usual = steps[steps.size() * 995 / 1000];
    float join = std::fabs(pcm[c] - pcm[(frames - 1) * 2 + c]);
    EXPECT_LE(join, std::max(usual, 0.01f)) << "channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, SoundTest, ::testing::ValuesIn(kSounds), [](const auto& p) {
  std::string n = p.param.name;
  return n.substr(0, n.find('.'));
});

}  // namespace
