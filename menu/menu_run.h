// The menu file of one run: its names, the load that takes it for this run
// alone, and the save that writes only over the file that was loaded.
//
// From the load to the end of the run the file is held under an advisory
// lock (flock), so that a second run on the same menu file stops before
// asking anything; after the save the lock is held on the new file.
#pragma once

// Sets menu_file_name to host_name, the file that is opened, and
// resident_path (HEADER_LINE_SIZE bytes: the name under which the resident
// program is to find the file, its DOS name on a drive) to resident_name,
// zero-filled after its NUL. Returns nullptr, or the name that does not fit
// (resident_name when longer than 64 characters, which is never cut because
// it would name another file; host_name when longer than menu_file_name
// holds) with nothing changed.
const char* set_menu_file_names(const char* host_name, const char* resident_name, char* resident_path);

struct FileRecord;

// Opens the menu file of record (drive/file_record.h), takes its lock without waiting (a save of another
// run may replace the file meanwhile: the lock then counts only once the
// name still leads to the locked file) and reads it. Another run holding it
// ends this one through fatal ("Unable to open menu file: NAME", and why on
// standard error), as does every other failure. record then describes the
// file as it was read. Returns 0.
int load_menu_file(FileRecord* record);

// Saves into the file of record, only over the file that was loaded,
// unchanged; the lock passes to the new file, and record describes it.
// Every failure ends the run through fatal (and a refusal says why on
// standard error). Returns 0.
int save_menu_file(FileRecord* record);
