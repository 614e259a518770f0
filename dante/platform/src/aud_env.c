/*
 * Sets up logging and process-wide state for programs that share one environment, or builds
 * private environments with their own log and event loop. There are two life cycles: aud_env_setup
 * hands out the same static object and counts its users until aud_env_release drops the last one,
 * while aud_env_new allocates an object that goes back through aud_env_delete. The flags in each
 * object record which parts it owns and so has to delete. The first setup also starts the
 * platform, and the last release shuts it down.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include "aud_env_priv.h"
#include "dante/aud_util.h"

static aud_env_t process_env;
static aud_bool_t platform_started;

aud_error_t aud_platform_init(void)
{
    if (platform_started)
        return AUD_SUCCESS;
    /* recvmsg with IP_PKTINFO needs no start-up here. */
    srand((unsigned)time(NULL));
    /* openlog keeps the pointer it is given, so the name must outlive the call; a string literal
       does. */
    openlog("Dante", LOG_PID, LOG_USER);
    platform_started = AUD_TRUE;
    return AUD_SUCCESS;
}

aud_error_t aud_platform_cleanup(void)
{
    if (platform_started)
        closelog();
    platform_started = AUD_FALSE;
    return AUD_SUCCESS;
}

aud_bool_t aud_platform_is_started(void)
{
    return platform_started;
}

aud_error_t aud_get_process_id(uint32_t *id)
{
    if (!id)
        return AUD_ERR_INVALIDPARAMETER;
    *id = (uint32_t)getpid();
    return *id ? AUD_SUCCESS : aud_error_last();
}

void aud_sleep_ms(uint32_t milliseconds)
{
    /* Splits the time so that the nanosecond part stays below one second: 2500 ms becomes 2 s and
       500000000 ns. */
    struct timespec ts = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    /* An interrupted nanosleep writes the time left back into ts, so a signal neither shortens the
       wait nor starts it over. */
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

aud_power_state_t aud_power_get_state(void)
{
    return AUD_POWER_AWAKE;
}

aud_error_t aud_env_setup(aud_env_t **env)
{
    if (!env)
        return AUD_ERR_INVALIDPARAMETER;
    if (process_env.refcount == 0) {
        aud_platform_init();
        if (!process_env.log) {
            process_env.log = aud_log_new();
            if (!process_env.log)
                return AUD_ERR_NOMEMORY;
            process_env.flags |= AUD_ENV_FLAG_OWNS_LOG;
        }
    }
    process_env.refcount++;
    *env = &process_env;
    return AUD_SUCCESS;
}

void aud_env_release(aud_env_t *env)
{
    if (!env)
        return;
    if (env->flags & AUD_ENV_FLAG_NO_RELEASE) {
        fputs("Error: This env cannot be cleaned up using aud_env_release!\n", stderr);
        return;
    }
    if (env->flags & AUD_ENV_FLAG_NEW) {
        if (env->user_cleanup && env->user_data)
            env->user_cleanup(env->user_data);
        env->user_cleanup = NULL;
        env->user_data = NULL;
        if (env->flags & AUD_ENV_FLAG_OWNS_EVENT_LOOP)
            aud_event_loop_delete(env->loop);
        if (env->flags & AUD_ENV_FLAG_OWNS_LOG)
            aud_log_delete(env->log);
        free(env);
        return;
    }
    /* Stops an extra release from wrapping the unsigned count. */
    if (env->refcount == 0)
        return;
    if (--env->refcount == 0) {
        if (env->flags & AUD_ENV_FLAG_OWNS_LOG)
            aud_log_delete(env->log);
        /* With log null and the flag cleared, the next aud_env_setup creates a fresh log instead
           of using the deleted one. */
        env->log = NULL;
        env->flags &= ~(uint32_t)AUD_ENV_FLAG_OWNS_LOG;
        aud_platform_cleanup();
    }
}

aud_error_t aud_env_new(uint32_t options, aud_env_t **out)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    aud_env_t *env = calloc(1, sizeof *env);
    if (!env)
        return AUD_ERR_NOMEMORY;
    /* NO_RELEASE makes aud_env_release refuse this object, and NEW is what aud_env_delete asks
       for. */
    env->flags = AUD_ENV_FLAG_NEW | AUD_ENV_FLAG_NO_RELEASE;
    env->refcount = 1;
    if (options & AUD_ENV_OWN_LOG) {
        env->log = aud_log_new();
        if (!env->log) {
            free(env);
            return AUD_ERR_NOMEMORY;
        }
        env->flags |= AUD_ENV_FLAG_OWNS_LOG;
    }
    if (options & AUD_ENV_OWN_EVENT_LOOP) {
        if (aud_event_loop_new(&env->loop) != AUD_SUCCESS) {
            aud_log_delete(env->log);
            free(env);
            return AUD_ERR_NOMEMORY;
        }
        env->flags |= AUD_ENV_FLAG_OWNS_EVENT_LOOP;
    }
    *out = env;
    return AUD_SUCCESS;
}

void aud_env_delete(aud_env_t *env)
{
    /* The shared environment lacks the NEW flag and lives in static storage, so it must not reach
       the free below. */
    if (!env || !(env->flags & AUD_ENV_FLAG_NEW))
        return;
    if (env->flags & AUD_ENV_FLAG_OWNS_LOG)
        aud_log_delete(env->log);
    if (env->flags & AUD_ENV_FLAG_OWNS_EVENT_LOOP)
        aud_event_loop_delete(env->loop);
    free(env);
}

void aud_env_set_user_data(aud_env_t *env, void *data, aud_env_cleanup_fn cleanup)
{
    if (!env)
        return;
    env->user_data = data;
    env->user_cleanup = cleanup;
}

void *aud_env_get_user_data(const aud_env_t *env)
{
    return env ? env->user_data : NULL;
}

aud_log_t *aud_env_get_log(const aud_env_t *env)
{
    return env ? env->log : NULL;
}

aud_event_loop_t *aud_env_get_event_loop(const aud_env_t *env)
{
    return env ? env->loop : NULL;
}

void aud_env_adopt_event_loop(aud_env_t *env, aud_event_loop_t *loop)
{
    if (!env)
        return;
    env->loop = loop;
    env->flags |= AUD_ENV_FLAG_OWNS_EVENT_LOOP;
}

uint32_t aud_env_get_flags(const aud_env_t *env)
{
    return env ? env->flags : 0;
}

uint32_t aud_env_get_refcount(const aud_env_t *env)
{
    return env ? env->refcount : 0;
}
