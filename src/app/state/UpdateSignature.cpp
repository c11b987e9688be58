/*
 * Checks Ed25519 signatures using OpenSSL's libcrypto, loaded at run time, and decodes the build's
 * base64 public key. crypto() resolves the six EVP functions once, on first use. verify() refuses
 * unless all six were found, and it refuses keys or signatures of the wrong size before libcrypto
 * is touched.
 */
#include "app/state/UpdateSignature.h"

#include "platform/LazyLibrary.h"

#include <openssl/evp.h>

#include <memory>

#ifndef KIVO_UPDATE_PUBLIC_KEY
#define KIVO_UPDATE_PUBLIC_KEY ""
#endif

namespace {

// libcrypto, opened for the first check: nothing else needs it, and linking it delays the start.
struct Crypto {
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;

    bool isComplete() const
    {
        return newRawPublicKey && freeKey && newContext && freeContext && verifyInit && verify;
    }
};

const Crypto &crypto()
{
    // A function-local static is initialised only once, on the first call, and C++ makes that
    // thread-safe. The library object is static too, so it lives as long as the pointers taken
    // from it.
    static const Crypto functions = [] {
        static LazyLibrary library(QStringLiteral("crypto"), 3);
        return Crypto{KIVO_LAZY_FUNCTION(library, EVP_PKEY_new_raw_public_key),
                      KIVO_LAZY_FUNCTION(library, EVP_PKEY_free),
                      KIVO_LAZY_FUNCTION(library, EVP_MD_CTX_new),
                      KIVO_LAZY_FUNCTION(library, EVP_MD_CTX_free),
                      KIVO_LAZY_FUNCTION(library, EVP_DigestVerifyInit),
                      KIVO_LAZY_FUNCTION(library, EVP_DigestVerify)};
    }();
    return functions;
}

}

QByteArray UpdateSignature::configuredPublicKey()
{
    return publicKeyFromBase64(QByteArrayLiteral(KIVO_UPDATE_PUBLIC_KEY));
}

QByteArray UpdateSignature::publicKeyFromBase64(const QByteArray &base64)
{
    // Whitespace around the text is trimmed, and any invalid base64 character fails the decode
    // instead of being skipped. A 32-byte key encodes as 44 characters with one '=' pad; a text
    // that decodes to 31 or 33 bytes gives an empty result.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != publicKeySize)
        return {};
    return *decoded;
}

bool UpdateSignature::verify(const QByteArray &publicKey, const QByteArray &signature, QByteArrayView data)
{
    // The sizes are checked first, so malformed input is refused without loading libcrypto.
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize)
        return false;
    // Without libcrypto nothing can be shown to be signed.
    const Crypto &openssl = crypto();
    if (!openssl.isComplete())
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        openssl.newRawPublicKey(EVP_PKEY_ED25519, nullptr,
                                reinterpret_cast<const unsigned char *>(publicKey.constData()), publicKeySize),
        openssl.freeKey);
    if (!key)
        return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(openssl.newContext(), openssl.freeContext);
    // Ed25519 signs the message itself, so no digest is passed to the init call. OpenSSL returns 1
    // on success, and any other value fails here.
    if (!context || openssl.verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // One-shot verification of all of data: 1 means valid, and 0 or a negative error both give
    // false. The unique_ptrs free the context and the key on every return path.
    return openssl.verify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                          size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.data()),
                          size_t(data.size()))
        == 1;
}
