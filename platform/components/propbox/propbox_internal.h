// Shared state of the Propbox panel library: its clients, the colours the
// client installed, and the requests the controls send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/qruin22.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace qrui {

struct Client {
    HWND owner = nullptr;
    QruiCallback callback = nullptr;
    int id = 0;
    int handle = 0;
    std::string language;
    uint32_t flags = 0;
};

struct Library {
    std::vector<Client> clients;
    int activeHandle = -1;
    int nextHandle = 1;
    HPALETTE palette = nullptr;
    int32_t table[16] = {};
    HWND panel = nullptr;
};

Library& Lib();
const Client* ActiveClient();

// Sends a request to the active client: a request object for the program's
// own client (id 100), the record itself for any other. The record's state
// is what the client answered; 0 when there is no client.
int AskRecord(int request, QruiValueRecord& record);
int AskPlain(int request, void* buffer);

// A text value: state and text; a buffer too small is grown and asked once
// more (up to 64 KB), never written past.
uint16_t GetText(uint16_t id, std::string& text);
// A number: state and value.
uint16_t GetNumber(uint16_t id, intptr_t& value);
struct Choice {
    std::string text;
    int32_t value = 0;
};
// The choice list of a property: state; items read within the buffer only.
uint16_t GetChoices(uint16_t id, std::vector<Choice>& items);
void SetNumber(uint16_t id, intptr_t value);
void SetText(uint16_t id, const std::string& text);

// Reads a choice-list block of `size` bytes; stops at the first item that
// runs past the end.
std::vector<Choice> ParseChoices(const uint8_t* block, size_t size);

// The RGB of a palette index (-2 and bad indices: none, false).
bool IndexColour(int index, COLORREF& colour);

// Colour pickers and alignment selectors: child windows whose value is a
// property of the client.
void RegisterColourControls(HINSTANCE instance);
// Asks the control's property again and repaints it.
void RefreshColourControl(HWND control);
constexpr int kCtlProperty = 0;  // window word: the property id
constexpr int kCtlValue = 1;     // the value shown
constexpr int kCtlState = 2;     // the state of the last answer

// The panel window (commands 1 to 3).
HWND OpenPanel();
void RefreshPanel();
void ClosePanel();
void RegisterPanelClass(HINSTANCE instance);

}  // namespace qrui
