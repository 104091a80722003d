#pragma once

#include <string_view>

/// The messages that both card sides show the user, each written once; each side gives them its own names.
namespace support::cardMessages {

inline constexpr std::string_view NO_READER = "Veuillez brancher un lecteur de carte et insérer une carte.";
inline constexpr std::string_view NO_CARD = "Veuillez insérer une carte.";
inline constexpr std::string_view INIT_ERROR = "Erreur, relancez le programme avec un lecteur branché et configuré.";
inline constexpr std::string_view PIN_ERROR = "Code pin incorrect.";
inline constexpr std::string_view NO_PIN_ERROR = "Veuillez saisir un code pin.";

} // namespace support::cardMessages
