// The DOS drives of a run: each KXCONFIG_DRIVE_<letter> names a host folder
// or a raw disk image (a regular file). An image drive is opened once per
// run, for writing where its host permissions allow, and held under an
// advisory lock (flock) until the run ends, so that one run at a time
// configures a setup inside it. KXCONFIG_DRIVE_<letter>_PARTITION=N (1 to 4)
// chooses the image's MBR partition; without it the image is a superfloppy
// or its first primary FAT partition is the drive.
//
// A run that only reads (--show) takes no such lock: it reads beside a run
// that configures the same image. The two keep apart only while bytes are
// written: a writer holds one byte of the image (far past its end) under an
// exclusive record lock for the few milliseconds of a save or a patch, a
// reader holds it shared while it reads.
#pragma once

#include <cstdint>

#include "fat/fat_volume.h"
#include "os/file_identity.h"

constexpr char DOS_DRIVE_VARIABLE[] = "KXCONFIG_DRIVE_";  // followed by the letter
constexpr char DOS_PARTITION_SUFFIX[] = "_PARTITION";      // after the letter

// The value of the drive's variable, or nullptr when unset or empty.
const char* drive_setting(char letter);
// Whether any variable of the environment begins with KXCONFIG_DRIVE_: when
// none does, no drive has a setting or a partition variable, and the 26
// letters need not be looked up one by one.
bool drive_variables_present();
// The variable's name ("KXCONFIG_DRIVE_C") into name (at least 32 bytes).
void drive_variable_name(char letter, char* name);

// Whether the drive's variable names a regular file: an image drive.
bool drive_is_image(char letter);

// The volume of image drive letter, opened, checked and locked on first use.
// Returns nullptr when it cannot be used, with *message (when given) set to
// a message naming the variable and the reason, valid until the next call.
FatVolume* drive_image_volume(char letter, const char** message);

// The host identity of image drive letter's image as this run holds it
// open. Returns false when the drive is no image opened in this run.
bool drive_image_held(char letter, FileIdentity* identity);

// Why image drive letter's variable no longer leads to the image this run
// holds (another file or a folder put under its name), or nullptr when it
// still does. Reads only.
const char* drive_image_replaced(char letter);

// Checks every drive variable that is set and not empty: a folder, or an
// image that opens as a FAT12/16/32 volume and is not held by another run;
// a partition variable only beside an image, with a number from 1 to 4.
// Returns nullptr, or a message naming the first bad variable.
const char* check_drive_variables();

// What was read from and written to image drive letter's image, in bytes;
// false when the drive is no image opened in this run.
bool drive_image_counts(char letter, uint64_t* bytes_read, uint64_t* bytes_written);

// Closes every image and drops its lock (the end of a run does that too;
// tests call it between runs in one process).
void drive_images_close();

// Makes this run one that only reads its images: from now on an image is
// opened for reading, without the run's lock, and read only while no write
// of another run is in progress (waited for up to a few seconds).
void drive_images_for_reading();
// The reading is over: a reading run lets writers go on again (the images
// stay open).
void drive_images_reading_done();

// Before the first byte is written into an image drive's volume (a save or
// a patch): waits for readers to finish and holds off new ones, then
// refuses the write when another program holds a record lock on the image
// or the image changed since this run read it (fat/fat_watch.h). Returns
// nullptr, to be followed by drive_image_write_end once the writes are done
// (calls nest); or the refusal, valid until the next call, with *names_image
// set when it names the image itself ("IMAGE: open in another program ...")
// rather than being a reason about the file to be written, and errno set
// (EBUSY for a lock, ESTALE for a change). A volume that is no open,
// writable image drive's passes: the write refuses on its own.
const char* drive_image_write_begin(const FatVolume* volume, bool* names_image);
void drive_image_write_end(const FatVolume* volume);
// The refusal of drive_image_write_begin for a lock that another program
// holds on image drive letter's image ("IMAGE: open in another program (it
// holds a lock on it); nothing was written"), or nullptr when none does or
// the drive is no image open for writing: checked before a save writes
// anything, for each image the save and the patch would write. *reason,
// when given, is set to the reason alone (after "IMAGE: ", before "; ").
const char* drive_image_held_elsewhere(char letter, const char** reason = nullptr);
