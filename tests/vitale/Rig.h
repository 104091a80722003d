#pragma once

#include "common/TestSupport.h"
#include "support/Json.h"
#include "vitale/VitaleFactory.h"

#include <deque>
#include <gmock/gmock.h>

namespace test {

/// A user who follows a script, and gives up when it runs out.
struct ScriptedUser : vitale::DialogProvider {
    std::deque<std::string> pins;
    /// What they do when asked for a card.
    std::deque<std::function<void()>> actions;
    std::function<std::optional<std::int32_t>()> choose = [] { return std::nullopt; };

    /// Each as "PIN message", "CPS message", "VITALE message" or "CHOICE count".
    std::vector<std::string> questions;
    int listings = 0;

    std::optional<support::Secret> getPin(const support::Text& message) override;
    std::optional<std::int32_t>
    selectBeneficiaire(const std::vector<vitale::model::data::TAsnBeneficiaire>& beneficiaires) override;
    void setReaders(const std::vector<vitale::model::CardReaderInfo>&) override { ++listings; }
    void showError(const std::string& message, vitale::model::CardType) override { questions.push_back(message); }
    bool waitUserAction(const std::string& message, vitale::model::CardType cardType) override;
};

/// A facade on the simulated reader library, installed in a temporary folder.
class Rig {
public:
    enum Provider { SCRIPTED, SILENT };

    /// `description` holds members of the simulator's description, without the braces.
    explicit Rig(const std::string& description = "", Provider provider = SCRIPTED);

    void describe(const std::string& description) const;
    /// Another facade on the same installation.
    vitale::VitaleFactory::VitaleRunningContext create(std::shared_ptr<vitale::DialogProvider> provider) const;
    vitale::VitaleFacade* operator->() const { return facade.get(); }

    /// The library calls since the last time, without "Lec_", the dictionary's and the results that are 0.
    std::string calls() const;
    std::filesystem::path file(const std::string& name) const { return folder.path() / name; }

    const TemporaryFolder folder;
    const ScopedEnvironment variable{"ORVALA_READER_SIMULATOR", file("description.json").string()};
    const LogCapture log{support::LogLevel::Debug};
    const std::shared_ptr<ScriptedUser> user = std::make_shared<ScriptedUser>();
    std::shared_ptr<vitale::VitaleFacade> facade;
};

/// The "readers" member for readers named A, B, ... with, by letter: Vitale, Cps, Other, or "-" for no card.
std::string readers(std::string_view cards);
/// The "faults" member for a function, without its "Lec_".
std::string fault(std::string_view function, long code, int times = 1'000'000);

/// "OK", or the error's name and message; then the warnings, if any.
std::string outcome(const vitale::model::Acknowledge& ack);
std::size_t occurrences(std::string_view text, std::string_view part);

} // namespace test
