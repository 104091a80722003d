#include "vitale/providers/DialogProviderConsole.h"

#include "platform/Console.h"
#include "support/PinRule.h"
#include "support/Text.h"

#include <fmt/core.h>

namespace vitale::providers {
namespace {

using support::Secret;

constexpr std::size_t MINIMUM_PIN_LENGTH = 4;

/// Nothing at the end of the input. A Secret whatever the question, so that there is one way to read.
std::optional<Secret> readLine() {
    std::array<char, 256> line;
    std::size_t length = 0;
    std::optional<char> byte;
    while ((byte = platform::console::readByte()) && byte != '\n') {
        if (byte != '\r' && length < line.size())
            line[length++] = *byte;
    }
    std::optional<Secret> answer;
    if (byte || length > 0)
        answer.emplace(std::string_view(line.data(), length));
    support::wipe(line.data(), length);
    return answer;
}

/// The first answer that `parse` accepts; nothing at the end of the input.
template <class Parse>
auto ask(const std::string& prompt, const std::string& expectation, Parse parse) -> decltype(parse(Secret())) {
    for (;;) {
        platform::console::write(prompt);
        const std::optional<Secret> line = readLine();
        if (!line)
            return std::nullopt;
        if (auto answer = parse(*line))
            return answer;
        platform::console::write("Valeur invalide.\nAttendu : " + expectation + ".\n");
    }
}

} // namespace

std::optional<Secret> DialogProviderConsole::getPin(const support::Text&) {
    const platform::console::HiddenInput hidden;
    // A PIN that no card holds would only cost a try.
    return ask("Code pin de la carte CPS :  ",
               fmt::format("au moins {} caractères, rien que des chiffres", MINIMUM_PIN_LENGTH), [](const Secret& pin) {
                   return pin.size() >= MINIMUM_PIN_LENGTH && support::PinRule().accepts(pin.reveal())
                              ? std::optional(pin)
                              : std::nullopt;
               });
}

std::optional<std::int32_t>
DialogProviderConsole::selectBeneficiaire(const std::vector<model::data::TAsnBeneficiaire>& beneficiaires) {
    std::string prompt = "Selectionnez l'index du bénéficiaire : \n";
    std::int32_t count = 0;
    for (const auto& beneficiaire : beneficiaires) {
        const auto identity = beneficiaire.ident.value_or(model::data::TAsnIdentification{});
        // Names come from the card: none may add a line of its own to the choice.
        prompt += fmt::format("{} - {} {}\n", count++, support::escapeControls(identity.nomUsuel.value_or("")),
                              support::escapeControls(identity.prenomUsuel.value_or("")));
    }
    return ask(prompt + ' ', fmt::format("un entier entre 0 et {}", count - 1), [count](const Secret& line) {
        const auto index = support::parseInteger<std::int32_t>(support::trim(line.reveal()));
        return index >= 0 && index < count ? index : std::nullopt;
    });
}

void DialogProviderConsole::showError(const std::string& message, model::CardType) {
    platform::console::write(platform::console::isInteractive() ? message : message + '\n');
}

bool DialogProviderConsole::waitUserAction(const std::string& message, model::CardType) {
    const auto parse = [](const Secret& line) {
        const std::string letter = support::toLower(support::trim(line.reveal()));
        return letter == "y" || letter == "n" ? std::optional(letter == "y") : std::nullopt;
    };
    return ask(message + ": (Y/N): ", "Y ou N", parse).value_or(false);
}

} // namespace vitale::providers
