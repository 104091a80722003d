/*
 * Sorts card objects by label. Certificates get a role from a loose text match, and private keys
 * get a grade for a given role, so that a caller can prefer the best one.
 */
#include "cps/xipki/CardLabels.h"

#include "support/Text.h"

namespace cps {
namespace {

using LabelSet = std::span<const std::string_view>;

constexpr std::string_view PRIVATE_AUTH_POSSIBLE_LABELS[] = {"CPS_PRIV_AUT", "AUT"};
constexpr std::string_view PRIVATE_SIGN_POSSIBLE_LABELS[] = {"CPS_PRIV_SIG", "SIG"};
constexpr std::string_view CERT_AUTH_POSSIBLE_LABELS[] = {"Authentification", "Authentication", "Auth"};
constexpr std::string_view CERT_SIGN_POSSIBLE_LABELS[] = {"Signature", "Sig"};

bool hasLabelIn(std::string_view label, LabelSet set) {
    const std::string lowerCase = support::toLower(label);
    return std::any_of(set.begin(), set.end(),
                       [&](std::string_view text) { return support::contains(lowerCase, support::toLower(text)); });
}

} // namespace

std::optional<IgcZuzerAlias> roleOfCertificate(std::string_view label) {
    if (hasLabelIn(label, CERT_AUTH_POSSIBLE_LABELS))
        return IgcZuzerAlias::AUTHENTIFICATION;
    // Reached only when no authentication text matched, which settles a label that holds both.
    if (hasLabelIn(label, CERT_SIGN_POSSIBLE_LABELS))
        return IgcZuzerAlias::SIGNATURE;
    return std::nullopt;
}

KeyMatch matchKey(std::string_view label, IgcZuzerAlias role) {
    const LabelSet set =
        role == IgcZuzerAlias::AUTHENTIFICATION ? PRIVATE_AUTH_POSSIBLE_LABELS : PRIVATE_SIGN_POSSIBLE_LABELS;
    // Exact means the same case too: "AUT" is EXACT for authentication, while "aut" falls through
    // to the caseless search and is PARTIAL.
    if (std::find(set.begin(), set.end(), label) != set.end())
        return KeyMatch::EXACT;
    return hasLabelIn(label, set) ? KeyMatch::PARTIAL : KeyMatch::NONE;
}

} // namespace cps
