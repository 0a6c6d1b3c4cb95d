#include "render/images/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <sstream>

#include "render/images/frame_paths.h"

namespace refhost {

namespace {

// A registered file, in a list that a signal handler may walk on any thread: a node is
// published complete by the store of the list's head, forgotten by its flag, and freed only
// by releaseTemporaryFiles, with no other thread left and the signals blocked.
struct Node {
    Node* next;
    std::atomic<bool> live;
    char path[1];
};

std::atomic<Node*> head{nullptr};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeAndRaise(int signal) {
    for (Node* n = head.load(std::memory_order_acquire); n; n = n->next) {
        if (n->live.load(std::memory_order_acquire)) unlink(n->path);
    }
    // Ends the program as the signal would have without the handler.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// The frame file that WritingFile marks, for the exit handler.
std::string writing;
bool writingMarked = false;

extern "C" void removeAtExit() {
    bool removed = false;
    for (Node* n = head.load(std::memory_order_acquire); n; n = n->next) {
        if (n->live.load(std::memory_order_acquire)) removed = unlink(n->path) == 0 || removed;
    }
    if (writingMarked) {
        std::fprintf(stderr,
                     "kivo_render: error: cannot write \"%s\": the image library ended the "
                     "program while writing it%s\n",
                     writing.c_str(), removed ? "; its temporary file is removed" : "");
    }
}

// When the process with id pid started, in seconds since the epoch; -1 when unknown. Its
// start in clock ticks after boot is the 22nd field of /proc/PID/stat, counted after the
// name in parentheses (which may hold spaces).
double processStart(long pid) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(statFile, line)) return -1.0;
    const std::size_t name = line.rfind(')');
    if (name == std::string::npos) return -1.0;
    std::istringstream fields(line.substr(name + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    if (!fields) return -1.0;
    std::ifstream system("/proc/stat");
    double boot = -1.0;
    for (std::string key; system >> key;) {
        if (key == "btime") {
            system >> boot;
            break;
        }
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    if (boot < 0 || ticks <= 0) return -1.0;
    return boot + std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks);
}

// Boot time is given in whole seconds and the clock may have been set since: a process
// counts as started after a file only when it started this much later still.
constexpr double kStartSlack = 2.0;

// Whether a process on this machine may have written a file last changed at changed: one
// with id pid runs, and it started before that change.
bool mayHaveWritten(long pid, double changed) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    const double start = processStart(pid);
    return start < 0 || start <= changed + kStartSlack;
}

// Removes name when it is a stale file of process pid, holding its lock meanwhile.
void removeIfStale(const std::string& name, long pid) {
    const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        !mayHaveWritten(pid, static_cast<double>(opened.st_mtim.tv_sec) +
                                 1e-9 * static_cast<double>(opened.st_mtim.tv_nsec)) &&
        lstat(name.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev) {
        unlink(name.c_str());
    }
    close(fd);
}

}  // namespace

void removeTemporaryFilesOnSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeAndRaise;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int s : kSignals) sigaction(s, &action, nullptr);
    std::atexit(removeAtExit);
}

void addTemporaryFile(const std::string& path) {
    void* memory = std::malloc(sizeof(Node) + path.size());
    if (!memory) throw std::bad_alloc();
    Node* node = new (memory) Node{head.load(std::memory_order_relaxed), {true}, {'\0'}};
    std::memcpy(node->path, path.c_str(), path.size() + 1);
    head.store(node, std::memory_order_release);
}

void forgetTemporaryFile(const std::string& path) {
    for (Node* n = head.load(std::memory_order_relaxed); n; n = n->next) {
        if (path == n->path) n->live.store(false, std::memory_order_release);
    }
}

void releaseTemporaryFiles() {
    sigset_t set, saved;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &saved);
    Node* n = head.exchange(nullptr, std::memory_order_acq_rel);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    while (n) {
        Node* next = n->next;
        n->~Node();
        std::free(n);
        n = next;
    }
}

WritingFile::WritingFile(const std::string& path) {
    writing = path;
    writingMarked = true;
}

WritingFile::~WritingFile() { writingMarked = false; }

void removeStaleTemporaryFiles(const std::vector<std::string>& framePaths) {
    // The frames' file names by folder.
    std::map<std::string, std::set<std::string>> folders;
    for (const std::string& path : framePaths) {
        const std::filesystem::path p(path);
        folders[p.parent_path().string()].insert(p.filename().string());
    }
    for (const auto& [folder, names] : folders) {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error);
             !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
            std::string frame;
            long pid = 0;
            if (parseTemporaryName(entry->path().filename().string(), &frame, &pid) &&
                names.count(frame) != 0) {
                removeIfStale(entry->path().string(), pid);
            }
        }
    }
}

}  // namespace refhost
