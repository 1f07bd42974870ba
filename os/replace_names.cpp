// The names of a replacement on every host: a name taken as it is, split
// into its folder and last name, the temporary files' names, and the check
// of the old file's content before it is replaced, and the end of a failed
// replacement.
#include "os/replace_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/content_digest.h"

namespace {

// Turns a target path into the folder, last name and temporary-name prefix that a replacement
// works with, and gives its late refusals one common exit. replace_split_target reads target_path,
// so that field must be filled first. The content check takes a fresh digest through old_fd and
// compares it with the expected one; a mismatch or a read error ends in replace_fail, which has
// already aborted the replacement when -1 comes back.
constexpr char TEMP_MARK[] = ".kxconfig-";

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

int split_folder_and_name(const char* path, char* folder, size_t folder_size, const char** base) {
  const char* slash = os_last_separator(path);
  size_t length = slash ? static_cast<size_t>(slash - path) : 0;
  int n;
#ifdef _WIN32
  // A drive letter: "C:NAME" is in the current folder of drive C, and the
  // root of a volume keeps its separator ("C:\NAME" is in "C:\").
  bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
  if (drive && !slash) {
    *base = path + 2;
    // "C:NAME" has no separator, so the precision of 2 keeps "C:" and the base starts just after
    // the colon.
    n = std::snprintf(folder, folder_size, "%.2s", path);
  } else if (drive && length == 2) {
    *base = slash + 1;
    // In "C:\NAME" the separator is at index 2; three characters are kept because "C:" alone would
    // mean the drive's current folder.
    n = std::snprintf(folder, folder_size, "%.3s", path);
  } else
#endif
  {
    *base = slash ? slash + 1 : path;
    // "name" gives ".", "/name" gives "/" and "a/b/name" gives "a/b".
    n = !slash ? std::snprintf(folder, folder_size, ".")
        : length == 0 ? std::snprintf(folder, folder_size, "%c", *slash)
                      : std::snprintf(folder, folder_size, "%.*s", static_cast<int>(length), path);
  }
  if (n < 0 || static_cast<size_t>(n) >= folder_size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

int replace_split_target(ReplaceFile* replace) {
  const char* base;
  int folder = split_folder_and_name(replace->target_path, replace->folder, sizeof replace->folder, &base);
  // base is set even when the folder did not fit, so it can be tested before the folder result is.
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

int replace_temp_prefix(const char* base, char* out, unsigned long size) {
  int n = std::snprintf(out, size, ".%s%s", base, TEMP_MARK);
  // snprintf returns the length it needed, so a result equal to size already means that the end
  // was cut off.
  return n < 0 || static_cast<unsigned long>(n) >= size ? -1 : 0;
}

bool replace_is_temp_name(const char* name, const char* prefix, size_t prefix_length) {
  if (std::strncmp(name, prefix, prefix_length) != 0) return false;
  const char* rest = name + prefix_length;
  int count = 0;
  for (; *rest; ++rest, ++count) {
    char c = *rest;
    bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric) return false;
  }
  // For target "a", ".a.kxconfig-Ab12Z9" matches, while five or seven trailing characters do not.
  return count == REPLACE_TEMP_RANDOM_CHARS;
}

int replace_content_unchanged(const ReplaceFile* replace) {
  if (!replace->has_expected || !replace->expected.has_digest || replace->old_fd < 0) return 1;
  unsigned char now[CONTENT_DIGEST_SIZE];
  if (file_content_digest(replace->old_fd, now) != 0) return -1;
  return std::memcmp(now, replace->expected.digest, sizeof now) == 0 ? 1 : 0;
}

int replace_fail(ReplaceFile* replace, int error_number) {
  // Saved across the abort, as errno is set after it, so that the cleanup cannot hide the reason
  // for the failure.
  ReplaceRefusal refusal = replace->refusal;
  replace_file_abort(replace);
  replace->refusal = refusal;
  errno = error_number;
  return -1;
}

int replace_refuse_changed(ReplaceFile* replace) {
  replace->refusal = REPLACE_CHANGED;
  return replace_fail(replace, replace->existed ? ESTALE : EEXIST);
}

int replace_check_content(ReplaceFile* replace) {
  int unchanged = replace_content_unchanged(replace);
  if (unchanged > 0) return 0;
  if (unchanged < 0) return replace_fail(replace, errno);
  replace->refusal = REPLACE_CHANGED;
  return replace_fail(replace, ESTALE);
}
