#include "vitale/providers/DialogProviderConsole.h"

#include "platform/Console.h"
#include "support/Text.h"
#include "vitale/PinRule.h"

#include <fmt/core.h>

namespace vitale::providers {
namespace {

using support::Secret;

/// More than any answer holds: a longer line is refused whole, never cut short.
constexpr std::size_t LONGEST_LINE = 256;

/// One line typed. A Secret whatever the question, so that there is one way to read.
struct Line {
    /// The input ended before a line did.
    bool ended = false;
    /// Nothing for a line longer than any answer.
    std::optional<Secret> text;
};

Line readLine() {
    std::array<char, LONGEST_LINE> line;
    std::size_t length = 0;
    bool tooLong = false;
    std::optional<char> byte;
    while ((byte = platform::console::readByte()) && byte != '\n') {
        if (byte == '\r')
            continue;
        if (length < line.size())
            line[length++] = *byte;
        else
            tooLong = true;
    }
    Line read{.ended = !byte && length == 0 && !tooLong, .text = {}};
    if (!read.ended && !tooLong)
        read.text.emplace(std::string_view(line.data(), length));
    support::wipe(line.data(), length);
    return read;
}

/// The first answer that `parse` accepts; nothing at the end of the input.
template <class Parse>
auto ask(const std::string& prompt, const std::string& expectation, Parse parse) -> decltype(parse(Secret())) {
    for (;;) {
        platform::console::write(prompt);
        const Line line = readLine();
        if (line.ended)
            return std::nullopt;
        if (line.text) {
            if (auto answer = parse(*line.text))
                return answer;
        }
        platform::console::write("Valeur invalide.\nAttendu : " + expectation + ".\n");
    }
}

} // namespace

std::optional<Secret> DialogProviderConsole::getPin(const support::Text&) {
    const platform::console::HiddenInput hidden;
    return ask("Code pin de la carte CPS :  ", PIN_RULE.expectation(),
               [](const Secret& pin) { return PIN_RULE.accepts(pin.reveal()) ? std::optional(pin) : std::nullopt; });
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
