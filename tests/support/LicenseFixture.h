#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>

// A licence resource directory written by a test: the result text, the licence list and the per-library
// files, in the XML or the binary property-list encoding.
class LicenseFixture {
public:
    enum class Encoding { Xml, Binary };

    QString path() const { return m_dir.path(); }

    void writeResults(const QString &text) const;
    // A licence list of (Type, Title, File) entries; an empty Title or File is left out.
    void writeList(const QList<QStringList> &entries, Encoding encoding = Encoding::Xml) const;
    // A per-library file holding one entry per footer text (an empty optional leaves FooterText out).
    void writeLicense(const QString &key, const QList<std::optional<QString>> &footers,
                      Encoding encoding = Encoding::Xml) const;
    void writeRaw(const QString &name, const QByteArray &bytes) const;

    // The property list of a root value: XML or binary.
    static QByteArray xml(const QVariant &root);
    static QByteArray binary(const QVariant &root);

private:
    QTemporaryDir m_dir;
};
