#include "font.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "quad.h"
#include "zeph/core/assert.h"
#include "zeph/render_gl2/texture.h"
#include "zeph/utils/json_loader.h"
#include "zeph/utils/json_reader.h"
#include "zeph/utils/loader.h"

namespace {

// True when every element is a number that fits a signed 32-bit integer.
bool isNumberArray(const Json::Value& entry)
{
    if (!entry.isArray()) return false;
    for (const Json::Value& v : entry)
        if (!v.isNumeric() || !v.isConvertibleTo(Json::intValue)) return false;
    return true;
}

int readInt(const Json::Value& object, const char* key)
{
    const Json::Value& v = object[key];
    return v.isConvertibleTo(Json::intValue) ? v.asInt() : 0;
}

// Bounds of the numbers a description may give, so that no text measures wider than a few
// million pixels and no frame sized from it needs more than a few megabytes of quads.
constexpr int MaxLineHeight = 1024;
constexpr int FallbackLineHeight = 24;
constexpr int MaxGlyphExtent = 1024; // advance and picture size of one glyph

} // namespace

std::string fontDescriptionProblem(zeph::LoaderManager& loader)
{
    // A data directory without the file is the data-directory check's to report.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(loader.basePath() / fontDescriptionFile, ec)))
        return {};
    const std::shared_ptr<zeph::JsonLoader> json = loader.load<zeph::JsonLoader>(fontDescriptionFile);
    if (!json) return std::string("the font description \"") + fontDescriptionFile + "\" is not a JSON file";
    json->wait();
    if (!json->error().empty()) return "the font description cannot be used: " + zeph::jsonErrorLine(json->error());
    const Json::Value& description = json->value();
    const char* problem = !description.isObject()             ? "does not hold a JSON object"
                          : !description["file"].isString()   ? "names no picture in \"file\""
                          : !description["chars"].isArray()   ? "has no \"chars\" array"
                                                              : nullptr;
    if (!problem) return {};
    return std::string("the font description \"") + fontDescriptionFile + "\" " + problem;
}

Font::Font(const Json::Value& description, zeph::Texture* texture, zeph::Logger& log)
    : Font(description, texture, texture ? texture->width() : 0, texture ? texture->height() : 0, log)
{
}

Font::Font(const Json::Value& description, zeph::Texture* texture, int pictureWidth, int pictureHeight,
           zeph::Logger& log)
    : _texture(texture), _firstLineOffset(0), _size(0), _lineHeight(0)
{
    // A document that failed to load is null; anything but an object gives an empty font.
    if (!description.isObject()) return;
    _size = readInt(description, "size");
    int height = readInt(description, "height");
    if (height < 1 || height > MaxLineHeight) {
        log.warning("Font: \"height\" ", height, " is outside 1 to ", MaxLineHeight, "; using ",
                    FallbackLineHeight);
        height = FallbackLineHeight;
    }
    _lineHeight = static_cast<uint32_t>(height);
    _firstLineOffset = _lineHeight / 2;

    const float texWidth = static_cast<float>(pictureWidth);
    const float texHeight = static_cast<float>(pictureHeight);
    // A texture that failed to load has no size: its glyphs keep an empty box and draw nothing.
    const bool hasPicture = texWidth > 0.f && texHeight > 0.f;

    const Json::Value& chars = description["chars"];
    if (!chars.isArray()) return;
    for (Json::ArrayIndex i = 0; i < chars.size(); ++i) {
        const Json::Value& entry = chars[i];
        if (!isNumberArray(entry)) {
            log.warning("Font: skipping \"chars\" entry ", i, ": not an array of numbers");
            continue;
        }
        int f[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (Json::ArrayIndex k = 0; k < 8 && k < entry.size(); ++k)
            f[k] = entry[k].asInt();
        const auto inRange = [](int v) { return v >= 0 && v <= MaxGlyphExtent; };
        if (!inRange(f[3]) || !inRange(f[4]) || !inRange(f[7])) {
            log.warning("Font: skipping \"chars\" entry ", i, ": size or advance outside 0 to ", MaxGlyphExtent);
            continue;
        }

        Glyph glyph;
        if (hasPicture) {
            const zeph::Vector2 min(f[1] / texWidth, f[2] / texHeight);
            glyph.texBox = zeph::Box2(min, min + zeph::Vector2(f[3] / texWidth, f[4] / texHeight));
        }
        glyph.size = zeph::Vector2(static_cast<float>(f[3]), static_cast<float>(f[4]));
        glyph.offset = zeph::Vector2(static_cast<float>(f[5]), static_cast<float>(f[6]));
        glyph.advance = f[7];
        _glyphs.emplace(f[0], glyph); // a repeated code keeps the entry met first
    }
}

const Glyph* Font::glyph(char c) const
{
    auto it = _glyphs.find(glyphCode(c));
    return it == _glyphs.end() ? nullptr : &it->second;
}

unsigned Font::textWidth(const std::string& text) const
{
    // Advances are 0 to MaxGlyphExtent: a 64-bit sum cannot overflow, only the result saturates.
    uint64_t width = 0;
    for (char c : text)
        if (const Glyph* g = glyph(c)) width += static_cast<uint64_t>(g->advance);
    return static_cast<unsigned>(std::min<uint64_t>(width, std::numeric_limits<unsigned>::max()));
}

int32_t Font::wordWidth(const std::string& text, unsigned start, unsigned* end) const
{
    ZEPH_ASSERT(start < text.size());
    int64_t width = 0;
    unsigned i = start;
    do {
        if (const Glyph* g = glyph(text[i])) width += g->advance;
        ++i;
    } while (i < text.size() && !isWhiteSpace(text[i]));
    if (end) *end = i;
    return static_cast<int32_t>(std::min<int64_t>(width, std::numeric_limits<int32_t>::max()));
}

std::string Font::wrapText(std::string text, unsigned maxWidth) const
{
    unsigned pos = 0;
    int64_t lineWidth = 0;
    while (pos < text.size()) {
        unsigned end = pos;
        const int32_t w = wordWidth(text, pos, &end);
        // A word that already starts a line (the text's first, or one after a line
        // feed) is kept on it even when it is too wide on its own: breaking again
        // before it would change nothing and never end.
        if (pos == 0 || text[pos] == '\n') {
            lineWidth = w;
            pos = end;
        } else if (lineWidth + w > static_cast<int64_t>(maxWidth)) {
            text[pos] = '\n'; // measured again as the start of the new line
        } else {
            lineWidth += w;
            pos = end;
        }
    }
    return text;
}

void Font::render(zeph::Renderer* renderer, const zeph::Vector3& position, const zeph::Vector4& color,
                  const std::string& text, unsigned maxWidth) const
{
    render(spriteBatch(renderer, _texture), position, color, text, maxWidth);
}

void Font::render(zeph::VertexBuffer& buffer, const zeph::Vector3& position, const zeph::Vector4& color,
                  const std::string& text, unsigned maxWidth) const
{
    const float limit = static_cast<float>(maxWidth);
    const float lineHeight = static_cast<float>(_lineHeight);
    zeph::Vector3 pen = position;
    auto newLine = [&] {
        pen.x() = position.x();
        pen.y() -= lineHeight;
    };

    for (unsigned i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            newLine();
            continue;
        }
        if (isWhiteSpace(c) &&
            static_cast<float>(wordWidth(text, i, nullptr)) + (pen.x() - position.x()) > limit) {
            newLine(); // the white-space becomes the line break
            continue;
        }
        const Glyph* g = glyph(c);
        if (!g) continue;
        const float advance = static_cast<float>(g->advance);
        if ((pen.x() - position.x()) + advance > limit) newLine();

        if (!g->texBox.isEmpty()) {
            const float left = pen.x() + g->offset.x();
            const float bottom = pen.y() + lineHeight - g->size.y() - g->offset.y();
            appendQuad(buffer, left, bottom, left + g->size.x(), bottom + g->size.y(), pen.z(), color,
                       g->texBox);
        }
        pen.x() += advance;
    }
}
