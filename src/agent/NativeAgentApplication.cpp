#include "agent/NativeAgentApplication.h"

#include "agent/Startup.h"
#include "agent/configuration/Components.h"
#include "agent/configuration/LoggingConfiguration.h"
#include "agent/configuration/PropertiesConfiguration.h"
#include "desktop/Translations.h"
#include "support/Log.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.NativeAgentApplication"};

void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    static const support::Logger qtLogger{"qt"};
    // Qt tells in its own words of what it receives (a TLS alert, a frame it cannot read), as often as a backend
    // sends it.
    static const support::Repeats messages{"messages of Qt"};
    if (type == QtDebugMsg || type == QtInfoMsg)
        qtLogger.debug(messages, "{}", message.toStdString());
    else
        qtLogger.warn(messages, "{}", message.toStdString());
}

void tuneMemory() {
#ifdef __GLIBC__
    // Frames of megabytes come and go. By default glibc would keep in the process what each of them freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Commands take and give back areas of a hundred kilobytes: handing them to the system and faulting them in again
    // at every command would cost more than the command. Large frames are given back on their own.
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}

/// Without a display Qt aborts, unless it has a platform to fall back on.
void allowRunningWithoutDisplay() {
    if (!platform::OperatingSystem::current().isLinux() || qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    // X first, XWayland included: Wayland lets no window stay on top, nor place itself in the middle of the screen.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

Settings prepareEnvironment(ApplicationContext& context, const SettingsMap& defaults) {
    support::ProcessProperties& properties = support::ProcessProperties::instance();
    std::optional<Settings> settings;
    try {
        settings.emplace(Settings::load(properties, defaults));
    } catch (const std::exception&) {
        // The broken file cannot say where its own fault is to be logged: the installed log, else the usual one.
        SettingsFile fallback = SettingsFile::carried();
        for (const auto& [key, value] : defaults)
            fallback.values.erase(key);
        configureLogging({properties, std::move(fallback), defaults});
        throw;
    }
    configureLogging(*settings);
    context.environmentPrepared.publish(*settings);
    return std::move(*settings);
}

/// Set once the event loop can take the stop: from then on a termination request stops the agent in order.
std::atomic<bool> started{false};
/// What a request to end during the start ends with: a start that has failed still says so.
std::atomic<int> statusOnRequest{EXIT_SUCCESS};

/// Until the agent runs, a request to end cannot wait for the event loop: the start may be held in a card library.
void endOnTerminationRequest() {
    platform::onTerminationRequest([] {
        if (started.load()) {
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(); });
            return;
        }
        logger.info("Asked to end during the start: the agent ends");
        support::logging::flush();
        std::cout.flush();
        std::_Exit(statusOnRequest.load());
    });
}

/// The exit waits for the command under way and finalises the card modules: neither a command parked on a question
/// nor a module that hangs may keep a failed start from ending.
void boundTheExit(int status) {
    std::thread([status] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::fputs("The exit is held over 3 s by a card module or a command: the process ends without them\n", stderr);
        std::_Exit(status);
    }).detach();
}

/// The PIN window tells the user of a CPS module that cannot be loaded; ending at once would take the message away.
void waitUntilWindowsAreDismissed() {
    if (QGuiApplication::platformName() == "offscreen")
        return;
    QTimer watch;
    watch.callOnTimeout([] {
        if (std::ranges::none_of(QApplication::topLevelWidgets(), &QWidget::isVisible))
            QCoreApplication::exit();
    });
    watch.start(100);
    QApplication::exec();
}

} // namespace

int NativeAgentApplication::main(const std::vector<std::string>& arguments) {
    support::logging::setThreadName("main");
    tuneMemory();
    endOnTerminationRequest();
    Startup startup(support::ProcessProperties::instance(), platform::ProcessTable::system(), std::cout);
    const SettingsMap defaults = startup.run(arguments);

    qInstallMessageHandler(logQtMessage);
    allowRunningWithoutDisplay();
    // Qt gets none of the arguments: it would load a plugin that a crafted link names.
    char name[] = "orvala-zuzer";
    char* argv[] = {name, nullptr};
    int argc = 1;
    const QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    desktop::installQtTranslations(*qApp);

    ApplicationContext context;
    context.environmentPrepared.subscribe(
        [](Settings& settings) { PropertiesConfiguration().onApplicationEvent(settings); });
    Components components(context);
    try {
        components.start(prepareEnvironment(context, defaults),
                         [&startup](quint16 port) { startup.endOtherInstances(port); });
    } catch (const std::exception& failure) {
        statusOnRequest = EXIT_FAILURE;
        startup.startIsOver();
        logger.error("The agent cannot start: {}", support::describe(failure));
        waitUntilWindowsAreDismissed();
        support::logging::flush();
        boundTheExit(EXIT_FAILURE);
        return EXIT_FAILURE;
    }
    startup.startIsOver();
    support::logging::startIsOver();
    started = true;

    QApplication::exec();
    context.close();
    return EXIT_SUCCESS;
}

} // namespace agent
