/* HTTPS identification of the domain manager and login, on libcurl's multi interface driven by
   the library's event loop. */
#ifndef DANTE_DCL_AUTH_H
#define DANTE_DCL_AUTH_H

#include <stdint.h>

#include "aud_env.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DCL_AUTH_OK = 0,
    DCL_AUTH_UNAUTHORISED = 1,
    DCL_AUTH_CONNECT = 2,
    DCL_AUTH_TRANSFER = 3,
    DCL_AUTH_HANDSHAKE = 4,
    DCL_AUTH_CERTIFICATE = 5,
    DCL_AUTH_MALFORMED = 6,
    DCL_AUTH_VERSION = 7,
    DCL_AUTH_NO_COMPLETION = 8
};

enum {
    DCL_AUTH_IDLE = 0,
    DCL_AUTH_IDENTIFYING = 1,
    DCL_AUTH_IDENTIFIED = 2,
    DCL_AUTH_LOGGING_IN = 3,
    DCL_AUTH_LOGGED_IN = 4
};

#define DCL_AUTH_TOKEN_SIZE 256

typedef struct dcl_auth dcl_auth;
typedef void (*dcl_auth_callback_fn)(dcl_auth *client, int result, void *context);

aud_error_t dcl_auth_new(aud_env_t *env, dcl_auth **out);
void dcl_auth_delete(dcl_auth *client);
aud_error_t dcl_auth_set_callback(dcl_auth *client, dcl_auth_callback_fn callback);
aud_error_t dcl_auth_set_context(dcl_auth *client, void *context);
/* The authority the domain manager's certificates come from (PEM) and the fingerprint that
   marks a first-generation domain manager ("sha256//..."); both are configuration data. Only
   this authority is trusted. */
aud_error_t dcl_auth_set_trust(dcl_auth *client, const char *ca_pem, const char *fingerprint);
aud_error_t dcl_auth_identify(dcl_auth *client, const char *host, uint16_t port);
/* user and password are not kept: the request body holding them is wiped when the login ends. */
aud_error_t dcl_auth_login(dcl_auth *client, const char *user, const char *password);
int dcl_auth_get_state(const dcl_auth *client);
aud_error_t dcl_auth_get_api_version(const dcl_auth *client, uint16_t *version);
aud_error_t dcl_auth_get_pin(const dcl_auth *client, const char **pin);
aud_error_t dcl_auth_get_service_port(const dcl_auth *client, uint16_t *port);
aud_error_t dcl_auth_get_token(const dcl_auth *client, const char **token, uint16_t *length);
void dcl_auth_forget_token(dcl_auth *client);
void dcl_auth_reset_login(dcl_auth *client);
void dcl_auth_reset(dcl_auth *client);
const char *dcl_auth_get_builtin_fingerprint(const dcl_auth *client);

#ifdef __cplusplus
}
#endif

#endif
