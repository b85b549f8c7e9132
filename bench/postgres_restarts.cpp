/*
 * Times restarts from two sides: a worker thread stamps when the server is up, and the caller's
 * counts show when it answers again. Begin must wait until Busy is false, as it overwrites the
 * running restart's state.
 */
#include "bench/postgres_restarts.h"

namespace {

double Ms(PostgresRestarts::Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

} // namespace

void PostgresRestarts::Begin()
{
    begun_ = Clock::now();
    awaiting_ = true;
    firstFailure_.reset();
    // Only the thread touches the server object until the restart has ended.
    running_ = std::async(std::launch::async, [this]() -> std::optional<Clock::time_point> {
        if (!server_.Restart())
            return std::nullopt;
        return Clock::now();
    });
}

bool PostgresRestarts::Check()
{
    if (running_.valid() && running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        // get() leaves the future invalid, so each restart is recorded once.
        const std::optional<Clock::time_point> up = running_.get();
        if (up)
            restartMs.push_back(Ms(*up - begun_));
        else
            failed_ = true;
    }
    return !failed_;
}

void PostgresRestarts::CountFailed()
{
    if (awaiting_ && !firstFailure_)
        firstFailure_ = Clock::now();
}

void PostgresRestarts::CountGood()
{
    Check();
    if (!awaiting_ || (!firstFailure_ && running_.valid()))
        return;
    const Clock::time_point now = Clock::now();
    // First failure at 200 ms, good count at 1500: toGoodMs gets 1500, outageMs 1300.
    toGoodMs.push_back(Ms(now - begun_));
    if (firstFailure_)
        outageMs.push_back(Ms(now - *firstFailure_));
    awaiting_ = false;
}
