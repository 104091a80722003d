#pragma once

#include "cps/CpsFacade.h"
#include "vitale/VitaleException.h"
#include "vitale/VitaleFacade.h"

#include <atomic>

namespace test {

/// Only what the desktop shell may ask of the facades: it never runs a card operation.
[[noreturn]] inline void notForTheShell() {
    throw std::logic_error("The desktop shell must not call this");
}

class FakeCpsFacade : public cps::CpsFacade {
public:
    std::vector<cps::model::CardReaderInfo> readers{{.id = 4, .name = "Lecteur USB 0", .cardPresent = true}};
    bool failing = false;
    std::atomic<std::int64_t> selectedReader = -1;
    support::PinRule pinRule{4, 16};
    /// That of the card in use, for instance.
    std::optional<std::int64_t> loginReader;

    std::vector<cps::model::CardReaderInfo> getAvailableReaders() override {
        if (failing)
            throw cps::CpsException("Erreur lors de la recheche de lecteur.");
        return readers;
    }
    support::PinRule getPinRule(std::int64_t) override { return pinRule; }
    std::optional<std::int64_t> getLoginReader() override { return loginReader; }
    bool isAvailable() override { return std::ranges::any_of(readers, &cps::model::CardReaderInfo::cardPresent); }
    void selectReader(std::optional<std::int64_t> id) override { selectedReader = id.value(); }
    void addListener(cps::CpsListener&) override {}

    void close() override { notForTheShell(); }
    std::optional<support::Bytes> findObject(const std::string&) override { notForTheShell(); }
    cps::PinProvider& getPinProvider() override { notForTheShell(); }
    bool isLogged() override { notForTheShell(); }
    cps::CpsCardInfo readInfo() override { notForTheShell(); }
    cps::CpsCardInfo readInfo(bool) override { notForTheShell(); }
    void setPin(const support::Secret&) override { notForTheShell(); }
    std::optional<cps::X509Certificate> getCertificate(std::optional<cps::IgcZuzerAlias>) override { notForTheShell(); }
    support::Bytes sign(cps::IgcZuzerAlias, const support::Bytes&, SupportedAlgorithm) override { notForTheShell(); }
};

class FakeVitaleFacade : public vitale::VitaleFacade {
public:
    using Acknowledge = vitale::model::Acknowledge;

    std::optional<std::vector<vitale::model::CardReaderInfo>> readers{{
        {.name = "Lecteur bifente 1", .cardPresent = true, .readerType = vitale::model::ReaderType::TYPE_VITALE},
    }};
    std::function<void()> onListing = [] {};
    bool informationFails = false;
    std::vector<std::string> selectedReaders;

    Acknowledge getAvailableReaders() override {
        onListing();
        return {.cardReaders = readers};
    }
    vitale::model::InformationAPI getInformationsAPI() override {
        if (informationFails)
            throw vitale::VitaleException("No information", 10);
        return {.apiLecVitale = {{.version = "6.05"}}, .runningInfos = support::TextMap()};
    }
    void selectReader(const std::string& name) override { selectedReaders.push_back(name); }

    void close() override { notForTheShell(); }
    vitale::DialogProvider& getDialogProvider() override { notForTheShell(); }
    Acknowledge readVitale(bool) override { notForTheShell(); }
    Acknowledge readVitaleWithoutCps(bool) override { notForTheShell(); }
    Acknowledge readVitaleDonneesIdentification(bool) override { notForTheShell(); }
    void setPin(support::Secret) override { notForTheShell(); }
};

inline const std::vector<cps::CpsCardInfo::CpsActivityPs> ACTIVITIES{
    {.structRaisSoc = "CABINET DU PARC", .structIdNat = "401"},
    {.structRaisSoc = "HÔPITAL NORD", .structIdNat = "102"},
};

inline const std::vector<vitale::model::data::TAsnBeneficiaire> BENEFICIAIRES{
    {.ident = {{.nomUsuel = "DUPONT", .prenomUsuel = "JEAN", .dateNaissance = "15031985"}}},
    {.ident = {{.nomUsuel = "DUPONT", .prenomUsuel = "ZOÉ", .dateNaissance = "120701"}}},
    {},
};

} // namespace test
