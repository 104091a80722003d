#pragma once

#include "support/Text.h"

#include <QWidget>
#include <functional>
#include <future>
#include <stdexcept>

/// Plays the person in front of the screen, on the GUI thread. Whatever is not found raises std::runtime_error.
namespace test::user {

/// Runs the event loop until `condition` holds.
void waitUntil(const std::function<bool()>& condition);

std::vector<QWidget*> visibleWindows();
/// Waits for one window to be shown.
QWidget& window();

template <class Widget>
Widget& find(const QWidget& window, const QString& name = {}) {
    auto* widget = window.findChild<Widget*>(name);
    if (!widget)
        throw std::runtime_error("No such widget: " + name.toStdString());
    return *widget;
}

// These act on window().
bool sees(const char* widgetName);
/// The message line as it reads on the screen.
std::string message();
std::vector<std::string> items(const char* listName);
void choose(const char* listName, int index);
/// What the keyboard reaches: the focus of the active window. Waits for one.
QWidget& keyboard();
/// Into keyboard(); "\r" is Enter.
void type(const std::string& keys);
void press(Qt::Key key);
void validate();
void cancel();
/// As the window system asks it, on Alt+F4.
void closeWindow();

/// A call made on another thread, as the backend link makes them.
template <class Result>
class Call {
public:
    template <class Function>
    explicit Call(Function function) : result_(std::async(std::launch::async, std::move(function))) {}

    /// A test that fails half-way must not leave the thread parked.
    ~Call() {
        waitUntil([this] {
            const bool over = !result_.valid() || hasReturned();
            for (QWidget* window : over ? std::vector<QWidget*>() : visibleWindows())
                window->close();
            return over;
        });
    }

    bool hasReturned() const { return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

    Result result() {
        waitUntil([this] { return hasReturned(); });
        return result_.get();
    }

private:
    std::future<Result> result_;
};

template <class Function>
Call(Function) -> Call<std::invoke_result_t<Function>>;

} // namespace test::user
