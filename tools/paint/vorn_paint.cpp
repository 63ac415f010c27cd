// Paints the game's pictures from text scripts (assets/art/*.paint).
//
//   vorn_paint <script> <out dir>
//
// A script draws on a small canvas with flat or light-shaded shapes, text-art pixel blocks,
// glows and outlines, then saves it enlarged by a whole factor. Shaded shapes take a ramp
// (colours from dark to light) and are lit from the top left; every texel stays opaque or
// fully transparent. Commands, one per line (';' starts a comment):
//
//   include FILE            canvas W H           scale N              dither AMOUNT
//   light DX DY
//   color NAME #rrggbb      ramp NAME C...       key CHAR COLOR       font FILE
//   fill C                  rect X Y W H F       ellipse CX CY RX RY F
//   poly F X,Y X,Y ...      line X1 Y1 X2 Y2 F [width=T]
//   arch X Y W H F          floor Y0 Y1 VX VY SIZE RAMP_A RAMP_B    bricks X Y W H BW BH C
//   pixels X Y ... end      glow CX CY R C STRENGTH        speckle X Y W H C DENSITY SEED
//   darken FACTOR [X Y W H]  outline C           flipx                mirror
//   lift GAMMA              (lightens the shadows of every painted texel most, hues kept)
//   image FILE X Y [shrink=N flip=1 tint=C]
//   text X Y SCALE C "str"  save FILE
//
// F is a colour or a ramp. Shape options (key=value): shade=sphere|grad|cyl|vert|flat,
// bevel=1, border=C, bias=B, clip=1 (only over painted texels), under=1 (only where empty).
#include "image.h"
#include "pixel_font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vorn_tools;
namespace fs = std::filesystem;

namespace {

// Holds each value from 0 to 15 once, in an order that keeps neighbouring thresholds far apart, so
// the texels that tip over to the next tone spread evenly over a 4x4 block.
const float BayerMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// Gives an offset centred on zero: entry 0 becomes (0 + 0.5) / 16 - 0.5 = -0.469 and entry 15
// becomes +0.469. It stays under half a step either way, so with a dither amount of 1 a value that
// sits exactly on a tone keeps that tone after rounding. The pattern is tied to canvas
// coordinates, so adjoining shapes share one grid.
float bayer(int x, int y) { return (BayerMatrix[y & 3][x & 3] + 0.5f) / 16.f - 0.5f; }

// Splits at white space, except inside quotes. An empty or comment-only line gives no tokens,
// which run() skips.
std::vector<std::string> tokenize(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // Only a ';' that starts a token opens a comment: "red ;note" gives one token, while
        // "red;note" stays whole. Inside a quoted string it is ordinary text.
        if (line[i] == ';') break;
        if (line[i] == '"') {
            // Kept with its quotes; a backslash takes the next character literally.
            std::string s = "\"";
            size_t j = i + 1;
            // The closing quote is looked for after escapes are resolved, so \" adds a quote to
            // the text without ending it. The opening quote kept in front is what lets
            // _textCommand tell a string from a bare word.
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '\\' && j + 1 < line.size()) ++j;
                s += line[j];
            }
            if (j >= line.size()) throw std::runtime_error("unterminated string");
            out.push_back(s + "\"");
            i = j + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

// The number of tones decides how fillMask works: a single tone is laid down as it is, and shade,
// bevel, bias and dither then have no effect.
struct Paint {
    std::vector<Rgba> tones; // one colour, or a ramp from dark to light
};

// Interprets a script line by line: run() tokenizes, command() looks the word up and calls its
// handler. Most shape handlers only mark texels in a Mask and leave colouring, options and borders
// to fillMask; the others change the canvas directly. Colours, ramps, keys, font, light, dither
// and scale persist between commands, across included scripts and over a new canvas, so the order
// of lines matters: a name must be defined before the line that uses it.
class Painter {
public:
    Painter(fs::path scriptDir, fs::path outDir) : _scriptDir(std::move(scriptDir)), _outDir(std::move(outDir)) {}

    void run(std::istream& in, const std::string& name);

private:
    using Args = std::vector<std::string>;
    using Mask = std::vector<uint8_t>;

    // The script being read, for commands that read lines of their own.
    struct Script {
        std::istream& input;
        // A reference to the counter in run(), so a handler that consumes lines itself keeps later
        // error messages on the right line.
        int& lineNo;
    };

    void command(const Args& a, std::istream& in, int& lineNo);
    void _includeCommand(const Args& a, Script& script);
    void _canvasCommand(const Args& a, Script& script);
    void _scaleCommand(const Args& a, Script& script);
    void _ditherCommand(const Args& a, Script& script);
    void _lightCommand(const Args& a, Script& script);
    void _colorCommand(const Args& a, Script& script);
    void _rampCommand(const Args& a, Script& script);
    void _keyCommand(const Args& a, Script& script);
    void _fontCommand(const Args& a, Script& script);
    void _fillCommand(const Args& a, Script& script);
    void _rectCommand(const Args& a, Script& script);
    void _ellipseCommand(const Args& a, Script& script);
    void _polyCommand(const Args& a, Script& script);
    void _lineCommand(const Args& a, Script& script);
    void _archCommand(const Args& a, Script& script);
    void _floorCommand(const Args& a, Script& script);
    void _bricksCommand(const Args& a, Script& script);
    void _pixelsCommand(const Args& a, Script& script);
    void _glowCommand(const Args& a, Script& script);
    void _speckleCommand(const Args& a, Script& script);
    void _outlineCommand(const Args& a, Script& script);
    void _liftCommand(const Args& a, Script& script);
    void _darkenCommand(const Args& a, Script& script);
    void _flipxCommand(const Args& a, Script& script);
    void _mirrorCommand(const Args& a, Script& script);
    void _imageCommand(const Args& a, Script& script);
    void _textCommand(const Args& a, Script& script);
    void _saveCommand(const Args& a, Script& script);
    // Rounds to the nearest whole number, halves away from zero: "2.5" gives 3 and "-2.5" gives
    // -3. Text that does not start with a number throws, and run() adds the script position.
    int num(const std::string& s) const { return int(std::lround(std::stod(s))); }
    Rgba color(const std::string& s) const;
    Paint paint(const std::string& s) const;
    std::map<std::string, std::string> options(const Args& a, size_t first) const;
    void fillMask(const Mask& mask, const Paint& p, const std::string& defaultShade,
                  const std::map<std::string, std::string>& opt, const std::function<float(int, int)>& sphere);
    // One byte per texel, row by row, in the same index order fillMask uses for the canvas pixels.
    // A mask fits only the canvas size it was made for.
    Mask emptyMask() const { return Mask(size_t(_c.width) * size_t(_c.height), 0); }
    // Outside the canvas counts as outside the shape, so a shape cut off by the canvas edge gets
    // its border and bevel along the cut as well.
    bool in(const Mask& m, int x, int y) const
    {
        return _c.inside(x, y) && m[size_t(y) * size_t(_c.width) + size_t(x)];
    }

    // Includes and fonts are found from the script's folder; saved pictures go to the output
    // folder, and the image command reads from there too.
    fs::path _scriptDir, _outDir;
    Canvas _c;
    // Applied only when saving; all drawing coordinates are in unscaled texels.
    int _scale = 1;
    float _dither = 0.f;
    // Points from the shape towards the light, with y growing downwards, so two negative values
    // mean the top left. fillMask uses only its direction, but _ellipseCommand adds a fixed depth
    // to it, so there a longer vector also means a light that stands lower at the side.
    float _lx = -0.55f, _ly = -0.65f;
    std::map<std::string, Rgba> _colors;
    std::map<std::string, std::vector<Rgba>> _ramps;
    std::map<char, Rgba> _keys;
    std::unique_ptr<PixelFont> _font;
};

// Looks for a plain colour before a ramp, so a colour hides a ramp of the same name here, while
// paint() asks the ramps first. An unknown name or a tone past the end throws.
Rgba Painter::color(const std::string& s) const
{
    if (s == "none") return Rgba{};
    if (!s.empty() && s[0] == '#') return parseHexColor(s);
    auto it = _colors.find(s);
    if (it != _colors.end()) return it->second;
    // A ramp stands for its middle tone; "ramp:i" picks tone i.
    size_t colon = s.find(':');
    auto ramp = _ramps.find(s.substr(0, colon));
    if (ramp == _ramps.end()) throw std::runtime_error("unknown colour " + s);
    // Half the size, rounded down: a ramp of 5 gives tone 2 and a ramp of 4 also gives tone 2, the
    // lighter of its two middle tones. With "ramp:0" the first, darkest tone is taken.
    size_t i = colon == std::string::npos ? ramp->second.size() / 2 : std::stoul(s.substr(colon + 1));
    if (i >= ramp->second.size()) throw std::runtime_error("no tone " + s);
    return ramp->second[i];
}

// A bare ramp name gives the whole ramp for shading; everything else, "ramp:i" included, becomes
// one flat colour.
Paint Painter::paint(const std::string& s) const
{
    auto it = _ramps.find(s);
    if (it != _ramps.end()) return Paint{it->second};
    return Paint{{color(s)}};
}

// Reads everything from index `first` on as options; if nothing is left the map is empty. The
// split is at the first '=', and a key given twice keeps its last value. Key names are not checked
// here; each command looks up the ones it knows.
std::map<std::string, std::string> Painter::options(const Args& a, size_t first) const
{
    std::map<std::string, std::string> opt;
    for (size_t i = first; i < a.size(); ++i) {
        size_t eq = a[i].find('=');
        if (eq == std::string::npos) throw std::runtime_error("expected key=value, got " + a[i]);
        opt[a[i].substr(0, eq)] = a[i].substr(eq + 1);
    }
    return opt;
}

// Colours the texels of `mask`. With a ramp the tone comes from the light: `sphere` gives the
// intensity of a rounded shape; the other modes light the shape's bounding box.
void Painter::fillMask(const Mask& mask, const Paint& p, const std::string& defaultShade,
                       const std::map<std::string, std::string>& opt, const std::function<float(int, int)>& sphere)
{
    auto get = [&](const char* k, const std::string& d) {
        auto it = opt.find(k);
        return it == opt.end() ? d : it->second;
    };
    std::string shade = get("shade", defaultShade);
    static const char* shades[] = {"sphere", "grad", "cyl", "vert", "flat"};
    if (std::find(std::begin(shades), std::end(shades), shade) == std::end(shades))
        throw std::runtime_error("unknown shade " + shade);
    bool bevel = get("bevel", "0") != "0";
    bool clip = get("clip", "0") != "0";
    bool under = get("under", "0") != "0";
    float bias = std::stof(get("bias", "0"));
    std::string borderName = get("border", "");
    Rgba border = borderName.empty() ? Rgba{} : color(borderName);

    // The box starts inside out, so the first marked texel sets all four sides, and x1 still at -1
    // afterwards means that the mask is empty and there is nothing to paint.
    int x0 = _c.width, y0 = _c.height, x1 = -1, y1 = -1;
    for (int y = 0; y < _c.height; ++y)
        for (int x = 0; x < _c.width; ++x)
            if (in(mask, x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return;
    // The centre is in texel-edge coordinates, to match the x + 0.5 texel centres below. Columns 2
    // to 5 give cx = 4 and hw = 2, so dx runs evenly from -0.75 to 0.75.
    float cx = (x0 + x1 + 1) / 2.f, cy = (y0 + y1 + 1) / 2.f;
    float hw = std::max(1.f, (x1 - x0 + 1) / 2.f), hh = std::max(1.f, (y1 - y0 + 1) / 2.f);
    float ll = std::sqrt(_lx * _lx + _ly * _ly);
    float lx = _lx / ll, ly = _ly / ll;
    int n = int(p.tones.size());

    std::vector<std::pair<size_t, Rgba>> writes;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!in(mask, x, y)) continue;
            bool painted = _c.at(x, y).opaque();
            // The tests look at the canvas as it was before this shape. Giving clip and under
            // together leaves no texel to paint.
            if ((clip && !painted) || (under && painted)) continue;
            // Edges come from the mask alone, not from what clip or under lets through, so a
            // clipped shape has a border only along its own rim and not where the clipping cuts
            // it.
            bool edge = !in(mask, x - 1, y) || !in(mask, x + 1, y) || !in(mask, x, y - 1) || !in(mask, x, y + 1);
            Rgba out;
            if (edge && border.opaque()) {
                out = border;
            } else if (n == 1) {
                out = p.tones[0];
            } else if (shade == "flat" && !bevel) {
                // Without a bias this is the same middle tone color() picks for a ramp name. With
                // 5 tones, bias=0.25 gives 0.75 * 4 = 3. No dither is added, so the area stays
                // even.
                out = p.tones[size_t(std::clamp(int(std::lround((0.5f + bias) * float(n - 1))), 0, n - 1))];
            } else {
                float dx = (x + 0.5f - cx) / hw, dy = (y + 0.5f - cy) / hh;
                float i;
                // Only the ellipse passes a sphere function; shade=sphere on another shape falls
                // through to the last branch and is treated as grad.
                if (shade == "sphere" && sphere) {
                    i = sphere(x, y);
                } else if (shade == "cyl") {
                    // A column lit from the light's side, a little brighter towards the top.
                    float side = std::sin(std::clamp(dx, -1.f, 1.f) * 1.5708f) * (lx < 0 ? -1.f : 1.f);
                    i = 0.5f + 0.45f * side - 0.1f * dy;
                } else if (shade == "vert") {
                    // Depends on height alone: the top is light and the bottom dark whatever the
                    // light direction is.
                    i = 0.5f - 0.5f * dy;
                } else if (shade == "flat") {
                    i = 0.5f;
                } else {
                    i = 0.5f - 0.5f * (dx * lx + dy * ly);
                }
                i += bias;
                // Dither is measured in tone steps. With 5 tones and i = 0.6, v is 2.4; at a
                // dither of 1 the six texels of each 4x4 block with the highest thresholds round
                // up to tone 3 and the other ten stay at 2.
                float v = i * float(n - 1) + bayer(x, y) * _dither;
                if (bevel) {
                    // Rims facing the light catch it; rims turned away fall into shadow.
                    int sx = lx < 0 ? -1 : 1, sy = ly < 0 ? -1 : 1;
                    // The lit side is tested first, so a part only one texel thick, which has both
                    // rims at once, becomes one tone lighter instead of darker.
                    if (!in(mask, x + sx, y) || !in(mask, x, y + sy))
                        v += 1.f;
                    else if (!in(mask, x - sx, y) || !in(mask, x, y - sy))
                        v -= 1.f;
                }
                // Bias, dither and bevel can all push the value past either end of the ramp, so it
                // is clamped before it is used as an index.
                int idx = std::clamp(int(std::lround(v)), 0, n - 1);
                out = p.tones[size_t(idx)];
            }
            writes.emplace_back(size_t(y) * size_t(_c.width) + size_t(x), out);
        }
    for (auto& [i, c] : writes) _c.pixels[i] = c;
}

// Also called by _includeCommand for nested scripts, each with its own line counter. An error
// inside an include picks up one position per level, outermost first, such as "a.paint:3:
// b.paint:7: ...".
void Painter::run(std::istream& input, const std::string& name)
{
    std::string line;
    int lineNo = 0;
    while (std::getline(input, line)) {
        ++lineNo;
        try {
            Args a = tokenize(line);
            if (!a.empty()) command(a, input, lineNo);
        } catch (const std::exception& e) {
            throw std::runtime_error(name + ":" + std::to_string(lineNo) + ": " + e.what());
        }
    }
}

// Each command with the number of arguments it needs at least.
void Painter::command(const Args& a, std::istream& input, int& lineNo)
{
    // The count is a minimum and guards the handlers, which read their required arguments by index
    // without checking. A handler that comes to need one more must have its count raised too.
    // Extra arguments pass through, as options, points or tones.
    struct Command {
        const char* name;
        size_t arguments;
        void (Painter::*run)(const Args&, Script&);
    };
    static const Command commands[] = {
        {"include", 1, &Painter::_includeCommand}, {"canvas", 2, &Painter::_canvasCommand},
        {"scale", 1, &Painter::_scaleCommand},     {"dither", 1, &Painter::_ditherCommand},
        {"light", 2, &Painter::_lightCommand},     {"color", 2, &Painter::_colorCommand},
        {"ramp", 2, &Painter::_rampCommand},       {"key", 2, &Painter::_keyCommand},
        {"font", 1, &Painter::_fontCommand},       {"fill", 1, &Painter::_fillCommand},
        {"rect", 5, &Painter::_rectCommand},       {"ellipse", 5, &Painter::_ellipseCommand},
        {"poly", 4, &Painter::_polyCommand},       {"line", 5, &Painter::_lineCommand},
        {"arch", 5, &Painter::_archCommand},       {"floor", 7, &Painter::_floorCommand},
        {"bricks", 7, &Painter::_bricksCommand},   {"pixels", 2, &Painter::_pixelsCommand},
        {"glow", 5, &Painter::_glowCommand},       {"speckle", 7, &Painter::_speckleCommand},
        {"outline", 1, &Painter::_outlineCommand}, {"darken", 1, &Painter::_darkenCommand},
        {"lift", 1, &Painter::_liftCommand},
        {"flipx", 0, &Painter::_flipxCommand},     {"mirror", 0, &Painter::_mirrorCommand},
        {"image", 3, &Painter::_imageCommand},     {"text", 5, &Painter::_textCommand},
        {"save", 1, &Painter::_saveCommand},
    };
    const std::string& cmd = a[0];
    for (const Command& c : commands) {
        if (cmd != c.name) continue;
        // The command word itself is a[0], hence the extra one.
        if (a.size() < c.arguments + 1)
            throw std::runtime_error(cmd + " needs " + std::to_string(c.arguments) + " arguments");
        Script script{input, lineNo};
        (this->*c.run)(a, script);
        return;
    }
    throw std::runtime_error("unknown command " + cmd);
}

// Paths are relative to the folder of the main script even when the include stands in an included
// file. The nested run works on this same painter, so whatever it defines or paints stays in force
// afterwards.
void Painter::_includeCommand(const Args& a, Script&)
{
    fs::path path = _scriptDir / a[1];
    std::ifstream sub(path);
    if (!sub) throw std::runtime_error("cannot read " + path.string());
    run(sub, path.string());
}

// Starts a new picture by replacing the canvas; named colours, ramps and settings are kept.
void Painter::_canvasCommand(const Args& a, Script&) { _c = Canvas(num(a[1]), num(a[2])); }

void Painter::_scaleCommand(const Args& a, Script&) { _scale = num(a[1]); }

// An amount of 0 turns tone dither off. The glow command uses the Bayer pattern directly and is
// not affected.
void Painter::_ditherCommand(const Args& a, Script&) { _dither = std::stof(a[1]); }

void Painter::_lightCommand(const Args& a, Script&) { _lx = std::stof(a[1]), _ly = std::stof(a[2]); }

// The colour is resolved now and stored by value, so redefining the name it came from later does
// not change it.
void Painter::_colorCommand(const Args& a, Script&) { _colors[a[1]] = color(a[2]); }

// Each entry goes through color(), so another ramp's name adds only its middle tone. The minimum
// argument count means a ramp has at least one tone, which the indexing elsewhere relies on.
void Painter::_rampCommand(const Args& a, Script&)
{
    std::vector<Rgba> r;
    for (size_t i = 2; i < a.size(); ++i) r.push_back(color(a[i]));
    _ramps[a[1]] = r;
}

void Painter::_keyCommand(const Args& a, Script&)
{
    if (a[1].size() != 1) throw std::runtime_error("a key is one character");
    _keys[a[1][0]] = color(a[2]);
}

void Painter::_fontCommand(const Args& a, Script&)
{
    _font = std::make_unique<PixelFont>(loadPixelFont((_scriptDir / a[1]).string()));
}

// Overwrites every texel, empty ones included. A ramp name gives its middle tone here, not
// shading.
void Painter::_fillCommand(const Args& a, Script&)
{
    Rgba c = color(a[1]);
    for (auto& px : _c.pixels) px = c;
}

void Painter::_rectCommand(const Args& a, Script&)
{
    int x = num(a[1]), y = num(a[2]), w = num(a[3]), h = num(a[4]);
    Mask m = emptyMask();
    // Clipped to the canvas before marking: X = -2 with W = 5 marks columns 0 to 2. As fillMask
    // measures the marked texels, the shading then spans the visible part only.
    for (int yy = std::max(0, y); yy < std::min(_c.height, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(_c.width, x + w); ++xx)
            m[size_t(yy) * size_t(_c.width) + size_t(xx)] = 1;
    fillMask(m, paint(a[5]), "grad", options(a, 6), nullptr);
}

void Painter::_ellipseCommand(const Args& a, Script&)
{
    float cx = std::stof(a[1]), cy = std::stof(a[2]), rx = std::stof(a[3]), ry = std::stof(a[4]);
    Mask m = emptyMask();
    for (int y = 0; y < _c.height; ++y)
        for (int x = 0; x < _c.width; ++x) {
            // Texel centres are tested, so a whole-number CX lies on the line between two columns.
            // CX = 8 with RX = 8 reaches columns 0 to 15; an odd width needs a centre such as 8.5.
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.f) m[size_t(y) * size_t(_c.width) + size_t(x)] = 1;
        }
    // The light gets a third component towards the viewer, so the brightest spot sits inside the
    // shape rather than on its rim. With the default light lz is about 0.68.
    float ll = std::sqrt(_lx * _lx + _ly * _ly + 0.8f * 0.8f);
    float lx = _lx / ll, ly = _ly / ll, lz = 0.8f / ll;
    auto sphere = [=](int x, int y) {
        float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
        // Height of the unit sphere's surface over this texel, which completes the surface normal;
        // the max keeps rounding at the rim from giving the root of a negative number.
        float nz = std::sqrt(std::max(0.f, 1.f - dx * dx - dy * dy));
        // At the centre with the default light this gives 0.15 + 0.85 * 0.68, about 0.73, which is
        // tone 3 of a 5-tone ramp before dither. On the side turned away the sum falls below zero
        // and is clamped to the darkest tone.
        return std::clamp(0.15f + 0.85f * (dx * lx + dy * ly + nz * lz), 0.f, 1.f);
    };
    fillMask(m, paint(a[5]), "sphere", options(a, 6), sphere);
}

void Painter::_polyCommand(const Args& a, Script&)
{
    std::vector<std::pair<float, float>> pts;
    size_t i = 2;
    // The paint comes first in this command, so points start at index 2 and run until the first
    // word with '='; the options are read from there.
    for (; i < a.size() && a[i].find('=') == std::string::npos; ++i) {
        size_t comma = a[i].find(',');
        if (comma == std::string::npos) throw std::runtime_error("point must be X,Y: " + a[i]);
        pts.emplace_back(std::stof(a[i].substr(0, comma)), std::stof(a[i].substr(comma + 1)));
    }
    if (pts.size() < 3) throw std::runtime_error("poly needs three points");
    Mask m = emptyMask();
    for (int y = 0; y < _c.height; ++y) {
        float py = y + 0.5f;
        for (int x = 0; x < _c.width; ++x) {
            float px = x + 0.5f;
            bool inside = false;
            // Even-odd rule: a ray to the right flips `inside` at each side it crosses, so concave
            // shapes work and areas covered twice stay empty. j starts at the last point, which
            // closes the outline.
            for (size_t k = 0, j = pts.size() - 1; k < pts.size(); j = k++) {
                auto [xi, yi] = pts[k];
                auto [xj, yj] = pts[j];
                // The two comparisons treat a corner as belonging to one side of the row only, so
                // it is not counted twice. They also skip horizontal sides, which keeps yj - yi
                // from being zero in the division.
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
            }
            if (inside) m[size_t(y) * size_t(_c.width) + size_t(x)] = 1;
        }
    }
    fillMask(m, paint(a[1]), "grad", options(a, i), nullptr);
}

void Painter::_lineCommand(const Args& a, Script&)
{
    float x1 = std::stof(a[1]), y1 = std::stof(a[2]), x2 = std::stof(a[3]), y2 = std::stof(a[4]);
    auto opt = options(a, 6);
    float width = opt.count("width") ? std::stof(opt["width"]) : 1.f;
    opt.erase("width");
    Mask m = emptyMask();
    if (width <= 1.f) {
        // One step more than the longer distance keeps successive points less than a texel apart
        // on both axes, so the line has no gaps, and makes the divisor at least 1 when both ends
        // are the same.
        int steps = int(std::max(std::fabs(x2 - x1), std::fabs(y2 - y1))) + 1;
        for (int s = 0; s <= steps; ++s) {
            float t = float(s) / float(steps);
            int x = int(std::floor(x1 + (x2 - x1) * t + 0.5f)), y = int(std::floor(y1 + (y2 - y1) * t + 0.5f));
            if (_c.inside(x, y)) m[size_t(y) * size_t(_c.width) + size_t(x)] = 1;
        }
    } else {
        // The lower limit avoids dividing by zero when both ends coincide; the result is then a
        // round dot. Unlike the thin line, this branch measures from texel centres, so
        // whole-number ends lie on texel corners.
        float dx = x2 - x1, dy = y2 - y1, len2 = std::max(1e-6f, dx * dx + dy * dy);
        for (int y = 0; y < _c.height; ++y)
            for (int x = 0; x < _c.width; ++x) {
                float px = x + 0.5f - x1, py = y + 0.5f - y1;
                // The nearest point along the line, held between its two ends, which gives the
                // stroke round caps.
                float t = std::clamp((px * dx + py * dy) / len2, 0.f, 1.f);
                float ex = px - t * dx, ey = py - t * dy;
                if (ex * ex + ey * ey <= width * width / 4.f) m[size_t(y) * size_t(_c.width) + size_t(x)] = 1;
            }
    }
    fillMask(m, paint(a[5]), "cyl", opt, nullptr);
}

void Painter::_archCommand(const Args& a, Script&)
{
    // Pointed (equilateral) arch: the top is two circle arcs of radius W meeting at the apex.
    float x = std::stof(a[1]), y = std::stof(a[2]), w = std::stof(a[3]), h = std::stof(a[4]);
    // Two circles of radius W around the opposite lower corners of the curve meet at a height of W
    // * sqrt(3) / 2, so starting the curve 0.866 W below Y puts the apex at Y. For W = 10 the
    // straight sides begin 8.66 below the top.
    float spring = y + 0.866f * w;
    Mask m = emptyMask();
    for (int yy = 0; yy < _c.height; ++yy)
        for (int xx = 0; xx < _c.width; ++xx) {
            float px = xx + 0.5f, py = yy + 0.5f;
            if (px < x || px > x + w || py < y || py > y + h) continue;
            bool inside = py >= spring ||
                          (std::hypot(px - (x + w), py - spring) <= w && std::hypot(px - x, py - spring) <= w);
            if (inside) m[size_t(yy) * size_t(_c.width) + size_t(xx)] = 1;
        }
    fillMask(m, paint(a[5]), "vert", options(a, 6), nullptr);
}

void Painter::_floorCommand(const Args& a, Script&)
{
    // Checkered floor in perspective below the horizon Y0, vanishing at (VX, VY): tiles of
    // SIZE, far rows darker, tone from the ramps A (light tiles) and B (dark tiles).
    int y0 = num(a[1]), y1 = num(a[2]);
    float vx = std::stof(a[3]), vy = std::stof(a[4]), size = std::stof(a[5]);
    // Only ramp names work here; a plain colour makes at() throw.
    const auto& ra = _ramps.at(a[6]);
    const auto& rb = _ramps.at(a[7]);
    for (int y = std::max(0, y0); y < std::min(_c.height, y1); ++y) {
        float d = y + 0.5f - vy;
        // Rows at or above the vanishing height have no floor depth, and skipping them also avoids
        // a division by zero.
        if (d <= 0) continue;
        // Depth falls as the row moves down the picture: 10 rows below the vanishing point gives
        // 100 and 20 rows gives 50, so tiles grow towards the viewer.
        float wz = 1000.f / d;
        float t = float(y - y0) / float(std::max(1, y1 - y0));
        for (int x = 0; x < _c.width; ++x) {
            float wx = (x + 0.5f - vx) * wz / 100.f;
            float u = wx / size, v = wz / size;
            // floor rather than truncation keeps the checker regular to the left of VX, where u is
            // negative; truncation would merge the two tiles around zero.
            bool odd = (int(std::floor(u)) + int(std::floor(v))) & 1;
            const auto& r = odd ? rb : ra;
            float fu = u - std::floor(u), fv = v - std::floor(v);
            // Grout: a seam a little wider than a texel wherever the tile edge passes.
            float du = std::min(fu, 1.f - fu) * size / wz * 100.f;
            // Turns the distance to the seam into screen rows: one row covers wz * wz / 1000 of
            // depth, as one column covers wz / 100 of width for du. The seam thus keeps about the
            // same thickness near and far.
            float dv = std::min(fv, 1.f - fv) * size / (wz * wz / 1000.f);
            // The square root brightens the far rows quickly: a quarter of the way down is already
            // half way up the ramp.
            float tone = std::sqrt(t) * float(r.size() - 1) + bayer(x, y) * _dither;
            if (du < 0.6f || dv < 0.5f) tone -= 2.f;
            _c.at(x, y) = r[size_t(std::clamp(int(std::lround(tone)), 0, int(r.size()) - 1))];
        }
    }
}

void Painter::_bricksCommand(const Args& a, Script&)
{
    // Running-bond mortar lines over what is painted in the rectangle.
    int x0 = num(a[1]), y0 = num(a[2]), w = num(a[3]), h = num(a[4]);
    int bw = num(a[5]), bh = num(a[6]);
    Rgba c = color(a[7]);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            if (!_c.inside(x, y) || !_c.at(x, y).opaque()) continue;
            // The brick height includes its mortar row: with BH = 4, one row of mortar is followed
            // by three of brick. Every second course is shifted by half a brick, so with BW = 8
            // its upright joints fall at X + 4, X + 12 and so on.
            int row = (y - y0) / bh;
            int off = (row & 1) ? bw / 2 : 0;
            if ((y - y0) % bh == 0 || (x - x0 + off) % bw == 0) _c.at(x, y) = c;
        }
}

void Painter::_pixelsCommand(const Args& a, Script& script)
{
    int x0 = num(a[1]), y = num(a[2]);
    std::string row;
    // Rows are read raw from the script stream, not tokenized, so spaces count as columns and ';'
    // is looked up as a key like other characters. '.' and a space leave the canvas as it is.
    while (std::getline(script.input, row)) {
        ++script.lineNo;
        // Tested on the first three characters, so a picture row cannot itself begin with "end",
        // and the closing word must not be indented.
        if (row.rfind("end", 0) == 0) return;
        for (size_t i = 0; i < row.size(); ++i) {
            char k = row[i];
            if (k == '.' || k == ' ') continue;
            auto it = _keys.find(k);
            if (it == _keys.end()) throw std::runtime_error(std::string("unknown key '") + k + "'");
            _c.set(x0 + int(i), y, it->second);
        }
        ++y;
    }
    throw std::runtime_error("pixels without end");
}

void Painter::_glowCommand(const Args& a, Script&)
{
    float cx = std::stof(a[1]), cy = std::stof(a[2]), r = std::stof(a[3]);
    Rgba c = color(a[4]);
    float strength = std::stof(a[5]);
    for (int y = 0; y < _c.height; ++y)
        for (int x = 0; x < _c.width; ++x) {
            Rgba& px = _c.at(x, y);
            // Light falls on painted texels only, so a glow never fills the empty background.
            if (!px.opaque()) continue;
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
            if (d >= 1.f) continue;
            // Quartered steps with ordered dither keep the glow in the pixel-art idiom.
            float f = strength * (1.f - d) * (1.f - d);
            // The strength is cut to quarters, with the pattern choosing between neighbours. At f
            // = 0.3, 3 of 16 texels get 0.5 and the other 13 get 0.25, which averages close to
            // 0.3.
            f = std::clamp(std::floor(f * 4.f + 0.5f + bayer(x, y)) / 4.f, 0.f, 1.f);
            px.r = uint8_t(px.r + (c.r - px.r) * f);
            px.g = uint8_t(px.g + (c.g - px.g) * f);
            px.b = uint8_t(px.b + (c.b - px.b) * f);
        }
}

void Painter::_speckleCommand(const Args& a, Script&)
{
    int x0 = num(a[1]), y0 = num(a[2]), w = num(a[3]), h = num(a[4]);
    Rgba c = color(a[5]);
    float density = std::stof(a[6]);
    // The sequence depends on the seed alone, so the same script gives the same specks on every
    // run.
    uint32_t seed = uint32_t(a.size() > 7 ? num(a[7]) : 1) * 2654435761u + 1u;
    // on=RAMP keeps the specks to texels painted with one of that ramp's tones.
    auto opt = options(a, 8);
    // Texels are compared with the ramp's exact tones, so anything that has changed their colour
    // since, such as a glow or darken, takes them out of the match.
    const std::vector<Rgba>* on = opt.count("on") ? &_ramps.at(opt["on"]) : nullptr;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            // Advanced before the skips below, so a texel's chance depends on its place in the
            // rectangle and not on what is painted around it.
            seed = seed * 1664525u + 1013904223u;
            if (!_c.inside(x, y) || !_c.at(x, y).opaque()) continue;
            if (on && std::find(on->begin(), on->end(), _c.at(x, y)) == on->end()) continue;
            // The top 24 bits divided by 2^24 give a value from 0 up to but not including 1, so
            // DENSITY is the share of eligible texels that are hit: 0.1 is about one in ten.
            if (float(seed >> 8) / 16777216.f < density) _c.at(x, y) = c;
        }
}

void Painter::_outlineCommand(const Args& a, Script&)
{
    Rgba c = color(a[1]);
    // Neighbours are read from a copy; on the live canvas each new outline texel would count as
    // painted and the outline would run on to the right and down. Only the four direct neighbours
    // count, so corners stay open.
    Canvas before = _c;
    for (int y = 0; y < _c.height; ++y)
        for (int x = 0; x < _c.width; ++x) {
            if (before.at(x, y).opaque()) continue;
            auto o = [&](int xx, int yy) { return before.inside(xx, yy) && before.at(xx, yy).opaque(); };
            if (o(x - 1, y) || o(x + 1, y) || o(x, y - 1) || o(x, y + 1)) _c.at(x, y) = c;
        }
}

void Painter::_liftCommand(const Args& a, Script&)
{
    // A gamma above 1: dark tones rise most, white stays white; what reads as black in a dark
    // hall becomes a deep colour that still separates from it.
    const float g = 1.f / std::stof(a[1]);
    // With GAMMA = 2 a channel of 64 rises to 128, while 0 and 255 stay where they are.
    auto up = [g](uint8_t v) { return uint8_t(std::lround(255.f * std::pow(float(v) / 255.f, g))); };
    for (auto& px : _c.pixels) {
        if (!px.opaque()) continue;
        px.r = up(px.r), px.g = up(px.g), px.b = up(px.b);
    }
}

void Painter::_darkenCommand(const Args& a, Script&)
{
    // The whole canvas, or only the rectangle X Y W H after the factor.
    float f = std::stof(a[1]);
    // The rectangle is used only when all four of its values are given; otherwise the whole canvas
    // is darkened.
    const bool region = a.size() >= 6;
    const int x0 = region ? num(a[2]) : 0, y0 = region ? num(a[3]) : 0;
    const int x1 = region ? x0 + num(a[4]) : _c.width, y1 = region ? y0 + num(a[5]) : _c.height;
    for (int y = std::max(0, y0); y < std::min(_c.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(_c.width, x1); ++x) {
            Rgba& px = _c.at(x, y);
            // Fractions are dropped: 101 at a factor of 0.5 becomes 50. Alpha is left alone, so
            // the shape of the picture does not change.
            px.r = uint8_t(px.r * f);
            px.g = uint8_t(px.g * f);
            px.b = uint8_t(px.b * f);
        }
}

void Painter::_flipxCommand(const Args&, Script&)
{
    // The source has to be a copy, because writing in place would overwrite the left half before
    // it is read for the right.
    Canvas before = _c;
    for (int y = 0; y < _c.height; ++y)
        for (int x = 0; x < _c.width; ++x) _c.at(x, y) = before.at(_c.width - 1 - x, y);
}

void Painter::_mirrorCommand(const Args&, Script&)
{
    // Copies the left half over the right, empty texels included. The halves never overlap, so no
    // copy is needed, and with an odd width the middle column stays: for 5 columns, 0 and 1 go to
    // 4 and 3.
    for (int y = 0; y < _c.height; ++y)
        for (int x = 0; x < _c.width / 2; ++x) _c.at(_c.width - 1 - x, y) = _c.at(x, y);
}

void Painter::_imageCommand(const Args& a, Script&)
{
    // Loaded from the output folder, so a picture painted earlier can be reused; it must have been
    // saved before this line runs.
    Canvas img = loadPng((_outDir / a[1]).string());
    int x0 = num(a[2]), y0 = num(a[3]);
    auto opt = options(a, 4);
    int shrink = opt.count("shrink") ? num(opt["shrink"]) : 1;
    bool flip = opt.count("flip") && opt["flip"] != "0";
    Rgba tint = opt.count("tint") ? color(opt["tint"]) : Rgba{};
    for (int y = 0; y < img.height / shrink; ++y)
        for (int x = 0; x < img.width / shrink; ++x) {
            int sx = flip ? img.width / shrink - 1 - x : x;
            // Takes the top left texel of each shrink-sized block. For a picture saved enlarged by
            // the same factor this restores the original texels exactly; columns and rows left
            // over from the division are dropped.
            Rgba px = img.at(sx * shrink, y * shrink);
            // An opaque tint replaces every painted texel's colour, leaving a flat silhouette.
            if (px.opaque()) _c.set(x0 + x, y0 + y, tint.opaque() ? tint : px);
        }
}

void Painter::_textCommand(const Args& a, Script&)
{
    if (!_font) throw std::runtime_error("text before font");
    int x = num(a[1]), y = num(a[2]), s = num(a[3]);
    Rgba c = color(a[4]);
    std::string str = a[5];
    if (str.size() < 2 || str.front() != '"') throw std::runtime_error("text needs a quoted string");
    // Only the outer quotes are removed here; tokenize has already resolved the escapes.
    str = str.substr(1, str.size() - 2);
    auto opt = options(a, 6);
    // The font's width is in font pixels, so it is multiplied by the scale. The widening from bold
    // is not included.
    if (opt["align"] == "center")
        x -= _font->textWidth(str) * s / 2;
    else if (opt["align"] == "right")
        x -= _font->textWidth(str) * s;
    // bold=N thickens strokes by N texels to the right; the shadow falls a third of a font
    // pixel down and right, the outline rings the thickened letters.
    int bold = opt.count("bold") ? num(opt["bold"]) : 0;
    auto draw = [&](Canvas& dst, int dx, int dy, Rgba col) {
        for (int b = 0; b <= bold; ++b) _font->draw(dst, x + dx + b, y + dy, s, col, str);
    };
    int off = std::max(1, s / 3);
    // The order gives the layering: shadow first, then the outline over it, then the letters on
    // top.
    if (opt.count("shadow")) draw(_c, off, off, color(opt["shadow"]));
    if (opt.count("outline")) {
        Rgba o = color(opt["outline"]);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) draw(_c, dx, dy, o);
    }
    if (opt.count("ramp")) {
        // Horizontal colour bands across the glyph rows, light at the top, for large titles.
        const auto& r = _ramps.at(opt["ramp"]);
        Canvas layer(_c.width, _c.height);
        // The letters are drawn to a separate layer that serves as a stencil, so the bands follow
        // the canvas rows and overlapping bold copies take the same colours.
        draw(layer, 0, 0, Rgba{255, 255, 255, 255});
        int h = PixelFont::Rows * s;
        for (int yy = 0; yy < _c.height; ++yy)
            for (int xx = 0; xx < _c.width; ++xx)
                if (layer.at(xx, yy).opaque()) {
                    float t = std::clamp(float(yy - y) / float(h), 0.f, 0.999f);
                    // Truncating gives bands of equal height. With 4 tones the top row gives 4,
                    // clamped to 3, the middle gives 2 and the bottom 0.
                    int idx = int((1.f - t) * float(r.size()) + bayer(xx, yy) * _dither);
                    _c.at(xx, yy) = r[size_t(std::clamp(idx, 0, int(r.size()) - 1))];
                }
    } else {
        draw(_c, 0, 0, c);
    }
}

void Painter::_saveCommand(const Args& a, Script&)
{
    // The canvas itself is not enlarged, so a script can go on painting after a save and write
    // further pictures from the same state.
    savePng(_scale > 1 ? _c.scaled(_scale) : _c, (_outDir / a[1]).string());
}

} // namespace

// Returns 2 for a wrong call, 1 when a script fails and 0 on success. Painting stops at the first
// error, but pictures saved by earlier lines have already been written.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: vorn_paint <script> <out dir>\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        // The script's own folder becomes the base for includes and fonts, so the tool can be
        // started from anywhere.
        Painter painter(fs::path(argv[1]).parent_path(), argv[2]);
        painter.run(in, argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "vorn_paint: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
