#include "agent/system/ContextClosedHandler.h"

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
    std::_Exit(EXIT_SUCCESS);
}

} // namespace agent
