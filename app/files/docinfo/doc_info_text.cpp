/*
 * Turns a DocInfoRecord into one text and takes such a text apart again. Parsing runs from the
 * end: TakeLast cuts the last value off a private copy of the text and the other Take helpers
 * build on it, so DocInfoParseText asks for values in the reverse of the order in which
 * DocInfoBuildText joins them. Older texts carry routing lines after the number of saves, and
 * TakeOldRouting has to remove those first. One value taken too many or too few shifts all that
 * follow. After a failure the record keeps what was filled in so far.
 */
#include "doc_info_text.h"

#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "doc_minutes.h"
#include "mail_text.h"
#include "message_box.h"
#include "vlmrexpr.h"

namespace files {
namespace {

constexpr char kSeparator[] = "\n\n";
constexpr int kTimeWithSeconds = 2;
constexpr int kForceFourDigitYear = 1;
constexpr int kOldSecondTextString = 9;
constexpr int kTextEndsEarly = -1;
constexpr int kNoMemory = 1;

// Replaces one character for one, so the length stays: a LF LF b becomes a, two blanks, b.
std::string Flat(const app::AStringHolder& holder) {
    std::string text = holder.Text();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

std::string DateText(uint32_t minutes) {
    char buffer[64] = {};
    int error = 0;
    datetoa(static_cast<uint32_t>(MinutesToDay(minutes)), sizeof buffer, buffer, &error, kForceFourDigitYear);
    return buffer;
}

std::string TimeText(uint32_t minutes) {
    char buffer[64] = {};
    int error = 0;
    // MinutesToTime gives whole minutes, so the seconds asked for here are 0 whatever second the
    // moment once had.
    timetoa(static_cast<uint32_t>(MinutesToTime(minutes)), sizeof buffer, kTimeWithSeconds, buffer, &error);
    return buffer;
}

// One value from the end: the text after the last line feed; the text is
// cut to end one character before that line feed (the separator's other
// line feed). False when there is no line feed.
bool TakeLast(std::string* text, std::string* value) {
    const size_t feed = text->rfind('\n');
    if (feed == std::string::npos) return false;
    *value = text->substr(feed + 1);
    // From "Ann LF LF 3 LF LF" the first call takes an empty value and leaves "Ann LF LF 3"; the
    // second takes "3" and leaves "Ann". A line feed at position 0 has nothing before it, and feed
    // - 1 would wrap round to a huge size.
    text->resize(feed > 0 ? feed - 1 : 0);
    return true;
}

// False means that no line feed was left. A value that is empty or no number still succeeds, since
// strtol gives 0 for it.
bool TakeNumber(std::string* text, long* number) {
    std::string value;
    if (!TakeLast(text, &value)) return false;
    *number = std::strtol(value.c_str(), nullptr, 10);
    return true;
}

// A moment from its time and date texts, in the reader's locale.
bool TakeMoment(std::string* text, uint32_t* minutes) {
    std::string time, date;
    // The time comes off first because it is written after its date.
    if (!TakeLast(text, &time) || !TakeLast(text, &date)) return false;
    int error = 0;
    const uint32_t t = atotime(time.c_str(), &error);
    const uint32_t d = atodate(date.c_str(), &error);
    *minutes = DateTimeToMinutes(static_cast<int32_t>(d), static_cast<int32_t>(t));
    return true;
}

// The routing lines older files keep at the end of the text.
int TakeOldRouting(std::string* text, uint32_t version, DocInfoRecord* info) {
    MailMessage& m = info->routing;
    long count = 0;
    if (!TakeNumber(text, &count)) return kTextEndsEarly;
    // The count has to fit the 16-bit recipients.count and also sizes the allocation, so 70000 is
    // refused before any memory is taken.
    if (count < 0 || count > 0xFFFF) return kTextEndsEarly;
    m.routeFlag = static_cast<uint32_t>(count);
    m.recipients.present = static_cast<uint32_t>(count);
    if (count == 0) return 0;
    MailFreeMessage(&m);
    // Set again after the release, so that the two fields hold the count whatever MailFreeMessage
    // leaves in them.
    m.routeFlag = m.recipients.present = static_cast<uint32_t>(count);
    // Zeroed, and count is set before the loop: if the text ends halfway, the entries not yet
    // reached hold null addresses.
    m.recipients.entries = static_cast<MailAddress*>(app::MemAllocZeroed(sizeof(MailAddress) * count));
    if (!m.recipients.entries) return kNoMemory;
    m.recipients.count = static_cast<uint16_t>(count);
    std::string line;
    // Entry 0 is the address nearest the end of the text, just before the count.
    for (long i = 0; i < count; ++i) {
        if (!TakeLast(text, &line)) return kTextEndsEarly;
        m.recipients.entries[i].address = MailDupText(line.c_str(), line.size(), 0);
        if (!m.recipients.entries[i].address) return kNoMemory;
    }
    if (version < kInfoVersionOldRouting) return kTextEndsEarly;
    long current = 0;
    if (!TakeNumber(text, &current)) return kTextEndsEarly;
    m.recipients.current = static_cast<uint16_t>(current);
    // Each version test guards a value that older texts do not hold; taking it regardless would
    // eat a value belonging to the fields before it.
    if (version >= kInfoVersionSender) {
        if (!TakeLast(text, &line)) return kTextEndsEarly;
        m.sender.entries = static_cast<MailAddress*>(app::MemAllocZeroed(sizeof(MailAddress)));
        if (!m.sender.entries) return kNoMemory;
        m.sender.present = 1;
        m.sender.count = 1;
        m.sender.entries[0].address = MailDupText(line.c_str(), line.size(), 0);
        if (!m.sender.entries[0].address) return kNoMemory;
    } else {
        info->routingText.Assign("");
    }
    long returnFlag = 0, state = 0;
    if (version >= kInfoVersionSender && !TakeNumber(text, &returnFlag)) return kTextEndsEarly;
    m.returnFlag = static_cast<uint32_t>(returnFlag);
    if (version >= kInfoVersionRoutingState && !TakeNumber(text, &state)) return kTextEndsEarly;
    info->routingState = static_cast<uint32_t>(state);
    if (version >= kInfoVersionFirstText) {
        if (!TakeLast(text, &line)) return kTextEndsEarly;
        m.firstText = MailDupText(line.c_str(), line.size(), 0);
        if (!m.firstText) return kNoMemory;
        if (!TakeLast(text, &line)) return kTextEndsEarly;
        if (line.empty()) return kNoMemory;
        m.strings.strings = static_cast<char**>(app::MemAllocZeroed(sizeof(char*)));
        if (!m.strings.strings) return kNoMemory;
        m.strings.present = 1;
        m.strings.count = 1;
        m.strings.strings[0] = MailDupText(line.c_str(), line.size(), 0);
        if (!m.strings.strings[0]) return kNoMemory;
    }
    return 0;
}

}  // namespace

std::string DocInfoBuildText(const DocInfoRecord& info) {
    const std::string fields[] = {info.author.Text(),      Flat(info.secondText),    Flat(info.subject),
                                  Flat(info.categories),   DateText(info.created),   TimeText(info.created),
                                  DateText(info.modified), TimeText(info.modified), std::to_string(info.saves)};
    std::string text;
    // The last field gets a separator too, so the text ends in LF LF and the parser meets an empty
    // value before the number of saves.
    for (const std::string& field : fields) text += field + kSeparator;
    return text;
}

int DocInfoParseText(std::string text, uint32_t version, DocInfoRecord* info) {
    std::string value;
    // Both branches leave the number of saves as the last value. In an older text a routing count
    // of 0 is all there is to remove.
    if (version >= kInfoVersionRouteStream) {
        if (!TakeLast(&text, &value)) return kTextEndsEarly;  // the final separator
    } else if (int s = TakeOldRouting(&text, version, info)) {
        return s;
    }
    long saves = 0;
    if (!TakeNumber(&text, &saves)) return kTextEndsEarly;
    info->saves = static_cast<uint32_t>(saves);
    if (!TakeMoment(&text, &info->modified) || !TakeMoment(&text, &info->created)) return kTextEndsEarly;
    if (!TakeLast(&text, &value)) return kTextEndsEarly;
    info->categories.Assign(value.c_str());
    if (!TakeLast(&text, &value)) return kTextEndsEarly;
    info->subject.Assign(value.c_str());
    if (version >= kInfoVersionSecondText) {
        if (!TakeLast(&text, &value)) return kTextEndsEarly;
        info->secondText.Assign(value.c_str());
    } else {
        // Nothing is taken from the text here, as these versions hold no such value; what remains
        // is still the author.
        info->secondText.Assign(app::UtilLoadText(kOldSecondTextString).c_str());
    }
    // No TakeLast for the author: nothing stands before it, so a missing line feed is no error
    // here.
    info->author.Assign(text.c_str(), text.size());
    return 0;
}

}  // namespace files
