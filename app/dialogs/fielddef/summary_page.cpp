// The summary page of calculated fields.
#include <string>

#include "field_def_dialog.h"
#include "formula_block.h"
#include "locale_settings.h"
#include "message_box.h"
#include "msg_args.h"
#include "neighbour_records.h"
#include "neighbours.h"
#include "list_controls.h"
#include "option_pages.h"
#include "page_text.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace {

enum : int { kRunning = 280, kTarget = 281 };
inline constexpr int kStringNoSummary = 32700;
inline constexpr int kStringWholeDocument = 65;
inline constexpr int kStringTableSummary = 64;
inline constexpr int kStringRunning = 9527;

}  // namespace

// Fills the target combo and entries_ side by side. Each line's item data is an index into
// entries_, or -1 for no summary, because line numbers and entries do not coincide: the no-summary
// line has no entry. Entry 0 is the whole document and entry t is table t, which requires entries_
// to be empty on arrival.
BOOL SummaryPage::OnInitDialog() {
    const BOOL result = FieldOptionPage::OnInitDialog();
    HWND combo = ::GetDlgItem(m_hWnd, kTarget);
    auto add = [&](const std::string& text, LPARAM data) {
        const LRESULT index = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    };
    add(LoadedString(kStringNoSummary), -1);
    entries_.push_back({nullptr, 0, nullptr, 0});
    add(LoadedString(kStringWholeDocument), 0);
    // Without a block or document only the two fixed lines are offered.
    DocumentRecord* doc = block_ && block_->document ? *block_->document : nullptr;
    for (uint16_t t = 1; doc && t <= doc->tableCount; ++t) {
        const TableRecord* table = schema::DocGetTable(doc, t);
        char text[400] = {};
        app::FormatMessageText(text, sizeof text, LoadedString(kStringTableSummary).c_str(), {table ? table->displayName : ""});
        entries_.push_back({nullptr, t, nullptr, 0});
        add(text, static_cast<LPARAM>(entries_.size() - 1));
    }
    return result;
}

// Shows the block's stored summary on the controls. A null block reloads the one from the previous
// call, and with neither nothing happens.
void SummaryPage::Load(void* block) {
    if (block) block_ = static_cast<FormulaBlock*>(block);
    if (!block_) return;
    HWND combo = ::GetDlgItem(m_hWnd, kTarget);
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    if (block_->summary && *block_->summary) {
        HGLOBAL view = nullptr;
        uint16_t table = 0;
        void* band = nullptr;
        uint32_t key = 0;
        if (app::Neighbour().records->NodeChainRead(static_cast<const app::NodeChain*>(*block_->summary), &view, &table,
                                                    &band, &key)) {
            // All four parts must agree. If no entry matches, the no-summary line selected above
            // stays.
            for (size_t i = 0; i < entries_.size(); ++i) {
                const Entry& e = entries_[i];
                if (e.view == view && e.table == table && e.band == band && e.key == key)
                    ListSelectItemData(combo, static_cast<LPARAM>(i));
            }
        }
    }
    // A separate summary formula takes precedence over the block's own formula. The fourth byte is
    // read below only after FormulaSummarisesRecords has answered yes, so that call has to reject
    // null.
    const uint8_t* formula = block_->summaryFormula ? block_->summaryFormula : (block_->formula ? *block_->formula : nullptr);
    const bool summary = schema::FormulaSummarisesRecords(formula);
    ::EnableWindow(combo, summary ? TRUE : FALSE);
    ::CheckDlgButton(m_hWnd, kRunning, summary && (formula[3] & kSummaryRunning) ? BST_CHECKED : BST_UNCHECKED);
    // Runs after the combo is enabled and the box is checked, because it reads the first and may
    // clear the second. The text is rewritten last so that it reflects the settled controls.
    FollowChoice();
    changes_ = 0;
    RewriteText();
}

void SummaryPage::FollowChoice() {
    HWND combo = ::GetDlgItem(m_hWnd, kTarget);
    const LRESULT selected = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    const LPARAM data = selected >= 0 ? ::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0) : -1;
    // Running summaries go over the whole document or a view's band, not one table.
    const bool runnable = ::IsWindowEnabled(combo) && data >= 0 && static_cast<size_t>(data) < entries_.size() &&
                          entries_[static_cast<size_t>(data)].table == 0;
    ::EnableWindow(::GetDlgItem(m_hWnd, kRunning), runnable ? TRUE : FALSE);
    // Store reads only the check mark, so a box left checked while disabled would still mark the
    // formula as running.
    if (!runnable) ::CheckDlgButton(m_hWnd, kRunning, BST_UNCHECKED);
}

std::string SummaryPage::ChoiceText(LRESULT index, bool running) const {
    std::string text;
    if (index >= 0) {
        // CB_GETLBTEXT takes no buffer size. This matches the 400 bytes in which OnInitDialog
        // formats the table lines, so the two must grow together.
        char item[400] = {};
        ::SendDlgItemMessageA(m_hWnd, kTarget, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
        text = item;
    }
    if (running) text += std::string(1, app::Locale().listSep) + " " + LoadedString(kStringRunning);
    return text;
}

// Gives the text this page would show for a summary and formula passed in, without touching the
// selection or the check box. It still needs the window, because the wording comes from the
// combo's lines; without one the text is empty.
std::string SummaryPage::OptionsTextFor(const void* summary, const uint8_t* formula) const {
    if (!m_hWnd || !schema::FormulaSummarisesRecords(formula)) return {};
    HWND combo = ::GetDlgItem(m_hWnd, kTarget);
    LRESULT index = 0;  // no summary target
    LPARAM data = -1;
    HGLOBAL view = nullptr;
    uint16_t table = 0;
    void* band = nullptr;
    uint32_t key = 0;
    if (summary && app::Neighbour().records->NodeChainRead(static_cast<const app::NodeChain*>(summary), &view, &table,
                                                           &band, &key)) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (e.view != view || e.table != table || e.band != band || e.key != key) continue;
            const int found = ListFindItemData(combo, static_cast<LPARAM>(i));
            // The line number and entry index are set together: ChoiceText needs the first, the
            // running test below the second. An unknown target keeps 0 and -1, which reads as no
            // summary and never as running.
            if (found >= 0) index = found, data = static_cast<LPARAM>(i);
        }
    }
    // As the page shows it: running only over the whole document or a band.
    const bool running = (formula[3] & kSummaryRunning) && data >= 0 && entries_[static_cast<size_t>(data)].table == 0;
    return ChoiceText(index, running);
}

void SummaryPage::RewriteText() {
    HWND combo = ::GetDlgItem(m_hWnd, kTarget);
    // The combo is disabled when the formula summarises no records, and null is then sent instead
    // of a text.
    if (!::IsWindowEnabled(combo)) {
        SendOptionsText(nullptr, kChangeSummary);
        return;
    }
    std::string text = ChoiceText(::SendMessageA(combo, CB_GETCURSEL, 0, 0),
                                  ::IsDlgButtonChecked(m_hWnd, kRunning) == BST_CHECKED);
    SendOptionsText(&text, kChangeSummary);
}

BOOL SummaryPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if ((id == kTarget && code == CBN_SELCHANGE) || (id == kRunning && code == BN_CLICKED)) {
        // Goes first because it may clear the running box, which RewriteText then reads. Changes
        // made by Load and Store send no such notifications and are not counted here.
        FollowChoice();
        CountChange();
        RewriteText();
        return TRUE;
    }
    return FieldOptionPage::OnCommand(wParam, lParam);
}

// Writes the controls back into the block, then resets them, so the page shows no choice until the
// next Load.
void SummaryPage::Store() {
    if (!block_) return;
    DocumentRecord* doc = block_->document ? *block_->document : nullptr;
    uint8_t* formula = block_->formula ? *block_->formula : nullptr;
    const bool running = ::IsDlgButtonChecked(m_hWnd, kRunning) == BST_CHECKED;
    if (formula) {
        // The flag is changed in the formula's own bytes, leaving the other bits of that byte as
        // they were.
        if (running) formula[3] |= kSummaryRunning;
        else formula[3] &= static_cast<uint8_t>(~kSummaryRunning);
    }
    app::RecordsServices* records = app::Neighbour().records;
    if (block_->summary) {
        // The old chain is freed and the pointer cleared before the new choice is looked at, so
        // choosing no summary, or having no document, ends with null.
        if (*block_->summary) records->NodeChainFree(static_cast<app::NodeChain*>(*block_->summary));
        *block_->summary = nullptr;
        HWND combo = ::GetDlgItem(m_hWnd, kTarget);
        const LRESULT selected = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
        const LPARAM data = selected >= 0 ? ::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0) : -1;
        if (data >= 0 && static_cast<size_t>(data) < entries_.size() && doc) {
            const Entry& e = entries_[static_cast<size_t>(data)];
            *block_->summary = records->NodeChainCreate(e.view, e.table, e.band, e.key, doc->segment);
        }
    }
    // Called only once formula and summary hold the new values; a stand-alone block skips it.
    if (!block_->standAlone) Accept();
    ::SendDlgItemMessageA(m_hWnd, kTarget, CB_SETCURSEL, 0, 0);
    ::CheckDlgButton(m_hWnd, kRunning, BST_UNCHECKED);
    changes_ = 0;
}

// Drops the block's summary chain as well as the choices on the page. The pointer is cleared after
// the free, so a later Store or Discard does not free it twice.
void SummaryPage::Discard() {
    if (block_ && block_->summary && *block_->summary) {
        app::Neighbour().records->NodeChainFree(static_cast<app::NodeChain*>(*block_->summary));
        *block_->summary = nullptr;
    }
    ::SendDlgItemMessageA(m_hWnd, kTarget, CB_SETCURSEL, 0, 0);
    ::CheckDlgButton(m_hWnd, kRunning, BST_UNCHECKED);
    FieldOptionPage::Discard();
}
