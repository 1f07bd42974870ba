// A file's protection carried over to the file that replaces it: owner,
// group, permission bits, ACL entries, extended attributes and the inode
// flags that chattr sets, each through the system's own calls and libraries
// (libacl, libattr).
#pragma once

// What could not be carried over: none, or the first property lost.
enum ProtectionLoss {
  PROTECTION_KEPT = 0,
  PROTECTION_OWNER_LOST,   // only the owner is not kept (a user may not give a file away)
  PROTECTION_GROUP_LOST,
  PROTECTION_MODE_LOST,
  PROTECTION_ACL_LOST,
  PROTECTION_XATTR_LOST,
  PROTECTION_FLAGS_LOST,   // an inode flag that chattr sets (A, d, S, ...)
};

// Gives the file open at to_fd the protection of the file open at from_fd
// (old describes it): the owner and group, or the group alone when the
// owner cannot be kept (a group that cannot be kept either counts as lost
// only where it gives access of its own: group bits other than the others'
// bits, or an ACL beyond the bits; a set-id bit never passes to a new owner
// or group); then the permission bits, the ACL entries (an ACL beyond the
// permission bits is copied; so is one that holds no more, when to_fd took
// entries of its own from its folder's default ACL) and the extended attributes
// that libattr's default check lets through (it leaves out those that only
// the system may set, and the ACLs, copied before), and last the inode
// flags that chattr sets and that belong to the file's content and handling
// (s, u, c, S, d, A, m, j, t: FS_IOC_GETFLAGS, FS_IOC_SETFLAGS), each read
// back to be sure it was set. Returns
// PROTECTION_KEPT, PROTECTION_OWNER_LOST when all but the owner was kept,
// or the first other loss (errno set), at which point the copy stops.
#ifndef _WIN32
struct stat;
ProtectionLoss copy_file_protection(int from_fd, const struct stat& old, int to_fd);
#endif

// The words for a loss, for a message: "its owner", "its group", ...
const char* protection_loss_name(ProtectionLoss loss);
