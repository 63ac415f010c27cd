// Bytes as a font description: read by the game's JSON reader, then measured, wrapped and
// drawn into a vertex buffer as the game does, with no window and no GL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <json/value.h>

#include "font.h"
#include "zeph/render_gl2/sprite_vertex.h"
#include "zeph/render_gl2/vertex_buffer.h"
#include "zeph/utils/json_reader.h"

namespace {

std::string sampleText()
{
    std::string text = "The Overlord has fallen...\nA  B\t";
    for (int c = 1; c < 256; ++c) text += char(c);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value description;
    std::string error;
    if (!zeph::parseJson(text, description, error)) return 0;
    zeph::Logger quiet("game", nullptr, zeph::Fatal);
    const Font font(description, nullptr, 256, 128, quiet);

    static const std::string line = sampleText();
    const unsigned width = font.textWidth(line);
    unsigned end = 0;
    (void)font.wordWidth(line, 0, &end);
    const std::string wrapped = font.wrapText(line, 600);
    if (wrapped.size() != line.size()) std::abort();

    zeph::VertexBuffer buffer(sizeof(zeph::SpriteVertex));
    font.render(buffer, zeph::Vector3(10.f, 300.f, 0.5f), zeph::Vector4(1.f, 1.f, 1.f, 1.f), line, 600);
    // One quad per character at most, whatever the numbers say.
    if (buffer.vertexCount() > 4 * line.size()) std::abort();
    (void)width;
    return 0;
}
