// The name of a replacement followed through its links to the file
// replaced (POSIX; the rest of the names are os/replace_names.cpp's).
#include "os/replace_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/posix_services.h"

namespace {

constexpr int MAX_LINK_HOPS = 40;

}  // namespace

int replace_resolve_target(const char* name, char* target_path, size_t target_size, struct stat* info) {
  if (replace_name_as_target(name, target_path, target_size) != 1) return -1;
  for (int hops = 0;; ++hops) {
    if (os_lstat(target_path, info) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISLNK(info->st_mode)) return 1;
    char link[PATH_MAX];
    ssize_t n = hops < MAX_LINK_HOPS ? os_readlink(target_path, link, sizeof link) : -1;
    if (hops >= MAX_LINK_HOPS) errno = ELOOP;
    if (n < 0) return -1;
    if (static_cast<size_t>(n) >= sizeof link) {
      errno = ENAMETOOLONG;
      return -1;
    }
    // A relative link is relative to the folder that holds the link.
    const char* slash = link[0] == '/' ? nullptr : std::strrchr(target_path, '/');
    size_t keep = slash ? static_cast<size_t>(slash - target_path) + 1 : 0;
    if (keep + static_cast<size_t>(n) >= target_size) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(target_path + keep, link, static_cast<size_t>(n));
    target_path[keep + static_cast<size_t>(n)] = 0;
  }
}
