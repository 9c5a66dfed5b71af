#include "output_file.h"
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace picturetext {

namespace {

// The signals that end a process from outside and leave it no chance to
// tidy up unless it catches them.
constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP};
// As the kernel refuses longer symlink chains.
constexpr int maxSymlinks = 40;

// The temporary file to remove if a signal ends the process, recorded and
// cleared with those signals blocked so the handler never sees half a name.
char temporaryPath[PATH_MAX];
volatile sig_atomic_t temporaryExists = 0;

extern "C" void removeTemporaryAndDie(int signal)
{
    if (temporaryExists != 0) {
        unlink(temporaryPath);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    // Blocked while the handler runs; delivered, now fatal, on return.
    raise(signal);
}

class FatalSignalsBlocked {
public:
    FatalSignalsBlocked()
    {
        sigset_t fatal;
        sigemptyset(&fatal);
        for (const int signal : fatalSignals) {
            sigaddset(&fatal, signal);
        }
        sigprocmask(SIG_BLOCK, &fatal, &previous);
    }
    ~FatalSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    FatalSignalsBlocked(const FatalSignalsBlocked&) = delete;
    FatalSignalsBlocked& operator=(const FatalSignalsBlocked&) = delete;

private:
    sigset_t previous{};
};

void catchFatalSignals()
{
    static bool caught = false;
    if (caught) {
        return;
    }
    caught = true;
    for (const int signal : fatalSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // A signal the caller's parent chose to ignore stays ignored.
        if (current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction handler {};
        handler.sa_handler = removeTemporaryAndDie;
        sigemptyset(&handler.sa_mask);
        sigaction(signal, &handler, nullptr);
    }
}

std::string failure(const std::string& what, const std::string& path, int error)
{
    return what + " " + quotedName(path) + ": " + std::strerror(error);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name `path` finally stands for once every symlink at its end is
// followed; a dangling link gives the missing name it points to.
std::string followSymlinks(std::string path, std::string& fault)
{
    for (int links = 0;; ++links) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        if (links == maxSymlinks) {
            fault = failure("cannot write", path, ELOOP);
            return path;
        }
        std::string target(size_t(status.st_size) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            fault = failure("cannot read the symlink", path, errno);
            return path;
        }
        target.resize(size_t(length));
        // A relative target is relative to the link's folder.
        const size_t slash = path.rfind('/');
        if (target.front() == '/' || slash == std::string::npos) {
            path = target;
        } else {
            path.resize(slash + 1);
            path += target;
        }
    }
}

int writeAll(int fd, std::string_view bytes)
{
    for (size_t written = 0; written < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count >= 0) {
            written += size_t(count);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// For what cannot be replaced by a file: a device, a FIFO. No O_CREAT, so a
// name that vanished meanwhile is a fault rather than a new file.
std::string writeInPlace(const std::string& path, std::string_view bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return failure("cannot open", path, errno);
    }
    int error = writeAll(fd, bytes);
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error == 0 ? std::string() : failure("cannot write", path, error);
}

// `existing` is the regular file being replaced, or null for a new file.
std::string replace(const std::string& path, const struct stat* existing, std::string_view bytes)
{
    const std::string folder = folderOf(path);
    const std::string pattern = folder + "/.picturetext-XXXXXX";
    if (pattern.size() >= sizeof temporaryPath) {
        return failure("cannot create temporary file in", folder, ENAMETOOLONG);
    }
    catchFatalSignals();
    int fd = -1;
    {
        const FatalSignalsBlocked blocked;
        std::memcpy(temporaryPath, pattern.c_str(), pattern.size() + 1);
        fd = mkstemp(temporaryPath);
        temporaryExists = fd >= 0;
    }
    if (fd < 0) {
        return failure("cannot create temporary file in", folder, errno);
    }
    int error = 0;
    if (existing != nullptr) {
        // The owner only changes for root, or the group for a member of it;
        // otherwise the file becomes the writer's, as any new file would.
        [[maybe_unused]] const int ignored = fchown(fd, existing->st_uid, existing->st_gid);
        error = fchmod(fd, existing->st_mode & 07777) == 0 ? 0 : errno;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    }
    if (error == 0) {
        error = writeAll(fd, bytes);
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(temporaryPath, path.c_str()) != 0) {
        error = errno;
    }
    const FatalSignalsBlocked blocked;
    if (error != 0) {
        unlink(temporaryPath);
    }
    temporaryExists = 0;
    return error == 0 ? std::string() : failure("cannot write", path, error);
}

} // namespace

std::string writeOutputFile(const std::string& path, std::string_view bytes)
{
    if (path == "-") {
        return writeStandardOutput(bytes);
    }
    std::string fault;
    const std::string target = followSymlinks(path, fault);
    if (!fault.empty()) {
        return fault;
    }
    struct stat status {};
    if (stat(target.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return failure("cannot write", target, errno);
        }
        return replace(target, nullptr, bytes);
    }
    if (S_ISREG(status.st_mode)) {
        return replace(target, &status, bytes);
    }
    return writeInPlace(target, bytes);
}

std::string writeStandardOutput(std::string_view bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        return std::string("cannot write to standard output: ") + std::strerror(errno);
    }
    return {};
}

} // namespace picturetext
