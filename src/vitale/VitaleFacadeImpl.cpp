/*
 * Runs the card reads, each as one sequence under `mutex_`: look up the readers, open the
 * sessions, check the CPS card if the mode asks for it, wait for the Vitale card, then read and
 * parse its XML. The steps share a Read, whose Acknowledge collects the results, and guarded turns
 * an exception into that Acknowledge's failure. The waiting steps may call restartSession, so
 * session ids and the cached CPS card can change in the middle of a read. init comes first: it
 * settles the library's folder and checks its files and version.
 */
#include "vitale/VitaleFacadeImpl.h"

#include "platform/Files.h"
#include "support/Log.h"
#include "vitale/Errors.h"
#include "vitale/PinRule.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/ApiLecIni.h"
#include "vitale/internal/FabriqueAccesApiLec.h"
#include "vitale/internal/ReturnCodes.h"
#include "vitale/internal/SystemUtils.h"
#include "vitale/internal/VitaleXmlMapper.h"

#include <cmath>

namespace vitale {
namespace {

using namespace internal;
using model::Acknowledge;
using model::CodeErreur;

const support::Logger logger{"fr.dizirizadev.vitale.VitaleFacadeImpl"};

constexpr float MINIMUM_VERSION = 6.0F;
constexpr int MAX_RESTARTS = 4;
constexpr std::int32_t CARD_AREA = 100'000;
constexpr std::int32_t TEST_CARD_STATE = 0x1000;

// A failure is logged and goes no further, so init carries on without the module.
void loadCryptoLibrary(const std::string& path) {
    try {
        const platform::SharedLibrary staysLoaded(platform::toPath(path));
    } catch (const std::exception& failure) {
        logger.warn("Crypto lib non trouvé: {}\n{}", path, support::describe(failure));
    }
}

/// The library reads them: a FIFO or a device in their place would hold it for ever.
void requireFile(const std::string& path, const CodeErreur& missing) {
    try {
        platform::requireRegularFile(platform::toPath(path));
    } catch (const std::system_error& failure) {
        // The entry's label already says that the file is missing.
        const bool absent = failure.code() == std::errc::no_such_file_or_directory;
        throw VitaleException(fmt::format("{} - {}", missing.label, absent ? path : failure.what()), missing);
    }
}

// The whole trimmed text must be one finite number: "6.10" reads as 6.1 and passes, "5.9" is too
// old, and "6.1.2" is refused because parsing stops before its end. An absent version becomes an
// empty text and is refused too, which is what lets init dereference it afterwards.
void requireSupported(const support::Text& version) {
    const std::string digits(support::trim(version.value_or("")));
    float number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(number))
        throw support::Error("La version de la librairie api_lec n'est pas un nombre : " + support::orNull(version));
    if (number < MINIMUM_VERSION)
        throw VitaleException("La version supportée doit être supérieur à 6.0", CodeErreur::ERR_VERSION_LIB);
}

// What the steps put in the Acknowledge before an exception stays there, so a step that must not
// leave partial data has to clear it itself, as checkSameCard does.
template <class Steps>
Acknowledge guarded(Steps steps) {
    Acknowledge ack{.status = Acknowledge::Status::OK};
    try {
        steps(ack);
    } catch (const std::exception& failure) {
        handleException(ack, failure);
    }
    return ack;
}

// Relies on _readVitale, which adds an empty `tech` when the card's XML brings none.
support::Text serialNumber(const Acknowledge& ack) {
    return ack.cardVitale ? ack.cardVitale->data->tech->numSerie : std::nullopt;
}

/// Card data is personal health data.
template <class Card>
void traceCard(const Card& card) {
    if (logger.isEnabled(support::LogLevel::Trace))
        logger.trace("{}", support::toString(card));
}

} // namespace

// The provider must not be null, as `pins_` takes a reference to it here. The later members refer
// to `library_` and to one another, so their declaration order matters: `sessions_` is destroyed
// before the library through which it closes its sessions.
VitaleFacadeImpl::VitaleFacadeImpl(std::shared_ptr<DialogProvider> dialogProvider)
    : dialogs_(std::move(dialogProvider)), library_{FabriqueAccesApiLec::getAccesApiLec(
                                                        FabriqueAccesApiLec::TYPE_ACCES_JNA),
                                                    SystemUtils::getModulePath()},
      vitalePopulator_(std::bind_front(&ReaderLibrary::getDictionnaireLibelle, &library_)), pins_(*dialogs_),
      sessions_(library_), readers_(library_, sessions_, pins_), cpsCheck_(library_.api, sessions_, pins_) {
    try {
        dialogs_->registerFacade(*this);
    } catch (const VitaleException&) {
        dialogs_->showError(std::string(Errors::INIT_ERROR), model::CardType::VITALE);
        throw;
    }
}

model::InformationAPI VitaleFacadeImpl::init(const VitaleFactory::VitaleRunningContext& context) {
    if (!context.libFilePath.empty())
        SystemUtils::setPath(context.libFilePath);
    if (!context.cryptoFilePath.empty())
        loadCryptoLibrary(context.cryptoFilePath);
    // Has to precede the building of `iniPath` and the checks of the two tables, which all start
    // from this folder.
    if (!context.iniFilePath.empty())
        library_.modulePath = SystemUtils::toModulePath(context.iniFilePath);

    const std::string libPath = SystemUtils::getLibPath();
    SystemUtils::declarationInstance();
    const std::string iniPath = library_.modulePath + std::string(ApiLecIni::FILE_NAME);
    for (const auto& leftover :
         platform::removeLeftoversOfReplace(platform::toPath(iniPath), platform::processStartTime()))
        logger.info("Removed {}, left by a rewrite that was cut short", platform::toUtf8(leftover));
    requireFile(iniPath, CodeErreur::ERR_INIT_FICHIER);
    requireFile(library_.modulePath + "tablebin.hab", CodeErreur::ERR_INIT_HAB);
    requireFile(library_.modulePath + "tablebin.lec", CodeErreur::ERR_INIT_TABLE);

    model::InformationAPI information = library_.readInformation();
    const support::Text version = information.apiLecVitale ? information.apiLecVitale->version : std::nullopt;
    // Must stay ahead of the `*version` below.
    requireSupported(version);

    const auto& system = platform::OperatingSystem::current();
    runningInfos_ = {{".ini", iniPath},
                     {"OS", system.name},
                     {"X86 architecture", support::toString(system.is32Bit)},
                     {"Librairie", libPath},
                     {"Version lib", *version}};
    information.runningInfos = runningInfos_;
    return information;
}

model::InformationAPI VitaleFacadeImpl::getInformationsAPI() {
    model::InformationAPI information = library_.readInformation();
    information.runningInfos = runningInfos_;
    return information;
}

void VitaleFacadeImpl::setPin(support::Secret pin) {
    // Before anything is replaced: the PIN kept until now stays.
    if (const auto refusal = pinRefusal(pin.reveal()))
        throw VitaleException(*refusal, CodeErreur::ERR_PINCODE_INACTIF);
    // Taken after the check, so a refused PIN is reported at once, even while a read holds the
    // lock.
    const support::MutexLock lock(mutex_);
    pins_.setPin(std::move(pin));
}

void VitaleFacadeImpl::close() {
    const support::MutexLock lock(mutex_);
    // The PIN stays: a backend logs in once and relies on it for the later reads, across closes and lost links.
    sessions_.release();
}

Acknowledge VitaleFacadeImpl::getAvailableReaders() {
    // Beside a read, which may be waiting for the user, only look: its sessions must not be closed under it.
    if (!mutex_.try_lock())
        return guarded([&](Acknowledge& ack) { ack.cardReaders = library_.listReaders(); });
    // try_lock already owns the mutex; adopting it leaves just the release to this object, where
    // locking again would block the thread on itself.
    const support::MutexLock lock(mutex_, std::adopt_lock);
    return guarded([&](Acknowledge& ack) {
        // The static lock analysis does not carry a held lock into a lambda, so it is told again
        // here.
        mutex_.assertHeld();
        readers_.refresh(ack);
    });
}

Acknowledge VitaleFacadeImpl::readVitale(bool selectBeneficiaire) {
    logger.debug("readVitale({})", selectBeneficiaire);
    const support::MutexLock lock(mutex_);
    return performRead(Mode::WITH_CPS, selectBeneficiaire);
}

Acknowledge VitaleFacadeImpl::readVitaleWithoutCps(bool selectBeneficiaire) {
    const support::MutexLock lock(mutex_);
    return performRead(Mode::WITHOUT_CPS, selectBeneficiaire);
}

Acknowledge VitaleFacadeImpl::readVitaleDonneesIdentification(bool selectBeneficiaire) {
    const support::MutexLock lock(mutex_);
    return performRead(Mode::IDENTIFICATION, selectBeneficiaire);
}

Acknowledge VitaleFacadeImpl::performRead(Mode mode, bool selectBeneficiaire) {
    return guarded([&](Acknowledge& ack) {
        mutex_.assertHeld();
        Read read{mode, ack};
        readers_.refresh(ack);
        startSession(read);
        // startSession runs the check just when it opens a CPS session. This call covers a session
        // still open from an earlier read, and puts the CPS card in this read's Acknowledge.
        if (mode == Mode::WITH_CPS)
            controleCPS(read);
        _readVitale(read, selectBeneficiaire);
    });
}

void VitaleFacadeImpl::startSession(Read& read) {
    logger.debug("startSession()");
    readers_.initLecteurs(read.ack, read.mode != Mode::WITH_CPS);
    // The check comes before the Vitale session is opened: with a single reader, the CPS card has
    // to be dealt with while it is still in place.
    if (read.mode == Mode::WITH_CPS && sessions_.openCpsSession(read.ack))
        controleCPS(read);
    sessions_.openVitaleSession(read.ack, readers_.isFlipFlop());
}

void VitaleFacadeImpl::restartSession(Read& read, int& restarts) {
    sessions_.closeCpsSession();
    sessions_.closeVitaleSession();
    // Three restarts open new sessions and the fourth throws, with the old sessions already
    // closed. The counter belongs to the Read, so nested restarts add up instead of starting again
    // from zero.
    if (++restarts == MAX_RESTARTS)
        throw VitaleException(CodeErreur::MODULE_LEC);
    startSession(read);
}

void VitaleFacadeImpl::controleCPS(Read& read) {
    // The cached card is reused just with a single reader; otherwise the check runs at each call.
    // Closing the CPS session or opening a new one empties the cache, which forces a new check.
    logger.debug("controleCPS()");
    // With a single reader, the CPS card has made way for the Vitale card since its check.
    if (!readers_.isFlipFlop() || !sessions_.cardCps) {
        model::CardCpsInfo card = cpsCheck_.run(read.ack, [&] {
            mutex_.assertHeld();
            restartSession(read, read.cpsRestarts);
        });
        vitalePopulator_.populate(card);
        traceCard(card);
        sessions_.cardCps = std::move(card);
    }
    read.ack.cardCps = sessions_.cardCps;
}

void VitaleFacadeImpl::_readVitale(Read& read, bool selectBeneficiaire) {
    logger.debug("_readVitale()");
    const std::int32_t state = waitForVitale(read);
    // readCardData runs before the emplace, so a failed read leaves no half-filled card in the
    // Acknowledge.
    model::CardVitaleInfo& card = read.ack.cardVitale.emplace(model::CardVitaleInfo{.data = readCardData(read)});
    if (!card.data->tech)
        card.data->tech.emplace();
    card.data->tech->carteDeTest = state == TEST_CARD_STATE;
    vitalePopulator_.populate(card);

    if (const auto& beneficiaires = card.data->listeBenef;
        selectBeneficiaire && beneficiaires && beneficiaires->size() > 1) {
        // A user who gives up does not fail the read: the selection is left without an index, and
        // the card is still compared. With no list, or a single beneficiary, index 0 is taken
        // without a question.
        read.ack.beneficiaireSelected = dialogs_->selectBeneficiaire(*beneficiaires);
        checkSameCard(read.ack);
    } else {
        read.ack.beneficiaireSelected = 0;
    }
    traceCard(card);
}

std::int32_t VitaleFacadeImpl::waitForVitale(Read& read) {
    std::int32_t state = 0;
    std::int32_t detail = 0;
    awaitCard(
        model::CardType::VITALE, *dialogs_, read.ack,
        [&] {
            mutex_.assertHeld();
            // The session id is fetched inside the lambda, at each call, because a restart
            // replaces it.
            return library_.api.call(IApiLec::Lec_IntroductionMstVitale, sessions_.vitaleId(), IApiLec::TEMP_ATTENTE,
                                     state, detail);
        },
        [&] {
            mutex_.assertHeld();
            restartSession(read, read.vitaleRestarts);
        });
    return state;
}

model::data::TAsnDonneesVitale VitaleFacadeImpl::readCardData(Read& read) {
    ByteArray xml(CARD_AREA);
    std::int32_t length = CARD_AREA;
    std::int32_t detail = 0;
    JNApiLec& api = library_.api;
    const std::int32_t code =
        read.mode == Mode::IDENTIFICATION
            ? api.call(IApiLec::Lec_LectureVitaleDonneesIdentification, sessions_.vitaleId(), xml, length, detail)
            : api.call(IApiLec::Lec_LectureVitale, sessions_.vitaleId(), sessions_.cpsId(), xml, length, detail);
    // Comes before handleCodeRetour, so that the CPS check learns of the code even if that call
    // ends the read.
    if (read.mode == Mode::WITH_CPS)
        cpsCheck_.notice(code);
    handleCodeRetour(code, read.ack);
    try {
        return VitaleXmlMapper::readCard(xml.getBytes());
    } catch (const support::Error& failure) {
        // Keeps the parser's error as the cause; the return code is then that of ERR_INCONNUE.
        throw VitaleException("Impossible de lire le flux XML de la carte vitale", failure);
    }
}

// The choice takes as long as the user likes: the card may have been changed meanwhile.
void VitaleFacadeImpl::checkSameCard(Acknowledge& ack) {
    // Calls performRead directly since `mutex_` is already held, and passes false so that the
    // second read asks for no beneficiary and does not come back here. It fills its own
    // Acknowledge; if it fails before a card is read, there is no serial number and the cards
    // count as different.
    const support::Text current = serialNumber(performRead(Mode::WITHOUT_CPS, false));
    if (!current || current != serialNumber(ack)) {
        ack.cardVitale.reset();
        throw VitaleException(CodeErreur::ERR_CARTE_NON_CONCORDANTE);
    }
}

} // namespace vitale
