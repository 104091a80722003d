#include "agent/stomp/client/stomp/OrxAgentStompClient.h"

#include "agent/stomp/WebSocketStompSession.h"
#include "support/Log.h"
#include "support/Url.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.stomp.client.stomp.OrxAgentStompClient"};

} // namespace

OrxAgentStompClient::OrxAgentStompClient(LinkSettings settings, cps::CpsFacade& cps, vitale::VitaleFacade& vitale,
                                         TaskScheduler& scheduler)
    : settings_(std::move(settings)),
      sessionHandler_(cps, vitale, settings_.sessionId, [this] { scheduleReconnect(); }), taskScheduler_(scheduler) {
#ifdef __GLIBC__
    // Frames of megabytes come and go. By default glibc would keep in the process what each of them freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Commands take and give back areas of a hundred kilobytes: handing them to the system and faulting them in again
    // at every command would cost more than the command. Large frames are given back on their own.
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}

void OrxAgentStompClient::connect() {
    taskScheduler_.schedule({}, [this] { attempt(); });
}

void OrxAgentStompClient::scheduleReconnect() {
    logger.info("Tentative de reconnexion dans {} secondes.", settings_.scheduleDelay.count());
    taskScheduler_.schedule(settings_.scheduleDelay, [this] { attempt(); });
}

void OrxAgentStompClient::attempt() {
    logger.info("connect to {}", support::withoutUserInfo(settings_.endPointUrl));

    QNetworkRequest handshake(QUrl(QString::fromStdString(settings_.endPointUrl)));
    if (settings_.authorization)
        handshake.setRawHeader("Authorization", QByteArrayView(settings_.authorization->reveal()).toByteArray());
    handshake.setRawHeader("agentSessionId", QByteArray::fromStdString(settings_.sessionId));

    stomp::WebSocketStompSession::open({.handshake = handshake,
                                        .connectTimeout = settings_.connectTimeout,
                                        .pingInterval = settings_.pingInterval,
                                        .maxFrameSize = settings_.maxFrameSize},
                                       sessionHandler_, taskScheduler_.owner());
}

} // namespace agent
