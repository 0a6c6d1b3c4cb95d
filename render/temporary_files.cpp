#include "render/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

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

}  // namespace

void removeTemporaryFilesOnSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeAndRaise;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int s : kSignals) sigaction(s, &action, nullptr);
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

}  // namespace refhost
