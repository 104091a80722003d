#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace desktop {

/// Which keys a PIN field takes, so that it takes whole entries alone. An entry is a run of keys with no quiet moment
/// between two of them. One that the field cannot have whole is cut: part of it went to another window, came too soon
/// after the window got the keyboard, was refused, or was emptied from the field. What the field took of a cut entry
/// goes, and it takes nothing more of it until the keyboard is quiet. The caller gives the times.
class KeyEntries {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;
    /// A key as the window system numbers it, the same at its press and at its release.
    using Key = std::uint64_t;

    /// Keys that come this soon after the window got the keyboard were on their way before the user could see it: a
    /// second press of Enter, or typing meant for another window. A person who comes to the window takes longer to
    /// begin typing.
    static constexpr std::chrono::milliseconds TOO_SOON{400};
    /// Longer than the gaps between the keys of a slow typist.
    static constexpr std::chrono::milliseconds QUIET{1000};

    enum class Cause {
        /// Keys came too soon, or went to another window: the user is told once the entry is over.
        TOO_EARLY,
        /// The field refused a key, and said why at once.
        REFUSED,
    };

    struct Verdict {
        bool taken;
        /// The entry is cut at this key: what the field holds must go now.
        bool cuts;
    };

    void keyboardTaken(Time now);
    Verdict press(Key key, bool autoRepeat, Time now);
    /// `types` for a key that types or is Enter: its release without its press says that the entry began in another
    /// window. The release of a key that brought the keyboard here, such as the Tab of Alt+Tab, says nothing. True when
    /// it cuts the entry.
    bool release(Key key, bool types, Time now);
    /// For an entry in progress that the window cuts itself; `keysLost` when the field held keys of it. Nothing outside
    /// an entry.
    void cut(Cause cause, bool keysLost, Time now);

    /// Whether a key pressed now would be dropped.
    bool holds(Time now) const;
    /// When holds() may change next, or a notice fall due.
    std::optional<Time> nextChange(Time now) const;
    /// Ends an entry that has been quiet for long enough.
    void settle(Time now);
    /// True once when an entry that lost keys typed too early is over: the user must be told, and asked again.
    bool takeNotice() { return std::exchange(noticeDue_, false); }
    /// For the next question.
    void reset() { *this = {}; }

private:
    bool inProgress(Time now) const { return lastKey_ && now - *lastKey_ < QUIET; }
    bool tooSoon(Time now) const { return takenAt_ && now - *takenAt_ < TOO_SOON; }
    /// True when the entry was whole until now.
    bool cutFor(Cause cause);

    std::optional<Time> takenAt_;
    std::optional<Time> lastKey_;
    std::optional<Cause> cut_;
    /// Whether a cut entry lost keys that the user must be told of.
    bool lost_ = false;
    bool noticeDue_ = false;
    /// Those whose press came here since the window got the keyboard, and whose release has not come yet.
    std::set<Key> pressed_;
};

} // namespace desktop
