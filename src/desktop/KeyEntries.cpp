/*
 * Judges keys by the caller's times: one pressed under 400 ms after the keyboard came cuts its
 * entry, and the cut lasts until 1000 ms pass without a key. Presses, releases and cuts settle
 * first, before lastKey_ moves, or an expired cut would swallow the next entry.
 */
#include "desktop/KeyEntries.h"

#include <algorithm>

namespace desktop {

void KeyEntries::keyboardTaken(Time now) {
    takenAt_ = now;
    // Their releases went wherever the keyboard was.
    pressed_.clear();
}

KeyEntries::Verdict KeyEntries::press(Key key, bool autoRepeat, Time now) {
    settle(now);
    lastKey_ = now;
    // A key held down while the keyboard came here repeats without a press of its own.
    const bool heldFromElsewhere = autoRepeat && !pressed_.contains(key);
    pressed_.insert(key);
    const bool cuts = (heldFromElsewhere || tooSoon(now)) && cutFor(Cause::TOO_EARLY);
    if (!cut_)
        return {.taken = true, .cuts = false};
    lost_ = lost_ || *cut_ == Cause::TOO_EARLY;
    return {.taken = false, .cuts = cuts};
}

bool KeyEntries::release(Key key, bool types, Time now) {
    settle(now);
    if (pressed_.erase(key) == 1) {
        lastKey_ = now;
        return false;
    }
    if (!types)
        return false;
    lastKey_ = now;
    return cutFor(Cause::TOO_EARLY);
}

void KeyEntries::cut(Cause cause, bool keysLost, Time now) {
    settle(now);
    if (!inProgress(now))
        return;
    cutFor(cause);
    // The first cause stands: after a REFUSED cut, lost keys give no notice.
    lost_ = lost_ || (keysLost && *cut_ == Cause::TOO_EARLY);
}

bool KeyEntries::cutFor(Cause cause) {
    if (cut_)
        return false;
    cut_ = cause;
    return true;
}

bool KeyEntries::holds(Time now) const {
    return tooSoon(now) || (cut_ && inProgress(now));
}

std::optional<KeyEntries::Time> KeyEntries::nextChange(Time now) const {
    std::optional<Time> next;
    if (tooSoon(now))
        next = *takenAt_ + TOO_SOON;
    if (cut_) {
        // A cut implies a lastKey_. Keyboard at 0 ms, key at 100: the answer is 400, then 1100;
        // once overdue, it is now.
        const Time quiet = std::max(*lastKey_ + QUIET, now);
        next = next ? std::min(*next, quiet) : quiet;
    }
    return next;
}

void KeyEntries::settle(Time now) {
    if (!cut_ || inProgress(now))
        return;
    // Kept apart from cut_, so the notice outlasts the entry until taken.
    noticeDue_ = noticeDue_ || (*cut_ == Cause::TOO_EARLY && lost_);
    cut_.reset();
    lost_ = false;
}

} // namespace desktop
