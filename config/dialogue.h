// The configuration dialogue: eight questions on the console, their answers
// applied to every menu and to the resident configuration block, and the save.
//
// Prompts go to standard output without a line end; each answer is one line
// of standard input. Everything the dialogue writes goes through
// console_print and every wait for input through read_console_answer, so that
// the mirrored screen and the dialogue never interleave on the terminal.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int COLOR_ANSWER_SIZE = 30;   // color and save answers: at most 29 characters
constexpr int OPTION_ANSWER_SIZE = 10;  // damping and yes/no answers: at most 9 characters
constexpr int COLOR_QUESTIONS = 4;
constexpr int OPTION_QUESTIONS = 4;

// The eight answers of one run, each a NUL-terminated line without its line
// end; an empty text is an empty answer, which changes nothing.
struct Answers {
  char colors[COLOR_QUESTIONS][COLOR_ANSWER_SIZE];     // background, selection, hot key, description
  char options[OPTION_QUESTIONS][OPTION_ANSWER_SIZE];  // up/down, left/right, mouse outside, keep pick
};

// Reads one line of in into buffer (size bytes) as an answer: the line end
// is not stored, carriage returns are dropped wherever they stand, and the
// characters that do not fit are read and dropped, so exactly one line is
// consumed. At the end of input the answer is empty. Returns the number of
// characters stored.
int read_answer(FILE* in, char* buffer, int size);

// The number rule of color and damping answers: leading white space, an
// optional sign, decimal digits up to the first other character, summed in
// 16-bit two's complement; no digits give 0. Returns the low 8 bits.
uint8_t answer_number(const char* answer);

// The yes/no rule: true when the first character is 'Y' or 'y'.
bool answer_is_yes(const char* answer);

// Writes formatted text to standard output, bringing the mirrored screen up
// to date first.
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes standard output, brings the screen up to date and reads one answer
// from standard input (see read_answer).
int read_console_answer(char* buffer, int size);

// Asks the eight questions in their order and reads every answer; nothing is
// applied yet, so each prompt shows the value loaded from the menu file.
void ask_questions(Answers* answers);

// Applies the answers: each non-empty color answer to that field of every
// menu of menu_table, each non-empty option answer to resident_config.
void apply_answers(const Answers* answers);

// Asks "Save the new menu file (y/n)? "; returns true when the answer is yes.
bool ask_save();

// Saves the menu file of run_files ("Saved."; a failure ends the run
// through fatal), then patches resident_config into the resident program of
// run_files ("Configured." or the error line): the files resolved at the
// load and no other. The resident program is never the menu file itself,
// and must still be the file that was found when it is opened; either
// refusal, and another program's lock held too long, is told on standard
// error after the error line. Returns 0, or -1 when the file was not found
// or the patch failed, with the reason noted (note_reason) for the line on
// standard error.
int save_and_configure();

// resident_program_path as messages on standard error name it: without the
// carriage return that a header line with DOS line ends keeps, which is not
// part of the name. Valid until the next call.
const char* resident_path_shown();
