// stb_image compiled privately for these tests (static, so that other test
// files of the folder may compile their own copy).
#include "image_fixtures.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

StbPicture stbDecode(const Bytes& bytes, int channels)
{
    StbPicture picture;
    int stored = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &picture.width,
                                            &picture.height, &stored, channels);
    if (!pixels)
        return picture;
    picture.channels = channels ? channels : stored;
    picture.pixels.assign(pixels, pixels + size_t(picture.width) * picture.height * picture.channels);
    stbi_image_free(pixels);
    picture.ok = true;
    return picture;
}
