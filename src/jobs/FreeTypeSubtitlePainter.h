// Subtitles drawn with FreeType: each glyph's outline is widened by FreeType's
// stroker (a 2.5-pixel pen centred on the outline) and painted black, then the
// glyphs are filled light grey over all strokes, anti-aliased. The font is found
// through fontconfig: "Noto Sans Mono CJK JP" (standing in for "MS Gothic"), else
// the system's monospace font.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jobs/SubtitlePainter.h"

namespace corvid {

class CFreeTypeSubtitlePainter : public ISubtitlePainter {
public:
    explicit CFreeTypeSubtitlePainter(const std::string& family = "Noto Sans Mono CJK JP");
    ~CFreeTypeSubtitlePainter() override;
    CFreeTypeSubtitlePainter(const CFreeTypeSubtitlePainter&) = delete;
    CFreeTypeSubtitlePainter& operator=(const CFreeTypeSubtitlePainter&) = delete;

    bool Ready() const;
    // The font file in use ("" without a font).
    const std::string& FontFile() const { return fontFile_; }

    bool Paint(uint8_t* bgra, int width, int height, int stride, const SubtitleLines& lines) override;

private:
    struct Face;
    // A coverage mask placed relative to the pen position.
    struct Mask {
        int left = 0, top = 0, width = 0, rows = 0;
        std::vector<uint8_t> alpha;
    };
    struct Glyph {
        Mask stroke, fill;
        long advance = 0; // 26.6 pixels
    };
    const Glyph* GlyphOf(char32_t c, int phase);

    std::unique_ptr<Face> face_;
    std::string fontFile_;
    float emSize_ = 0;
    std::map<uint64_t, Glyph> cache_;
};

} // namespace corvid
