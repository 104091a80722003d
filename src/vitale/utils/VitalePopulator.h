#pragma once

#include "vitale/model/Acknowledge.h"

namespace vitale::utils {

/// Fills the members marked with a Dictionnaire.
class VitalePopulator {
public:
    /// The label of a code, or nothing. `position` is the record's index in the list that holds it, else 0.
    using LookUp = std::function<support::Text(std::int32_t table, const std::string& code, std::int32_t position)>;

    explicit VitalePopulator(LookUp lookUp) : lookUp_(std::move(lookUp)) {}

    /// Throws support::Error when a centre needs a label and the scheme is not a number.
    void populate(model::CardVitaleInfo& card) const;
    void populate(model::CardCpsInfo& card) const;

private:
    template <class T>
    void populateObject(T& value, std::int32_t position) const;

    LookUp lookUp_;
};

} // namespace vitale::utils
