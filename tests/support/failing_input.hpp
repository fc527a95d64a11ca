// Input that fails part way: a pipe that holds a text and then, instead of
// ending, gives a read error.  Its read end is non-blocking and its write
// end stays open, so once the text has been read the next read fails with
// EAGAIN ("Resource temporarily unavailable"): a real read error of the
// system, at a known point of the stream, with no waiting.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace qv::testing_support {

// The read end of a pipe that holds text and then fails; -1 when no pipe
// could be made.  The write end is left open for the life of the process.
inline int failing_pipe(const std::string& text) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  // The texts are small: the whole of one fits in the pipe's buffer.
  if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
  const int flags = ::fcntl(fds[0], F_GETFL);
  if (flags < 0 || ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  return fds[0];
}

// Makes standard input such a pipe (for a death test's child, whose
// standard input nothing else reads); false when it could not be made.
inline bool stdin_fails_after(const std::string& text) {
  const int fd = failing_pipe(text);
  return fd >= 0 && ::dup2(fd, 0) == 0;
}

}  // namespace qv::testing_support
