#pragma once
// The mipmap chain of a picture, built on the CPU: a software GL driver spends a long time
// generating the first chain of each new size.
#include <vector>

#include "zeph/utils/image.h"

namespace zeph {

// Levels 1, 2, ... below `image` (level 0) down to 1 x 1, as GL sizes a full chain: each level
// is half the one above, rounded down, at least 1. A texel is the mean of the 2 x 2 texels above
// it, the last row or column repeated where the level above has an odd size. Empty for an
// invalid image.
std::vector<Image> mipmapLevels(const Image& image);

} // namespace zeph
