// Every core kept busy while it lives, as a loaded machine is: for the tests
// and benchmarks whose figures must hold on a busy machine.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace test {

class BusyMachine {
public:
    BusyMachine() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            spinners_.emplace_back([this] {
                volatile uint64_t n = 0;
                while (!stop_) n = n + 1;
            });
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;
    ~BusyMachine() {
        stop_ = true;
        for (auto& t : spinners_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

}  // namespace test
