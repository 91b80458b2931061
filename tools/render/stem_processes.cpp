/*
 * Forks one child per take and follows them through an array of reports in memory that parent and
 * children share. A child writes its frame count, message and status there, and the parent sums
 * the counts while the children run. poll() and waitAll() pass each wait status to collect(),
 * which marks the child ended and settles its status. firstFailure() looks only at children marked
 * ended, so its answer is complete only after the waiting is done.
 */
#include "tools/render/stem_processes.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

namespace render {

StemProcesses::~StemProcesses() {
    stopAll();
    waitAll();
    // Unmapped last, because waitAll() still writes to the reports through collect().
    if (reports_) ::munmap(reports_, mapped_);
}

bool StemProcesses::start(std::size_t count, const Work& work, std::string* error) {
    mapped_ = count * sizeof(Report);
    void* shared = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        *error = std::string("cannot share memory with the stems' processes: ") + std::strerror(errno);
        return false;
    }
    reports_ = static_cast<Report*>(shared);
    // The mapping is raw memory, so each Report is constructed in place, and before the first
    // fork, so that no child's progress is reset.
    for (std::size_t i = 0; i < count; ++i) new (&reports_[i]) Report;
    // What stdio holds would otherwise be written again by every child.
    std::fflush(nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            *error = std::string("cannot start a process for the stems: ") + std::strerror(errno);
            stopAll();
            waitAll();
            return false;
        }
        if (pid == 0) {
            // The child renders its stem and ends without the parent's exit
            // handlers, which belong to the parent's files.
            const int status = work(i, reports_[i]);
            reports_[i].status = status;
            std::fflush(nullptr);
            ::_exit(status);
        }
        // Pushed in the order of the takes, so a child's index is also that of its report.
        children_.push_back({pid, false});
    }
    return true;
}

uint64_t StemProcesses::framesDone() const {
    uint64_t done = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) done += reports_[i].framesDone.load(std::memory_order_relaxed);
    return done;
}

// A child that ended otherwise than by its own exit (a signal, a fault)
// leaves no message of its own.
void StemProcesses::collect(std::size_t take, int waitStatus) {
    children_[take].ended = true;
    Report& r = reports_[take];
    if (WIFEXITED(waitStatus)) {
        r.status = WEXITSTATUS(waitStatus);
        if (r.status != 0 && r.message[0] == 0) std::snprintf(r.message, sizeof r.message, "a stem's render failed");
    } else {
        // As shells count it: SIGTERM, 15, gives 143. It cannot be 0, so firstFailure() finds the
        // take.
        r.status = 128 + WTERMSIG(waitStatus);
        if (r.message[0] == 0)
            std::snprintf(r.message, sizeof r.message, "a stem's render ended by signal %d", WTERMSIG(waitStatus));
    }
}

bool StemProcesses::poll() {
    bool all = true;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // A child already collected has given up its pid and must not be waited for again.
        if (children_[i].ended) continue;
        int status = 0;
        const pid_t got = ::waitpid(children_[i].pid, &status, WNOHANG);
        if (got == children_[i].pid)
            collect(i, status);
        else
            all = false;
    }
    return all;
}

void StemProcesses::stopAll() {
    for (const Child& c : children_)
        if (!c.ended) ::kill(c.pid, SIGTERM);
}

void StemProcesses::waitAll() {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].ended) continue;
        int status = 0;
        pid_t got;
        // A signal handled by the parent can interrupt the wait. Without the retry the child would
        // be marked ended while it still runs.
        do got = ::waitpid(children_[i].pid, &status, 0);
        while (got < 0 && errno == EINTR);
        if (got == children_[i].pid) collect(i, status);
        else children_[i].ended = true;
    }
}

const StemProcesses::Report* StemProcesses::firstFailure(std::size_t* take) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].ended && reports_[i].status != 0) {
            *take = i;
            return &reports_[i];
        }
    return nullptr;
}

}  // namespace render
