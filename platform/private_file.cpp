/*
 * Creates a new owner-only file and hands it back as a buffered binary stream.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <unistd.h>

std::FILE* CreatePrivateFile(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}
