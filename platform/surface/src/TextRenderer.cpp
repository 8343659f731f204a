/*
 * Measures UTF-8 text and draws it as one-bit glyphs into 32-bit pixels, with fontconfig choosing
 * the fonts and FreeType rendering them. Measure and Draw follow the same path: take the shared
 * Renderer's lock, get the FontFamily for the face and height, decode the text, and fetch a cached
 * glyph for each code point. Because both use the same advances, a measured width matches the
 * pen's travel in Draw. Families, open faces and glyphs live as long as the Renderer and have no
 * lock of their own, so its lock must be held while they are used.
 */
#include "plat/TextRenderer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace plat {

// Bytes E2 82 AC give 2, then 0x82, then 0x20AC. A malformed sequence yields one U+FFFD and skips
// a single byte, so decoding picks up again at the next valid lead byte; C0 80 therefore gives two
// of them.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        char32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        bool ok = length > 0 && i + static_cast<size_t>(length) <= s.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            cp = cp << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last plane are not characters.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // The length is 1 to 4 whenever ok is still true, so the table index stays in range. C0 80
        // decodes to 0, below the 0x80 that two bytes must reach, and is refused.
        if (ok && (cp < kLeast[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(length);
    }
    return out;
}

namespace text {
namespace {

// Offsets are in pixels from the pen position on the baseline; top counts upwards. A space has an
// advance but no ink.
struct Glyph {
    int32_t left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> ink;  // rows x width, 1 where the glyph covers the pixel
};

// One family at one height: the fonts fontconfig sorts for it, each opened on first use.
class FontFamily {
public:
    FontFamily(FT_Library library, const FontSpec& spec) : library_(library), spec_(spec) {
        // The face is parsed as a fontconfig pattern, so a colon in it starts a property. If
        // parsing fails, the candidate list stays empty and LineMetrics returns false.
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(spec.face.c_str()));
        if (!pattern) return;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // The list comes in order of preference, and FcTrue drops fonts that add no characters to
        // those before them. Candidate 0 therefore supplies the line metrics and the others fill
        // gaps.
        FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        if (sorted) {
            for (int i = 0; i < sorted->nfont; ++i) {
                FcChar8* file = nullptr;
                int index = 0;
                FcCharSet* charset = nullptr;
                if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
                FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
                FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset);
                // The path and the charset are kept beyond the sorted set, which is destroyed
                // below, so the string is copied and the charset gets its own reference.
                candidates_.push_back({reinterpret_cast<const char*>(file), index, charset ? FcCharSetCopy(charset) : nullptr});
            }
            FcFontSetDestroy(sorted);
        }
        FcPatternDestroy(pattern);
    }
    ~FontFamily() {
        for (Candidate& c : candidates_) {
            if (c.face) FT_Done_Face(c.face);
            if (c.charset) FcCharSetDestroy(c.charset);
        }
    }
    FontFamily(const FontFamily&) = delete;
    FontFamily& operator=(const FontFamily&) = delete;

    // Ascent and descent in pixels of the family's first font (the line's metrics).
    bool LineMetrics(int32_t& ascent, int32_t& cellHeight) {
        FT_Face face = Open(0);
        if (!face) return false;
        // FreeType metrics are in 1/64 pixel and the descender is negative below the baseline.
        // Both round up: 810 gives 13 and -210 gives 4, for a cell of 17.
        ascent = static_cast<int32_t>((face->size->metrics.ascender + 63) >> 6);
        const int32_t descent = static_cast<int32_t>((-face->size->metrics.descender + 63) >> 6);
        cellHeight = ascent + descent;
        return true;
    }

    // Never returns null. A glyph that cannot be loaded is cached empty with a zero advance and is
    // not tried again. The pointer stays valid as the cache grows, because std::map does not move
    // its elements.
    const Glyph* GlyphOf(char32_t cp) {
        auto cached = glyphs_.find(cp);
        if (cached != glyphs_.end()) return &cached->second;
        Glyph glyph;
        FT_Face face = nullptr;
        FT_UInt index = 0;
        for (size_t i = 0; i < candidates_.size() && index == 0; ++i) {
            // The charset rules a font out without opening its file; a font with no charset is
            // opened and asked directly.
            if (candidates_[i].charset && !FcCharSetHasChar(candidates_[i].charset, cp)) continue;
            if ((face = Open(i))) index = FT_Get_Char_Index(face, cp);
        }
        if (index == 0) face = Open(0);  // the first font's missing-character glyph
        if (face && FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = static_cast<int32_t>(bitmap.width);
            glyph.rows = static_cast<int32_t>(bitmap.rows);
            // Rounds to the nearest whole pixel: 600 / 64 is 9.375 and becomes 9.
            glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
            glyph.ink.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows));
            for (int32_t r = 0; r < glyph.rows; ++r) {
                const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
                for (int32_t c = 0; c < glyph.width; ++c) {
                    // Mono rows hold eight pixels a byte, leftmost in the high bit: column 10 is
                    // byte 1, shifted right by 5. The ink is copied out because the next
                    // FT_Load_Glyph on this face reuses the slot.
                    const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (row[c >> 3] >> (7 - (c & 7))) & 1
                                                                             : row[c] >= 128;
                    glyph.ink[static_cast<size_t>(r * glyph.width + c)] = on ? 1 : 0;
                }
            }
        }
        return &glyphs_.emplace(cp, std::move(glyph)).first->second;
    }

private:
    struct Candidate {
        std::string file;
        int index = 0;
        FcCharSet* charset = nullptr;
        FT_Face face = nullptr;
        // Set when the font cannot be opened or sized, so that it is tried only once.
        bool failed = false;
    };

    FT_Face Open(size_t i) {
        if (i >= candidates_.size()) return nullptr;
        if (i > 0 && em_ == 0) Open(0);  // the first font sets the em
        Candidate& c = candidates_[i];
        if (c.face || c.failed) return c.face;
        if (FT_New_Face(library_, c.file.c_str(), c.index, &c.face) != 0) {
            c.face = nullptr;
            c.failed = true;
            return nullptr;
        }
        if (!SetHeight(c.face)) {
            FT_Done_Face(c.face);
            c.face = nullptr;
            c.failed = true;
        }
        return c.face;
    }

    // A positive height is the cell: the em is scaled so that the first font's ascent plus
    // descent fill it. The fonts that stand in for characters it lacks take the same em, so that
    // a text in another script (CJK) is as large as the first font's, whatever their own
    // ascent and descent.
    bool SetHeight(FT_Face face) {
        int32_t em = spec_.height < 0 ? -spec_.height : spec_.height;
        if (spec_.height > 0) {
            if (em_ == 0 && FT_IS_SCALABLE(face) && face->ascender - face->descender > 0)
                em_ = static_cast<int32_t>(static_cast<int64_t>(spec_.height) * face->units_per_EM /
                                           (face->ascender - face->descender));
            if (em_ > 0) em = em_;
        }
        return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max<int32_t>(em, 1))) == 0;
    }

    FT_Library library_;
    FontSpec spec_;
    int32_t em_ = 0;  // of the first font opened, in pixels
    std::vector<Candidate> candidates_;
    std::map<char32_t, Glyph> glyphs_;
};

class Renderer {
public:
    static Renderer& Shared() {
        static Renderer renderer;
        return renderer;
    }
    // Callers take this before Family and hold it until they have finished with the glyphs.
    std::mutex lock;

    // Creates the family on first request and keeps it, so the pointer lasts as long as the
    // Renderer. Null means that fontconfig or FreeType did not start.
    FontFamily* Family(const FontSpec& spec) {
        if (!library_) return nullptr;
        auto key = std::make_pair(spec.face, spec.height);
        auto it = families_.find(key);
        if (it == families_.end()) it = families_.emplace(key, std::make_unique<FontFamily>(library_, spec)).first;
        return it->second.get();
    }

private:
    Renderer() {
        if (FcInit() && FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~Renderer() {
        // The families' destructors call FT_Done_Face, which needs a live library, so they must go
        // before FT_Done_FreeType.
        families_.clear();
        if (library_) FT_Done_FreeType(library_);
    }
    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, int32_t>, std::unique_ptr<FontFamily>> families_;
};

}  // namespace

// Uses FcFontList because it returns only fonts that meet the pattern, whereas matching would
// offer the nearest font even when none supports the language.
bool HasFontForLanguage(const std::string& language) {
    if (!FcInit()) return false;
    // The pattern "fc-list :lang=<language>" lists by: the fonts whose languages include it.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>((":lang=" + language).c_str()));
    if (!pattern) return false;
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// The width is the sum of the advances, without kerning or line breaks. Empty text still has the
// cell's height; with no usable font the result is a default Size.
Size Measure(std::string_view utf8, const FontSpec& font) {
    Renderer& r = Renderer::Shared();
    std::lock_guard<std::mutex> guard(r.lock);
    FontFamily* family = r.Family(font);
    int32_t ascent = 0, cell = 0;
    if (!family || !family->LineMetrics(ascent, cell)) return {};
    Size size{0, cell};
    for (char32_t cp : DecodeUtf8(utf8)) size.width += family->GlyphOf(cp)->advance;
    return size;
}

void Draw(uint8_t* bgrx, int32_t pitch, int32_t width, int32_t height, int32_t x, int32_t y, std::string_view utf8,
          const FontSpec& font, ColorRef colour) {
    Renderer& r = Renderer::Shared();
    std::lock_guard<std::mutex> guard(r.lock);
    FontFamily* family = r.Family(font);
    int32_t ascent = 0, cell = 0;
    if (!family || !family->LineMetrics(ascent, cell)) return;
    const uint32_t pixel = PixelOf(colour);
    // y is the top of the cell, not the baseline: with y 10 and ascent 13 the baseline is 23, and
    // a glyph whose top is 9 starts at row 14.
    const int32_t baseline = y + ascent;
    int32_t penX = x;
    for (char32_t cp : DecodeUtf8(utf8)) {
        const Glyph& g = *family->GlyphOf(cp);
        const int32_t left = penX + g.left, top = baseline - g.top;
        for (int32_t row = 0; row < g.rows; ++row) {
            const int32_t py = top + row;
            if (py < 0 || py >= height) continue;
            auto* line = reinterpret_cast<uint32_t*>(bgrx + static_cast<ptrdiff_t>(py) * pitch);
            for (int32_t col = 0; col < g.width; ++col) {
                const int32_t px = left + col;
                // Covered pixels are overwritten without blending and the background is left
                // alone. Clipping works pixel by pixel, so a glyph partly outside the target still
                // shows its inner part.
                if (px >= 0 && px < width && g.ink[static_cast<size_t>(row * g.width + col)]) line[px] = pixel;
            }
        }
        // The pen moves on even when the glyph was clipped away, so text that starts left of the
        // target keeps its spacing.
        penX += g.advance;
    }
}

}  // namespace text
}  // namespace plat
