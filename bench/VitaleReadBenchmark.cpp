/*
 * Measures a read without CPS through the facade against the library calls made directly. The
 * facade reads once to give BareRead its sample, then runs the timed loop and closes. Only then
 * does BareRead open a session of its own and repeat its calls as many times as the loop ran, so
 * that both totals can be divided by the same count.
 */
#include "Timing.h"
#include "common/TestSupport.h"
#include "support/Json.h"
#include "vitale/VitaleFactory.h"
#include "vitale/internal/SystemUtils.h"
#include "vitale/providers/NoDialogProvider.h"

#include <benchmark/benchmark.h>

namespace {

using vitale::internal::IApiLec;

/// The library calls of a read without CPS, made directly and with nothing done about their outputs.
class BareRead {
public:
    // Counts the member names that end in Libelle in the sample's JSON: each match becomes a line
    // break, and the pieces less one are the matches. Three matches give four pieces, hence three
    // look-ups.
    BareRead(std::string folder, const vitale::model::Acknowledge& sample) : folder_(std::move(folder)) {
        // One look-up for each label of the card.
        labels_ =
            support::split(support::replaceAll(support::toJson(sample).dump(), "Libelle\"", "\n"), '\n').size() - 1;
    }

    /// The library has one Vitale session, so the facade must have closed its own.
    Microseconds run(benchmark::IterationCount reads) {
        std::int32_t session = 0;
        library_.function(IApiLec::Lec_OuvertureSessionVitale)(folder_.c_str(), "bench", &session, &ignored_);
        // Opening and closing the session stay outside the measured part.
        const Microseconds elapsed = timed([&] {
            while (reads-- > 0)
                read(session);
        });
        library_.function(IApiLec::Lec_FermetureSessionVitale)(session, &ignored_);
        return elapsed;
    }

private:
    void read(std::int32_t session) {
        // Matches the size of area_, and is set anew for each read because the calls get its
        // address and may change it.
        std::int32_t length = 100'000;
        listeLecteurs_(folder_.c_str(), readers_.data(), &ignored_, &ignored_);
        introductionMstVitale_(session, 1, &ignored_, &ignored_);
        if (lectureVitale_(session, 0, area_.data(), &length, &ignored_) != 0)
            throw std::runtime_error("the bare read failed");
        // The assignment yields length itself, so each call gets its address with the value back
        // at 128. The answers overwrite the card data in area_, which nothing reads afterwards.
        for (std::size_t i = 0; i < labels_; ++i)
            dictionnaire_(folder_.c_str(), 1, "01", "", area_.data(), &(length = 128), &ignored_);
    }

    // Members are initialised in the order of their declaration: library_ must stay ahead of the
    // function pointers taken from it.
    const vitale::internal::IJNApiLec library_ = vitale::internal::SystemUtils::declarationInstance();
    const decltype(IApiLec::Lec_ListeLecteurs)::Function listeLecteurs_ = library_.function(IApiLec::Lec_ListeLecteurs);
    const decltype(IApiLec::Lec_IntroductionMstVitale)::Function introductionMstVitale_ =
        library_.function(IApiLec::Lec_IntroductionMstVitale);
    const decltype(IApiLec::Lec_LectureVitale)::Function lectureVitale_ = library_.function(IApiLec::Lec_LectureVitale);
    const decltype(IApiLec::Lec_Dictionnaire)::Function dictionnaire_ = library_.function(IApiLec::Lec_Dictionnaire);
    const std::string folder_;
    std::size_t labels_ = 0;
    std::array<char, 4 * sizeof(vitale::internal::InfosLecteur)> readers_{};
    std::vector<char> area_ = std::vector<char>(100'000);
    std::int32_t ignored_ = 0;
};

// The simulator answers at once where a real card takes a second or so: the overhead says more than the ratio.
void VitaleRead(benchmark::State& state) {
    support::logging::setLevels({{"root", support::LogLevel::Warn}});
    const test::TemporaryFolder installation;
    std::filesystem::copy(SIMULATOR_DATA, installation.path());
    // Joining with an empty path leaves a separator at the end of the folder.
    const std::string folder = installation.path() / "";
    const auto facade = vitale::VitaleFactory::createWithContext(
                            SIMULATOR, folder, "", std::make_shared<vitale::providers::NoDialogProvider>())
                            .vitaleFacade;
    BareRead bare(folder, facade->readVitaleWithoutCps());

    const Microseconds agent = timed([&] {
        for ([[maybe_unused]] const auto iteration : state) {
            if (facade->readVitaleWithoutCps().error)
                throw std::runtime_error("the read failed");
        }
    });
    facade->close();
    const Microseconds peer = bare.run(state.iterations());

    // kAvgIterations divides by the number of reads: over 100 reads, agent = 3000 and peer = 2000
    // give peer_us = 20, overhead_us = 10 and ratio = 1.5.
    state.counters["peer_us"] = {peer.count(), benchmark::Counter::kAvgIterations};
    state.counters["overhead_us"] = {(agent - peer).count(), benchmark::Counter::kAvgIterations};
    state.counters["ratio"] = agent / peer;
}
BENCHMARK(VitaleRead)->Unit(benchmark::kMicrosecond);

} // namespace
