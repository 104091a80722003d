#pragma once

#include "vitale/model/CardReaderInfo.h"

namespace vitale::model {

/// A hash of a record or of a member's value, consistent with its equality.
template <class T>
std::size_t hashCode(const T& value) {
    std::size_t hash = 1;
    const auto add = [&hash](const auto& part) { hash = hash * 59 + hashCode(part); };
    if constexpr (std::same_as<T, CardReaderInfo>) {
        return hashCode(value.name);
    } else if constexpr (support::Record<T>) {
        for (const bool flags : {true, false}) {
            support::forEachField<T>([&]<class F>(const F& field) {
                if (std::same_as<typename F::Type, bool> == flags)
                    add(field.read(value));
            });
        }
    } else if constexpr (support::isA<T, std::vector>) {
        std::for_each(value.begin(), value.end(), add);
    } else if constexpr (support::isA<T, std::optional>) {
        return value ? hashCode(*value) : 43;
    } else if constexpr (std::same_as<T, bool>) {
        return value ? 79 : 97;
    } else {
        return std::hash<T>{}(value);
    }
    return hash;
}

} // namespace vitale::model
