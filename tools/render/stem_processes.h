// --stems on every core: each stem rendered by a child process of its own
// while this process renders the whole mix. The system's data is global, one
// playback to a process, so a process is the unit that plays a song in
// parallel; the children are forked before this process starts any thread.
// Each child says how far it has come and, should it fail, why, in memory
// shared with this process, which tells the progress and the one error.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace render {

class StemProcesses {
public:
    struct Report {
        std::atomic<uint64_t> framesDone{0};
        int status = 0;  // the child's exit status, 0 when it finished its file
        char message[480] = {};
    };
    // A child's work: its take's render, whose exit status ends the child.
    using Work = std::function<int(std::size_t take, Report& report)>;

    StemProcesses() = default;
    StemProcesses(const StemProcesses&) = delete;
    StemProcesses& operator=(const StemProcesses&) = delete;
    ~StemProcesses();

    // Starts a child for each of `count` takes; false (with the reason)
    // when one cannot be, after ending the ones started.
    bool start(std::size_t count, const Work& work, std::string* error);
    std::size_t count() const { return children_.size(); }
    // The frames the children have rendered so far, together.
    uint64_t framesDone() const;
    // Collects the children that have ended; true when all have.
    bool poll();
    // Asks every child still running to stop (SIGTERM: each removes its
    // unfinished file).
    void stopAll();
    // Waits for every child.
    void waitAll();
    // The first take, in order, whose child failed, and its report; nullptr
    // when none did.
    const Report* firstFailure(std::size_t* take) const;
    bool finished(std::size_t take) const { return children_[take].ended && reports_[take].status == 0; }

private:
    struct Child {
        pid_t pid = -1;
        bool ended = false;
    };
    void collect(std::size_t take, int waitStatus);

    Report* reports_ = nullptr;  // shared with the children
    std::size_t mapped_ = 0;
    std::vector<Child> children_;
};

}  // namespace render
