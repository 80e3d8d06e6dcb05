// Damaged worksheet and workbook files through the engine. The first byte
// picks the reader (bit 0: workbook) and the names-row answer (bit 1); the
// rest is the file. Opening, reading every record and closing must neither
// crash nor overrun.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine_sandbox.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "sheet_fuzz.h"

namespace {

// Turns one input into a temporary file and runs it through the engine's open, read and close
// calls. The engine is set up on first use and then shared by later inputs, which all overwrite
// the same file. Dialog answers are set before the open call, so no user is needed.
constexpr int kFieldNamesDialog = 26394;
constexpr int kFirstRowBox = 100;
constexpr int kSelectRange = 26395;

// The function pointers come from the sandbox in box, so it has to outlive them. An index stays -1
// until init's type list supplies a match.
struct Reader {
    std::unique_ptr<EngineSandbox> box;
    decltype(&::XOpenTable) open = nullptr;
    decltype(&::XCloseTable) close = nullptr;
    decltype(&::XReadFirst) readFirst = nullptr;
    decltype(&::XReadNext) readNext = nullptr;
    int workbook = -1;
    int worksheet = -1;
    std::string file;
};

// The static local runs the setup once, on the first call; later calls get the same Reader.
Reader& Engine() {
    static Reader r = [] {
        Reader s;
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        s.box = std::make_unique<EngineSandbox>();
        s.open = s.box->Export<decltype(&::XOpenTable)>("XOpenTable");
        s.close = s.box->Export<decltype(&::XCloseTable)>("XCloseTable");
        s.readFirst = s.box->Export<decltype(&::XReadFirst)>("XReadFirst");
        s.readNext = s.box->Export<decltype(&::XReadNext)>("XReadNext");
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        HostCallbackTable host{};
        // Aborting keeps a failed setup from passing as a status caused by the input.
        if (s.box->api.init(&types, &count, nullptr, nullptr, &host, nullptr, nullptr, "EN", 0, 0) != 0) std::abort();
        for (uint32_t i = 0; i < count; ++i) {
            if (types[i].typeCode == kTypeCodeWorkbook) s.workbook = static_cast<int>(i);
            if (types[i].typeCode == kTypeCodeWorksheet) s.worksheet = static_cast<int>(i);
        }
        s.file = s.box->folder() + "/fuzz.sheet";
        return s;
    }();
    return r;
}

}  // namespace

int FuzzSheetOnce(const uint8_t* data, size_t size) {
    // Without this return, data[0] would be read from an empty input and size - 1 would wrap.
    if (size == 0) return 0;
    Reader& e = Engine();
    {
        // Truncation drops the tail of a longer earlier input, and the closing brace flushes and
        // closes the stream before the engine opens the file.
        std::ofstream out(e.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    using platform::DialogStep;
    // Bit 1 sets the box the same way in both dialogs: a first byte of 3 checks it and picks the
    // workbook reader, 2 checks it for a worksheet.
    platform::AnswerDialog(kFieldNamesDialog, {DialogStep::Check(kFirstRowBox, (data[0] & 2) ? BST_CHECKED : BST_UNCHECKED),
                                               DialogStep::Press(IDOK)});
    platform::AnswerDialog(kSelectRange, {DialogStep::Check(kFirstRowBox, (data[0] & 2) ? BST_CHECKED : BST_UNCHECKED),
                                          DialogStep::Press(IDOK)});
    OpenParameterBlock block{};
    TableHandle* t = nullptr;
    const int status = e.open((data[0] & 1) ? e.workbook : e.worksheet, 0, e.file.c_str(), &t, &block);
    if (status != 0) return status;
    // Room for four records plus 64 bytes: a recordSize of 100 gives 464, and that full size is
    // passed as n.
    std::vector<uint8_t> area(static_cast<size_t>(t->recordSize) * 4 + 64);
    // The cap ends the loop even if the reader never reports an end. count is set back to 4 each
    // time because the call receives its address.
    for (int call = 0; call < 10000; ++call) {
        int32_t count = 4;
        const SlotWord a = reinterpret_cast<SlotWord>(area.data()), n = static_cast<SlotWord>(area.size());
        const int r = call == 0 ? e.readFirst(t, 0, reinterpret_cast<SlotWord>(&count), n, a)
                                : e.readNext(t, 0, 0, 0, reinterpret_cast<SlotWord>(&count), n, a);
        // A read error only stops the loop; the caller sees the close status instead.
        if (r != 0 || count == 0) break;
    }
    return e.close(t);
}

// The status is dropped because an error status for a damaged file is an ordinary result here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSheetOnce(data, size);
    return 0;
}
