#pragma once

// Pictures made byte by byte for the tests of the image decoder: tiny files
// that announce huge sizes, as a hostile server would send them.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

namespace detail {

inline void put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

inline void put16le(std::string& out, unsigned v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline std::uint32_t crc32(const std::string& bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline void chunk(std::string& out, const char* type, const std::string& data)
{
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    put32(out, crc32(typed));
}

// zlib-wrapped deflate of `rows` copies of `row`, fed a row at a time.
inline std::string deflateRows(const std::string& row, std::uint32_t rows)
{
    GZlibCompressor* zlib = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
    std::string out;
    std::vector<char> buffer(1 << 16);
    for (std::uint32_t i = 0; i <= rows; ++i) {
        const bool last = i == rows;
        const char* in = last ? nullptr : row.data();
        gsize left = last ? 0 : row.size();
        for (;;) {
            gsize read = 0, written = 0;
            GConverterResult r = g_converter_convert(G_CONVERTER(zlib), in, left, buffer.data(), buffer.size(),
                                                     last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read,
                                                     &written, nullptr);
            out.append(buffer.data(), written);
            if (in)
                in += read;
            left -= read;
            if (r == G_CONVERTER_FINISHED || r == G_CONVERTER_ERROR || (!last && left == 0))
                break;
        }
    }
    g_object_unref(zlib);
    return out;
}

} // namespace detail

// A PNG of black 1-bit grey pixels: 83 bytes at 32768 x 1.
inline std::string greyPng(std::uint32_t width, std::uint32_t height)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    detail::put32(header, width);
    detail::put32(header, height);
    header += std::string("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, no filter, no interlace
    detail::chunk(out, "IHDR", header);
    detail::chunk(out, "IDAT", detail::deflateRows(std::string(1 + (width + 7) / 8, '\0'), height));
    detail::chunk(out, "IEND", "");
    return out;
}

// A GIF whose logical screen is `width` x `height`, with `frames` frames of
// one white pixel each, a tenth of a second apiece, stepping along the
// diagonal. The screen is what the frames are composited into.
inline std::string dotsGif(unsigned width, unsigned height, unsigned frames)
{
    std::string out = "GIF89a";
    detail::put16le(out, width);
    detail::put16le(out, height);
    out += std::string("\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 9); // two colours: white, black
    if (frames > 1)
        out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (unsigned i = 0; i < frames; ++i) {
        out += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
        out += '\x2C';
        detail::put16le(out, i % width);
        detail::put16le(out, i % height);
        detail::put16le(out, 1);
        detail::put16le(out, 1);
        out += std::string("\x00\x02\x02\x44\x01\x00", 6); // LZW: colour 0
    }
    out += '\x3B';
    return out;
}

// A baseline JPEG of `width` x `height` as gdk-pixbuf writes it.
inline std::string jpegBytes(int width, int height)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3080b0ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// A small JPEG, its frame header then made to declare `width` x `height`.
inline std::string jpegDeclaring(unsigned width, unsigned height)
{
    std::string bytes = jpegBytes(16, 9);
    const auto sof = bytes.find("\xFF\xC0");
    if (sof != std::string::npos && sof + 9 <= bytes.size()) {
        bytes[sof + 5] = static_cast<char>(height >> 8);
        bytes[sof + 6] = static_cast<char>(height & 0xFF);
        bytes[sof + 7] = static_cast<char>(width >> 8);
        bytes[sof + 8] = static_cast<char>(width & 0xFF);
    }
    return bytes;
}

// An SVG of the given declared size ("1e30" and all).
inline std::string sizedSvg(const std::string& width, const std::string& height)
{
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + width + R"(" height=")" + height +
           R"("><rect width="10" height="10" fill="#ff0000"/></svg>)";
}

// A cover-sized SVG whose drawing is a tree of nested <use>: `levels` deep,
// ten uses at each, every level a translucent group. A few kilobytes that
// take 10^levels drawings.
inline std::string nestedUseSvg(int levels)
{
    std::string out = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")"
                      R"( width="300" height="200"><defs><rect id="u0" width="300" height="200" opacity="0.5"/>)";
    for (int i = 1; i < levels; ++i) {
        out += "<g id=\"u" + std::to_string(i) + "\" opacity=\"0.9\">";
        for (int k = 0; k < 10; ++k)
            out += "<use xlink:href=\"#u" + std::to_string(i - 1) + "\"/>";
        out += "</g>";
    }
    return out + "</defs><use xlink:href=\"#u" + std::to_string(levels - 1) + "\"/></svg>";
}

} // namespace test
