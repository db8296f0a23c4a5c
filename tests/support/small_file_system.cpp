/*
 * Mounts a tmpfs of the given size and records whether it mounted, so the destructor unmounts only
 * what it mounted.
 */
#include "small_file_system.h"

#include <sys/mount.h>

namespace slidora::test {

SmallFileSystem::SmallFileSystem(const std::string& folder, int kilobytes) : folder_(folder) {
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // A detached unmount does not fail while files there are still open.
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace slidora::test
