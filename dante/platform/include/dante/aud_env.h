/* Environments, platform start-up, logging and the power-state monitor. */
#ifndef DANTE_AUD_ENV_H
#define DANTE_AUD_ENV_H

#include <stdint.h>
#include <stdio.h>

#include "aud_error.h"
#include "aud_event_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum aud_log_level {
    AUD_LOG_NONE = 0,
    AUD_LOG_CRITICAL = 1,
    AUD_LOG_ERROR = 2,
    AUD_LOG_WARNING = 3,
    AUD_LOG_NOTICE = 4,
    AUD_LOG_INFO = 5,
    AUD_LOG_DEBUG = 6,
    AUD_LOG_VERBOSE = 7
} aud_log_level_t;

/* Outputs of a logger. */
typedef enum aud_log_output {
    AUD_LOG_OUTPUT_NETWORK = 0,
    AUD_LOG_OUTPUT_CONSOLE,
    AUD_LOG_OUTPUT_STDERR,
    AUD_LOG_OUTPUT_FILE,
    AUD_LOG_OUTPUT_DEBUGGER,
    AUD_LOG_OUTPUT_CALLBACK,
    AUD_LOG_NUM_OUTPUTS
} aud_log_output_t;

typedef struct aud_log aud_log_t;
typedef void (*aud_log_callback_fn)(aud_log_t *log, const char *time_stamp, aud_log_level_t level,
                                    const char *message, size_t length);

aud_log_t *aud_log_new(void);
void aud_log_delete(aud_log_t *log);
void aud_log_printf(aud_log_t *log, aud_log_level_t level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
const char *aud_log_level_name(aud_log_level_t level);
/* The process-wide default logger (levels 0..8, larger is more severe). */
void aud_log_default(unsigned level, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* Loggers start with every level at None; nothing in the library raises them. */
void aud_log_set_threshold(aud_log_t *log, aud_log_level_t level);
void aud_log_set_output_level(aud_log_t *log, aud_log_output_t output, aud_log_level_t level);
void aud_log_set_file(aud_log_t *log, FILE *file);
void aud_log_set_callback(aud_log_t *log, aud_log_callback_fn callback);
void aud_log_set_time_stamps(aud_log_t *log, uint32_t flags);

typedef struct aud_env aud_env_t;
typedef void (*aud_env_cleanup_fn)(void *data);

/* aud_env_new options. */
#define AUD_ENV_OWN_LOG 2
#define AUD_ENV_OWN_EVENT_LOOP 4

/* Environment flags. */
#define AUD_ENV_FLAG_NEW 1
#define AUD_ENV_FLAG_OWNS_LOG 2
#define AUD_ENV_FLAG_OWNS_EVENT_LOOP 4
#define AUD_ENV_FLAG_NO_RELEASE 8

aud_error_t aud_env_setup(aud_env_t **env);
void aud_env_release(aud_env_t *env);
aud_error_t aud_env_new(uint32_t options, aud_env_t **env);
void aud_env_delete(aud_env_t *env);
void aud_env_set_user_data(aud_env_t *env, void *data, aud_env_cleanup_fn cleanup);
void *aud_env_get_user_data(const aud_env_t *env);
aud_log_t *aud_env_get_log(const aud_env_t *env);
aud_event_loop_t *aud_env_get_event_loop(const aud_env_t *env);
/* Gives the environment a loop it owns (the runtime does this when the environment has none). */
void aud_env_adopt_event_loop(aud_env_t *env, aud_event_loop_t *loop);
uint32_t aud_env_get_flags(const aud_env_t *env);
uint32_t aud_env_get_refcount(const aud_env_t *env);

aud_error_t aud_platform_init(void);
aud_error_t aud_platform_cleanup(void);
/* True between aud_platform_init and aud_platform_cleanup. */
aud_bool_t aud_platform_is_started(void);
aud_error_t aud_get_process_id(uint32_t *id);
void aud_sleep_ms(uint32_t milliseconds);

/* The host never reports suspend here: the monitor always answers awake. */
typedef enum aud_power_state {
    AUD_POWER_AWAKE = 0,
    AUD_POWER_SUSPENDED = 1
} aud_power_state_t;

aud_power_state_t aud_power_get_state(void);

#ifdef __cplusplus
}
#endif

#endif
