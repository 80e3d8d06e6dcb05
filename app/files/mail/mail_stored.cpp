/*
 * Turns a mail record into bytes and back. Channel hides whether the bytes go to a stream or to
 * the document-file record. Writing packs the fixed fields into an image in which a pointer is
 * only a 0 or 1 marker, then sends the owned lists and texts behind it. Reading decodes the image
 * first, because its counts and markers tell which parts follow, and takes those parts in the
 * order they were written. MailParamsSize repeats the writer's conditions to predict the length,
 * so the three must change together. An older layout has its own reader.
 */
#include "mail_stored.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "app_state.h"
#include "doc_file.h"
#include "mail_text.h"

namespace files {
namespace {

// Read buffers of the stored texts, in characters.
constexpr uint32_t kAddressTextRoom = 255;
constexpr uint32_t kStringRoom = 16383;
constexpr uint32_t kFirstTextRoom = 1022;
// A cut text's remainder is skipped through a buffer of this size on a
// stream.
constexpr uint32_t kStreamSkipRoom = 343;
// Lengths are stored in a u16, so a longer text is cut here: 70000 characters are written as
// 65535.
constexpr uint32_t kLongestText = 0xFFFF;
// One entry is its kind, four text markers, the state and six state bytes, each widened to a u32:
// 1 + 4 + 1 + 6 = 12 values, or 48 bytes.
constexpr uint32_t kEntryValues = 12;

// The stream, or the current document-file record when there is none.
class Channel {
public:
    explicit Channel(IStream* stream) : stream_(stream) {}

    // Zero bytes succeed without touching the pointer, which lets WriteText pass a null text. A
    // stream call that succeeds but stores fewer bytes also counts as failed, since the parts that
    // follow would sit at the wrong place.
    int Write(const void* bytes, uint32_t n) {
        if (n == 0) return 0;
        if (!stream_) return DocWriteBytes(bytes, n);
        ULONG written = 0;
        return FAILED(stream_->Write(bytes, n, &written)) || written != n ? kMailShortWrite : 0;
    }
    // The bytes are put in order by shifting, low byte first, so the stored form does not depend
    // on the machine: 0x0102 becomes 02 01.
    int WriteU16(uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        return Write(b, 2);
    }
    int WriteU32(uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        return Write(b, 4);
    }
    int Read(void* dest, uint32_t n) {
        if (n == 0) return 0;
        if (!stream_) return DocReadAll(dest, n);
        ULONG got = 0;
        return FAILED(stream_->Read(dest, n, &got)) || got != n ? kMailReadFailed : 0;
    }
    // The value is set even when the read failed, from whatever came in over the zeros, so callers
    // look at the status first.
    int ReadU16(uint16_t* v) {
        uint8_t b[2] = {};
        const int s = Read(b, 2);
        *v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return s;
    }
    int ReadU32(uint32_t* v) {
        uint8_t b[4] = {};
        const int s = Read(b, 4);
        *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
             static_cast<uint32_t>(b[3]) << 24;
        return s;
    }
    // Drops n bytes of a cut text.
    int Skip(uint32_t n) {
        // On a stream the remainder may be at most kStreamSkipRoom bytes, while a document record
        // is skipped in as many rounds as it takes. With a room of 255 a stream text may thus be
        // up to 255 + 343 = 598 long; 599 fails.
        if (stream_ && n > kStreamSkipRoom) return kMailSkipTooLong;
        uint8_t drop[kStreamSkipRoom];
        while (n > 0) {
            const uint32_t part = std::min<uint32_t>(n, sizeof drop);
            if (int s = Read(drop, part)) return s;
            n -= part;
        }
        return 0;
    }

private:
    IStream* stream_;
};

// ---- The fixed image ------------------------------------------------------

class ImageWriter {
public:
    // Appends at at_. The image has no field tags, a field is known only by its position, so the
    // calls in EncodeImage must add up to exactly kMailImageSize.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at_++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void U16(uint16_t v) {
        bytes_[at_++] = static_cast<uint8_t>(v);
        bytes_[at_++] = static_cast<uint8_t>(v >> 8);
    }
    void Bytes(const uint8_t* b, size_t n) {
        std::memcpy(bytes_ + at_, b, n);
        at_ += n;
    }
    // A pointer is stored as a marker only.
    void Marker(const void* p) { U32(p ? 1 : 0); }
    void List(const MailAddressList& l) {
        U32(l.present);
        U16(l.count);
        U16(l.current);
        Marker(l.entries);
    }
    const uint8_t* Data() const { return bytes_; }
    size_t Size() const { return at_; }

private:
    uint8_t bytes_[kMailImageSize] = {};
    size_t at_ = 0;
};

// The order here is the file format, and DecodeImage must read the same fields in the same order
// and width. The routing step is bytes 0 to 3, the recipients 4 to 15, the sender 16 to 27, so the
// next field starts at 28.
void EncodeImage(const MailMessage& m, ImageWriter* w) {
    w->U32(m.routingStep);
    w->List(m.recipients);
    w->List(m.sender);
    w->U32(m.reserved28);
    w->Marker(m.firstText);
    w->Marker(m.secondText);
    w->Marker(m.thirdText);
    w->U32(m.strings.present);
    w->U16(m.strings.count);
    w->U16(m.strings.reserved);
    w->Marker(m.strings.strings);
    w->U32(m.bodyFromClipboard);
    w->U32(m.attachmentsPresent);
    w->U16(m.attachmentCount);
    w->Bytes(m.reserved66, sizeof m.reserved66);
    w->Marker(m.attachmentPaths);
    w->Marker(m.attachmentTexts);
    w->Marker(m.attachmentNames);
    w->U32(m.routeFlag);
    w->U32(m.returnFlag);
    for (uint32_t v : m.reserved88) w->U32(v);
    w->List(m.furtherRecipients);
    w->U32(m.reserved108);
    w->U32(m.routingFinished);
    for (uint32_t v : m.carried116) w->U32(v);
    w->U32(m.dialogPrepared);
    for (uint32_t v : m.carried136) w->U32(v);
    w->U32(m.routeInProgress);
    w->Bytes(m.reserved148, sizeof m.reserved148);
}

// Which owned parts the stored image says follow it.
struct Markers {
    // Pointers cannot be restored from the image, so their markers are kept here, apart from the
    // message, until ReadAfterImage uses them to decide what to allocate.
    bool recipients = false, sender = false, further = false;
    bool firstText = false, strings = false;
    bool paths = false, texts = false, names = false;
};

class ImageReader {
public:
    explicit ImageReader(const uint8_t* bytes) : bytes_(bytes) {}
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[at_++]) << (8 * i);
        return v;
    }
    uint16_t U16() {
        const uint16_t v = static_cast<uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    void Bytes(uint8_t* out, size_t n) {
        std::memcpy(out, bytes_ + at_, n);
        at_ += n;
    }
    bool Marker() { return U32() != 0; }
    // Returns the marker of the entries and leaves the pointer null, so the list owns nothing
    // until ReadList allocates.
    bool List(MailAddressList* l) {
        l->present = U32();
        l->count = U16();
        l->current = U16();
        l->entries = nullptr;
        return Marker();
    }

private:
    const uint8_t* bytes_;
    size_t at_ = 0;
};

Markers DecodeImage(const uint8_t* bytes, MailMessage* m) {
    ImageReader r(bytes);
    Markers k;
    m->routingStep = r.U32();
    k.recipients = r.List(&m->recipients);
    k.sender = r.List(&m->sender);
    m->reserved28 = r.U32();
    k.firstText = r.Marker();
    r.Marker();  // the second and third texts are not stored
    r.Marker();
    m->strings.present = r.U32();
    m->strings.count = r.U16();
    m->strings.reserved = r.U16();
    k.strings = r.Marker();
    m->bodyFromClipboard = r.U32();
    m->attachmentsPresent = r.U32();
    m->attachmentCount = r.U16();
    r.Bytes(m->reserved66, sizeof m->reserved66);
    k.paths = r.Marker();
    k.texts = r.Marker();
    k.names = r.Marker();
    m->routeFlag = r.U32();
    m->returnFlag = r.U32();
    for (uint32_t& v : m->reserved88) v = r.U32();
    k.further = r.List(&m->furtherRecipients);
    m->reserved108 = r.U32();
    m->routingFinished = r.U32();
    for (uint32_t& v : m->carried116) v = r.U32();
    m->dialogPrepared = r.U32();
    for (uint32_t& v : m->carried136) v = r.U32();
    m->routeInProgress = r.U32();
    r.Bytes(m->reserved148, sizeof m->reserved148);
    return k;
}

// ---- What follows the image ---------------------------------------------------

bool ListWritten(const MailAddressList& l) { return l.present && l.count && l.entries; }
// A count alone does not bring a part into the file: present flag, count and pointer must all be
// set. Writer and size calculation share these tests, and the readers make the same test with the
// stored marker in place of the pointer.
bool StringsWritten(const MailStringList& l) { return l.present && l.count && l.strings; }
bool AttachmentsWritten(const MailMessage& m) { return m.attachmentsPresent && m.attachmentCount; }

uint32_t StoredLength(const char* text) {
    return text ? std::min<uint32_t>(static_cast<uint32_t>(std::strlen(text)), kLongestText) : 0;
}

// The text abc is stored as 03 00 61 62 63, without an ending null. A null text becomes 00 00,
// which keeps its place in an array.
int WriteText(Channel* c, const char* text) {
    const uint32_t n = StoredLength(text);
    if (int s = c->WriteU16(static_cast<uint16_t>(n))) return s;
    return c->Write(text, n);
}

// The fixed parts of all entries come first, then their texts. The markers must match the pointer
// test below, since the reader takes a text for each marker that is set. An empty text that is not
// null therefore still gets its two length bytes.
int WriteList(Channel* c, const MailAddressList& l) {
    if (!ListWritten(l)) return 0;
    for (uint16_t i = 0; i < l.count; ++i) {
        const MailAddress& a = l.entries[i];
        const uint32_t values[kEntryValues] = {a.kind,          a.displayName ? 1u : 0u, a.address ? 1u : 0u,
                                               a.thirdText ? 1u : 0u, a.dateText ? 1u : 0u, a.state,
                                               a.stateBytes[0], a.stateBytes[1], a.stateBytes[2],
                                               a.stateBytes[3], a.stateBytes[4], a.stateBytes[5]};
        for (uint32_t v : values)
            if (int s = c->WriteU32(v)) return s;
    }
    for (uint16_t i = 0; i < l.count; ++i) {
        const MailAddress& a = l.entries[i];
        for (const char* text : {a.displayName, a.address, a.thirdText, a.dateText})
            if (text)
                if (int s = WriteText(c, text)) return s;
    }
    return 0;
}

// Mirrors WriteList: an entry with two texts of 5 and 10 characters counts 48 + 7 + 12 = 67 bytes.
uint32_t ListSize(const MailAddressList& l) {
    if (!ListWritten(l)) return 0;
    uint32_t n = 0;
    for (uint16_t i = 0; i < l.count; ++i) {
        const MailAddress& a = l.entries[i];
        n += kEntryValues * 4;
        for (const char* text : {a.displayName, a.address, a.thirdText, a.dateText})
            if (text) n += 2 + StoredLength(text);
    }
    return n;
}

// A text into a new string of at most `room` characters (at least
// `minSize` bytes); the rest of a longer one is skipped.
int ReadText(Channel* c, uint32_t room, size_t minSize, char** out) {
    uint16_t n = 0;
    if (int s = c->ReadU16(&n)) return s;
    // A stored length of 300 with a room of 255 keeps 255 characters and skips 45. The block has
    // at least kept + 1 zeroed bytes, so the text is terminated without a further step.
    const uint32_t kept = std::min<uint32_t>(n, room);
    *out = static_cast<char*>(app::MemAllocZeroed(std::max<size_t>(kept + 1, minSize)));
    if (!*out) return kMailNoMemory;
    if (int s = c->Read(*out, kept)) return s;
    // The remainder must be consumed although it is dropped, or the next length would be read from
    // the middle of this text.
    return c->Skip(n - kept);
}

// The zeroed block gives each entry null text pointers, so entries not reached by a failed read
// hold no stray addresses.
int NewEntries(MailAddressList* l) {
    l->entries = static_cast<MailAddress*>(app::MemAllocZeroed(sizeof(MailAddress) * l->count));
    return l->entries ? 0 : kMailNoMemory;
}

int ReadList(Channel* c, MailAddressList* l, bool marker) {
    if (!(l->present && l->count && marker)) return 0;
    if (int s = NewEntries(l)) return s;
    // Per entry: which of its four texts follow.
    std::vector<std::array<bool, 4>> follows(l->count);
    for (uint16_t i = 0; i < l->count; ++i) {
        uint32_t v[kEntryValues] = {};
        for (uint32_t& value : v)
            if (int s = c->ReadU32(&value)) return s;
        MailAddress& a = l->entries[i];
        a.kind = v[0];
        for (int t = 0; t < 4; ++t) follows[i][t] = v[1 + t] != 0;
        a.state = static_cast<uint16_t>(v[5]);
        for (int b = 0; b < 6; ++b) a.stateBytes[b] = static_cast<uint8_t>(v[6 + b]);
    }
    for (uint16_t i = 0; i < l->count; ++i) {
        MailAddress& a = l->entries[i];
        char** texts[] = {&a.displayName, &a.address, &a.thirdText, &a.dateText};
        for (int t = 0; t < 4; ++t) {
            if (!follows[i][t]) continue;
            // The date text gets a block of at least kMailDateTextSize bytes however short it is;
            // the other three get just what they need.
            const size_t minSize = t == 3 ? kMailDateTextSize : 0;
            if (int s = ReadText(c, kAddressTextRoom, minSize, texts[t])) return s;
        }
    }
    return 0;
}

// The zeroed pointer array is handed to *out before any text is read, so after a failure the owner
// finds the texts read so far and null for the rest.
int ReadStringArray(Channel* c, char*** out, uint16_t count, uint32_t room) {
    *out = static_cast<char**>(app::MemAllocZeroed(sizeof(char*) * count));
    if (!*out) return kMailNoMemory;
    for (uint16_t i = 0; i < count; ++i)
        if (int s = ReadText(c, room, 0, &(*out)[i])) return s;
    return 0;
}

// Passes the status through and shows the low-memory message on the way. Only the public readers
// call it, so a failure deep in a list is reported once.
int Failed(int status) {
    if (status == kMailNoMemory) MailReportNoMemory();
    return status;
}

// The record's parts are read only as far as the owner can free them:
// counts of arrays not read are cleared.
void ClearUnreadCounts(MailMessage* m) {
    // An allocated array keeps its count even when its reading failed partway, because its unread
    // slots are null. The attachment arrays share one count, which is cleared only when none of
    // them exists.
    for (MailAddressList* l : {&m->recipients, &m->sender, &m->furtherRecipients})
        if (!l->entries) l->count = 0;
    if (!m->strings.strings) m->strings.count = 0;
    if (!m->attachmentPaths && !m->attachmentTexts && !m->attachmentNames) m->attachmentCount = 0;
}

// The order repeats MailParamsWrite. No part carries a tag, so a part taken out of turn would
// shift all that follow. The first failure ends the reading and leaves the earlier parts in the
// message.
int ReadAfterImage(Channel* c, MailMessage* m, const Markers& k) {
    if (int s = ReadList(c, &m->recipients, k.recipients)) return s;
    if (int s = ReadList(c, &m->sender, k.sender)) return s;
    if (m->strings.present && m->strings.count && k.strings)
        if (int s = ReadStringArray(c, &m->strings.strings, m->strings.count, kStringRoom)) return s;
    if (int s = ReadList(c, &m->furtherRecipients, k.further)) return s;
    if (k.firstText)
        if (int s = ReadText(c, kFirstTextRoom, 0, &m->firstText)) return s;
    if (AttachmentsWritten(*m)) {
        const struct {
            bool marker;
            char*** array;
        } arrays[] = {{k.paths, &m->attachmentPaths}, {k.texts, &m->attachmentTexts}, {k.names, &m->attachmentNames}};
        for (const auto& a : arrays)
            if (a.marker)
                if (int s = ReadStringArray(c, a.array, m->attachmentCount, kAddressTextRoom)) return s;
    }
    return 0;
}

}  // namespace

MailMessage* MailNewMessage() { return new (std::nothrow) MailMessage(); }

// The 4 is the leading size field: a null message takes 4 bytes, one without lists, texts or
// attachments 4 + 196 = 200.
uint32_t MailParamsSize(const MailMessage* m) {
    if (!m) return 4;
    uint32_t n = 4 + kMailImageSize;
    n += ListSize(m->recipients) + ListSize(m->sender) + ListSize(m->furtherRecipients);
    if (StringsWritten(m->strings))
        for (uint16_t i = 0; i < m->strings.count; ++i) n += 2 + StoredLength(m->strings.strings[i]);
    if (m->firstText) n += 2 + StoredLength(m->firstText);
    if (AttachmentsWritten(*m))
        for (char* const* array : {m->attachmentPaths, m->attachmentTexts, m->attachmentNames})
            for (uint16_t i = 0; array && i < m->attachmentCount; ++i) n += 2 + StoredLength(array[i]);
    return n;
}

// Writing stops at the first error and leaves what was already sent in place, so after a nonzero
// status the output is incomplete.
int MailParamsWrite(const MailMessage* m, IStream* stream) {
    Channel c(stream);
    if (!m) return c.WriteU32(0);
    if (int s = c.WriteU32(kMailImageSize)) return s;
    ImageWriter image;
    EncodeImage(*m, &image);
    if (int s = c.Write(image.Data(), static_cast<uint32_t>(image.Size()))) return s;
    if (int s = WriteList(&c, m->recipients)) return s;
    if (int s = WriteList(&c, m->sender)) return s;
    if (StringsWritten(m->strings))
        for (uint16_t i = 0; i < m->strings.count; ++i)
            if (int s = WriteText(&c, m->strings.strings[i])) return s;
    if (int s = WriteList(&c, m->furtherRecipients)) return s;
    if (m->firstText)
        if (int s = WriteText(&c, m->firstText)) return s;
    if (AttachmentsWritten(*m))
        for (char* const* array : {m->attachmentPaths, m->attachmentTexts, m->attachmentNames})
            for (uint16_t i = 0; array && i < m->attachmentCount; ++i)
                if (int s = WriteText(&c, array[i])) return s;
    return 0;
}

// A record that exists is handed to *out before its parts are read, so the caller owns it even
// when the status is not 0.
int MailParamsRead(MailMessage** out, IStream* stream) {
    *out = nullptr;
    Channel c(stream);
    uint32_t size = 0;
    if (int s = c.ReadU32(&size)) return s;
    if (size == 0) return 0;
    // Only the image this program writes can be taken apart field by field.
    if (size != kMailImageSize) return kMailReadFailed;
    uint8_t image[kMailImageSize];
    if (int s = c.Read(image, sizeof image)) return s;
    MailMessage* m = MailNewMessage();
    if (!m) return Failed(kMailNoMemory);
    *out = m;
    const Markers k = DecodeImage(image, m);
    const int s = ReadAfterImage(&c, m, k);
    ClearUnreadCounts(m);
    return Failed(s);
}

// This form has no image: a u32 tells whether a record exists, then come 68 bytes of headers,
// markers and u16 flags, then the texts. The fixed values go into locals first, because the texts
// behind them depend on their counts and markers.
int MailParamsReadOld(MailMessage** out) {
    *out = nullptr;
    Channel c(nullptr);
    uint32_t exists = 0;
    if (int s = c.ReadU32(&exists)) return s;
    if (exists == 0) return 0;
    MailMessage* m = MailNewMessage();
    if (!m) return Failed(kMailNoMemory);
    *out = m;
    struct Header {
        uint16_t present = 0, count = 0;
        uint32_t marker = 0;
    } recipients, dropped, strings;
    uint32_t firstMarker = 0, pathMarker = 0, textMarker = 0, nameMarker = 0;
    uint16_t clipboard = 0, attachments = 0, attachmentCount = 0;
    uint16_t flags[11] = {};
    // From here on each read runs only while s is 0, so the first error is kept and nothing
    // further is consumed.
    int s = 0;
    for (Header* h : {&recipients, &dropped}) {
        if (s == 0) s = c.ReadU16(&h->present);
        if (s == 0) s = c.ReadU16(&h->count);
        if (s == 0) s = c.ReadU32(&h->marker);
    }
    if (s == 0) s = c.ReadU32(&firstMarker);
    if (s == 0) s = c.ReadU16(&strings.present);
    if (s == 0) s = c.ReadU16(&strings.count);
    if (s == 0) s = c.ReadU32(&strings.marker);
    for (uint16_t* v : {&clipboard, &attachments, &attachmentCount})
        if (s == 0) s = c.ReadU16(v);
    for (uint32_t* v : {&pathMarker, &textMarker, &nameMarker})
        if (s == 0) s = c.ReadU32(v);
    // Route flag, return flag and the fields at 88, 116 to 140 and 144.
    for (uint16_t& v : flags)
        if (s == 0) s = c.ReadU16(&v);
    if (s) return s;
    m->bodyFromClipboard = clipboard;
    m->routeFlag = flags[0];
    m->returnFlag = flags[1];
    m->reserved88[0] = flags[2];
    for (int i = 0; i < 4; ++i) m->carried116[i] = flags[3 + i];
    m->dialogPrepared = flags[7];
    m->carried136[0] = flags[8];
    m->carried136[1] = flags[9];
    m->routeInProgress = flags[10];

    m->recipients.present = recipients.present;
    m->recipients.count = recipients.count;
    if (recipients.present && recipients.count && recipients.marker) {
        s = NewEntries(&m->recipients);
        for (uint16_t i = 0; s == 0 && i < recipients.count; ++i) {
            m->recipients.entries[i].kind = 1;
            s = ReadText(&c, kAddressTextRoom, 0, &m->recipients.entries[i].address);
        }
    }
    if (s == 0 && dropped.present && dropped.count && dropped.marker) {
        // The second list has no place in the record, but its texts must be read to reach the
        // strings behind it. Each is freed at once, also after a failed read, since ReadText may
        // have allocated it already.
        for (uint16_t i = 0; s == 0 && i < dropped.count; ++i) {
            char* text = nullptr;
            s = ReadText(&c, kAddressTextRoom, 0, &text);
            app::MemFree(text);
        }
    }
    m->strings.present = strings.present;
    m->strings.count = strings.count;
    if (s == 0 && strings.present && strings.count && strings.marker)
        s = ReadStringArray(&c, &m->strings.strings, strings.count, kStringRoom);
    if (s == 0 && firstMarker) s = ReadText(&c, kFirstTextRoom, 0, &m->firstText);
    m->attachmentsPresent = attachments;
    m->attachmentCount = attachmentCount;
    if (s == 0 && attachments && attachmentCount && pathMarker)
        s = ReadStringArray(&c, &m->attachmentPaths, attachmentCount, kAddressTextRoom);
    ClearUnreadCounts(m);
    return Failed(s);
}

// The owned parts go first, while the record still points to them; delete then matches the new in
// MailNewMessage.
void MailDeleteMessage(MailMessage* m) {
    MailFreeMessage(m);
    delete m;
}

}  // namespace files
