// MS-DOS file conventions on the host. Text mode: reading drops CR and takes Ctrl-Z
// (1Ah) as the end of the file; writing turns LF into CR LF. Names: a backslash is a
// directory separator, and when the exact name does not exist an existing file whose
// name differs only in letter case is used (files copied from DOS disks are upper
// case). No exceptions: functions return nullptr, -1 or false on failure.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct stat;

// The host path for a DOS-style name: backslashes become '/' (a 5Ch that ends a
// Shift-JIS two-byte character is part of it, not a separator), and each component
// that does not exist as written is matched case-insensitively against the
// directory's entries. Of several matches: the name all in upper case, else all in
// lower case, else the first in byte order. When nothing matches, the name as
// converted is returned (so that creating it works). A drive prefix such as "A:" is
// an ordinary component: a directory of that name. A directory is read once into an
// index by folded name (ASCII letters only) and read again when it has changed, so a
// list of names in another case costs one read of the folder, not one per name.
std::string dos_resolve(const char* dos_name);

// The programs' rule for a name given without its extension: a name of `length` bytes
// has one when its fourth byte from the end is a full stop ("A.EXP", "x.b.cfg"; not
// "a.b" or "ptn"). Names without one get the program's own (".ptn", ".cfg", ".exp").
bool dos_has_extension(const char* name, size_t length);

struct dos_file;

// Opens for reading in text mode; nullptr if it cannot be opened. *found, when
// given, receives the host path that was opened (the name as written, or the file
// that differs from it only in letter case).
dos_file* dos_open_read(const char* dos_name, std::string* found = nullptr);
// As dos_open_read, for a file read to its end (a results file): only a regular file
// opens. A device, a FIFO or a socket is refused at once, with errno kDosNotAFile,
// rather than waited on for a writer or read without end.
dos_file* dos_open_read_file(const char* dos_name, std::string* found = nullptr);
constexpr int kDosNotAFile = ENODEV;
// Why an open or a read failed, for a message: strerror's text, or "Not a regular
// file" for kDosNotAFile.
const char* dos_error_text(int error);
// Creates (replaces) a file for writing in text mode. nullptr on failure.
dos_file* dos_create(const char* dos_name);
void dos_close(dos_file* f);

// Reading, text mode. dos_getc returns the next byte (0..255) or EOF.
int dos_getc(dos_file* f);
// Reads a line as fgets does with a buffer of `capacity` bytes: at most capacity - 1
// bytes, up to and including a LF; NUL-terminated. Returns the number of bytes
// stored, 0 at the end of the file.
size_t dos_gets(dos_file* f, char* buffer, size_t capacity);
// The line ends read so far: LF (CR LF among them), and CR alone, a run of CRs that
// no LF follows (the line end of an old Mac editor). Reading drops every CR, so lines
// that end in CR alone run together: a reader that knows the file should have lines
// tells the user with dos_line_end_problem.
struct dos_line_ends {
  long lf;
  long cr_lf;
  long cr_alone;
};
dos_line_ends dos_line_ends_read(const dos_file* f);
// What is wrong with such line ends, for a message about the file ("its 74 line ends
// are all CR alone, ..."); empty when no CR stands alone.
std::string dos_line_end_problem(const dos_line_ends& ends);
// True once a read of the file failed (an input error, not its end): what was read
// is not all the file holds. Reads then give EOF as at the end.
bool dos_read_failed(dos_file* f);

// Writing, text mode: every LF goes out as CR LF. Returns false on a write error.
bool dos_write(dos_file* f, const char* bytes, size_t n);
// Hands what was written to the system (flush, no fsync): it is then in the file
// whatever becomes of the program. False on an error, also one of a dos_write since.
bool dos_flush(dos_file* f);
// Puts what was written on the disk (flush, then fsync). False on an error, also one
// of a dos_write since the last commit (a full disk); then what had not reached the
// disk whole is dropped and the file is cut back to its length at the last commit
// that succeeded, so that a file committed line by line never ends in part of a line.
bool dos_commit(dos_file* f);

// How the files dos_create makes reach the disk: each hook gets the file's stream.
// The default: dos_flush hands the bytes to the system (fflush), dos_commit puts them
// on the disk (fflush and fsync; after a failure the file is cut back to its last
// commit), dos_close closes. A program may choose another way for files it can make
// again (a simulated study writes each file once, at its close): its hooks do the work,
// and the DOS layer keeps the text mode and counts the closes that failed.
struct dos_disk {
  void (*created)(FILE* fp);  // the file was just made (nothing written yet)
  bool (*flush)(FILE* fp);    // false on an error, also one of a dos_write since
  bool (*commit)(FILE* fp);   // false on an error, also one of a dos_write since
  bool (*close)(FILE* fp);    // closes fp; false when the file could not be written whole
  bool in_memory = false;     // the files are in memory: see dos_memory_disk
};
// `disk` for every file made from now on (it must outlive them); nullptr: the default.
// Returns the disk chosen before.
const dos_disk* dos_set_disk(const dos_disk* disk);
// The closes of files made with a chosen disk that could not write their file whole.
int dos_close_failures();

// Files in memory, for a program that reads back what it wrote and wants nothing of it
// on the host's file system (a simulation analysed as it runs). While this disk is
// chosen, the names of files are those of the files in memory: dos_create makes one
// (in place of one of the name), dos_backup moves one aside among them, dos_stat and
// dos_remove see and remove one, and nothing of them touches the host's folders.
// dos_open_read and dos_open_read_file read a file in memory of the name, else the
// host's file (a pattern file). A file holds the bytes a file on the disk would (the
// text mode's CR LF); one whose close fails is not kept. Not for threads at once.
extern const dos_disk dos_memory_disk;
// Hands the bytes of the closed file in memory `dos_name` to the caller and forgets
// the file. False when there is none (or it is still open).
bool dos_take_memory_file(const char* dos_name, std::string* bytes);
// Forgets every file in memory.
void dos_clear_memory_files();

// The file `dos_name` where files are made: in memory while dos_memory_disk is chosen
// (st_size, st_mode and an st_ino that tells a file from a later one of the name), else
// stat of dos_resolve's path. False, errno set, when there is none.
bool dos_stat(const char* dos_name, struct stat* st);
// Removes the file `dos_name` from where files are made (as dos_stat). False when it
// cannot.
bool dos_remove(const char* dos_name);

// Reads `n` bytes in memory as a file opened by dos_open_read: text mode, line ends
// counted, Ctrl-Z the end. REQUIRES: the bytes outlive the returned file.
dos_file* dos_open_bytes(const char* bytes, size_t n);

// Keeps an existing file from being replaced: renames it (the name as resolved) to
// the first free backup name NAME.1, NAME.2, ... Returns that number, 0 when no file
// of the name exists (nothing to do), -1 when the rename fails.
int16_t dos_backup(const char* dos_name);
