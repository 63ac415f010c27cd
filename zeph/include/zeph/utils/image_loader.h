#pragma once
// Decodes a picture file into an Image on a loader worker, with its mipmap chain.
#include <string>
#include <vector>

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
    // Levels 1 and below of the picture's full mipmap chain; empty when the image is invalid.
    const std::vector<Image>& mipmaps() const { return _mipmaps; }
    // Frees the decoded pixels once nothing needs them any more (they are on the GPU); the
    // image reads as invalid afterwards. Main thread, after wait().
    void releasePixels();

protected:
    void doLoad(Logger& log) override;

private:
    Image _image;
    std::vector<Image> _mipmaps;
};

// Reads a picture from `source`: PNG of every colour type as RGBA; JPEG, TIFF, WebP, QOI,
// PNM and PCX through SDL_image, as RGB or RGBA. The size is read from the file's header
// first, and a picture wider or taller than `maxSide` is refused before anything is decoded.
// Failures are logged as errors naming `name`; they give an invalid image.
Image decodeImage(SDL_RWops* source, const std::string& name, int maxSide, Logger& log);

} // namespace zeph
