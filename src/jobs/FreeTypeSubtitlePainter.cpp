/*
 * Draws subtitle lines onto a BGRA picture with a font found through fontconfig. The constructor
 * loads the face and stroker into Face. Paint sets the size and lays out each row with glyphs from
 * GlyphOf, which caches a stroke mask and a fill mask per code point and quarter-pixel phase. It
 * then blends every stroke in black before every fill. The cache holds masks for one em size only
 * and is dropped whenever the size changes.
 */
#include "jobs/FreeTypeSubtitlePainter.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>

namespace corvid {

struct CFreeTypeSubtitlePainter::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    // Released in reverse order of creation, since the stroker and face belong to the library.
    ~Face() {
        if (stroker) FT_Stroker_Done(stroker);
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

bool FindFont(const std::string& family, std::string& file, int& index) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    bool found = false;
    // The requested family is tried first, then the system's monospace; the first match that names
    // a file wins, together with its face index inside a font collection.
    for (const std::string& name : {family, std::string("monospace")}) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
        if (!pattern) continue;
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        if (match) {
            FcChar8* path = nullptr;
            int idx = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
                FcPatternGetInteger(match, FC_INDEX, 0, &idx);
                file = reinterpret_cast<const char*>(path);
                index = idx;
                found = true;
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        if (found) break;
    }
    FcConfigDestroy(config);
    return found;
}

// Next code point of a UTF-8 text (U+FFFD for a broken sequence).
char32_t NextCodePoint(const std::string& s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    // The lead byte's high bits give the count of continuation bytes: 110xxxxx one, 1110xxxx two,
    // 11110xxx three; a stray continuation byte or any other byte gives U+FFFD.
    int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) return 0xFFFD;
    // e.g. C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // A short or broken sequence leaves i on the offending byte, which the next call reads as
        // a new lead byte.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) >> 6) != 2) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

// Renders a glyph (stroked or not) into a coverage mask; origin is the sub-pixel
// pen offset in 26.6.
template <class MaskT> bool Rasterise(FT_Glyph glyph, FT_Pos originX, MaskT& mask) {
    FT_Vector origin{originX, 0};
    // With destroy set, FreeType replaces the local glyph with its bitmap and frees the outline;
    // this function releases the glyph on both paths, so the caller must not.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1) != 0) {
        FT_Done_Glyph(glyph);
        return false;
    }
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& b = bitmapGlyph->bitmap;
    MaskT* m = &mask;
    m->left = bitmapGlyph->left;
    m->top = bitmapGlyph->top;
    m->width = int(b.width);
    m->rows = int(b.rows);
    m->alpha.assign(size_t(m->width) * m->rows, 0);
    // Rows are copied one by one because the bitmap's pitch may differ from its width.
    for (int y = 0; y < m->rows; ++y) {
        const uint8_t* src = b.buffer + ptrdiff_t(y) * b.pitch;
        std::copy(src, src + m->width, m->alpha.begin() + ptrdiff_t(y) * m->width);
    }
    FT_Done_Glyph(glyph);
    return true;
}

void Blend(uint8_t* bgra, int width, int height, int stride, int x0, int y0, int mw, int mh,
           const std::vector<uint8_t>& alpha, uint8_t b, uint8_t g, uint8_t r) {
    for (int y = 0; y < mh; ++y) {
        const int py = y0 + y;
        if (py < 0 || py >= height) continue;
        uint8_t* row = bgra + ptrdiff_t(py) * stride;
        for (int x = 0; x < mw; ++x) {
            const int px = x0 + x;
            if (px < 0 || px >= width) continue;
            const unsigned a = alpha[size_t(y) * mw + x];
            if (!a) continue;
            uint8_t* p = row + px * 4;
            // Integer blend with rounding: p = 0, colour 192, a = 128 gives (24576 + 127) / 255 =
            // 96.
            p[0] = uint8_t((p[0] * (255 - a) + b * a + 127) / 255);
            p[1] = uint8_t((p[1] * (255 - a) + g * a + 127) / 255);
            p[2] = uint8_t((p[2] * (255 - a) + r * a + 127) / 255);
            p[3] = 255;
        }
    }
}

} // namespace

CFreeTypeSubtitlePainter::CFreeTypeSubtitlePainter(const std::string& family) {
    int index = 0;
    std::string file;
    // Each early return leaves face_ null, so Ready() is false and Paint draws nothing; the
    // unique_ptr frees whatever part of Face was made.
    if (!FindFont(family, file, index)) return;
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) return;
    if (FT_New_Face(face->library, file.c_str(), index, &face->face) != 0) return;
    if (FT_Stroker_New(face->library, &face->stroker) != 0) return;
    // The pen is 2.5 pixels wide and centred on the outline.
    FT_Stroker_Set(face->stroker, FT_Fixed(kSubtitlePenWidth / 2 * 64), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    face_ = std::move(face);
    fontFile_ = file;
}

CFreeTypeSubtitlePainter::~CFreeTypeSubtitlePainter() = default;

bool CFreeTypeSubtitlePainter::Ready() const { return face_ != nullptr; }

const CFreeTypeSubtitlePainter::Glyph* CFreeTypeSubtitlePainter::GlyphOf(char32_t c, int phase) {
    // The phase takes the low 8 bits and the code point the rest; phases run 0 to 3.
    const uint64_t key = (uint64_t(c) << 8) | uint64_t(phase);
    auto it = cache_.find(key);
    if (it != cache_.end()) return &it->second;
    FT_Face face = face_->face;
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
    // A failure here or in FT_Get_Glyph returns null without caching, so the character is tried
    // again next time.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return nullptr;
    Glyph glyph;
    glyph.advance = face->glyph->advance.x;
    FT_Glyph outline = nullptr;
    if (FT_Get_Glyph(face->glyph, &outline) != 0) return nullptr;
    const FT_Pos origin = FT_Pos(phase) * 16; // quarter pixels in 26.6
    if (outline->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Glyph stroked = nullptr;
        if (FT_Glyph_Copy(outline, &stroked) == 0) {
            // FT_Glyph_Stroke replaces the copy with its stroked form; on failure the copy is
            // freed here and the stroke mask stays empty.
            if (FT_Glyph_Stroke(&stroked, face_->stroker, 1) == 0)
                Rasterise(stroked, origin, glyph.stroke);
            else
                FT_Done_Glyph(stroked);
        }
        Rasterise(outline, origin, glyph.fill);
    } else {
        // A glyph that is not an outline gets empty masks but keeps its advance.
        FT_Done_Glyph(outline);
    }
    return &cache_.emplace(key, std::move(glyph)).first->second;
}

bool CFreeTypeSubtitlePainter::Paint(uint8_t* bgra, int width, int height, int stride, const SubtitleLines& lines) {
    if (!face_ || !bgra) return false;
    if (lines.emSize != emSize_) {
        // At 72 dpi a point equals a pixel, so emSize is the em in pixels, passed in 26.6.
        FT_Set_Char_Size(face_->face, 0, FT_F26Dot6(std::lround(lines.emSize * 64)), 72, 72);
        cache_.clear();
        emSize_ = lines.emSize;
    }
    const long ascender = face_->face->size->metrics.ascender; // 26.6
    const int descent = int((-face_->face->size->metrics.descender + 32) >> 6);
    struct Placed { const Glyph* glyph; int x, y; };
    std::vector<Placed> placed;
    // The layout's rows sit one em-box apart from the bottom edge, which this font's
    // taller line does not fit: the lowest row's descent would run off the picture.
    // All rows move up together until it ends kSubtitleEdge pixels above the edge;
    // a row that would run past the right edge moves left.
    int lift = 0;
    for (const SubtitleText& t : lines.texts)
        lift = std::max(lift, t.y + int((ascender + 32) >> 6) + descent - (height - kSubtitleEdge));
    for (const SubtitleText& t : lines.texts) {
        long end = long(t.x) * 64;
        for (size_t i = 0; i < t.text.size();)
            if (const Glyph* g = GlyphOf(NextCodePoint(t.text, i), 0)) end += g->advance;
        // The row's end, rounded up to whole pixels, plus the edge margin minus width: how far the
        // row runs past the right margin.
        const int push = std::max(0, int((end + 63) >> 6) + kSubtitleEdge - width);
        long pen = long(std::max(0, t.x - push)) * 64; // 26.6
        const int baseline = t.y - lift + int((ascender + 32) >> 6);
        for (size_t i = 0; i < t.text.size();) {
            const char32_t c = NextCodePoint(t.text, i);
            // e.g. pen 100 (1.56 px): 100 & 63 = 36, phase 2, drawn at pixel 1 with a half-pixel
            // origin.
            const int phase = int((pen & 63) / 16);
            const Glyph* g = GlyphOf(c, phase);
            if (!g) continue;
            placed.push_back({g, int(pen >> 6), baseline});
            pen += g->advance;
        }
    }
    // Every outline first, then every fill over them.
    for (const Placed& p : placed) {
        const Mask& m = p.glyph->stroke;
        Blend(bgra, width, height, stride, p.x + m.left, p.y - m.top, m.width, m.rows, m.alpha, 0, 0, 0);
    }
    for (const Placed& p : placed) {
        const Mask& m = p.glyph->fill;
        Blend(bgra, width, height, stride, p.x + m.left, p.y - m.top, m.width, m.rows, m.alpha, 0xC0, 0xC0, 0xC0);
    }
    return true;
}

} // namespace corvid
