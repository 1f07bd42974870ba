// Owner, group, permission bits, ACL entries and extended attributes,
// copied from one open file to another.
#include "os/file_protection.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <sys/acl.h>

#include "os/fault.h"
#include "os/file_services.h"

namespace {

// Whether an errno of an ACL or attribute call says that the file system
// keeps no such thing, so that there was none to lose.
bool not_supported(int error_number) { return error_number == ENOTSUP || error_number == ENOSYS; }

// Whether the file's access ACL holds more than its permission bits (or
// cannot be read for a reason other than the file system's keeping none).
bool has_extended_acl(int fd) {
  acl_t acl = acl_get_fd(fd);
  if (!acl) return !not_supported(errno);
  bool extended = acl_equiv_mode(acl, nullptr) != 0;
  acl_free(acl);
  return extended;
}

// Copies the access ACL when it holds more than the permission bits, or
// when the new file holds more (entries it took from its folder's default
// ACL when it was made). Returns 0, or -1 with errno.
int copy_acl(int from_fd, int to_fd) {
  if (int injected = os_fault_point("attributes")) {
    errno = injected;
    return -1;
  }
  acl_t acl = acl_get_fd(from_fd);
  if (!acl) return not_supported(errno) ? 0 : -1;
  int result = 0;
  // 0: the ACL says no more than the permission bits, which are copied.
  if (acl_equiv_mode(acl, nullptr) != 0 || has_extended_acl(to_fd)) result = acl_set_fd(to_fd, acl);
  int saved = errno;
  acl_free(acl);
  errno = saved;
  return result;
}

int copy_xattrs(int from_fd, int to_fd) {
  if (int injected = os_fault_point("attributes")) {
    errno = injected;
    return -1;
  }
  // No error context: nothing is printed; the default check applies.
  if (attr_copy_fd(nullptr, from_fd, nullptr, to_fd, nullptr, nullptr) == 0) return 0;
  return not_supported(errno) ? 0 : -1;
}

// Whether the file's group gives access of its own: group bits other than
// the others' bits, or an ACL beyond the permission bits.
bool group_matters(int fd, mode_t mode) {
  return ((mode >> 3) & 7) != (mode & 7) || has_extended_acl(fd);
}

}  // namespace

ProtectionLoss copy_file_protection(int from_fd, const struct stat& old, int to_fd) {
  ProtectionLoss loss = PROTECTION_KEPT;
  bool group_lost = false;
  struct stat now;
  if (os_fstat(to_fd, &now) != 0) return PROTECTION_GROUP_LOST;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (os_fchown(to_fd, old.st_uid, old.st_gid) != 0) {
      // A user may not give a file away, but may give it any group of
      // their own: keep at least the group.
      if (now.st_uid != old.st_uid) loss = PROTECTION_OWNER_LOST;
      if (now.st_gid != old.st_gid && os_fchown(to_fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Which group holds the file matters only where the group's bits
        // differ from everyone else's, or an ACL names entries of its own.
        if (group_matters(from_fd, old.st_mode)) return PROTECTION_GROUP_LOST;
        group_lost = true;
      }
    }
  }
  // After the owner and group: changing them may clear the set-id bits. A
  // set-user-id bit never passes to a new owner.
  mode_t mode = old.st_mode & 07777;
  if (loss == PROTECTION_OWNER_LOST) mode &= static_cast<mode_t>(~S_ISUID);
  if (group_lost) mode &= static_cast<mode_t>(~S_ISGID);
  if (os_fchmod(to_fd, mode) != 0) return PROTECTION_MODE_LOST;
  if (copy_acl(from_fd, to_fd) != 0) return PROTECTION_ACL_LOST;
  if (copy_xattrs(from_fd, to_fd) != 0) return PROTECTION_XATTR_LOST;
  return loss;
}

const char* protection_loss_name(ProtectionLoss loss) {
  switch (loss) {
    case PROTECTION_KEPT: return "nothing";
    case PROTECTION_OWNER_LOST: return "its owner";
    case PROTECTION_GROUP_LOST: return "its group";
    case PROTECTION_MODE_LOST: return "its permission bits";
    case PROTECTION_ACL_LOST: return "its ACL entries";
    case PROTECTION_XATTR_LOST: return "its extended attributes";
  }
  return "its protection";
}
