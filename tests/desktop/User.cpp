/*
 * Plays the user's part on the GUI thread by running the event loop until the expected window is
 * there, then finding widgets in it by name to read them or to send them keys and clicks. What
 * acts on a window also waits until no visible window holds back its input, while what only reads
 * does not. A wait that reaches 60 seconds throws, so a dialog that never appears fails the test
 * instead of blocking it.
 */
#include "desktop/User.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QWindow>

namespace test::user {

void waitUntil(const std::function<bool()>& condition) {
    if (!QTest::qWaitFor(condition, 60'000))
        throw std::runtime_error("Waited in vain");
    // Whatever another thread posted before it met the condition.
    QCoreApplication::sendPostedEvents();
}

std::vector<QWidget*> visibleWindows() {
    std::vector<QWidget*> windows;
    std::ranges::copy_if(QApplication::topLevelWidgets(), std::back_inserter(windows), [](const QWidget* window) {
        // Under X11 a tray icon is a window too.
        return window->isVisible() && !window->inherits("QSystemTrayIconSys");
    });
    return windows;
}

QWidget& window() {
    waitUntil([] { return visibleWindows().size() == 1; });
    return *visibleWindows().front();
}

namespace {

/// A window that asks for a choice takes no input for a moment after it appears.
void waitForInput() {
    waitUntil([] {
        return std::ranges::none_of(visibleWindows(),
                                    [](const QWidget* each) { return each->property("inputHeld").toBool(); });
    });
}

QWidget& inputWindow() {
    // With no window at all, waitForInput() would be satisfied at once, hence this first wait. The
    // window is looked up again afterwards because the event loop has run in between.
    window();
    waitForInput();
    return window();
}

} // namespace

bool sees(const char* widgetName) {
    return find<QWidget>(window(), widgetName).isVisible();
}

std::string message() {
    const auto& line = find<QLabel>(window(), "errorLabel");
    const bool plain = line.textFormat() == Qt::PlainText;
    return (plain ? line.text() : QTextDocumentFragment::fromHtml(line.text()).toPlainText()).toStdString();
}

std::vector<std::string> items(const char* listName) {
    const auto& list = find<QComboBox>(window(), listName);
    std::vector<std::string> texts;
    for (int index = 0; index < list.count(); ++index)
        texts.push_back(list.itemText(index).toStdString());
    return texts;
}

void choose(const char* listName, int index) {
    auto& list = find<QComboBox>(inputWindow(), listName);
    // Home returns to entry 0 whatever was selected before, so the steps count from the top: index
    // 2 sends Home, Down, Down.
    QTest::keyClick(&list, Qt::Key_Home);
    while (index-- > 0)
        QTest::keyClick(&list, Qt::Key_Down);
}

QWidget& keyboard() {
    // The focus widget alone is not enough, since its window must also be showing.
    waitUntil([] { return QApplication::focusWidget() && QApplication::focusWidget()->window()->isVisible(); });
    waitForInput();
    return *QApplication::focusWidget();
}

void type(const std::string& keys) {
    QTest::keyClicks(&keyboard(), QString::fromStdString(keys));
}

void press(Qt::Key key) {
    QTest::keyClick(&keyboard(), key);
}

void validate() {
    QTest::mouseClick(&find<QPushButton>(inputWindow(), "okButton"), Qt::LeftButton);
}

void cancel() {
    QTest::mouseClick(&find<QPushButton>(inputWindow(), "cancelButton"), Qt::LeftButton);
}

void closeWindow() {
    window().windowHandle()->close();
}

} // namespace test::user
