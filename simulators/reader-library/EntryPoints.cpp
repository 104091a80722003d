/*
 * Exports the C functions of the simulated card-reader library and runs each through one common
 * frame. An entry point wraps its work in a lambda for `answer`, which lets in one call at a time
 * and hands it to `perform`. That refreshes the description, injects a fault or runs the work on
 * the shared `Workstation`, then applies the changes that are due and writes the journals. A
 * `Code` thrown by the work becomes the return value, while a standard exception is printed and
 * gives ERR_LOGICIEL.
 */
#include "Workstation.h"

#include <atomic>
#include <fstream>
#include <iostream>

using namespace reader_simulator;
using Int = std::int32_t;

namespace {

struct Simulator {
    // Declared before `workstation`, which keeps a reference to its hardware. A new description is
    // assigned into the same object, so that reference stays valid.
    Description description;
    Workstation workstation{description.hardware()};
    std::atomic_flag busy;

    const Hardware& hardware() const { return description.hardware(); }
};

// Never destroyed: a host may close its sessions while it exits.
Simulator& simulator = *new Simulator;
Workstation& workstation = simulator.workstation;

std::string text(const char* argument) {
    return argument ? argument : "";
}

// On entry `length` is the room in `area`, on return the number of bytes written, without a
// terminator. A text of 300 bytes for a room of 200 throws and leaves both untouched.
void giveText(std::string_view content, char* area, Int* length) {
    if (std::ssize(content) > *length)
        throw ERR_PARAM_TAILLE;
    *length = static_cast<Int>(content.copy(area, content.size()));
}

template <class Work>
long perform(const char* function, Int* length, Work work) {
    // Comes before the fault is looked up, since a new file brings its own faults and restarts the
    // counts.
    if (simulator.description.refresh())
        workstation.noticeChange();

    const Fault fault = simulator.description.faultFor(function);
    long result = fault.code.value_or(OK);
    // A fault code from 1 to 99 replaces the work: 25 gives a timeout and leaves the sessions
    // alone. With another, say 120, the work runs, and 120 is returned unless the work throws its
    // own code.
    if (result < 1 || result > 99) {
        try {
            work();
        } catch (Code code) {
            result = code;
        }
    }
    if (length && fault.length)
        *length = *fault.length;

    // Done after the work, so that this call still sees the old cards and the next one the new.
    if (simulator.description.applyChanges(function))
        workstation.noticeChange();
    if (const std::string& journal = simulator.description.journal(); !journal.empty())
        std::ofstream(journal, std::ios::app | std::ios::binary) << function << ' ' << result << '\n';
    // Taken even when there is no file to write to, or an old PIN would be logged with a later
    // call.
    const auto presented = workstation.takePresented();
    if (const std::string& checks = simulator.description.pinChecks(); presented && !checks.empty()) {
        std::ofstream(checks, std::ios::app | std::ios::binary)
            << "PIN " << presented->first << ' ' << presented->second << ' ' << result << '\n';
    }
    return result;
}

/// Runs one call. `length` is where it reports the size of its output, if it does.
template <class Work>
long answer(const char* function, Int* length, Work work) noexcept {
    // The real library is not thread-safe: give away a host that makes two calls at once.
    if (simulator.busy.test_and_set(std::memory_order_acquire))
        return ERR_EXCLUSIVITE;
    // Stands if `perform` throws, as it does for a description that cannot be read.
    long result = ERR_LOGICIEL;
    try {
        result = perform(function, length, work);
    } catch (const std::exception& failure) {
        std::cerr << "reader simulator: " << failure.what() << '\n';
    }
    simulator.busy.clear(std::memory_order_release);
    return result;
}

} // namespace

extern "C" long Lec_ListeLecteurs(const char*, char* records, Int* count, Int*) {
    // `__func__` is taken outside the lambda, where it would be "operator()": the description and
    // the journal go by the exported name. Passing `count` as the length lets a fault alter it.
    return answer(__func__, count, [&] { workstation.listReaders(records, *count); });
}

extern "C" long Lec_InitLecteurs(const char*, const char* vitaleReader, const char* cpsReader, Int*) {
    return answer(__func__, nullptr, [&] { workstation.initReaders(text(vitaleReader), text(cpsReader)); });
}

extern "C" long Lec_OuvertureSessionCPS(const char* folder, const char*, Int* session, Int*) {
    return answer(__func__, nullptr, [&] { *session = workstation.openSession(Card::CPS, text(folder)); });
}

extern "C" long Lec_OuvertureSessionVitale(const char* folder, const char*, Int* session, Int*) {
    return answer(__func__, nullptr, [&] { *session = workstation.openSession(Card::VITALE, text(folder)); });
}

extern "C" long Lec_FermetureSessionCPS(Int session, Int*) {
    return answer(__func__, nullptr, [&] { workstation.closeSession(Card::CPS, session); });
}

extern "C" long Lec_FermetureSessionVitale(Int session, Int*) {
    return answer(__func__, nullptr, [&] { workstation.closeSession(Card::VITALE, session); });
}

extern "C" long Lec_IntroductionMstCPS(Int session, Int, char* civility, char* name, Int* state, Int*) {
    return answer(__func__, nullptr, [&] {
        *state = workstation.waitForCps(session);
        // `copy` adds no terminator, and a shorter value leaves the rest of the area as it was.
        simulator.hardware().cps.civility.copy(civility, 2);
        simulator.hardware().cps.name.copy(name, 27);
    });
}

extern "C" long Lec_ControleCPS(Int session, const char* pin, char* expires, char*, char* type, char* wrongPins, char*,
                                Int*) {
    // The count of wrong PINs is written whatever the result: one wrong PIN on a fresh card gives
    // '1' with ERR_PINCODE_INACTIF. The expiry and type are written only once the PIN has passed.
    const long result = answer(__func__, nullptr, [&] {
        workstation.checkPin(session, text(pin));
        simulator.hardware().cps.expires.copy(expires, 8);
        simulator.hardware().cps.type.copy(type, 2);
    });
    *wrongPins = static_cast<char>('0' + workstation.wrongPins());
    return result;
}

extern "C" long Lec_IntroductionMstVitale(Int session, Int, Int* state, Int*) {
    return answer(__func__, nullptr, [&] { *state = workstation.waitForVitale(session); });
}

extern "C" long Lec_LectureVitale(Int session, Int cpsSession, char* xml, Int* length, Int*) {
    return answer(__func__, length, [&] {
        // While no CPS session is open its id is 0, and 0 is then what the caller must pass.
        if (cpsSession != workstation.cpsSession())
            throw ERR_SESSION_INCONNUE;
        giveText(workstation.vitaleCard(session).xml, xml, length);
    });
}

extern "C" long Lec_LectureVitaleDonneesIdentification(Int session, char* xml, Int* length, Int*) {
    return answer(__func__, length, [&] { giveText(workstation.vitaleCard(session).identificationXml, xml, length); });
}

extern "C" long Lec_InformationsAPI(const char*, Int* length, char* xml, Int*) {
    return answer(__func__, length, [&] { giveText(simulator.hardware().information, xml, length); });
}

#ifndef WITHOUT_Lec_Dictionnaire
extern "C" long Lec_Dictionnaire(const char* folder, Int table, const char* code, const char* period, char* label,
                                 Int* length, Int*) {
    return answer(__func__, length,
                  [&] { giveText(workstation.label(text(folder), table, text(code), text(period)), label, length); });
}
#endif
