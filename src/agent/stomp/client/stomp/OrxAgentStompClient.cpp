#include "agent/stomp/client/stomp/OrxAgentStompClient.h"

#include "agent/stomp/WebSocketStompSession.h"
#include "support/Log.h"
#include "support/Url.h"

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.stomp.client.stomp.OrxAgentStompClient"};

} // namespace

OrxAgentStompClient::OrxAgentStompClient(LinkSettings settings, cps::CpsFacade& cps, vitale::VitaleFacade& vitale,
                                         TaskScheduler& scheduler)
    : settings_(std::move(settings)),
      sessionHandler_(cps, vitale, settings_.sessionId, [this] { scheduleReconnect(); }, commands_,
                      {.waitingCommands = settings_.maxFrameSize, .roomWait = settings_.pingInterval}),
      taskScheduler_(scheduler) {
    sessionHandler_.moveToThread(taskScheduler_.owner()->thread());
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
