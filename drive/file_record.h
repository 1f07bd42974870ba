// One record per file of a run: a name resolved once, at the load, into
// where the file is and what was read there. Every later step (the lock,
// the save, the patch, the backups, the reports, the warnings) takes the
// record; none looks the name up again, so a file or a link that appears
// under the name afterwards, or a drive's image swapped for a folder, is
// never what gets written.
//
// A host file is known by its path (the end of the lookup: the real path on
// a drive folder) and its identity (device, inode, size, modification time).
// A file inside an image drive is known by its drive letter and DOS path,
// the place of its directory entry in the volume, and what that entry held
// (first cluster, size, write date and time), inside an image that is
// itself known by its host identity.
#pragma once

#include <cstdint>

#include "drive/dos_path.h"
#include "drive/drive_file.h"
#include "drive/drive_replace.h"
#include "fat/fat_directory.h"
#include "os/file_identity.h"

// A file inside an image, as it was found.
struct ImageIdentity {
  FileIdentity image_file;  // the image file on the host, as the run holds it open (device and index)
  int partition;           // the MBR entry of the volume (1 to 4), 0 for a superfloppy
  uint64_t entry_offset;   // the file's 32-byte directory entry, from the volume's start
  uint8_t short_name[11];  // that entry's 8.3 name
  uint8_t attributes;
  uint32_t first_cluster;
  uint32_t size;
  uint16_t write_date;
  uint16_t write_time;
};

struct FileRecord {
  bool found = false;      // resolved: what follows describes the file
  bool in_image = false;   // inside an image drive (else a host file)
  bool as_it_stands = false;  // the name opened on the host unchanged
  char drive = 0;          // the drive letter the file lies on, or 0
  // A host file: its path. Inside an image: "X:" and its DOS path by 8.3
  // names ("C:\MENU\KX.MNU"), the name messages give it.
  char path[DOS_HOST_PATH_SIZE] = "";
  FileIdentity host = {};    // a host file: the file as found, then as read
  ImageIdentity image = {};  // inside an image
  FatEntry entry = {};       // inside an image: the entry as read
  // When not found: a DosPathStatus and why, one line.
  int status = DOS_PATH_NOT_FOUND;
  char detail[DOS_DETAIL_SIZE] = "";
};

// Resolves name once (drive/dos_path.h's rules: a host file as it stands,
// else a DOS path on a drive folder or inside an image drive) into record.
// Returns 0 with record->found set, or -1 with status and detail saying why,
// path the name as given and in_image telling whether it named a file
// inside an image drive.
int file_record_resolve(const char* name, FileRecord* record);

// Whether two records are one file: the same host file (device and inode),
// or the same directory entry of the same volume of the same image.
bool file_record_same(const FileRecord& a, const FileRecord& b);

// Why the file of record is no longer the one found, or nullptr when it
// still is: for a file inside an image, the image still under its drive's
// variable, unchanged since this run read it (fat/fat_watch.h: "the image
// changed since it was loaded"), and the entry at its place still the one
// recorded (name, first cluster, size, date and time); for a host file, the
// path still leading to the same file, unchanged. Reads only.
const char* file_record_changed(const FileRecord& record);

// Opens the file of record, and only that file, for reading (and writing
// when writable), as drive_open does: a host file by its path, which must
// still lead to the recorded file (device and inode); a file inside an image
// from its recorded entry, re-read at its place, which must still be the one
// recorded. Returns 0, or -1 with errno (ESTALE and drive_last_reason
// "changed since it was loaded" when the file is another now).
int drive_open_record(const FileRecord& record, bool writable, DriveFile* file);

// Begins replacing the content of the file of record, and only that file,
// with size bytes (drive/drive_replace.h): on the host, over the recorded
// file unchanged; inside an image, over the recorded entry, re-read and
// unchanged, in an image unchanged since it was read. Returns 0 or -1 as
// drive_replace_begin does.
int drive_replace_record(DriveReplace* replace, const FileRecord& record, uint64_t size);

// Whether the image of record has room for a new content of size bytes
// beside the old one (a replacement inside an image takes new clusters
// before it frees the old): nullptr when it has, else the reason, counted
// and worded as the save's replacement does (fat_replace_room). A host file
// always has (its file system tells at the write). Reads only.
const char* file_record_room(const FileRecord& record, uint64_t size);

// After a save or a patch: what the record's file now is (a host file's new
// identity; inside an image the entry as the write left it).
void file_record_update_host(FileRecord* record, const FileIdentity& identity);
void file_record_update_entry(FileRecord* record, const FatEntry& entry);
