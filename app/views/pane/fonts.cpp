/*
 * Turns font parts into GDI fonts by way of two process-wide tables. The face table maps the index
 * in a font part to a name, character set and pitch, and is filled by enumerating the screen's
 * families. FontCreateForPart builds a LOGFONT from the part and hands it to FontCacheGet, which
 * returns an existing handle or creates one, counting its uses. Each handle obtained is owed one
 * FontRelease. FontMatchFace maps a face stored in a document to an index, so the face table must
 * be filled before it is called.
 */
#include "pane/fonts.h"

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app_state.h"
#include "platform/win_profile.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"

namespace views {

namespace {

constexpr int kStringDefaultFace = 8200;
constexpr int32_t kMinLogicalHeight = 80;   // 4 points in twips
constexpr int32_t kMinDeviceHeight = 4;

struct FaceEntry {
    char name[kFaceNameSize] = {};
    uint8_t charset = 0;
    uint8_t pitchAndFamily = 0;
};

// A null handle marks an empty entry. A handle with zero uses is kept for the next request of the
// same font and may be reclaimed at any time.
struct CacheEntry {
    LOGFONTA font{};
    HFONT handle = nullptr;
    uint16_t uses = 0;
    uint64_t lastUse = 0;   // the cache's clock: larger is more recent
};

std::mutex& ReleaseLock() {
    static std::mutex lock;
    return lock;
}

// Font parts store positions in this vector, so entries are only appended; reordering or removing
// one would change the face of existing parts.
std::vector<FaceEntry>& Faces() {
    static std::vector<FaceEntry> faces;
    return faces;
}

std::vector<CacheEntry>& Cache() {
    static std::vector<CacheEntry> cache(kFontCacheSize);
    return cache;
}

uint64_t& Clock() {
    static uint64_t clock = 0;
    return clock;
}

// Returns a reference to the stored pointer, so that the setter can assign through the call.
void (*&CacheFullReporter())() {
    static void (*report)() = nullptr;
    return report;
}

// The numeric part of a LOGFONT (everything before the face name).
constexpr size_t kLogFontNumeric = offsetof(LOGFONTA, lfFaceName);

// The name is compared only up to its terminator, so stray bytes behind it do not matter. Case
// does matter here, unlike in FontFindFace.
bool SameFont(const LOGFONTA& a, const LOGFONTA& b) {
    return std::memcmp(&a, &b, kLogFontNumeric) == 0 &&
           std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

void DeleteEntry(CacheEntry& e) {
    if (e.handle) DeleteObject(e.handle);
    e = CacheEntry{};
}

// The entry a new font goes into: the first empty one, else the unused one
// used longest ago; with every entry in use the cache grows.
CacheEntry& FreeEntry() {
    std::vector<CacheEntry>& cache = Cache();
    for (CacheEntry& e : cache)
        if (!e.handle) return e;
    CacheEntry* oldest = nullptr;
    for (CacheEntry& e : cache)
        if (e.uses == 0 && (!oldest || e.lastUse < oldest->lastUse)) oldest = &e;
    if (oldest) {
        DeleteEntry(*oldest);
        return *oldest;
    }
    // Every font is selected somewhere: deleting one would leave a DC with a
    // dead font, so the cache holds one more.
    if (CacheFullReporter()) CacheFullReporter()();
    // Growing may move the entries, so no reference to one taken earlier may be used after this.
    cache.emplace_back();
    return cache.back();
}

// When GDI refuses a font, the unused cached ones are deleted to free resources and the creation
// is tried again. Entries are emptied in place and not erased, so the reference FontCacheGet holds
// stays valid.
HFONT CreateWithRetry(const LOGFONTA& font) {
    HFONT made = CreateFontIndirectA(&font);
    if (made) return made;
    for (CacheEntry& e : Cache())
        if (e.handle && e.uses == 0) DeleteEntry(e);
    made = CreateFontIndirectA(&font);
    if (made) return made;
    for (CacheEntry& e : Cache()) DeleteEntry(e);
    return nullptr;
}

}  // namespace

// ---- The face table ----------------------------------------------------------------------

bool FontAddFace(const char* name, uint8_t charset, uint8_t pitchAndFamily) {
    if (!name || !*name) return false;
    try {
        FaceEntry e;
        // Copies at most 31 characters; the zero-filled array supplies the terminator. Duplicates
        // are not checked here, but in FontEnumProc.
        std::strncpy(e.name, name, kFaceNameSize - 1);
        e.charset = charset;
        e.pitchAndFamily = pitchAndFamily;
        Faces().push_back(e);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int CALLBACK FontEnumProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD fontType, LPARAM data) {
    if (data & 0xFFFF) return static_cast<int>(data - 1);
    // Returning 1 continues the enumeration, so a skipped font does not end it.
    if (!font || (fontType & RASTER_FONTTYPE)) return 1;
    if (FontFindFace(font->lfFaceName) >= 0) return 1;
    return FontAddFace(font->lfFaceName, font->lfCharSet, font->lfPitchAndFamily) ? 1 : 0;
}

int FontBuildFaceTable() {
    // An empty table counts as not yet built, so a call that found no faces is followed by another
    // attempt next time.
    if (!Faces().empty()) return FontFaceCount();
    HDC dc = GetDC(nullptr);
    if (dc) {
        EnumFontFamiliesA(dc, nullptr, &FontEnumProc, 0);
        ReleaseDC(nullptr, dc);
    }
    return FontFaceCount();
}

int FontFaceCount() { return static_cast<int>(Faces().size()); }

int FontFindFace(const char* name) {
    if (!name) return -1;
    const std::vector<FaceEntry>& faces = Faces();
    for (size_t i = 0; i < faces.size(); ++i)
        if (strcasecmp(faces[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

const char* FontFaceName(int index) {
    return index >= 0 && index < FontFaceCount() ? Faces()[static_cast<size_t>(index)].name : nullptr;
}

// The 0 returned outside the table is also the ANSI character set, so callers that must tell them
// apart check the index first.
uint8_t FontFaceCharset(int index) {
    return index >= 0 && index < FontFaceCount() ? Faces()[static_cast<size_t>(index)].charset : 0;
}

uint8_t FontFacePitchAndFamily(int index) {
    return index >= 0 && index < FontFaceCount() ? Faces()[static_cast<size_t>(index)].pitchAndFamily : 0;
}

int FontFindByCharset(int key, int mode) {
    const std::vector<FaceEntry>& faces = Faces();
    if (mode == 1) {
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i].pitchAndFamily == key) return static_cast<int>(i);
        // Compares the family bits with the whole key, so this pass can match only a key whose low
        // four bits are clear: 0x20 finds a face of 0x22, but a key of 0x22 does not find 0x20.
        for (size_t i = 0; i < faces.size(); ++i)
            if ((faces[i].pitchAndFamily & 0xF0) == key) return static_cast<int>(i);
        return -1;
    }
    // These are the Greek, Cyrillic and Central European sets. The first ANSI face is only
    // remembered while the search goes on, so an exact match further down still wins.
    const bool standIn = mode == 161 || mode == 204 || mode == 238;
    int firstAnsi = -1;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].pitchAndFamily != key) continue;
        if (faces[i].charset == mode) return static_cast<int>(i);
        if (standIn && firstAnsi < 0 && faces[i].charset == 0) firstAnsi = static_cast<int>(i);
    }
    return firstAnsi;
}

unsigned FontSystemCodePage() {
    char text[16] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text) <= 0) return 1252;
    const unsigned cp = static_cast<unsigned>(std::strtoul(text, nullptr, 10));
    // Locales without an ANSI code page report 0, which is treated like a failed query.
    return cp ? cp : 1252;
}

int FontAddCharsetSuffix(char* face, int charset, unsigned codePage) {
    if (charset != 0) return charset;
    const char* suffix = nullptr;
    int result = 0;
    switch (codePage) {
        case 1250: suffix = " CE", result = 238; break;
        case 1251: suffix = " Cyr", result = 204; break;
        case 1253: suffix = " Greek", result = 161; break;
        default: return 0;
    }
    if (face) {
        const size_t used = strnlen(face, kFaceNameSize - 1);
        // Appends only what fits into 32 bytes: after a 29-character name, " Cyr" is cut to " C".
        // A null face still yields the character set.
        std::strncat(face, suffix, kFaceNameSize - 1 - used);
    }
    return result;
}

int FontDefaultFace() {
    char face[80] = {};
    if (LoadStringA(app::App().resources, kStringDefaultFace, face, sizeof face) > 0) {
        const int i = FontFindFace(face);
        if (i >= 0) return i;
    }
    const int arial = FontFindFace("Arial");
    // With an empty table even 0 is not a valid index, and FontFaceName then returns null.
    return arial >= 0 ? arial : 0;
}

namespace {

// The language strings naming the faces tried, in order, for a family when
// a stored face is missing: swiss, roman and modern.
struct FamilyFaces {
    int family;
    int strings[3];
};
constexpr FamilyFaces kFamilyFaces[] = {
    {0x20, {8200, 8201, 8202}},
    {0x10, {8210, 8211, 8212}},
    {0x30, {8214, 8215, 8216}},
};

int FontFindFamilySubstitute(int pitchAndFamily) {
    for (const FamilyFaces& f : kFamilyFaces) {
        if (f.family != (pitchAndFamily & 0xF0)) continue;
        for (int id : f.strings) {
            char name[81] = {};
            // A string missing from the resources only skips that candidate; the next one is still
            // tried.
            if (LoadStringA(app::App().resources, static_cast<UINT>(id), name, sizeof name) <= 0) continue;
            const int i = FontFindFace(name);
            if (i >= 0) return i;
        }
    }
    return -1;
}

}  // namespace

int FontMatchFace(const char* face, int charset, int pitchAndFamily) {
    if (face && *face) {
        int i = FontFindFace(face);
        if (i >= 0) return i;
        // The suffix goes onto a copy, as the caller's name is constant. It is added only for
        // charset 0; with another charset the second lookup repeats the same name and finds
        // nothing.
        char suffixed[kFaceNameSize] = {};
        std::strncpy(suffixed, face, kFaceNameSize - 1);
        if (FontAddCharsetSuffix(suffixed, charset, FontSystemCodePage()) != 0) {
            i = FontFindFace(suffixed);
            if (i >= 0) return i;
        }
    }
    // A charset of 1, DEFAULT_CHARSET, selects mode 1 and so already accepts any character set.
    int i = FontFindByCharset(pitchAndFamily, charset);
    if (i < 0) i = FontFindFamilySubstitute(pitchAndFamily);
    if (i < 0) i = FontFindByCharset(pitchAndFamily, 1);
    return i >= 0 ? i : FontDefaultFace();
}

std::vector<std::string> FontFaceNames() {
    FontBuildFaceTable();
    std::vector<std::string> names;
    for (const FaceEntry& e : Faces()) names.emplace_back(e.name);
    return names;
}

// ---- Fonts of object font parts ----------------------------------------------------------

void FontPartToLogFont(const ObjFontPart& part, LOGFONTA* out, uint32_t scale) {
    *out = LOGFONTA{};
    const int64_t size = part.height;
    // A negative height asks GDI for character height, not cell height. Size 240 gives -240 at
    // scale 16, and -(3840 + 16) / 32 = -120 at scale 32. The 64-bit arithmetic keeps the product
    // from overflowing and the sign from being lost to the unsigned scale.
    out->lfHeight = static_cast<LONG>(scale && scale != 16 ? -(size * 16 + scale / 2) / static_cast<int64_t>(scale) : -size);
    // The four bits count hundreds: 0x200 gives 400 and 0x380 gives 700.
    out->lfWeight = ((part.style >> 7) & 0xF) * 100;
    out->lfItalic = (part.style & 0x2) ? 1 : 0;
    out->lfUnderline = (part.style & 0x4) ? 1 : 0;
    out->lfStrikeOut = (part.style & 0x8) ? 1 : 0;
    out->lfQuality = 1;
    // Must precede the range check, which would otherwise turn 0xFFFF into the default face.
    if (part.face == kNoFace) return;
    int face = part.face;
    if (face >= FontFaceCount()) face = FontDefaultFace();
    if (const char* name = FontFaceName(face)) {
        out->lfCharSet = FontFaceCharset(face);
        out->lfPitchAndFamily = FontFacePitchAndFamily(face);
        std::memcpy(out->lfFaceName, name, strnlen(name, LF_FACESIZE - 1));
    }
}

HFONT FontCreateForPart(const ObjFontPart& part, bool logical, HDC dc, uint32_t scale) {
    LOGFONTA lf;
    FontPartToLogFont(part, &lf, scale);
    if (logical) {
        if (std::labs(lf.lfHeight) < kMinLogicalHeight) lf.lfHeight = -kMinLogicalHeight;
    } else {
        if (dc) {
            // Converts two points and subtracts, so the DC's origin cancels out and only the
            // extent remains.
            POINT p[2] = {{0, 0}, {lf.lfWidth, lf.lfHeight}};
            LPtoDP(dc, p, 2);
            lf.lfWidth = p[1].x - p[0].x;
            lf.lfHeight = p[1].y - p[0].y;
        }
        if (std::labs(lf.lfHeight) < kMinDeviceHeight) lf.lfHeight = -kMinDeviceHeight;
    }
    return FontCacheGet(lf);
}

// ---- The cache ---------------------------------------------------------------------------

HFONT FontCacheGet(const LOGFONTA& font) {
    // Every request advances the clock, hits included, so the entry with the smallest lastUse is
    // the one unused for longest.
    const uint64_t now = ++Clock();
    for (CacheEntry& e : Cache())
        if (e.handle && SameFont(e.font, font)) {
            ++e.uses;
            e.lastUse = now;
            return e.handle;
        }
    CacheEntry& e = FreeEntry();
    HFONT made = CreateWithRetry(font);
    e.font = font;
    e.handle = made;
    // After a failure the handle is null, so the entry counts as empty and is offered again.
    e.uses = made ? 1 : 0;
    e.lastUse = now;
    return made;
}

// At zero uses the handle stays alive, so selecting the same font again costs no creation. The
// count does not go below zero.
void FontRelease(HFONT font) {
    if (!font) return;
    for (CacheEntry& e : Cache())
        if (e.handle == font) {
            if (e.uses) --e.uses;
            return;
        }
    DeleteObject(font);
}

// Use counts are ignored, so the fonts must be out of every DC beforehand. Face indices lose their
// meaning too, until the table is built again. The final resize drops entries added beyond the
// first 16.
void FontFreeAll() {
    std::lock_guard<std::mutex> lock(ReleaseLock());
    Faces().clear();
    Faces().shrink_to_fit();
    for (CacheEntry& e : Cache()) DeleteEntry(e);
    Cache().resize(kFontCacheSize);
}

int FontCacheEntries() {
    int n = 0;
    for (const CacheEntry& e : Cache())
        if (e.handle) ++n;
    return n;
}

int FontCacheUseCount(HFONT font) {
    // Empty entries hold a null handle, so without the test a null font would match one of them.
    for (const CacheEntry& e : Cache())
        if (font && e.handle == font) return e.uses;
    return -1;
}

void FontSetCacheFullReporter(void (*report)()) { CacheFullReporter() = report; }

// The value 3840 fills the last four places; the search returns the first of them, 6.
int LineWidthIndex(int32_t width) {
    for (int i = 0; i < 10; ++i)
        if (kLineWidths[i] == width) return i;
    return -1;
}

}  // namespace views
