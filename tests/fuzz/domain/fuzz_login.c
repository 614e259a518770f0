/* Identify and login replies of the domain manager: the reply body as the transfer delivers
   it, the transfer's result, the HTTP status and the server's certificate, then the reader
   that turns them into a version, a token and a port. The transfer layer is replaced by the
   input; the readers are the client's own, built into this target.
   Input: mode byte (bit 0 login, bits 1-2 transfer result, bit 3 certificate, bit 4 the
   certificate is the built-in one, bit 5 api version 1), two bytes HTTP status, then with a
   certificate its PEM text up to a NUL, then the body (fed in pieces split at 0xFF). */
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

/* curl.h defines curl_easy_getinfo as a macro of its own: replace it after the header. */
CURLMsg *fuzz_multi_info_read(CURLM *multi, int *queued);
CURLcode fuzz_easy_getinfo(CURL *easy, CURLINFO info, ...);
#undef curl_easy_getinfo
#define curl_multi_info_read fuzz_multi_info_read
#define curl_easy_getinfo fuzz_easy_getinfo
#include "dcl_auth.c"
#undef curl_multi_info_read
#undef curl_easy_getinfo

#include <dante/dante_runtime.h>

#include <stdarg.h>

static CURLMsg done_message;
static int done_pending;
static long http_status;
static struct curl_slist *cert_lines;
static struct curl_certinfo cert_info;

CURLMsg *fuzz_multi_info_read(CURLM *multi, int *queued)
{
    (void)multi;
    *queued = 0;
    if (!done_pending)
        return NULL;
    done_pending = 0;
    return &done_message;
}

CURLcode fuzz_easy_getinfo(CURL *easy, CURLINFO info, ...)
{
    va_list ap;
    (void)easy;
    va_start(ap, info);
    if (info == CURLINFO_RESPONSE_CODE)
        *va_arg(ap, long *) = http_status;
    else if (info == CURLINFO_CERTINFO)
        *va_arg(ap, struct curl_certinfo **) = cert_lines ? &cert_info : NULL;
    va_end(ap);
    return CURLE_OK;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const CURLcode results[4] = {CURLE_OK, CURLE_COULDNT_CONNECT, CURLE_SSL_CONNECT_ERROR,
                                        CURLE_PEER_FAILED_VERIFICATION};
    static dcl_t *dcl;
    struct curl_slist *lines[1];
    char *line = NULL;
    dcl_auth *c = NULL;
    uint8_t mode;
    const char *pin;
    const char *token;
    uint16_t value;

    if (size < 3)
        return 0;
    if (!dcl && dcl_new(&dcl) != AUD_SUCCESS)
        return 0;
    if (dcl_auth_new(dcl_get_env(dcl), &c) != AUD_SUCCESS)
        return 0;
    mode = data[0];
    http_status = (long)(data[1] | data[2] << 8);
    data += 3;
    size -= 3;

    cert_lines = NULL;
    if (mode & 8) {
        const uint8_t *nul = memchr(data, 0, size);
        size_t n = nul ? (size_t)(nul - data) : size;
        line = malloc(n + 6);
        memcpy(line, "Cert:", 5);
        memcpy(line + 5, data, n);
        line[n + 5] = 0;
        lines[0] = curl_slist_append(NULL, line);
        cert_lines = lines[0];
        cert_info.num_of_certs = 1;
        cert_info.certinfo = lines;
        if (mode & 16)
            dcl_pem_fingerprint(line + 5, c->builtin, sizeof c->builtin);
        data += nul ? n + 1 : n;
        size -= nul ? n + 1 : n;
    }
    while (size) {
        const uint8_t *cut = memchr(data, 0xFF, size);
        size_t n = cut ? (size_t)(cut - data) : size;
        if (on_write((char *)data, 1, n, c) != n)
            break;
        data += cut ? n + 1 : n;
        size -= cut ? n + 1 : n;
    }

    done_message.msg = CURLMSG_DONE;
    done_message.data.result = results[(mode >> 1) & 3];
    done_pending = 1;
    if (mode & 1) {
        c->state = DCL_AUTH_LOGGING_IN;
        c->api_version = (mode & 32) ? 1 : 2;
        finish_login(c);
    } else {
        c->state = DCL_AUTH_IDENTIFYING;
        finish_identify(c);
    }
    dcl_auth_get_api_version(c, &value);
    dcl_auth_get_pin(c, &pin);
    dcl_auth_get_service_port(c, &value);
    dcl_auth_get_token(c, &token, &value);
    dcl_auth_get_state(c);
    dcl_auth_delete(c);
    if (cert_lines)
        curl_slist_free_all(cert_lines);
    cert_lines = NULL;
    free(line);
    return 0;
}
