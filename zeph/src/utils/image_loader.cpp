#include "zeph/utils/image_loader.h"

#include <SDL.h>
#include <SDL_image.h>

#include <memory>

#include "zeph/utils/mipmap.h"

namespace zeph {

ImageLoader::~ImageLoader() = default;

void ImageLoader::releasePixels()
{
    _image = Image();
    _mipmaps = std::vector<Image>();
}

void ImageLoader::doLoad(Logger& log)
{
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        IMG_Load(realPath().string().c_str()), &SDL_FreeSurface);
    if (!surface) {
        log.error("Unable to load image \"", path(), "\": ", SDL_GetError());
        return;
    }
    const Uint32 code = surface->format->format;
    PixelFormat format;
    if (code == SDL_PIXELFORMAT_ABGR8888) {
        format = FormatRGBA;  // bytes in memory: red, green, blue, alpha
    } else if (code == SDL_PIXELFORMAT_RGB24) {
        format = FormatRGB;
    } else {
        log.error("Unable to load image \"", path(), "\": unsupported format ",
                  SDL_GetPixelFormatName(code));
        return;
    }
    if (SDL_LockSurface(surface.get()) != 0) {
        log.error("Unable to load image \"", path(), "\": ", SDL_GetError());
        return;
    }
    _image = Image(surface->w, surface->h, format, surface->pixels, surface->pitch);
    SDL_UnlockSurface(surface.get());
    // Here, on the worker, rather than by the driver on the main thread.
    _mipmaps = mipmapLevels(_image);
}

} // namespace zeph
