#pragma once

namespace cps {

/// Card notifications. The facade accepts listeners but never notifies them.
class CpsListener {
public:
    virtual ~CpsListener() = default;

    virtual void onLoggedIn() = 0;
    virtual void onInsert() = 0;
    virtual void onDislodge() = 0;
};

} // namespace cps
