// DOS paths: drive folders and images from KXCONFIG_DRIVE_x, names matched
// without regard to ASCII case, nothing followed out of a drive's folder.
#include "drive/dos_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drive/drive_map.h"
#include "fat/fat_directory.h"
#include "text/dos_name.h"
#include "os/file_services.h"
#include "os/messages.h"

static_assert(DOS_HOST_PATH_SIZE >= OS_PATH_MAX, "os_realpath needs OS_PATH_MAX bytes");

namespace {

constexpr int NAME_SIZE = 256;  // a folder entry's name and its NUL

// The walk from the start folder to the file: current is the host path built
// so far ("" standing for "/"); its first floor bytes may not be taken away by
// "..", and root (when on_drive) is the drive's real folder, which the walk
// may never leave.
struct Walk {
  char current[DOS_HOST_PATH_SIZE];
  size_t length;
  size_t floor;
  bool on_drive;
  char root[DOS_HOST_PATH_SIZE];
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void variable_name(char letter, char* name) { drive_variable_name(letter, name); }

// Whether path is root or lies below it; both are real paths, with '/'
// between names. A root that ends in '/' is the top of its file system
// ("/", or a Windows volume's "C:/").
bool lies_inside(const char* path, const char* root) {
  size_t n = std::strlen(root);
  if (n > 0 && root[n - 1] == '/') return std::strncmp(path, root, n) == 0;
  return std::strncmp(path, root, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

// Whether a failed resolution means that the path is not there (or may not
// be looked into), rather than that the folders could not be read.
bool is_absence(int error_number) {
  return error_number == ENOENT || error_number == ENOTDIR || error_number == ELOOP ||
         error_number == EACCES || error_number == ENAMETOOLONG;
}

// Puts into *letter the drive whose folder holds real_path most closely (the
// lowest letter among drives of the same folder), with its real folder in
// root; 0 when no drive holds it. Returns 0, or -1 with errno when a drive's
// folder (checked to exist at start) cannot be resolved.
int drive_holding(const char* real_path, char* root, char* letter) {
  *letter = 0;
  if (!drive_variables_present()) return 0;
  size_t best_length = 0;
  char candidate[DOS_HOST_PATH_SIZE];
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const char* value = drive_setting(drive);
    if (!value || drive_is_image(drive)) continue;  // an image holds no host file
    if (!os_realpath(value, candidate)) return -1;
    size_t length = std::strlen(candidate);
    if (lies_inside(real_path, candidate) && (*letter == 0 || length > best_length)) {
      *letter = drive;
      best_length = length;
      std::memcpy(root, candidate, length + 1);
    }
  }
  return 0;
}

int fail(DosPathResult* result, int status, const char* format, const char* a = "",
         const char* b = "", const char* c = "") {
  result->status = status;
  result->host_path[0] = '\0';
  std::snprintf(result->detail, sizeof result->detail, format, a, b, c);
  return -1;
}

const char* shown(const Walk& walk) { return walk.length ? walk.current : "/"; }

// Sets the walk's start to folder (a real path), with everything in it below
// floor_length removable by "..".
void start_walk(Walk* walk, const char* folder, size_t floor_length) {
  size_t n = std::strlen(folder);
  if (n == 1 && folder[0] == '/') n = 0;  // "/" is kept as the empty text
  std::memcpy(walk->current, folder, n);
  walk->current[n] = '\0';
  walk->length = n;
  walk->floor = floor_length > n ? n : floor_length;
}

// Finds the one entry of the walk's current folder that matches name and
// appends it. Returns 0, or -1 with the result saying why.
int step_into(Walk* walk, const char* name, DosPathResult* result) {
  const char* folder = shown(*walk);
  FolderListing* listing = os_list_folder(folder);
  if (!listing) {
    if (errno == ENOTDIR || errno == ENOENT)
      return fail(result, DOS_PATH_NOT_FOUND, "%s is not a folder", folder);
    return fail(result, DOS_PATH_LISTING_FAILED, "cannot read the folder %s: %s", folder,
                std::strerror(errno));
  }
  char first[NAME_SIZE] = "";
  char second[NAME_SIZE] = "";
  int matches = 0;
  int listing_error = 0;
  for (;;) {
    errno = 0;
    const char* entry = os_next_name(listing);
    if (!entry) {
      listing_error = errno;
      break;
    }
    if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
    if (!dos_same_name(entry, name)) continue;
    ++matches;
    if (matches == 1) std::snprintf(first, sizeof first, "%s", entry);
    if (matches == 2) std::snprintf(second, sizeof second, "%s", entry);
  }
  os_close_listing(listing);
  if (listing_error)
    return fail(result, DOS_PATH_LISTING_FAILED, "cannot read the folder %s: %s", folder,
                std::strerror(listing_error));
  if (matches == 0) return fail(result, DOS_PATH_NOT_FOUND, "no name like %s in %s", name, folder);
  if (matches > 1) {
    result->status = DOS_PATH_AMBIGUOUS;
    result->host_path[0] = '\0';
    std::snprintf(result->detail, sizeof result->detail,
                  "%s/%s and %s/%s differ only in case; rename one of them", walk->current, first,
                  walk->current, second);
    return -1;
  }
  size_t name_length = std::strlen(first);
  if (walk->length + 1 + name_length >= sizeof walk->current)
    return fail(result, DOS_PATH_TOO_LONG, "the host path below %s is too long", folder);
  // A volume's root ("C:/") ends in its separator already.
  if (walk->length == 0 || walk->current[walk->length - 1] != '/') walk->current[walk->length++] = '/';
  std::memcpy(walk->current + walk->length, first, name_length + 1);
  walk->length += name_length;
  if (walk->on_drive) {
    char real[DOS_HOST_PATH_SIZE];
    if (!os_realpath(walk->current, real))
      return fail(result, is_absence(errno) ? DOS_PATH_NOT_FOUND : DOS_PATH_LISTING_FAILED,
                  "cannot follow %s: %s", walk->current, std::strerror(errno));
    if (!lies_inside(real, walk->root))
      return fail(result, DOS_PATH_ESCAPES, "%s leads to %s, outside the drive's folder %s",
                  walk->current, real, walk->root);
  }
  return 0;
}

// "..": one name back, never above the walk's floor.
int step_back(Walk* walk, DosPathResult* result) {
  if (walk->length <= walk->floor) {
    if (walk->on_drive)
      return fail(result, DOS_PATH_ESCAPES, ".. would leave the drive's folder %s", walk->root);
    return 0;  // the host's root folder is its own parent
  }
  while (walk->length > walk->floor && walk->current[walk->length - 1] != '/') --walk->length;
  // The separator goes, but not a volume's own ("C:/" stays "C:/").
  bool volume_root = walk->length == 3 && walk->current[0] != '/' && walk->current[1] == ':';
  if (walk->length > 0 && !volume_root) --walk->length;
  if (walk->length < walk->floor) walk->length = walk->floor;
  walk->current[walk->length] = '\0';
  return 0;
}

// The drive that the DOS path text names into *letter: its letter (upper
// case) for "X:...", C for a path from the root ("\\..."), 0 for none.
// Returns where the path's names begin ("C:NAME" starts at the drive's
// folder as well).
const char* path_drive(const char* text, char* letter) {
  *letter = 0;
  if (is_ascii_letter(text[0]) && text[1] == ':') {
    *letter = dos_upper(text[0]);
    return text + 2;
  }
  if (text[0] == '\\') *letter = 'C';
  return text;
}

// Sets the walk's start for the DOS path text and returns where its names
// begin, or nullptr with the result saying why.
const char* begin_walk(const char* text, Walk* walk, DosPathResult* result) {
  char letter;
  const char* names = path_drive(text, &letter);
  if (letter) {
    char name[sizeof DOS_DRIVE_VARIABLE + 1];
    variable_name(letter, name);
    const char* value = drive_setting(letter);
    result->drive = letter;
    if (!value) {
      char drive[3] = {letter, ':', '\0'};
      fail(result, DOS_PATH_NO_DRIVE, "drive %s has no folder: set %s to the host folder of drive %s",
           drive, name, drive);
      return nullptr;
    }
    if (!os_realpath(value, walk->root)) {
      fail(result, is_absence(errno) ? DOS_PATH_NOT_FOUND : DOS_PATH_LISTING_FAILED, "%s=%s does not name a folder: %s", name, value,
           std::strerror(errno));
      return nullptr;
    }
    walk->on_drive = true;
    start_walk(walk, walk->root, DOS_HOST_PATH_SIZE);
    return names;
  }
  char folder[DOS_HOST_PATH_SIZE];
  if (!os_getcwd(folder, sizeof folder) || drive_holding(folder, walk->root, &letter) != 0) {
    fail(result, is_absence(errno) ? DOS_PATH_NOT_FOUND : DOS_PATH_LISTING_FAILED,
         "cannot find the current folder: %s", std::strerror(errno));
    return nullptr;
  }
  if (letter) {
    // The current folder lies on a drive: ".." may go up to its folder, not above.
    result->drive = letter;
    walk->on_drive = true;
    size_t root_length = std::strcmp(walk->root, "/") == 0 ? 0 : std::strlen(walk->root);
    start_walk(walk, folder, root_length);
  } else {
    walk->on_drive = false;
    start_walk(walk, folder, 0);
  }
  return names;
}

// A path on an image drive ("X:..." or "\..." for drive C, when that drive
// is an image): looked up in the image's volume by the same rules. Returns
// 0 when the path is on no image drive, 1 when found (host_path is the
// file's DOS name, "C:\MENU\KX.MNU"), -1 with the result saying why not.
int find_on_image(const char* text, DosPathResult* result) {
  char letter;
  const char* names = path_drive(text, &letter);
  if (!letter || !drive_is_image(letter)) return 0;
  result->drive = letter;
  result->in_image = true;
  result->identity = FileIdentity{};  // a file inside an image has no host identity
  const char* message;
  FatVolume* volume = drive_image_volume(letter, &message);
  if (!volume) return fail(result, DOS_PATH_NOT_FOUND, "%s", message);
  char inside[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, names, &result->entry, inside, sizeof inside) != 0) {
    int status = volume->status == FAT_AMBIGUOUS ? DOS_PATH_AMBIGUOUS
                 : volume->status == FAT_ESCAPES ? DOS_PATH_ESCAPES
                 : volume->status == FAT_NOT_FOUND || volume->status == FAT_NOT_A_FILE ? DOS_PATH_NOT_FOUND
                                                                                        : DOS_PATH_LISTING_FAILED;
    char drive[4] = {letter, ':', '\0', '\0'};
    return fail(result, status, "in the image of drive %s: %s", drive, volume->reason);
  }
  std::snprintf(result->host_path, sizeof result->host_path, "%c:%s", letter, inside);
  result->status = DOS_PATH_FOUND;
  return 1;
}

}  // namespace

int find_host_path(const char* path, DosPathResult* result) {
  result->status = DOS_PATH_FOUND;
  result->as_it_stands = false;
  result->in_image = false;
  result->drive = 0;
  result->detail[0] = '\0';
  FileStatus info;
  if (os_stat(path, &info) == 0) {
    result->as_it_stands = true;
    if (std::strlen(path) >= sizeof result->host_path)
      return fail(result, DOS_PATH_TOO_LONG, "the path is too long");
    std::snprintf(result->host_path, sizeof result->host_path, "%s", path);
    result->identity = info.identity;
    return 0;
  }

  // A header line written with DOS line ends keeps its carriage return.
  char text[DOS_HOST_PATH_SIZE];
  size_t length = std::strlen(path);
  if (length >= sizeof text) return fail(result, DOS_PATH_TOO_LONG, "the path is too long");
  std::memcpy(text, path, length + 1);
  if (length > 0 && text[length - 1] == '\r') text[--length] = '\0';
  // An empty path would name the current folder, which is no program.
  if (length == 0) return fail(result, DOS_PATH_NOT_FOUND, "the menu file names no resident program");

  if (int found = find_on_image(text, result)) return found > 0 ? 0 : -1;
  static Walk walk;  // large; the program is single-threaded
  const char* names = begin_walk(text, &walk, result);
  if (!names) return -1;
  while (*names) {
    const char* end = std::strchr(names, '\\');
    size_t n = end ? static_cast<size_t>(end - names) : std::strlen(names);
    char name[DOS_HOST_PATH_SIZE];
    std::memcpy(name, names, n);
    name[n] = '\0';
    names += end ? n + 1 : n;
    if (n == 0 || std::strcmp(name, ".") == 0) continue;
    int step = std::strcmp(name, "..") == 0 ? step_back(&walk, result) : step_into(&walk, name, result);
    if (step != 0) return -1;
  }

  if (walk.on_drive) {
    // What is opened is the file that was checked to lie inside the drive.
    if (!os_realpath(shown(walk), result->host_path))
      return fail(result, is_absence(errno) ? DOS_PATH_NOT_FOUND : DOS_PATH_LISTING_FAILED,
                  "cannot follow %s: %s", shown(walk), std::strerror(errno));
  } else {
    std::snprintf(result->host_path, sizeof result->host_path, "%s", shown(walk));
  }
  if (os_stat(result->host_path, &info) != 0)
    return fail(result, DOS_PATH_NOT_FOUND, "cannot follow %s: %s", result->host_path, std::strerror(errno));
  result->identity = info.identity;
  result->status = DOS_PATH_FOUND;
  return 0;
}

int dos_name_of(const char* host_name, char* dos_name, size_t size) {
  const char* slash = os_last_separator(host_name);
  const char* base = slash ? slash + 1 : host_name;
  if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) return 0;

  char parent[DOS_HOST_PATH_SIZE];
  if (!slash) {
    std::snprintf(parent, sizeof parent, ".");
  } else if (slash == host_name) {
    std::snprintf(parent, sizeof parent, "/");
  } else {
    size_t n = static_cast<size_t>(slash - host_name);
    if (n >= sizeof parent) return 0;
    std::memcpy(parent, host_name, n);
    parent[n] = '\0';
  }
  // The folder is resolved, the file's own name kept: a link there is
  // followed by the emulator as well.
  char folder[DOS_HOST_PATH_SIZE];
  char root[DOS_HOST_PATH_SIZE];
  if (!os_realpath(parent, folder)) return is_absence(errno) ? 0 : DOS_NAME_UNRESOLVED;
  char letter;
  if (drive_holding(folder, root, &letter) != 0) return DOS_NAME_UNRESOLVED;
  if (!letter) return 0;

  // A root that ends in its separator ("/", "C:/") leaves it to below.
  size_t root_length = std::strlen(root);
  if (root_length > 0 && root[root_length - 1] == '/') --root_length;
  const char* below = folder + root_length;
  if (std::strcmp(below, "/") == 0) below = "";
  char name[DOS_HOST_PATH_SIZE];
  size_t n = 0;
  name[n++] = letter;
  name[n++] = ':';
  for (const char* c = below; *c && n < sizeof name; ++c) name[n++] = *c == '/' ? '\\' : dos_upper(*c);
  if (n < sizeof name) name[n++] = '\\';
  for (const char* c = base; *c && n < sizeof name; ++c) name[n++] = dos_upper(*c);
  if (n >= sizeof name || n >= size) return -1;
  name[n] = '\0';
  std::memcpy(dos_name, name, n + 1);
  return 1;
}
