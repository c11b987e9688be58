/*
 * Holds an OpenSSL Ed25519 key generated at construction and owned by a unique_ptr that frees it
 * with EVP_PKEY_free. It hands out the raw public key and signatures over whole byte arrays, with
 * both buffers sized from UpdateSignature's constants.
 */
#include "support/UpdateSigningKey.h"

#include "app/state/UpdateSignature.h"

#include <openssl/evp.h>

UpdateSigningKey::UpdateSigningKey()
    : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
{
}

UpdateSigningKey::~UpdateSigningKey() = default;

QByteArray UpdateSigningKey::publicKey() const
{
    QByteArray raw(UpdateSignature::publicKeySize, Qt::Uninitialized);
    size_t size = size_t(raw.size());
    // size goes in as the buffer's capacity and comes back as the number of bytes written.
    EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size);
    return raw;
}

QByteArray UpdateSigningKey::sign(const QByteArray &data) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 uses no separate digest, so the digest, library context and engine arguments are
    // null, and the whole data is signed in a single EVP_DigestSign call.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
    QByteArray signature(UpdateSignature::signatureSize, Qt::Uninitialized);
    size_t size = size_t(signature.size());
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                   reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    return signature;
}
