/* The library object and the runtime the application pumps. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>

#include "dante/dante_runtime.h"

#define DCL_ROUTER_BUFFER_SIZE 1500

/* Frees neither env nor loop: the loop comes from env or is handed over to it. busy blocks
   re-entry into dante_runtime_process. */
struct dante_runtime {
    aud_env_t *env;
    aud_event_loop_t *loop;
    aud_bool_t busy;
};

/* Starts zeroed, and dcl_delete takes a NULL pointer or false flag to mean that step was never
   reached, so a half-built object can be torn down. */
struct dcl {
    aud_env_t *process_env;
    aud_env_t *env;
    dcl_domain_core core;
    aud_bool_t core_initialised;
    dante_runtime_t *runtime;
    /* The domain-manager side; absent while the library runs ad hoc only. */
    const dcl_domain_side_t *domain_side;
    struct dcl_domain_handler *domain_handler;
    struct ddp_router *router;
    /* Handed to the domain side in open(), so it has to stay in place until close() has run. */
    uint8_t router_buffer[DCL_ROUTER_BUFFER_SIZE];
    uint32_t idle_seconds;
};

/* The library object's answers to the domain core. Without a domain side the host is in no
   managed domain. */
static uint32_t dcl_core_get_mode(void *context)
{
    (void)context;
    return DCL_DOMAIN_MODE_HANDLER;
}

/* NULL without a domain side; listeners are then created without an endpoint. */
static void *dcl_core_get_transport(void *context)
{
    return ((dcl_t *)context)->router;
}

static void dcl_core_get_current_domain(void *context, dcl_domain_info_t *info)
{
    dcl_t *dcl = context;
    if (dcl->domain_handler) {
        dcl->domain_side->get_current_domain(dcl->domain_handler, info);
        return;
    }
    /* Same id, permissions and flags as adhoc_info in dcl_domain_core.c, the core's answer when it
       has no callback. Keep the two in step. */
    memset(info->id.data, 0xFF, sizeof info->id.data);
    info->permissions = 5;
    info->flags = 3;
}

static aud_error_t dcl_core_get_endpoint(void *context, aud_bool_t remote,
                                         aud_socket_address_t *address)
{
    dcl_t *dcl = context;
    if (!dcl->domain_handler)
        return AUD_ERR_NOTCONN;
    return dcl->domain_side->get_endpoint(dcl->domain_handler, remote, address);
}

static uint32_t dcl_core_get_connection_state(void *context)
{
    dcl_t *dcl = context;
    if (!dcl->domain_handler)
        return DCL_DOMAIN_CONNECTION_DOWN;
    return dcl->domain_side->get_connection_state(dcl->domain_handler);
}

aud_error_t dcl_new(dcl_t **dcl)
{
    return dcl_new_with_config(NULL, dcl);
}

aud_error_t dcl_new_with_config(const dcl_config_t *config, dcl_t **out)
{
    return dcl_new_with_domain_side(config, NULL, out);
}

/* Each step runs only if the one before succeeded. Any failure after the allocation goes through
   dcl_delete, and *out stays NULL. */
aud_error_t dcl_new_with_domain_side(const dcl_config_t *config, const dcl_domain_side_t *side,
                                     dcl_t **out)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    *out = NULL;
    dcl_t *dcl = calloc(1, sizeof *dcl);
    if (!dcl)
        return AUD_ERR_NOMEMORY;
    /* A missing config and a configured 0 both select the default. */
    dcl->idle_seconds = config && config->domain_handler_idle_seconds
        ? config->domain_handler_idle_seconds
        : DCL_DEFAULT_IDLE_SECONDS;

    aud_error_t result = aud_env_setup(&dcl->process_env);
    if (result == AUD_SUCCESS)
        result = aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &dcl->env);
    if (result == AUD_SUCCESS) {
        /* May live on the stack because dcl_domain_core_init copies the table. The context is the
           dcl itself, whose address stays fixed until it is freed. */
        dcl_domain_core_ops_t ops = {
            .context = dcl,
            .get_mode = dcl_core_get_mode,
            .get_transport = dcl_core_get_transport,
            .get_current_domain = dcl_core_get_current_domain,
            .get_endpoint = dcl_core_get_endpoint,
            .get_connection_state = dcl_core_get_connection_state,
        };
        result = dcl_domain_core_init(&dcl->core, dcl->env, &ops);
        /* The core is embedded, so there is no pointer to test; this flag tells dcl_delete whether
           to release it. */
        dcl->core_initialised = result == AUD_SUCCESS;
    }
    if (result == AUD_SUCCESS)
        result = dante_runtime_new(dcl->env, &dcl->runtime);
    if (result == AUD_SUCCESS && side) {
        /* Set before open() so that close() also runs when open() fails; close() must therefore
           accept a handler and router that were never filled in. Env, core and runtime already
           exist here, so open() can fetch them through the dcl getters. */
        dcl->domain_side = side;
        result = dcl->domain_side->open(dcl, dcl->idle_seconds, dcl->router_buffer,
                                        sizeof dcl->router_buffer, &dcl->domain_handler,
                                        &dcl->router);
    }
    if (result != AUD_SUCCESS) {
        dcl_delete(dcl);
        return result;
    }
    *out = dcl;
    return AUD_SUCCESS;
}

/* Tears down in reverse order of creation: the domain side goes first, while the runtime, core and
   env it was opened on still exist, and the env goes after the core, whose release still reads the
   env's user data. */
void dcl_delete(dcl_t *dcl)
{
    if (!dcl)
        return;
    if (dcl->domain_side)
        dcl->domain_side->close(dcl->domain_handler, dcl->router);
    if (dcl->runtime)
        dante_runtime_delete(dcl->runtime);
    if (dcl->core_initialised)
        dcl_domain_core_release(&dcl->core);
    if (dcl->env)
        aud_env_delete(dcl->env);
    if (dcl->process_env)
        aud_env_release(dcl->process_env);
    free(dcl);
}

aud_env_t *dcl_get_env(const dcl_t *dcl)
{
    return dcl ? dcl->env : NULL;
}

dante_runtime_t *dcl_get_runtime(const dcl_t *dcl)
{
    return dcl ? dcl->runtime : NULL;
}

struct dcl_domain_handler *dcl_get_domain_handler(const dcl_t *dcl)
{
    return dcl ? dcl->domain_handler : NULL;
}

struct ddp_router *dcl_get_router(const dcl_t *dcl)
{
    return dcl ? dcl->router : NULL;
}

dcl_domain_core *dcl_get_domain_core(dcl_t *dcl)
{
    return dcl ? &dcl->core : NULL;
}

void dante_sockets_clear(dante_sockets_t *sockets)
{
    if (!sockets)
        return;
    sockets->count = 0;
    aud_socket_set_clear(&sockets->read_fds);
    aud_socket_set_clear(&sockets->write_fds);
}

/* Blocks without limit when timeout is NULL. On return the sets hold only ready descriptors, and a
   descriptor ready for both reading and writing counts twice. */
aud_error_t dante_sockets_select(dante_sockets_t *sockets, const aud_time_t *timeout)
{
    if (!sockets)
        return AUD_ERR_INVALIDPARAMETER;
    int nfds = sockets->read_fds.max_fd > sockets->write_fds.max_fd ? sockets->read_fds.max_fd
                                                                    : sockets->write_fds.max_fd;
    /* A private copy, since select may overwrite its timeout and the caller's value is const. */
    struct timeval tv;
    if (timeout) {
        tv.tv_sec = timeout->seconds;
        tv.tv_usec = timeout->microseconds;
    }
    int rc = select(nfds + 1, &sockets->read_fds.fds, &sockets->write_fds.fds, NULL,
                    timeout ? &tv : NULL);
    if (rc < 0) {
        /* errno is read before any other call can change it. The sets are then emptied so that
           descriptors nobody found ready are not dispatched. */
        aud_error_t result = aud_error_from_errno(errno);
        dante_sockets_clear(sockets);
        return result;
    }
    /* Recount what select left in the sets. */
    aud_socket_set_t *sets[2] = {&sockets->read_fds, &sockets->write_fds};
    /* select rewrites the fd_set but not the count and max_fd beside it. Each set is rebuilt by
       scanning up to the old max_fd: with 4 and 7 watched and only 7 ready, the new set holds just
       7. */
    for (int k = 0; k < 2; ++k) {
        aud_socket_set_t ready;
        aud_socket_set_clear(&ready);
        for (int fd = 0; fd <= sets[k]->max_fd; ++fd) {
            if (FD_ISSET(fd, &sets[k]->fds))
                aud_socket_set_add(&ready, fd);
        }
        *sets[k] = ready;
    }
    sockets->count = sockets->read_fds.count + sockets->write_fds.count;
    return AUD_SUCCESS;
}

/* Reuses the env's event loop if it has one; otherwise creates one and lets the env adopt it, so
   later runtimes on that env can share it. */
aud_error_t dante_runtime_new(aud_env_t *env, dante_runtime_t **out)
{
    if (!env || !out)
        return AUD_ERR_INVALIDPARAMETER;
    dante_runtime_t *runtime = calloc(1, sizeof *runtime);
    if (!runtime)
        return AUD_ERR_NOMEMORY;
    runtime->env = env;
    runtime->loop = aud_env_get_event_loop(env);
    if (!runtime->loop) {
        if (aud_event_loop_new(&runtime->loop) != AUD_SUCCESS) {
            free(runtime);
            return AUD_ERR_NOMEMORY;
        }
        aud_env_adopt_event_loop(env, runtime->loop);
    }
    *out = runtime;
    return AUD_SUCCESS;
}

/* The loop is left alone because it is not the runtime's to free. */
aud_error_t dante_runtime_delete(dante_runtime_t *runtime)
{
    if (!runtime)
        return AUD_ERR_NOTINITIALISED;
    free(runtime);
    return AUD_SUCCESS;
}

aud_event_loop_t *dante_runtime_get_event_loop(const dante_runtime_t *runtime)
{
    return runtime ? runtime->loop : NULL;
}

/* Fills in what the next select needs. Either output may be NULL to skip it. */
aud_error_t dante_runtime_prepare_select(dante_runtime_t *runtime, dante_sockets_t *sockets,
                                         aud_time_t *timeout)
{
    if (!runtime)
        return AUD_ERR_INVALIDPARAMETER;
    if (!runtime->loop)
        return AUD_ERR_INVALIDSTATE;
    if (sockets) {
        /* Adds to the count instead of resetting it, so the caller clears the sets first and may
           put its own descriptors in beside the loop's. */
        sockets->count +=
            aud_event_loop_export_sockets(runtime->loop, AUD_EVENT_SET_READ, &sockets->read_fds);
        sockets->count +=
            aud_event_loop_export_sockets(runtime->loop, AUD_EVENT_SET_WRITE, &sockets->write_fds);
    }
    if (timeout) {
        aud_time_t now, deadline;
        aud_time_now(&now);
        /* The search starts from 60 seconds ahead: at time 100 with the deadline left untouched,
           the timeout is 160 - 100 = 60 seconds. */
        deadline = now;
        deadline.seconds += 60;
        aud_event_loop_next_deadline(runtime->loop, &deadline);
        /* A deadline of exactly zero means do not wait, so it skips the subtraction. */
        if (deadline.seconds == 0 && deadline.microseconds == 0) {
            timeout->seconds = timeout->microseconds = 0;
        } else {
            aud_time_sub(timeout, &deadline, &now);
            /* A deadline already past, say 99 at time 100, gives a negative difference, which
               select would reject; it becomes a zero timeout. */
            if (timeout->seconds < 0 || (timeout->seconds == 0 && timeout->microseconds <= 0))
                timeout->seconds = timeout->microseconds = 0;
        }
    }
    return AUD_SUCCESS;
}

/* Runs one pass: ready sockets, deferred work, timers, deferred work again. With NULL sockets only
   the last three run. A handler that calls back into it gets AUD_ERR_INVALIDSTATE. */
aud_error_t dante_runtime_process(dante_runtime_t *runtime, dante_sockets_t *sockets)
{
    if (!runtime)
        return AUD_ERR_INVALIDPARAMETER;
    if (runtime->busy || !runtime->loop)
        return AUD_ERR_INVALIDSTATE;
    runtime->busy = AUD_TRUE;
    aud_error_t result = AUD_SUCCESS;
    if (sockets) {
        result = aud_event_loop_dispatch_sockets(runtime->loop, AUD_EVENT_SET_READ,
                                                 &sockets->read_fds);
        aud_error_t r =
            aud_event_loop_dispatch_sockets(runtime->loop, AUD_EVENT_SET_WRITE, &sockets->write_fds);
        /* The write set is dispatched even if reading failed; the first error is the one returned. */
        if (result == AUD_SUCCESS)
            result = r;
        aud_event_loop_purge_sockets(runtime->loop);
        sockets->count = sockets->read_fds.count + sockets->write_fds.count;
    }
    aud_event_loop_run_deferred(runtime->loop);
    aud_time_t now;
    aud_time_now(&now);
    aud_event_loop_run_timers(runtime->loop, &now);
    /* The second run picks up work that timers have just deferred, which would otherwise wait for
       the next pass. */
    aud_event_loop_run_deferred(runtime->loop);
    runtime->busy = AUD_FALSE;
    return result;
}
