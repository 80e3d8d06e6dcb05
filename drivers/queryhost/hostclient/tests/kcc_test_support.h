// Helpers of the host client's tests.
#pragma once

#include <functional>
#include <string>

#include "kcc_errors.h"

namespace lqkldtest {

// The message of the AKccException the call raises, empty when none.
inline std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const lqkld::AKccException& e) {
        return e.Message();
    }
    return "";
}

}  // namespace lqkldtest
