/*
 * Encodes a frame with libpng's simplified interface as a 16-colour indexed PNG, and decodes a PNG
 * back into packed RGB pixels. rgb_of expands a frame through its palette into the same form as
 * read_png gives, so a written file can be compared with what was drawn. PngPresenter numbers the
 * frames and passes each to write_png, keeping the latest result.
 */
#include "graphics/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/atomic_file.h"

namespace korvu::graphics {

std::string write_png(const FrameBuffer& frame, const std::string& path) {
    png_image image;
    // libpng requires the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    uint8_t colormap[16 * 3];
    const auto palette = frame.palette();
    for (size_t i = 0; i < 16; ++i) {
        colormap[3 * i] = uint8_t(palette[i] >> 16);
        colormap[3 * i + 1] = uint8_t(palette[i] >> 8);
        colormap[3 * i + 2] = uint8_t(palette[i]);
    }
    // Made in memory and written as every other output is: whole or not at all, through a
    // link, into a device, never removing what cannot be written (libpng's own file writer
    // deletes its file on an error, /dev/full included).
    png_alloc_size_t size = 0;
    std::vector<uint8_t> bytes;
    // This first call encodes without a buffer just to learn the size; the second fills the bytes
    // and sets size to the length really written.
    if (png_image_write_get_memory_size(image, size, 0, frame.pixels.data(), kWidth, colormap)) {
        bytes.resize(size);
        if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, frame.pixels.data(), kWidth, colormap))
            bytes.clear();
    }
    if (bytes.empty()) {
        std::string why = image.message[0] ? image.message : "cannot encode";
        png_image_free(&image);
        return path + ": " + why;
    }
    std::string why;
    if (!write_file_atomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), size), &why,
                               SpecialFile::write_into))
        return path + ": " + why;
    return {};
}

RgbImage read_png(const std::string& path, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    RgbImage out;
    if (png_image_begin_read_from_file(&image, path.c_str())) {
        // Set after the header is read, which fills in the file's own format, and before
        // PNG_IMAGE_SIZE, which depends on it: three bytes a pixel.
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
            out.width = int(image.width);
            out.height = int(image.height);
            out.pixels.resize(size_t(out.width) * size_t(out.height));
            for (size_t i = 0; i < out.pixels.size(); ++i)
                out.pixels[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
            return out;
        }
    }
    if (error) *error = path + ": " + (image.message[0] ? image.message : "cannot read");
    png_image_free(&image);
    return out;
}

RgbImage rgb_of(const FrameBuffer& frame) {
    RgbImage out{kWidth, kHeight, std::vector<uint32_t>(frame.pixels.size())};
    const auto palette = frame.palette();
    for (size_t i = 0; i < frame.pixels.size(); ++i) out.pixels[i] = palette[frame.pixels[i] & 15];
    return out;
}

void PngPresenter::present(const FrameBuffer& frame) {
    char name[32];
    // The number is raised first, so a count starting at 0 gives frame-0001 and one of 7 gives
    // frame-0008; a failed write uses up its number too.
    std::snprintf(name, sizeof name, "/frame-%04d.png", ++count_);
    error_ = write_png(frame, dir_ + name);
}

}  // namespace korvu::graphics
