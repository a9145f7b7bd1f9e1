/*
 * Reads and writes whole files through POSIX descriptors and keeps the settings as scrambled
 * lines. Loading goes from the file's bytes through UnscrambleText and SplitSettingsText into a
 * TSettingsIni; saving takes the reverse path. SaveSettingsFile replaces the file by way of a
 * temporary one and turns to WriteInPlace where the folder takes no new entry. The general helpers
 * report failure as false, while saving settings throws InOutError.
 */
#include "losmark/core/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "losmark/core/errors.h"

namespace losmark {

namespace {

// write may take only part of the text, so the remainder is offered again until nothing is left.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Closes the descriptor on every path out.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return fd_; }
    bool Close() {
        const bool ok = fd_ < 0 || ::close(fd_) == 0;
        // Cleared even when close fails, so the destructor does not close a number that may by
        // then belong to another file.
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

}  // namespace

std::filesystem::path SettingsFilePath(const std::filesystem::path& programFolder) {
    return programFolder / SettingsFileName;
}

std::string ScrambleText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ SettingsScrambleByte);
    return out;
}

// XOR with the same byte twice restores the original, so scrambling is its own inverse.
std::string UnscrambleText(std::string_view text) { return ScrambleText(text); }

bool LoadFileToString(const std::filesystem::path& path, std::string& text) {
    text.clear();
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Drops what was read so far, so a failed read never leaves a partial text.
            text.clear();
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return !text.empty();
}

bool CreateOrEmptyFile(const std::filesystem::path& path) {
    // The mode counts only for a new file; an existing one is emptied and keeps its permissions.
    TFileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return fd.Get() >= 0 && fd.Close();
}

bool SaveStringToFile(const std::filesystem::path& path, std::string_view text, bool create) {
    if (create && !CreateOrEmptyFile(path)) return false;
    TFileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    // An empty text returns false, yet with create set the file has already been emptied.
    if (fd.Get() < 0 || text.empty()) return false;
    return WriteAll(fd.Get(), text) && fd.Close();
}

void LoadSettingsFile(const std::filesystem::path& programFolder, TSettingsIni& ini) {
    std::string text;
    // The result can be ignored: text is empty whenever this returns false, and ini then starts
    // from an empty text.
    LoadFileToString(SettingsFilePath(programFolder), text);
    ini.SetStrings(SplitSettingsText(UnscrambleText(text)));
}

namespace {

// Where the settings really lie: a settings file that is a symbolic link keeps it, and
// its target is replaced next to itself.
std::filesystem::path ResolvedTarget(const std::filesystem::path& path) {
    // The error_code overloads do not report file system errors by throwing; if the look-up fails,
    // the path is used as given.
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target;
}

// The folder refuses new entries (a shared installation), the file itself may allow it.
bool FolderRefuses(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// Empties the file before writing, so an interruption can leave it short. SaveSettingsFile comes
// here only after the folder has refused.
void WriteInPlace(const std::filesystem::path& path, std::string_view text) {
    TFileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.Get() < 0 || !WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0 || !fd.Close())
        throw InOutError(errno);
}

}  // namespace

void SaveSettingsFile(const TSettingsIni& ini, const std::filesystem::path& programFolder) {
    const std::filesystem::path path = SettingsFilePath(programFolder);
    const std::string text = ScrambleText(JoinSettingsLines(ini.GetStrings()));

    if (text.empty()) {
        // Nothing to remember: no file at all, or an empty one where it cannot be removed.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
        if (!FolderRefuses(errno)) throw InOutError(errno);
        WriteInPlace(path, text);
        return;
    }

    const std::filesystem::path target = ResolvedTarget(path);
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkstemp puts the unique name into tempName, which the later calls use.
    std::string tempName = (target.parent_path() / ".losmark.ini.XXXXXX").string();
    TFileDescriptor fd(::mkstemp(tempName.data()));
    if (fd.Get() < 0) {
        if (!FolderRefuses(errno)) throw InOutError(errno);
        WriteInPlace(target, text);
        return;
    }
    const auto fail = [&tempName] {
        // Saved first, as unlink may change errno.
        const int code = errno;
        ::unlink(tempName.c_str());
        throw InOutError(code);
    };
    // The data must be on disk before the rename, or a crash could leave the settings name on an
    // incomplete file. close is checked too, since a write error may only show there.
    if (::fchmod(fd.Get(), 0600) != 0 || !WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0 || !fd.Close())
        fail();
    // rename swaps the file in one step, so a reader finds either the old settings or the new
    // ones.
    if (::rename(tempName.c_str(), target.c_str()) != 0) fail();
}

}  // namespace losmark
