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

// Reads a PNG picture from `source`, of every colour type, as RGBA. Other formats are refused
// by name: only for PNG is the size that is checked the size that is decoded (libpng's own
// reading of the header, before any pixel memory is taken). A picture wider or taller than
// `maxSide`, or cut short, is refused. Failures are logged as errors naming `name`; they
// give an invalid image.
Image decodeImage(SDL_RWops* source, const std::string& name, int maxSide, Logger& log);

} // namespace zeph
