#include "agent/system/ContextClosedHandler.h"

#include "platform/Console.h"
#include "support/Log.h"

#include <cstdlib>

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.system.ContextClosedHandler"};

} // namespace

void ContextClosedHandler::onApplicationEvent() const {
    logger.info("Orvala-santé - shutdown");
    scheduler_.shutdownNow();
    unregisterTrayIcons_();
    logger.info("Force Halt");
    support::logging::flush();
    // A PIN question at the console may have the echo off; the halt runs no destructor to turn it back on.
    platform::console::HiddenInput::restoreBeforeHalt();
    std::_Exit(EXIT_SUCCESS);
}

} // namespace agent
