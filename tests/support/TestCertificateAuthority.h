#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>

// A certificate authority made when the test runs, with the openssl command, and the server
// certificates it issues, for TLS servers on this machine. Every key is made for the test alone and
// goes with the temporary folder. A test cannot go on without its certificates: failures are fatal.
class TestCertificateAuthority {
public:
    TestCertificateAuthority();

    QSslCertificate certificate() const { return m_certificate; }
    // From now on every new request of the network module in this process (and in the programs it starts) trusts the
    // authority, and only it: the module of a build made with the tests reads KIVO_TEST_CA_FILE.
    void trustInThisProcess() const;

    // A server's configuration with a certificate for these names (host names or IP addresses; the first
    // is also the common name), signed by the authority.
    QSslConfiguration issue(const QStringList &names);
    // The same with a certificate that signs itself, which nobody trusts.
    QSslConfiguration selfSigned(const QStringList &names);

private:
    QSslConfiguration make(const QStringList &names, bool signedByAuthority);
    // The path of a new file in the temporary folder holding a configuration for openssl.
    QString writeConfiguration(const QStringList &names);
    void openssl(const QStringList &arguments) const;
    QString path(const QString &name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
    QSslCertificate m_certificate;
    int m_made = 0;
};
