#pragma once
// Decodes a picture file into an Image on a loader worker.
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

protected:
    void doLoad(Logger& log) override;

private:
    Image _image;
};

// Reads a picture from `source`: PNG of every colour type as RGBA; JPEG, TIFF, WebP, QOI,
// PNM and PCX through SDL_image, as RGB or RGBA. The size is read from the file's header
// first, and a picture wider or taller than `maxSide` is refused before anything is decoded.
// Failures are logged as errors naming `name`; they give an invalid image.
Image decodeImage(SDL_RWops* source, const std::string& name, int maxSide, Logger& log);

} // namespace zeph
