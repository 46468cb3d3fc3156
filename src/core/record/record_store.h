// The user's record of starts: a private folder of JSON lines, appended by
// every run of the program (and by the observer of what it opened), read by
// vornhale-setup and by a launch that waits for another.
#pragma once

#include <cstddef>
#include <string>

namespace posix {

// The file and the one older file it is rotated into.
constexpr char kRecordFile[] = "starts.jsonl";
constexpr char kOlderRecordFile[] = "starts.jsonl.1";
// The file is rotated once it has grown to this size.
constexpr std::size_t kRotateAt = 1024 * 1024;
// A line (its newline included) is at most this long, so that one write()
// appends it whole and lines of runs at the same moment never interleave.
constexpr std::size_t kMaxLine = 4096;

// $XDG_STATE_HOME/vornhale, or ~/.local/state/vornhale when XDG_STATE_HOME
// is unset or not an absolute path; "" when neither can be known.
std::string RecordFolder();

// Makes folder (and its missing parents) 0700 when it is missing, makes it
// private when others may read it, and refuses one that is not the user's:
// "" when it is ready, else why not.
std::string PrepareRecordFolder(const std::string& folder);

// Appends line (one JSON object without its newline, shorter than kMaxLine)
// to the record in folder with one write, making the folder (0700) and the
// file (0600) when they are missing and rotating the file when it is full.
// "" when it was written, else why not, in words.
std::string AppendRecord(const std::string& folder, const std::string& line);

}  // namespace posix
