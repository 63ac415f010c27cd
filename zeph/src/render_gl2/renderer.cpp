/*
 * Collects sprite vertices in one buffer per batch key, draws those buffers with OpenGL, and works
 * out which area differs from the last draw. A caller gets a buffer from _findBatch(), fills it,
 * may ask changedArea(), and then calls renderBatches(). That last step copies what it draws into
 * _drawn, the copy changedArea() compares with, so the question has to come before the draw.
 * Textures come from a cache keyed by path and flags, which _texturesMutex guards. A current GL
 * context is needed from the constructor on, since it uploads a texture and compiles shaders at
 * once.
 */
#include "zeph/render_gl2/renderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zeph/core/assert.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/render_module.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/utils/image.h"
#include "zeph/utils/image_loader.h"
#include "zeph/utils/loader.h"

namespace zeph {

namespace {

// x and y lead the sprite vertex.
Vector2 spritePosition(const uint8_t* vertex)
{
    // The vertex is addressed as raw bytes, so its floats are copied out; reading them through a
    // cast pointer could break alignment and aliasing rules.
    Vector2 p;
    std::memcpy(p.data(), vertex, sizeof p);
    return p;
}

} // namespace

// The empty defines let the precision qualifiers pass a desktop GLSL compiler.
const char* const Renderer::vertexShaderText = "#define lowp\n"
                                               "#define mediump\n"
                                               "#define highp\n"
                                               "uniform highp mat4 viewMatrix;\n"
                                               "attribute highp   vec4 vx_position;\n"
                                               "attribute lowp    vec4 vx_color;\n"
                                               "attribute mediump vec2 vx_texCoord;\n"
                                               "varying lowp    vec4 color;\n"
                                               "varying mediump vec2 texCoord;\n"
                                               "void main() {\n"
                                               "\tgl_Position = viewMatrix * vx_position;\n"
                                               "\tcolor       = vx_color;\n"
                                               "\ttexCoord    = vx_texCoord;\n"
                                               "}\n";

// Texels are kept whole or cut out; the cut-out stands in for blending.
const char* const Renderer::fragmentShaderText = "#define lowp\n"
                                                 "#define mediump\n"
                                                 "#define highp\n"
                                                 "uniform sampler2D texture;\n"
                                                 "varying lowp    vec4 color;\n"
                                                 "varying mediump vec2 texCoord;\n"
                                                 "void main() {\n"
                                                 "\tvec4 fcolor = color * texture2D(texture, texCoord);\n"
                                                 "\tif(fcolor.a < .5){\n"
                                                 "\t\tdiscard;\n"
                                                 "\t}\n"
                                                 "\tgl_FragColor = fcolor;\n"
                                                 "}\n";

// Makes a 32 by 32 opaque picture: white, with a red cross along both diagonals and a magenta
// frame two texels wide. The frame is drawn last and so covers the ends of the cross.
Image Renderer::defaultTextureImage()
{
    const int n = 32;
    std::vector<uint8_t> px(n * n * 4, 0xFF);
    auto set = [&](int row, int col, uint8_t r, uint8_t g, uint8_t b) {
        // The cross asks for texels outside the picture: row 0 wants columns -1 and 32, and row 31
        // wants column 32, which would lie past the end of the vector.
        if (row < 0 || row >= n || col < 0 || col >= n) return;
        uint8_t* p = &px[(row * n + col) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    };
    // Each diagonal is three texels wide: row 10 sets columns 9, 10, 11 and 20, 21, 22.
    for (int i = 0; i < n; ++i)
        for (int col : {i - 1, i, i + 1, 30 - i, 31 - i, 32 - i}) set(i, col, 255, 0, 0);
    for (int i = 0; i < n; ++i)
        for (int edge : {0, 1, 30, 31}) {
            set(edge, i, 255, 0, 255);
            set(i, edge, 255, 0, 255);
        }
    return Image(n, n, FormatRGBA, px.data());
}

// The module pointer is kept for logging and loading in later calls, so the module must outlive
// the renderer.
Renderer::Renderer(RenderModule* module)
    : _module(module), _spriteFormat(sizeof(SpriteVertex), spriteVertexAttribs)
{
    ZEPH_ASSERT(_module);

    _defaultTexture.upload(defaultTextureImage());
    // These flags sample mipmaps. If the upload above built no chain, setFlags() reads the picture
    // back and uploads it again with one.
    _defaultTexture.setFlags(Texture::MagLinear | Texture::MinLinearMipmapNearest);

    ShaderObject vertex = compileShader("sprite", GL_VERTEX_SHADER, GlslSource(vertexShaderText));
    ShaderObject fragment = compileShader("sprite", GL_FRAGMENT_SHADER, GlslSource(fragmentShaderText));
    // Linking is tried only with both stages compiled. The assertion below catches a failed
    // compile and a failed link alike, after the reason has gone to the log.
    if (vertex.isCompiled() && fragment.isCompiled())
        _spriteShaderProg = compileProgram("sprite", _spriteFormat, vertex, fragment);
    ZEPH_ASSERT(_spriteShaderProg.isLinked());

    _spriteShader.program = &_spriteShaderProg;
    // Locations are fixed by linking, so one lookup is enough. A uniform the linker dropped gives
    // -1, which useSpriteProgram() tests for.
    _spriteShader.viewMatrixLocation = glGetUniformLocation(_spriteShaderProg.id(), "viewMatrix");
    _spriteShader.textureLocation = glGetUniformLocation(_spriteShaderProg.id(), "texture");
    ZEPH_GL_CHECK();
}

Renderer::~Renderer() = default;

// Returns the cache's own texture for this path and flags; the caller does not own it. A first
// request blocks until the file is decoded. When decoding fails, the entry stays in the cache
// without a picture, so later requests return it without trying the file again.
Texture* Renderer::loadTexture(const std::string& path, unsigned flags)
{
    // The flags belong to the key because filter and wrap modes are state of the GL texture: one
    // file wanted with two sets of flags needs two textures.
    TextureId key{path, flags};
    // Held across the wait for the picture: the worker never takes this mutex.
    std::lock_guard<std::mutex> lock(_texturesMutex);
    auto texIt = _textures.find(key);
    if (texIt == _textures.end()) {
        _module->log().warning("Texture \"", LoaderManager::printablePath(path), "\" not preloaded.");
        // The same file may already be uploaded under other flags; then neither the disk nor the
        // decoder is needed. Null sends the request down the loading path.
        const Texture* sibling = _uploadedTexture(path);
        texIt = _textures.emplace(std::move(key), Texture()).first;
        Texture& texture = texIt->second;
        // Before the picture: the flags decide whether it gets a mipmap chain.
        texture.setFlags(flags);
        if (sibling) {
            // The decoded pixels were freed once on the GPU: the picture comes from there.
            texture.uploadCopyOf(*sibling);
        } else {
            std::shared_ptr<ImageLoader> loader = _module->sys()->loader().load<ImageLoader>(path);
            // The texture drops its own reference to the loader while uploading, so the local one
            // keeps the loader alive for releasePixels() below.
            texture.setLoader(loader);
            texture.upload();
            // The cache keeps the loader for the whole run, but nothing reads its pixels again:
            // another texture of this file copies the uploaded one, and a picture the driver
            // refused would be refused again.
            if (loader) loader->releasePixels();
        }
    }
    ZEPH_ASSERT(texIt != _textures.end());
    // An entry that still holds a loader waits for its picture here and uploads it. For one that
    // has its picture already, this returns at once.
    texIt->second.upload();
    texIt->second.setFlags(flags);
    return &texIt->second;
}

// Walks the whole cache, since a path alone is not a full key. Entries whose picture has not
// arrived or was refused are passed over. The caller must hold _texturesMutex; locking it here
// again would deadlock loadTexture().
const Texture* Renderer::_uploadedTexture(const std::string& path) const
{
    for (const auto& entry : _textures)
        if (entry.first.path == path && entry.second.isValid()) return &entry.second;
    return nullptr;
}

// Returns the buffer for this key, adding an empty one with the format's vertex size on first use.
// _batches owns the buffers, while _batchList and _lastBuffer only point into it.
VertexBuffer& Renderer::_findBatch(const BatchKey& key)
{
    // renderBatches() uses both: a batch without them could never be drawn.
    ZEPH_ASSERT(key.program && key.format);
    // Up to 8 batches are found by comparing keys one after another; from the ninth on, the map is
    // searched instead. Both hold the same batches, so the answer does not depend on the way
    // taken.
    constexpr size_t scanLimit = 8;
    VertexBuffer* found = nullptr;
    if (_batchList.size() <= scanLimit) {
        for (const auto& entry : _batchList)
            if (entry.first == key) {
                found = entry.second;
                break;
            }
    } else {
        auto it = _batches.find(key);
        if (it != _batches.end()) found = &it->second;
    }
    if (!found) {
        // The address of the map's element is kept, so an erase from _batches would also have to
        // drop it from _batchList and _lastBuffer.
        found = &_batches.emplace(key, VertexBuffer(key.format->size())).first->second;
        _batchList.emplace_back(key, found);
    }
    _lastKey = key;
    _lastBuffer = found;
    return *found;
}

// Clears the buffers but keeps their entries, so the pointers in _batchList and _lastBuffer hold
// and a batch that returns finds its buffer again.
void Renderer::clearBatches()
{
    for (auto& batch : _batches) batch.second.clear();
}

// Uniform values are stored in the program, so the view set here is still in force when
// renderBatches() selects the same program again.
void Renderer::useSpriteProgram(const Matrix4& view) const
{
    if (!_spriteShader.program) return;
    _spriteShader.program->use();
    // The sampler takes the number of a texture unit, not a texture name; 0 matches the
    // GL_TEXTURE0 that renderBatches() binds to.
    if (_spriteShader.textureLocation >= 0) glUniform1i(_spriteShader.textureLocation, 0);
    // GL_FALSE means no transposing, so the matrix data must be in column order.
    if (_spriteShader.viewMatrixLocation >= 0)
        glUniformMatrix4fv(_spriteShader.viewMatrixLocation, 1, GL_FALSE, view.data());
}

// Records the batches first and draws them afterwards, both in the order of _batches.
// changedArea() relies on that order when it compares places in _drawn.
void Renderer::renderBatches()
{
    size_t next = 0;
    for (const auto& [key, buffer] : _batches) {
        // An empty batch is not recorded, so changedArea() later treats it as absent.
        if (buffer.indexCount() == 0) continue;
        // Old records are overwritten in place, which lets their vectors reuse their memory. With
        // three records from last time and two batches now, the first two are refilled and
        // resize() drops the third.
        if (next == _drawn.size()) _drawn.emplace_back();
        DrawnBatch& drawn = _drawn[next++];
        drawn.key = key;
        // The GL name is noted beside the key because a Texture can gain a picture, and with it
        // another name, while its address stays the same.
        drawn.texture = key.texture ? key.texture->id() : 0;
        drawn.vertices.assign(buffer.vertexData(),
                              buffer.vertexData() + size_t(buffer.vertexCount()) * size_t(buffer.vertexSize()));
        drawn.indices.assign(buffer.indexData(), buffer.indexData() + buffer.indexCount());
    }
    _drawn.resize(next);
    glActiveTexture(GL_TEXTURE0);
    for (auto& batch : _batches) {
        const BatchKey& key = batch.first;
        VertexBuffer& buffer = batch.second;
        key.program->use();
        glBindTexture(GL_TEXTURE_2D, key.texture ? key.texture->id() : 0);
        // The buffers must be bound before setup(): the attribute pointers take offsets into the
        // bound vertex buffer, and the null in the draw call is offset 0 in the bound index
        // buffer.
        buffer.bindAndUpload();
        key.format->setup();
        glDrawElements(GL_TRIANGLES, GLsizei(buffer.indexCount()), GL_UNSIGNED_INT, nullptr);
        // Without this, arrays enabled for one format would stay enabled for a next batch whose
        // format does not use them.
        key.format->clear();
    }
}

// Compares the batches as filled now with those last drawn and returns a box around the triangles
// that came, went or changed, at their old and new places. No value means the difference could not
// be narrowed down, so the whole picture has to count as changed. A box to which nothing was added
// means no difference. Positions are compared before the view matrix is applied, so the answer
// holds only while the view stays the same.
std::optional<Box2> Renderer::changedArea() const
{
    // Only batches in _spriteFormat are measured with this stride; a changed batch in another
    // format ends the comparison first.
    constexpr size_t stride = sizeof(SpriteVertex);
    Box2 area;
    // Does not check the indices; callers make sure that all three lie inside the vertex data.
    auto triangleBox = [](const uint8_t* vertices, const GLuint* corner) {
        Box2 box;
        for (int k = 0; k < 3; ++k) box.extend(spritePosition(vertices + corner[k] * stride));
        return box;
    };
    // Adds the triangles [from, to) of a batch; false for an index past its vertices.
    auto addTriangles = [&](const uint8_t* vertices, size_t vertexCount, const GLuint* indices, size_t from,
                            size_t to) {
        // An empty range adds nothing and succeeds. On false, area may have grown already, but
        // each caller then returns no value, so the partial box is never seen.
        for (size_t t = from; t < to; ++t) {
            const GLuint* corner = indices + 3 * t;
            if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) return false;
            area.extend(triangleBox(vertices, corner));
        }
        return true;
    };
    // Marks the old batches that still have a counterpart; those left unmarked at the end are
    // gone. lastSeen is the place in _drawn of the latest match.
    std::vector<bool> seen(_drawn.size(), false);
    size_t lastSeen = 0;
    for (const auto& entry : _batches) {
        const BatchKey& key = entry.first;
        const VertexBuffer& buffer = entry.second;
        if (buffer.indexCount() == 0) continue;
        const auto was = std::find_if(_drawn.begin(), _drawn.end(), [&](const DrawnBatch& d) { return d.key == key; });
        const size_t vertexBytes = size_t(buffer.vertexCount()) * size_t(buffer.vertexSize());
        const uint8_t* vertices = buffer.vertexData();
        const GLuint* indices = buffer.indexData();
        const GLuint texture = key.texture ? key.texture->id() : 0;
        // The sizes are compared before the bytes, so memcmp() never reads past the shorter array.
        // Bytewise comparison may call equal values different, such as 0 and -0, which costs only
        // a larger area.
        const bool same = was != _drawn.end() && was->texture == texture && was->vertices.size() == vertexBytes &&
                          was->indices.size() == buffer.indexCount() &&
                          std::memcmp(was->vertices.data(), vertices, vertexBytes) == 0 &&
                          std::memcmp(was->indices.data(), indices, was->indices.size() * sizeof(GLuint)) == 0;
        if (was != _drawn.end()) {
            // Batches drawn in another order meet differently where they overlap at one depth.
            const size_t at = size_t(was - _drawn.begin());
            // Matches must come at rising places. Finding place 2 and then place 1 means the order
            // changed, whereas 0 and then 2 only means that batch 1 may have gone.
            if (at < lastSeen) return std::nullopt;
            lastSeen = at;
            seen[at] = true;
        }
        // Tested after the batch was marked as seen; otherwise an unchanged batch would be taken
        // for a vanished one below.
        if (same) continue;
        // Where a position lies is known only for sprite vertices, so another format is acceptable
        // only when nothing in it changed.
        if (key.format != &_spriteFormat) return std::nullopt;
        const size_t count = buffer.vertexCount();
        if (buffer.indexCount() % 3 != 0) return std::nullopt;
        const size_t triangles = buffer.indexCount() / 3;
        if (was == _drawn.end() || was->texture != texture) {
            // Come, or showing another picture: all it covers, and all it covered.
            if (!addTriangles(vertices, count, indices, 0, triangles)) return std::nullopt;
            if (was != _drawn.end() && !addTriangles(was->vertices.data(), was->vertices.size() / stride,
                                                        was->indices.data(), 0, was->indices.size() / 3))
                return std::nullopt;
            continue;
        }
        const size_t wasCount = was->vertices.size() / stride, wasTriangles = was->indices.size() / 3;
        if (was->indices.size() % 3 != 0) return std::nullopt;
        if (wasCount != count || wasTriangles != triangles) {
            // Longer or shorter (text typed out, a sprite more): what both share at the start and,
            // its indices moved along, at the end is as it was; the triangles between changed.
            const long shift = long(count) - long(wasCount);
            // Two triangles match when all three vertices are bytewise equal and the new indices
            // are exactly indexShift above the old ones. Indices are widened to signed before
            // subtracting, since a shorter batch gives a negative shift. The range tests come
            // first, so memcmp() stays inside both arrays.
            auto sameTriangle = [&](size_t wasAt, size_t at, long indexShift) {
                for (size_t k = 0; k < 3; ++k) {
                    const GLuint i = indices[3 * at + k], wasI = was->indices[3 * wasAt + k];
                    if (i >= count || wasI >= wasCount || long(i) - long(wasI) != indexShift ||
                        std::memcmp(vertices + i * stride, was->vertices.data() + wasI * stride, stride) != 0)
                        return false;
                }
                return true;
            };
            const size_t shared = std::min(triangles, wasTriangles);
            // Say three sprites of 4 vertices and 2 triangles become four, with a different one
            // put in second place. Then shift is 4, head stops at 2, and tail reaches 4 as old
            // triangles 2 to 5 match new 4 to 7. Only new triangles 2 and 3 are added, and none of
            // the old. Stopping tail at shared - head keeps a triangle from being counted from
            // both ends.
            size_t head = 0, tail = 0;
            while (head < shared && sameTriangle(head, head, 0)) ++head;
            while (tail < shared - head && sameTriangle(wasTriangles - 1 - tail, triangles - 1 - tail, shift)) ++tail;
            if (!addTriangles(vertices, count, indices, head, triangles - tail) ||
                !addTriangles(was->vertices.data(), wasCount, was->indices.data(), head, wasTriangles - tail))
                return std::nullopt;
            continue;
        }
        // Triangle by triangle: one that moved leaves pixels where it was and covers new ones.
        for (size_t t = 0; t + 2 < was->indices.size(); t += 3) {
            bool triangleSame = true;
            for (size_t k = t; k < t + 3; ++k) {
                if (indices[k] >= count || was->indices[k] >= count) return std::nullopt;
                // Once the indices are known to be equal, one offset serves both vertex arrays.
                if (indices[k] != was->indices[k] ||
                    std::memcmp(vertices + indices[k] * stride, was->vertices.data() + indices[k] * stride, stride) != 0)
                    triangleSame = false;
            }
            if (triangleSame) continue;
            area.extend(triangleBox(vertices, indices + t));
            area.extend(triangleBox(was->vertices.data(), was->indices.data() + t));
        }
    }
    // What is left was drawn last time and has no counterpart now, so the area it covered has to
    // be redrawn.
    for (size_t d = 0; d < _drawn.size(); ++d) {
        if (seen[d]) continue;
        const DrawnBatch& gone = _drawn[d];
        if (gone.key.format != &_spriteFormat) return std::nullopt;
        if (gone.indices.size() % 3 != 0 ||
            !addTriangles(gone.vertices.data(), gone.vertices.size() / stride, gone.indices.data(), 0,
                             gone.indices.size() / 3))
            return std::nullopt;
    }
    return area;
}

// Returns the shader whether or not it compiled, with the driver's message already logged; the
// caller has to ask isCompiled(). The name is used only in that message.
ShaderObject Renderer::compileShader(const char* name, GLenum type, const GlslSource& source)
{
    ShaderObject shader(type);
    shader.generateObject();
    if (!shader.compile(source)) {
        std::string log;
        shader.getLog(log);
        _module->log().error("Failed to compile ", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
                             " shader object \"", name, "\":\n", log);
    }
    return shader;
}

// Links the two shaders with the attribute indices of the given format and returns the program
// even if linking failed, so the caller has to test isLinked().
ProgramObject Renderer::compileProgram(const char* name, const VertexFormat& format, const ShaderObject& vertex,
                                       const ShaderObject& fragment)
{
    ProgramObject program;
    program.generateObject();
    program.attachShader(vertex);
    program.attachShader(fragment);
    // Attribute locations take effect only at the next link, so they are bound before it. They
    // make the shader read from the indices that VertexFormat::setup() enables.
    for (const VertexAttribInfo& attribute : format.attributes())
        program.bindAttributeLocation(attribute.name, attribute.index);
    if (!program.link()) {
        std::string log;
        program.getLog(log);
        _module->log().error("Failed to link shader \"", name, "\":\n", log);
    }
    // A shader deleted while attached lives on until it is detached. Detaching here lets the
    // caller's shader objects really free theirs.
    program.detachAllShaders();
    return program;
}

} // namespace zeph
