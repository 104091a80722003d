#include <QApplication>
#include <gtest/gtest.h>

namespace {

class Application : public QApplication {
public:
    using QApplication::QApplication;

#ifdef __SANITIZE_THREAD__
    // Qt paints on a thread pool whose locks ThreadSanitizer cannot see. Not painting spares us suppressions, which
    // would have to be wide enough to hide races of our own.
    bool notify(QObject* receiver, QEvent* event) override {
        const bool paints = (receiver->isWidgetType() || receiver->isWindowType()) &&
                            QList{QEvent::Expose, QEvent::Paint, QEvent::UpdateRequest}.contains(event->type());
        return paints || QApplication::notify(receiver, event);
    }
#endif
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const Application application(argc, argv);
    return RUN_ALL_TESTS();
}
