// Bytes in; the two menu readers over them: the menu resource parser (type
// 0x36A) and the MENU record's archive reader. Any input gives a status,
// never a crash, a hang or a read past the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "menu_list.h"
#include "platform/vlmrans1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (app::MenuRegisterArchiveClasses(), true);
    (void)registered;
    // The resource parser reads a copy of exactly the input's size.
    std::vector<uint8_t> copy(data, data + size);
    app::AMenuList parsed(10);
    app::MenuParseResource(copy.data(), copy.size(), &parsed);
    // The archive reader over a memory stream of the same bytes.
    IStream* stream = nullptr;
    if (AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) return 0;
    if (size) stream->Write(data, static_cast<ULONG>(size), nullptr);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    {
        AArchive archive;
        archive.AttachStream(stream);
        app::AMenuList read(10);
        read.Read(archive);
    }
    stream->Release();
    return 0;
}
