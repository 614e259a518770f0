#pragma once

// While it lives, the process can open no new descriptor: the soft limit sits at the lowest
// free one, so a socket, a socket pair or a file all fail with EMFILE.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class DescriptorsWithheld
{
public:
    DescriptorsWithheld()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowest = open("/dev/null", O_RDONLY);
        if (lowest < 0)
            return;
        close(lowest);
        struct rlimit tight = m_saved;
        tight.rlim_cur = rlim_t(lowest);
        m_active = setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    ~DescriptorsWithheld() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool active() const { return m_active; }

    DescriptorsWithheld(const DescriptorsWithheld &) = delete;
    DescriptorsWithheld &operator=(const DescriptorsWithheld &) = delete;

private:
    struct rlimit m_saved {};
    bool m_active = false;
};
