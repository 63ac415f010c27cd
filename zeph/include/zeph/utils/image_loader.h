#pragma once
// Decodes a picture file into an Image on a loader worker.
#include "zeph/utils/image.h"
#include "zeph/utils/loader.h"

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

} // namespace zeph
