#include "cps/xipki/XipkiCpsFacadeImpl.h"

#include "cps/xipki/XipkiCpsExceptions.h"

namespace cps {
namespace {

const support::Logger logger{"fr.dizirizadev.cps.xipki.XipkiCpsFacadeImpl"};

} // namespace

class XipkiCpsFacadeImpl::Asking {
public:
    explicit Asking(XipkiCpsFacadeImpl& facade) EXCLUDES(facade.readerMutex_) : facade_(facade) {
        const support::MutexLock lock(facade_.readerMutex_);
        facade_.selectionsBeforeAsking_ = facade_.selections_;
    }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;
    ~Asking() EXCLUDES(facade_.readerMutex_) {
        const support::MutexLock lock(facade_.readerMutex_);
        facade_.selectionsBeforeAsking_.reset();
    }

private:
    XipkiCpsFacadeImpl& facade_;
};

/// Runs the operation; after each failure, shows it, asks for the PIN, logs in and runs it again.
template <class Operation>
auto XipkiCpsFacadeImpl::_withLogin(Operation operation) {
    const support::MutexLock held(cardMutex_);
    const Asking asking(*this);
    std::optional<Errors> kind;
    support::Text error;
    int unanswered = 0;
    for (bool firstRun = true;; firstRun = false) {
        bool givenNoPin = false;
        try {
            if (!firstRun) {
                ++unanswered;
                pinProvider_->registerCps(*this);
                pinProvider_->showError(kind, error);
                const std::optional<support::Secret> pin = pinProvider_->getPin();
                givenNoPin = !pin;
                if (pin) {
                    unanswered = 0;
                    cpsWrapper_->login(getLoginReader(), pin);
                } else {
                    cpsWrapper_->loginAgain(getLoginReader());
                }
            }
            return operation();
        } catch (const GiveUpException&) {
            throw;
        } catch (const XipkiCpsExceptions::PinLocked& locked) {
            // Told once, without being asked for a PIN that the card would refuse.
            pinProvider_->registerCps(*this);
            pinProvider_->showError(locked.userError(), locked.userMessage());
            throw;
        } catch (const CpsException& failure) {
            // Without a PIN nothing brings the card in use back, and no other card is taken for it.
            const bool cardInUseGone =
                failure.userError() == Errors::CARD_REMOVED_ERROR || failure.userError() == Errors::CARD_CHANGED_ERROR;
            if ((givenNoPin && cardInUseGone) || unanswered == MAX_UNANSWERED_ATTEMPTS)
                throw;
            // The reply will only tell how the re-login ended, not what started it.
            logger.debug("New login after: {} (cause: {})", failure.what(), support::orNull(failure.cause()));
            kind = failure.userError();
            error = failure.userMessage();
        }
    }
}

std::optional<std::int64_t> XipkiCpsFacadeImpl::getLoginReader() {
    support::MutexLock lock(readerMutex_);
    const std::optional<std::int64_t> selected = readerSelected_;
    const bool chosenWhileAsked = selectionsBeforeAsking_ && *selectionsBeforeAsking_ != selections_;
    lock.unlock();
    if (chosenWhileAsked)
        return selected;
    // A card operation is meant for the card in use: its PIN is asked on its reader.
    if (const auto inUse = cpsWrapper_->getReaderInUse())
        return inUse;
    return selected;
}

void XipkiCpsFacadeImpl::_login(const std::optional<support::Secret>& pin) {
    support::MutexLock lock(readerMutex_);
    const std::optional<std::int64_t> reader = readerSelected_;
    lock.unlock();
    cpsWrapper_->login(reader, pin);
}

void XipkiCpsFacadeImpl::selectReader(std::optional<std::int64_t> readerId) {
    const support::MutexLock lock(readerMutex_);
    readerSelected_ = readerId;
    ++selections_;
}

void XipkiCpsFacadeImpl::setPin(const support::Secret& pin) {
    const support::MutexLock held(cardMutex_);
    _login(pin);
}

void XipkiCpsFacadeImpl::close() {
    const support::MutexLock held(cardMutex_);
    cpsWrapper_->close();
}

bool XipkiCpsFacadeImpl::isAvailable() {
    const auto readers = cpsWrapper_->getAvailableReaders();
    return std::any_of(readers.begin(), readers.end(), [](const auto& reader) { return reader.cardPresent; });
}

bool XipkiCpsFacadeImpl::isLogged() {
    const support::MutexLock held(cardMutex_);
    return cpsWrapper_->hasToken();
}

std::optional<X509Certificate> XipkiCpsFacadeImpl::getCertificate(std::optional<IgcZuzerAlias> alias) {
    return _withLogin([&] { return cpsWrapper_->getCertificate(alias); });
}

support::Bytes XipkiCpsFacadeImpl::sign(IgcZuzerAlias alias, const support::Bytes& data, SupportedAlgorithm) {
    return _withLogin([&] { return cpsWrapper_->sign(alias, data); });
}

CpsCardInfo XipkiCpsFacadeImpl::readInfo() {
    return _withLogin([&] { return cpsWrapper_->readInfo(); });
}

CpsCardInfo XipkiCpsFacadeImpl::readInfo(bool selectActivity) {
    CpsCardInfo info = readInfo();
    if (selectActivity && pinProvider_->canSelectActivity() && info.activitiesPs.size() > 1) {
        info.selectedActivity = pinProvider_->selectActivity(info.activitiesPs);
        // No lock is held while the user chooses, and the card may have left.
        if (!cpsWrapper_->hasToken())
            throw XipkiCpsExceptions::SessionClosed();
    } else {
        info.selectedActivity = info.activitiesPs.size() == 1 ? 0 : -1;
    }
    return info;
}

} // namespace cps
