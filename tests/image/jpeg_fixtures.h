// jpeg_fixtures.h - JPEG files made with libjpeg-turbo's encoder, and
// libjpeg-turbo used directly as the reference decoder, for tests and
// benchmarks.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

// Produces JPEG test files in memory and the pixels to check them against. A generated picture of
// raw samples goes through encodeJpeg, and referenceDecodeJpeg turns the resulting bytes back into
// rows with libjpeg itself. Both directions share one error path: a fatal libjpeg error jumps back
// to the setjmp of the function that made the call, which then reports failure with an empty
// vector or false.
enum class eJpegHeader { JFIF, Exif };

struct cJpegPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 3;                 // 1 grey, 3 RGB, 4 CMYK (inverted, as stored)
    std::vector<uint8_t> samples;       // rows top first, components interleaved
};

// A picture of smooth gradients with noise on top (amount 0 gives flat,
// posterized areas).
inline cJpegPicture makeJpegPicture(uint32_t width, uint32_t height, int components,
                                    int noise = 40, uint32_t seed = 7)
{
    cJpegPicture p;
    p.width = width;
    p.height = height;
    p.components = components;
    p.samples.resize(size_t(width) * height * components);
    uint32_t state = seed;
    size_t i = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // Unsigned arithmetic wraps by definition, so one seed gives the same picture on
                // every run. The top byte is used below because the low bits of such a generator
                // repeat after few steps.
                state = state * 1664525u + 1013904223u;
                // With noise 40 the offset runs from -20 to 19; with noise 0 a base of 100 becomes
                // 64 + 32 = 96. Higher components can pass 255 towards the right edge and are
                // clamped.
                int base = int((x * (c + 1) * 255) / (width ? width : 1) + (y * 255) / (height ? height : 1)) / 2;
                int v = noise ? base + int(state >> 24) % noise - noise / 2 : (base / 64) * 64 + 32;
                p.samples[i++] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return p;
}

namespace jpegfixture {
// mgr must stay the first member: libjpeg hands back a pointer to it, and onError casts that
// pointer to the whole struct.
struct cErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// Takes the place of libjpeg's default handler, which ends the process. An error_exit must not
// return to libjpeg, hence the jump.
inline void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<cErrors*>(info->err)->jump, 1);
}
inline void quiet(j_common_ptr, int) {}
} // namespace jpegfixture

inline std::vector<uint8_t> encodeJpeg(const cJpegPicture& p, int quality = 90,
                                       eJpegHeader header = eJpegHeader::JFIF,
                                       bool progressive = false, bool fullChroma = false)
{
    jpeg_compress_struct info;
    jpegfixture::cErrors errors;
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegfixture::onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    // A null buffer makes libjpeg allocate and grow the memory with malloc, so it is released with
    // free. Address and size are final after jpeg_finish_compress, which is why the copy is made
    // last.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = p.width;
    info.image_height = p.height;
    info.input_components = p.components;
    info.in_color_space = p.components == 1 ? JCS_GRAYSCALE : p.components == 4 ? JCS_CMYK : JCS_RGB;
    // Needs in_color_space to be set already, and resets the other settings, so quality,
    // progression and sampling have to follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    if (fullChroma)   // 4:4:4 instead of the default 4:2:0
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    // libjpeg writes JFIF only for grey and YCbCr; the loader wants it everywhere.
    info.write_JFIF_header = header == eJpegHeader::JFIF;
    jpeg_start_compress(&info, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scan line. With
    // the JFIF header off, this one directly follows the start marker.
    if (header == eJpegHeader::Exif) {
        static const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    }
    size_t stride = size_t(p.width) * p.components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(p.samples.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// libjpeg-turbo decoding the whole file into `colourSpace` (JCS_EXT_BGR,
// JCS_RGB, JCS_CMYK, ...), rows top first. Returns false on an error.
inline bool referenceDecodeJpeg(const std::vector<uint8_t>& file, J_COLOR_SPACE colourSpace,
                                std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
                                int& components)
{
    jpeg_decompress_struct info;
    jpegfixture::cErrors errors;
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegfixture::onError;
    errors.mgr.emit_message = jpegfixture::quiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
    jpeg_read_header(&info, TRUE);
    // Reading the header fills in a default output colour space, so the override belongs after it
    // and before jpeg_start_decompress, which fixes the output size and component count.
    info.out_color_space = colourSpace;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    components = info.output_components;
    size_t stride = size_t(width) * components;
    pixels.resize(stride * height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
