/*
 * Creates a throwaway certificate authority and server certificates by running the openssl command
 * in a temporary folder. The constructor makes the authority's self-signed certificate; make()
 * writes a fresh configuration and then either has the authority sign a new server certificate or
 * makes a self-signed one, loads the certificate and key, and returns a TLS server configuration.
 * writeConfiguration() numbers its files with m_made, which also numbers the server files and
 * serials. Any failure ends the process with qFatal.
 */
#include "support/TestCertificateAuthority.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslKey>

namespace {

// Elliptic-curve keys: made in an instant, unlike RSA ones.
const QStringList newKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("TestCertificateAuthority cannot read %s", qPrintable(path));
    return file.readAll();
}

}

TestCertificateAuthority::TestCertificateAuthority()
{
    // Every file goes in this folder, so nothing can be made without it.
    if (!m_folder.isValid())
        qFatal("TestCertificateAuthority has no temporary folder");
    // The configuration written for no names has no subjectAltName; the authority extensions make
    // this certificate a CA that may sign others.
    openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"),
                        writeConfiguration({}), QStringLiteral("-extensions"), QStringLiteral("authority")}
            + newKey
            + QStringList{QStringLiteral("-keyout"), path(QStringLiteral("authority.key")), QStringLiteral("-out"),
                          path(QStringLiteral("authority.pem")), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=Kivo test authority")});
    // A null certificate means the PEM the command wrote could not be parsed.
    m_certificate = QSslCertificate(readFile(path(QStringLiteral("authority.pem"))));
    if (m_certificate.isNull())
        qFatal("TestCertificateAuthority made no certificate");
}

void TestCertificateAuthority::trustInThisProcess() const
{
    // The network module of a build made with the tests reads this for every new transfer.
    qputenv("KIVO_TEST_CA_FILE", path(QStringLiteral("authority.pem")).toLocal8Bit());
}

QSslConfiguration TestCertificateAuthority::issue(const QStringList &names)
{
    return make(names, true);
}

QSslConfiguration TestCertificateAuthority::selfSigned(const QStringList &names)
{
    return make(names, false);
}

QSslConfiguration TestCertificateAuthority::make(const QStringList &names, bool signedByAuthority)
{
    const QString configuration = writeConfiguration(names);
    // writeConfiguration has just incremented m_made: the constructor used 1, so the first server
    // gets openssl-2.cnf, files server-2.key, server-2.pem and serial 2.
    const QString base = path(QStringLiteral("server-%1").arg(m_made));
    // The first name becomes the common name.
    const QStringList subject{QStringLiteral("-subj"), QStringLiteral("/CN=") + names.value(0)};
    const QStringList days{QStringLiteral("-days"), QStringLiteral("2")};
    // Signed path: a key and a certificate request first, then the authority signs the request
    // with the server extensions of the same configuration file.
    if (signedByAuthority) {
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-config"), configuration}
                + newKey
                + QStringList{QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
                              base + QStringLiteral(".csr")}
                + subject);
        // -set_serial takes m_made, so each certificate this authority signs has its own serial
        // number.
        openssl(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                            base + QStringLiteral(".csr"), QStringLiteral("-CA"), path(QStringLiteral("authority.pem")),
                            QStringLiteral("-CAkey"), path(QStringLiteral("authority.key")),
                            QStringLiteral("-set_serial"), QString::number(m_made),
                            QStringLiteral("-extfile"), configuration, QStringLiteral("-extensions"),
                            QStringLiteral("server"), QStringLiteral("-out"), base + QStringLiteral(".pem")}
                + days);
    } else {
        // Self-signed path: one req -x509 call makes both the key and a certificate signed by that
        // key.
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"), configuration,
                            QStringLiteral("-extensions"), QStringLiteral("server")}
                + newKey
                + QStringList{QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
                              base + QStringLiteral(".pem")}
                + subject + days);
    }
    const QSslCertificate certificate(readFile(base + QStringLiteral(".pem")));
    // The key is read as elliptic curve, the kind newKey asks openssl for.
    const QSslKey key(readFile(base + QStringLiteral(".key")), QSsl::Ec);
    if (certificate.isNull() || key.isNull())
        qFatal("TestCertificateAuthority could not load the certificate or key it made in %s", qPrintable(base));
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    server.setLocalCertificate(certificate);
    server.setPrivateKey(key);
    // With VerifyNone the server asks clients for no certificate.
    server.setPeerVerifyMode(QSslSocket::VerifyNone);
    return server;
}

QString TestCertificateAuthority::writeConfiguration(const QStringList &names)
{
    QStringList alternatives;
    for (const QString &name : names)
        alternatives.append((QHostAddress(name).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + name);
    // Everything openssl needs is here: nothing comes from the machine's own openssl.cnf.
    QByteArray text = "[req]\n"
                      "distinguished_name = name\n"
                      "prompt = no\n"
                      "[name]\n"
                      "[authority]\n"
                      "basicConstraints = critical, CA:TRUE\n"
                      "keyUsage = critical, keyCertSign, cRLSign\n"
                      "subjectKeyIdentifier = hash\n"
                      "[server]\n"
                      "basicConstraints = critical, CA:FALSE\n"
                      "keyUsage = critical, digitalSignature\n"
                      "extendedKeyUsage = serverAuth\n";
    // The line is appended at the end, inside the [server] section, so only server certificates
    // carry the names.
    if (!alternatives.isEmpty())
        text += "subjectAltName = " + alternatives.join(QStringLiteral(", ")).toUtf8() + '\n';
    // Pre-increment: the first file written is openssl-1.cnf.
    const QString file = path(QStringLiteral("openssl-%1.cnf").arg(++m_made));
    QFile out(file);
    // A short write is as fatal as a failed open.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        qFatal("TestCertificateAuthority cannot write %s", qPrintable(file));
    return file;
}

void TestCertificateAuthority::openssl(const QStringList &arguments) const
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    // Waits up to 60 seconds; a timeout, a crash or a nonzero exit code stops the test, printing
    // openssl's error output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("openssl %s failed: %s %s", qPrintable(arguments.join(QLatin1Char(' '))),
               qPrintable(process.errorString()), process.readAllStandardError().constData());
}
