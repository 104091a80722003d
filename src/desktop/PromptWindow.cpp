#include "desktop/PromptWindow.h"

#include "desktop/ElidingList.h"
#include "desktop/Keyboard.h"
#include "desktop/Look.h"
#include "desktop/PinField.h"
#include "support/Log.h"
#include "support/Questions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWindow>

namespace desktop {
namespace {

const support::Logger logger{"fr.dizirizadev.desktop.PromptWindow"};

constexpr QSize WINDOW_SIZE(514, 337);
constexpr int RELATED_GAP = 6;
constexpr int BUTTON_HEIGHT = 25;
constexpr QColor MESSAGE_COLOUR(255, 51, 0);
// Longer than a double click or a second press of Enter, short enough for a user who reads before choosing.
constexpr std::chrono::milliseconds INPUT_HOLD(400);
// How long a window that asked for the keyboard waits for it before it says that it waits for the user.
constexpr std::chrono::milliseconds ACTIVATION_DELAY(500);

const std::string KEYS_TOO_EARLY =
    "Les touches tapées trop tôt n'ont pas été prises : veuillez saisir à nouveau votre code pin.";
const std::string TEXT_REFUSED = "Le texte collé n'a pas été pris. " + std::string(support::PinRule::DIGITS_ONLY);
constexpr const char* PIN_HINT = "Cliquez ici pour saisir votre code pin.";
constexpr const char* ANSWER_HINT = "Cliquez ici pour répondre au clavier.";

bool isModifier(int key) {
    static constexpr int MODIFIERS[] = {Qt::Key_Shift,      Qt::Key_Control,  Qt::Key_Meta,    Qt::Key_Alt,
                                        Qt::Key_AltGr,      Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_ScrollLock,
                                        Qt::Key_Super_L,    Qt::Key_Super_R,  Qt::Key_Hyper_L, Qt::Key_Hyper_R,
                                        Qt::Key_Mode_switch};
    return std::ranges::find(MODIFIERS, key) != std::end(MODIFIERS);
}

KeyEntries::Key keyOf(const QKeyEvent& event) {
    // Qt's test events have no scan code; the key code may change with the modifiers between press and release.
    return event.nativeScanCode() != 0 ? event.nativeScanCode()
                                       : (KeyEntries::Key{1} << 32) | static_cast<quint32>(event.key());
}

/// Whether the key would type into the field, or send it.
bool types(const QKeyEvent& event) {
    return event.key() < Qt::Key_Escape || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ||
           (!event.text().isEmpty() && event.text().front().isPrint());
}

// A plain widget says "filler" to a screen reader; these windows are dialogs.
QAccessibleInterface* dialogRole(const QString&, QObject* object) {
    auto* window = dynamic_cast<PromptWindow*>(object);
    return window ? new QAccessibleWidget(window, QAccessible::Dialog) : nullptr;
}

// The pictures do not follow the desktop's theme, so the texts on them must not either.
void setTextColour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label.setPalette(palette);
}

QPushButton* addButton(QBoxLayout& row, const char* name, const char* text) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setFixedHeight(BUTTON_HEIGHT);
    row.addWidget(button);
    return button;
}

} // namespace

PromptWindow::PromptWindow(const Appearance& appearance, const Margins& margins)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      background_(image(appearance.background)), form_(new QVBoxLayout), keyboardHint_(new QLabel),
      inputHeld_(new QTimer(this)), entriesChange_(new QTimer(this)) {
    [[maybe_unused]] static const bool dialogRoleKnown = (QAccessible::installFactory(dialogRole), true);
    inputHeld_->setSingleShot(true);
    connect(inputHeld_, &QTimer::timeout, this, &PromptWindow::releaseInput);
    entriesChange_->setSingleShot(true);
    connect(entriesChange_, &QTimer::timeout, this, &PromptWindow::followEntries);
    // On the application: a click reaches the widget under the pointer before its window.
    qApp->installEventFilter(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(appearance.title);
    setAccessibleName(appearance.accessibleName);
    setAccessibleDescription(appearance.accessibleDescription);
    setWindowIcon(image("16X16.png"));
    setWindowIconText(appearance.iconDescription);
    setFont(plainFont(12));
    setFixedSize(WINDOW_SIZE);
    const QRect area = screen()->geometry();
    move(area.topLeft() + QPoint(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2));

    form_->setContentsMargins(margins.form);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(margins.buttons);
    buttons->setSpacing(RELATED_GAP);
    keyboardHint_->setObjectName("keyboardHint");
    keyboardHint_->setContentsMargins(margins.form.left(), 0, 0, 0);
    keyboardHint_->hide();
    buttons->addWidget(keyboardHint_);
    buttons->addStretch();
    QPushButton* cancelButton = addButton(*buttons, "cancelButton", "Annuler");
    // Enter presses Annuler too when the user put the focus there, as in a dialog.
    cancelButton->setAutoDefault(true);
    connect(cancelButton, &QPushButton::clicked, this, &PromptWindow::cancel);
    okButton_ = addButton(*buttons, "okButton", "Valider");
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &PromptWindow::validate);
    controls_ = {cancelButton, okButton_};

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins({});
    content->setSpacing(0);
    content->addStretch(1);
    content->addLayout(form_);
    content->addLayout(buttons);
}

QLabel* PromptWindow::caption(const QString& text, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setFont(plainFont(14));
    setTextColour(*label, colour);
    return label;
}

QComboBox* PromptWindow::dropDownList(const char* name, int height) {
    auto* list = new ElidingList;
    list->setObjectName(name);
    list->setFixedHeight(height);
    // A long item must not push the form out of the window.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return list;
}

QWidget* PromptWindow::addRow(QLabel* caption, QWidget* input, int gapBelow, Qt::Orientation orientation) {
    auto* row = new QWidget;
    auto* layout =
        new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, row);
    layout->setContentsMargins(0, 0, 0, gapBelow);
    layout->setSpacing(RELATED_GAP);
    layout->addWidget(caption, 1);
    layout->addWidget(input);
    input->setAccessibleName(caption->text());
    // For a screen reader, which names a list by its current item otherwise.
    caption->setBuddy(input);
    controls_.push_back(input);
    form_->addWidget(row);
    row->hide();
    return row;
}

QWidget* PromptWindow::addPinRow(PinField* field, int gapBelow) {
    pinField_ = field;
    field->onRefusedKey([this] {
        setMessage(support::PinRule::DIGITS_ONLY);
        entries_.cut(KeyEntries::Cause::REFUSED, false, KeyEntries::Clock::now());
        dropEntry();
        followEntries();
    });
    field->onRefusedText([this] { setMessage(TEXT_REFUSED); });
    field->onForgotten([this] {
        entries_.cut(KeyEntries::Cause::TOO_EARLY, true, KeyEntries::Clock::now());
        followEntries();
    });
    return addRow(caption("Code Pin"), field, gapBelow);
}

QLabel* PromptWindow::addMessageLine(int height, Qt::Alignment alignment) {
    errorLabel_ = new QLabel;
    errorLabel_->setObjectName("errorLabel");
    errorLabel_->setAlignment(alignment);
    errorLabel_->setMinimumHeight(height);
    errorLabel_->setWordWrap(true);
    setTextColour(*errorLabel_, MESSAGE_COLOUR);
    form_->addWidget(errorLabel_);
    return errorLabel_;
}

void PromptWindow::setMessage(std::string_view text) {
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setText(QString::fromUtf8(text));
    describeControls(errorLabel_->text());
}

void PromptWindow::setMarkupMessage(std::string_view text) {
    setMessage(text);
    if (text.starts_with("<html>")) {
        errorLabel_->setTextFormat(Qt::RichText);
        describeControls(QTextDocumentFragment::fromHtml(errorLabel_->text()).toPlainText());
    }
}

void PromptWindow::describeControls(const QString& message) {
    // Whichever has the focus, a screen reader tells the message with it.
    for (QWidget* control : controls_)
        control->setAccessibleDescription(message);
}

std::optional<PromptWindow::Answer> PromptWindow::ask(std::function<void()> prepare) {
    auto question = std::make_shared<Question>();
    auto answer = question->get_future();
    const bool onGuiThread = mailbox_.isOwnThread();
    // From here on the window may be destroyed: only the future is touched.
    post([this, question = std::move(question), prepare = std::move(prepare), session = support::questionSession()] {
        question_ = question;
        questionSession_ = session;
        prepare();
        present();
    });

    logger.debug("_putLock()");
    while (onGuiThread && answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        QEventLoop().processEvents(QEventLoop::WaitForMoreEvents);
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt; // The question was dropped unanswered.
    }
}

std::optional<PromptWindow::Answer> PromptWindow::pinAnswer(PinField& field, std::string_view noPinMessage,
                                                            const support::PinRule& rule) {
    support::Secret pin = field.take();
    if (!field.isVisible())
        return Answer{.pin = std::move(pin)};
    if (const std::optional<std::string> refusal = rule.refusal(pin.reveal(), noPinMessage)) {
        setMessage(*refusal);
        field.setFocus();
        return std::nullopt;
    }
    return Answer{.pin = std::move(pin)};
}

void PromptWindow::withdraw(std::uint64_t session) {
    std::uint64_t upTo = withdrawnUpTo_;
    while (upTo < session && !withdrawnUpTo_.compare_exchange_weak(upTo, session)) {
    }
    // Behind the questions already posted, which present() then gives up.
    post([this] {
        if (question_ && isWithdrawn(questionSession_))
            giveUp();
    });
}

void PromptWindow::giveUp() {
    hide();
    finish(std::nullopt);
}

void PromptWindow::present() {
    if (isWithdrawn(questionSession_)) {
        giveUp();
        return;
    }
    // As Windows itself sees to: the keys that the user types for another application go on going there.
    const bool takesKeyboard = isActiveWindow() || keyboardHolder() != platform::KeyboardHolder::ANOTHER_PROCESS;
    // A fresh native window for each question: the old one, hidden, may still hold the keyboard as the platform sees
    // it, and the activation of the same window again would then give the widgets no focus.
    if (!isVisible() && windowHandle())
        windowHandle()->destroy();
    if (pinField_ && pinField_->isVisibleTo(this))
        pinField_->setFocus(Qt::OtherFocusReason);
    else
        okButton_->setFocus(Qt::OtherFocusReason);
    setAttribute(Qt::WA_ShowWithoutActivating, !takesKeyboard);
    // The attribute reaches a native window only when it is made, and a window that kept it would never be activated.
    if (QWindow* window = windowHandle())
        window->setProperty("_q_showWithoutActivating", !takesKeyboard);
    showNormal();
    raise();
    if (takesKeyboard) {
        activateWindow();
        // Should the window system refuse it, the window waits for the user as it would have.
        QTimer::singleShot(ACTIVATION_DELAY, this, [this] { showKeyboardHint(isVisible() && !isActiveWindow()); });
    } else {
        logger.debug("Another application has the keyboard: the window waits for the user");
        QApplication::alert(this);
    }
    showKeyboardHint(!takesKeyboard);
    // The PIN field may have appeared since the window got the keyboard.
    followEntries();
}

void PromptWindow::showKeyboardHint(bool waiting) {
    keyboardHint_->setText(entriesApply() ? PIN_HINT : ANSWER_HINT);
    keyboardHint_->setVisible(waiting);
}

void PromptWindow::holdInputBriefly() {
    held_ = true;
    inputHeld_->start(INPUT_HOLD);
    followEntries();
}

void PromptWindow::releaseInput() {
    held_ = false;
    inputHeld_->stop();
    followEntries();
}

bool PromptWindow::entriesApply() const {
    return pinField_ && pinField_->isVisible();
}

void PromptWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            entries_.keyboardTaken(KeyEntries::Clock::now());
        if (isVisible())
            showKeyboardHint(!isActiveWindow());
        followEntries();
    }
    QWidget::changeEvent(event);
}

bool PromptWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        // Once, where the key arrives: a widget that ignores it passes it on to its parent.
        const QObject* receiver = focusWidget() ? focusWidget() : this;
        return watched == receiver && isVisible() && filterKey(static_cast<const QKeyEvent&>(*event));
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: {
        const auto* widget = qobject_cast<QWidget*>(watched);
        return held_ && widget && widget->window() == this;
    }
    default:
        return false;
    }
}

bool PromptWindow::filterKey(const QKeyEvent& event) {
    // Escape gives up at any time; a modifier types nothing.
    if (event.key() == Qt::Key_Escape || isModifier(event.key()))
        return false;
    if (!entriesApply())
        return held_;
    const KeyEntries::Time now = KeyEntries::Clock::now();
    bool dropped = held_;
    switch (event.type()) {
    case QEvent::KeyPress: {
        const KeyEntries::Verdict verdict = entries_.press(keyOf(event), event.isAutoRepeat(), now);
        if (verdict.cuts)
            dropEntry();
        dropped = dropped || !verdict.taken;
        break;
    }
    case QEvent::KeyRelease:
        if (entries_.release(keyOf(event), types(event), now))
            dropEntry();
        break;
    default:
        dropped = dropped || entries_.holds(now);
        break;
    }
    followEntries();
    return dropped;
}

void PromptWindow::dropEntry() {
    pinField_->forget();
}

void PromptWindow::followEntries() {
    const KeyEntries::Time now = KeyEntries::Clock::now();
    entries_.settle(now);
    if (entries_.takeNotice()) {
        logger.debug("Keys typed too early were not taken");
        setMessage(KEYS_TOO_EARLY);
    }
    if (const std::optional<KeyEntries::Time> next = entries_.nextChange(now))
        entriesChange_->start(std::chrono::ceil<std::chrono::milliseconds>(*next - now));
    else
        entriesChange_->stop();
    // Tests wait for it.
    setProperty("inputHeld", held_ || (entriesApply() && entries_.holds(now)));
}

void PromptWindow::validate() {
    if (std::optional<Answer> answer = readAnswer()) {
        logger.debug("notifyLock()");
        hide();
        finish(std::move(answer));
    }
}

void PromptWindow::cancel() {
    close();
}

void PromptWindow::closeEvent(QCloseEvent* event) {
    logger.debug("notifyAndDispose()");
    event->accept();
    finish(std::nullopt);
}

void PromptWindow::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        validate();
    else if (plain && event->key() == Qt::Key_Escape)
        cancel();
    else
        QWidget::keyPressEvent(event);
}

void PromptWindow::finish(std::optional<Answer> answer) {
    releaseInput();
    clearInputs();
    entries_.reset();
    followEntries();
    setMessage({});
    if (const auto question = std::exchange(question_, nullptr))
        question->set_value(std::move(answer));
}

void PromptWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), background_);
}

} // namespace desktop
