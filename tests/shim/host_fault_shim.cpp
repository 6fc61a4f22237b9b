// Preloaded (LD_PRELOAD) into the built karvelo-command by the tests, for the
// host failures no real file gives on demand: it fails one call of one kind
// on one file, as the environment's KARVELO_FAULT says,
//
//   CALL NTH ERRNO PART [on]
//
// CALL is one of pread, write, splice, sendfile, ftruncate, lseek, close,
// fstat; the NTH such call (and, with "on", every later one) made on a
// descriptor whose file's path holds PART fails with ERRNO, where 0 makes a
// read or a write move nothing. Every other call, and every call in a
// program of another name, goes to the C library as it is.
#include <dlfcn.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Fault {
    bool active = false;
    std::string call;
    int nth = 0;
    int errnum = 0;
    std::string part;
    bool onwards = false;
    int seen = 0;
};

std::string pathOf(const char* link) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link, buffer, sizeof buffer - 1);
    return length <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

Fault& fault() {
    static Fault parsed = [] {
        Fault wanted;
        const char* asked = std::getenv("KARVELO_FAULT");
        const std::string program = pathOf("/proc/self/exe");
        if (asked == nullptr || !program.ends_with("/karvelo-command")) return wanted;
        char call[32] = {};
        char part[PATH_MAX] = {};
        char on[8] = {};
        const int got = std::sscanf(asked, "%31s %d %d %4095s %7s", call, &wanted.nth,
                                    &wanted.errnum, part, on);
        if (got < 4) return wanted;
        wanted.active = true;
        wanted.call = call;
        wanted.part = part;
        wanted.onwards = got == 5 && std::strcmp(on, "on") == 0;
        return wanted;
    }();
    return parsed;
}

// Whether this call fails: the call is the one wanted, on the file wanted,
// and its turn has come.
bool failing(const char* call, int fd) {
    Fault& wanted = fault();
    if (!wanted.active || wanted.call != call) return false;
    const int saved = errno;
    const std::string path = pathOf(("/proc/self/fd/" + std::to_string(fd)).c_str());
    errno = saved;
    if (path.find(wanted.part) == std::string::npos) return false;
    ++wanted.seen;
    return wanted.seen == wanted.nth || (wanted.onwards && wanted.seen > wanted.nth);
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The failure: -1 with the error, or a count of 0 for error 0.
template <typename Result>
Result failed() {
    if (fault().errnum == 0) return 0;
    errno = fault().errnum;
    return -1;
}

}  // namespace

extern "C" {

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    if (failing("pread", fd)) return failed<ssize_t>();
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    return pread(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    if (failing("write", fd)) return failed<ssize_t>();
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, buffer, count);
}

ssize_t splice(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t count,
               unsigned int flags) {
    if (failing("splice", in) || failing("splice", out)) return failed<ssize_t>();
    static const auto real =
        next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned int)>("splice");
    return real(in, inOffset, out, outOffset, count, flags);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count) {
    if (failing("sendfile", in) || failing("sendfile", out)) return failed<ssize_t>();
    static const auto real = next<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
    return real(out, in, offset, count);
}

ssize_t sendfile64(int out, int in, off_t* offset, size_t count) {
    return sendfile(out, in, offset, count);
}

int ftruncate(int fd, off_t length) {
    if (failing("ftruncate", fd)) return failed<int>();
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    return real(fd, length);
}

int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

off_t lseek(int fd, off_t offset, int whence) {
    if (failing("lseek", fd)) return failed<off_t>();
    static const auto real = next<off_t (*)(int, off_t, int)>("lseek");
    return real(fd, offset, whence);
}

off_t lseek64(int fd, off_t offset, int whence) {
    return lseek(fd, offset, whence);
}

int close(int fd) {
    const bool fails = failing("close", fd);
    static const auto real = next<int (*)(int)>("close");
    // A refused close still releases the descriptor on Linux.
    const int result = real(fd);
    if (fails) return failed<int>();
    return result;
}

int fstat(int fd, struct stat* status) {
    if (failing("fstat", fd)) return failed<int>();
    static const auto real = next<int (*)(int, struct stat*)>("fstat");
    return real(fd, status);
}

int fstat64(int fd, struct stat64* status) {
    if (failing("fstat", fd)) return failed<int>();
    static const auto real = next<int (*)(int, struct stat64*)>("fstat64");
    return real(fd, status);
}

}  // extern "C"
