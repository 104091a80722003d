// Generated typing against the rules of whole entries: a person types digits, letters, Enter and Tab, with keys held
// across the moments when the window gets or loses the keyboard, and the window empties its field now and then.

#include "desktop/KeyEntries.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using desktop::KeyEntries;
using namespace std::chrono_literals;

namespace {

using Ms = std::chrono::milliseconds;

enum class Kind { DIGIT, LETTER, ENTER, TAB };

/// What reaches, or would reach, the window; in this order at the same moment.
struct Event {
    enum Type { LOSS, TAKE, RELEASE, PRESS, REFRESH } type;
    std::int64_t at;
    KeyEntries::Key key = 0;
    Kind kind = Kind::DIGIT;
    char digit = '0';
    bool autoRepeat = false;

    bool operator<(const Event& other) const { return std::tie(at, type) < std::tie(other.at, other.type); }
};

std::ostream& operator<<(std::ostream& out, const Event& event) {
    static constexpr const char* TYPES[] = {"loss", "take", "release", "press", "refresh"};
    static constexpr const char* KINDS[] = {"digit", "letter", "Enter", "Tab"};
    out << event.at << " " << TYPES[event.type];
    if (event.type == Event::PRESS || event.type == Event::RELEASE)
        out << " " << KINDS[static_cast<int>(event.kind)] << " " << event.key << (event.autoRepeat ? " repeated" : "");
    return out;
}

std::vector<Event> generate(std::mt19937& random) {
    const auto between = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    std::vector<Event> events;
    std::int64_t taken = between(0, 2000);
    events.push_back({.type = Event::TAKE, .at = taken});
    if (between(0, 4) == 0) {
        const std::int64_t lost = taken + between(100, 6000);
        events.push_back({.type = Event::LOSS, .at = lost});
        events.push_back({.type = Event::TAKE, .at = lost + between(0, 3000)});
    }
    std::int64_t at = taken + between(-1500, 2500);
    const std::int64_t gaps[][2] = {{0, 150}, {150, 600}, {600, 1400}, {1400, 3000}};
    for (std::int64_t stroke = between(20, 60); stroke > 0; --stroke) {
        const std::int64_t roll = between(0, 99);
        if (roll < 10) {
            events.push_back({.type = Event::REFRESH, .at = at + between(0, 300)});
            continue;
        }
        const Kind kind = roll < 70 ? Kind::DIGIT : roll < 82 ? Kind::ENTER : roll < 92 ? Kind::LETTER : Kind::TAB;
        const auto key = static_cast<KeyEntries::Key>(between(1, 40));
        const auto digit = static_cast<char>('0' + between(0, 9));
        // Held long enough to repeat, now and then; never held while another key goes down.
        const std::int64_t held = between(0, 19) == 0 ? between(600, 900) : between(20, 250);
        events.push_back({.type = Event::PRESS, .at = at, .key = key, .kind = kind, .digit = digit});
        for (std::int64_t repeat = at + 500; repeat < at + held; repeat += 30)
            events.push_back(
                {.type = Event::PRESS, .at = repeat, .key = key, .kind = kind, .digit = digit, .autoRepeat = true});
        events.push_back({.type = Event::RELEASE, .at = at + held, .key = key, .kind = kind});
        const auto& gap = gaps[between(0, 3)];
        at += held + between(gap[0], gap[1]);
    }
    std::stable_sort(events.begin(), events.end());
    return events;
}

/// Plays the events as the window does, and checks each outcome against the rules, from what the window could know.
class Session {
public:
    void play(const std::vector<Event>& events) {
        for (const Event& event : events) {
            tickUntil(event.at);
            apply(event);
            noticeAt(event.at);
        }
        // Long after the last key.
        constexpr std::int64_t END = 100'000'000;
        tickUntil(END);
        endEntry(END);
        EXPECT_EQ(expectedNotices_, notices_);
    }

private:
    struct Entry {
        std::int64_t last = 0;
        /// The first fault, and whether it was a refusal.
        bool faulty = false;
        bool refused = false;
        bool lost = false;
    };

    static KeyEntries::Time time(std::int64_t at) { return KeyEntries::Time(Ms(at)); }

    void apply(const Event& event) {
        const KeyEntries::Time now = time(event.at);
        switch (event.type) {
        case Event::LOSS:
            held_ = false;
            return;
        case Event::TAKE:
            held_ = true;
            takenAt_ = event.at;
            seen_.clear();
            entries_.keyboardTaken(now);
            return;
        case Event::REFRESH:
            if (!field_.empty()) {
                const bool inEntry = entry_ && event.at - entry_->last < KeyEntries::QUIET.count();
                clearField();
                entries_.cut(KeyEntries::Cause::TOO_EARLY, true, now);
                if (inEntry)
                    fault(false, true);
            }
            return;
        case Event::RELEASE:
            return release(event, now);
        case Event::PRESS:
            return press(event, now);
        }
    }

    void release(const Event& event, KeyEntries::Time now) {
        if (!held_)
            return;
        const bool seen = seen_.erase(event.key) == 1;
        const bool types = event.kind != Kind::TAB;
        if (!seen && !types) {
            EXPECT_FALSE(entries_.release(event.key, types, now)) << "at " << event.at;
            return;
        }
        keyEvent(event.at);
        const bool wasWhole = !entry_->faulty;
        const bool cuts = entries_.release(event.key, types, now);
        if (!seen)
            fault(false, false);
        EXPECT_EQ(cuts, !seen && wasWhole) << "release at " << event.at;
        if (cuts)
            lose(now);
    }

    void press(const Event& event, KeyEntries::Time now) {
        if (!held_)
            return;
        keyEvent(event.at);
        const bool fromElsewhere = event.autoRepeat && !seen_.contains(event.key);
        seen_.insert(event.key);
        const bool faultBefore = entry_->faulty;
        const bool tooSoon = event.at - takenAt_ < KeyEntries::TOO_SOON.count();
        const KeyEntries::Verdict verdict = entries_.press(event.key, event.autoRepeat, now);
        const bool expectedTaken = !faultBefore && !tooSoon && !fromElsewhere;
        if (event.kind == Kind::DIGIT)
            typed_[entryNumber_].push_back(event.digit);
        ASSERT_EQ(verdict.taken, expectedTaken) << "press at " << event.at << ", taken at " << takenAt_;
        EXPECT_EQ(verdict.cuts, !faultBefore && !expectedTaken) << "press at " << event.at;
        if (!expectedTaken) {
            fault(false, false);
            entry_->lost = entry_->lost || !entry_->refused;
            if (verdict.cuts)
                lose(now);
            return;
        }
        switch (event.kind) {
        case Kind::DIGIT:
            field_.push_back({event.digit, entryNumber_});
            break;
        case Kind::LETTER:
            fault(true, false);
            entries_.cut(KeyEntries::Cause::REFUSED, false, now);
            lose(now);
            break;
        case Kind::ENTER:
            answer(event.at);
            break;
        case Kind::TAB:
            break;
        }
    }

    /// An answer holds every digit that reached the window of each of its entries, and only of entries with no fault.
    void answer(std::int64_t at) {
        std::map<int, std::string> byEntry;
        for (const auto& [digit, entry] : field_)
            byEntry[entry].push_back(digit);
        for (const auto& [entry, digits] : byEntry) {
            EXPECT_FALSE(entry == entryNumber_ && entry_->faulty) << "answer at " << at;
            EXPECT_EQ(digits, typed_[entry]) << "answer at " << at << " cuts entry " << entry;
        }
        field_.clear();
        typed_.clear();
    }

    /// Every key event that reaches the window belongs to the entry in progress, or begins one.
    void keyEvent(std::int64_t at) {
        if (entry_ && at - entry_->last >= KeyEntries::QUIET.count())
            endEntry(at);
        if (!entry_) {
            entry_ = Entry{};
            ++entryNumber_;
        }
        entry_->last = at;
    }

    void endEntry(std::int64_t at) {
        if (entry_ && at - entry_->last >= KeyEntries::QUIET.count()) {
            if (entry_->faulty && !entry_->refused && entry_->lost)
                expectedNotices_.push_back(entry_->last + KeyEntries::QUIET.count());
            entry_.reset();
        }
    }

    void fault(bool refused, bool lost) {
        if (!entry_->faulty) {
            entry_->faulty = true;
            entry_->refused = refused;
        }
        entry_->lost = entry_->lost || (lost && !entry_->refused);
    }

    /// The field lets go of what it holds: the keys of an entry that is cut, and any before.
    void lose(KeyEntries::Time now) {
        if (!field_.empty()) {
            clearField();
            fault(false, true);
            entries_.cut(KeyEntries::Cause::TOO_EARLY, true, now);
        }
    }

    void clearField() {
        field_.clear();
        typed_.clear();
    }

    /// As the window's timer does.
    void tickUntil(std::int64_t until) {
        for (int ticks = 0; ticks < 1000; ++ticks) {
            const std::optional<KeyEntries::Time> next = entries_.nextChange(time(now_));
            if (!next || next->time_since_epoch() > Ms(until))
                return;
            now_ = std::chrono::duration_cast<Ms>(next->time_since_epoch()).count();
            entries_.settle(*next);
            noticeAt(now_);
        }
        FAIL() << "the window's timer never rests";
    }

    void noticeAt(std::int64_t at) {
        now_ = std::max(now_, at);
        if (entries_.takeNotice())
            notices_.push_back(at);
    }

    KeyEntries entries_;
    bool held_ = false;
    std::int64_t takenAt_ = 0;
    std::int64_t now_ = 0;
    std::set<KeyEntries::Key> seen_;
    std::optional<Entry> entry_;
    int entryNumber_ = 0;
    /// The field, each digit with its entry, and the digits of each entry that reached the window since the field was
    /// last emptied.
    std::vector<std::pair<char, int>> field_;
    std::map<int, std::string> typed_;
    std::vector<std::int64_t> notices_;
    std::vector<std::int64_t> expectedNotices_;
};

} // namespace

TEST(KeyEntries, AFieldTakesWholeEntriesAloneAndTellsOfTheKeysTypedTooEarly) {
    constexpr std::uint32_t SEED = 20'170'412;
    std::mt19937 random(SEED);
    for (int session = 0; session < 3000; ++session) {
        SCOPED_TRACE("seed " + std::to_string(SEED) + ", session " + std::to_string(session));
        const std::vector<Event> events = generate(random);
        Session().play(events);
        if (HasFailure()) {
            for (const Event& event : events)
                std::cerr << event << "\n";
            return;
        }
    }
}

TEST(KeyEntries, HoldsTheFirstMomentAfterTheKeyboardCameAndACutEntryUntilTheKeyboardIsQuiet) {
    KeyEntries entries;
    const KeyEntries::Time taken{};
    EXPECT_FALSE(entries.holds(taken));
    entries.keyboardTaken(taken);
    EXPECT_TRUE(entries.holds(taken + 399ms));
    EXPECT_EQ(entries.nextChange(taken), taken + 400ms);
    EXPECT_FALSE(entries.holds(taken + 400ms));
    EXPECT_EQ(entries.nextChange(taken + 400ms), std::nullopt);

    EXPECT_FALSE(entries.press(1, false, taken + 300ms).taken);
    EXPECT_TRUE(entries.holds(taken + 1299ms));
    EXPECT_EQ(entries.nextChange(taken + 500ms), taken + 1300ms);
    EXPECT_FALSE(entries.holds(taken + 1300ms));
    EXPECT_FALSE(entries.takeNotice());
    entries.settle(taken + 1300ms);
    EXPECT_TRUE(entries.takeNotice());
    EXPECT_FALSE(entries.takeNotice());
    EXPECT_TRUE(entries.press(2, false, taken + 1300ms).taken);
}
