#pragma once
// An HTTPS server on the loopback address whose certificate nobody signed:
// a client that checks certificates refuses it in the handshake. It runs in
// the thread that made it, so the fetch it answers runs in another thread
// while this one processes events.

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>

namespace netharvest_test {

// Made for these tests alone, valid for a hundred years.
inline constexpr char kSelfSignedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg747boIHdXN2pa+RQ
XebDi8s6PQL+2to+EZ7oxQXYCUmhRANCAAQjLGdm/RSnN8hteFJ+7MZxAnwIbQBv
eqlMGjErLs4Ya9PzkFGNAVKOyyByMooMf4sjX8AUJFd2nxlKTwfImUbp
-----END PRIVATE KEY-----
)";
inline constexpr char kSelfSignedCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBgDCCASWgAwIBAgIUaXbdGD6fCMJG6QBcabVBBDxMaQAwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxODA3MTIyOFoYDzIxMjYxMTI0
MDcxMjI4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQjLGdm/RSnN8hteFJ+7MZxAnwIbQBveqlMGjErLs4Ya9PzkFGNAVKO
yyByMooMf4sjX8AUJFd2nxlKTwfImUbpo1MwUTAdBgNVHQ4EFgQUfZV8Y4y2lnbI
B4uUYgwkC6UecE0wHwYDVR0jBBgwFoAUfZV8Y4y2lnbIB4uUYgwkC6UecE0wDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEAkeZ9Jq3loADeQeY2pPQr
uureRU/nkQ+Tr0hheXlJqowCIQDyQ3P2JYhPuEPs+xB65H2li7TzK0/gIfKBHGYZ
jeMVxA==
-----END CERTIFICATE-----
)";

class TSelfSignedServer {
public:
    TSelfSignedServer()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(QByteArray(kSelfSignedCertificate)));
        tls.setPrivateKey(QSslKey(QByteArray(kSelfSignedKey), QSsl::Ec));
        server_.setSslConfiguration(tls);
        listening_ = server_.listen(QHostAddress::LocalHost, 0);
    }
    bool listening() const { return listening_; }
    QString base() const { return QStringLiteral("https://127.0.0.1:") + QString::number(server_.serverPort()); }

private:
    QSslServer server_;
    bool listening_ = false;
};

}  // namespace netharvest_test
