#include "rc_compiler.h"

#include <map>

#include "rc_parse.h"
#include "rc_preprocessor.h"

namespace rescomp {
namespace {

using platform::bundle::Entry;
using platform::bundle::ResId;
namespace rt = platform::bundle;

class SourceCompiler {
public:
    explicit SourceCompiler(ParseContext& ctx) : ctx_(ctx), c_(ctx.cursor) {}

    std::vector<Entry> Compile()
    {
        while (c_.Peek().kind != TokenKind::End) Statement();
        return Finish();
    }

private:
    void Statement()
    {
        if (SkipInfoStatement(c_)) return;
        if (c_.TakeKeyword("STRINGTABLE")) return StringTable();
        const Token nameToken = c_.Next();
        const ResId name = NameOf(nameToken, "resource name");
        const Token typeToken = c_.Next();
        SkipLoadOptions(c_);
        if (IsKeyword(typeToken, "DIALOG") || IsKeyword(typeToken, "DIALOGEX")) {
            Add(typeToken, ResId::Number(rt::kRtDialog), name, ParseDialog(ctx_, IsKeyword(typeToken, "DIALOGEX")));
        } else if (IsKeyword(typeToken, "MENU")) {
            Add(typeToken, ResId::Number(rt::kRtMenu), name, ParseMenu(ctx_));
        } else if (IsKeyword(typeToken, "ACCELERATORS")) {
            Add(typeToken, ResId::Number(rt::kRtAccelerator), name, ParseAccelerators(ctx_));
        } else if (IsKeyword(typeToken, "TOOLBAR")) {
            Add(typeToken, ResId::Number(kRtToolBar), name, ParseToolBar(ctx_));
        } else if (IsKeyword(typeToken, "RCDATA")) {
            Add(typeToken, ResId::Number(rt::kRtRcdata), name, DataBody());
        } else if (IsKeyword(typeToken, "BITMAP")) {
            const Token file = FileName();
            Add(typeToken, ResId::Number(rt::kRtBitmap), name, BitmapResource(file, ReadEmbeddedFile(ctx_, file)));
        } else if (IsKeyword(typeToken, "ICON") || IsKeyword(typeToken, "CURSOR")) {
            Images(typeToken, name, IsKeyword(typeToken, "CURSOR"));
        } else if (IsKeyword(typeToken, "MENUEX") || IsKeyword(typeToken, "VERSIONINFO") ||
                   IsKeyword(typeToken, "MESSAGETABLE") || IsKeyword(typeToken, "STRINGTABLE")) {
            Fail(typeToken, typeToken.text + " resources are not supported");
        } else if (typeToken.kind == TokenKind::Number) {
            Add(typeToken, ResId::Number(ResourceNumber(typeToken, typeToken.value, "resource type")), name, DataBody());
        } else if (typeToken.kind == TokenKind::Ident || typeToken.kind == TokenKind::String) {
            Add(typeToken, ResId::Name(typeToken.text), name, DataBody());
        } else {
            Fail(typeToken, "expected a resource type but found " + Describe(typeToken));
        }
    }

    ResId NameOf(const Token& t, const char* what)
    {
        if (t.kind == TokenKind::Number) return ResId::Number(ResourceNumber(t, t.value, what));
        if ((t.kind == TokenKind::Ident && !IsKeyword(t, "BEGIN") && !IsKeyword(t, "END")) ||
            (t.kind == TokenKind::String && !t.text.empty()))
            return ResId::Name(t.text);
        Fail(t, std::string("expected a ") + what + " but found " + Describe(t));
    }

    void Add(const Token& at, ResId type, ResId name, std::vector<uint8_t> data)
    {
        auto key = std::make_pair(type, name);
        if (resources_.count(key))
            Fail(at, "duplicate resource " + rt::ToString(name) + " of type " + rt::ToString(type));
        resources_[key] = std::move(data);
    }

    Token FileName()
    {
        if (c_.Peek().kind != TokenKind::String) Fail(c_.Peek(), "expected a file name but found " + Describe(c_.Peek()));
        return c_.Next();
    }

    // RCDATA and custom types: a file, or BEGIN items END.
    std::vector<uint8_t> DataBody()
    {
        while (SkipInfoStatement(c_)) {
        }
        if (c_.Peek().kind == TokenKind::String) {
            const Token file = c_.Next();
            return ReadEmbeddedFile(ctx_, file);
        }
        ExpectBegin(c_);
        std::vector<uint8_t> data;
        while (!TakeEnd(c_)) {
            DataItem(data);
            if (!c_.TakePunct(",") && !IsKeyword(c_.Peek(), "END") &&
                !(c_.Peek().kind == TokenKind::Punct && c_.Peek().text == "}"))
                Fail(c_.Peek(), "expected ',' or END but found " + Describe(c_.Peek()));
        }
        return data;
    }

    void DataItem(std::vector<uint8_t>& data)
    {
        const Token& at = c_.Peek();
        if (at.kind == TokenKind::String) {
            const std::string& bytes = c_.Next().text;
            data.insert(data.end(), bytes.begin(), bytes.end());
            return;
        }
        if (!StartsExpr(at)) Fail(at, "expected a number or a string but found " + Describe(at));
        const Token start = at;
        const ExprValue v = EvalExpr(c_);
        if (v.isLong) {
            if (v.value < INT32_MIN || v.value > UINT32_MAX) Fail(start, "value does not fit in 32 bits");
            for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v.value >> (8 * i)));
        } else {
            if (v.value < INT16_MIN || v.value > UINT16_MAX)
                Fail(start, "value " + std::to_string(v.value) + " does not fit in 16 bits (add L for 32 bits)");
            data.push_back(static_cast<uint8_t>(v.value));
            data.push_back(static_cast<uint8_t>(v.value >> 8));
        }
    }

    void StringTable()
    {
        SkipLoadOptions(c_);
        while (SkipInfoStatement(c_)) {
        }
        ExpectBegin(c_);
        while (!TakeEnd(c_)) {
            const Token at = c_.Peek();
            const auto id = static_cast<uint16_t>(ParseInt(c_, 0, 0xFFFF, "string id"));
            c_.TakePunct(",");
            std::string text = ParseText(c_, "the string's text");
            if (text.size() > 0xFFFF) Fail(at, "string " + std::to_string(id) + " is longer than 65535 bytes");
            if (!strings_.emplace(id, std::move(text)).second) Fail(at, "duplicate string id " + std::to_string(id));
        }
    }

    void Images(const Token& typeToken, const ResId& name, bool cursor)
    {
        const Token file = FileName();
        uint16_t& nextId = cursor ? nextCursorId_ : nextIconId_;
        ImageSet set = IconResource(file, ReadEmbeddedFile(ctx_, file), cursor, nextId);
        const uint16_t imageType = cursor ? rt::kRtCursor : rt::kRtIcon;
        for (auto& image : set.images) {
            if (nextId == 0xFFFF) Fail(file, "too many icon or cursor images");
            Add(typeToken, ResId::Number(imageType), ResId::Number(nextId++), std::move(image));
        }
        Add(typeToken, ResId::Number(cursor ? rt::kRtGroupCursor : rt::kRtGroupIcon), name, std::move(set.group));
    }

    std::vector<Entry> Finish()
    {
        std::map<uint16_t, std::vector<const std::string*>> blocks;
        for (const auto& [id, text] : strings_) {
            auto& block = blocks[rt::StringBlockOf(id)];
            block.resize(16, nullptr);
            block[rt::StringSlotOf(id)] = &text;
        }
        std::vector<Entry> entries;
        for (const auto& [block, slots] : blocks) {
            Entry entry{ResId::Number(rt::kRtString), ResId::Number(block), {}};
            for (const std::string* text : slots) {
                const size_t n = text ? text->size() : 0;
                entry.data.push_back(static_cast<uint8_t>(n));
                entry.data.push_back(static_cast<uint8_t>(n >> 8));
                if (text) entry.data.insert(entry.data.end(), text->begin(), text->end());
            }
            entries.push_back(std::move(entry));
        }
        for (auto& [key, data] : resources_) {
            if (key.first == ResId::Number(rt::kRtString) && blocks.count(key.second.number))
                Fail(Token{}, "an RT_STRING resource clashes with the STRINGTABLE");
            entries.push_back(Entry{key.first, key.second, std::move(data)});
        }
        return entries;
    }

    ParseContext& ctx_;
    TokenCursor& c_;
    std::map<std::pair<ResId, ResId>, std::vector<uint8_t>> resources_;
    std::map<uint16_t, std::string> strings_;
    uint16_t nextIconId_ = 1;
    uint16_t nextCursorId_ = 1;
};

}  // namespace

CompileOutput CompileResourceFile(const std::filesystem::path& rcFile,
                                  const std::vector<std::filesystem::path>& includeDirs)
{
    Preprocessor preprocessor(includeDirs);
    const std::vector<Token> tokens = preprocessor.Run(rcFile);
    CompileOutput output;
    output.filesRead = preprocessor.FilesRead();
    TokenCursor cursor(tokens);
    ParseContext ctx{cursor, rcFile.parent_path(), output.filesRead};
    output.entries = SourceCompiler(ctx).Compile();
    return output;
}

}  // namespace rescomp
