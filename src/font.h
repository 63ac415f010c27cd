#pragma once
// Bitmap font: a glyph picture plus a JSON table saying where each character lies in it.
#include <cstdint>
#include <string>
#include <unordered_map>

#include <json/value.h>

#include "zeph/core/log.h"
#include "zeph/core/math.h"

namespace zeph {
class Renderer;
class Texture;
class VertexBuffer;
} // namespace zeph

struct Glyph {
    zeph::Box2 texBox;    // texture coordinates, v downwards from the top row
    zeph::Vector2 size;   // image size in pixels
    zeph::Vector2 offset; // from the pen (x) and from the line top, downwards (y)
    int32_t advance = 0;
};

namespace zeph {
class LoaderManager;
}

// The game's font description, in the data directory.
constexpr const char* fontDescriptionFile = "8-bit_operator+_regular_23.json";

// Loads the font description (once: later loads are served from the loader's cache) and
// says why it cannot be used, or nothing when it can: without it no text could be shown.
// A data directory without the file gives nothing here; that is a missing data file.
std::string fontDescriptionProblem(zeph::LoaderManager& loader);

class Font {
public:
    // A width no line of the game reaches: render's "do not wrap".
    static constexpr unsigned noWrap = 999999;

    // The texture must already be uploaded: its size is read here. Malformed
    // "chars" entries are reported through `log`.
    // The description is read where it lies, not copied.
    Font(const Json::Value& description, zeph::Texture* texture, zeph::Logger& log = zeph::debugLogger);
    // With the picture's size given instead of read from the texture, which may then be null:
    // measuring and laying out text needs no GL.
    Font(const Json::Value& description, zeph::Texture* texture, int pictureWidth, int pictureHeight,
         zeph::Logger& log);

    unsigned textWidth(const std::string& text) const;
    // Advances from `start` to the next white-space after it; the character at
    // `start` counts even when it is white-space.
    int32_t wordWidth(const std::string& text, unsigned start, unsigned* end) const;
    // Turns the white-space before each word that would overflow into a line feed.
    std::string wrapText(std::string text, unsigned maxWidth) const;
    void render(zeph::Renderer* renderer, const zeph::Vector3& position, const zeph::Vector4& color,
                const std::string& text, unsigned maxWidth) const;
    // The same quads, appended to `buffer` (of sprite vertices).
    void render(zeph::VertexBuffer& buffer, const zeph::Vector3& position, const zeph::Vector4& color,
                const std::string& text, unsigned maxWidth) const;

    const Glyph* glyph(char c) const;
    zeph::Texture* texture() const { return _texture; }
    int32_t size() const { return _size; }
    size_t glyphCount() const { return _glyphs.size(); }

private:
    zeph::Texture* _texture;

public:
    uint32_t _firstLineOffset; // top of a text block down to its first pen line; owners may change it

private:
    int32_t _size;

public:
    uint32_t _lineHeight; // distance between the pen lines of two successive lines

private:
    std::unordered_map<int32_t, Glyph> _glyphs;
};

// The lookup key of a character: its byte as a signed 8-bit value.
inline int32_t glyphCode(char c) { return static_cast<int32_t>(static_cast<int8_t>(c)); }
// Space, tab, line feed, vertical tab, form feed, carriage return.
inline bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
