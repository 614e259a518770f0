/* Public-key pins in the form "sha256//" + base64(SHA-256(DER SubjectPublicKeyInfo)). */
#ifndef DANTE_DCL_FINGERPRINT_H
#define DANTE_DCL_FINGERPRINT_H

#include <stddef.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "sha256//" + 44 base64 characters + NUL */
#define DCL_FINGERPRINT_SIZE 53

struct x509_st;
aud_error_t dcl_x509_fingerprint(struct x509_st *cert, char *out, size_t size);
/* The first certificate of a PEM text. */
aud_error_t dcl_pem_fingerprint(const char *pem, char *out, size_t size);
/* Constant-time comparison of two pins. */
aud_bool_t dcl_fingerprint_equal(const char *a, const char *b);

#ifdef __cplusplus
}
#endif

#endif
