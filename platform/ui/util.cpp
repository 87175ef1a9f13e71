/*
 * Converts between UTF-16 positions and UTF-8 byte offsets by walking a text from its start, one
 * sequence at a time, and inverts affine transforms.
 */
#include "platform/ui/ui_types.h"

namespace platform::ui {

namespace {
// Length in bytes of the UTF-8 sequence starting with `c` (1 for stray bytes).
size_t seqLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xe) return 3;
    if ((c >> 3) == 0x1e) return 4;
    return 1;
}
}  // namespace

size_t utf16Length(const std::string& s) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        size_t n = seqLength(static_cast<unsigned char>(s[i]));
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

size_t utf8Offset(const std::string& s, size_t units) {
    size_t i = 0, u = 0;
    // A position inside a surrogate pair moves past the whole character: for one four-byte
    // character, units 1 gives offset 4.
    while (i < s.size() && u < units) {
        size_t n = seqLength(static_cast<unsigned char>(s[i]));
        u += n == 4 ? 2 : 1;
        i += n;
    }
    // A sequence cut short at the end can push i past the text.
    return std::min(i, s.size());
}

std::string replaceUtf16Range(const std::string& s, TextRange r, const std::string& with) {
    size_t a = utf8Offset(s, r.location);
    size_t b = utf8Offset(s, r.location + r.length);
    return s.substr(0, a) + with + s.substr(b);
}

AffineTransform invert(const AffineTransform& t) {
    double det = t.a * t.d - t.b * t.c;
    if (std::fabs(det) < 1e-12) return AffineTransform::identity();
    AffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    // Undoes the translation in inverted space: scale 2 with tx 10 gives tx -5.
    r.tx = -(t.tx * r.a + t.ty * r.c);
    r.ty = -(t.tx * r.b + t.ty * r.d);
    return r;
}

}  // namespace platform::ui
