// The names of a replacement (os/replace_file.h): which file a name leads
// to, the folder and last name that the replacement works in, and its
// temporary files' names (os/replace_names.cpp; the links are followed by
// os/replace_path.cpp on POSIX).
#pragma once

#include <cstddef>

#include "os/replace_file.h"

// Follows name through symbolic links (relative links are relative to the
// folder of the link, at most 40 hops) into target_path (target_size
// bytes). Returns 1 when that file exists (info describes it), 0 when it
// does not, or -1 with errno.
#ifndef _WIN32
struct stat;
int replace_resolve_target(const char* name, char* target_path, size_t target_size, struct stat* info);
#endif

// Copies name into target_path as it is, for a replacement that follows no
// link: whether the file exists is found when it is opened. Returns 1, or
// -1 with errno.
int replace_name_as_target(const char* name, char* target_path, size_t target_size);

// Splits path at its last separator (os_last_separator): its folder into
// folder (folder_size bytes; "." when path holds none, the separator alone
// when it is the first byte; on Windows "C:" for "C:NAME" and "C:\" for
// "C:\NAME") and *base at the last name, within path. Returns 0, or -1 with ENAMETOOLONG
// when the folder does not fit.
int split_folder_and_name(const char* path, char* folder, size_t folder_size, const char** base);

// Splits replace->target_path into replace->folder ("." or "/" when the path
// says so) and replace->base. Returns 0, or -1 with errno when they do not
// fit or the last name is none ("", "." or "..").
int replace_split_target(ReplaceFile* replace);

// The random letters and digits that end a temporary file's name.
constexpr int REPLACE_TEMP_RANDOM_CHARS = 6;

// Whether name is a temporary file of the target whose prefix (prefix_length
// bytes, replace_temp_prefix) is given.
bool replace_is_temp_name(const char* name, const char* prefix, size_t prefix_length);

// Whether the content of the file found at begin still has the digest of
// the bytes that were read (true when no digest was given). Returns 1, 0
// when it differs, or -1 with errno when it cannot be read.
int replace_content_unchanged(const ReplaceFile* replace);

// Ends a failed prepare or commit: the temporary file goes (replace_file_abort),
// refusal stays as the caller set it, and errno is error_number. Returns -1.
int replace_fail(ReplaceFile* replace, int error_number);
// The name no longer leads to the file found at begin, or a name that was
// free is taken now (that file is not replaced): refused as REPLACE_CHANGED
// with ESTALE or EEXIST, as replace_fail. Returns -1.
int replace_refuse_changed(ReplaceFile* replace);
// The last check before the rename: the file found at begin still holds the
// bytes read (replace_content_unchanged). Returns 0, or -1 through
// replace_fail (REPLACE_CHANGED and ESTALE for other bytes, or the read's
// errno).
int replace_check_content(ReplaceFile* replace);
