// The names of a replacement: a name followed through its links to the file
// replaced, or taken as it is, and split into its folder and last name.
#include "os/replace_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/posix_services.h"

namespace {

constexpr int MAX_LINK_HOPS = 40;

}  // namespace

int replace_name_as_target(const char* name, char* target_path, size_t target_size) {
  size_t length = std::strlen(name);
  if (length == 0 || length >= target_size) {
    errno = length == 0 ? ENOENT : ENAMETOOLONG;
    return -1;
  }
  std::memcpy(target_path, name, length + 1);
  return 1;
}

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

int split_folder_and_name(const char* path, char* folder, size_t folder_size, const char** base) {
  const char* slash = std::strrchr(path, '/');
  *base = slash ? slash + 1 : path;
  size_t length = slash ? static_cast<size_t>(slash - path) : 0;
  int n = !slash ? std::snprintf(folder, folder_size, ".")
          : length == 0 ? std::snprintf(folder, folder_size, "/")
                        : std::snprintf(folder, folder_size, "%.*s", static_cast<int>(length), path);
  if (n < 0 || static_cast<size_t>(n) >= folder_size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

int replace_split_target(ReplaceFile* replace) {
  const char* base;
  int folder = split_folder_and_name(replace->target_path, replace->folder, sizeof replace->folder, &base);
  if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) {
    errno = EISDIR;
    return -1;
  }
  int m = std::snprintf(replace->base, sizeof replace->base, "%s", base);
  if (folder != 0 || m < 0 || static_cast<size_t>(m) >= sizeof replace->base) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}
