/*
 * Wraps a non-blocking eventfd that wakes a select() loop. The descriptor from aud_wakeup_get_fd
 * goes into a read set; aud_wakeup_signal makes it readable, and it stays readable until
 * aud_wakeup_drain reads it. Signals add up in the kernel counter and one read resets it, so three
 * signals before a drain give a single AUD_TRUE.
 */
#include "dante/aud_wakeup.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

struct aud_wakeup {
    int fd;
};

aud_error_t aud_wakeup_new(aud_wakeup_t **out)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    *out = NULL;
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return aud_error_from_errno(errno);
    /* FD_SET on a descriptor of FD_SETSIZE or above would write outside the fd_set, so it is
       refused. */
    if (fd >= FD_SETSIZE) {
        close(fd);
        return AUD_ERR_MFILE;
    }
    aud_wakeup_t *w = malloc(sizeof *w);
    if (!w) {
        close(fd);
        return AUD_ERR_NOMEMORY;
    }
    w->fd = fd;
    *out = w;
    return AUD_SUCCESS;
}

void aud_wakeup_delete(aud_wakeup_t *wakeup)
{
    if (!wakeup)
        return;
    close(wakeup->fd);
    free(wakeup);
}

aud_socket_t aud_wakeup_get_fd(const aud_wakeup_t *wakeup)
{
    return wakeup ? wakeup->fd : AUD_SOCKET_INVALID;
}

void aud_wakeup_signal(aud_wakeup_t *wakeup)
{
    if (!wakeup)
        return;
    const uint64_t one = 1;
    /* A full counter (EAGAIN) is still readable: the signal is not lost. */
    ssize_t rc;
    do
        rc = write(wakeup->fd, &one, sizeof one);
    while (rc < 0 && errno == EINTR);
}

aud_bool_t aud_wakeup_drain(aud_wakeup_t *wakeup)
{
    if (!wakeup)
        return AUD_FALSE;
    uint64_t count = 0;
    ssize_t rc;
    do
        rc = read(wakeup->fd, &count, sizeof count);
    while (rc < 0 && errno == EINTR);
    return rc == (ssize_t)sizeof count && count > 0 ? AUD_TRUE : AUD_FALSE;
}
