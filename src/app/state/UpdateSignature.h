#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Ed25519 signatures of downloaded updates, checked with OpenSSL against a public key built into the app.
class UpdateSignature {
public:
    static constexpr int publicKeySize = 32;
    static constexpr int signatureSize = 64;

    // The key the build was configured with (raw 32 bytes), or empty when none or not a valid key.
    static QByteArray configuredPublicKey();
    // A base64 text of a raw 32-byte key; empty when it is not one.
    static QByteArray publicKeyFromBase64(const QByteArray &base64);

    // True only when signature is a valid Ed25519 signature of data under publicKey.
    static bool verify(const QByteArray &publicKey, const QByteArray &signature, QByteArrayView data);
};
