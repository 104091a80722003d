#include "cps/providers/PinProviderFrame.h"

#include "cps/Errors.h"
#include "desktop/Look.h"
#include "desktop/PinField.h"
#include "support/Log.h"

#include <QComboBox>

namespace cps {
namespace {

const support::Logger logger{"fr.dizirizadev.cps.providers.PinProviderFrame"};

QString itemText(const CpsCardInfo::CpsActivityPs& activity) {
    return QString::fromStdString(activity.structRaisSoc.value_or("") + " - " + activity.structIdNat.value_or(""));
}

} // namespace

PinProviderFrame::PinProviderFrame(bool withTaskIcon, std::function<void()> exitProcess)
    : PromptWindow(CPS_APPEARANCE, {.form = {23, 0, 27, 0}, .buttons = {0, 6, 34, 23}}) {
    initComponents();
    if (withTaskIcon)
        addTaskIcon(std::move(exitProcess));
}

void PinProviderFrame::initComponents() {
    structureList_ = dropDownList("structureList", 29);
    structureList_->setMaxVisibleItems(MAX_ACTIVITIES);
    structureRow_ = addRow(caption("Structure"), structureList_, 13, Qt::Vertical);

    cardReaderList_ = dropDownList("cardReaderList", 29);
    cardReaderList_->setFixedWidth(396);
    cardReaderRow_ = addRow(caption("Lecteur"), cardReaderList_, 18);
    connect(cardReaderList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            cps_.load()->selectReader(listedReaders_.at(static_cast<std::size_t>(index)).id);
    });
    // Only the user's own picks: the list also selects its first item whenever it is filled again.
    connect(cardReaderList_, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // What was said was said of the reader before.
        setMessage({});
        followListedReader();
    });

    pinPasswordField_ = new desktop::PinField({79, 29});
    pinRow_ = addPinRow(pinPasswordField_, 13);
    addMessageLine(22, Qt::AlignLeading | Qt::AlignVCenter);
}

void PinProviderFrame::addTaskIcon(std::function<void()> exitProcess) {
    const QPixmap picture = desktop::image("16X16.png");
    if (picture.isNull())
        return;
    trayIcon_.emplace(picture, QString(), popupMenu_);
    addAction("Quitter", [this, exitProcess = std::move(exitProcess)] {
        trayIcon_->hide();
        if (exitProcess)
            exitProcess();
    });
}

void PinProviderFrame::addAction(const std::string& name, std::function<void()> action) {
    post(
        [this, name, action = std::move(action)] { popupMenu_.addAction(QString::fromStdString(name), this, action); });
}

void PinProviderFrame::registerCps(CpsFacade& cps) {
    cps.addListener(*this);
    cps_ = &cps;
}

void PinProviderFrame::showError(std::optional<Errors> kind, const support::Text& message) {
    logger.debug("showError({})", support::orNull(message));
    if (!message)
        return;
    post([this, kind, message, listing = listReaders()] {
        reason_ = {kind, *message};
        _initInputs(listing);
        if (kind == Errors::PIN_LOCKED_ERROR) {
            // The command ends there: no PIN to type, and no reader to choose for it.
            pinRow_->hide();
            cardReaderRow_->hide();
        }
        setMessage(*message);
        present();
    });
}

std::optional<support::Secret> PinProviderFrame::getPin() {
    logger.debug("getPin()");
    // Without a card there is no PIN field, and Valider only means "look again": no PIN was refused then, since the
    // window itself refuses an empty field that it shows.
    for (;;) {
        const std::optional<Listing> listing = listReaders();
        const support::Text error = _checkErrors(listing);
        if (error)
            logger.debug("showError({})", *error);

        std::optional<Answer> answer = ask([this, listing, error] {
            _initInputs(listing);
            if (error)
                setMessage(*error == getMessage(Errors::NO_CARD) ? noCardMessage() : *error);
        });
        if (!answer)
            throw CancelException();
        if (!answer->pin.empty())
            return std::move(answer->pin);
    }
}

std::int32_t PinProviderFrame::selectActivity(const std::vector<CpsCardInfo::CpsActivityPs>& activities) {
    logger.debug("selectActivity({})", activities.size());
    if (activities.size() == 1)
        return 0;

    const std::optional<Answer> answer = ask([this, activities] {
        cardReaderRow_->hide();
        pinRow_->hide();
        structureRow_->show();
        structureList_->clear();
        for (const CpsCardInfo::CpsActivityPs& activity : activities)
            structureList_->addItem(itemText(activity));
        holdInputBriefly();
    });
    return answer ? answer->index : -1;
}

void PinProviderFrame::onLoggedIn() {
    post([this] { cancel(); });
}

void PinProviderFrame::onInsert() {
    showError(std::nullopt, "");
}

void PinProviderFrame::onDislodge() {
    showError(Errors::NO_CARD, getMessage(Errors::NO_CARD));
}

std::optional<PinProviderFrame::Listing> PinProviderFrame::listReaders() const {
    CpsFacade* cps = cps_;
    if (!cps)
        return std::nullopt;
    Listing listing{.readers = cps->getAvailableReaders(), .loginReader = cps->getLoginReader()};
    for (const model::CardReaderInfo& reader : listing.readers) {
        if (reader.cardPresent && reader.id)
            listing.pinRules[reader.id] = cps->getPinRule(*reader.id);
    }
    return listing;
}

support::Text PinProviderFrame::_checkErrors(const std::optional<Listing>& listing) const {
    logger.debug("_checkErrors()");
    if (!listing || listing->readers.empty())
        return getMessage(Errors::NO_READER);
    if (!cps_.load()->isAvailable())
        return getMessage(Errors::NO_CARD);
    return std::nullopt;
}

void PinProviderFrame::_initInputs(const std::optional<Listing>& listing) {
    if (!listing)
        return;
    logger.debug("_initInputs()");
    clearInputs();
    cardReaderList_->clear();

    listedReaders_ = listing->readers;
    pinRules_ = listing->pinRules;
    const auto preferred = std::ranges::find_if(listedReaders_, &model::CardReaderInfo::cardPresent);
    const bool cardPresent = preferred != listedReaders_.end();
    pinRow_->setVisible(cardPresent);
    cardReaderRow_->setVisible(cardPresent && listedReaders_.size() > 1);
    if (!cardPresent) {
        logger.debug("{}", listedReaders_.empty() ? "No reader" : "No card present");
        return;
    }

    logger.debug("_initReadersInputs()");
    // The reader that the PIN is meant for comes first while it is there, card or not: that of the card in use, or
    // the one picked by the user or named by the backend. Another card would lose a try to a PIN meant for it.
    const auto meant = std::ranges::find(listedReaders_, listing->loginReader, &model::CardReaderInfo::id);
    const auto first = listing->loginReader && meant != listedReaders_.end() ? meant : preferred;
    std::rotate(listedReaders_.begin(), first, first + 1);
    // The list selects its first item, shown or not, which makes it the facade's reader.
    for (const model::CardReaderInfo& reader : listedReaders_)
        cardReaderList_->addItem(QString::fromStdString(reader.toString()));
    followListedReader();
}

void PinProviderFrame::followListedReader() {
    const int index = cardReaderList_->currentIndex();
    const bool card = index >= 0 && listedReaders_.at(static_cast<std::size_t>(index)).cardPresent;
    // Never a PIN field under a reader without a card, whose PIN would go nowhere or to the wrong card.
    pinRow_->setVisible(card);
    if (!card)
        setMessage(noCardMessage());
}

std::string PinProviderFrame::noCardMessage() const {
    // Better said than "insert a card": the card that the user is asked for is the one that was in use.
    return reason_.kind == Errors::CARD_REMOVED_ERROR ? reason_.message : getMessage(Errors::NO_CARD);
}

std::optional<PinProviderFrame::Answer> PinProviderFrame::readAnswer() {
    if (structureRow_->isVisible())
        return Answer{.index = std::max(structureList_->currentIndex(), 0)};
    const int index = cardReaderList_->currentIndex();
    const auto rule =
        index < 0 ? pinRules_.end() : pinRules_.find(listedReaders_.at(static_cast<std::size_t>(index)).id);
    return pinAnswer(*pinPasswordField_, getMessage(Errors::NO_PIN_ERROR),
                     rule == pinRules_.end() ? support::PinRule() : rule->second);
}

void PinProviderFrame::clearInputs() {
    pinPasswordField_->forget();
    structureRow_->hide();
    structureList_->clear();
}

} // namespace cps
