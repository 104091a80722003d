// The agent's CPS operations beside two peers on the same token, all as counters:
//   module_us, vs_module: the bare C_SignInit and C_Sign, so that vs_module is the agent's overhead;
//   tool_ms, vs_tool: one run of `pkcs11-tool --sign`, which also starts a process, loads the module and logs in.

#include "Timing.h"
#include "cps/CpsFactory.h"
#include "cps/CpsSimulator.h"
#include "cps/Peers.h"
#include "cps/asn1/ASN1toCpsConverter.h"
#include "cps/providers/NoPinProvider.h"
#include "cps/xipki/Pkcs11Session.h"
#include "platform/Files.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// Runs of the tool for each benchmark; each one starts a process, so they take far longer than a
// signature.
constexpr int TOOL_RUNS = 5;

// The static is built at the first call and stays until the process ends, so the benchmarks that
// name this function share one simulator description.
std::string simulator() {
    static const test::CpsSimulator withoutCallLog(R"({"log": ""})");
    return test::CpsSimulator::modulePath();
}

std::string softHsm() {
    return test::SoftHsmToken::instance().modulePath();
}

// Logging goes off for the whole process before the facade exists, so that it stays out of the
// figures. The first reader listed is taken; at(0) throws when there is none.
std::shared_ptr<cps::CpsFacade> logIn(const std::string& module) {
    support::logging::setLevels({{"root", support::LogLevel::Off}});
    auto facade = cps::CpsFactory::create(module, std::make_shared<cps::NoPinProvider>());
    facade->selectReader(facade->getAvailableReaders().at(0).id);
    facade->setPin(support::Secret("1234"));
    return facade;
}

// Converts the microseconds of timed into seconds, the unit that SetIterationTime expects.
template <class Action>
double secondsOf(Action action) {
    return std::chrono::duration<double>(timed(action)).count();
}

/// The best of a few runs.
double toolSeconds(const std::string& module, const support::Bytes& block) {
    // Holds the input file of the tool, so it must stay in scope until the last run is over.
    const test::TemporaryFolder folder;
    const std::string arguments =
        "--sign --mechanism RSA-PKCS --id 01 --input-file " + folder.write("block", support::asText(block)).string();
    double best = std::numeric_limits<double>::max();
    // Other work on the machine can only lengthen a run, so the minimum is the steadiest figure.
    for (int run = 0; run < TOOL_RUNS; ++run)
        best = std::min(best, secondsOf([&] { test::pkcs11Tool(module, arguments); }));
    return best;
}

// The token comes as a function: it is prepared only when the benchmark runs, and its address
// tells at the end which token it was.
void CpsAuthenticationSignature(benchmark::State& state, std::string (*token)()) {
    const std::string path = token();
    const auto facade = logIn(path);
    const support::Bytes data(49, 'x');
    const auto sign = [&] { facade->sign(cps::IgcZuzerAlias::AUTHENTIFICATION, data); };
    sign(); // The simulator generates its key at the first use.

    // A second session, beside the facade's own. It is given no PIN: PKCS #11 shares the login
    // state between an application's sessions on a token, so it relies on the login behind the
    // first signature above.
    const cps::Pkcs11Module module(platform::toPath(path));
    cps::Pkcs11Session session(module, module.slots(true).at(0));
    const auto keys = session.findRsaPrivateKeys();
    const CK_OBJECT_HANDLE key =
        *std::find_if(keys.begin(), keys.end(), [&](auto each) { return session.label(each) == "CPS_PRIV_AUT"; });

    // In turns, so that a busy machine slows both alike.
    double agent = 0;
    double bare = 0;
    for (auto _ : state) {
        const double seconds = secondsOf(sign);
        // With UseManualTime only this figure is reported, so the bare signature made in the same
        // iteration does not count in it.
        state.SetIterationTime(seconds);
        agent += seconds;
        bare += secondsOf([&] { session.sign(CKM_RSA_PKCS, key, data, {}); });
    }

    const double tool = toolSeconds(path, data);
    const auto signatures = static_cast<double>(state.iterations());
    // The sums are in seconds. Over 500 iterations, bare = 0.5 gives 0.5 / 500 * 1e6 = 1000
    // module_us; agent = 0.6 gives vs_module = 1.2, and with tool = 0.06, vs_tool = 0.0012 / 0.06
    // = 0.02.
    state.counters = {{"module_us", bare / signatures * 1e6},
                      {"vs_module", agent / bare},
                      {"tool_ms", tool * 1e3},
                      {"vs_tool", agent / signatures / tool}};
    if (token == simulator)
        state.SetLabel("each pkcs11-tool run generates its key");
}

void CpsCardRead(benchmark::State& state, std::string (*token)()) {
    // Logging in stays outside the loop, so that the figure covers readInfo alone.
    const auto facade = logIn(token());
    for (auto _ : state)
        benchmark::DoNotOptimize(facade->readInfo(false));
}

void CpsCardDecoding(benchmark::State& state) {
    // The raw values are fetched once. Each iteration starts from an empty map, so it decodes
    // every value and converts the whole card again.
    const auto values = test::fixtureCardObjects();
    for (auto _ : state) {
        cps::ASN1toCpsConverter::CardObjects objects;
        for (const auto& [label, value] : values)
            objects[label] = cps::ASN1Decoder::read(value);
        benchmark::DoNotOptimize(cps::ASN1toCpsConverter::convert(objects));
    }
}

} // namespace

BENCHMARK_CAPTURE(CpsAuthenticationSignature, simulator, simulator)
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CpsAuthenticationSignature, softhsm, softHsm)
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CpsCardRead, simulator, simulator)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CpsCardRead, softhsm, softHsm)->Unit(benchmark::kMicrosecond);
BENCHMARK(CpsCardDecoding)->Unit(benchmark::kMicrosecond);
