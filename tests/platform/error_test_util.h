#pragma once
#include "platform/runtime_error.h"

namespace kervano::test_support {

// The error number f raises, or 0 when it raises nothing.
template <class F>
int errorOf(F&& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number;
    }
    return 0;
}

}  // namespace kervano::test_support
