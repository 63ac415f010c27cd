// Bytes as a picture file: decoded by the image loader's own code, with the game's limit.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zeph/utils/image_loader.h"
#include "zeph/utils/loader.h"

// Decodes the input once from memory and aborts when an image reported as valid has a side outside
// 1 to MaxImageSide, or a pixel buffer that is not exactly width * height * bytes per pixel long;
// input that gives no valid image simply returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SDL_RWops* source = SDL_RWFromConstMem(data, int(size));
    if (!source) return 0;
    zeph::Logger quiet("sys_sdl2", nullptr, zeph::Fatal);
    const zeph::Image image = zeph::decodeImage(source, "fuzz", zeph::LoaderManager::MaxImageSide, quiet);
    SDL_RWclose(source);
    if (image.isValid()) {
        const int side = zeph::LoaderManager::MaxImageSide;
        if (image.width() < 1 || image.height() < 1 || image.width() > side || image.height() > side) std::abort();
        // Each factor is widened before multiplying, so the product is not formed in int.
        if (image.data().size() !=
            std::size_t(image.width()) * std::size_t(image.height()) * std::size_t(bytesPerPixel(image.format())))
            std::abort();
    }
    return 0;
}
