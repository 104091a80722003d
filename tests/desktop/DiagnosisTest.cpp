#include "agent/diagnosis/DiagnostiquePanel.h"
#include "agent/diagnosis/InternetProbe.h"
#include "agent/diagnosis/OrvalaDiagnosisScanner.h"
#include "common/TestSupport.h"
#include "desktop/FakeFacades.h"
#include "desktop/User.h"
#include "platform/Files.h"

#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTableWidget>
#include <gmock/gmock.h>

using namespace test;
using namespace agent;
using namespace testing;
using namespace std::chrono_literals;

namespace {

/// Answers every request with the same bytes, and keeps the connection open.
template <class Server = QTcpServer>
class Site : public Server {
public:
    explicit Site(QByteArray answer) {
        this->listen(QHostAddress::LocalHost);
        QObject::connect(this, &QTcpServer::pendingConnectionAvailable, [this, answer] {
            QTcpSocket* socket = this->nextPendingConnection();
            QObject::connect(socket, &QIODevice::readyRead, [this, socket, answer] {
                received += socket->readAll().toStdString();
                socket->write(answer);
            });
        });
    }

    std::string url(const std::string& start = "http://") const {
        return start + "127.0.0.1:" + std::to_string(this->serverPort());
    }

    std::string received;
};

constexpr const char* NO_CONTENT = "HTTP/1.1 204 No Content\r\n\r\n";

class Diagnosis : public Test {
protected:
    OrxScanReport check(const std::string& url = "") {
        return OrvalaDiagnosisScanner(&cps_, &vitale_, url, properties_).check();
    }

    static std::vector<std::string> statuses(const OrxScanReport& report) {
        const DiagnostiquePanel panel("{\n  <b>é\n}", report);
        EXPECT_EQ(user::find<QPlainTextEdit>(panel).toPlainText(), "{\n  <b>é\n}");
        const auto& table = user::find<QTableWidget>(panel);
        std::vector<std::string> rows;
        for (int row = 0; row < table.rowCount(); ++row)
            rows.push_back((table.item(row, 0)->text() + "=" + table.item(row, 1)->text()).toStdString());
        return rows;
    }

    FakeCpsFacade cps_;
    FakeVitaleFacade vitale_;
    support::ProcessProperties properties_;
    LogCapture log_;
};

} // namespace

TEST_F(Diagnosis, ReportsAWorkstationInOrder) {
    const Site site(NO_CONTENT);
    cps_.readers.push_back({5, "Lecteur \"accueil\"", false});
    for (const char* key : {"os.name", "user.dir", "user.home", "http.proxyHost", "ORVALA_ZUZER_HOME"})
        properties_.set(key, "C:\\é");

    const OrxScanReport report = check(site.url());
    const std::string expected =
        support::replaceAll(platform::readFile(fixture("desktop/diagnosis-report.json")), "@PROBE@", site.url());
    EXPECT_EQ(report.toIndentedJson({"Linux"}) + "\n", expected);
    EXPECT_EQ(report.toIndentedJson({"Windows"}) + "\r\n", support::replaceAll(expected, "\n", "\r\n"));
    EXPECT_THAT(statuses(report), ElementsAre("Connexion internet=OK", "Composant CPS=OK", "Composant Vitale=OK"));
}

TEST_F(Diagnosis, NoReaderSpoilsTheCpsSideOnly) {
    cps_.readers.clear();
    vitale_.readers.reset();
    const OrxScanReport report = check();
    EXPECT_TRUE(report.cps.cpsBeanAvailable);
    EXPECT_THAT(report.toIndentedJson(), AllOf(HasSubstr(R"("cpsReaders" : [ ],)"), Not(HasSubstr("vitaleReaders"))));
    EXPECT_THAT(statuses(report), ElementsAre(EndsWith("=KO"), EndsWith("=KO ou absent"), EndsWith("=OK")));
}

TEST_F(Diagnosis, AFailingStepIsLoggedAndDoesNotStopTheNext) {
    cps_.failing = true;
    vitale_.informationFails = true;
    const OrxScanReport failing = check();
    EXPECT_TRUE(failing.cps == OrxScanReport::CpsInfo{});
    EXPECT_TRUE(failing.vitale == OrxScanReport::VitaleInfo{.vitaleReaders = vitale_.readers});
    EXPECT_THAT(log_.lines(), Contains(StartsWith("ERROR")).Times(3));

    const OrxScanReport missing = OrvalaDiagnosisScanner(nullptr, nullptr, "", properties_).check();
    EXPECT_THAT(statuses(missing), ElementsAre(_, EndsWith("=KO ou absent"), EndsWith("=KO ou absent")));
    EXPECT_THAT(missing.system, Not(IsEmpty()));
}

TEST_F(Diagnosis, NoSecretReachesTheReportOrTheLog) {
    for (const char* key : {"orvala-zuzer.agent.backend.auth.password", "orvala-zuzer.agent.backend.auth.basic",
                            "http.proxyPassword", "API_KEY", "cps.pin", "accessToken", "client-secret"})
        properties_.set(key, "hunter2");
    properties_.set("orx.url", "wss://me:hunter2@backend.example");
    properties_.set("orvala-zuzer.cps.pinProvider", "swing");

    const Site site(NO_CONTENT);
    for (const std::string& url : {site.url("http://me:hunter2@"), site.url("unknown://me:hunter2@")}) {
        const OrxScanReport report = check(url);
        const DiagnostiquePanel panel(report.toIndentedJson(), report);
        EXPECT_THAT(report.system, IsSupersetOf({Pair("API_KEY", "****"), Pair("orx.url", "wss://backend.example"),
                                                 Pair("orvala-zuzer.cps.pinProvider", "swing")}));
    }
    EXPECT_THAT(log_.text(), AllOf(HasSubstr("API_KEY"), Not(HasSubstr("hunter2"))));
}

TEST_F(Diagnosis, ProbesTheBackendsHostUnlessAnAddressIsSet) {
    const struct {
        support::Text configured;
        const char* backend;
        const char* probed;
    } cases[] = {
        {{}, "wss://backend.example/orx-agent-backend", "https://backend.example/"},
        {{}, "wss://backend.example:8443/api/orx-agent-backend", "https://backend.example:8443/"},
        {{}, "ws://me:secret@10.0.0.2:8080/orx-agent-backend?x=1", "http://10.0.0.2:8080/"},
        {"", "wss://backend.example/orx-agent-backend", "https://backend.example/"},
        {"null", "ws://backend.example/orx-agent-backend", "http://backend.example/"},
        {"https://status.example/ping", "wss://backend.example/orx-agent-backend", "https://status.example/ping"},
    };
    for (const auto& [configured, backend, probed] : cases)
        EXPECT_EQ(OrvalaDiagnosisScanner::probeUrlFor(configured, backend), probed) << backend;

    // The backend's own server answers the probe, credentials left behind, and the report says where it went.
    const Site backendHost(NO_CONTENT);
    const std::string backendUrl = "ws://me:hunter2@" + backendHost.url("") + "/orx-agent-backend";
    const OrxScanReport report = check(OrvalaDiagnosisScanner::probeUrlFor({}, backendUrl));
    EXPECT_TRUE(report.internetOk);
    EXPECT_EQ(report.internetProbeUrl, backendHost.url() + "/");
    EXPECT_THAT(report.toIndentedJson(), HasSubstr(R"("internetProbeUrl" : ")" + backendHost.url() + "/\""));
    EXPECT_THAT(backendHost.received, AllOf(StartsWith("GET / HTTP/1.1"), Not(HasSubstr("Authorization"))));

    const Site configured(NO_CONTENT);
    EXPECT_EQ(check(configured.url("http://me:hunter2@")).internetProbeUrl, configured.url());
    EXPECT_THAT(configured.received, Not(HasSubstr("Authorization")));
}

TEST(InternetProbe, TakesAnyStatusWithoutFollowingItOrWaitingForTheBody) {
    const std::pair<int, const char*> answers[] = {
        {200, "Content-Length: 1000"},
        {302, "Location: http://nowhere.invalid/\r\nContent-Length: 0"},
        {401, "WWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0"},
        {404, "Content-Length: 0"},
        {500, "Content-Length: 1000"},
    };
    for (const auto& [status, headers] : answers) {
        const Site site("HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers + "\r\n\r\n");
        // Longer than the test may last.
        EXPECT_EQ(probeStatus(site.url(), 1h), status);
        EXPECT_THAT(site.received, StartsWith("GET / HTTP/1.1"));
    }
}

TEST(InternetProbe, FailsOnASilentOrAbsentServer) {
    Site site("");
    const std::string url = site.url();
    EXPECT_THROW(probeStatus(url, 50ms), support::Error);
    site.close();
    EXPECT_THROW(probeStatus(url, 1h), support::Error);
}

TEST(InternetProbe, GoesThroughTheProxyWhoseRefusalIsNoAccess) {
    for (const char* refusal : {"403 Forbidden", "407 Who\r\nProxy-Authenticate: Basic realm=\"x\""}) {
        const Site proxy("HTTP/1.1 " + QByteArray(refusal) + "\r\nContent-Length: 0\r\n\r\n");
        QNetworkProxy::setApplicationProxy({QNetworkProxy::HttpProxy, "127.0.0.1", proxy.serverPort()});
        EXPECT_THROW(probeStatus("https://site.example", 1h), support::Error) << refusal;
        EXPECT_THAT(proxy.received, StartsWith("CONNECT site.example:443"));
    }
    QNetworkProxy::setApplicationProxy({});
}

TEST(InternetProbe, VerifiesTheCertificate) {
    QProcess openssl;
    openssl.startCommand("openssl req -x509 -newkey rsa:2048 -nodes -keyout - -subj /CN=probe "
                         "-addext subjectAltName=IP:127.0.0.1");
    ASSERT_TRUE(openssl.waitForFinished(60'000));
    const QByteArray pem = openssl.readAllStandardOutput();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(pem));
    tls.setPrivateKey(QSslKey(pem, QSsl::Rsa));
    Site<QSslServer> site(NO_CONTENT);
    site.setSslConfiguration(tls);

    EXPECT_THROW(probeStatus(site.url("https://"), 1h), support::Error);

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(tls.localCertificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    EXPECT_EQ(probeStatus(site.url("https://"), 1h), 204);
}
