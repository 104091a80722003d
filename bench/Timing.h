/*
 * Times one call of an action on the steady clock, in fractional microseconds.
 */
#pragma once

#include <chrono>

using Microseconds = std::chrono::duration<double, std::micro>;

template <class Action>
Microseconds timed(Action action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - start;
}
