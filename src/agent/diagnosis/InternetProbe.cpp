#include "agent/diagnosis/InternetProbe.h"

#include "support/Error.h"
#include "support/Url.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace agent {

int probeStatus(const std::string& url, std::chrono::milliseconds timeout) {
    QEventLoop loop;
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QString::fromStdString(url))));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        return status.toInt();
    if (reply->error() != QNetworkReply::NoError)
        throw support::Error(support::withoutUserInfo(url + ": " + reply->errorString().toStdString()));
    if (!reply->isFinished())
        throw support::Error(support::withoutUserInfo(url) + ": no answer in time");
    return -1;
}

} // namespace agent
