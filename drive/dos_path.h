// DOS paths: the folders that an emulator mounts as drives, and the disk
// images it boots.
//
// A menu file brought from a DOS setup records the resident program as DOS
// wrote it (C:\MENU\KXRES.EXE). The host folder or image of each drive
// letter comes from the variable KXCONFIG_DRIVE_<letter> (drive/drive_map.h);
// names are matched without regard to the case of ASCII letters, and only
// one name may match. A file found inside an image is named by its DOS name
// ("C:\MENU\KXRES.EXE"), which drive/drive_file.h opens.
#pragma once

#include <cstddef>

#include "fat/fat_directory.h"
#include "os/file_identity.h"

constexpr int DOS_HOST_PATH_SIZE = 4096;    // a host path and its NUL
constexpr int DOS_DETAIL_SIZE = 3 * DOS_HOST_PATH_SIZE;
#include "drive/drive_map.h"

enum DosPathStatus {
  DOS_PATH_FOUND = 0,
  DOS_PATH_NO_DRIVE,        // the drive's variable is not set
  DOS_PATH_NOT_FOUND,       // a folder or the file is not there
  DOS_PATH_AMBIGUOUS,       // two names differ only in case
  DOS_PATH_ESCAPES,         // ".." above the drive's folder, or a link leading out of it
  DOS_PATH_TOO_LONG,        // the host path would not fit DOS_HOST_PATH_SIZE
  DOS_PATH_LISTING_FAILED,  // a folder could not be read
};

struct DosPathResult {
  int status;                        // a DosPathStatus
  bool as_it_stands;                 // the path opened on the host unchanged
  bool in_image;                     // the path lies on an image drive
  char drive;                        // the drive letter the path lies on, or 0
  char host_path[DOS_HOST_PATH_SIZE];  // the file to open, when found
  FileIdentity identity;             // that file as found, for the check before it is opened
  FatEntry entry;                    // in_image: the file's directory entry as found
  char detail[DOS_DETAIL_SIZE];      // why it was not found, one line without line end
};

// Finds the host file for a path that the menu file records. A path that
// exists on the host as it stands is used unchanged; otherwise it is read as
// a DOS path: one carriage return at its end is dropped, "X:" names the drive
// whose folder KXCONFIG_DRIVE_X gives (the path then starts at that folder,
// with or without a backslash after the colon), a leading backslash without a
// letter means drive C, and any other path starts at the current folder (on
// the drive whose folder holds it, if any). Backslashes separate names; "."
// and ".." work as in DOS. A path on a drive may not leave the drive's folder,
// neither by ".." nor through a symbolic link. Returns 0 with host_path set
// (the real path when on a drive), or -1 with status and detail saying why
// (DOS_PATH_LISTING_FAILED also when a folder could not be resolved for a
// reason other than its absence). On a drive whose variable names an image,
// the path is looked up inside the image from its root directory, by 8.3
// and long names (fat/fat_directory.h); host_path is then the file's DOS
// name and in_image is set.
int find_host_path(const char* path, DosPathResult* result);

// The DOS name of a host file that lies inside a drive's folder, as the
// resident program under DOS opens it: the drive letter, a colon, then the
// names below that folder in upper case, separated by backslashes. When
// several drives hold the file the one with the deepest folder is used (the
// lowest letter among equals). Returns 1 with dos_name set, 0 when the file
// lies on no drive (or its folder is not there, so that it cannot be opened
// either), -1 when the name does not fit size, DOS_NAME_UNRESOLVED when a
// folder is there but could not be resolved (a read error: whether the file
// lies on a drive is unknown). dos_name is untouched unless 1 is returned.
constexpr int DOS_NAME_UNRESOLVED = -2;
int dos_name_of(const char* host_name, char* dos_name, size_t size);
