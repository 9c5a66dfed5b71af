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
constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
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

// Also lets a write past the file size limit fail with EFBIG, to be
// reported, rather than kill the process.
void catchFatalSignals()
{
    static bool caught = false;
    if (caught) {
        return;
    }
    caught = true;
    signal(SIGXFSZ, SIG_IGN);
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

// The descriptor that a name such as /dev/stdout, /dev/fd/3 or
// /proc/self/fd/3 stands for, or -1. Writing to it, rather than opening the
// name again, keeps how the shell opened it: `-o /dev/stdout >> log`
// appends, and a pipe behind it is no file to replace.
int descriptorNamed(const std::string& path)
{
    constexpr std::string_view standard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int fd = 0; fd < 3; ++fd) {
        if (path == standard[fd]) {
            return fd;
        }
    }
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string_view folder :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
          std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
        if (path.starts_with(folder) && path.size() > folder.size() &&
            path.size() - folder.size() < 10 &&
            path.find_first_not_of("0123456789", folder.size()) == std::string::npos) {
            return std::stoi(path.substr(folder.size()));
        }
    }
    return -1;
}

// The name `path` finally stands for once every symlink at its end is
// followed; a dangling link gives the missing name it points to. Stops at
// a name that stands for a descriptor, and sets `fd` to it.
std::string followSymlinks(std::string path, int& fd, std::string& fault)
{
    for (int links = 0;; ++links) {
        fd = descriptorNamed(path);
        if (fd >= 0) {
            return path;
        }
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

std::string writeToDescriptor(const std::string& path, int fd, std::string_view bytes)
{
    const int error = fcntl(fd, F_GETFD) < 0 ? EBADF : writeAll(fd, bytes);
    return error == 0 ? std::string() : failure("cannot write", path, error);
}

// For what cannot be replaced by a file: a device, a FIFO, and a file whose
// owner the writer could not keep. No O_CREAT, so a name that vanished
// meanwhile is a fault rather than a new file.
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
        // The usual reason, a folder missing from the path, said as such.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return "cannot write " + quotedName(path) + ": the folder " + quotedName(folder) +
                   (error == ENOENT ? " does not exist" : " is not a folder");
        }
        return failure("cannot create temporary file in", folder, error);
    }
    int error = 0;
    if (existing != nullptr) {
        // Only root may give a file away, and a member of a group give it to
        // the group. A file that would change hands by being replaced (one
        // of another's in a folder anyone may write) is written in place, as
        // the shell would.
        if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            const FatalSignalsBlocked blocked;
            close(fd);
            unlink(temporaryPath);
            temporaryExists = 0;
            return writeInPlace(path, bytes);
        }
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
    catchFatalSignals();
    std::string fault;
    int fd = -1;
    const std::string target = followSymlinks(path, fd, fault);
    if (!fault.empty()) {
        return fault;
    }
    if (fd >= 0) {
        return writeToDescriptor(path, fd, bytes);
    }
    struct stat status {};
    if (stat(target.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return failure("cannot write", target, errno);
        }
        return replace(target, nullptr, bytes);
    }
    if (!S_ISREG(status.st_mode)) {
        return writeInPlace(target, bytes);
    }
    // What the writer could not overwrite with `>`, it may not replace.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return failure("cannot write", target, errno);
    }
    return replace(target, &status, bytes);
}

std::string writeStandardOutput(std::string_view bytes)
{
    catchFatalSignals();
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        return std::string("cannot write to standard output: ") + std::strerror(errno);
    }
    return {};
}

} // namespace picturetext
