#pragma once

#include <QByteArray>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// An Ed25519 key pair made for a test, to sign update files with.
class UpdateSigningKey {
public:
    UpdateSigningKey();
    ~UpdateSigningKey();

    // The raw 32-byte public key.
    QByteArray publicKey() const;
    // The 64-byte signature of data.
    QByteArray sign(const QByteArray &data) const;

private:
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> m_key;
};
