#pragma once
// A copy of a file put into the store: written where no listing sees it and
// given its entry name only once whole, so that an end of the program in the
// middle of it never leaves a cut copy that passes for an entry.
#include <sys/stat.h>

#include <functional>
#include <string>

namespace pel {

// Copies the regular file open as `from` (its status `before`, taken when it
// was opened) into the folder open as `folder` and names the copy `name`,
// never over anything. The copy is written to a file without a name
// (O_TMPFILE) or, where the file system cannot make one, to a private name
// of the folder (fileact/private_name.h); it keeps the file's times, and is
// named only once it holds as many bytes as the file and is synced, the
// folder synced after. `piece_written` is called after each piece. A file
// changed while it was copied is not stored. Throws a system error naming
// the place that failed: `shown` (the file as the person knows it) where the
// file cannot be read, `place` (the folder as the person knows it) where the
// copy cannot be made or written (a full disk, a refusal), `place`/`name`
// where it cannot be named. Nothing is left at `name` then, and nothing of
// the copy either, unless the process ends in the middle. Returns the status
// of the named copy.
struct stat copy_whole_into(int from, const struct stat& before, int folder, const std::string& name,
                            const std::string& shown, const std::string& place,
                            const std::function<void()>& piece_written);

// Copies the regular file open as `from`, from its start, to the file open
// as `to`, a piece at a time, calling `piece_written` after each; returns
// the bytes written. A read that fails names `shown`, a write `place` (a
// system error).
off_t copy_pieces(int from, int to, const std::string& shown, const std::string& place,
                  const std::function<void()>& piece_written);

// Whether two open regular files hold the same bytes, read a piece at a
// time.
bool same_bytes(int a, int b);

// For tests: whether copies are written to unnamed files where the file
// system can make them (the default), or always to a private name.
void use_unnamed_copies(bool use);

} // namespace pel
