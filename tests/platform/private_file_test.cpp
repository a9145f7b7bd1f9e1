/*
 * Checks that CreatePrivateFile gives a new file mode 0600 even under a zero umask, and that a
 * second call on the same path returns null with errno EEXIST.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "platform/private_file.h"
#include "support/temp_disks.h"

namespace {

TEST(PrivateFile, IsOwnerOnlyFromItsCreationAndNeverReusesAFile) {
  dvtest::TempDir dir;
  const std::string path = (dir / "secret.tmp").string();
  mode_t old = ::umask(0);  // a permissive umask must not widen the mode
  std::FILE* f = CreatePrivateFile(path.c_str());
  ::umask(old);
  ASSERT_NE(f, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::fclose(f);
  // Cleared so that a stale EEXIST cannot pass the check below.
  errno = 0;
  EXPECT_EQ(CreatePrivateFile(path.c_str()), nullptr);
  EXPECT_EQ(errno, EEXIST);
}

}  // namespace
