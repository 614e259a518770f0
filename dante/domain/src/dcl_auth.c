/* HTTPS identify and login against the domain manager. */
#include "dante/dcl_auth.h"

#include <curl/curl.h>
#include <jansson.h>
#include <openssl/crypto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dante/aud_util.h"
#include "dante/dcl_fingerprint.h"

/* Runs two HTTPS requests against a domain manager, one at a time, on libcurl's non-blocking multi
   interface driven by the event loop. Identification fetches /dcl to learn the API version and the
   server's fingerprint; login, which needs an identified server, posts the credentials to the path
   for that version and keeps the returned token and service port. Both go through prepare and
   perform, which waits on sockets and a timer while curl is running and otherwise enters the
   finish function for the current state. That function reads the results, drops the transfer, sets
   the state and calls the callback last. */
#define RESPONSE_LIMIT (64 * 1024)
#define MAX_WATCHED 64

/* Holds one transfer at a time: easy is non-null while a transfer is set up, and response and
   post_body belong to that transfer. The state codes are compared with < and >, so their numeric
   order must follow the progress from idle to logged in. */
struct dcl_auth {
    aud_env_t *env;
    int state;
    CURL *easy;
    CURLM *multi;
    /* Records what was registered with the event loop, so that unwatch removes exactly those
       handlers. A socket waiting for both directions stands in both arrays. */
    int watched_read[MAX_WATCHED];
    int watched_write[MAX_WATCHED];
    int n_read, n_write;
    struct {
        /* Counts the body bytes without the terminating zero that on_write keeps behind them. */
        size_t length;
        char *bytes;
    } response;
    char base_url[300];
    char pin[DCL_FINGERPRINT_SIZE];
    char token[DCL_AUTH_TOKEN_SIZE];
    uint16_t token_length;
    uint16_t service_port;
    uint16_t api_version;
    dcl_auth_callback_fn callback;
    void *context;
    /* curl writes into this buffer while the easy handle lives, so it has to last at least as long
       as the handle. */
    char error[CURL_ERROR_SIZE];
    aud_timer_t *timer;
    char *ca_pem;
    /* A server whose certificate has this fingerprint is treated as first generation by
       finish_identify. */
    char builtin[DCL_FINGERPRINT_SIZE];
    char *post_body; /* holds the credentials until the login transfer ends */
    size_t post_length;
    /* True only while curl_multi_perform runs, so that perform cannot enter curl a second time
       from within. */
    aud_bool_t busy;
};

#define LOG(c, level, ...) aud_log_printf(aud_env_get_log((c)->env), level, __VA_ARGS__)

static void perform(dcl_auth *c);

static void unwatch(dcl_auth *c)
{
    aud_event_loop_t *loop = aud_env_get_event_loop(c->env);
    for (int i = 0; i < c->n_read; ++i)
        aud_event_loop_set_socket_handler(loop, c->watched_read[i], AUD_EVENT_SET_READ, NULL, NULL, 0);
    for (int i = 0; i < c->n_write; ++i)
        aud_event_loop_set_socket_handler(loop, c->watched_write[i], AUD_EVENT_SET_WRITE, NULL, NULL, 0);
    c->n_read = c->n_write = 0;
    /* The timer is still null when dcl_auth_new fails halfway and deletes the object. */
    if (c->timer)
        aud_timer_stop(c->timer);
}

static void on_socket(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)sock;
    (void)set_index;
    perform(context);
}

static void on_timer(int flag, aud_timer_t *timer)
{
    (void)flag;
    perform(aud_timer_get_context(timer));
}

static void wipe_body(dcl_auth *c)
{
    if (c->post_body) {
        OPENSSL_cleanse(c->post_body, c->post_length);
        free(c->post_body);
        c->post_body = NULL;
        c->post_length = 0;
    }
}

/* Can be called with no transfer present. The watches go first, while curl still has the sockets
   open; the easy handle leaves the multi handle before its cleanup, as libcurl requires; the post
   body goes after that, because curl reads it in place and does not copy it. */
static void drop_transfer(dcl_auth *c)
{
    unwatch(c);
    if (c->easy) {
        curl_multi_remove_handle(c->multi, c->easy);
        curl_easy_cleanup(c->easy);
        c->easy = NULL;
    }
    wipe_body(c);
    free(c->response.bytes);
    c->response.bytes = NULL;
    c->response.length = 0;
}

static void forget_token(dcl_auth *c)
{
    OPENSSL_cleanse(c->token, sizeof c->token);
    c->token_length = 0;
}

static size_t on_write(char *data, size_t size, size_t count, void *context)
{
    dcl_auth *c = context;
    size_t n = size * count;
    /* Returning fewer bytes than were offered makes curl abort the transfer, which transfer_result
       reports as DCL_AUTH_TRANSFER. With 65000 bytes held, a further 1000 make 66000, above the
       limit of 65536. */
    if (c->response.length + n > RESPONSE_LIMIT) {
        free(c->response.bytes);
        c->response.bytes = NULL;
        c->response.length = 0;
        return 0;
    }
    /* One byte more than the data, so the body stays a terminated string for json_loads after each
       piece. */
    char *grown = realloc(c->response.bytes, c->response.length + n + 1);
    if (!grown) {
        free(c->response.bytes);
        c->response.bytes = NULL;
        c->response.length = 0;
        fprintf(stderr, "Failed to allocate memory.\n");
        return 0;
    }
    memcpy(grown + c->response.length, data, n);
    c->response.length += n;
    grown[c->response.length] = 0;
    c->response.bytes = grown;
    return n;
}

/* Creates the easy handle with the options both requests share. On success the caller owns a
   handle that is not yet in the multi handle, and drop_transfer releases it in either condition. */
static aud_error_t prepare(dcl_auth *c, const char *path)
{
    c->easy = curl_easy_init();
    if (!c->easy)
        return AUD_ERR_NOMEMORY;
    /* base_url holds at most 299 characters and the longest path, /dcl/v2/login, has 13, so 312
       and the terminator fit. */
    char url[320];
    snprintf(url, sizeof url, "%s%s", c->base_url, path);
    CURL *e = c->easy;
    curl_easy_setopt(e, CURLOPT_URL, url);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    /* only the domain manager's own authority: no system store */
    struct curl_blob blob = {c->ca_pem ? c->ca_pem : "", c->ca_pem ? strlen(c->ca_pem) : 0,
                             CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(e, CURLOPT_CAPATH, NULL);
    /* Makes curl keep the certificate chain as text, from which finish_identify takes the
       fingerprint. */
    curl_easy_setopt(e, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, c);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, c->error);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    c->error[0] = 0;
    return AUD_SUCCESS;
}

/* Registers curl's present sockets afresh after each step, since curl may open, close or turn
   round a socket at any time. The timer is armed as well, so the transfer moves on even if no
   socket becomes ready. */
static void watch(dcl_auth *c)
{
    unwatch(c);
    fd_set r, w, x;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_ZERO(&x);
    int max_fd = -1;
    curl_multi_fdset(c->multi, &r, &w, &x, &max_fd);
    aud_event_loop_t *loop = aud_env_get_event_loop(c->env);
    for (int fd = 0; fd <= max_fd && fd < FD_SETSIZE; ++fd) {
        /* The room test comes before the registration, so no handler is installed that unwatch
           could not find again. */
        if ((FD_ISSET(fd, &r) || FD_ISSET(fd, &x)) && c->n_read < MAX_WATCHED &&
            aud_event_loop_set_socket_handler(loop, fd, AUD_EVENT_SET_READ, on_socket, c, 0) == AUD_SUCCESS)
            c->watched_read[c->n_read++] = fd;
        if (FD_ISSET(fd, &w) && c->n_write < MAX_WATCHED &&
            aud_event_loop_set_socket_handler(loop, fd, AUD_EVENT_SET_WRITE, on_socket, c, 0) == AUD_SUCCESS)
            c->watched_write[c->n_write++] = fd;
    }
    long ms = -1;
    curl_multi_timeout(c->multi, &ms);
    /* Without a socket to wait for, curl is polled after 100 ms. Otherwise its own timeout is
       used, with 980 ms when it has none and 1000 ms as the upper limit. */
    if (max_fd < 0)
        ms = 100;
    else if (ms < 0)
        ms = 980;
    else if (ms > 1000)
        ms = 1000;
    /* Splits milliseconds into seconds and microseconds: 250 gives {0, 250000} and 1000 gives {1,
       0}. */
    aud_time_t delay = {(int32_t)(ms / 1000), (int32_t)((ms % 1000) * 1000)};
    aud_timer_start(c->timer, NULL, &delay);
}

/* Drains curl's message queue and turns the outcome into a DCL_AUTH_ code. If no finished transfer
   is queued, the result stays DCL_AUTH_NO_COMPLETION. */
static int transfer_result(dcl_auth *c, const char *fn)
{
    int queued;
    CURLMsg *msg;
    int result = DCL_AUTH_NO_COMPLETION;
    while ((msg = curl_multi_info_read(c->multi, &queued))) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        CURLcode code = msg->data.result;
        switch (code) {
        case CURLE_OK: result = DCL_AUTH_OK; break;
        case CURLE_COULDNT_CONNECT: result = DCL_AUTH_CONNECT; break;
        case CURLE_SSL_CONNECT_ERROR: result = DCL_AUTH_HANDSHAKE; break;
        case CURLE_PEER_FAILED_VERIFICATION: result = DCL_AUTH_CERTIFICATE; break;
        default:
            result = DCL_AUTH_TRANSFER;
            LOG(c, AUD_LOG_ERROR, "%s: Connect Error cURL code: %s\n", fn, curl_easy_strerror(code));
        }
        if (code != CURLE_OK && c->error[0])
            LOG(c, AUD_LOG_ERROR, "%s: cURL error: %s\n", fn, c->error);
    }
    return result;
}

/* Must be the last act of a finish function: the callback may start the next transfer or reset the
   object. */
static void complete(dcl_auth *c, int result)
{
    if (c->callback)
        c->callback(c, result, c->context);
}

static json_t *parse_body(dcl_auth *c, const char *fn)
{
    json_error_t err;
    json_t *root = json_loads(c->response.bytes ? c->response.bytes : "", 0, &err);
    if (!root)
        LOG(c, AUD_LOG_ERROR, "%s: Error in server response: on line %d: %s\n", fn, err.line, err.text);
    return root;
}

static void finish_identify(dcl_auth *c)
{
    static const char fn[] = "dcl_auth__process_identifying_internal";
    int result = transfer_result(c, fn);
    char fingerprint[DCL_FINGERPRINT_SIZE] = "";
    struct curl_certinfo *info = NULL;
    /* The certificate list belongs to the easy handle, so the fingerprint is copied out before
       drop_transfer destroys that handle. */
    if (curl_easy_getinfo(c->easy, CURLINFO_CERTINFO, &info) == CURLE_OK && info &&
        info->num_of_certs > 0) {
        /* the leaf: the certificate the server itself presented */
        for (struct curl_slist *s = info->certinfo[0]; s; s = s->next) {
            /* Entries have the form name:content, so the PEM text starts after the five characters
               of "Cert:". */
            if (strncmp(s->data, "Cert:", 5) != 0)
                continue;
            aud_error_t r = dcl_pem_fingerprint(s->data + 5, fingerprint, sizeof fingerprint);
            if (r == AUD_ERR_INVALIDDATA)
                printf("PEM_read_bio_X509 failed...\n");
            else if (r != AUD_SUCCESS)
                printf("get_x509_fingerprint failed...\n");
            break;
        }
    }
    long status = 0;
    curl_easy_getinfo(c->easy, CURLINFO_RESPONSE_CODE, &status);
    /* A first-generation server counts as version 1 even if its HTTP status is an error or its
       body is no JSON; a version string in the body still takes precedence. */
    aud_bool_t first_generation = c->builtin[0] && fingerprint[0] &&
                                  dcl_fingerprint_equal(fingerprint, c->builtin);
    uint16_t version = first_generation ? 1 : 0;
    if (result == DCL_AUTH_OK && !first_generation && (status < 200 || status > 299))
        result = DCL_AUTH_CONNECT;
    if (result == DCL_AUTH_OK) {
        json_t *root = parse_body(c, fn);
        aud_bool_t strings = AUD_FALSE;
        if (root && json_is_array(root)) {
            /* The first known version in the array wins and entries that are not strings are
               passed over. For a server that is not first generation, ["v3","v2"] gives 2, ["v3"]
               gives DCL_AUTH_VERSION and [] gives DCL_AUTH_MALFORMED. */
            for (size_t i = 0; i < json_array_size(root); ++i) {
                const char *v = json_string_value(json_array_get(root, i));
                if (!v)
                    continue;
                strings = AUD_TRUE;
                if (!strcmp(v, "v1") || !strcmp(v, "v2")) {
                    version = v[1] == '1' ? 1 : 2;
                    break;
                }
            }
        }
        if (!version)
            result = strings ? DCL_AUTH_VERSION : DCL_AUTH_MALFORMED;
        /* root may be null here after a parse error, which json_decref accepts. */
        json_decref(root);
    }
    drop_transfer(c);
    if (result == DCL_AUTH_OK) {
        c->api_version = version;
        aud_strlcpy(c->pin, fingerprint, sizeof c->pin);
        c->state = DCL_AUTH_IDENTIFIED;
    } else {
        dcl_auth_reset(c);
    }
    complete(c, result);
}

static void finish_login(dcl_auth *c)
{
    static const char fn[] = "dcl_auth__process_acquiring_token_internal";
    int result = transfer_result(c, fn);
    long status = 0;
    curl_easy_getinfo(c->easy, CURLINFO_RESPONSE_CODE, &status);
    json_t *root = NULL;
    if (result == DCL_AUTH_OK && !(root = parse_body(c, fn)))
        result = DCL_AUTH_MALFORMED;
    /* Version 1 reports a refusal inside the body, as text that begins with a number: "401 ..."
       becomes DCL_AUTH_UNAUTHORISED. Other error texts go on to the token test below. Version 2 is
       judged by its HTTP status. */
    if (result == DCL_AUTH_OK && c->api_version == 1) {
        const char *err = json_string_value(json_object_get(root, "error"));
        if (err) {
            LOG(c, AUD_LOG_ERROR, "%s: Error returned from server: %s\n", fn, err);
            long code = strtol(err, NULL, 10);
            if (code == 400 || code == 401 || code == 404)
                result = DCL_AUTH_UNAUTHORISED;
        }
    } else if (result == DCL_AUTH_OK && (status < 200 || status > 299)) {
        result = (status == 401 || status == 403) ? DCL_AUTH_UNAUTHORISED : DCL_AUTH_CONNECT;
    }
    const char *token = NULL;
    unsigned port = 0;
    if (result == DCL_AUTH_OK) {
        token = json_string_value(json_object_get(root, "authToken"));
        if (!token)
            result = DCL_AUTH_MALFORMED;
    }
    if (result == DCL_AUTH_OK) {
        LOG(c, AUD_LOG_INFO, "%s: authentication token received\n", fn);
        if (c->api_version == 1) {
            const char *service = json_string_value(json_object_get(root, "service"));
            char host[99];
            /* Both the host and the port must be read: "ddm:8443" gives 8443, while "ddm" alone
               yields one item and so port 0, which is rejected below. */
            if (!service || sscanf(service, "%98[^:]:%99u", host, &port) != 2)
                port = 0;
        } else {
            json_t *p = json_object_get(root, "servicePort");
            port = json_is_integer(p) && json_integer_value(p) > 0 ? (unsigned)json_integer_value(p) : 0;
        }
        if (port == 0 || port > 65535 || token[0] == 0)
            result = DCL_AUTH_MALFORMED;
    }
    if (result == DCL_AUTH_OK) {
        size_t n = strlen(token);
        if (n > DCL_AUTH_TOKEN_SIZE - 1)
            n = DCL_AUTH_TOKEN_SIZE - 1;
        memcpy(c->token, token, n);
        c->token[n] = 0;
        c->token_length = (uint16_t)n;
        c->service_port = (uint16_t)port;
    }
    if (root) {
        /* the reply carries the token: wipe the parsed copy before freeing it */
        json_t *t = json_object_get(root, "authToken");
        if (json_is_string(t)) {
            char *s = (char *)json_string_value(t);
            OPENSSL_cleanse(s, strlen(s));
        }
        json_decref(root);
    }
    /* The raw reply holds the token too, and drop_transfer frees it without wiping, so this has to
       come first. */
    if (c->response.bytes)
        OPENSSL_cleanse(c->response.bytes, c->response.length);
    drop_transfer(c);
    if (result == DCL_AUTH_OK)
        c->state = DCL_AUTH_LOGGED_IN;
    else
        dcl_auth_reset_login(c);
    complete(c, result);
}

/* Drives the current transfer one step. It is called directly by identify and login as well as by
   events, so a transfer that ends at once runs the callback before those functions return. */
static void perform(dcl_auth *c)
{
    if (!c->easy || c->busy)
        return;
    c->busy = AUD_TRUE;
    int running = 0;
    curl_multi_perform(c->multi, &running);
    /* Cleared before the finish functions run, because their callback may begin a login, which
       calls perform again. */
    c->busy = AUD_FALSE;
    if (running) {
        watch(c);
        return;
    }
    unwatch(c);
    if (c->state == DCL_AUTH_IDENTIFYING)
        finish_identify(c);
    else if (c->state == DCL_AUTH_LOGGING_IN)
        finish_login(c);
}

aud_error_t dcl_auth_new(aud_env_t *env, dcl_auth **out)
{
    if (!env || !out)
        return AUD_ERR_INVALIDPARAMETER;
    curl_global_init(CURL_GLOBAL_ALL);
    dcl_auth *c = calloc(1, sizeof *c);
    if (!c)
        return AUD_ERR_NOMEMORY;
    c->env = env;
    c->multi = curl_multi_init();
    /* dcl_auth_delete copes with a half-built object, so it serves as the single way out on
       failure. */
    if (!c->multi || aud_timer_new(aud_env_get_event_loop(env), on_timer, c, &c->timer) != AUD_SUCCESS) {
        dcl_auth_delete(c);
        return AUD_ERR_NOMEMORY;
    }
    *out = c;
    return AUD_SUCCESS;
}

void dcl_auth_delete(dcl_auth *c)
{
    if (!c)
        return;
    dcl_auth_reset(c);
    if (c->timer)
        aud_timer_delete(c->timer);
    if (c->multi)
        curl_multi_cleanup(c->multi);
    free(c->ca_pem);
    free(c);
}

aud_error_t dcl_auth_set_callback(dcl_auth *c, dcl_auth_callback_fn callback)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->callback = callback;
    return AUD_SUCCESS;
}

aud_error_t dcl_auth_set_context(dcl_auth *c, void *context)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->context = context;
    return AUD_SUCCESS;
}

/* The text is duplicated before the old copy is freed, so running out of memory leaves the former
   trust in force. New values apply from the next prepare. */
aud_error_t dcl_auth_set_trust(dcl_auth *c, const char *ca_pem, const char *fingerprint)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    char *copy = ca_pem ? strdup(ca_pem) : NULL;
    if (ca_pem && !copy)
        return AUD_ERR_NOMEMORY;
    free(c->ca_pem);
    c->ca_pem = copy;
    aud_strlcpy(c->builtin, fingerprint ? fingerprint : "", sizeof c->builtin);
    return AUD_SUCCESS;
}

const char *dcl_auth_get_builtin_fingerprint(const dcl_auth *c)
{
    return c ? c->builtin : NULL;
}

/* Gives up whatever was in progress or known and starts again from idle. The result comes through
   the callback; the return value covers just the start of the request. */
aud_error_t dcl_auth_identify(dcl_auth *c, const char *host, uint16_t port)
{
    if (!c || !host)
        return AUD_ERR_INVALIDPARAMETER;
    dcl_auth_reset(c);
    if (snprintf(c->base_url, sizeof c->base_url, "https://%s:%u", host, port) >= (int)sizeof c->base_url)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = prepare(c, "/dcl");
    if (result != AUD_SUCCESS)
        return result;
    LOG(c, AUD_LOG_ERROR, "%s: Attempting to identify on: %s/dcl\n", "dcl_auth__identify", c->base_url);
    curl_multi_add_handle(c->multi, c->easy);
    c->state = DCL_AUTH_IDENTIFYING;
    perform(c);
    return AUD_SUCCESS;
}

/* Builds the form text with both values percent-encoded: user "a b" and password "x&y" give
   username=a%20b&password=x%26y, which is 29 characters. The length returned is 30, as it counts
   the terminator for the later wipe. The caller owns the body; the encoded copies are wiped here. */
static char *form_body(CURL *e, const char *user, const char *password, size_t *length)
{
    char *u = curl_easy_escape(e, user, 0);
    char *p = curl_easy_escape(e, password, 0);
    char *body = NULL;
    if (u && p) {
        size_t n = strlen("username=&password=") + strlen(u) + strlen(p) + 1;
        body = malloc(n);
        if (body) {
            snprintf(body, n, "username=%s&password=%s", u, p);
            *length = n;
        }
    }
    if (u) {
        OPENSSL_cleanse(u, strlen(u));
        curl_free(u);
    }
    if (p) {
        OPENSSL_cleanse(p, strlen(p));
        curl_free(p);
    }
    return body;
}

aud_error_t dcl_auth_login(dcl_auth *c, const char *user, const char *password)
{
    if (!c || !user || !password)
        return AUD_ERR_INVALIDPARAMETER;
    /* A login that is running or complete is undone first, which brings the state back to
       identified, so a repeated login needs no new identification. */
    if (c->state >= DCL_AUTH_LOGGING_IN)
        dcl_auth_reset_login(c);
    if (c->state != DCL_AUTH_IDENTIFIED)
        return AUD_ERR_INVALIDSTATE;
    const char *path = c->api_version == 1 ? "/api/login" : c->api_version == 2 ? "/dcl/v2/login" : NULL;
    if (!path)
        return AUD_ERR_FAULT;
    aud_error_t result = prepare(c, path);
    if (result != AUD_SUCCESS)
        return result;
    LOG(c, AUD_LOG_ERROR, "%s: Attempting to login on: %s%s\n", "dcl_auth__login", c->base_url, path);
    /* the pin seen at identification; no credentials go to a server with another key */
    if (c->pin[0])
        curl_easy_setopt(c->easy, CURLOPT_PINNEDPUBLICKEY, c->pin);
    c->post_body = form_body(c->easy, user, password, &c->post_length);
    if (!c->post_body) {
        drop_transfer(c);
        return AUD_ERR_NOMEMORY;
    }
    curl_easy_setopt(c->easy, CURLOPT_POSTFIELDS, c->post_body);
    /* Sends the text without its terminator, unlike post_length, which includes it. */
    curl_easy_setopt(c->easy, CURLOPT_POSTFIELDSIZE, (long)strlen(c->post_body));
    curl_multi_add_handle(c->multi, c->easy);
    c->state = DCL_AUTH_LOGGING_IN;
    perform(c);
    return AUD_SUCCESS;
}

int dcl_auth_get_state(const dcl_auth *c)
{
    return c ? c->state : DCL_AUTH_IDLE;
}

aud_error_t dcl_auth_get_api_version(const dcl_auth *c, uint16_t *version)
{
    if (!c || !version)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->state < DCL_AUTH_IDENTIFIED)
        return AUD_ERR_INVALIDSTATE;
    *version = c->api_version;
    return AUD_SUCCESS;
}

aud_error_t dcl_auth_get_pin(const dcl_auth *c, const char **pin)
{
    if (!c || !pin)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->state < DCL_AUTH_IDENTIFIED)
        return AUD_ERR_INVALIDSTATE;
    *pin = c->pin;
    return AUD_SUCCESS;
}

aud_error_t dcl_auth_get_service_port(const dcl_auth *c, uint16_t *port)
{
    if (!c || !port)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->state != DCL_AUTH_LOGGED_IN)
        return AUD_ERR_INVALIDSTATE;
    *port = c->service_port;
    return AUD_SUCCESS;
}

aud_error_t dcl_auth_get_token(const dcl_auth *c, const char **token, uint16_t *length)
{
    if (!c || !token || !length)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->state != DCL_AUTH_LOGGED_IN)
        return AUD_ERR_INVALIDSTATE;
    *token = c->token;
    *length = c->token_length;
    return AUD_SUCCESS;
}

/* The state stays logged in, so the service port remains readable while the token now has length
   0. */
void dcl_auth_forget_token(dcl_auth *c)
{
    if (c)
        forget_token(c);
}

/* Steps back to the identified state: the token and service port go, while the pin, API version
   and base URL stay for another login. */
void dcl_auth_reset_login(dcl_auth *c)
{
    if (!c)
        return;
    if (c->state == DCL_AUTH_LOGGING_IN)
        drop_transfer(c);
    forget_token(c);
    c->service_port = 0;
    if (c->state > DCL_AUTH_IDENTIFIED)
        c->state = DCL_AUTH_IDENTIFIED;
}

/* Returns to idle without calling the callback. The callback, its context and the trust settings
   are kept. */
void dcl_auth_reset(dcl_auth *c)
{
    if (!c)
        return;
    drop_transfer(c);
    forget_token(c);
    c->service_port = 0;
    c->api_version = 0;
    c->base_url[0] = 0;
    c->pin[0] = 0;
    c->state = DCL_AUTH_IDLE;
}
