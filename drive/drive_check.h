// The check of an image drive's volume before a write (fat/fat_check.h), for
// the file to be written and for the file that the same run writes in place
// next: the menu file's save looks at the resident program's clusters too,
// so that a volume whose patch would be refused refuses the save as well,
// before anything is written.
#pragma once

#include "fat/fat_directory.h"
#include "fat/fat_volume.h"

// The file that the run patches after the save: its drive letter, its
// entry as recorded at the load, and its DOS path ("\MENU\KXRES.EXE").
// A letter of 0 forgets it.
void drive_expect_patch(char drive, const FatEntry* entry, const char* dos_path);

// Checks volume before a write to the file of entry (at dos_path): with the
// file drive_expect_patch named beside it when that lies in the same volume
// and is another file. Returns 0, or -1 with the volume's reason.
int drive_check_image_write(FatVolume* volume, const FatEntry* entry, const char* dos_path);
