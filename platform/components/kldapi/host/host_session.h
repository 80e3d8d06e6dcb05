// One client connection of the host simulator: requests in, replies out.
// A request is complete when sent, except that object sends (6070) and
// answers to a prompt (6405 with values) run until their end record.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "../wire.h"

namespace kld {

// Scripted replies: blocks of reply lines separated by lines "%%", played
// one block per complete request. A block may start with a directive line:
//   %%ERROR result detail text   the send fails with that library result
//   %%ENDLESS line               the line, with "more", on every later fetch
//   %%LONG count char            a reply line of count times char
struct Script {
    struct Block {
        std::vector<std::string> lines;
        int32_t result = 0, detail = 0;
        std::string errorText;
        std::optional<std::string> endless;
    };
    std::vector<Block> blocks;
    size_t next = 0;

    bool Load(const std::string& path, std::string& error);
};

class HostSession {
public:
    HostSession(Catalogue* catalogue, Script* script) : catalogue_(catalogue), script_(script) {}
    WireMessage Handle(const WireMessage& request);

private:
    WireMessage Deliver(bool more = false);
    WireMessage Failure(int32_t result, int32_t detail, const std::string& text);
    std::optional<WireMessage> Process(uint32_t code, const std::vector<std::string>& values);
    std::optional<WireMessage> PlayScript();
    void Return(int status, const std::string& id, const std::string& text, int sqlcode = 0,
                const std::string& sqlstate = "00000");
    void RunObject(const std::string& owner, const std::string& name, const char* type);
    void RunSql(const std::string& sql, const Variables& values);
    std::optional<WireMessage> Start(const std::string& record, bool restart);

    Catalogue* catalogue_;
    Script* script_;
    bool started_ = false;
    std::string location_;
    Variables globals_;
    std::deque<std::string> pending_;
    std::vector<std::string> inbox_;
    uint32_t inboxCode_ = 0;
    std::optional<std::string> waitingRun_;  // SQL that asked for variables
    std::optional<std::string> endless_;
};

// The host's answer lines (a header, then APROMPT or AKLD_RETURN).
std::string PromptAnswer();
std::string ReturnAnswer(int status, const std::string& id, const std::string& text, const std::string& location,
                         int sqlcode, const std::string& sqlstate);

}  // namespace kld
