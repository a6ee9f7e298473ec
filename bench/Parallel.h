#pragma once
// Rows of a picture shared out over all cores: each worker takes the next row until none is left.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

template <typename RowWork>
void ParallelRows(int rows, RowWork work)
{
    std::atomic<int> next{0};
    const unsigned count = std::max(1U, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back([&] {
            for (int row = next++; row < rows; row = next++)
                work(row);
        });
    for (std::thread& worker : workers)
        worker.join();
}
