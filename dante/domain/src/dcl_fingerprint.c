/* Public-key fingerprints of X.509 certificates. */
#include "dante/dcl_fingerprint.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <string.h>

/* Turns a certificate's public key into the text "sha256//" followed by the base64 of a SHA-256
   digest over the DER-encoded key structure, and compares such texts. Certificates that share a
   key therefore share a fingerprint. The text takes 8 + 44 + 1 = 53 bytes with its terminating
   zero. */
aud_error_t dcl_x509_fingerprint(X509 *cert, char *out, size_t size)
{
    if (!cert || !out || size < DCL_FINGERPRINT_SIZE)
        return AUD_ERR_INVALIDPARAMETER;
    unsigned char *der = NULL;
    int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
    if (length <= 0)
        return AUD_ERR_INVALIDDATA;
    unsigned char digest[32];
    unsigned int digest_length = 0;
    int ok = EVP_Digest(der, (size_t)length, digest, &digest_length, EVP_sha256(), NULL);
    OPENSSL_free(der);
    if (!ok || digest_length != 32)
        return AUD_ERR_INVALIDDATA;
    memcpy(out, "sha256//", 8);
    EVP_EncodeBlock((unsigned char *)out + 8, digest, 32);
    return AUD_SUCCESS;
}

aud_error_t dcl_pem_fingerprint(const char *pem, char *out, size_t size)
{
    if (!pem)
        return AUD_ERR_INVALIDPARAMETER;
    BIO *bio = BIO_new_mem_buf(pem, -1);
    if (!bio)
        return AUD_ERR_NOMEMORY;
    /* Only the first certificate in the text is read. It does not depend on the BIO, which can be
       freed at once. */
    X509 *cert = PEM_read_bio_X509(bio, NULL, NULL, NULL);
    BIO_free(bio);
    if (!cert)
        return AUD_ERR_INVALIDDATA;
    aud_error_t result = dcl_x509_fingerprint(cert, out, size);
    X509_free(cert);
    return result;
}

aud_bool_t dcl_fingerprint_equal(const char *a, const char *b)
{
    if (!a || !b)
        return AUD_FALSE;
    size_t la = strlen(a), lb = strlen(b);
    if (la != lb)
        return AUD_FALSE;
    /* CRYPTO_memcmp takes the same time wherever the texts differ, but needs equal lengths, hence
       the check above. */
    return CRYPTO_memcmp(a, b, la) == 0;
}
