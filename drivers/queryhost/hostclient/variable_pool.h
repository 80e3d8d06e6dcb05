// Host variables: pools kept in byte order of the names, written to the
// host as global-variables files and read from its prompt lists.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "result_file.h"

namespace lqkld {

struct AKccVariable {
    std::string name, value, secondValue;
    bool HasNoValue() const { return value.empty(); }
};

class AKccVariablePool {
public:
    // Lets the user answer a pool; true when confirmed. The variables
    // dialog installs it; until then nothing answers.
    using Resolver = std::function<bool(AKccVariablePool&)>;
    static void SetResolver(Resolver resolver);

    virtual ~AKccVariablePool() = default;
    void Clear() { variables_.clear(); }
    size_t Count() const { return variables_.size(); }
    // 1-based position and true, or the insertion position and false.
    bool Find(const std::string& name, size_t& position) const;
    void Set(const std::string& name, const std::string& value, const std::string& secondValue);
    void AddOrReplace(const AKccVariable& v) { Set(v.name, v.value, v.secondValue); }
    void Update(const std::string& name, const std::string& value, const std::string& secondValue);
    AKccVariable Variable(size_t n) const;
    std::string ValueOf(const std::string& name) const;
    bool AllAnswered() const;
    bool ForEach(const std::function<bool(const AKccVariable&)>& call) const;

    bool Resolve();
    bool WriteToFile(AKccResultFile& file) const;
    bool ReadHostList(const AKccResultFile& file);

private:
    std::vector<AKccVariable> variables_;
};

}  // namespace lqkld
