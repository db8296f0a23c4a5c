#pragma once

#include <sys/resource.h>
#include <unistd.h>

namespace slidora::framecap {

// Thread priorities are a wish: an unprivileged process may not raise them, which is no error.
inline void SetThreadNice(int nice) {
    (void)setpriority(PRIO_PROCESS, pid_t(gettid()), nice);
}

}  // namespace slidora::framecap
