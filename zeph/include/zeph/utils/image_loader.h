#pragma once
// Decodes a picture file into an Image on a loader worker. A texture that samples mipmaps
// builds its own chain: most do not, and a chain made here for all would be memory for none.
#include <string>

#include "zeph/utils/image.h"
#include "zeph/utils/loader.h"

struct SDL_RWops;

namespace zeph {

class ImageLoader : public Loader {
public:
    using Loader::Loader;
    ~ImageLoader() override;

    // Invalid until a successful load; read only after wait().
    const Image& image() const { return _image; }
    // Frees the decoded pixels once nothing needs them any more (they are on the GPU); the
    // image reads as invalid afterwards. Main thread, after wait().
    void releasePixels();

protected:
    void doLoad(Logger& log) override;

private:
    Image _image;
};

// Reads a PNG picture from `source`, of every colour type, as RGBA. Other formats are refused
// by name: only for PNG is the size that is checked the size that is decoded (libpng's own
// reading of the header, before any pixel memory is taken). A picture wider or taller than
// `maxSide`, or cut short, is refused. Failures are logged as errors naming `name`; they
// give an invalid image.
Image decodeImage(SDL_RWops* source, const std::string& name, int maxSide, Logger& log);

} // namespace zeph
