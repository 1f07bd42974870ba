// Owner, group, permission bits, ACL entries and extended attributes,
// copied from one open file to another.
#include "os/file_protection.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <linux/fs.h>
#include <sys/acl.h>

#include "os/fault.h"
#include "os/posix_services.h"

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
  FAULT_RETURN("attributes", -1);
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
  FAULT_RETURN("attributes", -1);
  // No error context: nothing is printed; the default check applies.
  if (attr_copy_fd(nullptr, from_fd, nullptr, to_fd, nullptr, nullptr) == 0) return 0;
  return not_supported(errno) ? 0 : -1;
}

// The inode flags a replacement keeps: those of the file's content and
// handling. Not the append-only and immutable flags (a file that has one
// cannot be replaced at all: the rename is refused), nor the ones that the
// file system sets itself (extents, inline data, ...), nor no-copy-on-write
// and DAX, which take effect only on an empty file.
constexpr unsigned KEPT_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                                FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL;

// Whether an errno of FS_IOC_GETFLAGS says that the file system keeps no
// inode flags.
bool flags_not_supported(int error_number) {
  return error_number == ENOTTY || error_number == ENOTSUP || error_number == EINVAL || error_number == ENOSYS;
}

// Gives to_fd the kept flags of from_fd (and clears those it took from its
// folder that from_fd lacks, where it can). Returns 0, or -1 with errno
// when a flag of from_fd could not be set.
int copy_flags(int from_fd, int to_fd) {
  unsigned old_flags = 0;
  if (os_get_file_flags(from_fd, &old_flags) != 0) return flags_not_supported(errno) ? 0 : -1;
  unsigned wanted = old_flags & KEPT_FLAGS;
  unsigned new_flags = 0;
  if (os_get_file_flags(to_fd, &new_flags) != 0) return wanted == 0 ? 0 : -1;
  unsigned goal = (new_flags & ~KEPT_FLAGS) | wanted;
  if (goal == new_flags) return 0;
  int set_errno = os_set_file_flags(to_fd, goal) == 0 ? 0 : errno;
  // Read back: a file system may take the call and keep some flag anyway.
  unsigned now = 0;
  if (os_get_file_flags(to_fd, &now) != 0) return wanted == 0 ? 0 : -1;
  if ((now & wanted) == wanted) return 0;
  errno = set_errno ? set_errno : EOPNOTSUPP;
  return -1;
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
  if (copy_flags(from_fd, to_fd) != 0) return PROTECTION_FLAGS_LOST;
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
    case PROTECTION_FLAGS_LOST: return "its file attributes (chattr)";
  }
  return "its protection";
}
