// One line of a report (--show, the changes of a dry run), built in a buffer
// and then written whole: to a stream, or through the dialogue's console so
// that the mirrored screen and the report keep their order.
//
// Texts reach the line in one of three ways. DOS texts (titles, the paths
// the menu file and the block record) are bytes of code page 437; host texts
// (the names of files on this machine) are bytes in the host's encoding,
// mostly UTF-8; numbers and fixed words are plain ASCII.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr size_t REPORT_LINE_SIZE = 65536;

struct ReportLine {
  std::FILE* out;        // where the line goes, unless through_console
  bool through_console;  // written through the console set by report_set_console instead
  bool utf8;             // text form: code page 437 shown as UTF-8 (else \xNN)
  size_t used;
  char text[REPORT_LINE_SIZE];
};

// The dialogue's console, through which a line with through_console is
// written (the line and its line end, as one text), so that the mirrored
// screen and the report keep their order. Without one, such lines go to
// the line's stream.
void report_set_console(void (*print)(const char* text));

// Appends formatted plain text (ASCII, no escaping).
void line_add(ReportLine* line, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Text form, for people. A DOS text: printable ASCII as it is; control bytes
// (00h to 1Fh, 7Fh) as \xNN; bytes 80h to FFh as their code page 437
// character in UTF-8 (as for JSON below) when line->utf8, else as \xNN.
void line_add_dos_text(ReportLine* line, const char* bytes, size_t count);
// Text form of a host text: as it is, but control bytes as \xNN, so that no
// name can send the terminal a sequence: C0 and DEL, a 9Bh that is not part
// of valid UTF-8 (CSI to an 8-bit terminal), and both bytes of a C1 control
// in UTF-8 (C2 80 to C2 9F).
void line_add_host_text(ReportLine* line, const char* text);

// JSON strings, quotes included; every byte is escaped as JSON requires.
// A DOS text: '"' and '\' escaped with a backslash; control bytes 00h to 1Fh
// and 7Fh as \u00XX; 20h to 7Eh as they are; 80h to FEh as the code page 437
// character in UTF-8 (82h: U+00E9), FFh as U+00A0 (no-break space), so that
// the bytes can be got back one to one.
void line_add_json_dos(ReportLine* line, const char* bytes, size_t count);
// A host text: valid UTF-8 as it is (but '"', '\' and control characters
// escaped as above, the C1 controls U+0080 to U+009F as \u00XX too); each
// byte of a sequence that is not valid UTF-8 as the character of the same
// number (\u0080 to \u00FF, as Latin-1 would read it; below A0h escaped).
void line_add_json_host(ReportLine* line, const char* text);

// Writes the line and a line end, then empties it for the next line.
void line_end(ReportLine* line);
