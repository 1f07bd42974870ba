// The DOS drives of a run: each KXCONFIG_DRIVE_<letter> names a host folder
// or a raw disk image (a regular file). An image drive is opened once per
// run, for writing where its host permissions allow, and held under an
// advisory lock (flock) until the run ends, so that one run at a time
// configures a setup inside it. KXCONFIG_DRIVE_<letter>_PARTITION=N (1 to 4)
// chooses the image's MBR partition; without it the image is a superfloppy
// or its first primary FAT partition is the drive.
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
