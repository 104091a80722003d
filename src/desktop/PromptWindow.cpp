#include "desktop/PromptWindow.h"

#include "desktop/ElidingList.h"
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
// Longer than the gap between two keys of a typist, short enough to pass unseen by one who reads the window first.
constexpr std::chrono::milliseconds KEYBOARD_QUIET(500);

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
      background_(image(appearance.background)), form_(new QVBoxLayout), inputHeld_(new QTimer(this)) {
    [[maybe_unused]] static const bool dialogRoleKnown = (QAccessible::installFactory(dialogRole), true);
    inputHeld_->setSingleShot(true);
    connect(inputHeld_, &QTimer::timeout, this, &PromptWindow::releaseInput);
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
    field->onRefusedKey([this] { setMessage(support::PinRule::DIGITS_ONLY); });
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
    const std::optional<std::string> refusal = pin.empty() ? std::string(noPinMessage) : rule.refusal(pin.reveal());
    if (refusal) {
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
    // A fresh native window for each question: the old one, hidden, may still hold the keyboard as the platform sees
    // it, and the activation of the same window again would then give the widgets no focus.
    if (!isVisible() && windowHandle())
        windowHandle()->destroy();
    if (pinField_ && pinField_->isVisibleTo(this))
        pinField_->setFocus(Qt::OtherFocusReason);
    else
        okButton_->setFocus(Qt::OtherFocusReason);
    showNormal();
    raise();
    activateWindow();
}

void PromptWindow::holdInputBriefly() {
    hold(Hold::INPUT, INPUT_HOLD);
}

void PromptWindow::holdKeysUntilQuiet() {
    hold(Hold::KEYS, KEYBOARD_QUIET);
}

void PromptWindow::hold(Hold what, std::chrono::milliseconds length) {
    held_ = what;
    // On the application: a click reaches the widget under the pointer before its window.
    qApp->installEventFilter(this);
    // Tests wait for it.
    setProperty("inputHeld", true);
    inputHeld_->start(length);
}

void PromptWindow::releaseInput() {
    held_ = Hold::NONE;
    inputHeld_->stop();
    qApp->removeEventFilter(this);
    setProperty("inputHeld", false);
}

bool PromptWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return false;
        // Each key of a burst puts the end of the hold further off.
        if (held_ == Hold::KEYS)
            inputHeld_->start();
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return held_ == Hold::INPUT;
    default:
        return false;
    }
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
