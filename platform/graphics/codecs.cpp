// PNG and JPEG reading and writing (libpng, libjpeg).
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/graphics/image.h"
#include "platform/graphics/image_surface.h"
#include "platform/runtime/files.h"

namespace platform::gfx {

namespace {

// The length is tested first, so a shorter input is never read past its end.
bool isPng(const unsigned char* d, size_t n) { return n >= 8 && png_sig_cmp(d, 0, 8) == 0; }
bool isJpeg(const unsigned char* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// A read cursor over the caller's bytes, which it does not own. pos never passes size, which
// pngRead relies on when it subtracts.
struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding n to pos, so a huge n cannot wrap around.
    // png_error does not return, so the copy below runs only when enough bytes remain.
    if (src->size - src->pos < n) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

void pngWarning(png_structp, png_const_charp) {}
// libpng requires that an error handler never returns; this one jumps back to the setjmp in
// pngDecodeCore, which cleans up.
[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Lets the decoding cores write rows straight into a buffer whose owner lives in the calling
// function. After a longjmp that owner still releases the memory, as the cores hold only a raw
// pointer.
struct Allocation {
    virtual ~Allocation() = default;
    // A buffer of h rows of `stride` bytes for a w x h picture; null refuses it.
    virtual std::uint8_t* allocate(int w, int h, int* stride) = 0;
};

// The largest width or height accepted, given to libpng as its limit and checked again in
// ImageAllocation, which JPEG decoding uses too.
constexpr png_uint_32 kMaxSide = 32768;

// Plain C state only between setjmp and longjmp.
bool pngDecodeCore(const unsigned char* d, size_t n, Allocation& alloc, bool* opaque) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // libpng keeps a pointer to this through the whole read, so it has to live as long as png
    // does.
    PngSource src{d, n, 0};
    // Set after setjmp, read after longjmp: only a volatile keeps its value.
    png_bytep* volatile rows = nullptr;
    // Errors raised by libpng from here on land in this branch, as do the png_error calls below.
    // rows may still be null then, which free accepts.
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, pngRead);
    // Set before the header is read, so an oversized picture fails before a buffer is requested.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    *opaque = (colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTrns;
    png_set_expand(png);  // palette, low-bit grey, tRNS -> 8-bit (alpha)
    // Together with the calls around it this brings the different PNG colour types to one layout,
    // 8-bit RGBA: 16-bit samples drop to 8, grey is spread to three channels, and pictures without
    // alpha get 0xFF.
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow the transformations above: only after it does png_get_rowbytes describe the
    // converted rows.
    png_read_update_info(png, info);
    int stride = 0;
    std::uint8_t* buffer = alloc.allocate(static_cast<int>(w), static_cast<int>(h), &stride);
    // Rows must be exactly four bytes a pixel, or png_read_image would write past them. A width of
    // 100 needs 400 bytes; the stride may be larger.
    if (!buffer || png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "layout");
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!rows) png_error(png, "memory");
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = buffer + static_cast<size_t>(y) * stride;
    png_read_image(png, rows);
    // Reads on to the closing chunk, so data that breaks off after the last row still fails the
    // decode.
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Creates the Image itself as the decoding target, so the pixels need no second copy. If decoding
// fails, the half-filled image goes away with this object.
struct ImageAllocation : Allocation {
    double scale;
    bool opaque;
    std::shared_ptr<Image> image;
    ImageAllocation(double s, bool o) : scale(s), opaque(o) {}
    std::uint8_t* allocate(int w, int h, int* stride) override {
        // The sizes are checked here as well because the JPEG path sets no limit of its own
        // beforehand.
        if (w <= 0 || h <= 0 || w > static_cast<int>(kMaxSide) || h > static_cast<int>(kMaxSide)) return nullptr;
        image = std::make_shared<Image>(w, h, scale, opaque);
        *stride = image->bytesPerRow();
        return image->data();
    }
};

std::shared_ptr<Image> decodePng(const unsigned char* d, size_t n, double scale) {
    // Whether a PNG is opaque is known only once its header has been read, so the image starts as
    // not opaque and setOpaque corrects it afterwards.
    ImageAllocation alloc(scale, false);
    bool opaque = false;
    if (!pngDecodeCore(d, n, alloc, &opaque)) return nullptr;
    alloc.image->setOpaque(opaque);
    return alloc.image;
}

// mgr must stay the first member: libjpeg hands back a pointer to it, and jpegErrorExit casts that
// pointer to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg's default handler would end the process. Jumping instead lets the encode or decode core
// clean up and report false.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}

// Bytes 01 12 read as 0x0112 in big-endian order, and 12 01 reads the same in little-endian order.
std::uint16_t rd16(const unsigned char* p, bool le) { return le ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }
std::uint32_t rd32(const unsigned char* p, bool le) {
    // The top byte is made unsigned before its shift, since 0x80 shifted by 24 would not fit a
    // signed int.
    return le ? p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24)
              : (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The orientation tag of IFD0 in an APP1 "Exif" segment; 1 when absent.
int exifOrientation(const unsigned char* d, unsigned n) {
    // 14 bytes are the six of the Exif mark plus the eight of the TIFF header, so the byte order
    // and the IFD offset can be read without another length check.
    if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 1;  // 6 + TIFF header
    const unsigned char* t = d + 6;
    unsigned len = n - 6;
    bool le;
    if (t[0] == 'I' && t[1] == 'I') le = true;
    else if (t[0] == 'M' && t[1] == 'M') le = false;
    else return 1;
    // The offset comes from the file and is held in 64 bits: 0xFFFFFFFF + 2 would wrap to 1 in 32
    // bits and pass the check below.
    std::uint64_t ifd = rd32(t + 4, le);
    if (ifd + 2 > len) return 1;
    unsigned count = rd16(t + ifd, le);
    for (unsigned i = 0; i < count; ++i) {
        // Entries take 12 bytes after the two-byte count: with the IFD at 8, they start at 10, 22,
        // 34. One that would cross the end stops the search.
        std::uint64_t e = ifd + 2 + std::uint64_t{i} * 12;
        if (e + 12 > len) break;
        if (rd16(t + e, le) == 0x0112) {
            // The value sits 8 bytes into the entry, after tag, type and count. Values outside 1
            // to 8 count as upright, so the later cast to Orientation stays in range.
            int v = rd16(t + e + 8, le);
            return v >= 1 && v <= 8 ? v : 1;
        }
    }
    return 1;
}

bool jpegDecodeCore(const unsigned char* d, size_t n, Allocation& alloc, int* orientation) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    // Errors in the libjpeg calls below come back here. The pixels belong to alloc, so only
    // libjpeg's own state needs freeing.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, d, static_cast<unsigned long>(n));
    // Must precede jpeg_read_header, or the APP1 segments holding the orientation are dropped
    // instead of kept in marker_list.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    *orientation = 1;
    // A file can hold several APP1 segments, and not all need be Exif; the search goes on until
    // one gives an orientation other than 1.
    for (auto* m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && *orientation == 1) *orientation = exifOrientation(m->data, m->data_length);
    // An extension of libjpeg-turbo: rows come out as four bytes a pixel with opaque alpha, the
    // layout PNG decoding produces too.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    int stride = 0;
    std::uint8_t* base =
        alloc.allocate(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), &stride);
    if (!base) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the
        // next row.
        JSAMPROW row = base + static_cast<size_t>(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

std::shared_ptr<Image> decodeJpeg(const unsigned char* d, size_t n, double scale) {
    ImageAllocation alloc(scale, true);
    int orientation = 1;
    if (!jpegDecodeCore(d, n, alloc, &orientation)) return nullptr;
    auto out = alloc.image;
    // The pixels are turned here, and the tag they came with is recorded on the new image.
    if (orientation != 1) {
        out = out->oriented(static_cast<Orientation>(orientation));
        ImageAccess::setSourceOrientation(*out, static_cast<Orientation>(orientation));
    }
    return out;
}

bool readFile(const std::filesystem::path& path, std::string& out) {
    std::error_code ec;
    // Tested first because opening a directory as a stream can succeed on Linux. The error_code
    // form reports a missing file as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Pictures the app saves are its own files: private (0600), and replaced
// whole so a failed write never leaves half a picture.
bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
    // The encoders return an empty vector when they fail, so a failed encode never replaces an
    // existing file.
    if (data.empty()) return false;
    // Into an existing folder only, as a plain file write would.
    if (!files::isDirectory(path.parent_path().empty() ? std::string(".") : path.parent_path().string())) return false;
    return files::writeAtomic(path.string(), std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                              0600);
}

}  // namespace

// The leading bytes choose the decoder, not a file name. Null, empty or unrecognised data gives
// nullptr, and a scale of zero or less becomes 1.
std::shared_ptr<Image> Image::decode(const void* data, size_t size, double scale) {
    const auto* d = static_cast<const unsigned char*>(data);
    if (!d || size == 0) return nullptr;
    if (scale <= 0) scale = 1;
    if (isPng(d, size)) return decodePng(d, size, scale);
    if (isJpeg(d, size)) return decodeJpeg(d, size, scale);
    return nullptr;
}

std::shared_ptr<Image> Image::decode(std::string_view bytes, double scale) {
    return decode(bytes.data(), bytes.size(), scale);
}

std::shared_ptr<Image> Image::decode(const std::vector<std::uint8_t>& bytes, double scale) {
    return decode(bytes.data(), bytes.size(), scale);
}

std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& path, double scale) {
    std::string bytes;
    if (!readFile(path, bytes)) return nullptr;
    if (scale <= 0) {
        std::string stem = path.stem().string();
        scale = 1;
        if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) scale = 2;
        else if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) scale = 3;
    }
    return decode(bytes, scale);
}

namespace {

void pngAppend(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed explicitly because libpng would otherwise use its default flush, which treats the io
// pointer as a FILE, and here it is a vector.
void pngNoFlush(png_structp) {}

// One compression straight into memory. A failure (out of memory in zlib)
// leaves nothing.
bool pngEncodeCore(const std::uint8_t* pixels, int w, int h, int stride, std::vector<std::uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // With no handlers given, libpng's default error function jumps here. out may hold part of a
    // file by then; pngData discards it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, pngAppend, pngNoFlush);
    // Share pictures and screens: speed over the last few percent of size
    // (no row filters, zlib level 3: the settings of libpng's fast flag).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> Image::pngData() const {
    std::vector<std::uint8_t> out;
    if (width_ <= 0 || height_ <= 0) return out;
    // About a fifth of the raw pixels is what such pictures compress to.
    out.reserve(pixels_.size() / 5 + 1024);
    if (!pngEncodeCore(pixels_.data(), width_, height_, stride_, out)) return {};
    return out;
}

namespace {

// row and buffer come from the caller, so an error jump skips no destructor and loses no memory.
// jpeg_mem_dest allocates the output with malloc when *buffer is null, and the caller frees it in
// either case.
bool jpegEncodeCore(const std::uint8_t* pixels, int w, int h, int stride, int q, unsigned char* row,
                    unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::max(1, q), TRUE);
    // The defaults store colour at half resolution in both directions. Luma factors of 1 match
    // those of the colour channels, so a quality of 0.9 or more keeps full colour detail.
    if (q >= 90) {  // no chroma subsampling at high quality
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    // JPEG has no alpha: transparent parts come out black (premultiplied).
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* sp = pixels + static_cast<size_t>(cinfo.next_scanline) * stride;
        for (int x = 0; x < w; ++x, sp += 4) {
            // Multiplies by alpha with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100,
            // alpha 255 leaves the value unchanged and alpha 0 gives black.
            unsigned a = sp[3];
            row[x * 3] = static_cast<unsigned char>((sp[0] * a + 127) / 255);
            row[x * 3 + 1] = static_cast<unsigned char>((sp[1] * a + 127) / 255);
            row[x * 3 + 2] = static_cast<unsigned char>((sp[2] * a + 127) / 255);
        }
        JSAMPROW r = row;
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

std::vector<std::uint8_t> Image::jpegData(double quality) const {
    if (width_ <= 0 || height_ <= 0) return {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> row(static_cast<size_t>(width_) * 3);
    // Clamped before scaling, so 0.9 becomes 90 and 1.7 becomes 100.
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    bool ok = jpegEncodeCore(pixels_.data(), width_, height_, stride_, q, row.data(), &buffer, &size);
    std::vector<std::uint8_t> out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    // Allocated by libjpeg with malloc, hence free and not delete. It is still null if the encoder
    // failed early, which is fine.
    std::free(buffer);
    return out;
}

bool Image::writePng(const std::filesystem::path& path) const { return writeFile(path, pngData()); }

bool Image::writeJpeg(const std::filesystem::path& path, double quality) const {
    return writeFile(path, jpegData(quality));
}

}  // namespace platform::gfx
