#include "agent/stomp/client/configuration/OrxAgentStompClientConfiguration.h"

#include "agent/OrxAgentException.h"
#include "agent/configuration/Keys.h"
#include "support/Log.h"
#include "support/Url.h"

#include <QSslConfiguration>
#include <QUrl>
#include <QUuid>
#include <openssl/rand.h>

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.stomp.client.configuration.OrxAgentStompClientConfiguration"};

/// What an absent text setting reads as, and what a file may write to unset one.
constexpr std::string_view NOT_SET = "null";

std::string endPointUrl(const Settings& settings) {
    const std::string baseUrl = settings.text(keys::BASE_URL, NOT_SET);
    logger.info("orxAgentWsClient : {}", support::withoutUserInfo(baseUrl));

    const std::string endPoint = baseUrl + "/orx-agent-backend";
    const QUrl url(QString::fromStdString(endPoint));
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != "ws" && url.scheme() != "wss"))
        settings.reject(keys::BASE_URL, "a ws:// or wss:// address");
    return endPoint;
}

std::optional<support::Secret> authorization(const Settings& settings) {
    const std::string user = settings.text(keys::AUTH_USER, NOT_SET);
    const std::string password = settings.text(keys::AUTH_PASSWORD, NOT_SET);
    if (user != NOT_SET && password != NOT_SET)
        return support::Secret("Basic " + support::toBase64(support::toBytes(user + ':' + password)));

    const std::string basic = settings.text(keys::AUTH_BASIC, NOT_SET);
    if (basic == NOT_SET)
        return std::nullopt;
    if (basic.find_first_of("\r\n") != basic.npos)
        settings.reject(keys::AUTH_BASIC, "Base64 text on one line");
    return support::Secret("Basic " + basic);
}

bool isUuid(std::string_view text) {
    const auto fits = [](char layout, unsigned char c) { return layout == '-' ? c == '-' : std::isxdigit(c) != 0; };
    return std::ranges::equal(std::string_view("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"), text, fits);
}

/// Whoever knows the id can send commands to this agent, hence a cryptographic source.
std::string randomUuid() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw OrxAgentException("No random source for the session id");
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // Version 4.
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // RFC 4122 variant.
    return QUuid::fromRfc4122(QByteArrayView(bytes, sizeof bytes)).toString(QUuid::WithoutBraces).toStdString();
}

std::string sessionId(const Settings& settings) {
    const std::string configured = settings.text(keys::SESSION_ID, NOT_SET);
    if (isUuid(configured)) {
        logger.debug("force stomp sessionId {}", configured);
        return configured;
    }
    logger.info("sessionId {} n'est pas un UUID valid", configured);
    logger.debug("Génération d'un sessionId par défaut.");
    return randomUuid();
}

/// Never zero, which would make the agent spin, nor so long that the link seems dead for good.
std::chrono::seconds duration(const Settings& settings, const char* key, std::int32_t fallback) {
    return std::chrono::seconds(settings.integer(key, fallback, 1, 300));
}

/// Room for the largest command, a signature of a few megabytes, but not for a backend's fault.
constexpr std::int32_t DEFAULT_MAX_FRAME_SIZE = 16 * 1024 * 1024;
/// One WebSocket message.
constexpr std::int32_t MIN_FRAME_SIZE = 32 * 1024;
/// A frame may cost a few times its size while it is read and run.
constexpr std::int32_t MAX_FRAME_SIZE = 64 * 1024 * 1024;

std::size_t maxFrameSize(const Settings& settings) {
    return static_cast<std::size_t>(
        settings.integer(keys::MAX_FRAME_SIZE, DEFAULT_MAX_FRAME_SIZE, MIN_FRAME_SIZE, MAX_FRAME_SIZE));
}

/// OpenSSL's way of telling where the system's authorities are, which Qt overlooks.
void honourSslCertFile() {
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (file.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(file));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace

LinkSettings OrxAgentStompClientConfiguration::linkSettings(const Settings& settings) {
    return {.endPointUrl = endPointUrl(settings),
            .authorization = authorization(settings),
            .sessionId = sessionId(settings),
            .scheduleDelay = duration(settings, keys::SCHEDULE_DELAY, 20),
            .connectTimeout = duration(settings, keys::CONNECT_TIMEOUT, 30),
            .pingInterval = duration(settings, keys::PING_INTERVAL, 30),
            .maxFrameSize = maxFrameSize(settings)};
}

std::unique_ptr<OrxAgentStompClient> OrxAgentStompClientConfiguration::orxAgentWsClient(LinkSettings settings,
                                                                                        cps::CpsFacade& cps,
                                                                                        vitale::VitaleFacade& vitale,
                                                                                        TaskScheduler& scheduler) {
    auto client = std::make_unique<OrxAgentStompClient>(std::move(settings), cps, vitale, scheduler);
    if (!client->getEndPointUrl().starts_with("ws:"))
        honourSslCertFile();
    client->connect();
    return client;
}

} // namespace agent
