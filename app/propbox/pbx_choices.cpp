/*
 * Builds the choice lists for a request from given texts, string resources, the items of a list
 * window or the controls of a dialog. Each builder collects texts and values in two parallel
 * vectors and passes them to one local writer, which turns them into items for WriteChoices. A
 * null window or dialog still writes a list, an empty one. The builder over string ids also leaves
 * its first text in the shared context. Two further queries walk a range of dialog control ids by
 * the same test, existing and enabled.
 */
#include "pbx_choices.h"

#include <string>
#include <strings.h>
#include <vector>

#include "msg_args.h"
#include "platform/win_controls.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "app_state.h"

namespace pbx {

namespace {

constexpr size_t kControlTextMax = 254;
constexpr size_t kFirstTextMax = 255;

// The items borrow the character pointers of `texts`, so that vector must stay alive and unchanged
// until WriteChoices returns. `values` must be at least as long as `texts`.
void Write(Request& r, const std::vector<std::string>& texts, const std::vector<int32_t>& values) {
    std::vector<ChoiceItem> items;
    items.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) items.push_back({texts[i].c_str(), values[i]});
    WriteChoices(r, items.data(), items.size());
}

enum class ListKind { kNone, kCombo, kList };

// The kind decides which message family is sent, since combo boxes and list boxes number their
// messages differently. Names are compared without regard to case; an unknown class or a null
// window gives kNone.
ListKind KindOf(HWND window) {
    char name[64] = {};
    if (!window || !GetClassNameA(window, name, sizeof name)) return ListKind::kNone;
    if (strcasecmp(name, "ComboBox") == 0) return ListKind::kCombo;
    if (strcasecmp(name, "ListBox") == 0 || strcasecmp(name, "Quarn_HListbox32_01") == 0) return ListKind::kList;
    return ListKind::kNone;
}

// Id 0 or absent resources give an empty text; longer strings are cut to 1023 characters.
std::string ResourceText(int id) {
    char text[1024] = {};
    if (id && app::App().resources) LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    return text;
}

}  // namespace

void PbxChoicesFromTexts(Request& r, size_t count, const char* const* texts) {
    std::vector<std::string> items;
    std::vector<int32_t> values;
    for (size_t i = 0; i < count; ++i) {
        // A null array or a null entry becomes an empty text, so positions and values still run
        // from 0 to count-1.
        items.emplace_back(texts && texts[i] ? texts[i] : "");
        values.push_back(static_cast<int32_t>(i));
    }
    Write(r, items, values);
}

void PbxChoicesFromListWindow(Request& r, HWND window, bool useItemData) {
    const ListKind kind = KindOf(window);
    std::vector<std::string> items;
    std::vector<int32_t> values;
    if (kind != ListKind::kNone) {
        const bool combo = kind == ListKind::kCombo;
        // A failed count comes back as -1, and the loop then does not run.
        const LRESULT count = SendMessageA(window, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT length = SendMessageA(window, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
            // The reported length leaves out the terminator: a text of 5 characters gets 6 bytes,
            // an empty one gets 1.
            std::vector<char> buffer(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
            SendMessageA(window, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer.data()));
            items.emplace_back(buffer.data());
            // Item data can be pointer-sized, but a choice value keeps just its low 32 bits.
            values.push_back(useItemData
                                 ? static_cast<int32_t>(SendMessageA(window, combo ? CB_GETITEMDATA : LB_GETITEMDATA, i, 0))
                                 : static_cast<int32_t>(i));
        }
    }
    Write(r, items, values);
}

void PbxChoicesFromStringIds(Request& r, size_t count, const int* stringIds, const int32_t* values,
                             const char* const* argumentTexts) {
    std::vector<std::string> items;
    std::vector<int32_t> itemValues;
    for (size_t i = 0; i < count; ++i) {
        const int id = stringIds ? stringIds[i] : 0;
        const char* argument = argumentTexts ? argumentTexts[i] : nullptr;
        std::string text;
        if (id) {
            const std::string format = ResourceText(id);
            if (argument) {
                char out[1024];
                app::FormatMessageText(out, sizeof out, format.c_str(), {argument});
                text = out;
            } else {
                text = format;
            }
        } else if (argument) {
            text = argument;
        }
        items.push_back(text);
        itemValues.push_back(values ? values[i] : 0);
    }
    // With no items the text kept from an earlier list stays in place; otherwise at most 255
    // characters are kept.
    if (!items.empty()) Ctx().firstChoiceText = items.front().substr(0, kFirstTextMax);
    Write(r, items, itemValues);
}

// A control's text without its mnemonic marks ("&&" stands for "&").
static std::string WithoutMnemonics(const char* text) {
    std::string plain;
    for (const char* c = text; *c; ++c) {
        // Skips the mark and copies what follows it: "Sa&ve" gives "Save" and "A && B" gives "A &
        // B". A lone mark at the very end has nothing after it and is kept.
        if (*c == '&' && c[1]) ++c;
        plain += *c;
    }
    return plain;
}

void PbxChoicesFromDialogItems(Request& r, HWND dialog, int firstId, int lastId, bool useIds) {
    std::vector<std::string> items;
    std::vector<int32_t> values;
    for (int id = firstId; dialog && id <= lastId; ++id) {
        HWND control = GetDlgItem(dialog, id);
        if (!control || !IsWindowEnabled(control)) continue;
        char text[kControlTextMax + 1] = {};
        GetWindowTextA(control, text, sizeof text);
        // The ordinal is taken before the push and counts kept controls only: with ids 10 to 12
        // and 11 disabled, 10 gets 0 and 12 gets 1.
        values.push_back(useIds ? id : static_cast<int32_t>(items.size()));
        items.push_back(WithoutMnemonics(text));
    }
    Write(r, items, values);
}

// The scan runs in id order and stops at the first hit. As 0 means none, id 0 cannot be told apart
// from no checked button.
int PbxCheckedRadio(HWND dialog, int firstId, int lastId) {
    for (int id = firstId; dialog && id <= lastId; ++id) {
        HWND control = GetDlgItem(dialog, id);
        if (control && IsWindowEnabled(control) && SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED) return id;
    }
    return 0;
}

int PbxCountEnabled(HWND dialog, int firstId, int lastId) {
    int count = 0;
    for (int id = firstId; dialog && id <= lastId; ++id)
        if (HWND control = GetDlgItem(dialog, id); control && IsWindowEnabled(control)) ++count;
    return count;
}

}  // namespace pbx
