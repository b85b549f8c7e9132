#pragma once
// Restarts of a private PostgreSQL server during a soak, each on a thread of
// its own so that the window's event loop goes on meanwhile, and how long
// each took until a count was good again.
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include "tests/parking/private_postgres.h"

class PostgresRestarts {
public:
    using Clock = std::chrono::steady_clock;

    explicit PostgresRestarts(PrivatePostgres& server) : server_(server) {}

    // Stops and starts the server on a thread of its own.
    void Begin();
    // A restart is under way, or no count was good since it.
    bool Busy() const { return running_.valid() || awaiting_; }
    // Takes note of a restart that has ended; false once the server did not come up.
    bool Check();
    // What a count gave just now. The first good count after the server went
    // down (a count failed) or after the restart ended closes the restart;
    // good counts before the stop took effect do not.
    void CountFailed();
    void CountGood();

    // Per restart, in ms: the restart itself (stop, start and the start
    // script's checks); from its start until the first good count; from the
    // first failed count until the first good count.
    std::vector<double> restartMs, toGoodMs, outageMs;

private:
    PrivatePostgres& server_;
    Clock::time_point begun_;
    std::future<std::optional<Clock::time_point>> running_; // when the server was up again
    bool awaiting_ = false;
    std::optional<Clock::time_point> firstFailure_;
    bool failed_ = false;
};
